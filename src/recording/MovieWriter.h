#pragma once

#include "document/AppError.h"
#include "recording/CaptureInput.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

struct AVFrame;

namespace tavrello {

// A QuickTime movie written live from captured pictures and sound: H.264 pictures and, when
// asked for, the AAC sound of an audio input.
//
// Pictures and sound enter at two points, each with its time on the steady clock:
// - addPicture: a captured picture with the time it was captured. The first one taken is the
//   movie's time 0 and every later one is placed by its own capture time, so the pictures keep
//   the rhythm they were captured in. They are scaled and encoded on a thread of the writer's
//   own (scaler and encoder are set up before the first picture comes), never on the caller's.
// - addSound: captured sound samples with the time they arrived. Sound heard before the first
//   picture is cut and the sound ends with the last picture. The sound input's clock drifts
//   against the steady clock (every device's does, by a fraction of a percent): the writer
//   judges it from how many samples came against the time that passed (SoundInputClock) and
//   resamples at its pace, so that each sample lands at the moment it stands for and keeps its
//   pitch, whatever rhythm the input hands its sound over in, and writes silence only where the
//   input really stopped giving sound (100 ms and more), at the place where it stopped. The sound input given
//   to create() is read on a thread of its own and enters here. A microphone of the sound server that goes
//   away during the take is followed by the default one, opened in its place (or by silence when there is
//   none), and takeSoundLosses says so.
//
// The file is written in fragments, so that what was captured before a crash plays (TakeFiles.h),
// and made the usual movie by finish().
//
// finish() and abandon() are called from the thread that adds the pictures.
class MovieWriter {
public:
    using Clock = std::chrono::steady_clock;

    struct PictureFormat {
        int width = 0;
        int height = 0;
        int pixelFormat = -1; // AVPixelFormat of the pictures that will be added
        double frameRate = 30;
    };

    // Creates the movie at path (replacing a file there), or says why it cannot. soundProblem
    // says why the sound input asked for could not be opened: the movie is then written
    // without sound. abort, when given, is polled by the sound input's blocking reads.
    static std::unique_ptr<MovieWriter> create(const QString& path, const PictureFormat& format,
                                               const std::optional<CaptureInput>& sound,
                                               std::optional<AppError>& error,
                                               std::optional<AppError>& soundProblem,
                                               const std::atomic<bool>* abort = nullptr);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Takes a picture captured at `captured` into the movie (the frame is referenced, not
    // copied). Returns false when it is left out: it comes less than half a frame after the
    // one before (a burst of a capture that fell behind), or the encoder has left a picture
    // waiting for a fifth of a second.
    bool addPicture(const AVFrame* frame, Clock::time_point captured);
    // Adds sound samples that arrived at `arrived` (of any format; converted here).
    void addSound(const AVFrame* samples, Clock::time_point arrived);

    // A sound input that went away during the take (a microphone unplugged): the take goes on
    // with the default microphone when there is one (its sound from where the lost one
    // stopped), else in silence from there to its end.
    struct SoundLoss {
        QString input;       // the microphone that went away, as the desktop names it
        double at = 0;       // seconds into the movie from which it gave no sound
        QString replacement; // the microphone the take goes on with; empty: silence from `at`
    };
    // The losses since the last call (on the thread that adds the pictures).
    std::vector<SoundLoss> takeSoundLosses();

    // The capture time of the first picture (time 0), once there is one.
    std::optional<Clock::time_point> start() const;
    int64_t pictures() const;
    const QString& path() const;

    // Ends the movie at `stoppedAt`, the moment the take was stopped, so that it lasts as long as
    // the time shown: the last picture lasts until then (shown again when pictures stopped
    // coming more than a frame before); without it, a frame after the last picture. The sound
    // is waited for until it reaches that point (a little while at most), then the file is
    // completed. The file is removed when it could not be completed or holds no picture.
    std::optional<AppError> finish(std::optional<Clock::time_point> stoppedAt = std::nullopt);
    // Stops at once and removes the file.
    void abandon();

    // For tests: every picture takes this much longer to encode, as on a machine too busy for
    // the encoder to keep up.
    static void setEncodingDelay(std::chrono::milliseconds delay);

    struct Impl;

private:
    explicit MovieWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace tavrello
