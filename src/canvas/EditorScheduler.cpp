/*
 * Runs delayed callbacks through QTimer: QtEditorScheduler either fires one callback after a
 * delay, tied to a guard object, or hands out a timer that its owner can start again or stop.
 */
#include "canvas/EditorScheduler.h"

namespace tavrello {

namespace {

class QtRestartableTimer final : public RestartableTimer {
public:
    QtRestartableTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (callback_)
                callback_();
        });
    }
    void start(int milliseconds, std::function<void()> callback) override {
        // Starts of 500 ms made at 0 ms and at 300 ms fire once, at about 800 ms, with the second
        // callback.
        callback_ = std::move(callback);
        timer_.start(milliseconds);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> callback_;
};

} // namespace

void QtEditorScheduler::after(int milliseconds, QObject* guard, std::function<void()> callback) {
    QTimer::singleShot(milliseconds, guard, std::move(callback));
}

std::unique_ptr<RestartableTimer> QtEditorScheduler::makeTimer() {
    return std::make_unique<QtRestartableTimer>();
}

} // namespace tavrello
