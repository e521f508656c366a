#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace tavrello {

// Reads exact frames of one local movie file with FFmpeg: the frame on screen at a given
// time, upright as the file's display rotation asks. Decodes forward from where the last
// request left off and seeks only for a backward jump or a long forward one, so stepping
// through a clip frame by frame decodes each frame once.
//
// One reader belongs to one thread at a time; it has no locks and no tie to the UI thread,
// so a worker thread may own it (export render workers, the canvas's frame view).
class VideoFrameReader {
public:
    VideoFrameReader();
    ~VideoFrameReader();
    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;

    // Opens a local file (no other protocol is ever allowed). decoderThreads 0 lets FFmpeg
    // choose. False with errorString() on failure; a reader may be opened again.
    bool open(const QString& path, int decoderThreads = 0);
    void close();
    bool isOpen() const;
    QString errorString() const;
    QString path() const;

    // Seconds; 0 when the file states no length.
    double duration() const;
    // The stream's nominal frame rate; 0 when unknown.
    double frameRate() const;
    // Pixel size of the frames as returned (after rotation).
    QSize frameSize() const;
    // Display rotation in degrees (clockwise) that frames are turned by.
    int rotation() const;

    // The frame shown at time seconds from the clip's start: the last frame that starts at
    // or before it (the first frame for times before it). Nothing for a time at or past the
    // end of a clip of known length, for a time that is not a number, or when decoding
    // fails. Frames come as QImage::Format_ARGB32_Premultiplied.
    std::optional<QImage> frameAt(double seconds);

    // A frame with the requests it answers: every time whose requestKey() lies in
    // [firstKey, endKey) shows this frame (an empty range when that is not known).
    struct FrameSpan {
        QImage image;
        std::int64_t firstKey = 0;
        std::int64_t endKey = 0;
    };
    std::optional<FrameSpan> frameSpanAt(double seconds);
    // The key a request time is matched by: microseconds, plus one of tolerance so that
    // a time computed as index / rate lands on that frame even when the division rounds
    // just below the frame's start. Nothing for times no frame is shown at (not a number,
    // not finite); negative times count as 0.
    static std::optional<std::int64_t> requestKey(double seconds);

    // How many times the reader has sought (tests check that forward steps never seek).
    int seekCount() const;
    // How many frames it has decoded since opening.
    long long decodedFrameCount() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tavrello
