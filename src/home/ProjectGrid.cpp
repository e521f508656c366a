/*
 * Lays equal-height tiles out in centred columns and builds them lazily. GridGeometry turns a
 * width into columns and cells; AdaptiveGrid derives its height from that and asks for a new
 * layout when resized or shown; ProjectGrid also lays out when a watched scroll bar moves or the
 * list is replaced. The list order decides a tile's cell, while a hash by project id keeps built
 * tiles across new lists.
 */
#include "ProjectGrid.h"

#include "ProjectCard.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

namespace tavrello {

GridGeometry GridGeometry::forWidth(int width) {
    GridGeometry g;
    // One spacing is added to the width because n columns have only n - 1 gaps: 700 gives 720 /
    // 240 = 3 columns of 220. At 660 there are 2, capped from 320 to 280, which leaves 80 and so a
    // left margin of 40.
    g.columns = std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
    const int available = (width - (g.columns - 1) * spacing) / g.columns;
    g.columnWidth = std::clamp(available, 1, maximumColumnWidth);
    const int used = g.columns * g.columnWidth + (g.columns - 1) * spacing;
    g.left = std::max(0, (width - used) / 2);
    return g;
}

QRect GridGeometry::cell(int index, int itemHeight) const {
    const int row = index / columns;
    const int column = index % columns;
    return {left + column * (columnWidth + spacing), row * (itemHeight + spacing), columnWidth, itemHeight};
}

int GridGeometry::height(int itemCount, int columns, int itemHeight) {
    if (itemCount <= 0)
        return 0;
    // Rounds up, so 7 items in 3 columns take 9 / 3 = 3 rows with 2 gaps; columns must be at least
    // 1, as forWidth() ensures.
    const int rows = (itemCount + columns - 1) / columns;
    return rows * itemHeight + (rows - 1) * spacing;
}

AdaptiveGrid::AdaptiveGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int AdaptiveGrid::heightForWidth(int width) const {
    return GridGeometry::height(itemCount(), GridGeometry::forWidth(width).columns, itemHeight());
}

QSize AdaptiveGrid::sizeHint() const {
    return {GridGeometry::minimumColumnWidth,
            heightForWidth(width() > 0 ? width() : GridGeometry::minimumColumnWidth)};
}

void AdaptiveGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutItems();
}

void AdaptiveGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutItems();
}

ProjectGrid::ProjectGrid(CardFactory makeCard, QWidget* parent)
    : AdaptiveGrid(parent), makeCard_(std::move(makeCard)) {}

void ProjectGrid::watch(QScrollArea* scrollArea) {
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProjectGrid::layoutItems);
}

int ProjectGrid::itemHeight() const {
    return ProjectCard::tileHeight(font());
}

void ProjectGrid::setProjects(std::vector<Project> projects) {
    projects_ = std::move(projects);
    QSet<QUuid> present;
    for (const Project& project : projects_)
        present.insert(project.id);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        // The tile may be inside one of its own callbacks (a confirmed delete): let it return.
        it.value()->hide();
        it.value()->deleteLater();
        it = cards_.erase(it);
    }
    for (const Project& project : projects_)
        if (ProjectCard* card = cards_.value(project.id))
            card->setProject(project);
    // The item count decides the height, so the parent layout must ask again; the explicit pass
    // covers a new list that leaves the size unchanged and so brings no resize event.
    updateGeometry();
    layoutItems();
}

void ProjectGrid::layoutItems() {
    const GridGeometry geometry = GridGeometry::forWidth(width());
    const int height = itemHeight();
    // Build what is visible and one screen around it.
    QRect wanted;
    if (isVisible()) {
        const QRect visible = visibleRegion().boundingRect();
        if (!visible.isEmpty())
            wanted = visible.adjusted(0, -visible.height(), 0, visible.height());
    }
    for (int i = 0; i < int(projects_.size()); ++i) {
        const QRect cell = geometry.cell(i, height);
        ProjectCard* card = cards_.value(projects_[i].id);
        // Only missing tiles near the view are built; those already built are moved even when far
        // outside it, since their index or the column width may have changed.
        if (!card && wanted.intersects(cell) && makeCard_) {
            card = makeCard_(projects_[i], this);
            cards_.insert(projects_[i].id, card);
            card->show();
        }
        if (card)
            card->setGeometry(cell);
    }
}

} // namespace tavrello
