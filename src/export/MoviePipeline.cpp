#include "MoviePipeline.h"

#include "FrameMemory.h"
#include "PaintingThreads.h"
#include "UsableCores.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace tavrello {

MoviePipeline::MoviePipeline(MoviePipelineOptions options, MovieFrameBytes frameBytes) {
    const int cores = usableCores();
    const bool sized = frameBytes.drawn > 0 && frameBytes.converted > 0;
    workers_ = options.renderWorkers > 0 ? options.renderWorkers : std::clamp(cores / 2, 2, 8);
    // Each worker holds its image and the frame it converts, and keeps about one more frame
    // waiting: large frames get fewer workers.
    if (options.renderWorkers <= 0 && sized)
        workers_ = int(std::clamp<long long>(
            inFlightMemoryBudget / (frameBytes.drawn + 2 * frameBytes.converted), 1, workers_));
    conversionThreads_ = options.conversionThreads > 0 ? options.conversionThreads : 2;
    bufferedFrames_ = options.bufferedFrames > 0 ? options.bufferedFrames : 2 * workers_ + 2;
    // What the workers' images leave of the budget bounds the converted frames in flight,
    // but every worker can always have one frame in hand and one waiting.
    if (options.bufferedFrames <= 0 && sized)
        bufferedFrames_ = int(
            std::clamp<long long>((inFlightMemoryBudget - workers_ * frameBytes.drawn) / frameBytes.converted,
                                  workers_ + 1, bufferedFrames_));
}

MoviePipeline::Outcome MoviePipeline::run(MovieEncoder& encoder, int64_t frameCount, int width, int height,
                                          const DrawFrame& draw, const FrameWritten& written,
                                          const std::atomic<bool>* cancel) const {
    std::mutex mutex;
    std::condition_variable canClaim;  // workers: room in the buffer, or stop
    std::condition_variable frameDone; // encoder: a frame arrived, or stop
    int64_t nextClaim = 0;
    int64_t nextEncode = 0;
    std::map<int64_t, AvFramePtr> ready;
    bool stop = false;
    int64_t errorIndex = std::numeric_limits<int64_t>::max();
    QString error;

    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    // Keeps the error of the earliest frame, as a one-frame-at-a-time loop would report it.
    const auto failAt = [&](int64_t index, const QString& text) {
        std::lock_guard lock(mutex);
        if (index < errorIndex) {
            errorIndex = index;
            error = text;
        }
        stop = true;
        canClaim.notify_all();
        frameDone.notify_all();
    };

    const auto work = [&](int worker) {
        FrameConverter converter;
        QString problem;
        if (!converter.setUp(width, height, encoder.pixelFormat(), conversionThreads_, &problem)) {
            failAt(-1, problem);
            return;
        }
        // The worker's scratch frame for the whole run, drawn over entirely for every frame.
        QImage image = FrameMemory::image(width, height);
        if (image.isNull()) {
            failAt(
                -1,
                QStringLiteral("Out of memory: a %1 × %2 frame cannot be allocated.").arg(width).arg(height));
            return;
        }
        for (;;) {
            int64_t index;
            {
                std::unique_lock lock(mutex);
                canClaim.wait(lock, [&] {
                    return stop || nextClaim >= frameCount || nextClaim < nextEncode + bufferedFrames_;
                });
                if (stop || nextClaim >= frameCount)
                    return;
                index = nextClaim++;
            }
            if (cancelled()) {
                std::lock_guard lock(mutex);
                stop = true;
                frameDone.notify_all();
                return;
            }
            if (!draw(worker, index, image, problem)) {
                failAt(index, problem);
                return;
            }
            AvFramePtr frame = encoder.newFrame();
            if (!frame) {
                failAt(index, QStringLiteral("Out of memory while converting frame %1.").arg(index));
                return;
            }
            if (!converter.convert(image, frame.get(), &problem)) {
                failAt(index, problem);
                return;
            }
            std::lock_guard lock(mutex);
            ready.emplace(index, std::move(frame));
            if (index == nextEncode)
                frameDone.notify_one();
        }
    };

    PaintingThreads threads(workers_, work);

    Outcome outcome;
    while (nextEncode < frameCount) {
        AvFramePtr frame;
        {
            std::unique_lock lock(mutex);
            // Cancellation is a flag set from outside, so the wait wakes up to look at it.
            while (!stop && !ready.count(nextEncode) && !cancelled())
                frameDone.wait_for(lock, std::chrono::milliseconds(20));
            if (stop || cancelled())
                break;
            auto it = ready.find(nextEncode);
            frame = std::move(it->second);
            ready.erase(it);
        }
        const bool ok = encoder.encode(frame.get(), nextEncode);
        if (!ok) {
            failAt(nextEncode, encoder.error());
            break;
        }
        if (written)
            written(nextEncode);
        std::lock_guard lock(mutex);
        ++nextEncode;
        canClaim.notify_all();
    }

    {
        std::lock_guard lock(mutex);
        stop = true;
        canClaim.notify_all();
    }
    threads.wait();

    if (!error.isEmpty()) {
        outcome.error = error;
    } else if (nextEncode < frameCount) {
        outcome.cancelled = true;
    } else {
        outcome.completed = true;
    }
    return outcome;
}

} // namespace tavrello
