#include "canvas_views/GridBackground.h"

#include <QPainterPath>
#include <QPen>
#include <cmath>

namespace tavrello {

namespace {

// More lines than any screen can show; a limit so a tiny spacing cannot exhaust memory.
constexpr double maxLineCount = 100000.0;

QPen strokePen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    return pen;
}

QPainterPath linesPath(const std::vector<double>& xs, const std::vector<double>& ys, const QSizeF& area) {
    QPainterPath path;
    for (double x : xs) {
        path.moveTo(x, 0.0);
        path.lineTo(x, area.height());
    }
    for (double y : ys) {
        path.moveTo(0.0, y);
        path.lineTo(area.width(), y);
    }
    return path;
}

} // namespace

std::vector<double> GridBackground::linePositions(double length, double gridSize) {
    std::vector<double> out;
    if (!(gridSize > 0.0) || !std::isfinite(gridSize) || !std::isfinite(length) || length < 0.0)
        return out;
    const double count = std::floor(length / gridSize);
    if (!std::isfinite(count) || count > maxLineCount)
        return out;
    const auto n = static_cast<long>(count);
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (long i = 0; i <= n; ++i)
        out.push_back(static_cast<double>(i) * gridSize);
    return out;
}

std::vector<double> GridBackground::majorLinePositions(double length, double gridSize, int every) {
    std::vector<double> out;
    if (every <= 0)
        return out;
    const std::vector<double> all = linePositions(length, gridSize);
    for (std::size_t i = 0; i < all.size(); i += static_cast<std::size_t>(every))
        out.push_back(all[i]);
    return out;
}

void GridBackground::paint(QPainter& painter, const QSizeF& area) const {
    painter.save();
    const QRectF rect(QPointF(0, 0), area);
    if (isPreviewMode) {
        painter.fillRect(rect, Qt::white);
        painter.restore();
        return;
    }
    painter.fillRect(rect, canvasBackgroundColor.toQColor());
    painter.setBrush(Qt::NoBrush);
    if (showGrid) {
        const auto xs = linePositions(area.width(), gridSize);
        const auto ys = linePositions(area.height(), gridSize);
        painter.setPen(strokePen(gridColor.toQColor(), 0.5));
        painter.drawPath(linesPath(xs, ys, area));

        Color major = gridColor;
        major.alpha *= 0.4;
        painter.setPen(strokePen(major.toQColor(), 1.0));
        painter.drawPath(linesPath(majorLinePositions(area.width(), gridSize, majorGridEvery),
                                   majorLinePositions(area.height(), gridSize, majorGridEvery), area));
    }
    painter.setPen(strokePen(Color::rgba(0.4, 0.4, 0.4, 0.3).toQColor(), 1.0));
    QPainterPath cross;
    cross.moveTo(0.0, area.height() / 2);
    cross.lineTo(area.width(), area.height() / 2);
    cross.moveTo(area.width() / 2, 0.0);
    cross.lineTo(area.width() / 2, area.height());
    painter.drawPath(cross);
    painter.restore();
}

} // namespace tavrello
