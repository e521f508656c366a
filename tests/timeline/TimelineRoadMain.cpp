// The whole application in a real X window, driven along the keyframe road: create a project
// from the home screen, draw a rectangle, make the timeline taller with its handle, seek to
// 1 s on the ruler, press K, enter a new position and an easing in the add-keyframe sheet,
// play from the start and pause, save with Control-S, close to the home screen, reopen the
// project from its tile, select the rectangle, click its keyframe at 1 s and open the curve
// editor from the keyframe inspector.
//
// Protocol on standard output: "SHOT <name>" at each stop, then it waits for a line on
// standard input (the test takes a screenshot meanwhile); "RECT <name> x y w h" gives a
// widget's place on the screen; "KEYFRAME t x y easing" lists the reopened position track;
// "ELEMENT uuid", "START x y", "TARGET x y", "PLAYED n x0 x1" and "FILE path" report what
// happened; at the end "DONE" or "FAIL <why>".
#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "home/HomeView.h"
#include "home/NewProjectSheet.h"
#include "home/ProjectCard.h"
#include "home/ProjectGrid.h"
#include "support/AppRoadSteps.h"
#include "timeline/AddKeyframeSheet.h"
#include "timeline/AnimationTimelineView.h"
#include "timeline/BezierControlPoints.h"
#include "timeline/CurveEditorSheet.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/PropertyInspectorView.h"
#include "timeline/TimelineViewPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

using namespace tavrello;

using namespace tavrello::test::road;

namespace {

// The timeline made taller by dragging its handle up.
void makeTaller(TimelineViewPanel* panel) {
    QWidget* handle = find<QWidget>(panel, "timeline-resize-handle");
    const double heightBefore = panel->timelineHeight();
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(handle, grip - QPoint(0, 34 * step), 5);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip - QPoint(0, 340));
    ensure(QTest::qWaitFor([&] { return panel->timelineHeight() >= heightBefore + 300; }, 3000),
           "dragging the handle up did not make the timeline taller");
    settle();
}

// The panel's keyframe editor shows the element with its position property picked.
void waitForPositionLane(TimelineViewPanel* panel, const QUuid& id) {
    const bool ready = QTest::qWaitFor(
        [&] {
            KeyframeEditorModel& model = panel->keyframeEditor();
            return panel->selectedElement() && panel->selectedElement()->id == id &&
                   model.selectedProperty() && model.selectedProperty()->name == QStringLiteral("Position") &&
                   panel->keyframeEditorView()->timelineView() &&
                   panel->keyframeEditorView()->inspectorView();
        },
        5000);
    ensure(ready, "the timeline does not show the rectangle's position lane");
}

// The number of keyframes the project file holds for a track (-1 without that track).
int savedKeyframeCount(const QString& file, const QString& trackId) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QJsonArray tracks = QJsonDocument::fromJson(f.readAll()).object().value("tracks").toArray();
    for (const QJsonValue& track : tracks)
        if (track.toObject().value("id").toString() == trackId)
            return int(track.toObject().value("keyframes").toArray().size());
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1400, 1000));
    DesignCanvas* editor = createProjectFromHome(app, home, "Keyframe Road");

    // ---- A rectangle drawn with the tool ----
    const CanvasElement rect = drawRectangleWithTheTool(editor, QSizeF(160, 100));
    ensure(rect.type == CanvasElement::ElementType::rectangle, "the drawn element is not a rectangle");
    ensure(editor->controller().selectedElementId() == rect.id, "the new rectangle is not selected");
    std::printf("ELEMENT %s\n", uuidText(rect.id).toUtf8().constData());
    std::printf("START %.6f %.6f\n", rect.position.x(), rect.position.y());

    auto* panel = editor->findChild<TimelineViewPanel*>();
    ensure(panel, "the editor has no timeline panel");
    waitForPositionLane(panel, rect.id);

    makeTaller(panel);

    // ---- Seek to 1 s on the ruler ----
    KeyframeEditorView* keyframes = panel->keyframeEditorView();
    AnimationController& clock = editor->controller().animationController();
    TimelineRuler* ruler = keyframes->timelineView()->ruler();
    ensure(ruler->isVisible(), "the ruler is not shown");
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(ruler);
    const int oneSecondX = int(std::lround(ruler->mapping().x(1.0)));
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(oneSecondX, ruler->height() / 2));
    ensure(QTest::qWaitFor([&] { return std::abs(clock.currentTime() - 1.0) < 1e-9; }, 3000),
           "the ruler click did not seek to 1 s (now " + std::to_string(clock.currentTime()) + ")");

    // ---- K at the playhead opens the add sheet ----
    typeKey(editor, Qt::Key_K);
    ensure(
        QTest::qWaitFor([&] { return keyframes->openSheet() && keyframes->openSheet()->isVisible(); }, 3000),
        "K did not open the add-keyframe sheet");
    AddKeyframeSheet* sheet = keyframes->openSheet();
    ensure(std::abs(sheet->model().newKeyframeTime - 1.0) < 1e-9, "the sheet does not propose the playhead");
    const QPointF target(rect.position.x() + 420, rect.position.y() + 60);
    auto enter = [&](const char* fieldName, double value) {
        auto* field = find<QLineEdit>(sheet, fieldName);
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, QString::number(value, 'f', 1));
    };
    // Typed without Return (which would add the keyframe at once): the fields commit as the
    // keyboard leaves them, or when the sheet is confirmed.
    enter("X", target.x());
    enter("Y", target.y());
    QPushButton* easeOut = nullptr;
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == QStringLiteral("Ease Out"))
            easeOut = b;
    ensure(easeOut != nullptr, "the sheet offers no Ease Out");
    QTest::mouseClick(easeOut, Qt::LeftButton);
    ensure(sheet->model().selectedEasing == EasingFunction::easeOut(),
           "the first click on Ease Out was lost");
    std::printf("TARGET %.6f %.6f\n", target.x(), target.y());
    reportRect("sheet", sheet);
    shot("keyframe-sheet");
    QTest::mouseClick(find<QPushButton>(sheet, "sheet-confirm"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return !keyframes->openSheet(); }, 3000), "the sheet did not close");
    const QString positionId = uuidText(rect.id) + QStringLiteral("_position");
    auto track = clock.getTrack<QPointF>(positionId);
    ensure(track && track->keyframes().size() == 2, "the position track does not hold two keyframes");

    // ---- Play from the start, then pause ----
    QTest::mouseClick(find<QAbstractButton>(panel, "reset-button"), Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>(panel, "play-button"), Qt::LeftButton);
    std::set<long> seenX;
    double firstX = NAN;
    double lastX = NAN;
    // Samples while the clock runs up to 0.9 s: short of the keyframe at 1 s and of any turn
    // back to the start, however slowly the frames come.
    // Each turn of the event loop until then is one look at the element.
    const bool played = QTest::qWaitFor(
        [&] {
            if (const CanvasElement* e = editor->controller().element(rect.id)) {
                if (std::isnan(firstX))
                    firstX = e->position.x();
                lastX = e->position.x();
                seenX.insert(std::lround(e->position.x()));
            }
            return clock.currentTime() >= 0.9;
        },
        20000);
    ensure(played, "the clock did not reach 0.9 s");
    QTest::mouseClick(find<QAbstractButton>(panel, "pause-button"), Qt::LeftButton);
    ensure(!clock.isPlaying(), "pause did not stop the clock");
    std::printf("PLAYED %zu %.3f %.3f\n", seenX.size(), firstX, lastX);
    const QPointF resting = track->keyframes().front().value;
    ensure(resting == rect.position, "playback re-seeded the time-0 keyframe: " +
                                         std::to_string(resting.x()) + ", " + std::to_string(resting.y()));
    reportRect("panel", panel);
    shot("after-play");

    // ---- Control-S, close, reopen from the home screen ----
    typeKey(editor, Qt::Key_S, Qt::ControlModifier);
    const QString file = editor->controller().documentManager().projectURL().toLocalFile();
    ensure(!file.isEmpty(), "the project has no file");
    ensure(QTest::qWaitFor([&] { return savedKeyframeCount(file, positionId) == 2; }, 5000),
           "Control-S did not save the keyframe (focus on " +
               (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("nothing")) +
               ", active window " + (QApplication::activeWindow() ? "set" : "none") + ")");
    std::printf("FILE %s\n", file.toUtf8().constData());
    editor = closeAndReopenFromHome(app, editor, QStringLiteral("Keyframe Road"));
    ensure(QTest::qWaitFor([&] { return editor->controller().element(rect.id) != nullptr; }, 5000),
           "the reopened editor does not hold the rectangle");

    // ---- Select the rectangle on the canvas, then its keyframe at 1 s ----
    auto* surface = editor->findChild<CanvasSurface*>();
    ensure(surface, "the reopened editor has no canvas surface");
    const QPointF onScreen = surface->widgetPointOf(editor->controller().element(rect.id)->position);
    // The canvas scrolls the rectangle into view, as its scroll bars would.
    if (auto* canvasScroll = editor->findChild<QScrollArea*>("canvas-scroll-view"))
        canvasScroll->ensureVisible(int(onScreen.x()), int(onScreen.y()), 60, 40);
    settle();
    clickThroughWindow(surface, onScreen.toPoint());
    ensure(QTest::qWaitFor([&] { return editor->controller().selectedElementId() == rect.id; }, 3000),
           "clicking the rectangle at " + std::to_string(onScreen.x()) + ", " + std::to_string(onScreen.y()) +
               " of a " + std::to_string(surface->width()) + "x" + std::to_string(surface->height()) +
               " surface did not select it");
    panel = editor->findChild<TimelineViewPanel*>();
    ensure(panel, "the reopened editor has no timeline panel");
    waitForPositionLane(panel, rect.id);
    makeTaller(panel);
    keyframes = panel->keyframeEditorView();
    ensure(panel->keyframeEditor().getKeyframeCount(positionId) == 2, "the reopened lane does not count two");
    QWidget* lane = find<QWidget>(keyframes->timelineView(), "keyframe-lane");
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(lane);
    settle();
    AnimationController& reopenedClock = editor->controller().animationController();
    const TimeMapping mapping{reopenedClock.duration(), panel->keyframeEditor().timelineScale(),
                              panel->keyframeEditor().timelineOffset(), double(lane->width())};
    clickThroughWindow(lane, QPoint(int(std::lround(mapping.x(1.0))), lane->height() / 2));
    ensure(QTest::qWaitFor([&] { return panel->keyframeEditor().selectedKeyframeTime() == 1.0; }, 3000),
           "clicking the keyframe at 1 s did not select it");

    auto reopened = reopenedClock.getTrack<QPointF>(positionId);
    ensure(reopened != nullptr, "the reopened editor has no position track");
    for (const Keyframe<QPointF>& k : reopened->keyframes())
        std::printf("KEYFRAME %.6f %.6f %.6f %s\n", k.time, k.value.x(), k.value.y(),
                    easingDisplayName(k.easingFunction).toUtf8().constData());
    PropertyInspectorView* inspector = keyframes->inspectorView();
    ensure(inspector && inspector->isVisible(), "the keyframe inspector is not shown");
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(inspector);
    settle();
    reportRect("panel", panel);
    reportRect("inspector", inspector);
    reportRect("lane", lane);
    // The ruler's half-second ticks, where the screenshot should show them: the tick's x, a
    // point between ticks and the playhead, in ruler coordinates.
    TimelineRuler* reopenedRuler = keyframes->timelineView()->ruler();
    reportRect("ruler", reopenedRuler);
    const TimeMapping rulerMapping = reopenedRuler->mapping();
    for (int i = 1; i < int(2 * rulerMapping.duration); i += 2)
        std::printf("HALFTICK %.3f %.3f %.3f\n", rulerMapping.x(i * 0.5), rulerMapping.x(i * 0.5 + 0.25),
                    rulerMapping.x(reopenedClock.currentTime()));
    shot("reopened");

    // ---- The curve editor from the inspector ----
    QTest::mouseClick(find<QAbstractButton>(inspector, "curve-editor-button"), Qt::LeftButton);
    CurveEditorSheet* curve = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   curve = inspector->findChild<CurveEditorSheet*>();
                   return curve && curve->isVisible();
               },
               3000),
           "the curve editor did not open");
    reportRect("curve", curve);
    reportRect("curve-graph", find<QWidget>(curve, "curve-editor-graph"));
    shot("curve-editor");
    QTest::mouseClick(find<QAbstractButton>(curve, "curve-editor-cancel"), Qt::LeftButton);
    done();
    return 0;
}
