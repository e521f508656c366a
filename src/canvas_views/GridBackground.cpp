/*
 * Paints a canvas backdrop in layers: a fill, thin grid lines, heavier major lines, then two lines
 * crossing at the centre. Line offsets are worked out as plain numbers first and turned into
 * segments afterwards, so a spacing or length that is refused gives an empty list and no lines
 * along that edge. Major lines are picked from the same offsets as the thin ones, so they fall
 * exactly on top of them. In preview mode the area is filled white and nothing else is drawn.
 */
#include "canvas_views/GridBackground.h"

#include <QLineF>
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

// Separate lines rather than one path: the raster engine draws line lists far faster than
// it strokes a path of hundreds of subpaths.
std::vector<QLineF> lines(const std::vector<double>& xs, const std::vector<double>& ys, const QSizeF& area) {
    std::vector<QLineF> out;
    out.reserve(xs.size() + ys.size());
    for (double x : xs)
        out.emplace_back(x, 0.0, x, area.height());
    for (double y : ys)
        out.emplace_back(0.0, y, area.width(), y);
    return out;
}

void drawLines(QPainter& painter, const std::vector<QLineF>& list) {
    if (!list.empty())
        painter.drawLines(list.data(), static_cast<int>(list.size()));
}

} // namespace

std::vector<double> GridBackground::linePositions(double length, double gridSize) {
    std::vector<double> out;
    if (!(gridSize > 0.0) || !std::isfinite(gridSize) || !std::isfinite(length) || length < 0.0)
        return out;
    // Two finite numbers can still divide to infinity, so the count is checked before the cast to
    // long. Length 1000 with spacing 0.001 gives 1000000, above the limit, and so no lines.
    const double count = std::floor(length / gridSize);
    if (!std::isfinite(count) || count > maxLineCount)
        return out;
    const auto n = static_cast<long>(count);
    out.reserve(static_cast<std::size_t>(n) + 1);
    // Multiplying the index avoids the rounding error that repeated adding would build up. Length
    // 100 with spacing 20 gives a count of 5 and six offsets, 0 to 100.
    for (long i = 0; i <= n; ++i)
        out.push_back(static_cast<double>(i) * gridSize);
    return out;
}

std::vector<double> GridBackground::majorLinePositions(double length, double gridSize, int every) {
    std::vector<double> out;
    if (every <= 0)
        return out;
    const std::vector<double> all = linePositions(length, gridSize);
    // With every = 5 and offsets 0, 20 ... 100, indexes 0 and 5 are taken, giving 0 and 100.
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
        drawLines(painter, lines(xs, ys, area));

        // A copy, so gridColor keeps its own alpha; the default 0.3 becomes 0.12 here.
        Color major = gridColor;
        major.alpha *= 0.4;
        painter.setPen(strokePen(major.toQColor(), 1.0));
        drawLines(painter, lines(majorLinePositions(area.width(), gridSize, majorGridEvery),
                                 majorLinePositions(area.height(), gridSize, majorGridEvery), area));
    }
    painter.setPen(strokePen(Color::rgba(0.4, 0.4, 0.4, 0.3).toQColor(), 1.0));
    drawLines(painter, {QLineF(0.0, area.height() / 2, area.width(), area.height() / 2),
                        QLineF(area.width() / 2, 0.0, area.width() / 2, area.height())});
    painter.restore();
}

} // namespace tavrello
