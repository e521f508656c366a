#pragma once

#include "document/Project.h"

#include <QApplication>
#include <QEnterEvent>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tavrello::test {

// A project with a readable id: the number becomes the id's last digits.
inline Project project(int number, const QString& name, double modified = 0, bool starred = false,
                       const QString& thumbnail = QString()) {
    Project p;
    p.id =
        QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-%1").arg(number, 12, 10, QLatin1Char('0')));
    p.name = name;
    p.lastModified = Date{modified};
    p.isStarred = starred;
    p.thumbnail = thumbnail;
    return p;
}

// The named child, with a test failure when there is none.
template <class T> T* child(QObject& parent, const QString& name) {
    T* found = parent.findChild<T*>(name);
    if (!found)
        ADD_FAILURE() << "no child " << name.toStdString();
    return found;
}

// The pointer enters (or leaves) the widget.
inline void hover(QWidget& widget, bool inside = true) {
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

inline QStringList namesOf(const std::vector<Project>& projects) {
    QStringList names;
    for (const Project& p : projects)
        names.append(p.name);
    return names;
}

} // namespace tavrello::test
