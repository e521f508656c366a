// The whole application in a real X window, driven along the audio road: create a project,
// draw a rectangle, put an audio file on the timeline (as the media library does), click in
// the layer's lane to place the playhead and press the marker button at three times, turn
// the markers into position keyframes of the rectangle from the keyframes menu, mute and
// unmute the layer in its row. Then, with the track controls open: play from 0 (heard once,
// in step with the clock), set the track's volume to half with its slider and play again,
// mute it in the track controls and play again, solo it; save, close and reopen the project,
// unmute it in the reopened track controls, play once more and export an H.264 movie.
//
// The audio file is named by TAVRELLO_ROAD_AUDIO. Reports: "ELEMENT uuid", "LAYERS n",
// "MARKERS t…", "KEYFRAMES t…", "MUTED volume", "TOGETHER clock player" (several); for each
// stretch played ("full", "half", "muted", "heard"): "PRESS name monotonic", "CLOCK name
// monotonic time" (every change of the clock), "STREAMS name n" (the sound server's
// streams playing while it plays) and "PHASE name monotonic" at its end; "VOLUME volume text",
// "ROWMUTED tooltip", "FILE path" (a copy of the saved project), "REOPENED volume muted solo
// text enabled", "MOVIE path"; then "DONE" or "FAIL <why>"; screenshots at each stop.
#include "audio/AudioLayerTimelineView.h"
#include "audio/AudioTrackControlsView.h"
#include "audio/AudioWaveformView.h"
#include "audio/MultiTrackAudioTimelineView.h"
#include "canvas_views/WidgetGestures.h"
#include "export_ui/ExportModal.h"
#include "support/AppRoadSteps.h"
#include "support/SinkMonitor.h"
#include "timeline/PropertyRowDelegate.h"
#include "timeline/TimelineViewPanel.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace tavrello;
using namespace tavrello::test::road;
using tavrello::test::monotonicSeconds;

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

bool rowShowsMuted(AudioLayerTimelineView* lanes, bool muted) {
    auto* mute = lanes->findChild<QToolButton*>(QStringLiteral("audio-layer-mute"));
    return mute && mute->isVisible() &&
           mute->toolTip() == (muted ? QStringLiteral("Unmute layer") : QStringLiteral("Mute layer"));
}

AudioTrackControlsView* openTrackControls(TimelineViewPanel* panel, MultiTrackAudioTimelineView* tracks) {
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(tracks, 0, 0);
    settle();
    auto* button = find<QToolButton>(tracks, "multitrack-controls-button");
    clickThroughWindow(button, button->rect().center());
    ensure(QTest::qWaitFor([&] { return tracks->trackControls() && tracks->trackControls()->isVisible(); },
                           3000),
           "the track controls did not open");
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(tracks->trackControls(), 0, 0);
    settle(); // the controls are clicked where they rest
    return tracks->trackControls();
}

// The number of streams the sound server plays (pactl, on the road's server).
int soundStreams() {
    // Every player keeps a stream, corked while it is silent: the streams that play are the
    // uncorked ones.
    QProcess pactl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    pactl.setProcessEnvironment(environment);
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return -1;
    int n = 0;
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n'))
        n += line.trimmed() == "Corked: no";
    return n;
}

// From 0, played with the timeline's play button until the clock passes `until`, then paused.
// Reports "PRESS name monotonic", a "CLOCK name monotonic time" for every change of the clock
// while it plays (so that the test can tell what the clock said when a sound was heard),
// "STREAMS name n" once a second has played, and "PHASE name end".
void playPhase(TimelineViewPanel* panel, AnimationController& clock, const char* name, double until,
               const std::function<void(double)>& onTick = {}) {
    QTest::mouseClick(find<QAbstractButton>(panel, "reset-button"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return !clock.isPlaying() && clock.currentTime() == 0.0; }, 3000),
           "reset did not bring the playhead to 0");
    bool counted = false;
    const QMetaObject::Connection ticks =
        QObject::connect(&clock, &AnimationController::currentTimeChanged, [&](double t) {
            std::printf("CLOCK %s %.6f %.6f\n", name, monotonicSeconds(), t);
            if (onTick)
                onTick(t);
        });
    std::printf("PRESS %s %.6f\n", name, monotonicSeconds());
    QTest::mouseClick(find<QAbstractButton>(panel, "play-button"), Qt::LeftButton);
    ensure(QTest::qWaitFor(
               [&] {
                   if (!counted && clock.currentTime() >= 1.0) {
                       counted = true;
                       std::printf("STREAMS %s %d\n", name, soundStreams());
                   }
                   return clock.currentTime() >= until;
               },
               20000),
           "the clock did not reach the end of the stretch played");
    QTest::mouseClick(find<QAbstractButton>(panel, "pause-button"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return !clock.isPlaying(); }, 3000), "pause did not stop the clock");
    QObject::disconnect(ticks);
    std::printf("PHASE %s %.6f\n", name, monotonicSeconds());
    std::fflush(stdout);
}

// The slider's handle dragged to the middle of its groove, then the arrow keys until it reads
// 50 %, as a person sets it.
void setVolumeHalf(TimelineViewPanel* panel, AudioTrackControlsView* controls) {
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(controls, 0, 0);
    settle();
    auto* slider = find<QSlider>(controls, "audio-track-volume");
    const QStyleOptionSlider option = test::sliderOption(slider);
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QRect groove =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QPoint from = handle.center();
    const QPoint to(groove.center().x(), from.y());
    QWidget* top = slider->window();
    QTest::mousePress(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, slider->mapTo(top, from));
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(top->windowHandle(), slider->mapTo(top, from + (to - from) * step / 10), 10);
    QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, slider->mapTo(top, to));
    ensure(QTest::qWaitFor([&] { return std::abs(slider->value() - 500) < 100; }, 3000),
           "dragging the handle did not bring the volume near half");
    ensure(slider->hasFocus(), "the slider did not take the focus");
    for (int presses = 0; slider->value() != 500 && presses < 100; ++presses)
        typeKey(slider, slider->value() < 500 ? Qt::Key_Right : Qt::Key_Left);
    ensure(slider->value() == 500, "the arrow keys did not set the volume to half");
}

void keyOnCanvas(DesignCanvas* editor, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    auto* surface = find<QWidget>(editor, "canvas-content");
    editor->window()->activateWindow();
    surface->setFocus();
    ensure(QTest::qWaitFor([&] { return surface->hasFocus(); }, 3000), "the canvas does not take the focus");
    typeKey(surface, key, modifiers);
}

void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, text);
    // Tab, not Return: Return in the dialog presses its default button, Export.
    QTest::keyClick(field, Qt::Key_Tab);
}

// An H.264 movie of 3 s (30 frames at 10 per second) with its sound, from the top bar's menu
// entry through the export dialog.
void exportMovie(DesignCanvas* editor, const QString& path) {
    ExportModal* modal = openExportDialog(editor, "export-menu-standard-mp4");
    typeInto(find<QLineEdit>(modal, "framerate-field"), QStringLiteral("10"));
    typeInto(find<QLineEdit>(modal, "frames-field"), QStringLiteral("30"));
    ensure(find<QCheckBox>(modal, "include-audio-toggle")->isChecked(), "the export leaves the sound out");
    runExportToDone(modal, path, "the movie export did not succeed");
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
    const std::optional<AudioLayer> layer = addAudioFileToTimeline(c, audioPath, 6.0);
    std::printf("LAYERS %zu\n", c.audioLayers().size());
    std::fflush(stdout);

    auto* panel = editor->findChild<TimelineViewPanel*>();
    ensure(panel, "the editor has no timeline panel");
    makeTaller(panel);
    auto* lanes = find<AudioLayerTimelineView>(panel, "audio-layers-lanes");
    auto* tracks = panel->findChild<MultiTrackAudioTimelineView*>();
    ensure(tracks, "no audio tracks panel");
    // The project's audio files are shown on request, beside the layers.
    QTest::mouseClick(find<QToolButton>(panel, "audio-files-switch"), Qt::LeftButton);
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
    // The Audio Layers lane reads its own peaks, on a worker thread of its own.
    ensure(QTest::qWaitFor([&] { return lanes->waveformOf(layer->assetURL) != nullptr; }, 20000),
           "the layer lane's waveform was not read");
    lanes->repaint();
    reportRect("lanes", lanes);
    reportRect("tracks", tracks);
    shot("audio-lanes");

    // ---- Three beat markers: click the lane at a time, press the marker button ----
    auto* markerButton = find<QToolButton>(tracks, "multitrack-marker-button");
    // Every lane places a time across the whole Audio Layers view, as the file lane does.
    const auto laneX = [&](double t) {
        return int(std::lround(t / clock.duration() * lanes->width())) - lane->mapTo(lanes, QPoint(0, 0)).x();
    };
    for (double t : {0.5, 1.0, 1.5}) {
        const int x = laneX(t);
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
    clickThroughWindow(lane, QPoint(laneX(2.5), 20));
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

    // ---- Mute and unmute the layer in its row ----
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
    ensure(QTest::qWaitFor([&] { return rowShowsMuted(lanes, true); }, 3000),
           "the row does not show the muted layer");
    QTest::mouseClick(lanes->findChild<QToolButton*>(QStringLiteral("audio-layer-mute")), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return !c.audioLayers().front().isMuted; }, 3000),
           "the layer was not unmuted");

    // ---- The timeline as long as the beat, typed into its duration field ----
    auto* durationField = find<QLineEdit>(panel, "timeline-duration-field");
    durationField->setFocus();
    QTest::mouseClick(durationField, Qt::LeftButton);
    durationField->selectAll();
    QTest::keyClicks(durationField, QStringLiteral("6"));
    QTest::keyClick(durationField, Qt::Key_Return);
    ensure(QTest::qWaitFor([&] { return clock.duration() == 6.0; }, 3000),
           "the timeline did not become 6 s long");

    // ---- The track controls open: the layer's row in them, and play is heard once, in step
    //      with the clock, at the file's level ----
    AudioTrackControlsView* controls = openTrackControls(panel, tracks);
    ensure(controls->manager().tracks().size() == 1 && controls->manager().tracks().front().id == layer->id,
           "the track controls do not show the layer");
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(lanes, 0, 0);
    double together = 0.6;
    playPhase(panel, clock, "full", 3.2, [&](double t) {
        // While playing, the layer's player is where the clock is.
        if (t >= together && together < 2.0) {
            std::printf("TOGETHER %.4f %.4f\n", t, player->position());
            together += 0.6;
        }
    });
    // Taken once paused: a running playhead never holds still for a screenshot.
    reportRect("lanes", lanes);
    reportRect("tracks", tracks);
    shot("played");

    // ---- Half volume in the track controls: the slider dragged to its middle, then set with
    //      the arrow keys until it reads 50 % ----
    setVolumeHalf(panel, controls);
    std::printf("VOLUME %.4f %s\n", c.audioLayers().front().volume,
                find<QLabel>(controls, "audio-track-volume-text")->text().toUtf8().constData());
    playPhase(panel, clock, "half", 3.2);

    // ---- Muted in the track controls: silence, and the layer's row shows it muted ----
    auto* controlsMute = find<QToolButton>(controls, "audio-track-mute");
    clickThroughWindow(controlsMute, controlsMute->rect().center());
    ensure(QTest::qWaitFor([&] { return c.audioLayers().front().isMuted; }, 3000),
           "the track controls did not mute the layer");
    ensure(QTest::qWaitFor([&] { return rowShowsMuted(lanes, true); }, 3000),
           "the layer's row does not show the layer muted by the track controls");
    std::printf("ROWMUTED %s\n", lanes->findChild<QToolButton*>(QStringLiteral("audio-layer-mute"))
                                     ->toolTip()
                                     .replace(' ', '_')
                                     .toUtf8()
                                     .constData());
    playPhase(panel, clock, "muted", 1.7);

    // ---- Solo in the track controls ----
    auto* solo = find<QToolButton>(controls, "audio-track-solo");
    clickThroughWindow(solo, solo->rect().center());
    ensure(QTest::qWaitFor([&] { return c.audioLayers().front().isSolo; }, 3000), "the layer is not solo");
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(controls, 0, 0);
    reportRect("controls", controls);
    shot("controls-solo");

    // ---- Saved, closed and opened again: volume, mute and solo as set ----
    ensure(QTest::qWaitFor([&] { return c.documentManager().hasUnsavedChanges(); }, 3000),
           "the track controls' changes left the project unchanged");
    keyOnCanvas(editor, Qt::Key_S, Qt::ControlModifier);
    ensure(QTest::qWaitFor([&] { return !c.documentManager().hasUnsavedChanges(); }, 5000),
           "Control-S did not save");
    const QString file = c.documentManager().projectURL().toLocalFile();
    const QString kept = QDir::home().filePath(QStringLiteral("saved.quennet"));
    QFile::remove(kept);
    ensure(QFile::copy(file, kept), "the saved project file could not be copied");
    std::printf("FILE %s\n", kept.toUtf8().constData());
    std::fflush(stdout);

    DesignCanvas* reopened = closeAndReopenFromHome(app, editor, QStringLiteral("Audio Road"));
    DesignCanvasController& r = reopened->controller();
    ensure(QTest::qWaitFor([&] { return r.audioLayers().size() == 1; }, 5000),
           "the reopened project has no audio layer");
    auto* panel2 = reopened->findChild<TimelineViewPanel*>();
    ensure(panel2, "the reopened editor has no timeline panel");
    makeTaller(panel2);
    auto* lanes2 = find<AudioLayerTimelineView>(panel2, "audio-layers-lanes");
    auto* tracks2 = panel2->findChild<MultiTrackAudioTimelineView*>();
    // The project's audio files (with their track controls) show on request, as before.
    QTest::mouseClick(find<QToolButton>(panel2, "audio-files-switch"), Qt::LeftButton);
    ensure(tracks2 && QTest::qWaitFor([&] { return tracks2->isVisible(); }, 5000),
           "the reopened editor shows no audio tracks");
    ensure(QTest::qWaitFor([&] { return rowShowsMuted(lanes2, true); }, 5000),
           "the reopened layer's row does not show it muted");
    AudioTrackControlsView* controls2 = openTrackControls(panel2, tracks2);
    const AudioLayer& back = r.audioLayers().front();
    std::printf("REOPENED %.4f %d %d %s %d\n", back.volume, int(back.isMuted), int(back.isSolo),
                find<QLabel>(controls2, "audio-track-volume-text")->text().toUtf8().constData(),
                int(find<QSlider>(controls2, "audio-track-volume")->isEnabled()));

    // ---- Unmuted in the track controls, played: what is heard is what the export mixes ----
    auto* unmute = find<QToolButton>(controls2, "audio-track-mute");
    clickThroughWindow(unmute, unmute->rect().center());
    ensure(QTest::qWaitFor([&] { return !r.audioLayers().front().isMuted; }, 3000),
           "the track controls did not unmute the layer");
    playPhase(panel2, r.animationController(), "heard", 3.2);
    const QString out = QDir::home().filePath(QStringLiteral("exports"));
    QDir().mkpath(out);
    exportMovie(reopened, out + QStringLiteral("/road.mp4"));
    std::printf("MOVIE %s\n", (out + QStringLiteral("/road.mp4")).toUtf8().constData());
    done();
    return 0;
}
