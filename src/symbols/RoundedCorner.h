#pragma once

#include <QPainterPath>
#include <QRectF>
#include <initializer_list>

namespace tavrello {

// A set of rectangle corners held as bits of one integer.
struct RectCorner {
    int rawValue = 0;

    constexpr RectCorner() = default;
    constexpr explicit RectCorner(int raw) : rawValue(raw) {}
    constexpr RectCorner(std::initializer_list<RectCorner> members) {
        for (RectCorner m : members)
            rawValue |= m.rawValue;
    }

    static constexpr RectCorner topLeft() { return RectCorner(1); }
    static constexpr RectCorner topRight() { return RectCorner(2); }
    static constexpr RectCorner bottomRight() { return RectCorner(4); }
    static constexpr RectCorner bottomLeft() { return RectCorner(8); }
    static constexpr RectCorner allCorners() { return RectCorner(15); }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(RectCorner member) const {
        return (rawValue & member.rawValue) == member.rawValue;
    }
    constexpr RectCorner unionWith(RectCorner other) const { return RectCorner(rawValue | other.rawValue); }
    constexpr RectCorner intersection(RectCorner other) const {
        return RectCorner(rawValue & other.rawValue);
    }
    constexpr RectCorner symmetricDifference(RectCorner other) const {
        return RectCorner(rawValue ^ other.rawValue);
    }
    constexpr bool isSubset(RectCorner other) const { return (rawValue & ~other.rawValue) == 0; }
    constexpr bool isSuperset(RectCorner other) const { return other.isSubset(*this); }
    constexpr void insert(RectCorner member) { rawValue |= member.rawValue; }
    constexpr void remove(RectCorner member) { rawValue &= ~member.rawValue; }

    friend constexpr bool operator==(RectCorner, RectCorner) = default;
};

// A rectangle outline whose chosen corners are rounded with one radius; the other corners
// stay square. The radius is not limited, so oversized radii make the arcs overlap.
struct RoundedCorner {
    double radius = 0.0;
    RectCorner corners;

    QPainterPath path(const QRectF& rect) const;
};

} // namespace tavrello
