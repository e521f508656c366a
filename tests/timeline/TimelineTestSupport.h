/*
 * Gives the timeline tests readable failure output for Qt values, a ready-made element with its
 * track ids, and a way to let queued work run.
 */
#pragma once

#include "animation/AnimationController.h"
#include "document/CanvasElement.h"

#include <QCoreApplication>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <ostream>

// These overloads stay outside the namespace because GoogleTest finds PrintTo by
// argument-dependent lookup, and Qt's types are global.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QPointF& p, std::ostream* os) {
    *os << '(' << p.x() << ", " << p.y() << ')';
}
inline void PrintTo(const QSizeF& s, std::ostream* os) {
    *os << s.width() << " x " << s.height();
}

namespace tavrello::test {

inline CanvasElement makeElement(CanvasElement::ElementType type = CanvasElement::ElementType::rectangle,
                                 QPointF position = {100, 50}, QSizeF size = {200, 100}) {
    CanvasElement e(type, position, size, QStringLiteral("Shape"));
    return e;
}

inline QString trackId(const CanvasElement& e, const char* suffix) {
    return uuidText(e.id) + QLatin1String(suffix);
}

// Runs what was queued for the next turn of the event loop.
inline void processQueued() {
    // The second pass gives a turn to work that was posted while the first one ran.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace tavrello::test
