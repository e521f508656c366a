// The timeline panel embedded the way the editor embeds it, over the real editor
// controller: selection in, animated values back, keyframes saved to the project file
// and read again.
#include "TimelineTestSupport.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/DesignCanvasController.h"
#include "timeline/AddKeyframeSheet.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/PropertyInspectorView.h"
#include "timeline/TimelineViewPanel.h"

#include <QPushButton>
#include <QTest>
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
    QTest::qWait(60);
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
