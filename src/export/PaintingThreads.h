#pragma once

#include <functional>
#include <latch>
#include <memory>

namespace tavrello {

// Threads that draw with QPainter side by side: work(0) … work(count − 1), each on its own
// thread of Qt's global thread pool, started at construction; wait() (or the destructor)
// returns when every one has returned. The threads are reserved beyond the pool's limit, so
// they start at once however busy the pool is, and the limit is raised by as many while
// they run, so that they take nothing from the pool's other users.
//
// Why the global pool: Qt's raster engine and QImage conversions split every large fill
// across that pool unless the calling thread is one of its own threads. Workers drawing
// side by side on threads of their own would hand each fill to the shared pool and wait for
// it, and spend most of their time in those hand-offs instead of drawing.
class PaintingThreads {
public:
    PaintingThreads(int count, std::function<void(int)> work);
    ~PaintingThreads();
    PaintingThreads(const PaintingThreads&) = delete;
    PaintingThreads& operator=(const PaintingThreads&) = delete;

    void wait();

    // Whether the calling thread keeps Qt's large fills to itself (a thread of the pool).
    static bool fillsStayOnThisThread();

private:
    std::function<void(int)> work_;
    std::unique_ptr<std::latch> finished_;
    int threads_ = 0;
    bool waited_ = false;
};

// Runs work(0) … work(count - 1) on threads of Qt's global thread pool, side by side, and
// waits for them all. Qt's raster engine splits every large fill across that pool unless
// the painting thread is one of its own, and for hundreds of elements those hand-offs cost
// more than the drawing itself: a painter used inside work draws every fill on its own
// thread. A part runs on the calling thread when that thread already belongs to the pool
// or no pool thread is free.
void runOnPaintingThreads(int count, const std::function<void(int)>& work);

} // namespace tavrello
