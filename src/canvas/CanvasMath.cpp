/*
 * Stateless arithmetic and text helpers for the canvas: zoom steps, whole numbers, ratio labels,
 * snapping, rectangles and spoken descriptions. Each result depends on the arguments alone, so
 * calls need no order. Whole-number results pass through truncated, which settles infinities, NaN
 * and huge values before a cast to an integer.
 */
#include "canvas/CanvasMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

namespace tavrello::canvasmath {

// The factors 1.25 and 0.8 are reciprocal, so a step in and a step out cancel, except at a limit:
// 4.5 goes to 5.0 and back to 4.0.
double zoomedIn(double zoom) {
    return std::min(zoom * zoomInFactor, maxZoom);
}

double zoomedOut(double zoom) {
    return std::max(zoom * zoomOutFactor, minZoom);
}

namespace {

// Casting a double outside the 64-bit range is undefined, hence the checks first. The threshold
// lies just below 2^63 (about 9.223e18), so values between the two already become the bound.
std::int64_t truncated(double value) {
    if (!std::isfinite(value))
        return 0;
    const double t = std::trunc(value);
    if (t >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (t <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}

} // namespace

QString wholeNumberText(double value) {
    return QString::number(static_cast<qlonglong>(truncated(value)));
}

// Clamps while still in 64 bits, then narrows: 3e9 becomes 2147483647 instead of wrapping.
int wholeNumber(double value) {
    const std::int64_t t = truncated(value);
    return static_cast<int>(
        std::clamp<std::int64_t>(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString aspectRatioLabel(double width, double height) {
    // A height of zero gives infinity or NaN here, which skips the named ratios. 1366 by 768 is
    // about 1.779 and counts as "16:9"; 2560 by 1080 is about 2.370, too far from 7/3, and ends as
    // "64:27".
    const double ratio = width / height;
    if (std::isfinite(ratio)) {
        const struct {
            double value;
            const char* text;
        } known[] = {
            {16.0 / 9.0, "16:9"}, {4.0 / 3.0, "4:3"}, {1.0, "1:1"}, {7.0 / 3.0, "21:9"}, {3.0 / 2.0, "3:2"}};
        for (const auto& k : known)
            if (std::abs(ratio - k.value) < 0.01)
                return QString::fromLatin1(k.text);
    }
    // Fractions are dropped before reducing: 100.9 by 50.2 becomes 100 and 50, so "2:1".
    std::int64_t w = truncated(width);
    std::int64_t h = truncated(height);
    // Without two positive whole sides there is no ratio to name.
    if (w <= 0 || h <= 0)
        return QStringLiteral("–");
    const std::int64_t g = std::gcd(w, h);
    return QString::number(static_cast<qlonglong>(w / g)) + ':' +
           QString::number(static_cast<qlonglong>(h / g));
}

double snapToGrid(double coordinate, double gridSize) {
    // Written as a negated comparison so that NaN is caught too.
    if (!(gridSize > 0.0) || !std::isfinite(gridSize))
        return coordinate;
    // With a grid of 20, 34 gives 1.7, rounds to 2 and lands on 40; -30 gives -1.5 and lands on
    // -40.
    return std::round(coordinate / gridSize) * gridSize;
}

QRectF drawnRect(const QPointF& start, const QPointF& end, bool square) {
    double w = std::abs(end.x() - start.x());
    double h = std::abs(end.y() - start.y());
    // A drag from (100, 100) to (40, 80) measures 60 by 20, so the square has side 20 and its
    // origin at (40, 80).
    if (square) {
        const double side = std::min(w, h);
        w = side;
        h = side;
    }
    return QRectF(std::min(start.x(), end.x()), std::min(start.y(), end.y()), w, h);
}

QPoint sheetPlacement(const QSize& sheet, const QRect& area, const QList<QRect>& design,
                      const QRect& canvas) {
    const QPoint centred(area.left() + (area.width() - sheet.width()) / 2,
                         area.top() + (area.height() - sheet.height()) / 2);
    if (sheet.width() > area.width() || sheet.height() > area.height())
        return centred;
    // QRect::right() is left + width - 1, hence the + 1: in an area 1000 wide from 0, a sheet of
    // 300 starts at 700. The order of both arrays is the order of preference.
    const int xs[] = {area.right() + 1 - sheet.width(), area.left(), centred.x()};
    const int ys[] = {area.top(), centred.y(), area.bottom() + 1 - sheet.height()};
    auto hidden = [](const QRect& over, const QRect& part) {
        const QRect common = over & part;
        // Widened before multiplying, as the area of a large overlap could exceed an int.
        return common.isEmpty() ? qint64(0) : qint64(common.width()) * common.height();
    };
    QPoint best = centred;
    std::pair<qint64, qint64> least{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    for (const int x : xs)
        for (const int y : ys) {
            const QRect over(QPoint(x, y), sheet);
            qint64 elements = 0;
            // Elements lying over one another are counted separately, so a stack of them weighs
            // more.
            for (const QRect& part : design)
                elements += hidden(over, part);
            const std::pair<qint64, qint64> cost{elements, hidden(over, canvas)};
            // Pairs compare by their first part, then the second, so the canvas only breaks ties
            // between elements. The strict comparison keeps the earlier candidate when both are
            // equal.
            if (cost < least) {
                least = cost;
                best = over.topLeft();
            }
        }
    return best;
}

QString elementAccessibilityValue(const CanvasElement& e) {
    QStringList parts;
    parts << QStringLiteral("Position: ") + wholeNumberText(e.position.x()) + QStringLiteral(", ") +
                 wholeNumberText(e.position.y());
    parts << QStringLiteral("Size: ") + wholeNumberText(e.size.width()) + QStringLiteral(" by ") +
                 wholeNumberText(e.size.height());
    // The raw value is tested but the truncated one is spoken: a rotation of 0.4 is read as "0
    // degrees".
    if (e.rotation != 0.0)
        parts << QStringLiteral("Rotation: ") + wholeNumberText(e.rotation) + QStringLiteral(" degrees");
    if (e.opacity != 1.0)
        parts << QStringLiteral("Opacity: ") + wholeNumberText(e.opacity * 100) + QStringLiteral("%");
    // A text of exactly 1000 is read whole; from 1001 on it is cut and gets the ellipsis.
    if (e.type == CanvasElement::ElementType::text && !e.text.isEmpty())
        parts << QStringLiteral("Text: ") + (e.text.size() > spokenTextLength
                                                 ? e.text.left(spokenTextLength) + QChar(0x2026)
                                                 : e.text);
    return parts.join(QStringLiteral(", "));
}

} // namespace tavrello::canvasmath
