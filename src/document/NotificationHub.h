#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tavrello {

// The application's in-process notifications: post() emits posted() at once, on the
// poster's thread. Names are the notification names the application uses
// ("ExportProgressUpdate", "NewScreenRecordingAvailable", …). Observers connect to posted()
// with themselves as context, so they go away with their owner; an observer on another
// thread gets the call queued to its own thread.
class NotificationHub : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The process's shared hub, created on first use; it lives until the process ends.
    static NotificationHub& defaultHub() {
        static NotificationHub* hub = [] {
            auto* created = new NotificationHub;
            // Belongs to the UI thread whichever thread asked first.
            if (QCoreApplication* app = QCoreApplication::instance())
                created->moveToThread(app->thread());
            return created;
        }();
        return *hub;
    }

    void post(const QString& name, const QVariantMap& userInfo = {}) { emit posted(name, userInfo); }

signals:
    void posted(const QString& name, const QVariantMap& userInfo);
};

} // namespace tavrello
