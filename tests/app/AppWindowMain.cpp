// The application started as its own program starts it, for the real-window test that gives
// it real keys and clicks through the X server. The test asks where things are, one line on
// standard input at a time, and clicks where the answer says:
//   "RECT <objectName>"   → "RECT <objectName> x y w h" on the screen, once the windows are at
//                           rest, for the visible widget of that name in any window, or
//                           "RECT <objectName> none" when none is shown;
//   "ACTIVE <objectName>" → "ACTIVE <objectName> 1" when that widget's window is the active
//                           one, otherwise "ACTIVE <objectName> 0".
#include "app/TavrelloApp.h"
#include "support/RoadDriver.h"

#include <QApplication>
#include <QByteArray>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

using namespace tavrello;
using namespace tavrello::test::road;

namespace {

QWidget* shownWidget(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == name)
            return top;
        for (QWidget* w : top->findChildren<QWidget*>(name))
            if (w->isVisible())
                return w;
    }
    return nullptr;
}

void answer(const QByteArray& line) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 2)
        return;
    const QByteArray& name = words[1];
    if (words[0] == "RECT") {
        settle();
        if (const QWidget* w = shownWidget(QString::fromUtf8(name))) {
            const QPoint corner = w->mapToGlobal(QPoint(0, 0));
            std::printf("RECT %s %d %d %d %d\n", name.constData(), corner.x(), corner.y(), w->width(),
                        w->height());
        } else {
            std::printf("RECT %s none\n", name.constData());
        }
    } else if (words[0] == "ACTIVE") {
        const QWidget* w = shownWidget(QString::fromUtf8(name));
        std::printf("ACTIVE %s %d\n", name.constData(), w && w->window()->isActiveWindow() ? 1 : 0);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrello"));
    QApplication::setApplicationName(QStringLiteral("Tavrello"));
    TavrelloApp app;
    app.show();

    QByteArray pending;
    QSocketNotifier questions(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&questions, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // One question at a time: answering may turn the event loop while the windows settle.
        questions.setEnabled(false);
        if (n <= 0) {
            // The test has gone: so does the application.
            QApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            answer(line);
        }
        questions.setEnabled(true);
    });
    return QApplication::exec();
}
