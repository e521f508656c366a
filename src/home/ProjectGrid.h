#pragma once

#include "document/Project.h"

#include <QHash>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;

namespace tavrello {

class ProjectCard;

// Column layout of the home screen's grids: as many columns of at least 220 as fit with 20
// between them, each at most 280 wide, the whole centred.
struct GridGeometry {
    static constexpr int minimumColumnWidth = 220;
    static constexpr int maximumColumnWidth = 280;
    static constexpr int spacing = 20;

    int columns = 1;
    int columnWidth = minimumColumnWidth;
    int left = 0;

    static GridGeometry forWidth(int width);
    // The rectangle of the item at index, for items of one height.
    QRect cell(int index, int itemHeight) const;
    static int height(int itemCount, int columns, int itemHeight);
};

// A widget whose items of one height lie in the columns GridGeometry gives for its width; its
// height follows its width. Subclasses place the items whenever it is resized or shown.
class AdaptiveGrid : public QWidget {
    Q_OBJECT
public:
    explicit AdaptiveGrid(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    virtual int itemCount() const = 0;
    virtual int itemHeight() const = 0;
    virtual void layoutItems() = 0;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// A grid of project tiles keyed by project id. Tiles are built only when they come near the
// visible part of the scroll area that shows the grid, and are kept (with their open sheets
// and hover state) while their project stays in the list.
class ProjectGrid : public AdaptiveGrid {
    Q_OBJECT
public:
    using CardFactory = std::function<ProjectCard*(const Project& project, QWidget* parent)>;

    explicit ProjectGrid(CardFactory makeCard, QWidget* parent = nullptr);

    // Follows this scroll area's scrolling to build tiles as they come into view.
    void watch(QScrollArea* scrollArea);

    void setProjects(std::vector<Project> projects);
    const std::vector<Project>& projects() const { return projects_; }
    // The tile of a project, when it has been built.
    ProjectCard* cardFor(const QUuid& id) const { return cards_.value(id); }
    int builtCardCount() const { return int(cards_.size()); }

protected:
    int itemCount() const override { return int(projects_.size()); }
    int itemHeight() const override;
    void layoutItems() override;

private:
    CardFactory makeCard_;
    std::vector<Project> projects_;
    QHash<QUuid, ProjectCard*> cards_;
};

} // namespace tavrello
