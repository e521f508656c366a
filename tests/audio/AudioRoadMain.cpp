// The whole application in a real X window, driven along the audio road: create a project,
// draw a rectangle, put an audio file on the timeline (as the media library does), click in
// the layer's lane to place the playhead and press the marker button at three times, turn
// the markers into position keyframes of the rectangle from the keyframes menu, mute and
// unmute the layer, solo the track in the track controls, then play and watch the playhead
// and the layer's player move together.
//
// The audio file is named by TAVRELLO_ROAD_AUDIO. Reports: "ELEMENT uuid", "LAYERS n",
// "MARKERS t…", "KEYFRAMES t…", "MUTED volume", "TOGETHER clock player" (several), then
// "DONE" or "FAIL <why>"; screenshots at each stop.
#include "audio/AudioLayerTimelineView.h"
#include "audio/AudioTrackControlsView.h"
#include "audio/AudioWaveformView.h"
#include "audio/MultiTrackAudioTimelineView.h"
#include "support/AppRoadSteps.h"
#include "timeline/PropertyRowDelegate.h"
#include "timeline/TimelineViewPanel.h"

#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdio>

using namespace tavrello;
using namespace tavrello::test::road;

namespace {

void makeTaller(TimelineViewPanel* panel) {
    QWidget* handle = find<QWidget>(panel, "timeline-resize-handle");
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(handle, grip - QPoint(0, 45 * step), 5);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip - QPoint(0, 450));
    ensure(QTest::qWaitFor([&] { return panel->timelineHeight() >= 600; }, 3000),
           "dragging the handle up did not make the timeline taller");
}

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    const QString audioPath = qEnvironmentVariable("TAVRELLO_ROAD_AUDIO");
    ensure(QFileInfo(audioPath).isFile(), "no audio file to add");
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1400, 1100));
    DesignCanvas* editor = createProjectFromHome(app, home, "Audio Road");
    DesignCanvasController& c = editor->controller();
    AnimationController& clock = c.animationController();

    // ---- A rectangle drawn with the tool ----
    QTest::mouseClick(find<QAbstractButton>(editor, "tool-rectangle"), Qt::LeftButton);
    QWidget* canvas = find<QWidget>(editor, "canvas-content");
    const std::size_t before = c.canvasElements().size();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(80, 60));
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(canvas, QPoint(80, 60) + QPoint(160, 100) * step / 8, 10);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(240, 160));
    ensure(QTest::qWaitFor([&] { return c.canvasElements().size() == before + 1; }, 5000),
           "no rectangle was drawn");
    const CanvasElement rect = c.canvasElements().back();
    std::printf("ELEMENT %s\n", uuidText(rect.id).toUtf8().constData());

    // ---- The audio file joins the project and the timeline, as the media library puts it ----
    MediaAsset asset;
    asset.id = QUuid::createUuid();
    asset.name = QFileInfo(audioPath).fileName();
    asset.type = MediaAsset::MediaType::audio;
    asset.url = QUrl::fromLocalFile(audioPath);
    asset.duration = 4.0;
    std::optional<Project> project = c.appState().selectedProject();
    ensure(project.has_value(), "the editor has no project");
    project->mediaAssets.push_back(asset);
    c.appState().setSelectedProject(project);
    const std::optional<AudioLayer> layer = AudioLayer::fromMediaAsset(asset, 0.0);
    ensure(layer.has_value(), "no layer for the audio asset");
    c.addAudioToTimeline(*layer);
    std::printf("LAYERS %zu\n", c.audioLayers().size());
    std::fflush(stdout);

    auto* panel = editor->findChild<TimelineViewPanel*>();
    ensure(panel, "the editor has no timeline panel");
    makeTaller(panel);
    auto* lanes = find<AudioLayerTimelineView>(panel, "audio-layers-lanes");
    auto* tracks = panel->findChild<MultiTrackAudioTimelineView*>();
    ensure(tracks, "no audio tracks panel");
    ensure(QTest::qWaitFor(
               [&] {
                   QWidget* lane = lanes->findChild<QWidget*>(QStringLiteral("audio-layer-lane"));
                   return lane && lane->isVisible() && tracks->isVisible();
               },
               5000),
           "the layer's lane or the audio tracks are not shown");
    QWidget* lane = lanes->findChild<QWidget*>(QStringLiteral("audio-layer-lane"));
    auto* waveform = tracks->findChild<AudioWaveformView*>();
    ensure(waveform, "the audio track shows no waveform");
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(lanes, 0, 0);
    ensure(QTest::qWaitFor([&] { return !waveform->isLoading() && !waveform->samples().empty(); }, 20000),
           "the waveform was not read");
    reportRect("lanes", lanes);
    reportRect("tracks", tracks);
    shot("audio-lanes");

    // ---- Three beat markers: click the lane at a time, press the marker button ----
    auto* markerButton = find<QToolButton>(tracks, "multitrack-marker-button");
    for (double t : {0.5, 1.0, 1.5}) {
        const int x = int(std::lround(t / clock.duration() * lane->width()));
        clickThroughWindow(lane, QPoint(x, 20));
        ensure(
            QTest::qWaitFor(
                [&] { return std::abs(clock.currentTime() - t) < clock.duration() / lane->width(); }, 3000),
            "a click in the lane did not move the playhead");
        clickThroughWindow(markerButton, QPoint(markerButton->width() / 2, markerButton->height() / 2));
    }
    ensure(tracks->markerManager().markers().size() == 3, "three markers were not placed");
    std::printf("MARKERS");
    for (const AudioMarker& m : tracks->markerManager().markers())
        std::printf(" %.6f", m.time);
    std::printf("\n");
    // The playhead moves on, so that it covers none of the marker lines in the picture.
    clickThroughWindow(lane, QPoint(int(std::lround(2.5 / clock.duration() * lane->width())), 20));
    ensure(QTest::qWaitFor([&] { return clock.currentTime() > 2.2; }, 3000), "the playhead did not move on");
    reportRect("tracks", tracks);
    reportRect("waveform", waveform);
    shot("markers");

    // ---- Keyframes menu → Position, on the selected rectangle's own track ----
    ensure(c.selectedElementId() == rect.id, "the rectangle is not selected");
    QToolButton* keys = tracks->keyframesButton();
    ensure(keys->isEnabled(), "the keyframes menu is disabled with three markers");
    bool chosen = false;
    QTimer::singleShot(300, [&] {
        QMenu* menu = tracks->keyframesMenu();
        reportRect("menu", menu);
        shot("keyframes-menu");
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Position") && action->isEnabled()) {
                chosen = true;
                menu->close();
                action->trigger();
            }
        if (!chosen)
            menu->close();
    });
    clickThroughWindow(keys, QPoint(keys->width() / 2, keys->height() / 2));
    ensure(QTest::qWaitFor([&] { return chosen; }, 5000), "the Position item could not be chosen");
    auto track = clock.getTrack<QPointF>(uuidText(rect.id) + QStringLiteral("_position"));
    ensure(track != nullptr, "the rectangle has no position track");
    std::printf("KEYFRAMES");
    for (const auto& k : track->keyframes())
        std::printf(" %.6f", k.time);
    std::printf("\n");
    // The keyframe editor's position lane shows them too.
    auto* properties = find<QListWidget>(panel, "keyframe-property-list");
    ensure(QTest::qWaitFor([&] { return properties->count() > 0; }, 3000),
           "the keyframe editor lists nothing");
    // The row's name and the count on its badge.
    std::printf("EDITOR %s %s\n", properties->item(0)->text().toUtf8().constData(),
                properties->item(0)->data(PropertyRowDelegate::countRole).toString().toUtf8().constData());

    // ---- Mute and unmute the layer, solo the track ----
    ensure(QTest::qWaitFor(
               [&] { return !tracks->keyframesMenu()->isVisible() && !QApplication::activePopupWidget(); },
               3000),
           "the keyframes menu stays open");
    auto* mute = find<QToolButton>(lanes, "audio-layer-mute");
    QTest::mouseClick(mute, Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return c.audioLayers().front().isMuted; }, 3000), "the layer was not muted");
    AudioPlayer* player = c.audioLayerManager().player(layer->id);
    ensure(player != nullptr, "the layer has no player");
    std::printf("MUTED %.3f\n", player->volume());
    ensure(QTest::qWaitFor(
               [&] {
                   mute = lanes->findChild<QToolButton*>(QStringLiteral("audio-layer-mute"));
                   return mute && mute->isVisible() && mute->toolTip() == QStringLiteral("Unmute layer");
               },
               3000),
           "the row does not show the muted layer");
    QTest::mouseClick(mute, Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return !c.audioLayers().front().isMuted; }, 3000),
           "the layer was not unmuted");
    auto* controlsButton = find<QToolButton>(tracks, "multitrack-controls-button");
    clickThroughWindow(controlsButton, QPoint(controlsButton->width() / 2, controlsButton->height() / 2));
    ensure(QTest::qWaitFor([&] { return tracks->trackControls() && tracks->trackControls()->isVisible(); },
                           3000),
           "the track controls did not open");
    settle(); // the controls are clicked where they rest
    auto* solo = find<QToolButton>(tracks->trackControls(), "audio-track-solo");
    clickThroughWindow(solo, QPoint(solo->width() / 2, solo->height() / 2));
    ensure(tracks->trackControls()->manager().trackStates().front()->isSolo(), "the track is not solo");
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(tracks->trackControls(), 0, 0);
    reportRect("controls", tracks->trackControls());
    shot("controls-solo");
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(lanes, 0, 0);

    // ---- Play from 0: the playhead and the layer's player move together ----
    QTest::mouseClick(find<QAbstractButton>(panel, "reset-button"), Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>(panel, "play-button"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return clock.isPlaying() && c.audioLayerManager().isPlaying(); }, 3000),
           "playback did not start");
    for (double mark : {0.6, 1.2, 1.8}) {
        ensure(QTest::qWaitFor([&] { return clock.currentTime() >= mark; }, 10000),
               "the clock did not advance");
        std::printf("TOGETHER %.4f %.4f\n", clock.currentTime(), player->position());
        std::fflush(stdout);
    }
    QTest::mouseClick(find<QAbstractButton>(panel, "pause-button"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return !clock.isPlaying() && !player->isPlaying(); }, 3000),
           "pause did not stop the layer");
    // Taken once paused: a running playhead never holds still for a screenshot.
    reportRect("lanes", lanes);
    reportRect("tracks", tracks);
    shot("played");
    done();
    return 0;
}
