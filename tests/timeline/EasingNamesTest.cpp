/*
 * Checks the text and row choices shown for easings: a table of easings goes through
 * easingDisplayName, the picker's rows are built and searched for a selection, and Bézier control
 * points are formatted as readout text. The tests share no state; each builds its own easings and
 * compares plain return values.
 */
#include "TimelineTestSupport.h"
#include "timeline/BezierControlPoints.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;

struct NameCase {
    EasingFunction easing;
    const char* name;
};

// Each NameCase in the table below runs as a test of its own, so one wrong name does not hide the
// others.
class EasingNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(EasingNames, DisplayName) {
    EXPECT_EQ(easingDisplayName(GetParam().easing), QString::fromUtf8(GetParam().name));
}

// Custom curves take a preset's name only when every control value is close to it: offsets up to
// 0.009 still give "Custom (Ease In)", while 0.43 against 0.42 does not. A NaN control value
// matches no preset and falls back to "Custom Curve".
INSTANTIATE_TEST_SUITE_P(
    Table, EasingNames,
    ::testing::Values(
        NameCase{EasingFunction::linear(), "Linear"}, NameCase{EasingFunction::easeIn(), "Ease In"},
        NameCase{EasingFunction::easeOut(), "Ease Out"}, NameCase{EasingFunction::easeInOut(), "Ease In Out"},
        NameCase{EasingFunction::bounce(), "Bounce"}, NameCase{EasingFunction::elastic(), "Elastic"},
        NameCase{EasingFunction::spring(), "Spring"}, NameCase{EasingFunction::sine(), "Sine"},
        NameCase{EasingFunction::customCubicBezier(0.42, 0, 1, 1), "Custom (Ease In)"},
        NameCase{EasingFunction::customCubicBezier(0.425, 0.009, 0.995, 1.005), "Custom (Ease In)"},
        NameCase{EasingFunction::customCubicBezier(0.44, 0, 1, 1), "Custom Curve"},
        NameCase{EasingFunction::customCubicBezier(0.43, 0, 1, 1), "Custom Curve"}, // 0.01 away
        NameCase{EasingFunction::customCubicBezier(0, 0, 0.58, 1), "Custom (Ease Out)"},
        NameCase{EasingFunction::customCubicBezier(0.42, 0, 0.58, 1), "Custom (Ease In Out)"},
        NameCase{EasingFunction::customCubicBezier(0.68, -0.55, 0.265, 1.55), "Custom (Bounce)"},
        NameCase{EasingFunction::customCubicBezier(std::nan(""), 0, 1, 1), "Custom Curve"},
        NameCase{EasingFunction::customCubicBezier(0.25, 0.1, 0.25, 1.0), "Custom Curve"}));

TEST(EasingPicker, CustomRowComesAndGoesWithTheSelection) {
    const EasingFunction custom = EasingFunction::customCubicBezier(0.42, 0, 1, 1);
    auto rows = easingPickerRows(custom);
    // Stops the test here on a wrong count, since rows[4] below would read past the end.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].title, "Custom Curve");
    EXPECT_EQ(selectedPickerRow(rows, custom), 4);

    rows = easingPickerRows(EasingFunction::easeIn());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(selectedPickerRow(rows, EasingFunction::easeIn()), 1);
    // Easings the picker does not offer highlight no row.
    EXPECT_FALSE(selectedPickerRow(easingPickerRows(EasingFunction::bounce()), EasingFunction::bounce()));
}

TEST(BezierReadout, TwoDecimalsCLocale) {
    EXPECT_EQ(bezierReadout(0.42, 0, 1, 1), "cubic-bezier(0.42, 0.00, 1.00, 1.00)");
    EXPECT_EQ(bezierReadout(BezierControlPoints{}), "cubic-bezier(0.25, 0.10, 0.25, 1.00)");
    // Covers a negative value and rounding to two decimals, with the third value printed as 0.27.
    EXPECT_EQ(bezierReadout(namedCurves()[3].points), "cubic-bezier(0.68, -0.55, 0.27, 1.55)");
}
