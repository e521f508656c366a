#pragma once

#include "document/AppError.h"
#include "document/AudioLayer.h"
#include "export/DecodedAudio.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

// Puts the project's audio layers under a movie that was rendered without sound: the first
// audio stream of each layer heard in playback (AudioLayer::isAudible: unmuted, and solo
// while any layer is) at its start time and volume, mixed in floating point, encoded to
// AAC, with the movie's video copied packet for packet (never re-encoded).
// Errors in the domain "Tavrello", codes 110 to 113; a layer file that cannot be opened
// gives a "FFmpeg" error naming the file.
class CanvasAudioRenderer {
public:
    CanvasAudioRenderer() = delete;

    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    static constexpr long long aacBitRate = 256000;

    struct Outcome {
        QString path; // the composed movie, when it succeeded
        std::optional<AppError> error;
        bool cancelled = false;
    };

    // Why a file cannot be heard as a layer: it cannot be opened, holds no audio stream, fails
    // to read, or gives no sample from beginning to end (read as the mix reads it, samples
    // thrown away as they come). Nothing when it plays. The error is a "FFmpeg" one naming the
    // file. Blocks while the whole file is decoded.
    static std::optional<AppError> soundProblem(const QString& path);

    // Mutes in layers every audible layer that starts before movieLength and whose file
    // soundProblem refuses (or that is not a local file), so that the movie goes on without it;
    // returns those files (local paths, else the address as written), sorted, each once.
    static QStringList leaveOutUnreadable(std::vector<AudioLayer>& layers, double movieLength);

    // What the audio log tells about a layer's file.
    struct FileDescription {
        QString error; // empty when the file opened
        int audioStreams = 0;
        double duration = 0.0; // of the first audio stream, seconds
    };
    static FileDescription describeFile(const QString& path);

    // A file's first audio stream as the mix reads it, before volume: 48 kHz stereo, a mono
    // file at full level on both sides, in the one copy every reader of the file shares
    // (DecodedAudio::shared). Nothing, and the error when asked for, when the file cannot be
    // opened or decoded or holds no sound. Playback plays this, so that what is heard is what
    // is exported; the mix reads it too while it is held. Progress (0 … 1) is reported now and
    // then. Blocks: call it off the UI thread.
    static std::shared_ptr<const DecodedAudio> decodeFile(const QString& path, AppError* error = nullptr,
                                                          const DecodedAudio::Progress& progress = {});

    // The audio sample at which a time falls: round(seconds × sampleRate), so that sample
    // ranges come from absolute times and never drift from the picture.
    static long long sampleAt(double seconds);

    // Writes "composed_video_<UUID>.mov" into outputFolder (the temporary folder when empty)
    // from the movie at moviePath and the layers, movieLength seconds long. On success the
    // input movie is deleted; on failure or cancellation the partial output is removed and
    // the input left to the caller.
    static Outcome composeAudio(const QString& moviePath, const std::vector<AudioLayer>& layers,
                                double movieLength, const std::atomic<bool>* cancel = nullptr,
                                const QString& outputFolder = {});
    // The same into a file of the caller's (opened over, never removed first, so that a lock
    // the caller holds on it stays).
    static Outcome composeAudioInto(const QString& moviePath, const std::vector<AudioLayer>& layers,
                                    double movieLength, const QString& outputPath,
                                    const std::atomic<bool>* cancel = nullptr);
};

} // namespace tavrello
