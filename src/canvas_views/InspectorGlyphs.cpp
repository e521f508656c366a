/*
 * Draws small icons with QPainter and provides a widget that paints a rounded frame. Each glyph is
 * laid out in fractions of its side length, so one set of proportions serves different sizes. The
 * icon function prepares a transparent pixmap and a round-capped pen, then strokes the chosen
 * glyph directly or through the alignment and lock helpers. The colour is fixed into the pixmap,
 * so a caller that wants another colour has to ask for a new icon.
 */
#include "canvas_views/InspectorGlyphs.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tavrello {

namespace {

void drawAlignment(QPainter& p, double s, Qt::Alignment alignment) {
    // Four lines, alternately long and short, flush to one side or centred.
    const double m = s * 0.12;
    const double full = s - 2 * m;
    for (int i = 0; i < 4; ++i) {
        // Each line sits in the middle of one of four equal bands between the margins: the first
        // at 1/8 of the inner height, the last at 7/8.
        const double y = m + (s - 2 * m) * (i + 0.5) / 4.0;
        const double w = i % 2 ? full * 0.6 : full;
        double x = m;
        if (alignment == Qt::AlignHCenter)
            x = (s - w) / 2;
        else if (alignment == Qt::AlignRight)
            x = s - m - w;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
}

void drawLock(QPainter& p, double s, bool open) {
    const QRectF body(s * 0.2, s * 0.45, s * 0.6, s * 0.45);
    p.drawRoundedRect(body, s * 0.06, s * 0.06);
    QPainterPath shackle;
    const double left = s * 0.32;
    const double right = s * 0.68;
    const double top = s * 0.1;
    // An open lock has its arc raised by 0.12 of the side, and both legs end above the body, at
    // 0.3 on the left and 0.22 on the right, while the body begins at 0.45. Closed, both legs
    // reach the body's top edge.
    const double shift = open ? s * 0.12 : 0.0;
    shackle.moveTo(left, open ? s * 0.3 : body.top());
    shackle.lineTo(left, s * 0.28 - shift / 2);
    // Qt counts angles counter-clockwise from the right, so starting at 180 with a sweep of -180
    // runs from the left leg over the top to the right leg.
    shackle.arcTo(QRectF(left, top - shift, right - left, (right - left)), 180, -180);
    shackle.lineTo(right, open ? s * 0.28 - shift / 2 : body.top());
    p.drawPath(shackle);
}

} // namespace

QIcon inspectorGlyph(InspectorGlyph glyph, int size, const QColor& color, bool bold) {
    // Without an application object there is no screen ratio to ask for, so 1.0 is used.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    // From here the painter works in logical units: size 12 at ratio 2 has 24 by 24 real pixels
    // but is still drawn in 0...12.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // At size 12 the pen is 1.2 wide, or about 1.7 when bold; very small icons keep a width of at
    // least 1.
    QPen pen(color, std::max(1.0, s / (bold ? 7.0 : 10.0)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double m = s * 0.2;
    switch (glyph) {
    case InspectorGlyph::minus:
        p.drawLine(QPointF(m, s / 2), QPointF(s - m, s / 2));
        break;
    case InspectorGlyph::plus:
        p.drawLine(QPointF(m, s / 2), QPointF(s - m, s / 2));
        p.drawLine(QPointF(s / 2, m), QPointF(s / 2, s - m));
        break;
    case InspectorGlyph::arrowUpAndDown: {
        const double a = s * 0.22;
        p.drawLine(QPointF(s / 2, s * 0.1), QPointF(s / 2, s * 0.9));
        p.drawPolyline(QPolygonF{{s / 2 - a, s * 0.1 + a}, {s / 2, s * 0.1}, {s / 2 + a, s * 0.1 + a}});
        p.drawPolyline(QPolygonF{{s / 2 - a, s * 0.9 - a}, {s / 2, s * 0.9}, {s / 2 + a, s * 0.9 - a}});
        break;
    }
    case InspectorGlyph::xmark:
        p.drawLine(QPointF(m, m), QPointF(s - m, s - m));
        p.drawLine(QPointF(s - m, m), QPointF(m, s - m));
        break;
    case InspectorGlyph::lock:
        drawLock(p, s, false);
        break;
    case InspectorGlyph::lockOpen:
        drawLock(p, s, true);
        break;
    case InspectorGlyph::textAlignLeft:
        drawAlignment(p, s, Qt::AlignLeft);
        break;
    case InspectorGlyph::textAlignCenter:
        drawAlignment(p, s, Qt::AlignHCenter);
        break;
    case InspectorGlyph::textAlignRight:
        drawAlignment(p, s, Qt::AlignRight);
        break;
    }
    // Painting has to finish before the icon takes its copy of the pixmap.
    p.end();
    return QIcon(pixmap);
}

RoundedOutlineBox::RoundedOutlineBox(bool filled, QWidget* parent) : QWidget(parent), filled_(filled) {}

void RoundedOutlineBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel inward, so that the 1-wide outline, which is centred on the path, stays inside
    // the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (filled_)
        p.fillPath(shape, palette().color(QPalette::Base));
    QColor outline(128, 128, 128);
    outline.setAlphaF(0.2f);
    p.setPen(QPen(outline, 1));
    p.drawPath(shape);
}

} // namespace tavrello
