#pragma once

#include <cstddef>
#include <functional>

namespace tavrello {

// The curve that bends a segment's linear progress. Pure arithmetic: inputs are never
// clamped, so callers may evaluate outside 0..1.
class EasingFunction {
public:
    // Declaration order matters: the position is part of the hash.
    enum class Kind { linear, easeIn, easeOut, easeInOut, bounce, elastic, spring, sine, customCubicBezier };

    constexpr EasingFunction() = default;
    static constexpr EasingFunction linear() { return EasingFunction(Kind::linear); }
    static constexpr EasingFunction easeIn() { return EasingFunction(Kind::easeIn); }
    static constexpr EasingFunction easeOut() { return EasingFunction(Kind::easeOut); }
    static constexpr EasingFunction easeInOut() { return EasingFunction(Kind::easeInOut); }
    static constexpr EasingFunction bounce() { return EasingFunction(Kind::bounce); }
    static constexpr EasingFunction elastic() { return EasingFunction(Kind::elastic); }
    static constexpr EasingFunction spring() { return EasingFunction(Kind::spring); }
    static constexpr EasingFunction sine() { return EasingFunction(Kind::sine); }
    static constexpr EasingFunction customCubicBezier(double x1, double y1, double x2, double y2) {
        EasingFunction e(Kind::customCubicBezier);
        e.x1_ = x1;
        e.y1_ = y1;
        e.x2_ = x2;
        e.y2_ = y2;
        return e;
    }

    constexpr Kind kind() const { return kind_; }
    // The four control numbers; zero for every case but customCubicBezier.
    constexpr double x1() const { return x1_; }
    constexpr double y1() const { return y1_; }
    constexpr double x2() const { return x2_; }
    constexpr double y2() const { return y2_; }

    // The eased progress for a linear progress p.
    double apply(double p) const;

    // Same case and, for customCubicBezier, the four numbers equal as doubles
    // (0 == -0; NaN never equal).
    friend bool operator==(const EasingFunction& a, const EasingFunction& b) {
        if (a.kind_ != b.kind_)
            return false;
        if (a.kind_ != Kind::customCubicBezier)
            return true;
        return a.x1_ == b.x1_ && a.y1_ == b.y1_ && a.x2_ == b.x2_ && a.y2_ == b.y2_;
    }

    std::size_t hash() const;

private:
    constexpr explicit EasingFunction(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::linear;
    double x1_ = 0.0;
    double y1_ = 0.0;
    double x2_ = 0.0;
    double y2_ = 0.0;
};

// The timing function of CSS cubic-bezier(x1, y1, x2, y2): solves the x polynomial for
// the curve parameter and returns the y polynomial there.
double cubicBezierTiming(double x1, double y1, double x2, double y2, double p);

} // namespace tavrello

template <> struct std::hash<tavrello::EasingFunction> {
    std::size_t operator()(const tavrello::EasingFunction& e) const noexcept { return e.hash(); }
};
