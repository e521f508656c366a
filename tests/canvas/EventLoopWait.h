#pragma once
// How long the window is held, as the event loop's longest wait between turns.
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace tavrello::test {

// The longest the event loop went without a turn while an action ran in one of its turns and
// the loop then ran on for settleMs: a 10 ms timer notes the time between its turns.
inline qint64 longestWait(const std::function<void()>& action, int settleMs = 300) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start();
    bool done = false;
    QTimer::singleShot(0, [&] {
        action();
        done = true;
    });
    while (!done)
        QTest::qWait(10);
    QTest::qWait(settleMs);
    ticks.stop();
    return std::max(longest, clock.elapsed() - last);
}

// The least of up to three measures of a wait, measured again while it is over allowed: a busy
// machine (a soak runs the tests beside busy loops) may hold any turn of the loop now and then,
// a wait that comes of what is measured comes every time.
inline qint64 leastOfThree(const std::function<qint64()>& measure, qint64 allowed) {
    qint64 least = measure();
    for (int attempt = 1; attempt < 3 && least > allowed; ++attempt)
        least = std::min(least, measure());
    return least;
}

} // namespace tavrello::test
