#pragma once

#include "MovieEncoder.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

namespace tavrello {

// How a movie's frames are spread over threads. Zero means "choose from the machine".
struct MoviePipelineOptions {
    // Threads that draw and convert frames, each with its own painter and image.
    int renderWorkers = 0;
    // swscale slice threads inside each worker's conversion.
    int conversionThreads = 0;
    // Frames drawn ahead of the encoder at most (bounds memory whatever the frame count).
    int bufferedFrames = 0;
};

// What one frame takes in memory: the drawn image (premultiplied ARGB32) and the frame
// converted for the encoder. Zero when not known.
struct MovieFrameBytes {
    long long drawn = 0;
    long long converted = 0;
};

// Draws frames on several worker threads and feeds one encoder strictly in frame order
// through a bounded reorder buffer, so the encoder never waits for drawing while memory
// stays flat. The calling thread is the encoder thread.
class MoviePipeline {
public:
    // Draws frame index into image (premultiplied ARGB32 of the movie's size, reused between
    // the frames of one worker) on worker thread number worker. False with error set fails
    // the movie.
    using DrawFrame = std::function<bool(int worker, int64_t index, QImage& image, QString& error)>;
    // Called on the encoder thread after frame index has been encoded, in frame order.
    using FrameWritten = std::function<void(int64_t index)>;

    struct Outcome {
        bool completed = false; // every frame encoded (the caller then finishes the movie)
        bool cancelled = false;
        QString error; // the first failing frame's error, in frame order
    };

    // Memory the frames in flight may take together: the workers' images and the converted
    // frames waiting for the encoder. With frame sizes given, the worker count and the
    // buffer are chosen to stay within it (options given explicitly are kept as they are).
    static constexpr long long inFlightMemoryBudget = 384LL * 1024 * 1024;

    explicit MoviePipeline(MoviePipelineOptions options = {}, MovieFrameBytes frameBytes = {});

    // The number of worker threads run() will use (callers prepare one set of drawing
    // resources per worker).
    int workerCount() const { return workers_; }
    // Frames drawn ahead of the encoder at most.
    int bufferedFrameCount() const { return bufferedFrames_; }

    // Encodes frames 0 … frameCount − 1. Does not finish the movie. cancel may be null.
    Outcome run(MovieEncoder& encoder, int64_t frameCount, int width, int height, const DrawFrame& draw,
                const FrameWritten& written, const std::atomic<bool>* cancel) const;

private:
    int workers_;
    int conversionThreads_;
    int bufferedFrames_;
};

} // namespace tavrello
