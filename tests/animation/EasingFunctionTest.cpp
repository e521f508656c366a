/*
 * Checks easing curves as plain functions of progress. Tables of parameters feed two parameterised
 * suites, one for the named curves and one for custom cubic Béziers, and separate tests cover
 * properties that hold over a range: end points, bounds, not-a-number input and the effect of the
 * handles. The last test covers equality and hashing, which have to agree for a curve to serve as
 * a key in a hash set.
 */
#include "animation/EasingFunction.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unordered_set>

using tavrello::EasingFunction;

namespace {

struct CurveCase {
    const char* name;
    EasingFunction easing;
    double p;
    double expected;
};

class EasingCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P(EasingCurve, GivesTheCurveValue) {
    const CurveCase& c = GetParam();
    EXPECT_NEAR(c.easing.apply(c.p), c.expected, 1e-12) << c.name << " at " << c.p;
}

// The expected values follow from the formulas. The ease curves are cubic: easeIn gives 0.5³ =
// 0.125, easeOut 1 - 0.5³ = 0.875, and easeInOut 4 · 0.25³ = 0.0625 in its first half. Bounce at
// 0.25 is 7.5625 · 0.25² = 0.47265625. Spring passes 1 before it settles, hence 1.0876975 halfway.
// The unclamped rows show that progress outside 0 to 1 is computed as it is.
INSTANTIATE_TEST_SUITE_P(
    NamedCurves, EasingCurve,
    ::testing::Values(CurveCase{"linear", EasingFunction::linear(), 0.3, 0.3},
                      CurveCase{"linear unclamped", EasingFunction::linear(), 1.5, 1.5},
                      CurveCase{"easeIn", EasingFunction::easeIn(), 0.5, 0.125},
                      CurveCase{"easeIn unclamped", EasingFunction::easeIn(), -0.5, -0.125},
                      CurveCase{"easeOut", EasingFunction::easeOut(), 0.5, 0.875},
                      CurveCase{"easeInOut 0.25", EasingFunction::easeInOut(), 0.25, 0.0625},
                      CurveCase{"easeInOut 0.5", EasingFunction::easeInOut(), 0.5, 0.5},
                      CurveCase{"easeInOut 0.75", EasingFunction::easeInOut(), 0.75, 0.9375},
                      CurveCase{"bounce 0.25", EasingFunction::bounce(), 0.25, 0.47265625},
                      CurveCase{"bounce 0.5", EasingFunction::bounce(), 0.5, 0.765625},
                      CurveCase{"bounce 0.75", EasingFunction::bounce(), 0.75, 0.97265625},
                      CurveCase{"bounce 1", EasingFunction::bounce(), 1.0, 1.0},
                      CurveCase{"spring 0.5", EasingFunction::spring(), 0.5, 1.0876975},
                      CurveCase{"spring 0.75", EasingFunction::spring(), 0.75, 1.0641365625},
                      CurveCase{"elastic 0", EasingFunction::elastic(), 0.0, 0.0},
                      CurveCase{"elastic 1", EasingFunction::elastic(), 1.0, 1.0},
                      CurveCase{"elastic 0.5", EasingFunction::elastic(), 0.5, -0.015625},
                      CurveCase{"elastic 0.9", EasingFunction::elastic(), 0.9, -0.25},
                      CurveCase{"sine 0.5", EasingFunction::sine(), 0.5, std::sin(M_PI / 4)},
                      CurveCase{"sine 1", EasingFunction::sine(), 1.0, 1.0}));

TEST(EasingCurves, EveryNamedCurveRunsFromZeroToOne) {
    for (auto e : {EasingFunction::linear(), EasingFunction::easeIn(), EasingFunction::easeOut(),
                   EasingFunction::easeInOut(), EasingFunction::bounce(), EasingFunction::elastic(),
                   EasingFunction::spring(), EasingFunction::sine(),
                   EasingFunction::customCubicBezier(0.68, -0.55, 0.265, 1.55)}) {
        // The kind is printed as a number so that a failure in the loop tells which curve it was.
        EXPECT_NEAR(e.apply(0.0), 0.0, 1e-12) << int(e.kind());
        EXPECT_NEAR(e.apply(1.0), 1.0, 1e-12) << int(e.kind());
    }
}

// Samples 1001 points, both ends included; the tiny allowance covers rounding where the curve
// touches 1.
TEST(EasingCurves, BounceNeverExceedsOne) {
    for (int i = 0; i <= 1000; ++i)
        EXPECT_LE(EasingFunction::bounce().apply(i / 1000.0), 1.0 + 1e-15);
}

TEST(EasingCurves, NotANumberNeverCrossesAThreshold) {
    // Comparisons with not-a-number are false, so it falls through to the last branch of a
    // piecewise curve. The result has to stay not-a-number there and not turn into an ordinary
    // value.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto e : {EasingFunction::easeInOut(), EasingFunction::bounce(), EasingFunction::elastic(),
                   EasingFunction::customCubicBezier(0.42, 0, 0.58, 1)})
        EXPECT_TRUE(std::isnan(e.apply(nan))) << int(e.kind());
}

// CSS cubic-bezier: x is solved for the curve parameter, y returned.
struct BezierCase {
    double x1, y1, x2, y2, p, expected;
};
class CubicBezier : public ::testing::TestWithParam<BezierCase> {};

TEST_P(CubicBezier, FollowsTheCssTimingFunction) {
    const BezierCase& c = GetParam();
    // Looser than for the named curves: one expected value in the table is given to seven digits.
    EXPECT_NEAR(EasingFunction::customCubicBezier(c.x1, c.y1, c.x2, c.y2).apply(c.p), c.expected, 1e-6);
}

// The last row traced: the start tangent is 0.25 / 0.5 = 0.5, so progress -0.5 gives -0.5 · 0.5 =
// -0.25.
INSTANTIATE_TEST_SUITE_P(
    KnownCurves, CubicBezier,
    ::testing::Values(
        // Straight control points give the identity.
        BezierCase{0.25, 0.25, 0.75, 0.75, 0.3, 0.3},
        // ease-in-out is point-symmetric: 0.5 maps to 0.5.
        BezierCase{0.42, 0.0, 0.58, 1.0, 0.5, 0.5},
        // CSS "ease" at 0.5 (reference value of the CSS timing function).
        BezierCase{0.25, 0.1, 0.25, 1.0, 0.5, 0.8024033877399112},
        // ease-in (0.42, 0, 1, 1) at 0.5.
        BezierCase{0.42, 0.0, 1.0, 1.0, 0.5, 0.3153568},
        // Beyond 1 the curve continues along its end tangent: slope (1 - 1) / (1 - 0.58) = 0.
        BezierCase{0.42, 0.0, 0.58, 1.0, 1.5, 1.0},
        // Before 0 along the start tangent y1 / x1.
        BezierCase{0.5, 0.25, 0.5, 1.0, -0.5, -0.25}));

TEST(CubicBezierHandles, YHandlesChangeTheResult) {
    // The curve editor shows y1 and y2 as handles: moving one must move the curve.
    const double a = EasingFunction::customCubicBezier(0.3, 0.0, 0.7, 1.0).apply(0.4);
    // The x handles are the same in all three curves, so x = 0.4 gives the same curve parameter,
    // about 0.405, and the results differ through y alone. Raising y1 by 0.8 lifts the value by
    // about 0.34; lowering y2 by 0.8 drops it by about 0.23. Both bounds leave ample room.
    const double b = EasingFunction::customCubicBezier(0.3, 0.8, 0.7, 1.0).apply(0.4);
    const double c = EasingFunction::customCubicBezier(0.3, 0.0, 0.7, 0.2).apply(0.4);
    EXPECT_GT(b, a + 0.1);
    EXPECT_LT(c, a - 0.05);
}

TEST(CubicBezierHandles, OvershootPresetLeavesTheUnitRange) {
    const auto back = EasingFunction::customCubicBezier(0.68, -0.55, 0.265, 1.55);
    // Each starts at the opposite end of the unit range, so the samples replace them.
    double lowest = 1, highest = 0;
    for (int i = 0; i <= 200; ++i) {
        const double v = back.apply(i / 200.0);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(lowest, -0.05);
    EXPECT_GT(highest, 1.05);
}

TEST(EasingEquality, CasesAndPayloadsCompareAndHashTogether) {
    const auto a = EasingFunction::customCubicBezier(0.1, 0.2, 0.3, 0.4);
    const auto b = EasingFunction::customCubicBezier(0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, EasingFunction::customCubicBezier(0.1, 0.2, 0.3, 0.5));
    EXPECT_NE(a, EasingFunction::linear());
    // The kind counts as well as the payload: a Bézier with four zeros is still not the linear
    // case.
    EXPECT_NE(EasingFunction::customCubicBezier(0, 0, 0, 0), EasingFunction::linear());
    // 0 equals -0 and hashes alike.
    const auto zero = EasingFunction::customCubicBezier(0.0, 0.0, 1.0, 1.0);
    const auto negZero = EasingFunction::customCubicBezier(-0.0, 0.0, 1.0, 1.0);
    EXPECT_EQ(zero, negZero);
    // The two zeros differ in their bits, so a hash taken from the raw bits would break the rule
    // that equal values hash alike.
    EXPECT_EQ(zero.hash(), negZero.hash());
    // A not-a-number payload equals nothing, itself included.
    const auto nanCurve = EasingFunction::customCubicBezier(std::nan(""), 0, 1, 1);
    EXPECT_FALSE(nanCurve == nanCurve);
    std::unordered_set<EasingFunction> set{EasingFunction::easeIn(), EasingFunction::easeIn(), a, b};
    // Four insertions leave two entries: easeIn was given twice, and a equals b.
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
