#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <functional>

namespace tavrello {

// Runs work later on the application's main thread (always queued, never inside the caller).
// Nothing runs once the application object is gone.
inline void runOnMainThread(std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace tavrello
