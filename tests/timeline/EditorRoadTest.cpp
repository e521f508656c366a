// The timeline panel embedded the way the editor embeds it, over the real editor
// controller: selection in, animated values back, keyframes saved to the project file
// and read again.
#include "TimelineTestSupport.h"
#include "canvas/DesignCanvas.h"
#include "canvas/DesignCanvasController.h"
#include "canvas/EditorFixture.h"
#include "document/ValueText.h"
#include "timeline/AddKeyframeSheet.h"
#include "timeline/CurveEditorSheet.h"
#include "timeline/EasingSection.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/NumberField.h"
#include "timeline/PropertyInspectorView.h"
#include "timeline/PropertyRowDelegate.h"
#include "timeline/TimelineViewPanel.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

TEST(EditorRoad, AddAKeyframeChooseAnEasingPlaySaveAndReopen) {
    PrivateHome home;
    AppStateManager appState;
    auto scheduler = std::make_shared<ManualScheduler>();
    auto dialogs = std::make_shared<ScriptedDialogs>();
    auto editor = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Road");
    appState.setSelectedProject(project);
    editor->onAppearSetup();

    TimelineViewPanel panel(editor->animationController());
    panel.resize(1000, 600);
    panel.setTimelineHeight(600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The editor hands its selection over after its own upkeep has run (queued).
    QObject::connect(
        editor.get(), &DesignCanvasController::selectionChanged, &panel,
        [&] { panel.setSelectedElement(editor->selectedElement()); }, Qt::QueuedConnection);

    // Create a rectangle with the drawing tool; the editor selects it.
    editor->setSelectedTool(DesignTool::rectangle);
    editor->updateShapeDrawing({100, 100}, {200, 160}, false);
    editor->finishShapeDrawing({200, 160});
    processQueued();
    ASSERT_TRUE(editor->selectedElement());
    ASSERT_TRUE(panel.selectedElement());
    const CanvasElement rect = *editor->selectedElement();
    EXPECT_EQ(panel.selectedElement()->id, rect.id);
    ASSERT_TRUE(panel.keyframeEditor().selectedProperty());
    EXPECT_EQ(panel.keyframeEditor().selectedProperty()->name, "Position");

    // A second position keyframe at 1 s from the timeline's Add Keyframe.
    editor->animationController().setCurrentTimeValue(1.0);
    QTest::mouseClick(panel.findChild<QPushButton*>("add-keyframe-button"), Qt::LeftButton);
    AddKeyframeSheet* sheet = panel.keyframeEditorView()->openSheet();
    ASSERT_TRUE(sheet);
    sheet->model().newPositionValue = QPointF(400, 130);
    QTest::mouseClick(sheet->findChild<QPushButton*>("sheet-confirm"), Qt::LeftButton);
    processQueued();

    // Choose an easing for it in the inspector.
    panel.keyframeEditor().setSelectedKeyframeTime(1.0);
    auto* inspector = panel.keyframeEditorView()->inspectorView();
    ASSERT_TRUE(inspector);
    QTest::mouseClick(inspector->findChild<QPushButton*>("easing-row-2"), Qt::LeftButton); // Ease Out
    processQueued();

    // Play a little: the animated values reach the editor's element, without undo steps.
    const QString positionId = uuidText(rect.id) + QStringLiteral("_position");
    editor->animationController().seek(0.5);
    processQueued();
    const CanvasElement* moved = editor->element(rect.id);
    ASSERT_TRUE(moved);
    EXPECT_GT(moved->position.x(), rect.position.x());
    EXPECT_EQ(panel.keyframeEditor().selectedKeyframeTime(), 1.0); // playback kept the selection
    QTest::mouseClick(panel.findChild<QToolButton*>("play-button"), Qt::LeftButton);
    const double playedFrom = editor->animationController().currentTime();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor->animationController().currentTime() > playedFrom; }, 5000))
        << "the clock did not run";
    QTest::mouseClick(panel.findChild<QToolButton*>("pause-button"), Qt::LeftButton);
    EXPECT_FALSE(editor->animationController().isPlaying());

    auto track = editor->animationController().getTrack<QPointF>(positionId);
    ASSERT_TRUE(track);
    ASSERT_EQ(track->keyframes().size(), 2u);
    EXPECT_EQ(track->keyframes()[0].value, rect.position); // playback did not re-seed time 0

    // Save, then open the file in a fresh editor.
    ASSERT_TRUE(editor->saveWorkingFile());
    const QString file = editor->documentManager().projectURL().toLocalFile();
    ASSERT_FALSE(file.isEmpty());
    auto reopened = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
    reopened->openProject(file);
    auto loaded = reopened->animationController().getTrack<QPointF>(positionId);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->keyframes().size(), 2u);
    EXPECT_EQ(loaded->keyframes()[0].time, 0.0);
    EXPECT_EQ(loaded->keyframes()[0].value, rect.position);
    EXPECT_EQ(loaded->keyframes()[1].time, 1.0);
    EXPECT_EQ(loaded->keyframes()[1].value, QPointF(400, 130));
    EXPECT_EQ(loaded->keyframes()[1].easingFunction, EasingFunction::easeOut());
}

namespace {

// The editor on a selected project, on screen.
struct OpenEditor : EditorSurroundings {
    std::unique_ptr<DesignCanvasController> editor;

    OpenEditor() {
        editor = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Animated");
        appState.setSelectedProject(project);
        editor->onAppearSetup();
    }

    // A rectangle drawn with the tool and then saved, so the document starts unchanged.
    CanvasElement drawnAndSaved() {
        editor->setSelectedTool(DesignTool::rectangle);
        editor->updateShapeDrawing({100, 100}, {200, 160}, false);
        editor->finishShapeDrawing({200, 160});
        processQueued();
        EXPECT_TRUE(editor->saveWorkingFile());
        scheduler->advance(10000);
        processQueued();
        return *editor->selectedElement();
    }
};

} // namespace

// What the animation pushes into the editor: the animated fields only, no undo step, no
// change mark, no auto-save; values that are not numbers and unknown elements change
// nothing.
TEST(AnimatedWriteBack, StoresAnimatedFieldsWithoutUndoOrChangeMark) {
    OpenEditor f;
    const CanvasElement rect = f.drawnAndSaved();
    ASSERT_FALSE(f.appState.hasUnsavedChanges());
    const qsizetype undoSteps = f.editor->undoRedoManager().undoStack().size();
    int selectionSignals = 0;
    QObject::connect(f.editor.get(), &DesignCanvasController::selectionChanged, [&] { ++selectionSignals; });

    // The editor renamed the element after the sender took its copy: the name stays.
    CanvasElement renamed = rect;
    renamed.displayName = QStringLiteral("Hero");
    f.editor->setSelectedElement(renamed);
    f.scheduler->advance(10000);
    ASSERT_TRUE(f.editor->saveWorkingFile());
    ASSERT_FALSE(f.appState.hasUnsavedChanges());
    const qsizetype afterRename = f.editor->undoRedoManager().undoStack().size();
    ASSERT_EQ(afterRename, std::min<qsizetype>(undoSteps + 1, UndoRedoManager::maxHistoryCount));

    CanvasElement pushed = rect; // stale name
    pushed.position = {300, 200};
    pushed.size = {80, 40};
    pushed.rotation = 30;
    pushed.opacity = 0.5;
    pushed.color = Color::rgba(1, 0, 0);
    f.editor->applyAnimatedElement(pushed);

    const CanvasElement* stored = f.editor->element(rect.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->position, QPointF(300, 200));
    EXPECT_EQ(stored->size, QSizeF(80, 40));
    EXPECT_EQ(stored->rotation, 30);
    EXPECT_EQ(stored->opacity, 0.5);
    EXPECT_EQ(stored->color, Color::rgba(1, 0, 0));
    EXPECT_EQ(stored->displayName, "Hero");
    ASSERT_TRUE(f.editor->selectedElement());
    EXPECT_EQ(*f.editor->selectedElement(), *stored); // the selected copy follows at once
    EXPECT_EQ(f.editor->undoRedoManager().undoStack().size(), afterRename);
    EXPECT_FALSE(f.appState.hasUnsavedChanges());
    EXPECT_FALSE(f.editor->isAutoSavePending());
    // The time-0 keyframes keep the resting values.
    auto position = f.editor->animationController().getTrack<QPointF>(uuidText(rect.id) + "_position");
    ASSERT_TRUE(position);
    EXPECT_EQ(position->valueAt(0.0), rect.position);
    processQueued();
    EXPECT_GE(selectionSignals, 1);

    // Not-a-number values, and an element that is gone, change nothing.
    CanvasElement broken = *stored;
    broken.position = {std::nan(""), 10};
    f.editor->applyAnimatedElement(broken);
    EXPECT_EQ(f.editor->element(rect.id)->position, QPointF(300, 200));
    CanvasElement stranger = makeElement();
    f.editor->applyAnimatedElement(stranger);
    EXPECT_FALSE(f.editor->element(stranger.id));
    EXPECT_FALSE(f.appState.hasUnsavedChanges());
    EXPECT_EQ(f.editor->undoRedoManager().undoStack().size(), afterRename);
}

// The panel embedded in the editor screen: when the panel's own writer animates the
// selected element (its track was set up by the panel), the editor stores the values.
TEST(AnimatedWriteBack, EditorScreenStoresWhatThePanelWrites) {
    PrivateHome home;
    AppStateManager appState;
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Screen");
    appState.setSelectedProject(project);
    auto scheduler = std::make_shared<ManualScheduler>();
    DesignCanvas canvas(appState, scheduler, std::make_shared<ScriptedDialogs>());
    canvas.resize(1200, 900);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    DesignCanvasController& editor = canvas.controller();
    editor.setSelectedTool(DesignTool::rectangle);
    editor.updateShapeDrawing({100, 100}, {200, 160}, false);
    editor.finishShapeDrawing({200, 160});
    processQueued();
    ASSERT_TRUE(editor.saveWorkingFile());
    scheduler->advance(10000);
    const CanvasElement rect = *editor.selectedElement();
    auto* panel = canvas.findChild<TimelineViewPanel*>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->selectedElement());

    // The panel sets the position track up itself (no track of the editor's there).
    const QString positionId = uuidText(rect.id) + QStringLiteral("_position");
    editor.animationController().removeTrack(positionId);
    panel->keyframeEditor().setupTracksForElement(rect);
    auto track = editor.animationController().getTrack<QPointF>(positionId);
    ASSERT_TRUE(track);
    track->addKeyframe({1.0, rect.position + QPointF(200, 0), EasingFunction::linear()});
    QSignalSpy written(panel, &TimelineViewPanel::selectedElementWritten);
    const qsizetype undoSteps = editor.undoRedoManager().undoStack().size();

    editor.animationController().seek(0.5);
    processQueued();
    ASSERT_GE(written.count(), 1);
    EXPECT_EQ(editor.element(rect.id)->position, rect.position + QPointF(100, 0));
    EXPECT_EQ(editor.selectedElement()->position, rect.position + QPointF(100, 0));
    EXPECT_EQ(editor.undoRedoManager().undoStack().size(), undoSteps);
    EXPECT_FALSE(appState.hasUnsavedChanges());
    EXPECT_EQ(track->keyframes().front().value, rect.position); // time 0 not re-seeded
}

namespace {

// The editor screen, its timeline panel embedded as the editor embeds it, with a rectangle
// drawn, selected and saved.
struct EditorScreen : EditorSurroundings {
    std::unique_ptr<DesignCanvas> canvas;
    DesignCanvasController* editor = nullptr;
    TimelineViewPanel* panel = nullptr;
    CanvasElement rect;

    EditorScreen() {
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Keyframes");
        appState.setSelectedProject(project);
        canvas = std::make_unique<DesignCanvas>(appState, scheduler, dialogs);
        canvas->resize(1400, 1000);
        canvas->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
        editor = &canvas->controller();
        editor->setSelectedTool(DesignTool::rectangle);
        editor->updateShapeDrawing({100, 100}, {200, 160}, false);
        editor->finishShapeDrawing({200, 160});
        processQueued();
        EXPECT_TRUE(editor->saveWorkingFile());
        scheduler->advance(10000);
        rect = *editor->selectedElement();
        panel = canvas->findChild<TimelineViewPanel*>();
    }

    // The keyframes the project file holds for the track.
    std::vector<KeyframeData> keyframesInFile(const QString& trackId) const {
        QFile file(editor->documentManager().projectURL().toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const std::optional<ProjectData> data = DocumentManager::decodeProjectState(file.readAll());
        if (data)
            for (const TrackData& track : data->tracks)
                if (track.id == trackId)
                    return track.keyframes;
        return {};
    }
};

} // namespace

// Every keyframe edit of the timeline (add, easing, value, a value slider's drag, time,
// delete) is an edit of the document: marked changed and auto-saved, one undo step, and
// shown on the canvas at once. The picked property stays through edits of the element.
TEST(KeyframeEdits, AreKeptAsEditsOfTheDocument) {
    EditorScreen f;
    ASSERT_TRUE(f.panel);
    AnimationController& clock = f.editor->animationController();
    KeyframeEditorModel& keyframes = f.panel->keyframeEditor();
    KeyframeEditorView* view = f.panel->keyframeEditorView();
    ASSERT_TRUE(keyframes.selectedProperty());
    ASSERT_EQ(keyframes.selectedProperty()->name, "Position");
    const QString positionId = uuidText(f.rect.id) + QStringLiteral("_position");
    const QString opacityId = uuidText(f.rect.id) + QStringLiteral("_opacity");
    ASSERT_FALSE(f.appState.hasUnsavedChanges());
    // Each undo step saved (the history keeps only the last few).
    QSignalSpy undoSteps(&f.editor->undoRedoManager(), &UndoRedoManager::undoStackChanged);
    int kept = 0;

    // The last edit was kept: one undo step more, a change the auto-save writes, and the
    // canvas showing the track's value at the playhead.
    const auto expectKept = [&](const char* what, const QString& trackId,
                                const std::function<void(const std::vector<KeyframeData>&)>& inFile) {
        SCOPED_TRACE(what);
        processQueued();
        EXPECT_EQ(undoSteps.count(), ++kept);
        EXPECT_TRUE(f.appState.hasUnsavedChanges());
        ASSERT_TRUE(f.editor->isAutoSavePending());
        f.scheduler->advance(DesignCanvasController::autoSaveDelayMs);
        EXPECT_FALSE(f.appState.hasUnsavedChanges());
        inFile(f.keyframesInFile(trackId));
        const CanvasElement* shown = f.editor->element(f.rect.id);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->position, clock.getTrack<QPointF>(positionId)->valueAt(clock.currentTime()));
        EXPECT_EQ(shown->opacity, clock.getTrack<double>(opacityId)->valueAt(clock.currentTime()));
    };

    // Added from the sheet at 1 s.
    clock.setCurrentTimeValue(1.0);
    QTest::mouseClick(view->findChild<QPushButton*>("add-keyframe-button"), Qt::LeftButton);
    ASSERT_TRUE(view->openSheet());
    view->openSheet()->model().newPositionValue = QPointF(400, 130);
    QTest::mouseClick(view->openSheet()->findChild<QPushButton*>("sheet-confirm"), Qt::LeftButton);
    expectKept("add", positionId, [](const std::vector<KeyframeData>& saved) {
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[1].time, 1.0);
    });
    EXPECT_EQ(f.editor->element(f.rect.id)->position, QPointF(400, 130));

    // The easing of the keyframe at 0, with the playhead at 0.5 s: the canvas moves with it.
    clock.seek(0.5);
    processQueued();
    const QPointF linear = f.editor->element(f.rect.id)->position;
    keyframes.setSelectedKeyframeTime(0.0);
    processQueued();
    ASSERT_TRUE(view->inspectorView());
    QTest::mouseClick(view->inspectorView()->findChild<QPushButton*>("easing-row-2"),
                      Qt::LeftButton); // Ease Out
    expectKept("easing", positionId, [](const std::vector<KeyframeData>& saved) {
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[0].easing, easingText(EasingFunction::easeOut()));
    });
    EXPECT_NE(f.editor->element(f.rect.id)->position, linear);

    // A value typed in the keyframe inspector.
    keyframes.setSelectedKeyframeTime(1.0);
    processQueued();
    auto* x = view->inspectorView()->findChild<NumberField*>("X");
    ASSERT_TRUE(x);
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, "500");
    QTest::keyClick(x, Qt::Key_Return);
    expectKept("value", positionId, [](const std::vector<KeyframeData>& saved) {
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_TRUE(saved[1].value.startsWith("{500")) << saved[1].value.toStdString();
    });

    // A drag of the opacity slider is one step, however many values it passes.
    for (const AnimatableProperty& p : keyframes.properties())
        if (p.name == "Opacity")
            keyframes.setSelectedProperty(p);
    keyframes.setSelectedKeyframeTime(0.0);
    processQueued();
    auto* slider = view->inspectorView()->findChild<QSlider*>("Opacity-slider");
    ASSERT_TRUE(slider);
    slider->setSliderDown(true);
    for (int step = 1; step <= 4; ++step)
        slider->setValue(slider->maximum() - step * slider->maximum() / 8);
    slider->setSliderDown(false);
    expectKept("opacity drag", opacityId, [](const std::vector<KeyframeData>& saved) {
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].value.toDouble(), 0.5);
    });
    EXPECT_EQ(f.editor->element(f.rect.id)->opacity, 0.5);

    // The time, from the edit sheet.
    for (const AnimatableProperty& p : keyframes.properties())
        if (p.name == "Position")
            keyframes.setSelectedProperty(p);
    keyframes.requestEdit(1.0);
    ASSERT_TRUE(view->openSheet());
    view->openSheet()->model().newKeyframeTime = 2.0;
    QTest::mouseClick(view->openSheet()->findChild<QPushButton*>("sheet-confirm"), Qt::LeftButton);
    expectKept("time", positionId, [](const std::vector<KeyframeData>& saved) {
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[1].time, 2.0);
    });

    // Deleted from the toolbar.
    keyframes.setSelectedKeyframeTime(2.0);
    processQueued();
    QTest::mouseClick(view->findChild<QPushButton*>("delete-keyframe-button"), Qt::LeftButton);
    expectKept("delete", positionId,
               [](const std::vector<KeyframeData>& saved) { EXPECT_EQ(saved.size(), 1u); });

    // One undo takes back the delete alone, and the keyframe editor shows it back.
    f.editor->performUndo();
    processQueued();
    const auto restored = clock.getTrack<QPointF>(positionId);
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->keyframeCount(), 2u);
    EXPECT_EQ(restored->keyframes()[1].time, 2.0);
    auto* rows = view->findChild<QListWidget*>("keyframe-property-list");
    ASSERT_TRUE(rows);
    ASSERT_GE(rows->count(), 1);
    EXPECT_EQ(rows->item(0)->data(PropertyRowDelegate::countRole).toInt(), 2) << "the Position row's count";

    // An edit of the element keeps the picked property and the keyframe editor on it.
    CanvasElement turned = *f.editor->selectedElement();
    turned.rotation = 15;
    f.editor->setSelectedElement(turned);
    processQueued();
    ASSERT_TRUE(keyframes.selectedProperty());
    EXPECT_EQ(keyframes.selectedProperty()->name, "Position");
    EXPECT_FALSE(view->findChild<QLabel*>("keyframe-editor-placeholder")->isVisible());
}

// An easing chosen in the inspector (a picker row, or a curve from the curve editor) and
// taken back by undo: the inspector shows the keyframe's easing as it is after each undo and
// redo, its picker row and its custom-curve row included.
TEST(KeyframeEdits, TheInspectorShowsTheEasingThatUndoAndRedoRestore) {
    EditorScreen f;
    ASSERT_TRUE(f.panel);
    AnimationController& clock = f.editor->animationController();
    KeyframeEditorModel& keyframes = f.panel->keyframeEditor();
    KeyframeEditorView* view = f.panel->keyframeEditorView();
    const QString positionId = uuidText(f.rect.id) + QStringLiteral("_position");
    keyframes.setSelectedKeyframeTime(0.0);
    processQueued();
    PropertyInspectorView* inspector = view->inspectorView();
    ASSERT_TRUE(inspector);
    const auto stored = [&] { return clock.getTrack<QPointF>(positionId)->keyframes()[0].easingFunction; };
    // The picker rows shown checked, by their titles.
    const auto checkedRows = [&] {
        QStringList titles;
        for (QPushButton* row : inspector->findChildren<QPushButton*>())
            if (row->objectName().startsWith("easing-row-") && !row->isHidden() && row->isChecked())
                titles << row->text();
        return titles;
    };
    const auto expectShown = [&](const char* step, const EasingFunction& easing, const QString& row) {
        SCOPED_TRACE(step);
        processQueued();
        EXPECT_EQ(stored(), easing);
        EXPECT_EQ(inspector->findChild<EasingSection*>()->easing(), easing);
        EXPECT_EQ(checkedRows(), QStringList{row});
        EXPECT_EQ(inspector->findChild<QLabel*>("easing-name-badge")->text(),
                  "(" + easingDisplayName(easing) + ")");
    };
    const EasingFunction curve = EasingFunction::customCubicBezier(0.42, 0, 1, 1);

    expectShown("at first", EasingFunction::linear(), "Linear");
    QTest::mouseClick(inspector->findChild<QPushButton*>("easing-row-2"), Qt::LeftButton);
    expectShown("ease out chosen", EasingFunction::easeOut(), "Ease Out");
    QTest::mouseClick(inspector->findChild<QPushButton*>("curve-editor-button"), Qt::LeftButton);
    auto* sheet = inspector->findChild<CurveEditorSheet*>("curve-editor-sheet");
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->findChild<QPushButton*>("curve-preset-0"), Qt::LeftButton);
    QTest::mouseClick(sheet->findChild<QPushButton*>("curve-editor-apply"), Qt::LeftButton);
    expectShown("curve applied", curve, "Custom Curve");

    f.editor->performUndo();
    expectShown("curve undone", EasingFunction::easeOut(), "Ease Out");
    f.editor->performUndo();
    expectShown("ease out undone", EasingFunction::linear(), "Linear");
    f.editor->performRedo();
    expectShown("ease out redone", EasingFunction::easeOut(), "Ease Out");
    f.editor->performRedo();
    expectShown("curve redone", curve, "Custom Curve");
}

// Saved while the playhead stands mid-animation, the project reopens with its elements at
// rest: selecting one then keeps the time-0 keyframes instead of taking the animated values.
TEST(AnimatedWriteBack, SavedMidAnimationReopensAtRest) {
    OpenEditor f;
    const CanvasElement rect = f.drawnAndSaved();
    const QString positionId = uuidText(rect.id) + QStringLiteral("_position");
    const QString opacityId = uuidText(rect.id) + QStringLiteral("_opacity");
    f.editor->animationController()
        .getTrack<QPointF>(positionId)
        ->addKeyframe({1.0, rect.position + QPointF(300, 0), EasingFunction::linear()});
    f.editor->animationController().getTrack<double>(opacityId)->addKeyframe(
        {1.0, 0.0, EasingFunction::linear()});
    f.editor->animationController().seek(0.5);
    processQueued();
    ASSERT_EQ(f.editor->element(rect.id)->position, rect.position + QPointF(150, 0));
    ASSERT_TRUE(f.editor->saveWorkingFile());
    const QString file = f.editor->documentManager().projectURL().toLocalFile();

    auto reopened = std::make_unique<DesignCanvasController>(f.appState, f.scheduler, f.dialogs);
    reopened->openProject(file);
    const CanvasElement* loaded = reopened->element(rect.id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->position, rect.position);
    EXPECT_EQ(loaded->opacity, rect.opacity);
    reopened->selectElement(rect.id);
    processQueued();
    auto position = reopened->animationController().getTrack<QPointF>(positionId);
    ASSERT_TRUE(position);
    ASSERT_EQ(position->keyframes().size(), 2u);
    EXPECT_EQ(position->keyframes()[0].value, rect.position);
    EXPECT_EQ(position->keyframes()[1].value, rect.position + QPointF(300, 0));
    EXPECT_EQ(reopened->animationController().getTrack<double>(opacityId)->keyframes()[0].value,
              rect.opacity);
}
