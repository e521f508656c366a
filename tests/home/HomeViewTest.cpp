/*
 * Drives a real HomeView with clicks, keys and posted notifications, then compares what the user
 * would see with the bindings, the app state and the calls that reached a fake root. A fixture
 * test fills root.bindings first, calls makeView and only then uses the lookup helpers, since
 * those search below the view. Input travels from a widget through the view to a callback of
 * FakeRoot, which records it and, for a delete, changes the bindings, so the view has to follow.
 * The settings are shared state and are cleared around each fixture test. The TemplateGrid test
 * stands apart and measures the column layout without a view.
 */
#include "home/HomeView.h"
#include "HomeTestSupport.h"
#include "document/AppStateManager.h"
#include "document/NotificationHub.h"
#include "home/NewProjectSheet.h"
#include "home/ProjectCard.h"
#include "home/ProjectGrid.h"
#include "home/ProjectSection.h"
#include "home/TemplateCard.h"
#include "home/TemplateGrid.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

using namespace tavrello;
using tavrello::test::child;
using tavrello::test::hover;
using tavrello::test::keepScreenshot;
using tavrello::test::namesOf;
using tavrello::test::project;

namespace {

// Counts the connections to the hub's signal. QObject::receivers is protected, so a subclass is
// needed to reach it.
class CountingHub : public NotificationHub {
public:
    // The signature is looked up as text, and one that matches no signal counts as 0. The test
    // that expects exactly 1 observer would therefore also notice a changed signal.
    int observers() const { return receivers(SIGNAL(posted(QString, QVariantMap))); }
};

// Stands in for the application root: keeps the lists in the bindings, stores both lists in
// the settings as the root does, and records what it was asked.
struct FakeRoot {
    HomeBindings bindings;
    std::vector<Project> selected;
    std::vector<std::pair<QString, QString>> createdCalls;
    std::vector<Project> deletedCalls;
    std::vector<std::pair<Project, QString>> renamedCalls;
    std::vector<Project> starredCalls;

    // Writes both lists under the keys that stored() reads, so a test can save a starting state
    // and later compare what a delete left in the settings.
    void save() {
        QSettings settings;
        settings.setValue("recentProjects", *encodeProjectList(bindings.recentProjects()));
        settings.setValue("userProjects", *encodeProjectList(bindings.userProjects()));
    }
    // Reads the settings and not the bindings, so a delete that changed only the lists in memory
    // would be noticed.
    static std::vector<Project> stored(const char* key) {
        return decodeProjectList(QSettings().value(key).toByteArray()).projects;
    }

    // The lambdas capture this, so the root must stay at its address and outlive the view that
    // holds them. The rename and star callbacks only record: when a star shows up in the bindings,
    // the view has put it there itself.
    HomeCallbacks callbacks() {
        HomeCallbacks c;
        c.onProjectSelected = [this](const Project& p) { selected.push_back(p); };
        c.onCreateNewProject = [this](const QString& n, const QString& t) {
            createdCalls.emplace_back(n, t);
        };
        // Removes by id, so a copy whose star or date differs from the listed one still matches.
        // The status is set last, after both list changes, so that the root's wording is the one
        // left on screen.
        c.onDeleteProject = [this](const Project& p) {
            deletedCalls.push_back(p);
            auto user = bindings.userProjects();
            std::erase_if(user, [&](const Project& x) { return x.id == p.id; });
            bindings.setUserProjects(user);
            auto recent = bindings.recentProjects();
            std::erase_if(recent, [&](const Project& x) { return x.id == p.id; });
            bindings.setRecentProjects(recent);
            save();
            bindings.setStatusMessage("Root wording");
        };
        c.onRenameProject = [this](const Project& p, const QString& n) { renamedCalls.emplace_back(p, n); };
        c.onToggleProjectStar = [this](const Project& p) { starredCalls.push_back(p); };
        return c;
    }
};

class HomeViewTest : public ::testing::Test {
protected:
    // Clears the settings before the test as well as after it, so leftovers of an interrupted run
    // cannot leak into the stored lists.
    void SetUp() override { QSettings().clear(); }
    // The view goes first, so anything written to the settings during its destruction is cleared
    // too.
    void TearDown() override {
        view.reset();
        QSettings().clear();
    }

    // Builds the view from the bindings as they are now and, unless told otherwise, waits until
    // its window is exposed. Passing false leaves it hidden, for checks on what happens before the
    // first appearance. The wait uses EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    HomeView& makeView(bool show = true) {
        view = std::make_unique<HomeView>(root.bindings, root.callbacks(),
                                          HomeEnvironment{appState, hub, {}, {}, {}});
        view->resize(1300, 900);
        if (show) {
            view->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        }
        return *view;
    }

    QAbstractButton* tab(const char* id) { return child<QAbstractButton>(*view, id); }
    // The page index equals the tab index: 0 is Recent, 1 is All Projects, 2 is Templates.
    int page() { return child<QStackedWidget>(*view, "home-pages")->currentIndex(); }
    ProjectGrid* gridOf(const char* pageName) {
        return child<QScrollArea>(*view, pageName)->findChild<ProjectGrid*>();
    }
    // Null has two meanings: the project is not in that page's grid, or its tile has not been
    // built because it lies too far from the visible part.
    ProjectCard* cardIn(const char* pageName, const Project& p) { return gridOf(pageName)->cardFor(p.id); }
    QString status() { return child<QLabel>(*view, "home-status")->text(); }

    // Members are destroyed in reverse order, so the view, declared last, goes before the app
    // state, the hub and the root it was given. Keep it last.
    AppStateManager appState;
    CountingHub hub;
    FakeRoot root;
    std::unique_ptr<HomeView> view;
};

} // namespace

// The window has to be shown here: isVisible is false for any child of a hidden window, and the
// check on the clear button would then prove nothing.
TEST_F(HomeViewTest, AFreshScreenShowsRecentWithHomeSelectedAndAnEmptySearch) {
    makeView();
    EXPECT_EQ(view->selectedTab(), 0);
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(tab("home-tab-recent")->isChecked());
    EXPECT_FALSE(tab("home-tab-all-projects")->isChecked());
    EXPECT_EQ(tab("home-tab-all-projects")->accessibleDescription(), QString("Show all projects projects"));
    EXPECT_EQ(view->sidebar()->selectedItem(), std::optional<QString>("Home"));
    EXPECT_TRUE(child<QLineEdit>(*view, "home-search-field")->text().isEmpty());
    EXPECT_FALSE(child<QToolButton>(*view, "home-clear-search")->isVisible());
}

TEST_F(HomeViewTest, TabsAndTheThreeNotificationsSwitchPages) {
    makeView();
    QTest::mouseClick(tab("home-tab-templates"), Qt::LeftButton);
    EXPECT_EQ(page(), 2);
    EXPECT_TRUE(tab("home-tab-templates")->isChecked());
    EXPECT_FALSE(tab("home-tab-recent")->isChecked());
    QTest::mouseClick(tab("home-tab-all-projects"), Qt::LeftButton);
    EXPECT_EQ(page(), 1);

    // The cases run in order on one view, and each starts from the tab the previous one left.
    struct Case {
        const char* name;
        int tab;
    };
    // Starts on tab 1, so the first case is a real change. The repeated name must leave tab 1
    // alone, and the unknown name must keep it rather than fall back to tab 0.
    for (const Case& c :
         {Case{"SwitchToTemplatesTab", 2}, Case{"SwitchToRecentTab", 0}, Case{"SwitchToAllProjectsTab", 1},
          Case{"SwitchToAllProjectsTab", 1}, Case{"SwitchToSomethingElse", 1}}) {
        hub.post(c.name);
        EXPECT_EQ(view->selectedTab(), c.tab) << c.name;
        EXPECT_EQ(page(), c.tab) << c.name;
    }
    // The sidebar's rows go the same way.
    QTest::mouseClick(child<QWidget>(*view, "sidebar-item-Templates"), Qt::LeftButton);
    EXPECT_EQ(page(), 2);
}

// The view listens only from its first show event. That event is delivered inside show(), so the
// second post can follow at once without waiting for the window to be exposed.
TEST_F(HomeViewTest, NotificationsBeforeTheFirstAppearanceChangeNothing) {
    makeView(false);
    hub.post("SwitchToTemplatesTab");
    EXPECT_EQ(view->selectedTab(), 0);
    view->show();
    hub.post("SwitchToTemplatesTab");
    EXPECT_EQ(view->selectedTab(), 2);
}

// Observers are added on showing, so each of the three hide and show rounds could add another. A
// count of 1 also tells that a single connection serves all three notification names.
TEST_F(HomeViewTest, TabObserversAreAddedOnceAndGoWithTheView) {
    makeView();
    for (int i = 0; i < 3; ++i) {
        view->hide();
        view->show();
    }
    EXPECT_EQ(hub.observers(), 1);
    view.reset();
    EXPECT_EQ(hub.observers(), 0);
    hub.post("SwitchToRecentTab"); // nothing left to call
}

// The template cards take as many columns of 220 to 280 as the width holds, 20 apart, filled
// from the leading column; the band of columns is centred in the width it is given.
TEST(TemplateGrid, ColumnsFollowTheWidthAndTheGridIsCentred) {
    // Two columns need 2 * 220 + 20 = 460, so at 459 there is still one, held at the maximum of
    // 280. At 800 three columns share 800 - 40 = 760, which gives 253 after rounding down. At 1200
    // five columns share 1200 - 80 = 1120, which gives 224. Below 220 the single column shrinks to
    // the width, as at 100.
    const struct {
        int width, columns, cardWidth;
    } cases[] = {
        {100, 1, 100}, {220, 1, 220}, {459, 1, 280}, {460, 2, 220}, {600, 2, 280},  {699, 2, 280},
        {700, 3, 220}, {800, 3, 253}, {939, 3, 280}, {940, 4, 220}, {1000, 4, 235}, {1200, 5, 224},
    };
    for (const auto& c : cases) {
        TemplateGrid grid;
        for (const auto& entry : HomeView::templates())
            grid.addCard(new TemplateCard(entry.name, entry.type, entry.id));
        const int tile = TemplateCard::tileHeight(grid.font());
        // Three cards divided by the columns, rounded up: 2 columns give (3 + 1) / 2 = 2 rows, 5
        // columns give 7 / 5 = 1 row.
        const int rows = (3 + c.columns - 1) / c.columns;
        grid.resize(c.width, grid.heightForWidth(c.width));
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        // A top-level window may be given another width than the one it asked for. All later
        // numbers depend on this width, so the test stops here if it differs.
        ASSERT_EQ(grid.width(), c.width);
        EXPECT_EQ(grid.heightForWidth(c.width), rows * tile + (rows - 1) * 20) << c.width;
        // The sets hold distinct positions in rising order: their size counts the columns and rows
        // in use, and the first two entries give the step from one to the next.
        std::set<int> xs, ys;
        for (TemplateCard* card : grid.cards()) {
            const QRect r = card->geometry();
            xs.insert(r.x());
            ys.insert(r.y());
            EXPECT_EQ(r.width(), c.cardWidth) << c.width;
            EXPECT_EQ(r.height(), tile) << c.width;
        }
        // With more than three columns the extra ones stay empty, so only three positions are in
        // use, though the band below still counts every column.
        EXPECT_EQ(int(xs.size()), std::min(3, c.columns)) << c.width;
        EXPECT_EQ(int(ys.size()), rows) << c.width;
        if (ys.size() > 1) {
            EXPECT_EQ(*std::next(ys.begin()) - *ys.begin(), tile + 20) << c.width;
        }
        if (xs.size() > 1) {
            EXPECT_EQ(*std::next(xs.begin()) - *xs.begin(), c.cardWidth + 20) << c.width;
        }
        // The band of all columns has as much room on its left as on its right.
        const int band = c.columns * c.cardWidth + (c.columns - 1) * 20;
        // At 600 the band is 2 * 280 + 20 = 580, leaving 10 on each side. At 699 it is again 580
        // and the remaining 119 cannot be halved, hence the tolerance of one pixel.
        const int left = *xs.begin();
        EXPECT_LE(std::abs(left - (c.width - left - band)), 1) << c.width << ": not centred";
        // The cards stay in their order, row by row.
        EXPECT_EQ(grid.cards().front()->id(), QString("grid-template"));
        EXPECT_EQ(grid.cards().front()->geometry().topLeft(), QPoint(left, 0)) << c.width;
        EXPECT_EQ(grid.cards().back()->id(), QString("video-showcase-template"));
    }
}

// The header and the tab row sit on the control colour inside a faint border; the templates
// page centres its grid between its 24-point paddings.
TEST_F(HomeViewTest, BarsHaveAFaintBorderAndTheTemplatesGridIsCentred) {
    makeView();
    for (const char* name : {"home-header", "home-tab-bar"}) {
        QWidget* bar = child<QWidget>(*view, name);
        const QImage image = bar->grab().toImage();
        const double ratio = image.devicePixelRatio();
        // Takes widget coordinates and scales them to the image, which has more pixels than the
        // widget on a high-density screen.
        auto grey = [&](int x, int y) { return qGray(image.pixel(int(x * ratio), int(y * ratio))); };
        const int x = bar->width() / 2;
        // Sampled three pixels down in the middle of the bar, inside the border, as the reference
        // for all four edges.
        const int fill = grey(x, 3);
        for (const int edge :
             {grey(x, 0), grey(x, bar->height() - 1), grey(0, 3), grey(bar->width() - 1, 3)}) {
            // The edge must be darker than the fill, but only a little: with a fill of 240, values
            // from 201 to 237 pass.
            EXPECT_LT(edge, fill - 2) << name << ": no border";
            EXPECT_GT(edge, fill - 40) << name << ": the border is not faint";
        }
    }

    QTest::mouseClick(tab("home-tab-templates"), Qt::LeftButton);
    auto* page = child<QScrollArea>(*view, "templates-page");
    auto* grid = page->findChild<TemplateGrid*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->cards().size(), 3);
    // The grid spans the page between its 24-point paddings and lays its cards in the
    // columns the width gives, the band of columns centred.
    const QWidget* content = page->widget();
    EXPECT_EQ(grid->mapTo(content, QPoint(0, 0)).x(), 24);
    // The two paddings of 24 take 48 off the content's width, so the grid fills the page and does
    // its centring inside its own width.
    EXPECT_EQ(grid->width(), content->width() - 48);
    // The expected cells come from the same width the grid really has, so the check holds whatever
    // room the sidebar leaves to the page.
    const GridGeometry geometry = GridGeometry::forWidth(grid->width());
    const int tile = TemplateCard::tileHeight(grid->font());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grid->cards()[i]->geometry(), geometry.cell(i, tile)) << i;
    const int band = geometry.columns * geometry.columnWidth + (geometry.columns - 1) * 20;
    EXPECT_LE(std::abs(geometry.left - (grid->width() - geometry.left - band)), 1)
        << "the grid is not centred";
    keepScreenshot(view->grab().toImage(), QStringLiteral("home-templates-page.png"));

    // A narrower window takes fewer columns.
    const int wide =
        int(std::set<int>{grid->cards()[0]->y(), grid->cards()[1]->y(), grid->cards()[2]->y()}.size());
    // Rows are counted as distinct y positions of the three cards. The layout may follow the
    // resize only once events have run, so the new count is polled for and not read at once.
    view->resize(800, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::set<int>{grid->cards()[0]->y(), grid->cards()[1]->y(), grid->cards()[2]->y()}.size() >
               std::size_t(wide);
    })) << "the grid did not take more rows when narrower";
}

// A locked type shows as the absence of the type choice in the sheet. "Untitled Project 1" is
// already taken, so an untouched name field creates "Untitled Project 2". Creating resets the
// view's template type, while the pending id in the app state has to survive.
TEST_F(HomeViewTest, ATemplateOpensTheSheetWithItsTypeLocked) {
    root.bindings.setUserProjects({project(1, "Untitled Project 1")});
    makeView();
    QTest::mouseClick(tab("home-tab-templates"), Qt::LeftButton);
    QTest::mouseClick(child<TemplateCard>(*view, "hero-template"), Qt::LeftButton);
    EXPECT_EQ(appState.pendingTemplateID(), std::optional<QString>("hero-template"));
    EXPECT_EQ(view->selectedTemplateType(), QString("Design"));
    ASSERT_TRUE(root.bindings.isCreatingNewProject());
    NewProjectSheet* sheet = view->newProjectSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->findChild<QWidget*>("selected-project-type-design"));
    QTest::mouseClick(child<QPushButton>(*sheet, "Create"), Qt::LeftButton);
    ASSERT_EQ(root.createdCalls.size(), 1u);
    EXPECT_EQ(root.createdCalls[0], std::make_pair(QString("Untitled Project 2"), QString("Design")));
    EXPECT_FALSE(root.bindings.isCreatingNewProject());
    EXPECT_EQ(view->selectedTemplateType(), QString());
    // The editor applies the template; creating leaves it pending.
    EXPECT_EQ(appState.pendingTemplateID(), std::optional<QString>("hero-template"));
}

// Escape and the close button only close a template's sheet: the template stays chosen. Only
// "Cancel" drops it.
TEST_F(HomeViewTest, OnlyCancelDropsTheTemplateOfItsSheet) {
    makeView();
    // Opens the sheet for a template, closes it in the given way and checks that the creating flag
    // and the sheet are both gone. What became of the pending template is left to the caller, as
    // that is where the ways differ.
    auto closeWith = [&](const char* template_, const std::function<void(NewProjectSheet&)>& close) {
        view->selectTemplate(template_);
        NewProjectSheet* sheet = view->newProjectSheet();
        EXPECT_TRUE(sheet);
        if (!sheet)
            return;
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }));
        close(*sheet);
        EXPECT_FALSE(root.bindings.isCreatingNewProject());
        // Deletions requested with deleteLater wait for the event loop. Running them here makes
        // the closed sheet disappear now, so the next round cannot find the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(view->newProjectSheet());
    };
    closeWith("grid-template", [](NewProjectSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); });
    EXPECT_EQ(appState.pendingTemplateID(), std::optional<QString>("grid-template"));
    closeWith("video-showcase-template", [](NewProjectSheet& s) {
        QTest::mouseClick(child<QToolButton>(s, "new-project-close"), Qt::LeftButton);
    });
    EXPECT_EQ(appState.pendingTemplateID(), std::optional<QString>("video-showcase-template"));
    closeWith("hero-template",
              [](NewProjectSheet& s) { QTest::mouseClick(child<QPushButton>(s, "Cancel"), Qt::LeftButton); });
    EXPECT_FALSE(appState.pendingTemplateID().has_value());

    // After a close the template is still the chosen one: the sidebar's "New Project" opens its
    // sheet again, locked to "Design", and "Create" leaves the template for the editor.
    closeWith("grid-template", [](NewProjectSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); });
    // This button keeps a pending template, unlike the "home-new-project" button, which drops it.
    QTest::mouseClick(child<QWidget>(*view, "sidebar-new-project"), Qt::LeftButton);
    NewProjectSheet* sheet = view->newProjectSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->findChild<QWidget*>("selected-project-type-design")) << "the type is locked";
    QTest::mouseClick(child<QPushButton>(*sheet, "Create"), Qt::LeftButton);
    ASSERT_EQ(root.createdCalls.size(), 1u);
    EXPECT_EQ(root.createdCalls[0].second, QString("Design"));
    EXPECT_EQ(appState.pendingTemplateID(), std::optional<QString>("grid-template"));
}

// The template is set directly in the app state, as if left over from a sheet closed earlier. Once
// it is dropped, the new sheet offers the type choice again with "Design" selected.
TEST_F(HomeViewTest, TheNewProjectButtonDropsAChosenTemplate) {
    makeView();
    appState.setPendingTemplateID(QString("hero-template"));
    QTest::mouseClick(child<QPushButton>(*view, "home-new-project"), Qt::LeftButton);
    EXPECT_FALSE(appState.pendingTemplateID().has_value());
    EXPECT_EQ(view->selectedTemplateType(), QString());
    ASSERT_TRUE(view->newProjectSheet());
    EXPECT_TRUE(view->newProjectSheet()->findChild<QWidget*>("selected-project-type-design"));
}

// The match ignores letter case and may lie anywhere in the name: "abc" finds "ABCD" and "xabcx".
// The count in the status line is that of the user's projects. The recent list holds only "Other",
// so that page shows its no-results state while All Projects shows two tiles.
TEST_F(HomeViewTest, SearchFiltersBothPagesAndWritesTheStatusLine) {
    root.bindings.setUserProjects({project(1, "ABCD", 1), project(2, "Other", 2), project(3, "xabcx", 3)});
    root.bindings.setRecentProjects({project(2, "Other", 2)});
    root.bindings.setStatusMessage("Root wording");
    makeView();
    EXPECT_EQ(status(), QString("Root wording"));
    QTest::keyClicks(child<QLineEdit>(*view, "home-search-field"), "abc");
    EXPECT_EQ(status(), QString("Found 2 projects matching 'abc'"));
    EXPECT_EQ(child<QLabel>(*view, "home-status")->accessibleName(),
              QString("Status: Found 2 projects matching 'abc'"));
    EXPECT_EQ(child<QLineEdit>(*view, "sidebar-search-field")->text(), QString("abc"));
    EXPECT_TRUE(child<QToolButton>(*view, "home-clear-search")->isVisible());
    auto* recent = child<QScrollArea>(*view, "recent-projects-page")->findChild<ProjectSection*>();
    auto* all = child<QScrollArea>(*view, "all-projects-page")->findChild<ProjectSection*>();
    EXPECT_TRUE(recent->isShowingNoResults());
    EXPECT_FALSE(all->isShowingNoResults());
    EXPECT_EQ(namesOf(all->grid()->projects()), (QStringList{"ABCD", "xabcx"}));

    // Escape ends the search; a second Escape changes nothing.
    QTest::keyClick(child<QLineEdit>(*view, "home-search-field"), Qt::Key_Escape);
    EXPECT_EQ(view->searchText(), QString());
    EXPECT_EQ(status(), QString("3 projects available"));
    // Puts a different text in the line first: had the second Escape ended the search again, it
    // would have replaced this with the count of projects.
    root.bindings.setStatusMessage("Root wording");
    QTest::keyClick(child<QLineEdit>(*view, "home-search-field"), Qt::Key_Escape);
    EXPECT_EQ(status(), QString("Root wording"));
    EXPECT_FALSE(recent->isShowingNoResults());

    // Typing in the sidebar's field is the same search.
    QTest::keyClicks(child<QLineEdit>(*view, "sidebar-search-field"), "oth");
    EXPECT_EQ(child<QLineEdit>(*view, "home-search-field")->text(), QString("oth"));
    // One match takes the singular "project".
    EXPECT_EQ(status(), QString("Found 1 project matching 'oth'"));
    QTest::mouseClick(child<QToolButton>(*view, "home-clear-search"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(*view, "sidebar-search-field")->text(), QString());
    EXPECT_EQ(status(), QString("3 projects available"));
}

// Goes the whole way from the tile's options through the alert to the root. The project is in both
// lists, in the settings and selected in the app state, so a place that was forgotten would still
// show it.
TEST_F(HomeViewTest, AConfirmedDeleteUpdatesBothListsAndTheStoredSettings) {
    const Project doomed = project(1, "Doomed", 5);
    root.bindings.setUserProjects({doomed, project(2, "Kept", 1)});
    root.bindings.setRecentProjects({doomed});
    root.save();
    appState.setSelectedProject(doomed);
    makeView();
    // Attached after makeView, so statuses written while the view was being built are not recorded
    // and entry 0 belongs to the delete.
    QSignalSpy statuses(&root.bindings, &HomeBindings::statusMessageChanged);

    ProjectCard* card = cardIn("recent-projects-page", doomed);
    ASSERT_TRUE(card);
    hover(*card);
    QTest::mouseClick(child<QToolButton>(*card, "project-options-button"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*card, "delete-project"), Qt::LeftButton);
    auto* alert = child<QMessageBox>(*card, "delete-project-alert");
    ASSERT_TRUE(alert);
    QTest::mouseClick(child<QPushButton>(*alert, "delete-project-confirm"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(root.deletedCalls.size(), 1u);
    EXPECT_EQ(namesOf(root.bindings.userProjects()), QStringList{"Kept"});
    EXPECT_TRUE(root.bindings.recentProjects().empty());
    EXPECT_EQ(namesOf(FakeRoot::stored("userProjects")), QStringList{"Kept"});
    EXPECT_TRUE(FakeRoot::stored("recentProjects").empty());
    EXPECT_FALSE(appState.selectedProject().has_value());
    ASSERT_GE(statuses.size(), 2);
    // Of two user projects one is left, which gives the first text. The root's wording comes later
    // and is the one that stays.
    EXPECT_EQ(statuses[0][0].toString(), QString("1 project available"));
    EXPECT_EQ(status(), QString("Root wording"));
    EXPECT_FALSE(cardIn("recent-projects-page", doomed));
    EXPECT_FALSE(cardIn("all-projects-page", doomed));
}

// A star moves a tile to the front of All Projects; the Recent page keeps the order the
// projects were last opened or changed in.
TEST_F(HomeViewTest, StarringLeadsAllProjectsAndKeepsTheRecentOrder) {
    const Project newer = project(1, "Newer", 20);
    const Project older = project(2, "Older", 10);
    root.bindings.setRecentProjects({newer, older});
    root.bindings.setUserProjects({newer, older});
    makeView();
    ProjectCard* olderCard = cardIn("recent-projects-page", older);
    ProjectCard* newerCard = cardIn("recent-projects-page", newer);
    ASSERT_TRUE(olderCard && newerCard);
    EXPECT_LT(newerCard->x(), olderCard->x());
    // Asks the view for its sorted list, so the order can be checked while the All Projects page
    // is not the one on screen.
    auto allNames = [this] {
        QStringList names;
        for (const Project& p : view->filteredUserProjects())
            names << p.name;
        return names;
    };
    EXPECT_EQ(allNames(), (QStringList{"Newer", "Older"})); // by name

    hover(*olderCard);
    QTest::mouseClick(child<QToolButton>(*olderCard, "project-star-button"), Qt::LeftButton);

    // The callback receives the project from before the change. FakeRoot does not touch the lists
    // for a star, so the new values in the bindings are the view's own work.
    ASSERT_EQ(root.starredCalls.size(), 1u);
    EXPECT_FALSE(root.starredCalls[0].isStarred); // reported as it was
    EXPECT_TRUE(root.bindings.recentProjects()[1].isStarred);
    EXPECT_TRUE(root.bindings.userProjects()[1].isStarred);
    // The same tiles: the recent one stays second, the starred one leads All Projects.
    EXPECT_EQ(cardIn("recent-projects-page", older), olderCard);
    EXPECT_LT(newerCard->x(), olderCard->x());
    EXPECT_TRUE(olderCard->project().isStarred);
    EXPECT_EQ(allNames(), (QStringList{"Older", "Newer"}));

    // Starring again brings it back.
    hover(*olderCard);
    QTest::mouseClick(child<QToolButton>(*olderCard, "project-star-button"), Qt::LeftButton);
    EXPECT_FALSE(root.bindings.recentProjects()[1].isStarred);
    EXPECT_EQ(allNames(), (QStringList{"Newer", "Older"}));
}

// The selection in the app state is held apart from the lists, so a star on the open project has
// to be carried over to it as well.
TEST_F(HomeViewTest, StarringTheOpenProjectUpdatesTheSelection) {
    const Project open = project(1, "Open");
    root.bindings.setUserProjects({open});
    appState.setSelectedProject(open);
    makeView();
    view->toggleProjectStar(open);
    ASSERT_TRUE(appState.selectedProject());
    EXPECT_TRUE(appState.selectedProject()->isStarred);
}

TEST_F(HomeViewTest, AnUnchangedRenameCallsNothingAndAChangedOneGoesToTheRoot) {
    const Project p = project(1, "Name");
    root.bindings.setUserProjects({p});
    makeView();
    QTest::mouseClick(tab("home-tab-all-projects"), Qt::LeftButton);
    ProjectCard* card = cardIn("all-projects-page", p);
    ASSERT_TRUE(card);
    // Confirming the untouched text must close the dialog without a call to the root.
    card->showRenameDialog();
    QTest::mouseClick(child<QPushButton>(*card, "rename-confirm"), Qt::LeftButton);
    EXPECT_TRUE(root.renamedCalls.empty());
    EXPECT_FALSE(card->showingRenameDialog());

    card->showRenameDialog();
    auto* field = child<QLineEdit>(*card, "rename-project-field");
    // The keys land after the existing text: "Name" and " 2" give "Name 2". The field therefore
    // starts with the current name, the cursor at its end and nothing selected.
    QTest::keyClicks(field, " 2");
    QTest::mouseClick(child<QPushButton>(*card, "rename-confirm"), Qt::LeftButton);
    ASSERT_EQ(root.renamedCalls.size(), 1u);
    EXPECT_EQ(root.renamedCalls[0].second, QString("Name 2"));
}

TEST_F(HomeViewTest, ATapOnATileOpensItsProject) {
    const Project p = project(1, "Open me");
    root.bindings.setRecentProjects({p});
    makeView();
    ProjectCard* card = cardIn("recent-projects-page", p);
    ASSERT_TRUE(card);
    // Clicks the name label and not the tile itself, so a child that swallowed the mouse would
    // make this fail.
    QTest::mouseClick(child<QLabel>(*card, "project-name"), Qt::LeftButton);
    ASSERT_EQ(root.selected.size(), 1u);
    EXPECT_EQ(root.selected[0].id, p.id);
}

// The keyboard reaches the tiles: Tab moves the focus from tile to tile and Return opens the
// focused one.
TEST_F(HomeViewTest, TabReachesTheTilesAndReturnOpensTheFocusedOne) {
    const Project first = project(1, "First"), second = project(2, "Second");
    root.bindings.setRecentProjects({first, second});
    makeView();
    // Keyboard focus exists only in the active window. Without this, focusWidget() could be null
    // and the Tab loop would have nothing to send keys to.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ProjectCard* firstCard = cardIn("recent-projects-page", first);
    ProjectCard* secondCard = cardIn("recent-projects-page", second);
    ASSERT_TRUE(firstCard && secondCard);
    // Tab from the search field until a tile has the focus.
    child<QLineEdit>(*view, "home-search-field")->setFocus(Qt::TabFocusReason);
    // How many controls come before the first tile is left open. The limit of 30 makes a broken
    // tab order fail instead of looping forever.
    for (int i = 0; i < 30 && QApplication::focusWidget() != firstCard; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), firstCard);
    EXPECT_TRUE(child<QWidget>(*firstCard, "project-focus-ring")->isVisible());
    QTest::keyClick(firstCard, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), secondCard);
    EXPECT_FALSE(child<QWidget>(*firstCard, "project-focus-ring")->isVisible());
    EXPECT_TRUE(root.selected.empty());
    QTest::keyClick(secondCard, Qt::Key_Return);
    ASSERT_EQ(root.selected.size(), 1u);
    EXPECT_EQ(root.selected[0].id, second.id);
    // The keypad's Enter is a key of its own in Qt and has to open the project just as Return
    // does.
    QTest::keyClick(secondCard, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(root.selected.size(), 2u);
}

// The numbers in the names are padded to three digits, so sorting by name gives the numeric order
// and the last project made lies at the very bottom, out of view at first.
TEST_F(HomeViewTest, TilesAreBuiltOnlyNearTheVisiblePart) {
    std::vector<Project> many;
    for (int i = 0; i < 400; ++i)
        many.push_back(project(i + 1, QString("Project %1").arg(i, 3, 10, QLatin1Char('0')), i));
    root.bindings.setUserProjects(many);
    makeView();
    QTest::mouseClick(tab("home-tab-all-projects"), Qt::LeftButton);
    ProjectGrid* grid = gridOf("all-projects-page");
    const int first = grid->builtCardCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 100);
    auto* scroll = child<QScrollArea>(*view, "all-projects-page");
    EXPECT_FALSE(grid->cardFor(many.back().id));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // The bottom row is built once it comes near the view, and the top rows stay.
    const std::vector<Project> shown = grid->projects();
    EXPECT_TRUE(grid->cardFor(shown.back().id));
    EXPECT_TRUE(grid->cardFor(shown.front().id));
    EXPECT_GT(grid->builtCardCount(), first);
    // Jumping to the end must not build all the rows that were skipped on the way.
    EXPECT_LT(grid->builtCardCount(), 400);
}
