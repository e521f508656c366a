/*
 * Shows a plain home page with a status line, the recent projects and two buttons. It keeps no
 * project data of its own: user actions on projects go to ProjectLists, and either of that
 * object's two signals makes sync refill the page from it. Row positions in the list match
 * positions in recentProjects(), and opening a project depends on that.
 */
#include "app/ScreenPlaceholders.h"

#include "app/ProjectLists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrello {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // Scales the default size, so 10 points become 18.
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

} // namespace

HomePlaceholderView::HomePlaceholderView(ProjectLists& lists, std::function<void()> showPreferences,
                                         QWidget* parent)
    : QWidget(parent), lists_(lists) {
    setObjectName(QStringLiteral("home-placeholder"));
    // A plain child widget does not paint its background by default; this fills it with the
    // palette's colour.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(12);
    column->addWidget(heading(tr("Tavrello"), this));
    column->addWidget(caption(tr("Home screen placeholder: the project browser is not built yet. "
                                 "Double-click a recent project to open it."),
                              this));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("home-status-message"));
    column->addWidget(status_);
    recent_ = new QListWidget(this);
    recent_->setObjectName(QStringLiteral("home-recent-projects"));
    column->addWidget(recent_, 1);
    auto* buttons = new QHBoxLayout;
    auto* newDesign = new QPushButton(tr("New Design"), this);
    newDesign->setObjectName(QStringLiteral("home-new-design"));
    auto* preferences = new QPushButton(tr("&Preferences…"), this);
    preferences->setObjectName(QStringLiteral("home-preferences"));
    buttons->addWidget(newDesign);
    buttons->addStretch(1);
    buttons->addWidget(preferences);
    column->addLayout(buttons);

    connect(newDesign, &QPushButton::clicked, this,
            [this] { lists_.createNewProject(QStringLiteral("Untitled"), QStringLiteral("Design")); });
    // The function is captured by copy because the constructor's parameter is gone by the time of
    // a click. It may be empty, and then the button does nothing.
    connect(preferences, &QPushButton::clicked, this, [showPreferences] {
        if (showPreferences)
            showPreferences();
    });
    // The row is the index into recentProjects(): row 2 opens the third project. The check covers
    // -1, which row() gives for an item not in the list, and a row past the end. The item serves
    // only to find the row, as a refill deletes it.
    connect(recent_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = recent_->row(item);
        if (row >= 0 && std::size_t(row) < lists_.recentProjects().size())
            lists_.selectProject(lists_.recentProjects()[std::size_t(row)]);
    });
    connect(&lists_, &ProjectLists::listsChanged, this, &HomePlaceholderView::sync);
    connect(&lists_, &ProjectLists::statusMessageChanged, this, &HomePlaceholderView::sync);
    sync();
}

// Every refill deletes the old items, and the selection goes with them. One row is added per
// project, in order and without skipping any, or activation would open the wrong one. The star is
// part of the displayed text only, so a starred "Demo" reads "★ Demo" and the row text is not a
// reliable project name.
void HomePlaceholderView::sync() {
    status_->setText(lists_.statusMessage());
    recent_->clear();
    for (const Project& project : lists_.recentProjects())
        recent_->addItem((project.isStarred ? QStringLiteral("★ ") : QString()) + project.name);
}

} // namespace tavrello
