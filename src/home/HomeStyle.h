#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPalette>
#include <QString>

class QLabel;
class QMouseEvent;
class QToolButton;
class QWidget;

namespace tavrello {

// Fonts, colours and texts shared by the home screen's views.
namespace HomeStyle {

// Text styles relative to the widget's own font.
QFont headline(const QFont& base);
QFont caption(const QFont& base);
QFont subheadline(const QFont& base);
QFont title2(const QFont& base); // semibold page titles
QFont largeTitle(const QFont& base);

// The standard named colours (blue, green, red, orange, purple, gray, indigo, pink, mint,
// yellow) in their light forms; an unknown name gives gray.
QColor namedColor(const QString& name);
QColor accent(const QPalette& palette);
QColor secondaryText(const QPalette& palette);
QColor controlBackground(const QPalette& palette);
QColor windowBackground(const QPalette& palette);

// The date in the current locale's medium style, without the time ("Dec 14, 2026").
QString mediumDate(const QDateTime& time);

// The "xmark" button that empties a search field; hidden until there is text.
QToolButton* clearSearchButton(const QString& objectName, QWidget* parent);
// A page's title ("Recent projects", "Templates"), padded 24 above and at the sides.
QLabel* pageTitle(const QString& text, QWidget* parent);
// A left-button release inside the widget: a tap on it.
bool isTap(const QMouseEvent* event, const QWidget* widget);

// Sets the widget's palette colour for the role (a small helper for labels and frames).
void setColor(QWidget* widget, QPalette::ColorRole role, const QColor& color);
// Gives the widget's role the colour `colorOf` takes from the palette in force (its parent's),
// now and after every change of appearance.
void followColor(QWidget* widget, QPalette::ColorRole role, QColor (*colorOf)(const QPalette&));

} // namespace HomeStyle

} // namespace tavrello
