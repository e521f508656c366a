/*
 * Blends colours and point lists, and compares boxed values exactly. Both blends work element by
 * element through the scalar and point overloads in the header, and p may lie outside 0..1.
 */
#include "Interpolatable.h"

#include <algorithm>

namespace tavrello {

Color interpolate(const Color& s, const Color& e, double p) {
    const auto start = toSRGB(s);
    // If either colour has no sRGB form, the start is held for every p.
    if (!start)
        return s;
    const auto end = toSRGB(e);
    if (!end)
        return s;
    return Color{interpolate(start->red, end->red, p), interpolate(start->green, end->green, p),
                 interpolate(start->blue, end->blue, p), interpolate(start->alpha, end->alpha, p)};
}

PointArray interpolate(const PointArray& s, const PointArray& e, double p) {
    // An empty list has nothing to blend with, so the change is a jump: points appear at p = 1 and
    // vanish just above p = 0.
    if (s.empty())
        return (p >= 1.0 || std::isnan(p)) ? e : PointArray{};
    if (e.empty())
        return p > 0.0 ? PointArray{} : s;
    const std::size_t n = std::max(s.size(), e.size());
    PointArray out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Unpaired points stay put: from 2 points to 3, the third sits at its end position
        // throughout.
        if (i < s.size() && i < e.size())
            out.push_back(interpolate(s[i], e[i], p));
        else if (i < s.size())
            out.push_back(s[i]);
        else
            out.push_back(e[i]);
    }
    return out;
}

namespace {
// QPointF's own == allows for rounding, so the coordinates are compared directly.
bool samePoint(const QPointF& a, const QPointF& b) {
    return a.x() == b.x() && a.y() == b.y();
}
} // namespace

bool sameValue(const AnimatableValue& a, const AnimatableValue& b) {
    // std::get below throws if b holds another type.
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&b](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, QPointF>) {
                return samePoint(x, y);
            } else if constexpr (std::is_same_v<T, QSizeF>) {
                return x.width() == y.width() && x.height() == y.height();
            } else if constexpr (std::is_same_v<T, PointArray>) {
                return std::equal(x.begin(), x.end(), y.begin(), y.end(), samePoint);
            } else if constexpr (std::is_same_v<T, CGFloat>) {
                return x.value == y.value;
            } else {
                return x == y;
            }
        },
        a);
}

} // namespace tavrello
