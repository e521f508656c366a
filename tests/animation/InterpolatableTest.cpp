/*
 * Pins down how a start and an end value blend at a progress p, for numbers, points, sizes,
 * strings, point arrays and colours, and how stored values compare. The tests call free functions
 * directly and share no changing state. Point arrays run as a table: a case goes through
 * interpolate and its result into expectPoints. Several cases fix the outcome for NaN, so the way
 * a comparison is written matters as much as its threshold.
 */
#include "animation/Interpolatable.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tavrello;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

PointArray pts(std::initializer_list<QPointF> list) {
    return PointArray(list);
}

// A size mismatch leaves this helper at once, so the loop never indexes past the shorter array;
// the calling test itself carries on.
void expectPoints(const PointArray& actual, const PointArray& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i].x(), expected[i].x()) << i;
        EXPECT_DOUBLE_EQ(actual[i].y(), expected[i].y()) << i;
    }
}

TEST(Interpolate, Numbers) {
    EXPECT_DOUBLE_EQ(interpolate(10.0, 20.0, 0.25), 12.5);
    // The ends come back exactly.
    EXPECT_EQ(interpolate(0.1, 0.7, 0.0), 0.1);
    EXPECT_EQ(interpolate(0.1, 0.7, 1.0), 0.7);
    EXPECT_DOUBLE_EQ(interpolate(CGFloat(2.0), CGFloat(4.0), 1.5).value, 5.0); // unclamped
    const QPointF p = interpolate(QPointF(0, 10), QPointF(10, 30), 0.5);
    EXPECT_DOUBLE_EQ(p.x(), 5);
    EXPECT_DOUBLE_EQ(p.y(), 20);
    const QSizeF s = interpolate(QSizeF(100, 50), QSizeF(200, 150), 0.1);
    EXPECT_DOUBLE_EQ(s.width(), 110);
    EXPECT_DOUBLE_EQ(s.height(), 60);
}

TEST(Interpolate, StringsSwitchAtHalfway) {
    EXPECT_EQ(interpolate(QString("a"), QString("b"), 0.49), "a");
    EXPECT_EQ(interpolate(QString("a"), QString("b"), 0.5), "b");
    // NaN fails every ordered comparison, so a check of the form "p below 0.5 gives the start"
    // falls through to the end value, as expected here.
    EXPECT_EQ(interpolate(QString("a"), QString("b"), nan), "b");
}

struct ArrayCase {
    const char* name;
    PointArray s, e;
    double p;
    PointArray expected;
};

class PointArrayBlend : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(PointArrayBlend, FollowsTheElementRules) {
    const ArrayCase& c = GetParam();
    SCOPED_TRACE(c.name);
    expectPoints(interpolate(c.s, c.e, c.p), c.expected);
}

// An empty side has nothing to blend with: an empty start stays empty until p reaches 1, an empty
// end empties the result as soon as p exceeds 0. NaN gives the side that has points in both.
// Otherwise shared indices blend and the longer array's tail is taken whole: at 0.1, (0,0) to
// (10,10) gives (1,1), while (7,7) appears unscaled.
INSTANTIATE_TEST_SUITE_P(
    Rules, PointArrayBlend,
    ::testing::Values(ArrayCase{"empty start, halfway", {}, pts({{1, 1}}), 0.5, {}},
                      ArrayCase{"empty start, at end", {}, pts({{1, 1}}), 1.0, pts({{1, 1}})},
                      ArrayCase{"empty start, nan", {}, pts({{1, 1}}), nan, pts({{1, 1}})},
                      ArrayCase{"empty end, at start", pts({{1, 1}}), {}, 0.0, pts({{1, 1}})},
                      ArrayCase{"empty end, just after start", pts({{1, 1}}), {}, 0.1, {}},
                      ArrayCase{"empty end, nan", pts({{1, 1}}), {}, nan, pts({{1, 1}})},
                      ArrayCase{"longer start keeps its tail", pts({{0, 0}, {5, 5}}), pts({{10, 0}}), 0.5,
                                pts({{5, 0}, {5, 5}})},
                      ArrayCase{"longer end shows its tail at once", pts({{0, 0}}), pts({{10, 10}, {7, 7}}),
                                0.1, pts({{1, 1}, {7, 7}})}));

TEST(Interpolate, ColoursBlendPerComponentInSRGB) {
    const Color mid = interpolate(Color::black(), Color::white(), 0.5);
    EXPECT_DOUBLE_EQ(mid.red, 0.5);
    EXPECT_DOUBLE_EQ(mid.green, 0.5);
    EXPECT_DOUBLE_EQ(mid.blue, 0.5);
    EXPECT_DOUBLE_EQ(mid.alpha, 1.0);
    // Alpha blends apart from the colour: red goes 1 + (0 - 1) * 0.25 = 0.75 although the start is
    // fully transparent. Blending premultiplied components would lose that red.
    const Color fade = interpolate(Color::rgba(1, 0, 0, 0), Color::rgba(0, 0, 1, 1), 0.25);
    EXPECT_DOUBLE_EQ(fade.red, 0.75);
    EXPECT_DOUBLE_EQ(fade.blue, 0.25);
    EXPECT_DOUBLE_EQ(fade.alpha, 0.25);
    // Components outside 0..1 (extended sRGB) are not clamped.
    EXPECT_DOUBLE_EQ(interpolate(Color::rgba(1.2, 0, 0), Color::rgba(1.2, 0, 0), 0.5).red, 1.2);
}

TEST(Interpolate, ColourWithoutAnSRGBFormGivesTheStartBack) {
    const Color start = Color::rgba(0.2, 0.5, 0.9, 1);
    const Color broken = Color::rgba(nan, 0, 0, 1);
    EXPECT_EQ(interpolate(start, broken, 0.5), start);
    // NaN never equals itself, so comparing whole colours could not prove this direction; the red
    // component is tested instead.
    const Color back = interpolate(broken, start, 0.5);
    EXPECT_TRUE(std::isnan(back.red)); // the start itself, unchanged
}

TEST(ColorInfo, ElementDefaultColourReadsBackInSRGB) {
    const auto info = getColorInfo(Color::rgba(0.2, 0.5, 0.9, 1.0));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->red, 0.2);
    EXPECT_EQ(info->green, 0.5);
    EXPECT_EQ(info->blue, 0.9);
    EXPECT_EQ(info->alpha, 1.0);
    ASSERT_TRUE(info->colorSpaceName);
    EXPECT_EQ(*info->colorSpaceName, sRGBColorSpaceName());
    EXPECT_FALSE(sRGBColorSpaceName().isEmpty());
}

TEST(SameValue, ComparesExactlyAndByKind) {
    EXPECT_TRUE(sameValue(AnimatableValue(1.0), AnimatableValue(1.0)));
    // The number is the same, but a double and a CGFloat are different kinds and so never the same
    // value.
    EXPECT_FALSE(sameValue(AnimatableValue(1.0), AnimatableValue(CGFloat(1.0))));
    // QPointF's own == is fuzzy; stored values must compare exactly.
    EXPECT_FALSE(sameValue(AnimatableValue(QPointF(1.0, 1.0)), AnimatableValue(QPointF(1.0 + 1e-13, 1.0))));
    EXPECT_TRUE(sameValue(AnimatableValue(pts({{1, 2}})), AnimatableValue(pts({{1, 2}}))));
}

} // namespace
