#pragma once

// The driver side of a real-window road test: a program that runs the application (or the
// editor) on the test's X display, drives it with real input and talks to the test over
// standard output and input. "SHOT <name>": a stop, said once the windows have come to rest;
// the driver then waits for a line on standard input while the test takes a screenshot.
// "RECT <name> x y w h": where a widget lies on the screen; the last one said before "SHOT"
// is its place at that stop, read once the windows have come to rest for it (reportRect,
// reportAtNextShot). Any other "<KEY> values…" line is a report for the test. The road ends
// with "DONE" or "FAIL <why>".
// "QTWARNING <text>": a warning of Qt's own, which fails the road (see watchQtWarnings).

#include <QAbstractAnimation>
#include <QApplication>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavrello::test::road {

// Whether a message is one of Qt's own warnings: a warning or critical message in one of Qt's
// categories ("qt.qpa.xcb", "qt.multimedia" …) or in the uncategorised "default" one, where
// Qt's classes put theirs ("QEasingCurve: Invalid curve type", "QWidget::setLayout: …").
// The application logs only under its own "com.app.Tavrello." categories, warnings included:
// those are log lines, not faults. Other libraries' categories are not Qt's and pass too.
inline bool isQtWarning(QtMsgType type, const char* category) {
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    return !category || std::strcmp(category, "default") == 0 || std::strncmp(category, "qt.", 3) == 0;
}

// Installed as the first thing a driver does, before its QApplication, so that warnings of the
// start-up count too: each of Qt's own warnings is said to the test as "QTWARNING <text>" (one
// line), and the test fails the road. Every message still reaches the previous handler.
inline void watchQtWarnings() {
    static QtMessageHandler previous = nullptr;
    static std::mutex saying;
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (isQtWarning(type, context.category)) {
                QString line = message;
                line.replace(QLatin1Char('\n'), QLatin1Char(' '));
                const std::lock_guard lock(saying); // Qt warns from worker threads too
                std::printf("QTWARNING [%s] %s\n", context.category ? context.category : "default",
                            line.toUtf8().constData());
                std::fflush(stdout);
            }
            if (previous)
                previous(type, context, message);
        });
}

[[noreturn]] inline void fail(const std::string& why) {
    std::printf("FAIL %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(1);
}

// Where every visible widget of every window lies on the screen, and whether any of them
// still runs an animation (a panel sliding to its height, a fade).
inline QList<QRect> visibleGeometry() {
    QList<QRect> rects;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        rects << top->geometry();
        for (const QWidget* w : top->findChildren<QWidget*>())
            if (w->isVisible())
                rects << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    return rects;
}
inline bool animating() {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (const QAbstractAnimation* a : top->findChildren<QAbstractAnimation*>())
            if (a->state() == QAbstractAnimation::Running)
                return true;
    return false;
}

// Waits until the windows have come to rest: no animation runs and every visible widget kept
// its place and size over three looks in a row, with the posted layouts and paints delivered.
inline void settle(int timeoutMs = 15000) {
    QList<QRect> before;
    int unchanged = 0;
    const bool rested = QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents();
            const QList<QRect> now = visibleGeometry();
            unchanged = now == before && !animating() ? unchanged + 1 : 0;
            before = now;
            return unchanged >= 2;
        },
        timeoutMs);
    if (!rested)
        fail("the window never came to rest");
}

// What the next stop reports of the windows (places of widgets, things the test measures on
// the screenshot), said once the windows have come to rest for it. Read any earlier, a place
// can be one from before a layout the road's own last step set off (a panel growing, a scroll
// area bringing a widget into view), and the test would crop the wrong part of the picture.
inline std::vector<std::function<void()>>& reportsAtNextShot() {
    static std::vector<std::function<void()>> reports;
    return reports;
}
inline void reportAtNextShot(std::function<void()> report) {
    reportsAtNextShot().push_back(std::move(report));
}

// Asks for a screenshot and waits until it is taken. The window is at rest, so this thread
// normally just waits; with `keepAnswering` it goes on handling events meanwhile, for a stop
// where another thread may wait on it (a video sink starting, which gives up after a second).
// The reports asked for since the last stop are said first, in the same turn as "SHOT": the
// places they read are those of the picture taken.
inline void shot(const char* name, bool keepAnswering = false) {
    settle();
    std::vector<std::function<void()>> reports;
    reports.swap(reportsAtNextShot());
    for (const std::function<void()>& report : reports)
        report();
    std::printf("SHOT %s\n", name);
    std::fflush(stdout);
    if (keepAnswering) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        while (::poll(&input, 1, 10) == 0)
            QCoreApplication::processEvents();
    }
    std::string ack;
    std::getline(std::cin, ack);
}

inline void ensure(bool condition, const std::string& why) {
    if (!condition)
        fail(why);
}

inline void done() {
    std::printf("DONE\n");
    std::fflush(stdout);
}

template <class T> T* find(QWidget* root, const char* name) {
    T* found = root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        fail(std::string("no ") + name);
    return found;
}

// Where the widget lies on the screen now.
inline void sayRect(const char* name, const QWidget* widget) {
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    std::printf("RECT %s %d %d %d %d\n", name, corner.x(), corner.y(), widget->width(), widget->height());
    std::fflush(stdout);
}

// Where the widget lies on the screen: said now, for a test that reads it without a stop, and
// read again at the next stop, once the windows are at rest, which is the place the test
// crops from that stop's screenshot (nothing then when the widget is gone).
inline void reportRect(const char* name, const QWidget* widget) {
    sayRect(name, widget);
    reportAtNextShot([name = std::string(name), widget = QPointer<const QWidget>(widget)] {
        if (widget)
            sayRect(name.c_str(), widget);
    });
}

// A click routed by the window to whatever is on top at that point, as a pointer's would be
// (QTest's widget clicks go straight to the widget given, past its children).
inline void clickThroughWindow(QWidget* widget, QPoint local) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, local));
}

// Keys go where the keyboard would send them: the focus widget of the active window.
inline void typeKey(QWidget* fallback, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : fallback, key, modifiers);
}

} // namespace tavrello::test::road
