#include "PlaceholderView.h"

#include "HomeStyle.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <functional>

namespace tavrello {

namespace {

const QHash<QString, QString>& colourTable() {
    static const QHash<QString, QString> table{
        {QStringLiteral("design_thumbnail"), QStringLiteral("blue")},
        {QStringLiteral("prototype_thumbnail"), QStringLiteral("green")},
        {QStringLiteral("style_thumbnail"), QStringLiteral("red")},
        {QStringLiteral("component_thumbnail"), QStringLiteral("orange")},
        {QStringLiteral("recording_thumbnail"), QStringLiteral("purple")},
        {QStringLiteral("placeholder"), QStringLiteral("gray")},
        {QStringLiteral("video_thumbnail"), QStringLiteral("indigo")},
        {QStringLiteral("animation_thumbnail"), QStringLiteral("pink")},
        {QStringLiteral("presentation_thumbnail"), QStringLiteral("mint")},
    };
    return table;
}

// The symbols of the project types, outlined with the painter's pen on a 24 x 24 grid. `fill`
// is the tile's colour, for a shape that hides what lies behind it.
using SymbolDrawing = std::function<void(QPainter&, const QColor& fill)>;

const QHash<QString, SymbolDrawing>& symbolDrawings() {
    static const QHash<QString, SymbolDrawing> drawings{
        // A design: a rectangle lying over another.
        {QStringLiteral("rectangle.on.rectangle"),
         [](QPainter& p, const QColor& fill) {
             p.drawRoundedRect(QRectF(8, 4, 13, 10), 2, 2);
             p.setBrush(fill);
             p.drawRoundedRect(QRectF(3, 9, 13, 10), 2, 2);
         }},
        // A prototype: a rectangle with a play triangle.
        {QStringLiteral("play.rectangle"),
         [](QPainter& p, const QColor&) {
             p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2.5, 2.5);
             QPainterPath triangle;
             triangle.moveTo(10, 8.5);
             triangle.lineTo(15.5, 12);
             triangle.lineTo(10, 15.5);
             triangle.closeSubpath();
             p.fillPath(triangle, p.pen().color());
         }},
        // A component library: three rows of three squares.
        {QStringLiteral("square.grid.3x3"),
         [](QPainter& p, const QColor&) {
             for (int row = 0; row < 3; ++row)
                 for (int column = 0; column < 3; ++column)
                     p.drawRoundedRect(QRectF(3.5 + column * 6.5, 3.5 + row * 6.5, 4.5, 4.5), 1, 1);
         }},
        // A style guide: a paintbrush, handle up to the right, bristles down to the left.
        {QStringLiteral("paintbrush"),
         [](QPainter& p, const QColor&) {
             QPainterPath handle;
             handle.moveTo(20.5, 3.5);
             handle.lineTo(11, 13);
             p.drawPath(handle);
             QPainterPath bristles;
             bristles.moveTo(10, 12);
             bristles.cubicTo(13, 13, 13, 17, 10, 19);
             bristles.cubicTo(8, 20.5, 5, 20.5, 3.5, 20.5);
             bristles.cubicTo(5, 18.5, 5, 16, 6.5, 14);
             bristles.cubicTo(7.5, 12.5, 9, 12, 10, 12);
             p.fillPath(bristles, p.pen().color());
         }},
        // Any other type: a page with a folded corner.
        {QStringLiteral("doc"),
         [](QPainter& p, const QColor&) {
             QPainterPath page;
             page.moveTo(14, 3);
             page.lineTo(5, 3);
             page.lineTo(5, 21);
             page.lineTo(19, 21);
             page.lineTo(19, 8);
             page.closeSubpath();
             page.moveTo(14, 3);
             page.lineTo(14, 8);
             page.lineTo(19, 8);
             p.drawPath(page);
         }},
    };
    return drawings;
}

} // namespace

PlaceholderView::PlaceholderView(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {
    setAccessibleName(QStringLiteral("Project thumbnail"));
}

void PlaceholderView::setName(const QString& name) {
    if (name == name_)
        return;
    name_ = name;
    update();
}

void PlaceholderView::setShape(const RoundedCorner& shape) {
    shape_ = shape;
    update();
}

bool PlaceholderView::isSymbolName(const QString& name) {
    static const QRegularExpression symbol(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    return !colourTable().contains(name) && symbol.match(name).hasMatch();
}

bool PlaceholderView::drawsSymbol(const QString& name) {
    return symbolDrawings().contains(name);
}

QString PlaceholderView::caption(const QString& name) {
    if (isSymbolName(name))
        return QString();
    QString text = name;
    text.remove(QStringLiteral("_thumbnail"));
    // Words are delimited by white space: the first letter of each goes upper case, the rest
    // lower case.
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        text[i] = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return text;
}

QString PlaceholderView::colorName(const QString& name) {
    return colourTable().value(name, QStringLiteral("gray"));
}

QColor PlaceholderView::color(const QString& name) {
    return HomeStyle::namedColor(colorName(name));
}

void PlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(shape_.path(QRectF(rect())));
    // A 4:3 area scaled to fill the widget; what overflows is cropped by the widget's bounds.
    const QSizeF area = QSizeF(4, 3).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF fill(QPointF((width() - area.width()) / 2, (height() - area.height()) / 2), area);
    const QColor colour = color(name_);
    painter.fillRect(fill, colour);
    if (const auto drawing = symbolDrawings().constFind(name_); drawing != symbolDrawings().constEnd()) {
        // The symbol in white, 48 points on its 24-point grid, at the centre.
        const double side = 48;
        painter.translate(width() / 2.0 - side / 2, height() / 2.0 - side / 2);
        painter.scale(side / 24, side / 24);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        (*drawing)(painter, colour);
        return;
    }
    painter.setPen(Qt::white);
    painter.setFont(HomeStyle::headline(font()));
    painter.drawText(rect(), Qt::AlignCenter, caption(name_));
}

} // namespace tavrello
