/*
 * Works a shown sidebar by clicking and typing, and checks the ways it reaches the rest of the
 * program: notifications on the hub, its own signals, and the factory that builds the preferences
 * dialog. The fixture owns the AppStateManager and hub that the sidebar is built on, so a sidebar
 * must be gone before they are. Stored settings are emptied around each test, because the dark
 * mode test writes values that would otherwise reach later ones.
 */
#include "home/SidebarView.h"
#include "HomeTestSupport.h"
#include "document/AppStateManager.h"
#include "document/NotificationHub.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrello;
using tavrello::test::child;
using tavrello::test::hover;

namespace {

class SidebarViewTest : public ::testing::Test {
protected:
    // clear() empties the settings stored under the application identity the test process runs
    // with, not just the keys used here.
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }

    // The factory stands in for the real preferences dialog: it counts its calls and names the
    // dialog so that a test can find it under the sidebar. Being given a parent, the dialog is
    // destroyed with it at the latest.
    std::unique_ptr<SidebarView> makeSidebar() {
        auto sidebar = std::make_unique<SidebarView>(appState, hub, [this](QWidget* parent) {
            ++preferencesOpened;
            auto* dialog = new QDialog(parent);
            dialog->setObjectName("preferences");
            return dialog;
        });
        sidebar->resize(240, 600);
        sidebar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
        return sidebar;
    }

    AppStateManager appState;
    NotificationHub hub;
    int preferencesOpened = 0;
};

} // namespace

TEST_F(SidebarViewTest, MenuRowsPostTheirTabSwitchAndHighlight) {
    auto sidebar = makeSidebar();
    // In a recorded post, argument 0 is the notification's name and argument 1 the data sent with
    // it.
    QSignalSpy posted(&hub, &NotificationHub::posted);
    struct Case {
        const char* item;
        const char* notification;
    };
    // Home comes up twice, the second time after Projects, to show that going back to an earlier
    // row posts again.
    for (const Case& c : {Case{"Templates", "SwitchToTemplatesTab"}, Case{"Home", "SwitchToRecentTab"},
                          Case{"Projects", "SwitchToAllProjectsTab"}, Case{"Home", "SwitchToRecentTab"}}) {
        // Keeps entry 0 below the one from this round's click.
        posted.clear();
        QTest::mouseClick(child<SidebarItemView>(*sidebar, QString("sidebar-item-") + c.item),
                          Qt::LeftButton);
        ASSERT_EQ(posted.size(), 1) << c.item;
        EXPECT_EQ(posted[0][0].toString(), QString(c.notification));
        EXPECT_TRUE(posted[0][1].toMap().isEmpty());
        EXPECT_EQ(sidebar->selectedItem(), std::optional<QString>(c.item));
        // Every row is compared, so a former row that stayed highlighted would fail too.
        for (const QString& item : SidebarView::sidebarItems())
            EXPECT_EQ(child<SidebarItemView>(*sidebar, "sidebar-item-" + item)->isSelected(), item == c.item);
    }
}

TEST_F(SidebarViewTest, SettingsOpensPreferencesWithoutANotification) {
    auto sidebar = makeSidebar();
    QSignalSpy posted(&hub, &NotificationHub::posted);
    QTest::mouseClick(child<SidebarItemView>(*sidebar, "sidebar-item-Settings"), Qt::LeftButton);
    EXPECT_EQ(posted.size(), 0);
    EXPECT_EQ(preferencesOpened, 1);
    EXPECT_TRUE(sidebar->isShowingPreferencesSheet());
    auto* dialog = child<QDialog>(*sidebar, "preferences");
    ASSERT_TRUE(dialog);
    // Closing the dialog schedules its deletion, which the next line carries out; the pointer must
    // not be used after that.
    dialog->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sidebar->isShowingPreferencesSheet());
    // Settings stays the selected row after the dialog has closed.
    EXPECT_EQ(sidebar->selectedItem(), std::optional<QString>("Settings"));
}

TEST_F(SidebarViewTest, UnknownItemsShowACircleAndOnlyBecomeSelected) {
    EXPECT_EQ(SidebarView::iconName("Home"), QString("house"));
    EXPECT_EQ(SidebarView::iconName("Projects"), QString("folder"));
    EXPECT_EQ(SidebarView::iconName("Templates"), QString("doc.badge.plus"));
    EXPECT_EQ(SidebarView::iconName("Settings"), QString("gear"));
    // The match is case-sensitive, so "home" is treated as an unknown item.
    EXPECT_EQ(SidebarView::iconName("home"), QString("circle"));
    auto sidebar = makeSidebar();
    QSignalSpy posted(&hub, &NotificationHub::posted);
    // Called directly because there is no row to click for such an item.
    sidebar->selectItem("Elsewhere");
    EXPECT_EQ(posted.size(), 0);
    EXPECT_EQ(preferencesOpened, 0);
    EXPECT_EQ(sidebar->selectedItem(), std::optional<QString>("Elsewhere"));
}

TEST_F(SidebarViewTest, SearchFieldReportsEditsAndClearButtonEmptiesIt) {
    auto sidebar = makeSidebar();
    QSignalSpy edited(sidebar.get(), &SidebarView::searchTextEdited);
    auto* clear = child<QToolButton>(*sidebar, "sidebar-clear-search");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(child<QLineEdit>(*sidebar, "sidebar-search-field")->accessibleName(),
              QString("Search projects"));
    // The letters arrive one at a time, so only the last report holds the whole text.
    QTest::keyClicks(child<QLineEdit>(*sidebar, "sidebar-search-field"), "abc");
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(edited.last()[0].toString(), QString("abc"));
    // Clearing goes out through the same signal as typing, with an empty text.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(edited.last()[0].toString(), QString());
    EXPECT_FALSE(clear->isVisible());
    // Set from the home screen: shown, not reported back.
    edited.clear();
    sidebar->setSearchText("xyz");
    EXPECT_EQ(sidebar->searchText(), QString("xyz"));
    EXPECT_EQ(edited.size(), 0);
}

TEST_F(SidebarViewTest, DarkModeFlipsTheStoredFlagAndTheLookOnlyWhenFollowingTheSystem) {
    // Appearance 0 follows the system, so turning the flag on gives a dark look. With 1 the look
    // stays light although the flag is now true, and with 2 it is dark whatever the flag says.
    struct Case {
        int appearance;
        bool darkAfter;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}}) {
        // Both values are written before the sidebar is built, so that its check box starts from
        // them.
        QSettings().setValue("appearance", c.appearance);
        QSettings().setValue("isDarkMode", false);
        auto sidebar = makeSidebar();
        QSignalSpy applied(&appState, &AppStateManager::appearanceApplied);
        auto* toggle = child<QCheckBox>(*sidebar, "sidebar-dark-mode");
        EXPECT_FALSE(toggle->isChecked());
        toggle->click();
        EXPECT_TRUE(appState.isDarkMode()) << c.appearance;
        EXPECT_TRUE(toggle->isChecked());
        // One click must apply the look exactly once, and the next line needs that entry to exist.
        ASSERT_EQ(applied.size(), 1);
        EXPECT_EQ(applied[0][0].toBool(), c.darkAfter) << c.appearance;
        // The second click shows that the flag flips back, and leaves it off in the appState
        // shared with the next round.
        toggle->click();
        EXPECT_FALSE(appState.isDarkMode());
        EXPECT_FALSE(toggle->isChecked());
    }
}

TEST_F(SidebarViewTest, NewProjectAsksTheHomeScreenForTheSheet) {
    auto sidebar = makeSidebar();
    QSignalSpy requested(sidebar.get(), &SidebarView::newProjectRequested);
    // The sidebar opens no sheet itself here; one click gives one request, and acting on it is
    // left to the receiver.
    QTest::mouseClick(child<QWidget>(*sidebar, "sidebar-new-project"), Qt::LeftButton);
    EXPECT_EQ(requested.size(), 1);
}
