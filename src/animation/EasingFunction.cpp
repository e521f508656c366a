/*
 * Turns linear progress into eased progress with one formula per kind of curve.
 * EasingFunction::apply picks the formula and hands bounce, elastic and custom curves to free
 * functions. The custom curve is solved numerically, because its x and y are both given over a
 * third parameter. No state is kept between calls.
 */
#include "EasingFunction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

namespace tavrello {

namespace {

// Four parabolas that meet at height 1: at p = 1 / 2.75 the first gives 7.5625 / 7.5625 = 1 and
// the second 0.25 + 0.75 = 1. Changing one offset alone makes the curve jump.
double bounceCurve(double p) {
    constexpr double n = 7.5625;
    if (p < 1.0 / 2.75)
        return n * p * p;
    if (p < 2.0 / 2.75) {
        const double q = p - 1.5 / 2.75;
        return n * q * q + 0.75;
    }
    if (p < 2.5 / 2.75) {
        const double q = p - 2.25 / 2.75;
        return n * q * q + 0.9375;
    }
    const double q = p - 2.625 / 2.75;
    return n * q * q + 0.984375;
}

double elasticCurve(double p) {
    // The ends are returned exactly; at p = 0 the formula below would give about -0.0005.
    if (p == 0.0 || p == 1.0)
        return p;
    const double g = p - 1.0;
    const double a = std::pow(2.0, 10.0 * g);
    const double angle = ((g - 0.075) * -6.283185307179586) / 0.3;
    return std::sin(angle) * a;
}

// Bezier polynomial with end points 0 and 1 and inner control values c1, c2, at parameter t.
double bezier(double c1, double c2, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * t * c1 + 3.0 * u * t * t * c2 + t * t * t;
}

double bezierDerivative(double c1, double c2, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * c1 + 6.0 * u * t * (c2 - c1) + 3.0 * t * t * (1.0 - c2);
}

void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashDouble(double v) {
    if (v == 0.0)
        v = 0.0; // -0 hashes as 0, as it compares equal
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v));
}

} // namespace

double cubicBezierTiming(double x1, double y1, double x2, double y2, double p) {
    if (std::isnan(p) || std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2))
        return p;
    // x must be a function of t: its control values stay within 0..1, as CSS requires.
    x1 = std::clamp(x1, 0.0, 1.0);
    x2 = std::clamp(x2, 0.0, 1.0);
    // Outside 0..1 the curve continues along its end tangents (the CSS rule).
    if (p < 0.0) {
        // The tangent runs to the first control point, or to the second when x1 is 0. With x1 =
        // 0.25, y1 = 0.1 and p = -0.5 the slope is 0.4 and the result -0.2.
        double slope = 0.0;
        if (x1 > 0.0)
            slope = y1 / x1;
        else if (x2 > 0.0)
            slope = y2 / x2;
        return slope * p;
    }
    if (p > 1.0) {
        double slope = 0.0;
        if (x2 < 1.0)
            slope = (y2 - 1.0) / (x2 - 1.0);
        else if (x1 < 1.0)
            slope = (y1 - 1.0) / (x1 - 1.0);
        return 1.0 + slope * (p - 1.0);
    }
    if (p == 0.0 || p == 1.0)
        return p;

    // Newton steps from t = p, then bisection if they do not settle.
    double t = p;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1, x2, t) - p;
        if (std::abs(error) < 1e-12)
            return bezier(y1, y2, t);
        const double d = bezierDerivative(x1, x2, t);
        // Where x is nearly flat the next step would be huge, so bisection takes over.
        if (std::abs(d) < 1e-9)
            break;
        t -= error / d;
        if (t < 0.0 || t > 1.0)
            break;
    }
    double lo = 0.0;
    double hi = 1.0;
    t = p;
    // With x1 and x2 in 0..1, x never falls as t grows, so x < p means t is too small. The search
    // restarts from the full range, whatever Newton left.
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(x1, x2, t);
        if (std::abs(x - p) < 1e-12)
            break;
        if (x < p)
            lo = t;
        else
            hi = t;
        t = 0.5 * (lo + hi);
    }
    return bezier(y1, y2, t);
}

double EasingFunction::apply(double p) const {
    switch (kind_) {
    case Kind::linear:
        return p;
    case Kind::easeIn:
        return p * p * p;
    case Kind::easeOut: {
        const double g = p - 1.0;
        return g * g * g + 1.0;
    }
    case Kind::easeInOut: {
        // The halves meet at 0.5: p = 0.25 gives 0.0625 and p = 0.75 gives 0.9375.
        if (p < 0.5)
            return 4.0 * p * p * p;
        const double g = p - 1.0;
        return 4.0 * g * g * g + 1.0;
    }
    case Kind::bounce:
        return bounceCurve(p);
    case Kind::elastic:
        return elasticCurve(p);
    case Kind::spring: {
        // Passes 1 and comes back: p = 0.5 gives 0.35079 * 0.25 + 1, about 1.088.
        const double g = p - 1.0;
        return (2.70158 * g + 1.70158) * g * g + 1.0;
    }
    case Kind::sine:
        return std::sin(p * std::numbers::pi * 0.5);
    case Kind::customCubicBezier:
        return cubicBezierTiming(x1_, y1_, x2_, y2_, p);
    }
    return p;
}

std::size_t EasingFunction::hash() const {
    std::size_t seed = 0;
    hashCombine(seed, static_cast<std::size_t>(kind_));
    // operator== ignores the control numbers of the other kinds, so the hash must too.
    if (kind_ == Kind::customCubicBezier) {
        hashCombine(seed, hashDouble(x1_));
        hashCombine(seed, hashDouble(y1_));
        hashCombine(seed, hashDouble(x2_));
        hashCombine(seed, hashDouble(y2_));
    }
    return seed;
}

} // namespace tavrello
