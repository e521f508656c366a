#pragma once

// The driver side of a real-window road test: a program that runs the application (or the
// editor) on the test's X display, drives it with real input and talks to the test over
// standard output and input. "SHOT <name>": a stop, said once the windows have come to rest;
// the driver then waits for a line on standard input while the test takes a screenshot.
// "RECT <name> x y w h": where a widget lies on the screen at the next stop. Any other
// "<KEY> values…" line is a report for the test. The road ends with "DONE" or "FAIL <why>".

#include <QAbstractAnimation>
#include <QApplication>
#include <QList>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace tavrello::test::road {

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

inline void shot(const char* name) {
    settle();
    std::printf("SHOT %s\n", name);
    std::fflush(stdout);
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

inline void reportRect(const char* name, const QWidget* widget) {
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    std::printf("RECT %s %d %d %d %d\n", name, corner.x(), corner.y(), widget->width(), widget->height());
    std::fflush(stdout);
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
