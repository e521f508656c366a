#include "app/SessionBusCheck.h"
#include "app/TavrelloApp.h"

#include <QApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMain, "com.app.Tavrello.main")

int main(int argc, char** argv) {
    // Said before anything that may wait, so that a start that hangs shows in the log.
    qCInfo(lcMain).noquote()
        << QStringLiteral("Tavrello is starting (process %1)").arg(QCoreApplication::applicationPid());
    // Before the window is built: Qt asks the session bus on the window's thread.
    tavrello::setAsideSilentSessionBus();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrello"));
    QApplication::setApplicationName(QStringLiteral("Tavrello"));
    tavrello::TavrelloApp app;
    app.show();
    return QApplication::exec();
}
