#include "AudioLaneGeometry.h"

#include "symbols/AudioSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace tavrello {

bool AudioLaneMapping::isValid() const {
    return std::isfinite(duration) && duration > 0.0 && std::isfinite(scale) && scale > 0.0 &&
           std::isfinite(offset);
}

std::optional<double> AudioLaneMapping::xForTime(double t, double width) const {
    if (!isValid() || !std::isfinite(t) || !std::isfinite(width))
        return std::nullopt;
    return (t - offset) * scale / duration * width;
}

double AudioLaneMapping::timeForX(double x, double width) const {
    if (!isValid() || !(width > 0.0) || !std::isfinite(x))
        return 0.0;
    const double t = (duration / scale) * (x / width) + offset;
    if (!(t > 0.0))
        return 0.0;
    return std::min(t, duration);
}

void paintMarkerLine(QPainter& p, const QColor& color, double x, const QRectF& lane, const QString& label) {
    p.save();
    double lineTop = lane.top();
    if (!label.isEmpty()) {
        QFont font = p.font();
        font.setPointSizeF(9);
        p.setFont(font);
        const QFontMetricsF m(font);
        const QSizeF box(m.horizontalAdvance(label) + 8, m.height() + 4);
        const QRectF labelRect(x - box.width() / 2, lane.top(), box.width(), box.height());
        QColor tint = color;
        tint.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(labelRect, 2, 2);
        p.setPen(color);
        p.drawText(labelRect, Qt::AlignCenter, label);
        lineTop = lane.top() + 20;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(QRectF(x - 0.75, lineTop, 1.5, std::max(0.0, lane.bottom() - lineTop)));
    p.restore();
}

void paintMarkers(QPainter& p, const std::vector<AudioMarker>& markers, const AudioLaneMapping& mapping,
                  const QRectF& lane) {
    for (const AudioMarker& marker : markers)
        if (const auto x = mapping.xForTime(marker.time, lane.width()))
            paintMarkerLine(p, marker.color.toQColor(), lane.left() + *x, lane, marker.label);
}

std::optional<double> paintPlayhead(QPainter& p, double t, const AudioLaneMapping& mapping,
                                    const QRectF& lane) {
    const auto x = mapping.xForTime(t, lane.width());
    if (!x)
        return std::nullopt;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(systemRed());
    p.drawRect(QRectF(lane.left() + *x - 1, lane.top(), 2, lane.height()));
    p.restore();
    return lane.left() + *x;
}

QRect PlayheadStrips::strip(double x, int height) {
    // The 2-point bar about x, and a pixel either side for the smoothed edges.
    return QRectF(x - 1, 0, 2, height).toAlignedRect().adjusted(-1, 0, 1, 0);
}

void PlayheadStrips::move(QWidget& widget, std::optional<double> x) const {
    for (const std::optional<double>& at : {painted_, x})
        if (at && std::isfinite(*at))
            if (const QRect r = strip(*at, widget.height()) & widget.rect(); !r.isEmpty())
                widget.update(r);
}

} // namespace tavrello
