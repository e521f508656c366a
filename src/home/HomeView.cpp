/*
 * Builds the start screen and turns what the user does on it into writes to the shared bindings,
 * the app state and the root's callbacks. Project changes travel in a circle: a list written to
 * the bindings comes back as a change signal, refreshPages filters both lists by the search text,
 * and the two sections show the result. Both search boxes feed setSearchText, which keeps them
 * equal. The new-project sheet follows a flag in the bindings, and syncNewProjectSheet opens or
 * removes it to match. The constructor builds the widgets before it connects to the bindings,
 * because those handlers use them.
 */
#include "HomeView.h"

#include "HomeNotifications.h"
#include "HomeStyle.h"
#include "NewProjectSheet.h"
#include "ProjectBrowsing.h"
#include "ProjectCard.h"
#include "ProjectGrid.h"
#include "ProjectSection.h"
#include "TemplateCard.h"
#include "TemplateGrid.h"
#include "document/NotificationHub.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrello {

namespace {

// The order is that of HomeView::Tab, and an index here is also the page's index in pages_ and the
// position in the id list of buildTabBar. Index 1, for example, is "All Projects", allProjectsTab
// and "home-tab-all-projects". A new tab has to be added at the same position in all of them.
const QStringList tabTitles{QStringLiteral("Recent"), QStringLiteral("All Projects"),
                            QStringLiteral("Templates")};

// A tab of the tab row: its title, primary-coloured and underlined in the accent colour while
// it is the current tab.
class TabButton : public QAbstractButton {
public:
    TabButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        // Checkable but not exclusive, so a click on the current tab first unchecks it. The click
        // handler then calls setSelectedTab, whose updateTabButtons checks it again.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        setAccessibleDescription(QStringLiteral("Show ") + title.toLower() + QStringLiteral(" projects"));
    }
    // Leaves 16 on each side of the text and 12 above and below: a text 50 wide and 16 high gives
    // 82 by 40. As the text is painted centred, the underline in the bottom 2 rows stays clear of
    // it.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(isChecked() ? palette().color(QPalette::WindowText)
                                   : HomeStyle::secondaryText(palette()));
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (isChecked())
            painter.fillRect(QRect(0, height() - 2, width(), 2), HomeStyle::accent(palette()));
    }
};

// A bar with the control background and a faint border: the header and the tab row. The
// border is half a point of the primary colour at 10 % opacity, drawn inside the bar's edge.
class BorderedBar : public QWidget {
public:
    // The background is filled from the Window role before paintEvent runs, which is why
    // followColor sets that role and paintEvent draws with no brush.
    explicit BorderedBar(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        HomeStyle::followColor(this, QPalette::Window, HomeStyle::controlBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.1f);
        constexpr double width = 0.5;
        painter.setPen(QPen(border, width));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the rectangle is moved in by half the pen width. In
        // a bar 100 wide the path runs from 0.25 to 99.75 and the stroke covers 0 to 0.5 and 99.5
        // to 100, so none of it is cut off.
        painter.drawRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }
};

QWidget* makeBar(QWidget* parent) {
    return new BorderedBar(parent);
}

QPixmap logoPixmap() {
    // Drawn at twice the size it is shown at: 48 pixels with a ratio of 2 make 24 by 24, the fixed
    // size of the logo's label. The ratio is set only after painting ends, since it would
    // otherwise scale the coordinates used here.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(HomeStyle::namedColor(QStringLiteral("blue")));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 10, 10);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("T"));
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

// Wraps the content in a vertically scrolling page. The scroll area takes ownership of the
// content, so callers may create it without a parent, and its layout should be in place before
// this call. Being resizable, the area fits the content to its own width, which goes with the
// horizontal bar being off.
QScrollArea* makeScrollPage(const QString& objectName, QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->setAutoFillBackground(true);
    HomeStyle::followColor(content, QPalette::Window, HomeStyle::windowBackground);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and the strings are created once.
const std::vector<HomeView::TemplateEntry>& HomeView::templates() {
    static const std::vector<TemplateEntry> entries{
        {QStringLiteral("Grid Template"), QStringLiteral("Design"), QStringLiteral("grid-template")},
        {QStringLiteral("Hero Title"), QStringLiteral("Design"), QStringLiteral("hero-template")},
        {QStringLiteral("Video Showcase"), QStringLiteral("Design"),
         QStringLiteral("video-showcase-template")},
    };
    return entries;
}

// The order of building matters: buildHeader sets the search field and its clear button,
// buildTabBar the tab buttons and the status label, and the page builders the two sections. The
// handlers and the first updates at the end use these pointers without a null check.
HomeView::HomeView(HomeBindings& bindings, HomeCallbacks callbacks, HomeEnvironment environment,
                   QWidget* parent)
    : QWidget(parent), bindings_(bindings), callbacks_(std::move(callbacks)),
      environment_(std::move(environment)) {
    setObjectName(QStringLiteral("home-view"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    // Reads from the member environment_, because the parameter of nearly the same name was moved
    // from in the initialiser list.
    sidebar_ =
        new SidebarView(environment_.appState, environment_.notifications, environment_.preferences, split);
    sidebar_->setMinimumWidth(220);
    sidebar_->setSelectedItem(QStringLiteral("Home"));
    connect(sidebar_, &SidebarView::searchTextEdited, this, &HomeView::setSearchText);
    connect(sidebar_, &SidebarView::newProjectRequested, this,
            [this] { bindings_.setCreatingNewProject(true); });
    split->addWidget(sidebar_);

    auto* detail = new QWidget(split);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    detailLayout->addWidget(buildHeader());
    detailLayout->addWidget(buildTabBar());
    pages_ = new QStackedWidget(detail);
    pages_->setObjectName(QStringLiteral("home-pages"));
    // Pages are added in the order of the Tab values, since setSelectedTab uses the tab number as
    // the page index.
    pages_->addWidget(buildProjectPage(QStringLiteral("recent-projects-page"),
                                       QStringLiteral("Recent projects"), recentSection_));
    pages_->addWidget(
        buildProjectPage(QStringLiteral("all-projects-page"), QStringLiteral("All projects"), allSection_));
    pages_->addWidget(buildTemplatesPage());
    detailLayout->addWidget(pages_, 1);
    split->addWidget(detail);
    // Extra width goes to the detail side, so widening the window leaves the sidebar near its
    // first width of 240.
    split->setStretchFactor(1, 1);
    split->setSizes({240, 1000});

    // Ctrl+F goes to the search box; Escape ends a search.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        searchField_->setFocus(Qt::ShortcutFocusReason);
        // Selecting the old text lets the next key typed replace the search instead of extending
        // it.
        searchField_->selectAll();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // This context covers the view and its children but not child windows, so Escape in the
    // new-project sheet reaches the sheet's own reject and leaves the search alone.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &HomeView::handleExitCommand);

    connect(&bindings_, &HomeBindings::recentProjectsChanged, this, &HomeView::refreshPages);
    connect(&bindings_, &HomeBindings::userProjectsChanged, this, &HomeView::refreshPages);
    connect(&bindings_, &HomeBindings::statusMessageChanged, this, [this](const QString& message) {
        statusLabel_->setText(message);
        statusLabel_->setAccessibleName(QStringLiteral("Status: ") + message);
    });
    connect(&bindings_, &HomeBindings::isCreatingNewProjectChanged, this, &HomeView::syncNewProjectSheet);

    // The signal reports later changes only, so the message already in the bindings is copied
    // here. The new-project flag is not read yet: a sheet can open only over a visible view, so
    // showEvent does that.
    statusLabel_->setText(bindings_.statusMessage());
    statusLabel_->setAccessibleName(QStringLiteral("Status: ") + bindings_.statusMessage());
    updateTabButtons();
    refreshPages();
}

// Deleting the sheet here, not in QWidget's destructor, removes it while the members its callbacks
// use still exist. With no sheet open the pointer is null and the delete does nothing.
HomeView::~HomeView() {
    // The sheet is a child window; it goes with the view, without acting as a cancel.
    delete newProjectSheet_;
}

QWidget* HomeView::buildHeader() {
    QWidget* header = makeBar(this);
    header->setObjectName(QStringLiteral("home-header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);

    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("home-logo"));
    logo->setPixmap(logoPixmap());
    logo->setFixedSize(24, 24);
    logo->setAccessibleName(QStringLiteral("Corvanta"));
    row->addWidget(logo);
    row->addStretch();

    auto* searchBox = new QFrame(header);
    searchBox->setObjectName(QStringLiteral("home-search-box"));
    searchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The id selector limits the rule to this frame; a rule without one would also reach the
    // label, field and button inside it.
    searchBox->setStyleSheet(
        QStringLiteral("#home-search-box { border-radius: 6px; background: palette(window); }"));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(6, 6, 6, 6);
    auto* magnifier = new QLabel(QStringLiteral("⌕"), searchBox);
    HomeStyle::followColor(magnifier, QPalette::WindowText, HomeStyle::secondaryText);
    searchRow->addWidget(magnifier);
    searchField_ = new QLineEdit(searchBox);
    searchField_->setObjectName(QStringLiteral("home-search-field"));
    searchField_->setPlaceholderText(QStringLiteral("Search files..."));
    searchField_->setAccessibleName(QStringLiteral("Search files"));
    searchField_->setFrame(false);
    searchField_->setFixedWidth(200);
    searchRow->addWidget(searchField_);
    clearSearchButton_ = HomeStyle::clearSearchButton(QStringLiteral("home-clear-search"), searchBox);
    searchRow->addWidget(clearSearchButton_);
    // textChanged also fires for text set by code, not just for typing, so setSearchText blocks
    // the field's signals when it writes to it.
    connect(searchField_, &QLineEdit::textChanged, this, &HomeView::setSearchText);
    connect(clearSearchButton_, &QToolButton::clicked, this, &HomeView::clearSearch);
    row->addWidget(searchBox);

    // Both factories are optional, and each may return null for a control it does not provide. In
    // either case the header just leaves that control out.
    if (environment_.documentationButton) {
        auto* help = new QHBoxLayout;
        help->setSpacing(2);
        for (DocumentationType type :
             {DocumentationType::keyboardShortcuts, DocumentationType::voiceOverCompatibility})
            if (QWidget* button = environment_.documentationButton(type, header))
                help->addWidget(button);
        row->addLayout(help);
    }
    if (environment_.accountControl)
        if (QWidget* account = environment_.accountControl(header))
            row->addWidget(account);
    return header;
}

QWidget* HomeView::buildTabBar() {
    QWidget* bar = makeBar(this);
    bar->setObjectName(QStringLiteral("home-tab-bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 16, 0);
    row->setSpacing(0);
    // Matched to tabTitles by index, so both lists need the same length and order.
    static const QStringList ids{QStringLiteral("home-tab-recent"), QStringLiteral("home-tab-all-projects"),
                                 QStringLiteral("home-tab-templates")};
    for (int i = 0; i < tabTitles.size(); ++i) {
        auto* button = new TabButton(tabTitles.at(i), bar);
        button->setObjectName(ids.at(i));
        connect(button, &QAbstractButton::clicked, this, [this, i] { setSelectedTab(i); });
        tabButtons_.append(button);
        row->addWidget(button);
    }
    row->addStretch();
    statusLabel_ = new QLabel(bar);
    statusLabel_->setObjectName(QStringLiteral("home-status"));
    statusLabel_->setFont(HomeStyle::caption(font()));
    // Status messages are built with the user's search text, so a search for "<b>" must appear as
    // typed and not be taken for markup.
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setContentsMargins(8, 0, 8, 0);
    HomeStyle::followColor(statusLabel_, QPalette::WindowText, HomeStyle::secondaryText);
    row->addWidget(statusLabel_);
    auto* newProject = new QPushButton(QStringLiteral("+  New Project"), bar);
    newProject->setObjectName(QStringLiteral("home-new-project"));
    newProject->setAccessibleName(QStringLiteral("Create New Project"));
    newProject->setAccessibleDescription(QStringLiteral("Opens dialog to create a new project"));
    newProject->setCursor(Qt::PointingHandCursor);
    newProject->setAutoDefault(false);
    newProject->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 12px; }"));
    connect(newProject, &QPushButton::clicked, this, &HomeView::startNewProject);
    row->addWidget(newProject);
    return bar;
}

// Sets `section` to the new section, so the constructor can pass in recentSection_ or allSection_
// and refreshPages can later fill it. The page starts without projects. The grid creates its tiles
// through makeCard, which keeps the wiring of a tile the same on both pages.
QScrollArea* HomeView::buildProjectPage(const QString& objectName, const QString& title,
                                        ProjectSection*& section) {
    auto* grid = new ProjectGrid(
        [this](const Project& project, QWidget* parent) { return makeCard(project, parent); });
    section = new ProjectSection(title, grid);
    QScrollArea* page = makeScrollPage(objectName, section, this);
    // The grid is created before its scroll area, so it can be given the page only now.
    grid->watch(page);
    return page;
}

// The template tiles are made once and are not touched by refreshPages, so a search filters the
// two project pages but not this one.
QScrollArea* HomeView::buildTemplatesPage() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->addWidget(HomeStyle::pageTitle(QStringLiteral("Templates"), content));
    auto* grid = new TemplateGrid(content);
    for (const TemplateEntry& entry : templates()) {
        auto* card = new TemplateCard(entry.name, entry.type, entry.id, grid);
        connect(card, &TemplateCard::clicked, this, &HomeView::selectTemplate);
        grid->addCard(card);
    }
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(24, 8, 24, 0);
    gridRow->addWidget(grid);
    layout->addLayout(gridRow);
    layout->addStretch();
    return makeScrollPage(QStringLiteral("templates-page"), content, this);
}

// Delete and star go through this view, which updates the lists and the selected project before it
// tells the root. Rename goes straight to the root's callback, and a click only reports the
// project.
ProjectCard* HomeView::makeCard(const Project& project, QWidget* parent) {
    auto* card = new ProjectCard(
        project, [this](const Project& p) { deleteProject(p); }, callbacks_.onRenameProject,
        [this](const Project& p) { toggleProjectStar(p); }, parent);
    connect(card, &ProjectCard::clicked, this, [this](const Project& p) {
        if (callbacks_.onProjectSelected)
            callbacks_.onProjectSelected(p);
    });
    return card;
}

// Runs on each show, not just the first. A new-project flag set while the view was hidden takes
// effect here, because syncNewProjectSheet opens nothing over a hidden view.
void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    observeTabNotifications();
    syncNewProjectSheet();
}

// Called from showEvent, so tab notifications posted before the first show have no effect. Without
// the flag each further show would add a connection and handle every notification once more.
void HomeView::observeTabNotifications() {
    // Once per view, with the view as context: the observer goes away with the view.
    if (observingTabs_)
        return;
    observingTabs_ = true;
    connect(&environment_.notifications, &NotificationHub::posted, this, [this](const QString& name) {
        if (name == QLatin1String(HomeNotification::switchToTemplatesTab))
            setSelectedTab(templatesTab);
        else if (name == QLatin1String(HomeNotification::switchToRecentTab))
            setSelectedTab(recentTab);
        else if (name == QLatin1String(HomeNotification::switchToAllProjectsTab))
            setSelectedTab(allProjectsTab);
    });
}

// Numbers outside 0 to 2 are ignored and leave the current tab as it is. Tab clicks and
// notifications both come through here, so the page, the buttons and selectedTab_ change together.
void HomeView::setSelectedTab(int tab) {
    if (tab < recentTab || tab > templatesTab)
        return;
    selectedTab_ = tab;
    pages_->setCurrentIndex(tab);
    updateTabButtons();
}

void HomeView::updateTabButtons() {
    for (int i = 0; i < tabButtons_.size(); ++i)
        tabButtons_.at(i)->setChecked(i == selectedTab_);
}

// The single way in for a new search text, whether from the header field, the sidebar or a caller.
// An unchanged text returns at once, and as searchText_ is stored before the boxes are written, an
// echo of the same text from one of them ends at that check.
void HomeView::setSearchText(const QString& text) {
    if (text == searchText_)
        return;
    searchText_ = text;
    if (searchField_->text() != text) {
        // Without the blocker, writing the field would call this method again through textChanged.
        // The field is written only when it differs, because setText moves the cursor to the end
        // and would disturb someone typing in the middle.
        const QSignalBlocker blocker(searchField_);
        searchField_->setText(text);
    }
    sidebar_->setSearchText(text);
    clearSearchButton_->setVisible(!text.isEmpty());
    refreshPages();
    updateSearchStatus(text);
}

NewProjectSheet* HomeView::newProjectSheet() const {
    return newProjectSheet_;
}

std::vector<Project> HomeView::filteredRecentProjects() const {
    return ProjectBrowsing::filteredRecent(bindings_.recentProjects(), searchText_);
}

std::vector<Project> HomeView::filteredUserProjects() const {
    return ProjectBrowsing::filteredAll(bindings_.userProjects(), searchText_);
}

// Fills both pages, including the one not in front, so a change of tab needs no refresh.
void HomeView::refreshPages() {
    recentSection_->setProjects(filteredRecentProjects(), searchText_);
    allSection_->setProjects(filteredUserProjects(), searchText_);
}

void HomeView::updateStatusMessage() {
    bindings_.setStatusMessage(ProjectBrowsing::statusMessage(qsizetype(bindings_.userProjects().size())));
}

// Counts matches among the user's projects whichever tab is in front, so the number can differ
// from the tiles on the Recent page. An empty text brings back the plain project count.
void HomeView::updateSearchStatus(const QString& text) {
    if (text.isEmpty()) {
        updateStatusMessage();
        return;
    }
    bindings_.setStatusMessage(ProjectBrowsing::searchStatusMessage(
        qsizetype(ProjectBrowsing::filtered(bindings_.userProjects(), text).size()), text));
}

void HomeView::clearSearch() {
    setSearchText(QString());
    // setSearchText returns early when the search is already empty, and then this call alone puts
    // the project count back in the status line.
    updateStatusMessage();
}

void HomeView::handleExitCommand() {
    if (!searchText_.isEmpty())
        clearSearch();
}

void HomeView::deleteProject(const Project& shown) {
    // A copy: the reference may be the tile's own project, which the list writes replace.
    const Project project = shown;
    // Each list is copied, changed and handed back whole, because the setters are what tell the
    // listeners. Writing one can rebuild the tiles through refreshPages.
    std::vector<Project> user = bindings_.userProjects();
    ProjectBrowsing::removeAll(user, project.id);
    bindings_.setUserProjects(std::move(user));
    std::vector<Project> recent = bindings_.recentProjects();
    ProjectBrowsing::removeAll(recent, project.id);
    bindings_.setRecentProjects(std::move(recent));
    // A deleted project must not stay selected in the app state. Ids are compared, so the match
    // holds even if other fields of the two copies differ.
    const std::optional<Project>& selected = environment_.appState.selectedProject();
    if (selected && selected->id == project.id)
        environment_.appState.setSelectedProject(std::nullopt);
    // Comes after the list writes, so the deleted project is no longer counted.
    updateStatusMessage();
    if (callbacks_.onDeleteProject)
        callbacks_.onDeleteProject(project);
}

void HomeView::toggleProjectStar(const Project& shown) {
    // A copy: the root is told the project as it was before the list writes below.
    const Project project = shown;
    // The new star is the inverse of the one on the tile. The same `toggled` copy goes into both
    // lists and the selection, so they agree even if they differed before.
    Project toggled = project;
    toggled.isStarred = !project.isStarred;
    std::vector<Project> user = bindings_.userProjects();
    // A list that does not hold the project is not written back, which spares its listeners a
    // change signal.
    if (ProjectBrowsing::replaceFirst(user, toggled))
        bindings_.setUserProjects(std::move(user));
    std::vector<Project> recent = bindings_.recentProjects();
    if (ProjectBrowsing::replaceFirst(recent, toggled))
        bindings_.setRecentProjects(std::move(recent));
    const std::optional<Project>& selected = environment_.appState.selectedProject();
    if (selected && selected->id == project.id)
        environment_.appState.setSelectedProject(toggled);
    // Passes the project with its old star, since the callback stores the inverse of what it gets.
    // Passing `toggled` would undo the change: for an unstarred project the lists here now say
    // starred, and the root would store unstarred.
    if (callbacks_.onToggleProjectStar)
        callbacks_.onToggleProjectStar(project);
}

// Clears what an earlier template tap may have left, so that the sheet shows the type cards. This
// comes before the flag, as setting the flag can create the sheet, which takes both values when it
// is built.
void HomeView::startNewProject() {
    environment_.appState.setPendingTemplateID(std::nullopt);
    selectedTemplateType_.clear();
    bindings_.setCreatingNewProject(true);
}

// The opposite of startNewProject: a pending template makes syncNewProjectSheet lock the type,
// here to "Design". Both values are set before the flag for the same reason.
void HomeView::selectTemplate(const QString& templateID) {
    selectedTemplateType_ = QStringLiteral("Design");
    environment_.appState.setPendingTemplateID(templateID);
    bindings_.setCreatingNewProject(true);
}

void HomeView::handleCreateProject(const QString& name, const QString& type) {
    if (callbacks_.onCreateNewProject)
        callbacks_.onCreateNewProject(name, type);
    selectedTemplateType_.clear();
}

// Brings the sheet in line with the flag and may be called at any time. Flag off with a sheet open
// removes it; flag on with no sheet and a visible view opens one; any other combination changes
// nothing.
void HomeView::syncNewProjectSheet() {
    const bool wanted = bindings_.isCreatingNewProject();
    if (!wanted && newProjectSheet_) {
        NewProjectSheet* sheet = newProjectSheet_;
        // The pointer is cleared first, so a nested call finds no sheet to close. Deletion is put
        // off because this often runs inside the sheet's own dismiss, which still has to return
        // into the object.
        newProjectSheet_ = nullptr;
        sheet->hide();
        sheet->deleteLater();
        return;
    }
    if (!wanted || newProjectSheet_ || !isVisible())
        return;
    // The names are a snapshot: the sheet checks against the projects that exist when it opens.
    QStringList names;
    for (const Project& project : bindings_.userProjects())
        names.append(project.name);
    newProjectSheet_ = new NewProjectSheet(
        environment_.appState, [this](bool presented) { bindings_.setCreatingNewProject(presented); },
        [this](const QString& name, const QString& type) { handleCreateProject(name, type); },
        selectedTemplateType_, names, environment_.appState.pendingTemplateID().has_value(), this);
    newProjectSheet_->setWindowModality(Qt::WindowModal);
    // Returns at once instead of waiting for an answer; the outcome arrives later through the two
    // functions given to the sheet.
    newProjectSheet_->open();
    newProjectSheet_->activateWindow();
}

} // namespace tavrello
