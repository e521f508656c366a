#pragma once
#include <QString>
#include <functional>

// A notice for the user posted to the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
struct DesktopNotification {
    QString title;
    QString body;
};

// Posts the notification when the session bus has a notification service and returns true;
// returns false (nothing posted) when there is no bus or no service, so the caller can show
// the notice another way. The call itself does not wait for the service: a failure it reports
// later goes to onError with the service's message.
bool postDesktopNotification(const DesktopNotification& notification,
                             std::function<void(const QString& error)> onError = {});
