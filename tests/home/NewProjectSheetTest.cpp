/*
 * Drives a shown new-project sheet with simulated keys and clicks and checks what reaches its two
 * callbacks and the AppStateManager behind it. The fixture's open() wires those callbacks to
 * presentedCalls and created, and the tests reach the widgets inside the sheet through child().
 * The records belong to the fixture, not to a sheet, so a test that opens sheets in a loop must
 * empty the record it checks at the start of a round.
 */
#include "home/NewProjectSheet.h"
#include "HomeTestSupport.h"
#include "document/AppStateManager.h"
#include "home/ProjectTypeCard.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrello;
using tavrello::test::child;
using tavrello::test::hover;

namespace {

class NewProjectSheetTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so a sheet must not outlive it; the tests keep theirs in
    // locals. EXPECT is used because ASSERT cannot be used in a function that returns a value.
    // Waiting for an active window matters, since keyboard focus and shortcuts depend on it.
    std::unique_ptr<NewProjectSheet> open(const QString& initialType, const QStringList& names, bool locked) {
        auto sheet = std::make_unique<NewProjectSheet>(
            appState, [this](bool presented) { presentedCalls.push_back(presented); },
            [this](const QString& name, const QString& type) { created.emplace_back(name, type); },
            initialType, names, locked);
        sheet->show();
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet;
    }

    AppStateManager appState;
    // Values the sheet passed to its first callback, in order; a single false stands for one
    // report of closing.
    std::vector<bool> presentedCalls;
    // Name and type pairs from the second callback, in the order they were reported.
    std::vector<std::pair<QString, QString>> created;
};

} // namespace

TEST_F(NewProjectSheetTest, OpeningChecksTheDefaultNameAndCreateStaysEnabled) {
    auto free = open("", {}, false);
    EXPECT_EQ(child<QLabel>(*free, "name-validation-message")->text(), QString("✓ Name is available"));

    // The field is still untouched, so the check ran on the default name. Create stays enabled
    // although the name is invalid, because a blank field gets a free name on creation.
    auto taken = open("", {"Untitled Project"}, false);
    auto* message = child<QLabel>(*taken, "name-validation-message");
    EXPECT_EQ(message->text(), QString("Name already exists. Suggested: \"Untitled Project 1\""));
    EXPECT_FALSE(taken->isNameValid());
    EXPECT_TRUE(child<QPushButton>(*taken, "Create")->isEnabled());
}

// The sheet opens with the keyboard in the name field, with and without the type cards: a name
// typed at once (its space included) lands there, and Control-Return creates it.
TEST_F(NewProjectSheetTest, ANameTypedAtOnceGoesToTheNameField) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "type locked" : "type cards shown");
        // Without this the wait below would succeed at once on the first round's entry.
        created.clear();
        auto sheet = open("", {}, locked);
        auto* field = child<QLineEdit>(*sheet, "project-name-field");
        // Must stop here when nothing has focus: the lines below dereference the focus widget.
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget(), field)
            << QApplication::focusWidget()->objectName().toStdString();
        // The keys go to whichever widget has focus rather than to the field, so focus resting
        // elsewhere would make the text check fail.
        QTest::keyClicks(QApplication::focusWidget(), "Summer Poster");
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(field->text(), QString("Summer Poster"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        // The shortcut's click comes after the key call has returned, so the result is polled for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !created.empty(); }));
        EXPECT_EQ(created.front().first, QString("Summer Poster"));
    }
}

TEST_F(NewProjectSheetTest, TypingShowsTheCheckOfTheLatestText) {
    auto sheet = open("", {"Poster", "Poster 1"}, false);
    auto* field = child<QLineEdit>(*sheet, "project-name-field");
    auto* message = child<QLabel>(*sheet, "name-validation-message");
    auto* create = child<QPushButton>(*sheet, "Create");
    // "Poster" and "Poster 1" are both taken, so the first free number to suggest is 2.
    QTest::keyClicks(field, "Poster");
    EXPECT_EQ(message->text(), QString("Name already exists. Suggested: \"Poster 2\""));
    EXPECT_FALSE(create->isEnabled());
    // Disabled: nothing. A button's shortcut presses it down at once and clicks it when the
    // press has been shown, so a press that took would show as a button held down.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(create->isDown());
    EXPECT_TRUE(created.empty());
    // The text is now "Posters", which matches no existing name.
    QTest::keyClicks(field, "s");
    EXPECT_EQ(message->text(), QString("✓ Name is available"));
    EXPECT_TRUE(create->isEnabled());
    // An empty field is not treated as a taken name: the message hides and Create can be pressed
    // again.
    field->clear();
    EXPECT_FALSE(message->isVisible());
    EXPECT_TRUE(create->isEnabled());
}

TEST_F(NewProjectSheetTest, CreateReportsTheResolvedNameAndChosenTypeOnce) {
    auto sheet = open("", {"Untitled Project 1"}, false);
    ASSERT_TRUE(child<ProjectTypeCard>(*sheet, "selected-project-type-design"));
    // The object name follows the selection: the chosen card gains the "selected-" prefix and the
    // former one loses it, so cards must be looked up again after a click. identity() keeps the
    // name without the prefix.
    QTest::mouseClick(child<ProjectTypeCard>(*sheet, "project-type-component-library"), Qt::LeftButton);
    auto* library = child<ProjectTypeCard>(*sheet, "selected-project-type-component-library");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->identity(), QString("project-type-component-library"));
    EXPECT_TRUE(child<ProjectTypeCard>(*sheet, "project-type-design"));

    auto* field = child<QLineEdit>(*sheet, "project-name-field");
    // Spaces alone count as no name. With "Untitled Project 1" taken, the reported name is
    // "Untitled Project 2", although plain "Untitled Project" is not in the list.
    QTest::keyClicks(field, "   ");
    QTest::keyClick(field, Qt::Key_Return); // Return creates nothing
    EXPECT_TRUE(created.empty());
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    // Both presses fall within one shown press of the button: one click once it comes up.
    auto* create = child<QPushButton>(*sheet, "Create");
    // Waiting for the button to come up as well gives a second click the time to be recorded
    // before the size is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !created.empty() && !create->isDown(); }));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], std::make_pair(QString("Untitled Project 2"), QString("Component Library")));
    EXPECT_EQ(presentedCalls, std::vector<bool>{false});
}

TEST_F(NewProjectSheetTest, ALockedTypeHidesTheCardsAndIsReportedUnchanged) {
    appState.setPendingTemplateID(QString("hero-template"));
    auto sheet = open("Odd Type", {}, true);
    EXPECT_FALSE(sheet->findChild<ProjectTypeCard*>());
    // The surrounding spaces are trimmed, giving "Hero", while the locked type is passed through
    // even though no card stands for it.
    QTest::keyClicks(child<QLineEdit>(*sheet, "project-name-field"), "  Hero  ");
    QTest::mouseClick(child<QPushButton>(*sheet, "Create"), Qt::LeftButton);
    // A mouse click is delivered before mouseClick() returns, so unlike the shortcut it needs no
    // wait.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], std::make_pair(QString("Hero"), QString("Odd Type")));
    // Create leaves the template for the editor.
    EXPECT_EQ(appState.pendingTemplateID(), std::optional<QString>("hero-template"));
}

TEST_F(NewProjectSheetTest, AnUnknownInitialTypePreselectsDesign) {
    // Index 0 is Design and 1 is Component Library; text that matches neither falls back to 0.
    auto sheet = open("Nonsense", {}, false);
    EXPECT_EQ(sheet->selectedProjectType(), 0);
    auto library = open("Component Library", {}, false);
    EXPECT_EQ(library->selectedProjectType(), 1);
}

// "Cancel" (and its key) drops the pending template; the close button, Escape and the window's
// close only close the sheet and keep it. Each reports the sheet closed once.
TEST_F(NewProjectSheetTest, OnlyCancelDropsThePendingTemplate) {
    // One way to close the sheet: a label for failures, the action, and whether the pending
    // template should be gone afterwards.
    struct Way {
        const char* what;
        std::function<void(NewProjectSheet&)> close;
        bool dropsTemplate;
    };
    const std::vector<Way> ways{
        {"Cancel",
         [](NewProjectSheet& s) { QTest::mouseClick(child<QPushButton>(s, "Cancel"), Qt::LeftButton); },
         true},
        {"Ctrl+Escape",
         [](NewProjectSheet& s) {
             QTest::keyClick(child<QLineEdit>(s, "project-name-field"), Qt::Key_Escape, Qt::ControlModifier);
         },
         true},
        {"close button",
         [](NewProjectSheet& s) {
             QTest::mouseClick(child<QToolButton>(s, "new-project-close"), Qt::LeftButton);
         },
         false},
        {"Escape", [](NewProjectSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }, false},
        {"window close", [](NewProjectSheet& s) { s.close(); }, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        presentedCalls.clear();
        // Set again in each round, since a way that drops the template leaves none for the next.
        appState.setPendingTemplateID(QString("grid-template"));
        auto sheet = open("Design", {}, true);
        way.close(*sheet);
        // Control-Escape may take effect only after the key call returns, so the sheet is given
        // time to hide.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }));
        EXPECT_EQ(presentedCalls, std::vector<bool>{false});
        EXPECT_EQ(appState.pendingTemplateID().has_value(), !way.dropsTemplate);
    }
    // created is not cleared between rounds, so this one check covers all the ways of closing.
    EXPECT_TRUE(created.empty());
}
