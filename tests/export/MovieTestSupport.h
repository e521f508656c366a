#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace tavrello::test {

// ffprobe's description of a movie: {"format": {...}, "video": {...}, "audio": {...}}
// (the first stream of each kind; an absent kind is an empty object).
QJsonObject probeMovie(const QString& path);

// Number of video frames counted by decoding (not the header's claim).
int countVideoFrames(const QString& path);

// Frame number index of a movie, decoded by the ffmpeg tool into 8-bit RGBA with the
// BT.709 limited-range matrix. Nothing when it cannot be decoded.
std::optional<QImage> decodeMovieFrame(const QString& path, int index);

// The lowest and highest value of the alpha plane of frame index of a ProRes 4444 movie of
// width × height, exactly as FFmpeg's decoder gives it (12 bits: 4095 is opaque). Nothing when
// it cannot be decoded.
std::optional<std::pair<int, int>> proResAlphaRange(const QString& path, int index, int width, int height);

// The mean level in dBFS of the first audio stream between from and to seconds (mono mix).
double audioLevel(const QString& path, double from, double to);

// The longest run of silence (samples below 1 % of full scale) in the first audio stream
// (mono mix at 48 kHz): where it begins and how long it lasts, in seconds.
struct SilentStretch {
    double start = 0;
    double length = 0;
};
SilentStretch longestSilence(const QString& path);

// The times of the first video stream's pictures, in seconds, in order.
QList<double> pictureTimes(const QString& path);

// A generated audio file: a sine of frequency Hz at amplitude (0..1) lasting seconds,
// 48 kHz, in the given container (extension m4a, wav, …). Written into folder.
QString makeTone(const QString& folder, const QString& name, double seconds, double frequency = 440.0,
                 double amplitude = 0.5);

// A generated movie with a video and an audio stream (testsrc2 + sine), 320x240.
QString makeClip(const QString& folder, const QString& name, double seconds, int rate = 30);

} // namespace tavrello::test

#include <ostream>
// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
