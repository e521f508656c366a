// The whole application in a real X window of 1600 x 1000, driven along the audio layout
// road: a new project, a rectangle drawn with the tool, an audio file put on the timeline
// (as the media library does). Then, without touching the timeline's handle: where the audio
// section and the rectangle's keyframe lane lie; the waveform's own play button under the
// pointer; beat markers tapped along with the file lane's playback in marker mode (and a drag
// there that must add none); the keyframes-from-markers form making Ease In keyframes on the
// rectangle's position track, then undone; a second layer chosen in "Marker Lanes"; the
// "Audio Files" panel switched on.
//
// The audio files are named by TAVRELLO_ROAD_AUDIO and TAVRELLO_ROAD_AUDIO2. Reports:
// "PANEL height", "LANE shown-height height" (the keyframe lane), "HEADERS title…" (the
// section's visible headings), "PILLS n" (play/reset capsules shown over a waveform),
// "AUDIOVIEWS n m" (audio views in the panel, and of those outside its audio section),
// "PREVIEW playing clock-before clock-after", "DRAGMARKERS n", "TAPS t…", "MARKERS t…",
// "KEYFRAMES t:easing…", "FEEDBACK text", "UNDONE n", "KEPTMARKERS n", "LANES name…", then "DONE" or
// "FAIL <why>"; screenshots at each stop.
#include "audio/AudioLayerTimelineView.h"
#include "audio/AudioTimelineView.h"
#include "audio/AudioTrackSelector.h"
#include "audio/AudioWaveformView.h"
#include "audio/KeyframeGenerationOptions.h"
#include "audio/MultiTrackAudioTimelineView.h"
#include "canvas/EditorAudioSection.h"
#include "support/AppRoadSteps.h"
#include "timeline/AnimationTimelineView.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/TimelineViewPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <cmath>
#include <cstdio>

using namespace tavrello;
using namespace tavrello::test::road;

namespace {

// What the stop shows of the audio section: its visible headings (bold labels) and the
// play/reset capsules shown over a waveform anywhere in the panel.
void reportAudioSection(TimelineViewPanel* panel) {
    QWidget* section = find<QWidget>(panel, "timeline-audio-section");
    std::printf("HEADERS");
    for (QLabel* label : section->findChildren<QLabel*>())
        if (label->isVisible() && label->font().bold())
            std::printf(" %s", label->text().replace(' ', '_').toUtf8().constData());
    std::printf("\n");
    int pills = 0;
    for (QWidget* capsule : panel->findChildren<QWidget*>(QStringLiteral("waveform-playback-controls")))
        pills += capsule->isVisible();
    std::printf("PILLS %d\n", pills);
    int views = 0, outside = 0;
    const auto count = [&](const auto& list) {
        for (QWidget* w : list)
            if (w->isVisible()) {
                ++views;
                outside += !section->isAncestorOf(w);
            }
    };
    count(panel->findChildren<AudioLayerTimelineView*>());
    count(panel->findChildren<AudioTimelineView*>());
    count(panel->findChildren<MultiTrackAudioTimelineView*>());
    std::printf("AUDIOVIEWS %d %d\n", views, outside);
    std::fflush(stdout);
}

// The keyframe lane of the selected element: how much of it the editor area shows.
void reportKeyframeLane(TimelineViewPanel* panel) {
    KeyframeEditorView* editor = panel->keyframeEditorView();
    ensure(editor && editor->timelineView(), "the keyframe editor shows no property timeline");
    auto* lane = editor->findChild<KeyframeTimelineView*>();
    ensure(lane != nullptr, "the keyframe editor shows no keyframe lane");
    reportRect("keyframe-lane", lane);
    std::printf("LANE %d %d\n", lane->visibleRegion().boundingRect().height(), lane->height());
    std::printf("PANEL %d\n", panel->height());
    std::fflush(stdout);
}

void clickButton(QWidget* button) {
    clickThroughWindow(button, QPoint(button->width() / 2, button->height() / 2));
}

} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    const QString audioPath = qEnvironmentVariable("TAVRELLO_ROAD_AUDIO");
    const QString secondPath = qEnvironmentVariable("TAVRELLO_ROAD_AUDIO2");
    ensure(QFileInfo(audioPath).isFile() && QFileInfo(secondPath).isFile(), "no audio files to add");
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1600, 1000));
    DesignCanvas* editor = createProjectFromHome(app, home, "Audio Layout");
    DesignCanvasController& c = editor->controller();
    AnimationController& clock = c.animationController();
    const CanvasElement rect = drawRectangleWithTheTool(editor, QSizeF(160, 100));
    ensure(QTest::qWaitFor([&] { return c.selectedElementId() == rect.id; }, 3000),
           "the rectangle is not selected");
    auto* panel = editor->findChild<TimelineViewPanel*>();
    ensure(panel, "the editor has no timeline panel");

    // ---- An audio layer: the section and the keyframe lane at the default size ----
    const AudioLayer layer = addAudioFileToTimeline(c, audioPath, 4.0);
    auto* section = panel->findChild<EditorAudioSection*>();
    ensure(section != nullptr, "the timeline panel has no audio section");
    AudioTimelineView* fileLane = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   fileLane = section->fileLane(layer.id);
                   return fileLane && fileLane->isVisible();
               },
               5000),
           "the layer's file lane is not shown");
    auto* waveform = fileLane->findChild<AudioWaveformView*>();
    ensure(waveform != nullptr, "the file lane shows no waveform");
    ensure(QTest::qWaitFor([&] { return !waveform->isLoading() && !waveform->samples().empty(); }, 20000),
           "the file lane's waveform was not read");
    ensure(QTest::qWaitFor([&] { return panel->keyframeEditorView()->findChild<KeyframeTimelineView*>(); },
                           5000),
           "the keyframe editor shows no lane");
    settle();
    reportKeyframeLane(panel);
    reportAudioSection(panel);
    reportRect("panel", panel);
    reportRect("file-lane", fileLane);
    shot("default");

    // ---- The waveform's own play button, under the pointer ----
    QWidget* laneArea = find<QWidget>(fileLane, "audio-file-lane");
    const QPoint overWaveform(laneArea->width() / 2, laneArea->height() / 2);
    QTest::mouseMove(laneArea->window()->windowHandle(), laneArea->mapTo(laneArea->window(), overWaveform));
    auto* preview = find<QToolButton>(waveform, "waveform-play-button");
    ensure(QTest::qWaitFor([&] { return preview->isVisible(); }, 3000),
           "pointing at the waveform does not show its play button");
    const double clockBefore = clock.currentTime();
    clickButton(preview);
    std::printf("PREVIEW %d %.3f %.3f\n",
                int(waveform->isPlaying() && waveform->player() && waveform->player()->isPlaying()),
                clockBefore, clock.currentTime());
    std::fflush(stdout);
    reportRect("file-lane", fileLane);
    shot("preview");
    clickButton(preview);
    ensure(QTest::qWaitFor([&] { return !waveform->isPlaying(); }, 3000), "the preview did not pause");

    // ---- Marker mode: a drag adds nothing; taps along with the lane's playback add markers ----
    clickButton(find<QToolButton>(fileLane, "audio-file-marker-mode"));
    ensure(fileLane->isAddingMarkers(), "the lane is not in marker mode");
    {
        QWindow* window = laneArea->window()->windowHandle();
        const QPoint from = laneArea->mapTo(laneArea->window(), QPoint(laneArea->width() / 4, 30));
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(window, from + QPoint(20 * step, 0), 10);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(120, 0), 10);
        std::printf("DRAGMARKERS %zu\n", fileLane->markerManager().markers().size());
    }
    QTest::mouseClick(find<QAbstractButton>(panel, "reset-button"), Qt::LeftButton);
    clickButton(find<QToolButton>(fileLane, "audio-file-play"));
    ensure(fileLane->isPlaying(), "the lane's play button did not start its playback");
    // Each tap is made once the playhead has passed a beat; on a busy machine that can be well
    // after it, so the time the playhead showed as the tap was made is said with it.
    std::printf("TAPS");
    for (double beat : {0.5, 1.0, 1.5}) {
        ensure(QTest::qWaitFor([&] { return clock.currentTime() >= beat; }, 10000),
               "the lane's playback does not move the playhead");
        std::printf(" %.3f", clock.currentTime());
        clickThroughWindow(laneArea, QPoint(laneArea->width() / 5, 40));
    }
    std::printf("\n");
    clickButton(find<QToolButton>(fileLane, "audio-file-play"));
    ensure(QTest::qWaitFor([&] { return !fileLane->isPlaying(); }, 3000), "the lane did not pause");
    std::printf("MARKERS");
    for (const AudioMarker& m : fileLane->markerManager().markers())
        std::printf(" %.3f", m.time);
    std::printf("\n");
    std::fflush(stdout);
    ensure(fileLane->markerManager().markers().size() == 3, "three taps did not place three markers");
    // Out of marker mode, a click moves the playhead clear of the marker lines.
    clickButton(find<QToolButton>(fileLane, "audio-file-marker-mode"));
    clickThroughWindow(laneArea, QPoint(int(laneArea->width() * 2.5 / clock.duration()), 40));
    ensure(QTest::qWaitFor([&] { return std::abs(clock.currentTime() - 2.5) < 0.05; }, 3000),
           "a click in the lane did not move the playhead");

    // ---- The keyframes-from-markers form: the rectangle's position track, Ease In ----
    auto* keys = find<QToolButton>(fileLane, "audio-file-keyframes");
    ensure(keys->isEnabled(), "the keyframes button is disabled with three markers");
    clickButton(keys);
    KeyframeGenerationOptions* form = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   form = fileLane->markerOptions();
                   return form && form->isVisible();
               },
               3000),
           "the keyframes button did not open the form");
    settle();
    const QString positionTrack = uuidText(rect.id) + QStringLiteral("_position");
    auto* menu = find<QComboBox>(form, "keyframe-track-menu");
    const int entry = menu->findText(positionTrack);
    ensure(entry > 0, "the form does not list the rectangle's position track");
    menu->setCurrentIndex(entry);
    emit menu->activated(entry);
    clickButton(find<QToolButton>(form, "keyframe-interpolation-1")); // Ease In
    ensure(form->keyframeInterpolation() == EasingFunction::easeIn(), "Ease In was not chosen");
    clickButton(find<QPushButton>(form, "keyframe-generation-create"));
    std::printf("FEEDBACK %s\n", form->feedbackMessage().toUtf8().constData());
    auto track = clock.getTrack<QPointF>(positionTrack);
    ensure(track != nullptr, "the rectangle has no position track");
    std::printf("KEYFRAMES");
    for (const auto& k : track->keyframes())
        std::printf(" %.3f:%s", k.time,
                    k.easingFunction.kind() == EasingFunction::Kind::easeIn ? "easeIn" : "other");
    std::printf("\n");
    std::fflush(stdout);
    reportRect("file-lane", fileLane);
    reportRect("form", form->window());
    shot("form");
    form->window()->close();
    ensure(QTest::qWaitFor([&] { return !QApplication::activePopupWidget(); }, 3000), "the form stays open");
    c.performUndo();
    track = clock.getTrack<QPointF>(positionTrack);
    std::printf("UNDONE %zu\n", track ? track->keyframes().size() : std::size_t(0));
    // The undo restored the layers too: the lane and its markers stay.
    ensure(QTest::qWaitFor([&] { return section->fileLane(layer.id) != nullptr; }, 3000),
           "the file lane is gone after the undo");
    std::printf("KEPTMARKERS %zu\n", section->fileLane(layer.id)->markerManager().markers().size());
    std::fflush(stdout);

    // ---- A second layer; "Marker Lanes" chooses which layers get a lane ----
    const AudioLayer second = addAudioFileToTimeline(c, secondPath, 2.0);
    ensure(QTest::qWaitFor([&] { return c.audioLayers().size() == 2; }, 3000),
           "the second layer was not added");
    ensure(section->fileLane(second.id) == nullptr, "a later layer got a lane unasked");
    clickButton(find<QToolButton>(section, "audio-lane-chooser"));
    AudioTrackSelector* chooser = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   chooser = section->laneChooser();
                   return chooser && chooser->isVisible();
               },
               3000),
           "the lane chooser did not open");
    const auto rows = chooser->findChildren<QCheckBox*>(QStringLiteral("audio-track-selector-row"));
    ensure(rows.size() == 2, "the chooser does not list the two layers");
    clickButton(rows[1]);
    ensure(
        QTest::qWaitFor(
            [&] { return section->fileLane(second.id) && section->fileLane(second.id)->isVisible(); }, 3000),
        "checking the second layer did not show its lane");
    settle();
    reportRect("chooser", chooser->window());
    reportRect("section", find<QWidget>(panel, "timeline-audio-section"));
    shot("chooser");
    chooser->window()->close();
    std::printf("LANES");
    for (AudioTimelineView* lane : section->findChildren<AudioTimelineView*>())
        if (lane->isVisible())
            std::printf(" %s", lane->audioURL().fileName().toUtf8().constData());
    std::printf("\n");

    // ---- The project's audio files, switched on ----
    clickButton(find<QToolButton>(section, "audio-files-switch"));
    ensure(QTest::qWaitFor([&] { return section->audioFilesPanel()->isVisible(); }, 3000),
           "the audio files panel did not open");
    find<QScrollArea>(panel, "timeline-editor-area")->ensureWidgetVisible(section->audioFilesPanel(), 0, 0);
    settle();
    reportAudioSection(panel);
    shot("audio-files");
    done();
    return 0;
}
