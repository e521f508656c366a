/*
 * Puts the editor screen together and keeps it in step with one controller, which holds the state
 * the widgets show. User actions travel from the widgets through callbacks and signals into the
 * controller; its change signals come back to the sync methods, which read the current values and
 * push them into the widgets. The appeared_ flag, shared by showing, hiding and destruction, pairs
 * each run of the controller's setup with one cleanup. The layout must be built before the
 * keyboard and the first sync, since both use its widgets, and the destructor takes the child
 * widgets down before the controller they refer to.
 */
#include "canvas/DesignCanvas.h"

#include "canvas/CanvasMath.h"
#include "canvas/CanvasSurface.h"
#include "canvas/CanvasTopBar.h"
#include "canvas/EditorAudioSection.h"
#include "canvas/EditorKeyboard.h"
#include "canvas/EditorModifiers.h"
#include "canvas/EditorSheets.h"
#include "canvas_views/CanvasElementView.h"
#include "canvas_views/DesignToolbar.h"
#include "canvas_views/InspectorView.h"
#include "document/DialogFolders.h"
#include "symbols/ToolbarSymbols.h"
#include "timeline/TimelineViewPanel.h"

#include <QApplication>
#include <QDialog>
#include <QEasingCurve>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <vector>

namespace tavrello {

namespace {

Q_LOGGING_CATEGORY(lcEditorChrome, "com.app.Tavrello.DesignCanvas")

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The dialogs the controller asks for, as modal widgets: each call blocks until the user has
// answered. A cancelled file dialog comes back as nullopt and a cancelled question as
// UnsavedChoice::cancel, so the caller needs no knowledge of widgets.
class WidgetEditorDialogs final : public EditorDialogs {
public:
    explicit WidgetEditorDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<QString> chooseProjectToOpen(const QString& startFolder) override {
        const QString path = QFileDialog::getOpenFileName(parent_, QObject::tr("Open Project"), startFolder,
                                                          QObject::tr("Tavrello Project (*.quennet)"));
        // The dialog returns an empty path when it is cancelled. Leaving here keeps the remembered
        // folder as it was, because only a real choice may change it.
        if (path.isEmpty())
            return std::nullopt;
        rememberDialogFolder(DialogFileKind::project, path);
        return path;
    }
    // Asks only for a destination and writes nothing itself.
    std::optional<QUrl> askSaveURL(const SavePanelRequest& request) override {
        // Folder and proposed name are joined into one start path: "/work" and "Poster" give
        // "/work/Poster". Without a folder the name stands alone, with no leading slash that would
        // point at the root, and without a name the dialog just opens in the folder.
        QString start = request.directory;
        if (!request.proposedFileName.isEmpty())
            start = start.isEmpty() ? request.proposedFileName : start + '/' + request.proposedFileName;
        QFileDialog dialog(parent_, request.message, start,
                           QObject::tr("Tavrello Project (*.%1)").arg(request.fileExtension));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without the extension gets it before the dialog asks about replacing
        // a file of that name.
        dialog.setDefaultSuffix(request.fileExtension);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return QUrl::fromLocalFile(dialog.selectedFiles().constFirst());
    }
    // The title becomes the alert's headline and the error's own message the smaller text under
    // it.
    void showError(const QString& title, const AppError& error) override { showAlert(title, error.message); }
    void showAlert(const QString& message, const QString& informativeText) override {
        QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, parent_);
        box.setInformativeText(informativeText);
        box.exec();
    }
    // Offers up to four ways on: Save and Discard appear only when the problem supplies a label
    // for them, while Save As and Cancel are there in every case.
    UnsavedChoice askToSaveElsewhere(const SaveProblem& problem) override {
        QMessageBox box(QMessageBox::Warning, problem.message, problem.message, QMessageBox::NoButton,
                        parent_);
        box.setObjectName(QStringLiteral("save-elsewhere-alert"));
        box.setInformativeText(problem.informativeText);
        // Stays null when there is no Save label. The default button and the reading of the answer
        // below both depend on that.
        QPushButton* save = nullptr;
        if (!problem.saveLabel.isEmpty()) {
            save = box.addButton(problem.saveLabel, QMessageBox::AcceptRole);
            save->setObjectName(QStringLiteral("save-elsewhere-save"));
        }
        QPushButton* saveAs = box.addButton(QObject::tr("Save As…"), QMessageBox::AcceptRole);
        saveAs->setObjectName(QStringLiteral("save-elsewhere-save-as"));
        QPushButton* discard = nullptr;
        if (!problem.discardLabel.isEmpty()) {
            discard = box.addButton(problem.discardLabel, QMessageBox::DestructiveRole);
            discard->setObjectName(QStringLiteral("save-elsewhere-discard"));
        }
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        cancel->setObjectName(QStringLiteral("save-elsewhere-cancel"));
        // Return keeps the work: the button that loses it is never the default.
        box.setDefaultButton(save ? save : saveAs);
        // Escape and the box's close button count as Cancel, so dismissing the question neither
        // saves nor discards.
        box.setEscapeButton(cancel);
        box.exec();
        // The null test comes first because clickedButton() can be null too; without it, a missing
        // Save button would compare equal to no click at all. The Discard test below is guarded
        // for the same reason.
        if (save && box.clickedButton() == save)
            return UnsavedChoice::save;
        if (box.clickedButton() == saveAs)
            return UnsavedChoice::saveAs;
        if (discard && box.clickedButton() == discard)
            return UnsavedChoice::discard;
        // Whatever matched no button above ends as cancel, the answer that changes nothing.
        return UnsavedChoice::cancel;
    }

private:
    // The dialogs are handed out as a shared pointer and may outlive the widget. The guarded
    // pointer turns null when the widget is deleted, and later dialogs then open without a parent
    // instead of using a dangling one.
    QPointer<QWidget> parent_;
};

} // namespace

std::shared_ptr<EditorDialogs> DesignCanvas::widgetDialogs(QWidget* parent) {
    return std::make_shared<WidgetEditorDialogs>(parent);
}

// The environment is moved into its member first, and everything below reads environment_, as the
// parameter is empty by then.
DesignCanvas::DesignCanvas(AppStateManager& appState, std::shared_ptr<EditorScheduler> scheduler,
                           std::shared_ptr<EditorDialogs> dialogs, QWidget* parent,
                           EditorEnvironment environment)
    : QWidget(parent), environment_(std::move(environment)) {
    // A caller may supply its own dialogs; with none given, this widget becomes the parent of the
    // standard ones.
    controller_ = std::make_unique<DesignCanvasController>(
        appState, std::move(scheduler), dialogs ? std::move(dialogs) : widgetDialogs(this));
    controller_->setProjectOpener(environment_.openProject);
    // Sheets are windows of their own, so their hide events never pass through this widget.
    // Filtering at the application is what lets eventFilter see them close.
    qApp->installEventFilter(this);
    setObjectName(QStringLiteral("editor-view"));
    setAccessibleName(QStringLiteral("Design Canvas Editor"));
    setAccessibleDescription(
        QStringLiteral("The main design interface for creating and editing animated graphics."));
    // Must precede the keyboard, which is given timeline_, and the first sync calls, which write
    // to the widgets made here.
    buildLayout();
    keyboard_ = std::make_unique<EditorKeyboard>(this, *controller_, timeline_);
    lastSelectedProject_ = appState.selectedProject();
    // The signal carries no old value, so the last selection is kept here and copied before it is
    // overwritten. The memory is updated even while the editor is off screen, but the controller
    // hears of a change only between appearing and disappearing.
    connect(&appState, &AppStateManager::selectedProjectChanged, this, [this] {
        const std::optional<Project> now = controller_->appState().selectedProject();
        const std::optional<Project> before = lastSelectedProject_;
        lastSelectedProject_ = now;
        if (appeared_)
            controller_->selectedProjectChanged(before, now);
        // The top bar's title follows the selection itself, not whatever redraws next.
        syncView();
    });
    // Going to the background saves a changed document; later settings changes reach the
    // editor; the sheets follow their flags.
    appStateModifier_ = new AppStateChangeModifier(appState, *controller_, this);
    preferencesModifier_ = new PreferencesChangeModifier(*controller_, this);
    // Sheets get their position from this widget, because only it knows where the canvas and its
    // elements lie on screen.
    sheets_ = new EditorSheets(*controller_, this);
    sheets_->placeBesideDesign = [this](QWidget* sheet) { placeBesideDesign(sheet); };
    // Each signal leads to the sync method for the part it concerns. A change of elements
    // refreshes the inspector just as a new selection does, since the selected element's values
    // may be among those changed.
    connect(controller_.get(), &DesignCanvasController::panelsChanged, this, &DesignCanvas::syncPanels);
    connect(controller_.get(), &DesignCanvasController::notificationChanged, this, &DesignCanvas::syncNotice);
    connect(controller_.get(), &DesignCanvasController::viewChanged, this, &DesignCanvas::syncView);
    connect(controller_.get(), &DesignCanvasController::selectionChanged, this, &DesignCanvas::syncSelection);
    connect(controller_.get(), &DesignCanvasController::elementsChanged, this, &DesignCanvas::syncSelection);
    // The connections report only later changes, so the widgets are given the present state once
    // by hand.
    syncPanels();
    syncView();
    syncNotice();
}

DesignCanvas::~DesignCanvas() {
    // The application object may already be gone when the editor is destroyed, and then there is
    // no filter to remove.
    if (qApp)
        qApp->removeEventFilter(this);
    // Comes before the cleanup, so that a value still being typed is in the document when it is
    // saved.
    commitTypedValue();
    keyboard_->stopMonitoring();
    // Taken off the screen by deletion: the menu actions must not outlive the editor, and
    // a changed document is saved.
    if (appeared_) {
        // Cleared before the call: a hide event arriving during the cleanup then finds the flag
        // down and does not run it a second time.
        appeared_ = false;
        controller_->onDisappearCleanup();
    }
    // The panels, sheets and modifiers hold references to the controller and the keyboard:
    // they go now, while both live, rather than in QWidget's destructor after them.
    disconnect(controller_.get(), nullptr, this, nullptr);
    // The list is copied because each deletion alters children(). Deleting one child can take
    // another with it; the guarded pointer is then null, and deleting null does nothing.
    std::vector<QPointer<QObject>> owned;
    for (QObject* child : children())
        owned.emplace_back(child);
    for (const QPointer<QObject>& child : owned)
        delete child.data();
}

void DesignCanvas::commitTypedValue() {
    // A field being typed in commits when the focus leaves it: the focus leaves it here,
    // while everything the value is written to is still there.
    QWidget* focused = QApplication::focusWidget();
    // isAncestorOf looks no further than this window and excludes the editor itself, so a focused
    // field in a separate window keeps its focus.
    if (focused && isAncestorOf(focused))
        focused->clearFocus();
}

// Stacks top bar, tools, work area and timeline from top to bottom. The lambdas hold the
// controller by reference: it lives on the heap at a fixed address, and the destructor deletes the
// widgets holding them while it still exists.
void DesignCanvas::buildLayout() {
    DesignCanvasController& c = *controller_;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Filled completely before the bar is built, because the whole set is moved into its
    // constructor.
    CanvasTopBar::Callbacks bar;
    bar.onClose = [&c] { c.handleClose(); };
    bar.onCameraRecord = [&c] { c.setSheetFlag(&EditorSheetState::showRecordingPicker, true); };
    bar.onMediaLibrary = [&c] { c.setSheetFlag(&EditorSheetState::showMediaBrowser, true); };
    // Copies the help function itself, so the callback does not depend on this widget. It may be
    // empty, and calling an empty std::function throws, hence the test.
    bar.onHelpAndSupport = [help = environment_.openHelpCenter] {
        qCInfo(lcEditorChrome) << "Help and support";
        if (help)
            help();
    };
    bar.onExport = [&c](const ExportFormat& format) { c.exportRequested(format); };
    // Cut, Copy and Paste have no work in the editor yet: left unset, they show disabled.
    bar.onUndo = [&c] { c.performUndo(); };
    bar.onRedo = [&c] { c.performRedo(); };
    bar.onSave = [&c] { c.saveWorkingFile(); };
    bar.onSaveAs = [&c] { c.exportProjectAs(); };
    bar.onOpenProject = [&c] { c.showOpenProjectPanel(); };
    bar.onZoomIn = [&c] { c.zoomIn(); };
    bar.onZoomOut = [&c] { c.zoomOut(); };
    bar.onZoomReset = [&c] { c.resetZoom(); };
    bar.setShowAnimationPreview = [&c](bool on) { c.setShowAnimationPreview(on); };
    bar.setShowGrid = [&c](bool on) { c.setShowGrid(on); };
    bar.setShowRulers = [&c](bool on) { c.setShowRulers(on); };
    bar.setInspectorVisible = [&c](bool on) { c.setInspectorVisible(on); };
    // What is exported is the design at rest, animated by its tracks frame by frame; the
    // values the playhead happens to show are no part of it.
    bar.liveCanvasElements = [&c] { return c.elementsAtRest(); };
    bar.liveAnimationController = [&c] { return &c.animationController(); };
    bar.liveAudioLayers = [&c] { return c.audioLayers(); };
    bar.placeSheet = [this](QWidget* sheet) { placeBesideDesign(sheet); };
    topBar_ = new CanvasTopBar(std::move(bar), c.appState(), c.undoRedoManager(), c.documentManager(),
                               environment_, this);
    column->addWidget(topBar_);
    column->addWidget(divider(this));

    auto* tools = new QWidget(this);
    // A fixed height keeps this section from growing with the window, leaving the spare height to
    // the work area.
    tools->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* toolsColumn = new QVBoxLayout(tools);
    toolsColumn->setContentsMargins(0, 4, 0, 0);
    toolsColumn->setSpacing(0);
    auto* toolbarFrame = new QWidget(tools);
    toolbarFrame->setObjectName(QStringLiteral("design-toolbar"));
    toolbarFrame->setAccessibleName(QStringLiteral("Design Tools"));
    toolbarFrame->setAccessibleDescription(
        QStringLiteral("Select tools for creating and editing canvas elements"));
    auto* toolbarInset = new QVBoxLayout(toolbarFrame);
    toolbarInset->setContentsMargins(0, 8, 0, 8);
    toolbar_ = new DesignToolbar(toolbarFrame);
    connect(toolbar_, &DesignToolbar::selectedToolWritten, this,
            [&c](DesignTool tool) { c.setSelectedTool(tool); });
    toolbarInset->addWidget(toolbar_);
    toolsColumn->addWidget(toolbarFrame);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setContentsMargins(8, 0, 8, 8);
    sizeLabel_ = new QLabel(tools);
    sizeLabel_->setObjectName(QStringLiteral("canvas-dimensions"));
    sizeLabel_->setContentsMargins(8, 4, 8, 4);
    // The secondary text colour on the control background, as the palette in force gives them.
    sizeLabel_->setForegroundRole(QPalette::PlaceholderText);
    sizeLabel_->setStyleSheet(
        QStringLiteral("QLabel { background: palette(base); border-radius: 4px; font-size: 11px; }"));
    sizeRow->addWidget(sizeLabel_);
    sizeRow->addStretch(1);
    toolsColumn->addLayout(sizeRow);
    toolsColumn->addWidget(divider(tools));
    column->addWidget(tools);

    auto* work = new QWidget(this);
    auto* workRow = new QHBoxLayout(work);
    workRow->setContentsMargins(0, 0, 0, 0);
    workRow->setSpacing(0);
    scrollArea_ = new QScrollArea(work);
    scrollArea_->setObjectName(QStringLiteral("canvas-scroll-view"));
    scrollArea_->setAccessibleName(QStringLiteral("Design Canvas"));
    scrollArea_->setAccessibleDescription(QStringLiteral(
        "Main canvas area for creating and editing design elements. Use tools from the toolbar to "
        "add shapes, text, and other elements."));
    // Takes effect while the surface is smaller than the visible area; once it is larger, the
    // scroll bars decide the position.
    scrollArea_->setAlignment(Qt::AlignCenter);
    surface_ = new CanvasSurface(c);
    // The surface was made without a parent; the scroll area takes ownership of it here.
    scrollArea_->setWidget(surface_);
    workRow->addWidget(scrollArea_, 1);
    // Zoom steps keep what the user looks at in view: the point at the centre of the visible
    // part of the surface stays put.
    c.setZoomAnchor([this] {
        // Takes the middle of the visible area in surface coordinates, less the stack centre. With
        // an 800 by 600 viewport scrolled by (100, 50), the middle (400, 300) is surface point
        // (500, 350); with the stack centre at (450, 330) the anchor is (50, 20). QRectF matters:
        // the centre of the integer QRect would be (399, 299).
        const QWidget* viewport = scrollArea_->viewport();
        const QPointF centre = surface_->mapFrom(viewport, QRectF(viewport->rect()).center());
        return centre - surface_->canvasTransform().stackCenter();
    });
    inspectorColumn_ = new QWidget(work);
    inspectorColumn_->setObjectName(QStringLiteral("inspector-panel"));
    inspectorColumn_->setAccessibleName(QStringLiteral("Properties Inspector"));
    inspectorColumn_->setAccessibleDescription(
        QStringLiteral("Adjust properties of the selected canvas element"));
    auto* inspectorRow = new QHBoxLayout(inspectorColumn_);
    inspectorRow->setContentsMargins(0, 0, 0, 0);
    inspectorRow->setSpacing(0);
    auto* vline = new QFrame(inspectorColumn_);
    vline->setFrameShape(QFrame::VLine);
    inspectorRow->addWidget(vline);
    // The inspector is given a getter and a setter instead of an element, so it reads the
    // selection afresh and its edits go through the controller.
    inspector_ = new InspectorView(
        {[&c] { return c.selectedElement(); }, [&c](const CanvasElement& e) { c.setSelectedElement(e); }},
        [&c] { c.setInspectorVisible(false); }, InspectorView::defaultInspectorWidth, inspectorColumn_);
    // A gesture on one of its controls is one undo step.
    inspector_->onEditingChanged = [&c](bool editing) {
        if (editing)
            c.beginInspectorEdit();
        else
            c.endInspectorEdit();
    };
    inspectorRow->addWidget(inspector_);
    workRow->addWidget(inspectorColumn_);
    // The only row with a stretch factor, so it takes the height the others leave.
    column->addWidget(work, 2);

    // Belongs to the work area but to no layout: it floats over the corner where the inspector
    // would be, and placeOverlays positions it by hand.
    showInspectorButton_ = new QToolButton(work);
    showInspectorButton_->setObjectName(QStringLiteral("inspector-toggle-button"));
    showInspectorButton_->setIcon(
        toolbarSymbolIcon(ToolbarSymbol::sidebarRight, palette().color(QPalette::WindowText), 14));
    showInspectorButton_->setIconSize(QSize(14, 14));
    showInspectorButton_->setToolTip(tr("Show Inspector (Ctrl+I)"));
    showInspectorButton_->setAccessibleName(QStringLiteral("Show Inspector"));
    showInspectorButton_->setAccessibleDescription(
        QStringLiteral("Click to show the properties inspector panel"));
    showInspectorButton_->setFixedSize(28, 28);
    // The flag is set before the slide, so the column is meant to be showing when its width is
    // animated. Only this button slides the inspector in; the top bar's switch just sets the flag.
    connect(showInspectorButton_, &QToolButton::clicked, this, [this, &c] {
        c.setInspectorVisible(true);
        slideInInspector();
    });

    // The editor names the timeline as a whole and the panel names itself: two objects, one
    // inside the other, so neither name nor hint overwrites the other's (the panel rewrites
    // its hint as its height and selection change). The frame is exactly as tall as the panel.
    timelineFrame_ = new QWidget(this);
    timelineFrame_->setObjectName(QStringLiteral("timeline-view"));
    timelineFrame_->setAccessibleName(QStringLiteral("Animation Timeline"));
    timelineFrame_->setAccessibleDescription(
        QStringLiteral("Control animation playback and manage keyframes"));
    timelineFrame_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* timelineFrameColumn = new QVBoxLayout(timelineFrame_);
    timelineFrameColumn->setContentsMargins(0, 0, 0, 0);
    timelineFrameColumn->setSpacing(0);
    timeline_ = new TimelineViewPanel(c.animationController(), timelineFrame_);
    timelineFrameColumn->addWidget(timeline_);
    // Set before the signal is connected, so the starting height is not reported back to the
    // controller as if the user had dragged it.
    timeline_->setTimelineHeight(c.timelineHeight());
    connect(timeline_, &TimelineViewPanel::timelineHeightChanged, this,
            [&c](double height) { c.setTimelineHeight(height); });
    // Values the timeline computes for the selected element go to the controller by a route of
    // their own, separate from the inspector's setSelectedElement.
    connect(timeline_, &TimelineViewPanel::selectedElementWritten, this,
            [&c](const CanvasElement& animated) { c.applyAnimatedElement(animated); });
    // A keyframe edit in the timeline is an edit of the document: one undo step, a change.
    connect(&timeline_->keyframeEditor(), &KeyframeEditorModel::keyframeEditStarting, this,
            [&c] { c.beginKeyframeEdit(); });
    connect(&timeline_->keyframeEditor(), &KeyframeEditorModel::keyframeEditFinished, this,
            [&c](const QString& actionName, bool changed) { c.endKeyframeEdit(actionName, changed); });
    // Queued: the canvas's own time-0 upkeep registers its writers before the panel looks
    // at the new selection.
    connect(
        &c, &DesignCanvasController::selectionChanged, timeline_,
        [this] { timeline_->setSelectedElement(controller_->selectedElement()); }, Qt::QueuedConnection);
    // Undo and redo replace every track: the keyframe editor's counts and lanes follow.
    connect(&c, &DesignCanvasController::historyRestored, timeline_,
            [this] { timeline_->keyframeEditor().tracksEdited(); });
    installEditorAudio(c, *timeline_);
    column->addWidget(timelineFrame_);
    // Stands in for the timeline while that is hidden; syncPanels shows exactly one of the two.
    hiddenTimelineBar_ = new QWidget(this);
    hiddenTimelineBar_->setObjectName(QStringLiteral("timeline-hidden-bar"));
    // A plain child widget does not paint its palette's window colour unless this is on, and the
    // tint set below would not be seen.
    hiddenTimelineBar_->setAutoFillBackground(true);
    QPalette orange = hiddenTimelineBar_->palette();
    // An alpha of 26 out of 255 is about 10 percent, a light tint over what lies behind.
    orange.setColor(QPalette::Window, QColor(255, 149, 0, 26));
    hiddenTimelineBar_->setPalette(orange);
    auto* hiddenRow = new QHBoxLayout(hiddenTimelineBar_);
    hiddenRow->setContentsMargins(8, 8, 8, 8);
    auto* hiddenSymbol = new QLabel(hiddenTimelineBar_);
    hiddenSymbol->setObjectName(QStringLiteral("timeline-hidden-symbol"));
    hiddenSymbol->setPixmap(toolbarSymbolPixmap(ToolbarSymbol::timelineSelection,
                                                palette().color(QPalette::PlaceholderText), 14));
    hiddenRow->addWidget(hiddenSymbol);
    auto* hiddenText = new QLabel(tr("Animation Timeline Hidden"), hiddenTimelineBar_);
    hiddenText->setForegroundRole(QPalette::PlaceholderText);
    hiddenRow->addWidget(hiddenText);
    hiddenRow->addStretch(1);
    auto* showTimeline = new QPushButton(tr("Show Timeline"), hiddenTimelineBar_);
    showTimeline->setObjectName(QStringLiteral("show-timeline-button"));
    showTimeline->setFlat(true);
    connect(showTimeline, &QPushButton::clicked, this, [&c] { c.setShowAnimationPreview(true); });
    hiddenRow->addWidget(showTimeline);
    column->addWidget(hiddenTimelineBar_);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("success-notice"));
    // The notice lies over other widgets, so clicks pass through it to whatever is underneath.
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_->hide();
}

void DesignCanvas::slideInInspector() {
    // The column grows from nothing to its width in 0.2 s, easing in and out.
    const int width = inspectorColumn_->sizeHint().width();
    // Animates the maximum width, which the row layout respects, so the canvas gives up room step
    // by step as the column widens.
    auto* slide = new QPropertyAnimation(inspectorColumn_, "maximumWidth", inspectorColumn_);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    // The curve is symmetric about its middle: after 100 of the 200 ms the column has half its
    // width, for example 140 of 280.
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    slide->setEasingCurve(easeInOut);
    slide->setDuration(inspectorSlideMs);
    slide->setStartValue(0);
    slide->setEndValue(width);
    // Lifts the limit once the slide is over. Otherwise the column would stay capped at the width
    // measured at the start, even if its content later needed more.
    connect(slide, &QPropertyAnimation::finished, inspectorColumn_,
            [column = inspectorColumn_] { column->setMaximumWidth(QWIDGETSIZE_MAX); });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void DesignCanvas::syncPanels() {
    DesignCanvasController& c = *controller_;
    toolbar_->setSelectedTool(c.selectedTool());
    inspectorColumn_->setVisible(c.isInspectorVisible());
    showInspectorButton_->setVisible(!c.isInspectorVisible());
    topBar_->setInspectorVisible(c.isInspectorVisible());
    topBar_->setShowAnimationPreview(c.showAnimationPreview());
    timelineFrame_->setVisible(c.showAnimationPreview());
    timeline_->setTimelineHeight(c.timelineHeight());
    hiddenTimelineBar_->setVisible(!c.showAnimationPreview());
    // Last, because the show button can only be positioned once its visibility is settled.
    placeOverlays();
}

void DesignCanvas::syncView() {
    DesignCanvasController& c = *controller_;
    topBar_->setProjectName(c.projectTitle());
    topBar_->setProject(c.appState().selectedProject());
    // The conversion to int drops any fraction: 1080.6 is passed on as 1080.
    topBar_->setCanvasSize(int(c.canvasWidth()), int(c.canvasHeight()));
    topBar_->setShowGrid(c.showGrid());
    topBar_->setShowRulers(c.showRulers());
    sizeLabel_->setText(c.canvasSizeLabel());
    // The visible label is short, so screen readers get the same size as a full sentence with the
    // aspect ratio.
    sizeLabel_->setAccessibleName(QStringLiteral("Canvas dimensions: %1 by %2 pixels, %3 aspect ratio")
                                      .arg(canvasmath::wholeNumberText(c.canvasWidth()),
                                           canvasmath::wholeNumberText(c.canvasHeight()),
                                           c.aspectRatioLabel()));
}

// Needs no element passed along, as the inspector fetches the current one through its getter.
void DesignCanvas::syncSelection() {
    inspector_->refresh();
}

void DesignCanvas::syncNotice() {
    DesignCanvasController& c = *controller_;
    if (!c.showSuccessNotification()) {
        notice_->hide();
        return;
    }
    const bool error = c.isNotificationError();
    notice_->setText((error ? QStringLiteral("✖ ") : QStringLiteral("✔ ")) + c.notificationMessage());
    // Leaves the kind of notice readable from outside as a dynamic property; the look itself comes
    // from the style sheet chosen below.
    notice_->setProperty("isError", error);
    notice_->setStyleSheet(
        error ? QStringLiteral("QLabel { background: palette(base); color: palette(text);"
                               " border: 1px solid #d33; border-radius: 8px; padding: 10px; }")
              : QStringLiteral("QLabel { background: palette(base); color: palette(text);"
                               " border: 1px solid #3a3; border-radius: 8px; padding: 10px; }"));
    // The order matters: the label must have its new size before it can be centred, and must be
    // shown before placeOverlays, which skips a hidden notice.
    notice_->adjustSize();
    notice_->show();
    notice_->raise();
    placeOverlays();
}

// Positions the two widgets no layout manages, and so must run again after each change of size or
// visibility. A hidden one is skipped and gets its place when it is next shown.
void DesignCanvas::placeOverlays() {
    if (notice_->isVisible())
        notice_->move((width() - notice_->width()) / 2, height() - notice_->height() - 20);
    if (showInspectorButton_->isVisible()) {
        // The button's coordinates are relative to the work area, not the editor. In a work area
        // 1000 wide, the 28 wide button goes to x = 964, leaving 8 points at the right edge.
        QWidget* work = showInspectorButton_->parentWidget();
        showInspectorButton_->move(work->width() - showInspectorButton_->width() - 8, 8);
        showInspectorButton_->raise();
    }
}

void DesignCanvas::placeBesideDesign(QWidget* sheet) const {
    // A sheet centred over the editor lies over the middle of the canvas, where a design's
    // elements are: the canvas would show nothing of the design while the sheet is open.
    if (!sheet || !isVisible())
        return;
    // Everything from here on is in global coordinates, since the sheet is a window. Cutting the
    // area to the available screen keeps parts of the editor that hang off the screen from being
    // offered as room.
    QRect area(mapToGlobal(QPoint(0, 0)), size());
    if (const QScreen* shownOn = screen())
        area &= shownOn->availableGeometry();
    // The part of the surface the user can see. Elements and canvas are clipped to it, so what is
    // scrolled away does not influence the placement.
    const QWidget* viewport = scrollArea_->viewport();
    const QRect shown(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    // With the visible part at (300, 200) and 800 by 500 in size, a 200 by 200 element at (1000,
    // 600) counts only as the 100 by 100 piece at its top left. Elements wholly out of view add
    // nothing.
    QList<QRect> design;
    for (const CanvasElementView* view : surface_->stackedElementViews())
        if (const QRect part = QRect(view->mapToGlobal(QPoint(0, 0)), view->size()) & shown; !part.isEmpty())
            design << part;
    const CanvasTransform transform = surface_->canvasTransform();
    // Rounds outward to whole pixels, so no sliver of the canvas edge is lost.
    const QRect stack =
        transform.transform().mapRect(QRectF(QPointF(0, 0), transform.stackSize)).toAlignedRect();
    const QRect canvas = QRect(surface_->mapToGlobal(stack.topLeft()), stack.size()) & shown;
    // The frame's size is used because move() places a window by its frame; the title bar and
    // borders hide the design as well.
    sheet->move(canvasmath::sheetPlacement(sheet->frameGeometry().size(), area, design, canvas));
}

// Sees the events of every object in the application, so the cheap test of the event type comes
// first. It only observes: each path hands the event on to the base class, and nothing is
// swallowed.
bool DesignCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Hide || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto* sheet = static_cast<QWidget*>(watched);
    // Hide events also come from menus, tooltips and ordinary child widgets; only a dialog that is
    // its own window counts as a sheet.
    if (!sheet->isWindow() || !qobject_cast<QDialog*>(sheet))
        return QWidget::eventFilter(watched, event);
    // A sheet of this editor, not one over another sheet (that one returns to its own sheet).
    QWidget* owner = sheet->parentWidget();
    // A sheet's parent may be a widget deep inside the editor, so the chain is climbed until it
    // reaches this editor, another window or its end. A dialog opened over a sheet stops at that
    // sheet and leaves the focus alone.
    while (owner && owner != this && !owner->isWindow())
        owner = owner->parentWidget();
    // The filter is installed before the layout is built, so the surface may not exist yet.
    if (owner == this && surface_)
        surface_->setFocus(Qt::OtherFocusReason);
    return QWidget::eventFilter(watched, event);
}

void DesignCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Runs the setup once for each appearance: a second show event without a real hide in between ends
// at the flag.
void DesignCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    // Taken afresh, so the first change reported after appearing is measured against the project
    // selected now.
    lastSelectedProject_ = controller_->appState().selectedProject();
    keyboard_->startMonitoring();
    controller_->onAppearSetup();
    // The application's Select All and Open Project reach this editor; its Cut, Copy and Paste
    // stay unset (and so disabled) like the top bar's.
    AppStateManager& app = controller_->appState();
    DesignCanvasController* c = controller_.get();
    // These closures hold a bare pointer to the controller and are stored in the application's
    // state, so they are valid only as long as the controller lives.
    app.selectAllAction = [c] { c->selectAll(); };
    app.openProjectAction = [c] { c->showOpenProjectPanel(); };
    // Repeated after the setup, so the widgets show whatever state it left in the controller.
    syncPanels();
    syncView();
}

void DesignCanvas::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised; the editor
    // counts as still open and keeps its monitors and session. The flag also covers a hide that no
    // appearance came before.
    if (!appeared_ || event->spontaneous())
        return;
    appeared_ = false;
    // The typed value is committed while the controller is still set up, ahead of the cleanup that
    // ends this appearance.
    commitTypedValue();
    keyboard_->stopMonitoring();
    controller_->onDisappearCleanup();
}

} // namespace tavrello
