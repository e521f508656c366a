#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace tavrello {

// A one-shot timer that a new start replaces (the auto-save debounce).
class RestartableTimer {
public:
    virtual ~RestartableTimer() = default;
    virtual void start(int milliseconds, std::function<void()> callback) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The editor's source of delayed work on the UI thread. The application uses QTimer;
// tests inject a scheduler whose time they advance by hand.
class EditorScheduler {
public:
    virtual ~EditorScheduler() = default;
    // Runs callback once after the delay; not cancellable (the guard object ends it early
    // when destroyed).
    virtual void after(int milliseconds, QObject* guard, std::function<void()> callback) = 0;
    virtual std::unique_ptr<RestartableTimer> makeTimer() = 0;
};

// QTimer-based scheduling on the current thread's event loop.
class QtEditorScheduler final : public EditorScheduler {
public:
    void after(int milliseconds, QObject* guard, std::function<void()> callback) override;
    std::unique_ptr<RestartableTimer> makeTimer() override;
};

} // namespace tavrello
