#include "canvas/KeyEventMonitorController.h"

#include <QApplication>

namespace tavrello {

namespace {

class LocalKeyMonitor final : public QObject {
public:
    LocalKeyMonitor(unsigned mask, QWidget* scope, KeyEventHandler handler, KeyEventClaim claim,
                    QObject* parent)
        : QObject(parent), mask_(mask), scope_(scope), handler_(std::move(handler)),
          claim_(std::move(claim)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool down = type == QEvent::KeyPress && (mask_ & keyDownMask);
        const bool up = type == QEvent::KeyRelease && (mask_ & keyUpMask);
        const bool override = type == QEvent::ShortcutOverride && (mask_ & keyDownMask) && claim_;
        if (!down && !up && !override)
            return false;
        if (!scope_ || !handler_ || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != scope_->window())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (override) {
            if (!claim_(*key))
                return false;
            // Accepted: Qt delivers the key as a key press (to this monitor first) instead
            // of matching it against the shortcuts.
            key->accept();
            return true;
        }
        return handler_(key) == nullptr;
    }

private:
    unsigned mask_;
    QPointer<QWidget> scope_;
    KeyEventHandler handler_;
    KeyEventClaim claim_;
};

} // namespace

KeyEventMonitorController::KeyEventMonitorController(QObject* parent) : QObject(parent) {}

KeyEventMonitorController::~KeyEventMonitorController() {
    stopMonitoring();
}

QObject* KeyEventMonitorController::addLocalMonitor(unsigned mask, QWidget* scope, KeyEventHandler handler,
                                                    KeyEventClaim claim) {
    if (!qApp)
        return nullptr;
    auto* monitor = new LocalKeyMonitor(mask, scope, std::move(handler), std::move(claim), this);
    qApp->installEventFilter(monitor);
    keyEventMonitor_.emplace_back(monitor);
    return monitor;
}

void KeyEventMonitorController::stopMonitoring() {
    for (const QPointer<QObject>& monitor : keyEventMonitor_) {
        if (!monitor)
            continue;
        if (qApp)
            qApp->removeEventFilter(monitor);
        // A handler may end the screen that owns the monitors while the monitor is still
        // dispatching; it goes once the event is done.
        monitor->deleteLater();
    }
    keyEventMonitor_.clear();
}

} // namespace tavrello
