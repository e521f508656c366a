/*
 * Shows one project as a tile and turns mouse, keyboard and menu input into the clicked signal or
 * one of three callbacks for star, rename and delete. The tile holds its own copy of the project
 * and leaves it unchanged when it reports; the new state arrives through setProject, after which
 * refresh brings texts, thumbnail and star up to date. Popover, sheet, alert and menu are children
 * opened without blocking, so their results come back through signal handlers, and each pointer to
 * one is cleared when it closes. Hover and popover state together decide which overlay is shown.
 */
#include "ProjectCard.h"

#include "HomeStyle.h"
#include "PlaceholderView.h"
#include "symbols/PaletteFollower.h"
#include "symbols/RoundedCorner.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrello {

namespace {

// Used both to build the thumbnail area and to compute tileHeight, so a change here reaches the
// two together.
constexpr int thumbnailHeight = 140;
constexpr int cornerRadius = 8;
// The strip at the bottom of the tile that the layout leaves free for the shadow. It belongs to
// the widget's height but not to the visible card, which is why the focus ring is shortened by it.
constexpr int shadowMargin = 4;

// A panel filled with one colour whose chosen corners are rounded; optionally a second,
// translucent colour over it (the empty thumbnail).
class CornerPanel : public QWidget {
public:
    CornerPanel(QColor fill, RectCorner corners, QWidget* parent)
        : QWidget(parent), fill_(fill), corners_(corners) {}
    void setOverlay(std::optional<QColor> overlay) {
        overlay_ = overlay;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The clip rounds both the fill and the overlay, and leaves the corners outside it
        // unpainted, so what lies behind the panel shows there.
        painter.setClipPath(RoundedCorner{cornerRadius, corners_}.path(QRectF(rect())));
        painter.fillRect(rect(), fill_);
        if (overlay_)
            painter.fillRect(rect(), *overlay_);
    }

private:
    QColor fill_;
    RectCorner corners_;
    std::optional<QColor> overlay_;
};

// The keyboard focus of a tile: an outline in the highlight colour over the whole tile. It
// takes no pointer input.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* card) : QWidget(card) {
        setObjectName(QStringLiteral("project-focus-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.setBrush(Qt::NoBrush);
        // The pen is 3 wide and is centred on the outline, so insetting by half of that, 1.5,
        // keeps the whole stroke inside the widget instead of having its outer half cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), cornerRadius, cornerRadius);
    }
};

QString circleButtonStyle(const QPalette& palette, const QColor& foreground) {
    QColor background = HomeStyle::windowBackground(palette);
    background.setAlphaF(0.8);
    // The background is written with its alpha (HexArgb), since the plain name of a colour drops
    // it and the button would become opaque. The radius of 14 is half of the 28 that the badge and
    // buttons measure, which makes them circles.
    return QStringLiteral("color: %1; background: %2; border: none; border-radius: 14px; padding: 0px;")
        .arg(foreground.name(), background.name(QColor::HexArgb));
}

} // namespace

// Builds the child widgets once, with no project data in the labels yet; refresh fills them in at
// the end and is used again for later changes. Any of the three callbacks may be empty, as each is
// tested before it is called.
ProjectCard::ProjectCard(const Project& project, ProjectAction onDeleteProject, RenameAction onRenameProject,
                         ProjectAction onToggleStar, QWidget* parent)
    : QWidget(parent), project_(project), onDeleteProject_(std::move(onDeleteProject)),
      onRenameProject_(std::move(onRenameProject)), onToggleStar_(std::move(onToggleStar)) {
    setObjectName(QStringLiteral("project-card-") + project.id.toString(QUuid::WithoutBraces).toUpper());
    setAccessibleDescription(QStringLiteral(
        "Click or press Enter to open project. Use option menu to access delete functionality."));
    setAttribute(Qt::WA_Hover);
    // Tab reaches the tile and Return opens it, as a click does.
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, shadowMargin);
    layout->setSpacing(0);

    auto* thumbnail =
        new CornerPanel(QColor(Qt::darkGray), {RectCorner::topLeft(), RectCorner::topRight()}, this);
    thumbnailArea_ = thumbnail;
    thumbnailArea_->setObjectName(QStringLiteral("project-thumbnail-area"));
    thumbnailArea_->setFixedHeight(thumbnailHeight);
    auto* thumbLayout = new QVBoxLayout(thumbnailArea_);
    thumbLayout->setContentsMargins(0, 0, 0, 0);
    placeholder_ = new PlaceholderView(QString(), thumbnailArea_);
    placeholder_->setObjectName(QStringLiteral("project-thumbnail"));
    placeholder_->setShape(RoundedCorner{cornerRadius, {RectCorner::topLeft(), RectCorner::topRight()}});
    // The placeholder covers the thumbnail area, so without this it would be the first to receive
    // presses meant for the tile.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumbLayout->addWidget(placeholder_);
    layout->addWidget(thumbnailArea_);

    auto* textArea = new CornerPanel(HomeStyle::controlBackground(palette()),
                                     {RectCorner::bottomLeft(), RectCorner::bottomRight()}, this);
    auto* textLayout = new QVBoxLayout(textArea);
    textLayout->setContentsMargins(12, 12, 12, 12);
    textLayout->setSpacing(4);
    nameLabel_ = new QLabel(textArea);
    nameLabel_->setObjectName(QStringLiteral("project-name"));
    nameLabel_->setFont(HomeStyle::headline(font()));
    // A project name is free text. Plain format shows a name such as "<b>Plan</b>" as typed
    // instead of reading it as markup.
    nameLabel_->setTextFormat(Qt::PlainText);
    textLayout->addWidget(nameLabel_);

    // The row is a widget of its own, not just a layout, so that one accessible name, set in
    // refresh, can describe the date and its two glyphs together.
    dateRow_ = new QWidget(textArea);
    dateRow_->setObjectName(QStringLiteral("project-date-row"));
    auto* dateLayout = new QHBoxLayout(dateRow_);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    const QFont captionFont = HomeStyle::caption(font());
    auto* clock = new QLabel(QStringLiteral("◷"), dateRow_);
    dateLabel_ = new QLabel(dateRow_);
    dateLabel_->setObjectName(QStringLiteral("project-date"));
    auto* person = new QLabel(QStringLiteral("☻"), dateRow_);
    for (QLabel* label : {clock, dateLabel_, person}) {
        label->setFont(captionFont);
        HomeStyle::followColor(label, QPalette::WindowText, HomeStyle::secondaryText);
    }
    dateLayout->addWidget(clock);
    dateLayout->addWidget(dateLabel_);
    dateLayout->addStretch();
    dateLayout->addWidget(person);
    textLayout->addWidget(dateRow_);
    layout->addWidget(textArea);

    // The overlay: a star badge at rest, the control row while hovered or while the options
    // popover is open; both centred at the top of the tile.
    starBadge_ = new QLabel(QStringLiteral("★"), this);
    starBadge_->setObjectName(QStringLiteral("project-star-badge"));
    starBadge_->setAlignment(Qt::AlignCenter);
    starBadge_->setFixedSize(28, 28);

    controlRow_ = new QWidget(this);
    controlRow_->setObjectName(QStringLiteral("project-control-row"));
    auto* controlLayout = new QHBoxLayout(controlRow_);
    controlLayout->setContentsMargins(8, 8, 8, 8);
    starButton_ = new QToolButton(controlRow_);
    starButton_->setObjectName(QStringLiteral("project-star-button"));
    starButton_->setFixedSize(28, 28);
    connect(starButton_, &QToolButton::clicked, this, &ProjectCard::toggleStar);
    optionsButton_ = new QToolButton(controlRow_);
    optionsButton_->setObjectName(QStringLiteral("project-options-button"));
    optionsButton_->setText(QStringLiteral("⋯"));
    optionsButton_->setFixedSize(28, 28);
    optionsButton_->setAccessibleName(QStringLiteral("Project options"));
    optionsButton_->setAccessibleDescription(QStringLiteral("Show options including delete"));
    optionsButton_->setCursor(Qt::PointingHandCursor);
    connect(optionsButton_, &QToolButton::clicked, this,
            [this] { setShowingOptionsMenu(!showingOptionsMenu_); });
    controlLayout->addWidget(starButton_);
    controlLayout->addWidget(optionsButton_);
    // The row is placed by hand and belongs to no layout of the tile, so it has to be given its
    // size here. updateOverlay needs that width to centre it.
    controlRow_->adjustSize();

    // This must come after all the widgets above exist, since it writes to the labels, the star
    // button and the overlay without testing them for null.
    refresh();
    followPalette(this, [this] { styleOverlayButtons(); });
}

// Rebuilds the three style sheets from the current palette and star state. It runs from refresh,
// because the star's colour depends on the project, and from the palette follower, because the
// colours are written into the sheets as fixed values.
void ProjectCard::styleOverlayButtons() {
    QColor yellow = HomeStyle::namedColor(QStringLiteral("yellow"));
    // The standard yellow is too light to be seen on a light window: a light appearance darkens it.
    if (palette().color(QPalette::Window).lightnessF() > 0.5)
        yellow = yellow.darker(200);
    const QColor text = palette().color(QPalette::WindowText);
    starBadge_->setStyleSheet(circleButtonStyle(palette(), yellow));
    optionsButton_->setStyleSheet(circleButtonStyle(palette(), text));
    starButton_->setStyleSheet(circleButtonStyle(palette(), project_.isStarred ? yellow : text));
}

ProjectCard::~ProjectCard() {
    // The popover and menus are children, freed in QWidget's destructor once this card's own
    // part is gone: their `destroyed` handlers must not run on the rest of it.
    for (QObject* child : children())
        disconnect(child, nullptr, this, nullptr);
}

// Adds up by hand what the constructor lays out: thumbnail, text margin, name, spacing, date row,
// text margin and shadow strip. With a headline 17 high and a caption 14 high that is 140 + 12 +
// 17 + 4 + 16 + 12 + 4 = 205, the date row counting as at least 16. A change to the margins or
// spacing there must be made here too.
int ProjectCard::tileHeight(const QFont& font) {
    const QFontMetrics headline(HomeStyle::headline(font));
    const QFontMetrics caption(HomeStyle::caption(font));
    return thumbnailHeight + 12 + headline.height() + 4 + std::max(caption.height(), 16) + 12 + shadowMargin;
}

// Only the tile itself is updated. A rename sheet that is already open keeps the text typed so
// far, and commitRename will compare that text with the name set here.
void ProjectCard::setProject(const Project& project) {
    project_ = project;
    refresh();
}

void ProjectCard::refresh() {
    setAccessibleName(project_.name + QStringLiteral(" project"));
    nameLabel_->setText(project_.name);
    const QString date = HomeStyle::mediumDate(project_.lastModified.toQDateTime());
    dateLabel_->setText(date);
    dateRow_->setAccessibleName(QStringLiteral("Last modified ") + date);

    // The cast holds because the constructor creates thumbnailArea_ as a CornerPanel; a different
    // widget there would make it undefined behaviour.
    auto* thumbnail = static_cast<CornerPanel*>(thumbnailArea_);
    // Without a thumbnail key the dark panel is shown with a translucent gray over it and the
    // placeholder is hidden. With a key the overlay has to be removed again, as the same tile may
    // go from one state to the other.
    if (project_.thumbnail.isEmpty()) {
        QColor gray = HomeStyle::namedColor(QStringLiteral("gray"));
        gray.setAlphaF(0.2);
        thumbnail->setOverlay(gray);
        placeholder_->hide();
    } else {
        thumbnail->setOverlay(std::nullopt);
        placeholder_->setName(project_.thumbnail);
        placeholder_->show();
    }

    const bool starred = project_.isStarred;
    starButton_->setText(starred ? QStringLiteral("★") : QStringLiteral("☆"));
    styleOverlayButtons();
    starButton_->setAccessibleName(starred ? QStringLiteral("Unstar project")
                                           : QStringLiteral("Star project"));
    starButton_->setAccessibleDescription(starred ? QStringLiteral("Remove from starred projects")
                                                  : QStringLiteral("Add to starred projects"));
    updateOverlay();
}

// Shows either the badge or the control row, never both, and neither on an unstarred tile at rest.
// Both are positioned by hand, so this also runs on each resize: on a tile 200 wide the 28-wide
// badge goes to x = (200 - 28) / 2 = 86.
void ProjectCard::updateOverlay() {
    const bool controls = isHovered_ || showingOptionsMenu_;
    starBadge_->setVisible(project_.isStarred && !controls);
    controlRow_->setVisible(controls);
    const int cardWidth = width();
    starBadge_->move((cardWidth - starBadge_->width()) / 2, 8);
    controlRow_->move((cardWidth - controlRow_->width()) / 2, 0);
    // The focus ring is a sibling that is created later and raised when it appears, so the overlay
    // is brought back to the front here.
    starBadge_->raise();
    controlRow_->raise();
}

void ProjectCard::setHovered(bool hovered) {
    if (hovered == isHovered_)
        return;
    isHovered_ = hovered;
    updateOverlay();
}

// Opens or closes the popover and keeps showingOptionsMenu_ in step with it. The flag also holds
// the control row in view while the pointer is over the popover and no longer over the tile.
// Asking for the state already in force does nothing, so no second popover is made.
void ProjectCard::setShowingOptionsMenu(bool showing) {
    if (showing == showingOptionsMenu_)
        return;
    showingOptionsMenu_ = showing;
    if (showing) {
        // The Popup flag makes it a top-level window that closes on a click outside it. As it is
        // deleted on close, the destroyed signal below is how the tile learns of such a dismissal.
        optionsPopover_ = new QFrame(this, Qt::Popup);
        optionsPopover_->setObjectName(QStringLiteral("project-options-popover"));
        optionsPopover_->setAttribute(Qt::WA_DeleteOnClose);
        optionsPopover_->setFrameShape(QFrame::StyledPanel);
        optionsPopover_->setFixedWidth(200);
        auto* layout = new QVBoxLayout(optionsPopover_);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(8);
        auto makeItem = [this, layout](const QString& id, const QString& text, const QString& tip) {
            auto* button = new QPushButton(text, optionsPopover_);
            button->setObjectName(id);
            button->setToolTip(tip);
            button->setFlat(true);
            button->setAutoDefault(false);
            button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
            layout->addWidget(button);
            return button;
        };
        QPushButton* rename = makeItem(QStringLiteral("rename-project"), QStringLiteral("✎  Rename Project"),
                                       QStringLiteral("Rename this project"));
        auto* divider = new QFrame(optionsPopover_);
        divider->setFrameShape(QFrame::HLine);
        layout->addWidget(divider);
        QPushButton* remove =
            makeItem(QStringLiteral("delete-project"), QStringLiteral("🗑  Delete Project"),
                     QStringLiteral("Delete this project"));
        HomeStyle::setColor(remove, QPalette::ButtonText, HomeStyle::namedColor(QStringLiteral("red")));
        // Both items close the popover before opening their dialog, so the two are not on screen
        // together.
        connect(rename, &QPushButton::clicked, this, [this] {
            setShowingOptionsMenu(false);
            showRenameDialog();
        });
        connect(remove, &QPushButton::clicked, this, [this] {
            setShowingOptionsMenu(false);
            showDeleteConfirmation();
        });
        // A click elsewhere closes the popover; that is its dismissal.
        connect(optionsPopover_, &QObject::destroyed, this, [this](QObject* gone) {
            // Tells a dismissal from a close the tile asked for: the latter has already cleared
            // optionsPopover_, so its late destruction does not match and cannot reset the state
            // of a popover opened since.
            if (gone != optionsPopover_)
                return;
            optionsPopover_ = nullptr;
            if (showingOptionsMenu_) {
                showingOptionsMenu_ = false;
                updateOverlay();
            }
        });
        optionsPopover_->adjustSize();
        // The popover is centred under the button with a gap of 4. For a button 28 wide and a
        // popover 200 wide, its left edge lies 14 - 100 = -86 from the button's left edge.
        const QPoint below = optionsButton_->mapToGlobal(QPoint(0, optionsButton_->height()));
        optionsPopover_->move(below.x() + optionsButton_->width() / 2 - optionsPopover_->width() / 2,
                              below.y() + 4);
        optionsPopover_->show();
    } else if (optionsPopover_) {
        // The member is cleared before close so that the destroyed handler ignores this popover.
        QFrame* popover = optionsPopover_;
        optionsPopover_ = nullptr;
        popover->close();
    }
    updateOverlay();
}

void ProjectCard::toggleStar() {
    // Copies: the owner may hand this tile its updated project while the callback runs.
    const Project shown = project_;
    if (onToggleStar_)
        onToggleStar_(shown);
}

// Reached from both the popover and the context menu. If the sheet is already open, no second one
// is made; its field just goes back to the project's current name.
void ProjectCard::showRenameDialog() {
    newProjectName_ = project_.name;
    if (renameSheet_) {
        renameField_->setText(newProjectName_);
        return;
    }
    renameSheet_ = new QDialog(this);
    renameSheet_->setObjectName(QStringLiteral("rename-sheet"));
    renameSheet_->setWindowTitle(QStringLiteral("Rename Project"));
    renameSheet_->setWindowModality(Qt::WindowModal);
    renameSheet_->setFixedSize(400, 150);
    auto* layout = new QVBoxLayout(renameSheet_);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    auto* title = new QLabel(QStringLiteral("Rename Project"), renameSheet_);
    title->setFont(HomeStyle::headline(font()));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    renameField_ = new QLineEdit(renameSheet_);
    renameField_->setObjectName(QStringLiteral("rename-project-field"));
    renameField_->setPlaceholderText(QStringLiteral("Project Name"));
    renameField_->setFixedWidth(300);
    renameField_->setText(newProjectName_);
    layout->addWidget(renameField_, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), renameSheet_);
    cancel->setObjectName(QStringLiteral("rename-cancel"));
    cancel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape));
    auto* rename = new QPushButton(QStringLiteral("Rename"), renameSheet_);
    rename->setObjectName(QStringLiteral("rename-confirm"));
    rename->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // The field received its text before textChanged was connected, so the button's first state
    // must be set here; later edits go through the handler below.
    rename->setEnabled(!newProjectName_.isEmpty());
    // Return in the field does nothing: no button is the default.
    for (QPushButton* button : {cancel, rename})
        button->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(rename);
    row->addStretch();
    layout->addLayout(row);

    connect(renameField_, &QLineEdit::textChanged, this, [this, rename](const QString& text) {
        newProjectName_ = text;
        rename->setEnabled(!text.isEmpty());
    });
    connect(cancel, &QPushButton::clicked, this, &ProjectCard::closeRenameDialog);
    connect(rename, &QPushButton::clicked, this, &ProjectCard::commitRename);
    // Escape and the window's close button close the sheet too.
    connect(renameSheet_, &QDialog::rejected, this, &ProjectCard::closeRenameDialog);
    // open returns at once, so nothing is known of the outcome here; the connections above carry
    // it on to commitRename or closeRenameDialog.
    renameSheet_->open();
    renameSheet_->activateWindow();
    // The field does not keep the keyboard focus once the sheet has settled.
    QTimer::singleShot(500, renameField_, [field = renameField_] { field->clearFocus(); });
}

// May be called more than once for the same sheet: the members are cleared first, so a repeated
// call returns at the test. Deletion is deferred because this usually runs inside a signal from
// the sheet or one of its buttons, which must outlive the handler.
void ProjectCard::closeRenameDialog() {
    if (!renameSheet_)
        return;
    QDialog* sheet = renameSheet_;
    renameSheet_ = nullptr;
    renameField_ = nullptr;
    sheet->hide();
    sheet->deleteLater();
}

// Takes copies and decides whether to report before the sheet is closed, then calls the owner
// last, so that whatever the owner does finds no rename sheet still registered.
void ProjectCard::commitRename() {
    const QString name = newProjectName_; // exactly as typed
    const Project shown = project_;
    // An unchanged name closes the sheet silently. The comparison is exact, so "Plan" changed to
    // "plan" or to "Plan " with a trailing space counts as a rename.
    const bool report = !name.isEmpty() && name != shown.name && onRenameProject_;
    closeRenameDialog();
    if (report)
        onRenameProject_(shown, name);
}

// While an alert is open a further request is ignored, so one tile cannot stack several
// confirmations.
void ProjectCard::showDeleteConfirmation() {
    if (deleteAlert_)
        return;
    deleteAlert_ = new QMessageBox(this);
    deleteAlert_->setObjectName(QStringLiteral("delete-project-alert"));
    deleteAlert_->setIcon(QMessageBox::Warning);
    deleteAlert_->setWindowTitle(QStringLiteral("Delete Project"));
    deleteAlert_->setText(QStringLiteral("Delete Project"));
    deleteAlert_->setInformativeText(QStringLiteral("Are you sure you want to delete \"") + project_.name +
                                     QStringLiteral("\"? This action cannot be undone."));
    deleteAlert_->setTextFormat(Qt::PlainText);
    QPushButton* remove = deleteAlert_->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delete-project-confirm"));
    QPushButton* cancel = deleteAlert_->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("delete-project-cancel"));
    // Return then answers with Cancel, and deleting takes a deliberate choice of the other button.
    deleteAlert_->setDefaultButton(cancel);
    deleteAlert_->setWindowModality(Qt::WindowModal);
    QMessageBox* alert = deleteAlert_;
    // Every way of closing the alert arrives here, but only the Delete button leads on to the
    // deletion. The alert is captured as a local pointer because the member is cleared first;
    // deleteLater merely schedules its end, so clickedButton can still be asked afterwards.
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        if (deleteAlert_ == alert)
            deleteAlert_ = nullptr;
        alert->deleteLater();
        if (alert->clickedButton() == remove)
            confirmDelete();
    });
    deleteAlert_->open();
}

// The tile neither removes the project nor hides itself; it hands a copy to the owner and leaves
// both to it.
void ProjectCard::confirmDelete() {
    const Project shown = project_;
    if (onDeleteProject_)
        onDeleteProject_(shown);
}

void ProjectCard::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void ProjectCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void ProjectCard::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Not every release is a click: HomeStyle::isTap decides, given the event and this tile.
    if (HomeStyle::isTap(event, this))
        emit clicked(project_);
}

void ProjectCard::contextMenuEvent(QContextMenuEvent* event) {
    // A menu left from an earlier request is scheduled for deletion before the member is pointed
    // at the new one.
    if (contextMenu_)
        contextMenu_->deleteLater();
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("project-context-menu"));
    contextMenu_->setAttribute(Qt::WA_DeleteOnClose);
    const bool starred = project_.isStarred;
    QAction* star =
        contextMenu_->addAction(starred ? QStringLiteral("Unstar Project") : QStringLiteral("Star Project"));
    star->setObjectName(QStringLiteral("context-star"));
    star->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* rename = contextMenu_->addAction(QStringLiteral("Rename Project"));
    rename->setObjectName(QStringLiteral("context-rename"));
    rename->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QAction* remove = contextMenu_->addAction(QStringLiteral("Delete Project"));
    remove->setObjectName(QStringLiteral("context-delete"));
    remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The menu's star gives no feedback of its own; it only reports.
    connect(star, &QAction::triggered, this, [this] {
        const Project shown = project_;
        if (onToggleStar_)
            onToggleStar_(shown);
    });
    // Rename and delete go through the same dialogs as the popover's items, so their guards
    // against a second sheet or alert hold here too.
    connect(rename, &QAction::triggered, this, &ProjectCard::showRenameDialog);
    connect(remove, &QAction::triggered, this, &ProjectCard::showDeleteConfirmation);
    connect(contextMenu_, &QObject::destroyed, this, [this](QObject* gone) {
        // An earlier menu may be destroyed only after its successor was stored. The comparison
        // keeps that late signal from clearing the pointer to the new menu.
        if (gone == contextMenu_)
            contextMenu_ = nullptr;
    });
    // popup does not wait for a choice, so the actions above report through their connections
    // after this handler has returned.
    contextMenu_->popup(event->globalPos());
    event->accept();
}

void ProjectCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The badge and control row have no layout to move them, so they are centred again for the new
    // width.
    updateOverlay();
    if (focusRing_)
        focusRing_->setGeometry(0, 0, width(), height() - shadowMargin);
}

void ProjectCard::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad carries the keypad modifier, which is masked out so that it
    // opens the project like Return. With any other modifier, such as Ctrl+Return, the key goes to
    // the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        emit clicked(project_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProjectCard::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring is created on the first focus, so tiles that never receive it carry no extra
    // widget. It needs its geometry at once, since resizeEvent only adjusts a ring that already
    // exists.
    if (!focusRing_) {
        focusRing_ = new FocusRing(this);
        focusRing_->setGeometry(0, 0, width(), height() - shadowMargin);
    }
    focusRing_->show();
    focusRing_->raise();
}

void ProjectCard::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (focusRing_)
        focusRing_->hide();
}

void ProjectCard::paintEvent(QPaintEvent*) {
    // A soft shadow under the card, 2 below it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow is the window text colour at a tenth of its strength, so it changes with the
    // palette instead of being a fixed black.
    QColor shadow = palette().color(QPalette::WindowText);
    shadow.setAlphaF(0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    // The top is inset by 2 while the bottom reaches the widget's edge. The panels cover
    // everything above the free strip of 4, so only that lower edge shows as a shadow.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 2.0, -0.5, 0.0), cornerRadius, cornerRadius);
}

} // namespace tavrello
