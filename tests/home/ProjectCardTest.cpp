/*
 * Shows single project tiles and works them by mouse, keyboard and context menu event. A tile only
 * reports what was asked for through its callbacks and keeps showing its old project until
 * setProject() hands it a new one. makeCard() wires the callbacks to the fixture's calls record,
 * and renameThroughPopover() walks the longest path: hover, options button, popover, rename sheet.
 * Sheets, alerts and menus are looked up as children of the tile, so one that is closed but not
 * yet deleted can still be found.
 */
#include "home/ProjectCard.h"
#include "HomeTestSupport.h"
#include "home/PlaceholderView.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace tavrello;
using tavrello::test::child;
using tavrello::test::hover;
using tavrello::test::project;

namespace {

// Copies of what the callbacks received, so a later change to the tile does not alter what was
// recorded.
struct Calls {
    std::vector<Project> deleted;
    std::vector<std::pair<Project, QString>> renamed;
    std::vector<Project> starred;
};

class ProjectCardTest : public ::testing::Test {
protected:
    // Clearing a flag passes an empty action, which stands for an owner that offers no rename or
    // no star. The other actions capture the fixture, so the tile has to be destroyed before it.
    std::unique_ptr<ProjectCard> makeCard(const Project& p, bool withRename = true, bool withStar = true) {
        auto card = std::make_unique<ProjectCard>(
            p, [this](const Project& x) { calls.deleted.push_back(x); },
            withRename ? ProjectCard::RenameAction(
                             [this](const Project& x, const QString& n) { calls.renamed.emplace_back(x, n); })
                       : ProjectCard::RenameAction(),
            withStar ? ProjectCard::ProjectAction([this](const Project& x) { calls.starred.push_back(x); })
                     : ProjectCard::ProjectAction());
        // The height comes from the tile's own font, so the layout fits whatever font the test
        // machine uses.
        card->resize(250, ProjectCard::tileHeight(card->font()));
        card->show();
        // Being exposed is enough for mouse clicks and visibility checks. A test that uses a
        // sheet's shortcuts has to wait for the active window as well.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        return card;
    }

    // Opens the rename sheet through the options popover, types the text (after clearing the
    // field when asked) and presses "Rename".
    void renameThroughPopover(ProjectCard& card, const QString& text, bool clearFirst = true) {
        // The options button sits in the control row, which is hidden until the pointer is over
        // the tile.
        hover(card, true);
        QTest::mouseClick(child<QToolButton>(card, "project-options-button"), Qt::LeftButton);
        // A failed ASSERT here leaves only this helper; the calling test goes on and makes its own
        // checks.
        ASSERT_TRUE(card.showingOptionsMenu());
        QTest::mouseClick(child<QPushButton>(card, "rename-project"), Qt::LeftButton);
        ASSERT_TRUE(card.showingRenameDialog());
        EXPECT_FALSE(card.showingOptionsMenu());
        auto* field = child<QLineEdit>(card, "rename-project-field");
        // The field opens holding the current name, which is why it is cleared by default before
        // typing.
        EXPECT_EQ(field->text(), card.project().name);
        if (clearFirst)
            field->clear();
        QTest::keyClicks(field, text);
        QTest::mouseClick(child<QPushButton>(card, "rename-confirm"), Qt::LeftButton);
    }

    // Shared by the tiles of one test, so a loop that counts reports must reset it in each round.
    Calls calls;
};

} // namespace

TEST_F(ProjectCardTest, OverlayFollowsStarHoverAndOpenOptions) {
    // Three inputs, then the two expected results. The badge shows only on a starred tile whose
    // control row is hidden: starred and hovered gives the row and no badge.
    struct Case {
        bool starred, hovered, options;
        bool badge, row;
    };
    for (const Case& c : {Case{false, false, false, false, false}, Case{true, false, false, true, false},
                          Case{false, true, false, false, true}, Case{true, true, false, false, true},
                          Case{true, false, true, false, true}}) {
        auto card = makeCard(project(1, "Tile", 0, c.starred));
        // The options button can only be reached while hovered, so the case with open options
        // hovers first and leaves again below.
        if (c.hovered || c.options)
            hover(*card, true);
        if (c.options)
            QTest::mouseClick(child<QToolButton>(*card, "project-options-button"), Qt::LeftButton);
        // With the popover open the row must survive the pointer leaving, as the last case
        // expects.
        if (!c.hovered)
            hover(*card, false);
        SCOPED_TRACE(testing::Message() << c.starred << c.hovered << c.options);
        EXPECT_EQ(child<QLabel>(*card, "project-star-badge")->isVisible(), c.badge);
        EXPECT_EQ(child<QWidget>(*card, "project-control-row")->isVisible(), c.row);
    }
}

TEST_F(ProjectCardTest, StarButtonNamesItsStateAndReportsTheProjectAsShown) {
    auto card = makeCard(project(1, "Tile", 0, true));
    hover(*card, true);
    auto* star = child<QToolButton>(*card, "project-star-button");
    EXPECT_EQ(star->accessibleName(), QString("Unstar project"));
    EXPECT_EQ(star->accessibleDescription(), QString("Remove from starred projects"));
    QTest::mouseClick(star, Qt::LeftButton);
    ASSERT_EQ(calls.starred.size(), 1u);
    EXPECT_TRUE(calls.starred[0].isStarred); // the value before the change
    // The tile changes nothing itself; the owner hands it the new value.
    EXPECT_TRUE(card->project().isStarred);
    // The same button pointer is read again afterwards, so this also requires setProject() to
    // update the button in place instead of building a new one.
    card->setProject(project(1, "Tile", 0, false));
    EXPECT_EQ(star->accessibleName(), QString("Star project"));
}

TEST_F(ProjectCardTest, WithoutCallbacksStarAndRenameOnlyClose) {
    // Neither a rename nor a star action is given.
    auto card = makeCard(project(1, "Tile"), false, false);
    hover(*card, true);
    QTest::mouseClick(child<QToolButton>(*card, "project-star-button"), Qt::LeftButton);
    EXPECT_TRUE(calls.starred.empty());
    // The rename sheet opens and closes as usual even with nobody to report to.
    renameThroughPopover(*card, "New name");
    EXPECT_TRUE(calls.renamed.empty());
    EXPECT_FALSE(card->showingRenameDialog());
}

TEST_F(ProjectCardTest, RenameReportsOnlyARealChangeAsTyped) {
    struct Case {
        const char* original;
        const char* typed;
        bool reported;
    };
    // The comparison is exact: "poster" to "Poster" counts as a change, and spaces are reported
    // untrimmed. Only the identical text closes the sheet without a report.
    for (const Case& c : {Case{"poster", "poster", false}, Case{"poster", "Poster", true},
                          Case{"poster", "   ", true}, Case{"poster", " poster ", true}}) {
        calls = {};
        auto card = makeCard(project(1, c.original));
        renameThroughPopover(*card, c.typed);
        SCOPED_TRACE(c.typed);
        EXPECT_FALSE(card->showingRenameDialog());
        // Must stop on a wrong count, because the lines below read the first entry.
        ASSERT_EQ(calls.renamed.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            // The project is passed with its old name and the new one travels beside it, so
            // applying the change is left to the owner.
            EXPECT_EQ(calls.renamed[0].first.name, QString(c.original));
            EXPECT_EQ(calls.renamed[0].second, QString(c.typed));
        }
    }
}

TEST_F(ProjectCardTest, EmptyRenameFieldDisablesRenameAndItsShortcut) {
    auto card = makeCard(project(1, "Tile"));
    // Opens the sheet directly, since the popover path plays no part in this test.
    card->showRenameDialog();
    auto* sheet = child<QDialog>(*card, "rename-sheet");
    // The sheet's shortcuts work once the application has made it the active window (its
    // platform window is active a little earlier).
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }));
    auto* field = child<QLineEdit>(*card, "rename-project-field");
    auto* rename = child<QPushButton>(*card, "rename-confirm");
    field->clear();
    EXPECT_FALSE(rename->isEnabled());
    // Both forms of Return are tried on the empty field, and neither may press the button or close
    // the sheet.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Return);
    // A shortcut presses its button down at once and clicks it after a short animation: a
    // disabled one is never pressed.
    EXPECT_FALSE(rename->isDown());
    EXPECT_TRUE(card->showingRenameDialog());
    EXPECT_TRUE(calls.renamed.empty());
    QTest::keyClicks(field, "Renamed");
    QTest::keyClick(field, Qt::Key_Return); // Return alone does nothing
    EXPECT_TRUE(card->showingRenameDialog());
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    // The accepted shortcut closes the sheet only after the button's press has been shown, so this
    // is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card->showingRenameDialog(); }));
    ASSERT_EQ(calls.renamed.size(), 1u);
    EXPECT_EQ(calls.renamed[0].second, QString("Renamed"));
}

TEST_F(ProjectCardTest, DeleteAsksFirstAndQuotesTheName) {
    // The name has quotation marks of its own; the alert puts it between quotes without escaping
    // them.
    auto card = makeCard(project(1, "The \"Big\" One"));
    hover(*card, true);
    QTest::mouseClick(child<QToolButton>(*card, "project-options-button"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*card, "delete-project"), Qt::LeftButton);
    auto* alert = child<QMessageBox>(*card, "delete-project-alert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeText(),
              QString("Are you sure you want to delete \"The \"Big\" One\"? This action cannot be undone."));
    QTest::mouseClick(child<QPushButton>(*alert, "delete-project-cancel"), Qt::LeftButton);
    EXPECT_TRUE(calls.deleted.empty());
    EXPECT_FALSE(card->showingDeleteConfirmation());

    // The cancelled alert may still be waiting for its deferred deletion, which no event loop runs
    // here. Without this the lookup below could return the old alert under the same object name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    card->showDeleteConfirmation();
    // Looked up again, since the earlier pointer may now refer to a deleted alert.
    alert = child<QMessageBox>(*card, "delete-project-alert");
    ASSERT_TRUE(alert);
    QTest::mouseClick(child<QPushButton>(*alert, "delete-project-confirm"), Qt::LeftButton);
    ASSERT_EQ(calls.deleted.size(), 1u);
    EXPECT_EQ(calls.deleted[0].id, card->project().id);
}

TEST_F(ProjectCardTest, ContextMenuStarsRenamesAndDeletes) {
    auto card = makeCard(project(1, "Tile", 0, true));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), card->mapToGlobal(QPoint(10, 10)));
    // sendEvent() delivers at once, so the menu already exists when it returns.
    QApplication::sendEvent(card.get(), &event);
    auto* menu = child<QMenu>(*card, "project-context-menu");
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    // The entries are read and triggered by position below, so a different count must end the
    // test.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QString("Unstar Project"));
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(actions[1]->text(), QString("Rename Project"));
    EXPECT_EQ(actions[2]->text(), QString("Delete Project"));
    // trigger() runs an entry without clicking in the menu, so one menu serves for all three.
    // Deleting is asked for while the rename sheet is still open.
    actions[0]->trigger();
    EXPECT_EQ(calls.starred.size(), 1u);
    actions[1]->trigger();
    EXPECT_TRUE(card->showingRenameDialog());
    actions[2]->trigger();
    EXPECT_TRUE(card->showingDeleteConfirmation());
}

TEST_F(ProjectCardTest, ThumbnailAndTextsFollowTheProject) {
    auto card = makeCard(project(1, "Tile", 0, false, "design_thumbnail"));
    auto* thumbnail = child<PlaceholderView>(*card, "project-thumbnail");
    EXPECT_TRUE(thumbnail->isVisible());
    EXPECT_EQ(thumbnail->accessibleName(), QString("Project thumbnail"));
    // Samples the rendered tile at half its width, x = 125 for the 250 set by makeCard(), and 20
    // down. That point has to stay inside the thumbnail if the layout changes.
    const QImage shot = card->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(card->width() / 2, 20)), PlaceholderView::color("design_thumbnail"));
    EXPECT_EQ(card->accessibleName(), QString("Tile project"));

    // An empty thumbnail name hides the view; the same view is kept and checked again.
    card->setProject(project(1, "Renamed", 0, false, ""));
    EXPECT_FALSE(thumbnail->isVisible());
    EXPECT_EQ(child<QLabel>(*card, "project-name")->text(), QString("Renamed"));
    // Only the fixed beginning is compared, which leaves the wording of the date open.
    EXPECT_TRUE(child<QWidget>(*card, "project-date-row")->accessibleName().startsWith("Last modified "));
}

TEST_F(ProjectCardTest, AClickOutsideTheButtonsOpensTheProject) {
    auto card = makeCard(project(1, "Tile"));
    std::vector<Project> opened;
    QObject::connect(card.get(), &ProjectCard::clicked, [&](const Project& p) { opened.push_back(p); });
    // The click lands on the label, so the label has to let it through for the tile to report it.
    QTest::mouseClick(child<QLabel>(*card, "project-name"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    hover(*card, true);
    // The button keeps the click to itself: the count stays at 1.
    QTest::mouseClick(child<QToolButton>(*card, "project-star-button"), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1u);
}

// A tile can go while its options popover or its context menu is open (the list changed under
// it): the popover and menus go with it and nothing of the tile runs once it is going.
TEST_F(ProjectCardTest, ATileGoesWithItsPopoverOrMenuOpen) {
    using Open = std::function<QPointer<QWidget>(ProjectCard&)>;
    // Returns a QPointer because it turns null when its widget is destroyed, which is how the test
    // observes the popover's end.
    const Open openOptions = [](ProjectCard& card) -> QPointer<QWidget> {
        hover(card, true);
        QTest::mouseClick(child<QToolButton>(card, "project-options-button"), Qt::LeftButton);
        EXPECT_TRUE(card.showingOptionsMenu());
        return child<QWidget>(card, "project-options-popover");
    };
    const Open openMenu = [](ProjectCard& card) -> QPointer<QWidget> {
        // Opened twice: the first menu waits for its deferred deletion when the tile goes.
        for (int i = 0; i < 2; ++i) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                    card.mapToGlobal(QPoint(10, 10)));
            QApplication::sendEvent(&card, &event);
        }
        // Two menus with the same object name may exist by now, so the visible one is taken from
        // the application instead of being looked up by name.
        QWidget* menu = QApplication::activePopupWidget();
        EXPECT_TRUE(menu && menu->objectName() == "project-context-menu" && menu->parent() == &card);
        return menu;
    };
    for (const Open& open : {openOptions, openMenu}) {
        auto card = makeCard(project(1, "Tile", 0, true));
        const QPointer<QWidget> shown = open(*card);
        ASSERT_TRUE(shown);
        ASSERT_TRUE(shown->isVisible());
        // No event loop runs between this and the next check, so the popover or menu must be
        // destroyed together with the tile and not merely scheduled for deletion.
        card.reset();
        EXPECT_TRUE(shown.isNull());
    }
}
