/*
 * Stacks a title, a message panel and a grid row, and lets setProjects() show either the panel or
 * the grid. The grid is made by the caller and becomes a child of this widget through the layout.
 */
#include "ProjectSection.h"

#include "HomeStyle.h"
#include "ProjectGrid.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavrello {

ProjectSection::ProjectSection(const QString& title, ProjectGrid* grid, QWidget* parent)
    : QWidget(parent), grid_(grid) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->addWidget(HomeStyle::pageTitle(title, this));

    noResults_ = new QWidget(this);
    noResults_->setObjectName(QStringLiteral("no-results"));
    auto* noResultsLayout = new QVBoxLayout(noResults_);
    noResultsLayout->setContentsMargins(0, 40, 0, 0);
    noResultsLayout->setSpacing(16);
    auto* symbol = new QLabel(QStringLiteral("⌕"), noResults_);
    symbol->setFont(HomeStyle::largeTitle(font()));
    HomeStyle::followColor(symbol, QPalette::WindowText, HomeStyle::secondaryText);
    auto* headline = new QLabel(QStringLiteral("No results found"), noResults_);
    headline->setFont(HomeStyle::headline(font()));
    auto* hint = new QLabel(QStringLiteral("Try a different search term"), noResults_);
    hint->setFont(HomeStyle::subheadline(font()));
    HomeStyle::followColor(hint, QPalette::WindowText, HomeStyle::secondaryText);
    for (QLabel* label : {symbol, headline, hint}) {
        label->setAlignment(Qt::AlignCenter);
        noResultsLayout->addWidget(label);
    }
    noResults_->hide();
    layout->addWidget(noResults_);

    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(24, 8, 24, 0);
    gridRow->addWidget(grid_);
    layout->addLayout(gridRow);
    layout->addStretch();
}

void ProjectSection::setProjects(std::vector<Project> projects, const QString& searchText) {
    // Both conditions count: an empty list without a search text keeps the empty grid in place, as
    // there was no search to fail.
    const bool noResults = projects.empty() && !searchText.isEmpty();
    noResults_->setAccessibleName(QStringLiteral("No search results found for ") + searchText);
    noResults_->setVisible(noResults);
    grid_->setVisible(!noResults);
    // Passed on even when empty, so that the hidden grid drops the tiles of projects that are no
    // longer listed.
    grid_->setProjects(std::move(projects));
}

bool ProjectSection::isShowingNoResults() const {
    // Asks for the panel's own hidden flag; isVisible() would also be false while this section or
    // a parent of it is not shown.
    return !noResults_->isHidden();
}

} // namespace tavrello
