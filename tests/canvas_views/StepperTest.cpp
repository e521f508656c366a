// The numeric and percentage steppers under the offscreen platform: typing with Return and
// focus loss, the buttons against their bounds, the drag handle measured in pixels, and the
// editing callback around each gesture.
#include "canvas_views/NumericStepper.h"
#include "canvas_views/PercentageStepper.h"

#include "WidgetGestures.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace tavrello;

namespace {

using Range = NumericStepper::Range;

// A stepper over a plain number, recording every write and every editing callback with the
// value held when the callback came.
template <typename Stepper> struct Harness {
    // The number the stepper edits. Tests also assign it directly, which stands for a change made
    // behind the stepper's back and adds nothing to writes.
    double value = 0.0;
    std::vector<double> writes;
    std::vector<std::pair<bool, double>> editing;
    std::unique_ptr<Stepper> stepper;

    void bind(double initial) {
        value = initial;
        // The getter and setter work on the harness itself, and the setter logs each call, so a
        // test can tell "no write" from "wrote the same number".
        stepper->setBinding([this] { return value; },
                            [this](double v) {
                                writes.push_back(v);
                                value = v;
                            });
        // Storing the value next to the flag shows whether a callback came before or after the
        // write that belongs to it.
        stepper->onEditingChanged = [this](bool on) { editing.push_back({on, value}); };
    }
};

// Passing std::nullopt as the range gives a stepper without bounds.
Harness<NumericStepper> numeric(std::optional<Range> range, double step, double initial) {
    Harness<NumericStepper> h;
    h.stepper = std::make_unique<NumericStepper>(QStringLiteral("X:"), range, step);
    h.bind(initial);
    return h;
}

// The value is a fraction, so a step of 0.01 is one percentage point, and the field shows 0.5 as
// "50".
Harness<PercentageStepper> percentage(double initial) {
    Harness<PercentageStepper> h;
    h.stepper = std::make_unique<PercentageStepper>(QString(), 0.01);
    h.bind(initial);
    return h;
}

// Replaces the whole field content as a user would and commits it with Return. Empty text leaves
// the field cleared before Return, which is how the tables test an empty entry.
void typeAndReturn(StepperControl& stepper, const QString& text) {
    stepper.field()->selectAll();
    stepper.field()->del();
    if (!text.isEmpty())
        QTest::keyClicks(stepper.field(), text);
    QTest::keyClick(stepper.field(), Qt::Key_Return);
}

// A press on the drag handle, movement through the given vertical offsets (pixels,
// positive downwards, from the press point) and a release at the last.
void dragHandle(StepperControl& stepper, const std::vector<int>& offsets) {
    // An empty offset list gives no movements, so the gesture becomes a bare press and release.
    std::vector<QPoint> moves;
    for (int dy : offsets)
        moves.push_back({0, dy});
    test::dragWidget(stepper.dragHandle(), {6, 8}, moves);
}

// One row of the typing table. The value written and the text shown are separate because the field
// rounds: typing 12.6 stores 12.6 but shows "13".
struct TypedCase {
    std::optional<Range> range;
    double initial;
    const char* typed;
    double expected;
    const char* shown;
};

class NumericTyping : public ::testing::TestWithParam<TypedCase> {};

} // namespace

TEST(NumericStepperText, DisplayAndParsing) {
    EXPECT_EQ(NumericStepper::displayTextOf(12.4), "12");
    EXPECT_EQ(NumericStepper::displayTextOf(2.5), "2") << "printf rounds the exact half to even";
    EXPECT_EQ(NumericStepper::displayTextOf(-7.6), "-8");
    EXPECT_EQ(NumericStepper::displayTextOf(1234567.0), "1234567") << "no grouping";
    EXPECT_EQ(NumericStepper::parseNumber("1e3"), 1000.0);
    // Spaces around a number are accepted here, while a lone space is rejected below. The
    // percentage field differs and refuses " 50".
    EXPECT_EQ(NumericStepper::parseNumber(" 12.5 "), 12.5);
    // Rejected input covers spelled-out non-finite values, overflow such as 1e400, hexadecimal, a
    // decimal comma, trailing units, doubled signs and a non-ASCII digit, which is why the strings
    // go through fromUtf8.
    for (const char* bad : {"nan", "NaN", "inf", "-inf", "infinity", "1e400", "0x10", "1,5", "12px", "+-1",
                            "--1", "", " ", "abc", "٣"})
        EXPECT_FALSE(NumericStepper::parseNumber(QString::fromUtf8(bad))) << bad;
}

TEST_P(NumericTyping, ReturnCommitsTheTypedNumber) {
    const TypedCase& t = GetParam();
    auto h = numeric(t.range, 1, t.initial);
    typeAndReturn(*h.stepper, QString::fromUtf8(t.typed));
    // Exact comparison is fine because the result is the parsed literal, a bound or the untouched
    // initial value, with no arithmetic in between.
    EXPECT_EQ(h.value, t.expected) << t.typed;
    EXPECT_EQ(h.stepper->displayValue(), QString::fromUtf8(t.shown)) << t.typed;
    EXPECT_TRUE(h.editing.empty()) << "typing never reports an editing gesture";
}

// Finite numbers are clamped into the range, so 500 becomes 200 and 3 becomes 8. Text that is not
// a finite number leaves 50 in place, and 1e999 counts as such: it overflows and is refused rather
// than clamped to 200.
INSTANTIATE_TEST_SUITE_P(
    Table, NumericTyping,
    ::testing::Values(
        TypedCase{Range{8, 200}, 50, "500", 200, "200"}, TypedCase{Range{8, 200}, 50, "3", 8, "8"},
        TypedCase{Range{8, 200}, 50, "120", 120, "120"}, TypedCase{Range{8, 200}, 50, "12.6", 12.6, "13"},
        TypedCase{Range{8, 200}, 50, "abc", 50, "50"}, TypedCase{Range{8, 200}, 50, "nan", 50, "50"},
        TypedCase{Range{8, 200}, 50, "inf", 50, "50"}, TypedCase{Range{8, 200}, 50, "-inf", 50, "50"},
        TypedCase{Range{8, 200}, 50, "1e999", 50, "50"}, TypedCase{Range{8, 200}, 50, "", 50, "50"},
        TypedCase{Range{8, 200}, 50, "1,5", 50, "50"}, TypedCase{std::nullopt, 0, "-45", -45, "-45"},
        TypedCase{std::nullopt, 0, "+20", 20, "20"}, TypedCase{std::nullopt, 0, "99999", 99999, "99999"}));

// Plus checks the upper bound and minus the lower one, which matters when the value starts outside
// the range. With 0 to 360, minus takes 400 to 399 rather than 360, while plus gives 401 and is
// cut to 360. With 8 to 200, plus takes 2 to 3, while minus gives 1 and is raised to 8.
TEST(NumericStepperButtons, BoundsApplyPerButton) {
    struct Case {
        std::optional<Range> range;
        double initial;
        bool plus;
        double expected;
    } cases[] = {
        {Range{8, 200}, 8, false, 8},    {Range{8, 200}, 200, true, 200}, {Range{0, 360}, 400, false, 399},
        {Range{0, 360}, 400, true, 360}, {Range{8, 200}, 2, true, 3},     {Range{8, 200}, 2, false, 8},
        {std::nullopt, 0, false, -1},    {std::nullopt, 0, true, 1},
    };
    for (const Case& c : cases) {
        // A fresh harness for each case keeps the count of editing callbacks to a single click.
        auto h = numeric(c.range, 1, c.initial);
        QTest::mouseClick(c.plus ? h.stepper->plusButton() : h.stepper->minusButton(), Qt::LeftButton);
        EXPECT_EQ(h.value, c.expected) << c.initial << (c.plus ? " plus" : " minus");
        EXPECT_EQ(h.stepper->displayValue(), NumericStepper::displayTextOf(c.expected));
        // The gesture is reported after the write, true then false at once.
        ASSERT_EQ(h.editing.size(), 2u);
        EXPECT_EQ(h.editing[0], std::make_pair(true, c.expected));
        EXPECT_EQ(h.editing[1], std::make_pair(false, c.expected));
    }
}

// The result is the start value plus half the upward pixels times the step, then clamped. Offsets
// ending at -10 from 100 give 5 steps, so 105, and with a step of 0.5 they give 102.5, shown as
// "102" by rounding half to even. From 190, 100 pixels up would reach 240 and stops at 200.
TEST(NumericStepperDrag, TwoPixelsUpAddOneStep) {
    struct Case {
        std::optional<Range> range;
        double step;
        double initial;
        std::vector<int> moves;
        double expected;
        const char* shown;
    } cases[] = {
        {std::nullopt, 1, 100, {-4, -7, -10}, 105, "105"},
        {std::nullopt, 1, 100, {3, 10}, 95, "95"},
        {std::nullopt, 0.5, 100, {-10}, 102.5, "102"},
        // The result depends on the total translation only, not on the number of events.
        {std::nullopt, 1, 100, {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10}, 105, "105"},
        // Back to the press point restores the start value.
        {std::nullopt, 1, 100, {-30, 0}, 100, "100"},
        {Range{8, 200}, 1, 190, {-100}, 200, "200"},
        {Range{8, 200}, 1, 10, {100}, 8, "8"},
    };
    for (const Case& c : cases) {
        auto h = numeric(c.range, c.step, c.initial);
        dragHandle(*h.stepper, c.moves);
        EXPECT_DOUBLE_EQ(h.value, c.expected);
        EXPECT_EQ(h.stepper->displayValue(), QString::fromLatin1(c.shown));
        // The size is asserted, not just expected, because the lines below index both entries.
        ASSERT_EQ(h.editing.size(), 2u) << "one gesture, however many movements";
        EXPECT_TRUE(h.editing[0].first);
        // This differs from the buttons, whose first callback already sees the new value.
        EXPECT_EQ(h.editing[0].second, c.initial) << "the gesture starts before the first write";
        EXPECT_FALSE(h.editing[1].first);
        EXPECT_FALSE(h.stepper->isDragging());
    }
}

TEST(NumericStepperDrag, HorizontalMovementAloneIsNoDrag) {
    // The start value lies above the range, so even a write that merely clamped it would show up
    // as 360.
    auto h = numeric(Range{0, 360}, 1, 400);
    test::dragWidget(h.stepper->dragHandle(), {6, 8}, {{24, 0}});
    EXPECT_EQ(h.value, 400);
    EXPECT_TRUE(h.writes.empty());
    EXPECT_TRUE(h.editing.empty());
}

TEST(StepperDragHandle, BareClickChangesNothing) {
    // Even a value outside the range is left alone by a press and release without movement.
    auto n = numeric(Range{0, 360}, 1, 400);
    dragHandle(*n.stepper, {});
    EXPECT_EQ(n.value, 400);
    EXPECT_TRUE(n.writes.empty());
    EXPECT_TRUE(n.editing.empty());
    EXPECT_EQ(n.stepper->displayValue(), "400");

    // 1.4 is above the 1.0 at which this stepper clamps its edits, so an unwanted write would be
    // visible here too.
    auto p = percentage(1.4);
    dragHandle(*p.stepper, {});
    EXPECT_EQ(p.value, 1.4);
    EXPECT_TRUE(p.writes.empty());
    EXPECT_TRUE(p.editing.empty());
}

TEST(PercentageStepper, DisplayButtonsAndDrag) {
    // In binary floating point 0.57 * 100 comes out just under 57, so dropping the fraction leaves
    // 56.
    EXPECT_EQ(PercentageStepper::displayTextOf(0.57), "56") << "truncated, not rounded";
    EXPECT_EQ(PercentageStepper::displayTextOf(0.5), "50");
    EXPECT_EQ(PercentageStepper::displayTextOf(-0.25), "-25");
    // A value with no usable whole percentage gives empty text: NaN has none, and 1e300 is far
    // beyond any integer type.
    EXPECT_EQ(PercentageStepper::displayTextOf(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(PercentageStepper::displayTextOf(1e300), "");

    auto h = percentage(0.5);
    QTest::mouseClick(h.stepper->plusButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.value, 0.51);
    EXPECT_EQ(h.stepper->displayValue(), "51");
    EXPECT_EQ(h.editing.size(), 2u);

    // The click works from the value read through the binding, not from the "51" still in the
    // field: 0.995 + 0.01 passes 1.0 and is clamped to it. Likewise 0.004 - 0.01 ends at 0.0.
    h.value = 0.995;
    QTest::mouseClick(h.stepper->plusButton(), Qt::LeftButton);
    EXPECT_EQ(h.value, 1.0);
    h.value = 0.004;
    QTest::mouseClick(h.stepper->minusButton(), Qt::LeftButton);
    EXPECT_EQ(h.value, 0.0);

    h.value = 0.5;
    // Drops the callbacks of the three clicks so that the drag's own pair can be counted.
    h.editing.clear();
    // 100 pixels up are 50 steps of 0.01, which takes 0.5 to 1.0.
    dragHandle(*h.stepper, {-50, -100});
    EXPECT_DOUBLE_EQ(h.value, 1.0);
    EXPECT_EQ(h.stepper->displayValue(), "100");
    EXPECT_EQ(h.editing.size(), 2u);
    // This drag starts from the 1.0 left by the previous one. 1000 pixels down would subtract 5.0,
    // so the result stops at 0.0.
    dragHandle(*h.stepper, {20, 1000});
    EXPECT_EQ(h.value, 0.0);
    EXPECT_EQ(h.stepper->displayValue(), "0");
    h.value = 0.5;
    dragHandle(*h.stepper, {-2});
    EXPECT_DOUBLE_EQ(h.value, 0.51) << "two points up add one percentage point";
}

// Typed text must be a whole number with an optional sign; it is divided by 100 and clamped to 0
// to 1. A percent sign, a leading space or a decimal point makes it invalid. The two long numbers
// mark the edge of 64-bit integers: the lowest one still parses and clamps to 0, while the one
// beyond the range is refused instead of becoming 100.
TEST(PercentageStepper, TypingTable) {
    const struct {
        const char* typed;
        double expected;
        const char* shown;
    } cases[] = {{"150", 1.0, "100"},
                 {"-5", 0.0, "0"},
                 {"+50", 0.5, "50"},
                 {"7", 0.07, "7"},
                 {"50%", 0.3, "30"},
                 {" 50", 0.3, "30"},
                 {"5.5", 0.3, "30"},
                 {"", 0.3, "30"},
                 {"nan", 0.3, "30"},
                 {"inf", 0.3, "30"},
                 {"abc", 0.3, "30"},
                 {"+", 0.3, "30"},
                 {"99999999999999999999", 0.3, "30"},
                 {"-9223372036854775808", 0.0, "0"}};
    for (const auto& c : cases) {
        // The start value 0.3 is not the result of any accepted entry, so a refused entry can't be
        // mistaken for a committed one.
        auto h = percentage(0.3);
        typeAndReturn(*h.stepper, QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(h.value, c.expected) << c.typed;
        EXPECT_EQ(h.stepper->displayValue(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_TRUE(h.editing.empty());
    }
}

TEST(StepperBinding, FieldShowsTheValueReadBack) {
    // A binding that adjusts what it is given: the field shows the adjusted value.
    NumericStepper stepper(QStringLiteral("W:"), std::nullopt, 1);
    double value = 10;
    // The setter keeps the value at 10 or more. Both the typed 3 and the 9 from the minus button
    // are stored as 10, so a field showing what it sent would fail.
    stepper.setBinding([&] { return value; }, [&](double v) { value = std::max(v, 10.0); });
    typeAndReturn(stepper, "3");
    EXPECT_EQ(value, 10);
    EXPECT_EQ(stepper.displayValue(), "10");
    QTest::mouseClick(stepper.minusButton(), Qt::LeftButton);
    EXPECT_EQ(stepper.displayValue(), "10");
}

TEST(StepperFocus, TypedTextSurvivesOutsideChangesAndCommitsOnFocusLoss) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* stepper = new NumericStepper(QStringLiteral("Y:"), Range{-5000, 5000}, 1, &window);
    // A second focusable widget, needed so that focus can really leave the stepper's field.
    auto* other = new QLineEdit(&window);
    column->addWidget(stepper);
    column->addWidget(other);
    double value = 5;
    int writes = 0;
    stepper->setBinding([&] { return value; },
                        [&](double v) {
                            ++writes;
                            value = v;
                        });
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus takes effect only in an active window, so the focus steps below would mean
    // nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    stepper->field()->setFocus();
    ASSERT_TRUE(stepper->field()->hasFocus());
    stepper->field()->selectAll();
    QTest::keyClicks(stepper->field(), "120");
    EXPECT_EQ(value, 5) << "nothing is written while typing";

    // A change from elsewhere leaves the typed text alone while the field has focus.
    value = 7;
    stepper->valueChangedElsewhere();
    EXPECT_EQ(stepper->displayValue(), "120");

    // Moving focus delivers the focus-out event before setFocus returns, so the commit can be
    // checked at once. The typed 120 wins over the 7 set from elsewhere.
    other->setFocus();
    EXPECT_EQ(value, 120);
    EXPECT_EQ(stepper->displayValue(), "120");
    // One write in total: neither the key presses nor the refresh from outside called the setter.
    EXPECT_EQ(writes, 1);

    // Without focus the field follows outside changes.
    value = 9;
    stepper->valueChangedElsewhere();
    EXPECT_EQ(stepper->displayValue(), "9");

    // A popup taking focus for a moment (the field's context menu) commits nothing.
    stepper->field()->setFocus();
    stepper->field()->selectAll();
    QTest::keyClicks(stepper->field(), "64");
    // The event is sent straight to the field, so it sees a popup-style focus loss while it keeps
    // the real focus, and Return can still commit 64 afterwards.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(stepper->field(), &popup);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(stepper->displayValue(), "64");
    QTest::keyClick(stepper->field(), Qt::Key_Return);
    EXPECT_EQ(value, 64);
    // Sets a known baseline, so that finding 1 at the end proves the refused "inf" caused no
    // write.
    writes = 1;

    // Non-numbers typed before a focus change are dropped and the field restored.
    stepper->field()->setFocus();
    stepper->field()->selectAll();
    QTest::keyClicks(stepper->field(), "inf");
    other->setFocus();
    EXPECT_EQ(value, 64);
    EXPECT_EQ(stepper->displayValue(), "64");
    EXPECT_EQ(writes, 1);
}
