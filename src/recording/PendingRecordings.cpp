/*
 * Keeps an atomic count of live tokens, which any thread may lower, and lets the main thread
 * handle events until it reaches zero.
 */
#include "recording/PendingRecordings.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>

namespace tavrello::PendingRecordings {

namespace {

std::atomic<int> pending{0};

struct Hold {
    Hold() { ++pending; }
    ~Hold() { --pending; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

} // namespace

Token begin() {
    // The shared pointer to void still destroys a Hold, so copies of a token count once, until the
    // last is gone.
    return std::make_shared<Hold>();
}

int count() {
    return pending.load();
}

void waitForAll() {
    if (count() == 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    QTimer poll;
    // Nothing signals the loop when a token goes, so the count is read every 10 ms.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (count() == 0)
            loop.quit();
    });
    poll.start();
    loop.exec();
    QApplication::restoreOverrideCursor();
}

} // namespace tavrello::PendingRecordings
