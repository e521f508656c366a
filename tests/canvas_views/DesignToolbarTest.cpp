// The tool picker under the offscreen platform: the tools' texts, the buttons' identifiers and
// looks, and the binding it writes.
#include "canvas_views/DesignToolbar.h"

#include <QKeySequence>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

// Pairs a tool with the strings it must produce. The help text is checked as a function result and
// again as the button's tooltip; the status text as a function result and again on the toolbar's
// label. A null buttonName makes the test expect that no button is checked.
struct ToolCase {
    DesignTool tool;
    const char* help;
    const char* status;
    const char* buttonName; // nullptr: no button
};

// The hand's empty status is a real expectation: the label must be empty and its accessible name
// must shrink to the bare "Tool status: " prefix. A tool without a row here is not run by the
// parameterised test.
const ToolCase toolCases[] = {
    {DesignTool::select, "Selection Tool: Click to select elements, drag to move them",
     "Click to select and move elements", "tool-select-and-move"},
    {DesignTool::text, "Text Tool: Add and edit text elements",
     "Click anywhere to add text, then type and press Enter when done", "tool-text"},
    {DesignTool::rectangle, "Rectangle Tool: Click and drag to create rectangles",
     "Click and drag to create a rectangle. Hold Shift to create a square", "tool-rectangle"},
    {DesignTool::ellipse, "Ellipse Tool: Click and drag to create ellipses and circles",
     "Click and drag to create an ellipse. Hold Shift to create a circle", "tool-ellipse"},
    {DesignTool::hand, "Hand Tool: Click and drag to pan the canvas", "", nullptr},
};

class DesignToolTexts : public ::testing::TestWithParam<ToolCase> {};

TEST_P(DesignToolTexts, HelpStatusAndTheToolbarShowingIt) {
    const ToolCase& c = GetParam();
    EXPECT_EQ(designToolHelpText(c.tool), QString::fromUtf8(c.help));
    EXPECT_EQ(designToolStatusText(c.tool), QString::fromUtf8(c.status));

    DesignToolbar bar;
    bar.setSelectedTool(c.tool);
    // The toolbar is not shown and no events are run, so the label must already be up to date when
    // setSelectedTool returns.
    QLabel* status = bar.findChild<QLabel*>("tool-status-text");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QString::fromUtf8(c.status));
    EXPECT_EQ(status->accessibleName(), QStringLiteral("Tool status: ") + QString::fromUtf8(c.status));

    // Exactly the tool's own button looks selected; the hand has none.
    int checked = 0;
    for (const auto& info : DesignToolbar::buttons()) {
        QToolButton* b = bar.button(info.tool);
        const bool mine = info.tool == c.tool;
        EXPECT_EQ(b->isChecked(), mine) << b->objectName().toStdString();
        // The checked state and this property are separate values. Updating only one would leave
        // what is seen and what is announced in disagreement.
        EXPECT_EQ(b->property("accessibilityValue").toString(),
                  mine ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
        // A bool adds 0 or 1. The hand ends at 0 because none of the listed buttons matches it.
        checked += b->isChecked();
    }
    EXPECT_EQ(checked, c.buttonName ? 1 : 0);
    if (c.buttonName) {
        // Looked up by object name instead of by tool, which ties the identifier to the tool whose
        // help text is compared next.
        QToolButton* b = bar.findChild<QToolButton*>(QString::fromLatin1(c.buttonName));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.help));
        EXPECT_EQ(b->accessibleDescription(), QString::fromUtf8(c.help));
    }
}

INSTANTIATE_TEST_SUITE_P(AllTools, DesignToolTexts, ::testing::ValuesIn(toolCases));

TEST(DesignToolbar, ButtonsInOrderWithTheirIdentifiersAndTitles) {
    DesignToolbar bar;
    const std::vector<std::pair<QString, QString>> expected{{"tool-select-and-move", "Select & Move"},
                                                            {"tool-text", "Text"},
                                                            {"tool-rectangle", "Rectangle"},
                                                            {"tool-ellipse", "Ellipse"}};
    bar.resize(900, 100);
    bar.show();
    // The sort by x needs buttons that have been laid out, so the window has to be on show first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QList<QToolButton*> buttons =
        bar.findChild<QWidget*>("tool-selection-group")->findChildren<QToolButton*>();
    // Stops on a wrong count, because the loop indexes buttons 0 to 3.
    ASSERT_EQ(buttons.size(), 4);
    // findChildren follows the object tree, not the screen. Ordering by x gives the left-to-right
    // order in which the expected list is written.
    std::sort(buttons.begin(), buttons.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(buttons[int(i)]->objectName(), expected[i].first);
        // Shown as written, not with "&" taken as a mnemonic marker.
        EXPECT_EQ(buttons[int(i)]->text().replace("&&", "&"), expected[i].second);
        // A doubled ampersand is drawn as one and gives no Alt shortcut, hence the empty key
        // sequence.
        EXPECT_EQ(QKeySequence::mnemonic(buttons[int(i)]->text()), QKeySequence());
        EXPECT_EQ(buttons[int(i)]->accessibleName(), expected[i].second);
        // The identifier can be derived from the title alone: "Select & Move" has its letters
        // lowered, blanks hyphenated, "&" spelled out and "tool-" put in front.
        EXPECT_EQ(DesignToolbar::identifier(expected[i].second), expected[i].first);
    }
    EXPECT_EQ(bar.objectName(), QStringLiteral("design-toolbar-container"));
    // Blanks become hyphens before "&" becomes "and".
    EXPECT_EQ(DesignToolbar::identifier(QStringLiteral("Fill & Stroke Tool")),
              QStringLiteral("tool-fill-and-stroke-tool"));
}

TEST(DesignToolbar, ClickingWritesTheBindingAndTheLookFollows) {
    DesignToolbar bar;
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Connected before the first click, so the spy's entries 0, 1 and 2 are the writes of the
    // three clicks in order.
    QSignalSpy written(&bar, &DesignToolbar::selectedToolWritten);

    QTest::mouseClick(bar.button(DesignTool::text), Qt::LeftButton);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.at(0).at(0).value<DesignTool>(), DesignTool::text);
    EXPECT_EQ(bar.selectedTool(), DesignTool::text);
    EXPECT_TRUE(bar.button(DesignTool::text)->isChecked());
    EXPECT_FALSE(bar.button(DesignTool::select)->isChecked());

    // The selected button again: the same value is written, and it stays selected.
    QTest::mouseClick(bar.button(DesignTool::text), Qt::LeftButton);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.at(1).at(0).value<DesignTool>(), DesignTool::text);
    EXPECT_TRUE(bar.button(DesignTool::text)->isChecked());

    QTest::mouseClick(bar.button(DesignTool::ellipse), Qt::LeftButton);
    EXPECT_EQ(written.at(2).at(0).value<DesignTool>(), DesignTool::ellipse);
    EXPECT_FALSE(bar.button(DesignTool::text)->isChecked());

    // The bound value changed elsewhere (to the hand, which no button produces).
    bar.setSelectedTool(DesignTool::hand);
    // All buttons must be able to be unchecked at once. An exclusive QButtonGroup refuses to
    // uncheck its current button, so setChecked(false) on a member of such a group would not reach
    // this state.
    for (const auto& info : DesignToolbar::buttons())
        EXPECT_FALSE(bar.button(info.tool)->isChecked());
    EXPECT_EQ(bar.statusLabel()->accessibleName(), QStringLiteral("Tool status: "));
    EXPECT_EQ(written.size(), 3); // setting the value from outside writes nothing back
}

TEST(DesignTool, EqualCasesHashEquallyAndDifferentCasesDiffer) {
    const DesignTool all[] = {DesignTool::select, DesignTool::text, DesignTool::rectangle,
                              DesignTool::ellipse, DesignTool::hand};
    for (DesignTool a : all)
        for (DesignTool b : all) {
            // Covers 25 ordered pairs under one seed. The 5 equal pairs must hash alike and the 20
            // unequal ones must differ, which is more than a hash function has to promise in
            // general.
            EXPECT_EQ(a == b, qHash(a, 7) == qHash(b, 7));
        }
}

} // namespace
