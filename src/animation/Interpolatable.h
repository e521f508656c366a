#pragma once

#include "Color.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cmath>
#include <variant>
#include <vector>

namespace tavrello {

// A length in points that animates separately from plain doubles: a track of CGFloat
// is a different kind of track from a track of double, as the project file records.
struct CGFloat {
    double value = 0.0;
    constexpr CGFloat() = default;
    constexpr explicit CGFloat(double v) : value(v) {}
    constexpr operator double() const { return value; }
};

using PointArray = std::vector<QPointF>;

// Every value a keyframe track can hold, boxed for the type-erased registry and callbacks.
using AnimatableValue = std::variant<double, CGFloat, QPointF, QSizeF, Color, PointArray, QString>;

enum class ValueKind { doubleValue, cgFloat, point, size, color, pointArray, string };

template <class T> struct ValueKindOf;
template <> struct ValueKindOf<double> { static constexpr ValueKind value = ValueKind::doubleValue; };
template <> struct ValueKindOf<CGFloat> { static constexpr ValueKind value = ValueKind::cgFloat; };
template <> struct ValueKindOf<QPointF> { static constexpr ValueKind value = ValueKind::point; };
template <> struct ValueKindOf<QSizeF> { static constexpr ValueKind value = ValueKind::size; };
template <> struct ValueKindOf<Color> { static constexpr ValueKind value = ValueKind::color; };
template <> struct ValueKindOf<PointArray> { static constexpr ValueKind value = ValueKind::pointArray; };
template <> struct ValueKindOf<QString> { static constexpr ValueKind value = ValueKind::string; };

// Blends a start value towards an end value by an (already eased, unclamped) progress.
inline double interpolate(double s, double e, double p) {
    return (e - s) * p + s;
}
inline CGFloat interpolate(CGFloat s, CGFloat e, double p) {
    return CGFloat((e.value - s.value) * p + s.value);
}
inline QPointF interpolate(const QPointF& s, const QPointF& e, double p) {
    return QPointF(interpolate(s.x(), e.x(), p), interpolate(s.y(), e.y(), p));
}
inline QSizeF interpolate(const QSizeF& s, const QSizeF& e, double p) {
    return QSizeF(interpolate(s.width(), e.width(), p), interpolate(s.height(), e.height(), p));
}
inline QString interpolate(const QString& s, const QString& e, double p) {
    return p < 0.5 ? s : e; // NaN: not below 0.5, so the end
}
Color interpolate(const Color& s, const Color& e, double p);
PointArray interpolate(const PointArray& s, const PointArray& e, double p);

// Exact equality of two boxed values (bitwise doubles compare as doubles).
bool sameValue(const AnimatableValue& a, const AnimatableValue& b);

} // namespace tavrello
