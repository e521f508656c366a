/*
 * Turns times into x positions on the audio lanes and back, and paints the markers and the
 * playhead there. xForTime gives an x counted from the lane's left edge, or nothing, and the paint
 * functions add lane.left() to it. paintMarkers hands its x values to markerLabelBoxes and draws
 * lines and labels from the boxes it gets back. PlayheadStrips links one paint to the next: it
 * must be told where the playhead was last drawn before it can mark the right pixels.
 */
#include "AudioLaneGeometry.h"

#include "symbols/AudioSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrello {

bool AudioLaneMapping::isValid() const {
    return std::isfinite(duration) && duration > 0.0 && std::isfinite(scale) && scale > 0.0 &&
           std::isfinite(offset);
}

std::optional<double> AudioLaneMapping::xForTime(double t, double width) const {
    if (!isValid() || !std::isfinite(t) || !std::isfinite(width))
        return std::nullopt;
    // With duration 10, scale 2, offset 1 and width 100, time 3.5 gives (3.5 - 1) * 2 / 10 * 100 =
    // 50. The result is not limited to the lane: a time before offset gives a negative x.
    return (t - offset) * scale / duration * width;
}

double AudioLaneMapping::timeForX(double x, double width) const {
    if (!isValid() || !(width > 0.0) || !std::isfinite(x))
        return 0.0;
    const double t = (duration / scale) * (x / width) + offset;
    // Negated so that a result that is not a number becomes 0 too.
    if (!(t > 0.0))
        return 0.0;
    return std::min(t, duration);
}

QFont markerLabelFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(9);
    return font;
}

std::vector<std::optional<MarkerLabelBox>> markerLabelBoxes(const std::vector<double>& xs,
                                                            const QStringList& labels, const QRectF& lane,
                                                            const QFont& font) {
    const QFontMetricsF metrics(font);
    const double height = metrics.height() + 4;
    // A lane 60 high with a rowStep of 17 holds int(40 / 17) = 2 rows.
    const double rowStep = height + 2;
    // Rows while a line of at least 20 points stays below them; always one.
    const int rows = std::max(1, int((lane.height() - 20) / rowStep));
    const auto boxFor = [&](double x, const QString& text) {
        // Capped at the lane's width because std::clamp needs a lower bound that is not above the
        // upper one. In a lane from 0 to 200, a 30-point box at x 195 would start at 180 and is
        // moved to 170.
        const double width = std::min(metrics.horizontalAdvance(text) + 8, lane.width());
        const double left = std::clamp(x - width / 2, lane.left(), lane.right() - width);
        return QRectF(left, lane.top(), width, height);
    };

    std::vector<std::optional<MarkerLabelBox>> boxes(xs.size());
    std::vector<std::vector<std::size_t>> placed(static_cast<std::size_t>(rows));
    std::vector<int> more(xs.size(), 0);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const QString label = labels.value(qsizetype(i));
        if (label.isEmpty() || !std::isfinite(xs[i]) || xs[i] < lane.left() || xs[i] > lane.right())
            continue;
        QRectF box = boxFor(xs[i], label);
        std::optional<std::size_t> met;
        for (int row = 0; row < rows; ++row) {
            const QRectF candidate = box.translated(0, row * rowStep);
            const auto overlaps = [&](std::size_t other) {
                return boxes[other]->rect.adjusted(-2, 0, 2, 0).intersects(candidate);
            };
            std::vector<std::size_t>& inRow = placed[static_cast<std::size_t>(row)];
            const auto hit = std::find_if(inRow.begin(), inRow.end(), overlaps);
            if (hit == inRow.end()) {
                boxes[i] = MarkerLabelBox{candidate, label};
                inRow.push_back(i);
                break;
            }
            // Each full row overwrites met, so it ends as the box hit in the lowest row. With two
            // rows, three markers at one time take row 0, row 1 and a count on the second marker's
            // box.
            met = *hit;
        }
        if (!boxes[i] && met)
            ++more[*met];
    }
    for (std::size_t i = 0; i < xs.size(); ++i)
        if (boxes[i] && more[i] > 0) {
            // The count makes the text wider, so the box is measured and centred anew. boxFor
            // works in the top row; the shift puts the box back in its own.
            const QString text = QStringLiteral("%1 +%2").arg(boxes[i]->text).arg(more[i]);
            boxes[i] =
                MarkerLabelBox{boxFor(xs[i], text).translated(0, boxes[i]->rect.top() - lane.top()), text};
        }
    return boxes;
}

void paintMarkers(QPainter& p, const std::vector<AudioMarker>& markers, const AudioLaneMapping& mapping,
                  const QRectF& lane, const QColor& base) {
    std::vector<double> xs;
    QStringList labels;
    for (const AudioMarker& marker : markers) {
        const std::optional<double> x = mapping.xForTime(marker.time, lane.width());
        // Not a number stands for no place, so that xs, labels and boxes stay index for index with
        // markers.
        xs.push_back(x ? lane.left() + *x : std::numeric_limits<double>::quiet_NaN());
        labels.append(marker.label);
    }
    p.save();
    const QFont font = markerLabelFont(p.font());
    const std::vector<std::optional<MarkerLabelBox>> boxes = markerLabelBoxes(xs, labels, lane, font);
    // The lines first, each from under its own label; the labels then lie over lines that pass.
    p.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (!std::isfinite(xs[i]))
            continue;
        const double top = boxes[i] ? boxes[i]->rect.bottom() : lane.top();
        p.setBrush(markers[i].color.toQColor());
        p.drawRect(QRectF(xs[i] - 0.75, top, 1.5, std::max(0.0, lane.bottom() - top)));
    }
    p.setFont(font);
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (!boxes[i])
            continue;
        const QColor color = markers[i].color.toQColor();
        QColor tint = color;
        tint.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        // base goes first to cover the passing lines; the tint alone, at 0.15 opacity, would let
        // them show through the text.
        p.setBrush(base);
        p.drawRoundedRect(boxes[i]->rect, 2, 2);
        p.setBrush(tint);
        p.drawRoundedRect(boxes[i]->rect, 2, 2);
        p.setPen(color);
        p.drawText(boxes[i]->rect, Qt::AlignCenter, boxes[i]->text);
    }
    p.restore();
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

// For x 10.5 the bar spans 9.5 to 11.5, which aligns to pixels 9 to 11 and, widened, gives 8 to
// 12.
QRect PlayheadStrips::strip(double x, int height) {
    // The 2-point bar about x, and a pixel either side for the smoothed edges.
    return QRectF(x - 1, 0, 2, height).toAlignedRect().adjusted(-1, 0, 1, 0);
}

void PlayheadStrips::move(QWidget& widget, std::optional<double> x) const {
    // painted_ changes only through painted(), so after several moves before one paint the strip
    // still on screen is marked each time.
    for (const std::optional<double>& at : {painted_, x})
        if (at && std::isfinite(*at))
            if (const QRect r = strip(*at, widget.height()) & widget.rect(); !r.isEmpty())
                widget.update(r);
}

} // namespace tavrello
