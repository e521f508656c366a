#pragma once

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <optional>

namespace tavrello {

// One corner handle of the selection overlay.
struct ResizeHandle {
    enum class Position { topLeft, topRight, bottomLeft, bottomRight };
    static constexpr std::array<Position, 4> allPositions{Position::topLeft, Position::topRight,
                                                          Position::bottomLeft, Position::bottomRight};
};

// The outline and corner handles laid over a selected element, in the element's own
// unrotated coordinates (origin at its top-left corner), and the size a handle drag asks
// for. Holds the size at the start of the running handle drag.
class SelectionOverlay {
public:
    static constexpr double handleSize = 6.0;
    static constexpr double outlineOffset = 4.0;
    static constexpr double minimumSide = 20.0;
    // A handle drag starts only after this many points of movement.
    static constexpr double dragThreshold = 10.0;

    // Centre of a handle for an element of the given size.
    static QPointF handleCenter(ResizeHandle::Position position, const QSizeF& size);
    // The handle's square that takes the pointer (handleSize + 8 on a side).
    static QRectF handleHitRect(ResizeHandle::Position position, const QSizeF& size);
    // The handle under a point in element coordinates, if any (later handles win on overlap,
    // as the later view lies on top).
    static std::optional<ResizeHandle::Position> handleAt(const QPointF& point, const QSizeF& size);

    // The new size for a handle dragged by translation (tx, ty) from the size at the start
    // of the drag: each side at least 20; with the ratio kept, the ratio of the start size.
    static QSizeF resizedSize(ResizeHandle::Position position, const QSizeF& initialSize,
                              const QPointF& translation, bool isAspectRatioLocked);

    // Draws the outline 4 points outside the element's edges.
    static void paint(QPainter& painter, const QSizeF& size);

    // Handle-drag bookkeeping: the size at the first change of a drag is kept until it ends.
    QSizeF beginOrContinue(const QSizeF& currentSize);
    void endDrag() { initialSize_ = QSizeF(0, 0); }
    QSizeF initialSize() const { return initialSize_; }

private:
    QSizeF initialSize_{0, 0};
};

} // namespace tavrello
