#include "PaintingThreads.h"

#include <QThread>
#include <QThreadPool>
#include <mutex>

namespace tavrello {

namespace {

// Reserved threads count against the pool's limit. Without making room for them, a running
// export would fill the pool, and every other user of it would wait for the export to end:
// the window's own large fills, which Qt hands to the same pool from the UI thread, first.
void widenPool(int threads) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(pool->maxThreadCount() + threads);
}

} // namespace

PaintingThreads::PaintingThreads(int count, std::function<void(int)> work)
    : work_(std::move(work)), finished_(std::make_unique<std::latch>(std::max(count, 0))) {
    QThreadPool* pool = QThreadPool::globalInstance();
    threads_ = std::max(count, 0);
    widenPool(threads_);
    for (int k = 0; k < count; ++k) {
        pool->reserveThread();
        pool->startOnReservedThread([this, k] {
            // Counts down however the work ends, so that wait() always returns.
            struct Arrival {
                std::latch& latch;
                ~Arrival() { latch.count_down(); }
            } arrival{*finished_};
            work_(k);
        });
    }
}

PaintingThreads::~PaintingThreads() {
    wait();
}

void PaintingThreads::wait() {
    if (waited_)
        return;
    finished_->wait();
    widenPool(-threads_);
    waited_ = true;
}

bool PaintingThreads::fillsStayOnThisThread() {
    return QThreadPool::globalInstance()->contains(QThread::currentThread());
}

void runOnPaintingThreads(int count, const std::function<void(int)>& work) {
    if (PaintingThreads::fillsStayOnThisThread()) {
        for (int i = 0; i < count; ++i)
            work(i);
        return;
    }
    // Reserved threads start at once even while an export keeps the pool busy, so the window
    // never waits for the export's workers.
    PaintingThreads threads(count, work);
    threads.wait();
}

} // namespace tavrello
