/*
 * Builds four plain Qt panels for a canvas editor: a top bar, a tool picker, an element inspector
 * and an animation timeline. The first three leave the work to their owner: user input goes out
 * through std::function members, which are tested for being empty before a call, and state comes
 * back in through setters that do not fire those callbacks. The inspector also keeps a copy of the
 * element it was last given and builds its edits from it. The timeline instead talks to the
 * animation controller directly and redraws itself from the controller's signals.
 */
#include "canvas_views/InterimEditorPanels.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace tavrello {

// ---------------------------------------------------------------------------------------
// Top bar

InterimCanvasTopBar::InterimCanvasTopBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvas-top-bar"));
    setAccessibleName(QStringLiteral("Design Canvas Navigation Bar"));
    // The layout has to exist first: addButton and addToggle append to layout(), so the order of
    // the calls below is the order on screen.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    addButton(tr("Close"), QStringLiteral("top-bar-close"), &onClose);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("project-title"));
    QFont font = title_->font();
    font.setBold(true);
    title_->setFont(font);
    row->addWidget(title_);
    row->addStretch(1);
    addButton(tr("Open Project..."), QStringLiteral("top-bar-open"), &onOpenProject);
    addButton(tr("Save"), QStringLiteral("top-bar-save"), &onSave);
    addButton(tr("Save As..."), QStringLiteral("top-bar-save-as"), &onSaveAs);
    undo_ = addButton(tr("Undo"), QStringLiteral("top-bar-undo"), &onUndo);
    redo_ = addButton(tr("Redo"), QStringLiteral("top-bar-redo"), &onRedo);
    addButton(tr("Zoom Out"), QStringLiteral("top-bar-zoom-out"), &onZoomOut);
    addButton(tr("Zoom to 100%"), QStringLiteral("top-bar-zoom-reset"), &onZoomReset);
    addButton(tr("Zoom In"), QStringLiteral("top-bar-zoom-in"), &onZoomIn);
    // The View menu's keys: Control with "+" (or "="), "-" and "0".
    const struct {
        QList<QKeySequence> keys;
        std::function<void()>* target;
    } zoomKeys[] = {
        {{QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, &onZoomIn},
        {{QKeySequence(Qt::CTRL | Qt::Key_Minus)}, &onZoomOut},
        {{QKeySequence(Qt::CTRL | Qt::Key_0)}, &onZoomReset}};
    for (const auto& z : zoomKeys) {
        auto* action = new QAction(this);
        action->setShortcuts(z.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // Copies the pointer out, since zoomKeys is gone once the constructor returns while the
        // handler lives on.
        std::function<void()>* target = z.target;
        connect(action, &QAction::triggered, this, [target] {
            if (*target)
                (*target)();
        });
        // The shortcuts work only once the action is attached to a widget; window scope then lets
        // them fire wherever the focus is in the bar's window.
        addAction(action);
    }
    grid_ = addToggle(tr("Show Grid"), QStringLiteral("top-bar-grid"), &onShowGridChanged);
    rulers_ = addToggle(tr("Show Rulers"), QStringLiteral("top-bar-rulers"), &onShowRulersChanged);
    inspector_ = addToggle(tr("Inspector"), QStringLiteral("top-bar-inspector"), &onInspectorVisibleChanged);
    timeline_ = addToggle(tr("Timeline"), QStringLiteral("top-bar-timeline"), &onShowAnimationPreviewChanged);
}

// The click handler keeps the address of the callback member and reads it at each click, so the
// owner can assign or replace the callback after construction. For that reason target must point
// to a member of this bar, never to a temporary.
QToolButton* InterimCanvasTopBar::addButton(const QString& text, const QString& objectName,
                                            std::function<void()>* target) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setObjectName(objectName);
    connect(button, &QToolButton::clicked, this, [target] {
        if (*target)
            (*target)();
    });
    layout()->addWidget(button);
    return button;
}

// Reports through toggled, which setChecked also emits when the state changes, so the setters
// below have to block the button's signals.
QToolButton* InterimCanvasTopBar::addToggle(const QString& text, const QString& objectName,
                                            std::function<void(bool)>* target) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setObjectName(objectName);
    button->setCheckable(true);
    connect(button, &QToolButton::toggled, this, [target](bool on) {
        if (*target)
            (*target)(on);
    });
    layout()->addWidget(button);
    return button;
}

void InterimCanvasTopBar::setProjectName(const QString& name) {
    title_->setText(name);
}

// Blocks the button's signals so that showing the owner's state does not call onShowGridChanged
// and send the same value back. The next three setters do the same for their buttons.
void InterimCanvasTopBar::setShowGrid(bool show) {
    QSignalBlocker block(grid_);
    grid_->setChecked(show);
}

void InterimCanvasTopBar::setShowRulers(bool show) {
    QSignalBlocker block(rulers_);
    rulers_->setChecked(show);
}

void InterimCanvasTopBar::setInspectorVisible(bool visible) {
    QSignalBlocker block(inspector_);
    inspector_->setChecked(visible);
}

void InterimCanvasTopBar::setShowAnimationPreview(bool show) {
    QSignalBlocker block(timeline_);
    timeline_->setChecked(show);
}

// Needs no blocker: enabling or disabling a button emits neither clicked nor toggled.
void InterimCanvasTopBar::setUndoRedoAvailable(bool canUndo, bool canRedo) {
    undo_->setEnabled(canUndo);
    redo_->setEnabled(canRedo);
}

// ---------------------------------------------------------------------------------------
// Tool picker

InterimDesignToolbar::InterimDesignToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("design-toolbar"));
    setAccessibleName(QStringLiteral("Design Tools"));
    setAccessibleDescription(QStringLiteral("Select tools for creating and editing canvas elements"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    const struct {
        DesignTool tool;
        const char* label;
        const char* name;
    } tools[] = {{DesignTool::select, "Select && Move", "tool-select"},
                 {DesignTool::text, "Text", "tool-text"},
                 {DesignTool::rectangle, "Rectangle", "tool-rectangle"},
                 {DesignTool::ellipse, "Ellipse", "tool-ellipse"}};
    for (const auto& t : tools) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(t.label));
        button->setObjectName(QString::fromLatin1(t.name));
        button->setCheckable(true);
        const DesignTool tool = t.tool;
        // Qt has already flipped the checkable button when this runs, so a click on the current
        // tool would leave it unchecked; setSelectedTool puts the marks right before the owner is
        // told.
        connect(button, &QToolButton::clicked, this, [this, tool] {
            setSelectedTool(tool);
            if (onToolChosen)
                onToolChosen(tool);
        });
        row->addWidget(button);
        buttons_.push_back({tool, button});
    }
    row->addStretch(1);
    setSelectedTool(DesignTool::select);
}

// Checks the tool's button and unchecks the rest, which keeps the choice exclusive without a
// button group. A tool that has no button leaves them all unchecked. onToolChosen is not called,
// as it hangs on clicked, which setChecked does not emit.
void InterimDesignToolbar::setSelectedTool(DesignTool tool) {
    for (auto& [t, button] : buttons_)
        button->setChecked(t == tool);
}

// ---------------------------------------------------------------------------------------
// Inspector

InterimInspectorView::InterimInspectorView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inspector-panel"));
    setAccessibleName(QStringLiteral("Properties Inspector"));
    setAccessibleDescription(QStringLiteral("Adjust properties of the selected canvas element"));
    setFixedWidth(initialWidth);
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(tr("Properties"), this));
    header->addStretch(1);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("×"));
    close->setObjectName(QStringLiteral("inspector-close"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    header->addWidget(close);
    column->addLayout(header);
    empty_ = new QLabel(tr("No element selected"), this);
    column->addWidget(empty_);
    fields_ = new QWidget(this);
    // The form has to be installed on fields_ before addNumber runs, which fetches it through
    // fields_->layout().
    auto* form = new QFormLayout(fields_);
    name_ = new QLineEdit(fields_);
    name_->setObjectName(QStringLiteral("inspector-name"));
    form->addRow(tr("Name"), name_);
    // Comes on Return or when the focus leaves, so a name is sent whole and not letter by letter.
    connect(name_, &QLineEdit::editingFinished, this, &InterimInspectorView::emitEdit);
    x_ = addNumber(tr("X"), QStringLiteral("inspector-x"), -100000, 100000);
    y_ = addNumber(tr("Y"), QStringLiteral("inspector-y"), -100000, 100000);
    w_ = addNumber(tr("Width"), QStringLiteral("inspector-width"), 1, 100000);
    h_ = addNumber(tr("Height"), QStringLiteral("inspector-height"), 1, 100000);
    rotation_ = addNumber(tr("Rotation"), QStringLiteral("inspector-rotation"), -3600, 3600);
    opacity_ = addNumber(tr("Opacity"), QStringLiteral("inspector-opacity"), 0, 1);
    // Opacity runs from 0 to 1, so the spin box's default step of 1 would jump from one end to the
    // other.
    opacity_->setSingleStep(0.05);
    aspectLock_ = new QCheckBox(tr("Lock aspect ratio"), fields_);
    aspectLock_->setObjectName(QStringLiteral("inspector-aspect-lock"));
    form->addRow(aspectLock_);
    connect(aspectLock_, &QCheckBox::toggled, this, &InterimInspectorView::emitEdit);
    column->addWidget(fields_);
    column->addStretch(1);
    // Starts with the hint shown and the fields hidden; until an element is set, emitEdit returns
    // at once.
    setElement(std::nullopt);
}

// Sets the range before connecting, because that can change the value: a new box holds 0, and the
// minimum of 1 used for width and height moves it to 1.
QDoubleSpinBox* InterimInspectorView::addNumber(const QString& label, const QString& objectName, double min,
                                                double max) {
    auto* box = new QDoubleSpinBox(fields_);
    box->setObjectName(objectName);
    box->setRange(min, max);
    box->setDecimals(2);
    static_cast<QFormLayout*>(fields_->layout())->addRow(label, box);
    connect(box, &QDoubleSpinBox::valueChanged, this, &InterimInspectorView::emitEdit);
    return box;
}

void InterimInspectorView::setElement(const std::optional<CanvasElement>& element) {
    element_ = element;
    // The setValue and setChecked calls below can run emitEdit at once through their signals.
    // Without this flag it would send an element with some fields new and others still from the
    // one shown before.
    updating_ = true;
    empty_->setVisible(!element);
    fields_->setVisible(element.has_value());
    if (element) {
        if (!name_->hasFocus())
            name_->setText(element->displayName);
        // The boxes round to two decimals and clamp to their range, so 10.126 is held as 10.13.
        x_->setValue(element->position.x());
        y_->setValue(element->position.y());
        w_->setValue(element->size.width());
        h_->setValue(element->size.height());
        rotation_->setValue(element->rotation);
        opacity_->setValue(element->opacity);
        aspectLock_->setChecked(element->isAspectRatioLocked);
    }
    updating_ = false;
}

// Shared by all the controls: reads every one of them, whichever changed, and passes on a whole
// element. element_ stays as it is, so later edits start from the same copy until setElement is
// called.
void InterimInspectorView::emitEdit() {
    if (updating_ || !element_)
        return;
    // Starting from the stored element keeps the properties that have no control here.
    CanvasElement edited = *element_;
    edited.displayName = name_->text();
    edited.position = QPointF(x_->value(), y_->value());
    edited.size = QSizeF(w_->value(), h_->value());
    edited.rotation = rotation_->value();
    edited.opacity = opacity_->value();
    edited.isAspectRatioLocked = aspectLock_->isChecked();
    if (onElementEdited)
        onElementEdited(edited);
}

// ---------------------------------------------------------------------------------------
// Timeline

InterimTimelinePanel::InterimTimelinePanel(AnimationController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller) {
    setObjectName(QStringLiteral("timeline-view"));
    setAccessibleName(QStringLiteral("Animation Timeline"));
    setAccessibleDescription(QStringLiteral("Control animation playback and manage keyframes"));
    auto* row = new QHBoxLayout(this);
    play_ = new QPushButton(this);
    play_->setObjectName(QStringLiteral("timeline-play"));
    scrubber_ = new QSlider(Qt::Horizontal, this);
    scrubber_->setObjectName(QStringLiteral("timeline-scrubber"));
    scrubber_->setRange(0, 1000);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("timeline-time"));
    row->addWidget(play_);
    row->addWidget(scrubber_, 1);
    row->addWidget(time_);
    connect(play_, &QPushButton::clicked, this, [this] {
        // The panel does not own the controller; the QPointer turns null if the controller is
        // destroyed first.
        if (!controller_)
            return;
        if (controller_->isPlaying())
            controller_->pause();
        else
            controller_->play();
    });
    // sliderMoved comes from dragging and not from setValue, so refresh can move the handle
    // without causing a seek. With a duration of 4 s, position 250 seeks to 4 * 250 / 1000 = 1 s.
    connect(scrubber_, &QSlider::sliderMoved, this, [this](int value) {
        if (controller_)
            controller_->seek(controller_->duration() * value / 1000.0);
    });
    connect(&controller, &AnimationController::currentTimeChanged, this, &InterimTimelinePanel::refresh);
    connect(&controller, &AnimationController::isPlayingChanged, this, &InterimTimelinePanel::refresh);
    connect(&controller, &AnimationController::durationChanged, this, &InterimTimelinePanel::refresh);
    // The signals report later changes only, so the first state is drawn here.
    refresh();
}

void InterimTimelinePanel::refresh() {
    if (!controller_)
        return;
    play_->setText(controller_->isPlaying() ? tr("Pause") : tr("Play"));
    const double duration = controller_->duration();
    const double t = controller_->currentTime();
    // Leaves the handle alone while the user holds it. The other tests avoid a division by zero
    // and keep infinity and NaN away from lround, which has no defined result for them. At 1 s of
    // 3 s the handle goes to 333.
    if (!scrubber_->isSliderDown() && duration > 0 && std::isfinite(t / duration))
        scrubber_->setValue(static_cast<int>(std::lround(1000.0 * t / duration)));
    time_->setText(QString::number(t, 'f', 2) + QStringLiteral(" / ") + QString::number(duration, 'f', 2) +
                   " s");
}

} // namespace tavrello
