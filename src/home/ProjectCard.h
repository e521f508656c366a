#pragma once

#include "document/Project.h"

#include <QWidget>
#include <functional>

class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;
class QToolButton;

namespace tavrello {

class PlaceholderView;

// The tile of one saved project: thumbnail, name and date of the last change. Hovering shows
// a star toggle and an options button (rename, delete); a context menu offers the same. The
// tile never changes its project: every action goes out through a callback with the project
// value it shows, and its owner hands it the updated value through setProject().
class ProjectCard : public QWidget {
    Q_OBJECT
public:
    using ProjectAction = std::function<void(const Project&)>;
    using RenameAction = std::function<void(const Project&, const QString&)>;

    // onRenameProject and onToggleStar may be empty: their actions then only close what
    // they opened.
    ProjectCard(const Project& project, ProjectAction onDeleteProject, RenameAction onRenameProject,
                ProjectAction onToggleStar, QWidget* parent = nullptr);
    ~ProjectCard() override;

    const Project& project() const { return project_; }
    // Shows the updated project; the tile's own state (hover, open sheets) stays.
    void setProject(const Project& project);

    bool isHovered() const { return isHovered_; }
    bool showingOptionsMenu() const { return showingOptionsMenu_; }
    bool showingRenameDialog() const { return renameSheet_ != nullptr; }
    bool showingDeleteConfirmation() const { return deleteAlert_ != nullptr; }

    // The height a tile takes in a grid, for a widget font.
    static int tileHeight(const QFont& font);

    // Star button: reports the project to onToggleStar when there is one.
    void toggleStar();
    // Opens the rename sheet, its field holding the current name.
    void showRenameDialog();
    // Opens the delete confirmation.
    void showDeleteConfirmation();
    // The rename sheet's "Rename": reports a non-empty name that differs from the current
    // one (exactly, as typed), then closes the sheet in every case.
    void commitRename();
    // The delete alert's "Delete".
    void confirmDelete();

signals:
    // A single click on the tile outside its buttons, or Return while it has the focus: the
    // owner opens the project.
    void clicked(const tavrello::Project& project);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);
    void setShowingOptionsMenu(bool showing);
    void refresh();
    // The star badge and the control row's buttons: round, in the window colour, drawn anew in a
    // new appearance.
    void styleOverlayButtons();
    void updateOverlay();
    void closeRenameDialog();

    Project project_;
    ProjectAction onDeleteProject_;
    RenameAction onRenameProject_;
    ProjectAction onToggleStar_;
    bool isHovered_ = false;
    bool showingOptionsMenu_ = false;
    QString newProjectName_;

    QWidget* thumbnailArea_ = nullptr;
    PlaceholderView* placeholder_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    QWidget* dateRow_ = nullptr;
    QLabel* starBadge_ = nullptr;
    QWidget* controlRow_ = nullptr;
    QToolButton* starButton_ = nullptr;
    QToolButton* optionsButton_ = nullptr;
    QFrame* optionsPopover_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    QMessageBox* deleteAlert_ = nullptr;
    QDialog* renameSheet_ = nullptr;
    QLineEdit* renameField_ = nullptr;
    QWidget* focusRing_ = nullptr;
};

} // namespace tavrello
