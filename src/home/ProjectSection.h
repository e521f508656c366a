#pragma once

#include "document/Project.h"

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QScrollArea;

namespace tavrello {

class ProjectGrid;

// One project page of the home screen: its title over a grid of tiles, or, when a search
// finds nothing, the no-results state.
class ProjectSection : public QWidget {
    Q_OBJECT
public:
    ProjectSection(const QString& title, ProjectGrid* grid, QWidget* parent = nullptr);

    // Shows the projects; an empty list with a search text shows the no-results state.
    void setProjects(std::vector<Project> projects, const QString& searchText);

    ProjectGrid* grid() const { return grid_; }
    bool isShowingNoResults() const;

private:
    ProjectGrid* grid_ = nullptr;
    QWidget* noResults_ = nullptr;
};

} // namespace tavrello
