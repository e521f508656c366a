#pragma once

#include <QPointF>
#include <QSizeF>
#include <QTransform>

namespace tavrello {

// How the canvas (one point = one logical pixel at zoom 1) lies on the surface widget:
// the unscaled canvas stack has its top-left corner at stackOrigin, is scaled by zoom
// about its centre and shifted by the pan offset.
struct CanvasTransform {
    QPointF stackOrigin;
    QSizeF stackSize{1280, 720};
    double zoom = 1.0;
    QSizeF offset{0, 0};

    friend bool operator==(const CanvasTransform&, const CanvasTransform&) = default;

    QPointF stackCenter() const {
        return stackOrigin + QPointF(stackSize.width() / 2, stackSize.height() / 2);
    }
    QPointF toWidget(const QPointF& canvas) const {
        const QPointF half(stackSize.width() / 2, stackSize.height() / 2);
        return stackCenter() + QPointF(offset.width(), offset.height()) + (canvas - half) * zoom;
    }
    // The inverse: the canvas point under a widget point.
    QPointF toCanvas(const QPointF& widget) const {
        const QPointF half(stackSize.width() / 2, stackSize.height() / 2);
        const double z = zoom > 0 ? zoom : 1.0;
        return (widget - stackCenter() - QPointF(offset.width(), offset.height())) / z + half;
    }
    // Canvas coordinates to widget coordinates, for painters.
    QTransform transform() const {
        const QPointF origin = toWidget(QPointF(0, 0));
        return QTransform(zoom, 0, 0, zoom, origin.x(), origin.y());
    }
};

} // namespace tavrello
