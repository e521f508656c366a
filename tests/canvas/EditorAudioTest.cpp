// The editor's audio section in its timeline panel, under the offscreen platform: where it
// puts the audio parts, which layers get a file lane, and the keyframes-from-markers form of
// a file lane as a keyframe edit of the document.
#include "EditorFixture.h"

#include "audio/AudioLayerTimelineView.h"
#include "audio/AudioTimelineView.h"
#include "audio/AudioTrackSelector.h"
#include "audio/KeyframeGenerationOptions.h"
#include "audio/MultiTrackAudioTimelineView.h"
#include "canvas/EditorAudioSection.h"
#include "support/TestEnvironment.h"
#include "timeline/AnimationTimelineView.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/TimelineViewPanel.h"

#include <QAbstractAnimation>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

using namespace tavrello;
using namespace tavrello::test;

namespace {

class EditorAudioTest : public EditorFixture {
protected:
    void SetUp() override {
        QSettings().setValue("gridSize", 20.0);
        ASSERT_TRUE(media.isValid());
        openEditor({1600, 1000});
        panel = editor->findChild<TimelineViewPanel*>();
        section = editor->findChild<EditorAudioSection*>();
        ASSERT_TRUE(panel && section);
    }

    // A short tone file and its layer, put on the timeline at the start time.
    AudioLayer addLayer(const QString& name, double start = 0.0) {
        const QString path = media.filePath(name);
        EXPECT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t):s=8000:d=2"), path}));
        MediaAsset asset;
        asset.id = QUuid::createUuid();
        asset.name = name;
        asset.type = MediaAsset::MediaType::audio;
        asset.url = QUrl::fromLocalFile(path);
        asset.duration = 2.0;
        const AudioLayer layer = *AudioLayer::fromMediaAsset(asset, start);
        c->addAudioToTimeline(layer);
        return layer;
    }

    // A rectangle, selected, with the keyframe editor showing its lanes.
    CanvasElement selectedRectangle() {
        const CanvasElement e(CanvasElement::ElementType::rectangle, {300, 300}, {100, 50},
                              QStringLiteral("Box"));
        ProjectData data;
        data.elements = {e};
        c->applyProjectData(data);
        c->selectElement(e.id);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return panel->keyframeEditorView()->findChild<KeyframeTimelineView*>();
        })) << "the keyframe editor shows no lane";
        return e;
    }

    QTemporaryDir media;
    TimelineViewPanel* panel = nullptr;
    EditorAudioSection* section = nullptr;
};

} // namespace

// With an audio layer the panel shows one audio section (the layers under their own heading,
// the first layer's file lane; the project's audio files only on request, no second heading
// of the panel's own) and grows once, so that the keyframe lane below it stays in view.
TEST_F(EditorAudioTest, OneAudioSectionAboveTheKeyframeLaneInView) {
    selectedRectangle();
    auto* lane = panel->keyframeEditorView()->findChild<KeyframeTimelineView*>();
    ASSERT_TRUE(lane);
    const auto laneInView = [&] {
        return lane->isVisible() && lane->visibleRegion().boundingRect().height() == lane->height();
    };
    ASSERT_TRUE(QTest::qWaitFor(laneInView)) << "without audio the lane is in view";
    const double before = panel->timelineHeight();
    const auto resting = [&] {
        const auto animations = panel->findChildren<QAbstractAnimation*>();
        return std::none_of(animations.begin(), animations.end(),
                            [](QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
    };

    const AudioLayer layer = addLayer(QStringLiteral("beat.wav"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return section->fileLane(layer.id) && section->fileLane(layer.id)->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return resting() && laneInView(); }, 3000))
        << "the keyframe lane is pushed out of view: panel " << panel->timelineHeight() << " of "
        << editor->height();
    EXPECT_GT(panel->timelineHeight(), before);
    EXPECT_LE(panel->timelineHeight(), editor->height() * TimelineViewPanel::maxShareForAudio);
    EXPECT_FALSE(editor->findChild<QWidget*>(QStringLiteral("timeline-audio-header"))->isVisible())
        << "the layers' heading is the section's only one";
    EXPECT_FALSE(section->audioFilesPanel()->isVisible());
    for (QWidget* w :
         {static_cast<QWidget*>(section->layersView()), static_cast<QWidget*>(section->fileLane(layer.id))})
        EXPECT_TRUE(editor->findChild<QWidget*>(QStringLiteral("timeline-audio-section"))->isAncestorOf(w));

    // The height is the user's from then on: a second layer grows nothing, nor do layers
    // that come back after all were gone (as an undo empties and refills them).
    panel->setTimelineHeight(300);
    const AudioLayer second = addLayer(QStringLiteral("pad.wav"));
    c->removeAudioLayerFromTimeline(layer);
    c->removeAudioLayerFromTimeline(second);
    ASSERT_TRUE(c->audioLayers().empty());
    addLayer(QStringLiteral("pad.wav"));
    // What the panel queues on a change of the layers has run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(resting());
    EXPECT_EQ(panel->timelineHeight(), 300);
}

// The checklist of "Marker Lanes" chooses which layers show a file lane: the first layer at
// first; a lane keeps its markers while its layer is unchosen, and follows the layer's start.
TEST_F(EditorAudioTest, TheLaneChooserPicksWhichLayersFileLaneShows) {
    const AudioLayer first = addLayer(QStringLiteral("beat.wav"));
    const AudioLayer second = addLayer(QStringLiteral("pad.wav"), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->fileLane(first.id) != nullptr; }));
    EXPECT_EQ(section->fileLane(second.id), nullptr) << "a later layer gets no lane unasked";
    section->fileLane(first.id)->markerManager().addMarker(0.5, QString(), markerBlue());

    auto* chooserButton = editor->findChild<QToolButton*>(QStringLiteral("audio-lane-chooser"));
    ASSERT_TRUE(chooserButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooserButton->isVisible() && chooserButton->height() > 0; }));
    QTest::mouseClick(chooserButton, Qt::LeftButton);
    AudioTrackSelector* chooser = section->laneChooser();
    ASSERT_TRUE(chooser && chooser->isVisible());
    EXPECT_EQ(chooser->title(), QStringLiteral("Marker Lanes"));
    const auto rows = chooser->findChildren<QCheckBox*>(QStringLiteral("audio-track-selector-row"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), QStringLiteral("beat.wav"));
    EXPECT_TRUE(rows[0]->isChecked());
    EXPECT_FALSE(rows[1]->isChecked());
    QTest::mouseClick(rows[1], Qt::LeftButton);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_EQ(section->fileLane(first.id), nullptr);
    AudioTimelineView* secondLane = section->fileLane(second.id);
    ASSERT_TRUE(secondLane);
    EXPECT_TRUE(secondLane->isVisible());
    EXPECT_EQ(secondLane->audioURL(), second.assetURL);
    EXPECT_DOUBLE_EQ(secondLane->fileStart(), 1.0) << "the layer starts at 1 s";
    const auto shown = section->findChildren<AudioTimelineView*>();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](QWidget* w) { return w->isVisible(); }), 1);

    // Another panel of the editor changing leaves the lane as it is, playing on.
    secondLane->togglePlayback();
    ASSERT_TRUE(secondLane->isPlaying());
    c->setInspectorVisible(!c->isInspectorVisible());
    EXPECT_TRUE(secondLane->isPlaying());
    secondLane->togglePlayback();

    section->setLayerChosen(first.id, true);
    ASSERT_TRUE(section->fileLane(first.id));
    EXPECT_EQ(section->fileLane(first.id)->markerManager().markers().size(), 1u) << "its markers stayed";
    c->removeAudioLayerFromTimeline(second);
    EXPECT_EQ(section->fileLane(second.id), nullptr) << "a removed layer shows no lane";
}

// The form of a file lane, opened from its key button: the easing chosen reaches the
// keyframes made at the markers, as one undo step that marks the document changed.
TEST_F(EditorAudioTest, TheFormsEasingReachesTheKeyframesAsOneKeyframeEdit) {
    const CanvasElement e = selectedRectangle();
    const AudioLayer layer = addLayer(QStringLiteral("beat.wav"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->fileLane(layer.id) != nullptr; }));
    AudioTimelineView* fileLane = section->fileLane(layer.id);
    for (double t : {0.5, 1.0})
        fileLane->markerManager().addMarker(t, QString(), markerBlue());
    const qsizetype undoSteps = c->undoRedoManager().undoStack().size();

    QTest::mouseClick(fileLane->findChild<QToolButton*>(QStringLiteral("audio-file-keyframes")),
                      Qt::LeftButton);
    KeyframeGenerationOptions* form = fileLane->markerOptions();
    ASSERT_TRUE(form && form->isVisible());
    const QString track = uuidText(e.id) + QStringLiteral("_position");
    auto* menu = form->findChild<QComboBox*>(QStringLiteral("keyframe-track-menu"));
    ASSERT_GT(menu->findText(track), 0);
    menu->setCurrentIndex(menu->findText(track));
    emit menu->activated(menu->currentIndex());
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("keyframe-interpolation-1")),
                      Qt::LeftButton);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("keyframe-generation-create")),
                      Qt::LeftButton);
    EXPECT_EQ(form->feedbackMessage(), QStringLiteral("Created 2 keyframes"));

    auto positions = c->animationController().getTrack<QPointF>(track);
    ASSERT_TRUE(positions);
    ASSERT_EQ(positions->keyframes().size(), 3u);
    for (std::size_t i : {1u, 2u})
        EXPECT_EQ(positions->keyframes()[i].easingFunction, EasingFunction::easeIn()) << i;
    EXPECT_EQ(c->undoRedoManager().undoStack().size(), undoSteps + 1);
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());

    form->window()->close();
    c->performUndo();
    positions = c->animationController().getTrack<QPointF>(track);
    ASSERT_TRUE(positions);
    EXPECT_EQ(positions->keyframes().size(), 1u);
    ASSERT_TRUE(section->fileLane(layer.id));
    EXPECT_EQ(section->fileLane(layer.id)->markerManager().markers().size(), 2u)
        << "the undo kept the markers";
}

namespace {

// The x, in the widget's window, of the middle of the red playhead it draws; nothing when none.
std::optional<double> playheadX(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    const int y = image.height() / 2;
    std::vector<int> red;
    for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel.red() > 200 && pixel.green() < 90 && pixel.blue() < 90)
            red.push_back(x);
    }
    if (red.empty())
        return std::nullopt;
    const double middle = (red.front() + red.back() + 1) / 2.0 * widget->width() / image.width();
    return widget->mapTo(widget->window(), QPoint(0, 0)).x() + middle;
}

} // namespace

// Once the layers' list needs a scroll bar, its lanes are narrower than a file lane, yet a time
// lies at one x in both; the file lane is titled with the layer's name, not its stored file's,
// and a long name is shortened in the middle.
TEST_F(EditorAudioTest, LayerLanesAndTheFileLanePlaceATimeAtOneXAndTheFileLaneShowsTheLayersName) {
    const QString storedName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".wav";
    AudioLayer clicks = addLayer(storedName);
    clicks.name = QStringLiteral("clicks");
    c->audioLayerManager().updateAudioLayer(clicks);
    for (int i = 1; i < 5; ++i)
        addLayer(QStringLiteral("layer%1.wav").arg(i));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return section->fileLane(clicks.id) && section->fileLane(clicks.id)->isVisible(); }));
    auto* list = section->layersView()->findChild<QScrollArea*>(QStringLiteral("audio-layers-list"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->verticalScrollBar()->isVisible(); }))
        << "five layers fill the list";

    AudioTimelineView* fileLane = section->fileLane(clicks.id);
    auto* title = fileLane->findChild<QLabel*>(QStringLiteral("audio-file-name"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "clicks");

    QWidget* layerLane = section->layersView()->findChild<QWidget*>(QStringLiteral("audio-layer-lane"));
    QWidget* overlay = fileLane->findChild<QWidget*>(QStringLiteral("audio-file-lane-overlay"));
    ASSERT_TRUE(layerLane && overlay);
    EXPECT_LT(layerLane->width(), overlay->width());
    const double duration = c->animationController().duration();
    for (const double share : {0.1, 0.5, 0.85}) {
        SCOPED_TRACE(share);
        c->animationController().setCurrentTimeValue(share * duration);
        QCoreApplication::processEvents();
        const std::optional<double> inLayers = playheadX(layerLane);
        const std::optional<double> inFile = playheadX(overlay);
        ASSERT_TRUE(inLayers && inFile);
        EXPECT_NEAR(*inLayers, *inFile, 1.0);
    }

    // A long name: its start and its end show, the middle gives way.
    clicks.name = QStringLiteral("Field recording of the harbour at dawn, ") +
                  QStringLiteral("gulls and ropes, ").repeated(20) + QStringLiteral("take 7");
    c->audioLayerManager().updateAudioLayer(clicks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->toolTip() == clicks.name; }));
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("Field"))) << title->text().toStdString();
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("take 7"))) << title->text().toStdString();
    EXPECT_TRUE(title->text().contains(QChar(0x2026)));
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
}

// Above the lanes, while the project has layers and no sound server answers, the editor says
// that sound cannot be played and why; the line goes as soon as a server answers (no press
// needed), comes back with the server's reason when the server goes away under a playing
// editor, and goes again once it is back.
TEST_F(EditorAudioTest, TheEditorSaysWhileNoSoundServerAnswers) {
    auto* line = section->findChild<QLabel*>(QStringLiteral("sound-server-problem"));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisible()) << "nothing to hear, nothing to say";
    // The tests' private runtime folder holds no sound server.
    addLayer(QStringLiteral("beat.wav"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->isVisible(); }, 5000));
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Sound cannot be played: no sound server answers (")))
        << line->text().toStdString();
    EXPECT_EQ(line->accessibleName(), line->text());

    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !line->isVisible(); }, 5000)) << "the server that came is used";

    panel->togglePlayback();
    ASSERT_TRUE(c->animationController().isPlaying());
    pulse.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->isVisible(); }, 5000));
    // The server's own reason: the connection it ended, then the connections it refuses.
    EXPECT_TRUE(
        line->text().contains(QRegularExpression(QStringLiteral("\\(Connection (terminated|refused)\\)"))))
        << line->text().toStdString();
    EXPECT_TRUE(c->animationController().isPlaying()) << "playback goes on, silently";
    ASSERT_TRUE(pulse.restart()) << pulse.error().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !line->isVisible(); }, 5000));
    panel->togglePlayback();

    // Without layers there is nothing to say.
    pulse.stop();
    for (const AudioLayer& layer : std::vector<AudioLayer>(c->audioLayers()))
        c->removeAudioLayerFromTimeline(layer);
    QCoreApplication::processEvents();
    EXPECT_FALSE(line->isVisible());
}
