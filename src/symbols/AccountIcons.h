#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tavrello::account {

// The pictures of the account screens, drawn in the colour given (so they follow the
// appearance in force) rather than taken from an icon font.
enum class Symbol {
    person,       // a person in a circle
    personFilled, // the same, filled
    close,        // a cross
    eye,
    eyeSlash,
    envelope,
    warning,     // a filled triangle with "!"
    templates,   // a 2 x 2 grid
    walkthrough, // a play sign in a rectangle
    record,      // a dot in a ring
    share,       // an arrow up out of a tray
};

QPixmap symbolPixmap(Symbol symbol, const QColor& color, int side, qreal devicePixelRatio = 2.0);
QIcon symbolIcon(Symbol symbol, const QColor& color, int side);
// The application's mark: a rounded square in the accent colour with a "T".
QPixmap logoPixmap(const QColor& accent, const QColor& onAccent, int side, qreal devicePixelRatio = 2.0);

} // namespace tavrello::account
