#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace tavrello {

// Which key events a local monitor sees.
enum KeyEventMask : unsigned { keyDownMask = 1u << 10, keyUpMask = 1u << 11 };

// A local key monitor's handler: gives the event back to pass it on to the window, or
// nullptr to consume it (neither the focused widget nor a shortcut then sees it).
using KeyEventHandler = std::function<QKeyEvent*(QKeyEvent* event)>;
// Answers, without acting, whether the handler would consume a key-down. Asked when Qt
// offers the key as a shortcut override, so that a key the monitor takes never fires a
// window or menu shortcut as well.
using KeyEventClaim = std::function<bool(const QKeyEvent& event)>;

// Holds the local key monitors one screen installs, so that they can be removed together.
// A monitor is an application event filter that sees the key events aimed at one window
// (not those of dialogs or other windows) before any widget or shortcut does.
class KeyEventMonitorController : public QObject {
    Q_OBJECT

public:
    explicit KeyEventMonitorController(QObject* parent = nullptr);
    ~KeyEventMonitorController() override;

    // Installs a monitor for the events in mask (keyDownMask, keyUpMask or both) aimed at
    // the window of scope. claim is consulted for shortcut overrides of key-downs; without
    // one the monitor never claims a key before the shortcuts. Returns the monitor's
    // handle (owned by this controller); nothing when there is no application.
    QObject* addLocalMonitor(unsigned mask, QWidget* scope, KeyEventHandler handler,
                             KeyEventClaim claim = {});
    // Removes every held monitor; nothing happens when none is held.
    void stopMonitoring();
    // The monitors held (the handles addLocalMonitor returned).
    const std::vector<QPointer<QObject>>& keyEventMonitor() const { return keyEventMonitor_; }

private:
    std::vector<QPointer<QObject>> keyEventMonitor_;
};

} // namespace tavrello
