#include "app/TavrelloApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrello"));
    QApplication::setApplicationName(QStringLiteral("Tavrello"));
    tavrello::TavrelloApp app;
    app.show();
    return QApplication::exec();
}
