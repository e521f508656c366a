/*
 * Drives the audio timeline widgets as a user would, through clicks, drags, sliders and menus, and
 * checks the shared state they change and the pixels they draw. An animation clock holds the
 * current time and the playing flag, the layer and marker managers hold the data, and the views
 * show and edit these. Fake players stand in for sound, so a test can report a play position by
 * hand and read back the last seek. Waveform tests have ffmpeg make a short file with known loud
 * and silent stretches, wait until it is decoded, then compare drawn columns with the time
 * mapping. Rows may appear or go after a change has returned, which is why many lookups poll with
 * qWaitFor.
 */
#include "AudioTestSupport.h"
#include "audio/AudioLayerTimelineView.h"
#include "audio/AudioTimelineView.h"
#include "audio/AudioTrackControlsView.h"
#include "audio/AudioTrackSelector.h"
#include "audio/AudioViewParts.h"
#include "audio/AudioWaveformView.h"
#include "audio/KeyframeGenerationOptions.h"
#include "audio/MultiTrackAudioTimelineView.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <climits>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Searches the whole tree below root for a widget of type W with this object name and returns null
// when there is none. The tests rely on that null: a wait can poll for a row that has not been
// built yet, or for one that should disappear. Where several rows share a name, one match is
// returned, so tests with more than one row search by another route when the row matters.
template <class W> W* child(QWidget& root, const char* name) {
    return root.findChild<W*>(QLatin1String(name));
}

// Keeps the manager's own order, so a comparison with a list of labels checks order as well as
// content.
QStringList labelsOf(const AudioMarkerManager& m) {
    QStringList out;
    for (const AudioMarker& marker : m.markers())
        out << marker.label;
    return out;
}

// What the picture of a lane shows, column by column: lines of blue over most of the
// height (marker lines, the steep edges of a burst), the waveform's blue elsewhere, the
// part of it high above the middle (a loud stretch), and the red playhead.
struct LaneColumns {
    // Column indexes in rising order, because readLane walks from left to right. A column goes
    // into lines or drawn but never both, and loud is a subset of drawn, so a steep burst edge
    // that counts as a line is missing from loud. Red is judged on its own and may share a column
    // with the others.
    std::vector<int> lines, drawn, loud, red;
};

// Classifies each pixel column by counting pixels of a colour, without looking at where widgets
// are. Indexes are image pixels, so comparing them with widget coordinates holds while one point
// is one pixel.
LaneColumns readLane(const QImage& image) {
    LaneColumns out;
    const int h = image.height();
    for (int x = 0; x < image.width(); ++x) {
        int blue = 0, red = 0;
        bool high = false;
        for (int y = 0; y < h; ++y) {
            const QColor p = image.pixelColor(x, y);
            // The gap between blue and red matters as much as the brightness: white also has a
            // blue above 180, but its red is equally high, so it is not counted.
            const bool isBlue = p.blue() > 180 && p.blue() - p.red() > 100;
            blue += isBlue;
            // High means within the top quarter. On a lane 60 high that is y below 15, which a
            // quiet waveform around the middle at 30 does not reach.
            high |= isBlue && y < h / 4;
            red += p.red() > 200 && p.green() < 120 && p.blue() < 120;
        }
        // Integer arithmetic: a 60 high lane needs 36 blue pixels for a line. This test must come
        // first, otherwise marker lines would be taken for loud waveform columns and shift the
        // front and back that the tests measure.
        if (blue >= h * 6 / 10) {
            out.lines.push_back(x);
        } else if (blue > 0) {
            out.drawn.push_back(x);
            if (high)
                out.loud.push_back(x);
        }
        // Half the height is enough, so a playhead partly covered by something else is still
        // found.
        if (red >= h / 2)
            out.red.push_back(x);
    }
    return out;
}

// The mean of the column indexes plus half a pixel, which turns an index into the centre of its
// column. Columns 99 and 100 average 99.5 and give 100.0, the boundary between them. An empty list
// divides zero by zero and gives NaN, so callers assert that there are columns first.
double middleOf(const std::vector<int>& columns) {
    double sum = 0;
    for (int x : columns)
        sum += x;
    return sum / double(columns.size()) + 0.5;
}

// Measures from column centres, like middleOf. For x = 200 and a tolerance of 1.5 the columns 198
// to 201 match, their centres being 198.5 to 201.5. An empty list gives false.
bool hasColumnNear(const std::vector<int>& columns, double x, double tolerance) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](int c) { return std::abs(c + 0.5 - x) <= tolerance; });
}

} // namespace

// Pins the rounding of the time and volume texts: both cut off rather than round up, so a label
// never shows a second or a percent that has not been reached.
TEST(AudioTexts, DurationsAndPercentages) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Minutes do not roll over into hours: 3725 s is 62 minutes and 5 seconds. NaN and infinity
    // have no digits to show, and 1e300 is finite but far beyond what an integer count of seconds
    // can hold, so it gets the same dashes.
    for (const Case& c : {Case{95.7, "1:35"}, Case{59.99, "0:59"}, Case{3600, "60:00"}, Case{0, "0:00"},
                          Case{59.9, "0:59"}, Case{60, "1:00"}, Case{3725, "62:05"}, Case{NAN, "--:--"},
                          Case{INFINITY, "--:--"}, Case{1e300, "--:--"}})
        EXPECT_EQ(formatDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    // The padded form differs in two ways: its minutes have two digits, and an unknown length
    // reads as zero instead of dashes.
    EXPECT_EQ(paddedDuration(65), QStringLiteral("01:05"));
    EXPECT_EQ(paddedDuration(NAN), QStringLiteral("00:00"));
    // Case is reused here with a volume from 0 to 1 in its seconds field. The 0.29 row guards
    // against plain truncation: 0.29 * 100 is slightly below 29 in double arithmetic and would
    // come out as 28%, while 0.999 must still stay at 99%.
    for (const Case& c : {Case{1.0, "100%"}, Case{0.999, "99%"}, Case{0.0, "0%"}, Case{0.29, "29%"}})
        EXPECT_EQ(volumePercentText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// The count and the empty note must be right as soon as addAudioLayer returns, while the layer's
// row is given time to appear.
TEST(AudioLayerTimelineView, HeaderCountsAndEmptyState) {
    FakePlayers players;
    AudioLayerManager manager(players.factory());
    AnimationController clock;
    AudioLayerTimelineView view(manager, clock, 1.0, 0.0);
    view.resize(600, 300);
    view.show();
    EXPECT_EQ(child<QLabel>(view, "audio-layers-count")->text(), QStringLiteral("0 tracks"));
    EXPECT_TRUE(child<QWidget>(view, "audio-layers-empty")->isVisible());
    manager.addAudioLayer(testLayer(QStringLiteral("beat.wav"), 0, 65));
    EXPECT_EQ(child<QLabel>(view, "audio-layers-count")->text(), QStringLiteral("1 track"));
    EXPECT_FALSE(child<QWidget>(view, "audio-layers-empty")->isVisible());
    // The wait ends when the label exists, so the text can be read through the pointer right after
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QLabel>(view, "audio-layer-duration") != nullptr; }));
    EXPECT_EQ(child<QLabel>(view, "audio-layer-duration")->text(), QStringLiteral("01:05"));
    manager.addAudioLayer(testLayer(QStringLiteral("other.wav"), 0, 1));
    EXPECT_EQ(child<QLabel>(view, "audio-layers-count")->text(), QStringLiteral("2 tracks"));
}

// Checks the pure geometry functions without showing a widget. The mapping holds the timeline's
// duration, the zoom and the time at the left edge, and x is (time - left edge) * zoom * width /
// duration.
TEST(AudioLayerTimelineView, BlockGeometryAndGuards) {
    const AudioLayer l = testLayer(QStringLiteral("a.wav"), 1.0, 2.0);
    const AudioLaneMapping tenSeconds{10.0, 1.0, 0.0};
    // A 10 s timeline in 500 points gives 50 points a second, so a layer from 1 s to 3 s spans 50
    // to 150.
    const auto block = AudioLayerTimelineView::blockRect(l, tenSeconds, 500);
    ASSERT_TRUE(block);
    EXPECT_DOUBLE_EQ(block->left(), 50.0);
    EXPECT_DOUBLE_EQ(block->right(), 150.0);
    EXPECT_DOUBLE_EQ(block->center().x(), 100.0);
    // At 50 points a second 0.001 s would be 0.05 points wide, too thin to see or hit, so the
    // block is widened to its minimum of 2.
    const auto narrow =
        AudioLayerTimelineView::blockRect(testLayer(QStringLiteral("b.wav"), 1.0, 0.001), tenSeconds, 500);
    ASSERT_TRUE(narrow);
    EXPECT_DOUBLE_EQ(narrow->width(), 2.0);
    const std::vector<float> loud(2000, 1.0f);
    // A duration or zoom that is zero, NaN or infinite has no usable scale. Each function must
    // answer with its neutral result, no block, time 0 and no bars, instead of dividing by it.
    for (const AudioLaneMapping& bad :
         {AudioLaneMapping{0.0, 1.0, 0.0}, AudioLaneMapping{10.0, 0.0, 0.0}, AudioLaneMapping{NAN, 1.0, 0.0},
          AudioLaneMapping{10.0, INFINITY, 0.0}}) {
        EXPECT_FALSE(AudioLayerTimelineView::blockRect(l, bad, 500));
        EXPECT_DOUBLE_EQ(bad.timeForX(250, 500), 0.0);
        EXPECT_TRUE(AudioLayerTimelineView::waveformBars(l, loud, 2.0, bad, 500).empty());
    }
    // A file without peaks, or with a length of zero, has nothing to spread along the lane, even
    // when the mapping itself is valid.
    EXPECT_TRUE(AudioLayerTimelineView::waveformBars(l, {}, 2.0, tenSeconds, 500).empty());
    EXPECT_TRUE(AudioLayerTimelineView::waveformBars(l, loud, 0.0, tenSeconds, 500).empty());
}

// Bars are placed by the file's own length and cut by the layer's duration. The cases vary one at
// a time, so that mixing up the two lengths shows as bars in the wrong place.
TEST(AudioLayerTimelineView, BarsFollowThePeaksOfTheLayersFile) {
    // 50 points a second: a 10 s timeline in a 500-point lane.
    const AudioLaneMapping tenSeconds{10.0, 1.0, 0.0};
    // The left edge of the first bar and the right edge of the last. The pair of -1 for an empty
    // list lies outside the lane, so it fails the comparisons at the right end instead of reading
    // past the list.
    const auto span = [](const std::vector<QRectF>& bars) {
        return bars.empty() ? std::pair(-1.0, -1.0) : std::pair(bars.front().left(), bars.back().right());
    };
    // A steady 10 s tone over a 10 s timeline: bars from one end of the lane to the other,
    // each as loud as the tone, centred on the lane's middle.
    const std::vector<float> steady(2000, 0.8f);
    const auto whole = AudioLayerTimelineView::waveformBars(testLayer(QStringLiteral("tone.wav"), 0.0, 10.0),
                                                            steady, 10.0, tenSeconds, 500);
    // 500 points at one bar per 2 points make 250 bars, each 1 wide with a gap of 1. The last one
    // starts at about 498, which is why the right end is checked against 498 and not 500.
    ASSERT_EQ(whole.size(), 250u) << "one bar every 2 points";
    EXPECT_LE(span(whole).first, 1.0);
    EXPECT_GE(span(whole).second, 498.0);
    for (const QRectF& bar : whole) {
        // A peak of 1.0 is 36 high, so 0.8 gives 28.8. The small tolerance covers the peak being a
        // float, which holds 0.8 only approximately.
        EXPECT_NEAR(bar.height(), 0.8 * 36, 1e-4);
        EXPECT_DOUBLE_EQ(bar.center().y(), 20.0);
        EXPECT_DOUBLE_EQ(bar.width(), 1.0);
    }

    // A 2 s beat placed at 1 s: loud for 0.5 s, silent for 1 s, half as loud for 0.5 s.
    std::vector<float> beat(2000, 0.0f);
    // 2000 peaks over 2 s are 1000 a second: the first 500 are the loud half second and those from
    // 1500 on the quieter one. With the layer placed at 1 s they sound at 1.0 to 1.5 s and 2.5 to
    // 3.0 s of the timeline.
    std::fill(beat.begin(), beat.begin() + 500, 1.0f);
    std::fill(beat.begin() + 1500, beat.end(), 0.5f);
    struct Case {
        const char* what;
        double layerDuration;
        AudioLaneMapping mapping;
        std::vector<std::pair<double, double>> loudStretches; // timeline seconds, height
        std::pair<double, double> drawn;                      // x of the first and last bar
    };
    // The zoomed case shows 10 / 5 = 2 s in 500 points, or 250 points a second from 1.0 s on, so
    // the layer fills the lane from 0 to 500. The same instants must keep their heights there:
    // 1.25 s moves from x = 62.5 to the left part of a lane that no longer starts at 0 s, and 2.75
    // s lands at 437.5.
    for (const Case& c : {
             Case{"the whole beat", 2.0, tenSeconds, {{1.25, 36.0}, {2.75, 18.0}}, {50.0, 150.0}},
             // A layer shorter than its file plays (and shows) only its own time.
             Case{"a layer cut at 1.4 s", 0.4, tenSeconds, {{1.25, 36.0}}, {50.0, 70.0}},
             // Zoomed to the second second from 1.0 s: the lane shows 1 … 3 s.
             Case{
                 "zoomed", 2.0, AudioLaneMapping{10.0, 5.0, 1.0}, {{1.25, 36.0}, {2.75, 18.0}}, {0.0, 500.0}},
         }) {
        const AudioLayer layer = testLayer(QStringLiteral("beat.wav"), 1.0, c.layerDuration);
        // The file's length stays 2.0 s in every case, also for the layer of 0.4 s. Passing the
        // layer's duration instead would squeeze the whole beat into the shorter block.
        const auto bars = AudioLayerTimelineView::waveformBars(layer, beat, 2.0, c.mapping, 500);
        ASSERT_FALSE(bars.empty()) << c.what;
        EXPECT_NEAR(span(bars).first, c.drawn.first, 2.0) << c.what;
        EXPECT_NEAR(span(bars).second, c.drawn.second, 2.0) << c.what;
        // Finds the bar whose left edge is within 1 point of the time, which suits bars 2 points
        // apart. The silence check below uses it from 1.56 to 2.44 s in steps of 0.02 s, one point
        // at the plain scale. It starts 0.06 s inside the silence, so a bar that straddles its
        // edge is not counted, and it skips the cut layer, which ends before the silence is over.
        const auto barAt = [&](double t) -> const QRectF* {
            // The optional is dereferenced without a check because the mappings of these cases
            // have a positive, finite duration and zoom.
            const double x = *c.mapping.xForTime(t, 500);
            for (const QRectF& bar : bars)
                if (std::abs(bar.left() - x) <= 1.0)
                    return &bar;
            return nullptr;
        };
        // Both times lie in the middle of a loud stretch, 0.25 s from either end, so a bar that
        // mixes loud and silent peaks cannot be the one measured.
        for (const auto& [t, height] : c.loudStretches) {
            const QRectF* bar = barAt(t);
            ASSERT_TRUE(bar) << c.what << " at " << t;
            EXPECT_NEAR(bar->height(), height, 1e-4) << c.what << " at " << t;
        }
        // The silence between (1.5 … 2.5 s) has no bar at all.
        for (int k = 0; c.layerDuration >= 2.0 && k <= 44; ++k)
            EXPECT_FALSE(barAt(1.56 + 0.02 * k)) << c.what << ": a bar in the silence at " << 1.56 + 0.02 * k;
    }
}

// Goes the whole way from a sound file through decoding to the pixels of the lane, where the test
// before it checks the bar geometry alone.
TEST(AudioLayerTimelineView, TheLaneDrawsTheLayersDecodedWaveform) {
    // Loud for 0.5 s, silent for 1 s, loud again for 0.5 s; placed at 1 s of a 4 s timeline.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("beat.wav"));
    // lt and gte yield 1 or 0, so their sum switches the tone on before 0.5 s and from 1.5 s on.
    // The commas inside the calls are escaped because a bare comma separates filters in ffmpeg's
    // filter syntax.
    ASSERT_TRUE(runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("aevalsrc=0.9*sin(2*PI*440*t)*(lt(t\\,0.5)+gte(t\\,1.5)):s=8000:d=2"), path}));
    FakePlayers players;
    AudioLayerManager manager(players.factory());
    AnimationController clock;
    clock.setDurationValue(4.0);
    AudioLayerTimelineView view(manager, clock, 1.0, 0.0);
    AudioLayer layer = testLayer(QStringLiteral("beat.wav"), 1.0, 2.0);
    layer.assetURL = QUrl::fromLocalFile(path);
    manager.addAudioLayer(layer);
    view.resize(640, 300);
    view.show();
    // Decoding ends in the background, so the test polls. A result is also present when decoding
    // failed, which is why the error is checked separately before the pixels are trusted to mean
    // anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.waveformOf(layer.assetURL) != nullptr; }, 10000));
    ASSERT_FALSE(view.waveformOf(layer.assetURL)->error);
    QWidget* lane = child<QWidget>(view, "audio-layer-lane");
    ASSERT_TRUE(lane);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lane->isVisible() && lane->width() > 200; }));
    // Puts the playhead at 3.5 s, past the layer's end at 3 s, so that its line does not cover any
    // of the bars counted below.
    clock.setCurrentTimeValue(3.5);

    // Columns holding a bar: the layer's blue itself (the block behind is a paler tint).
    const QImage image = lane->grab().toImage();
    std::vector<int> bars;
    for (int x = 0; x < image.width(); ++x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor p = image.pixelColor(x, y);
            // Accepts a narrow range around one saturated blue. Counting looser blues would also
            // take in the paler block behind the bars and report bars throughout the silence.
            n += p.red() < 40 && std::abs(p.green() - 122) < 30 && p.blue() > 220;
        }
        if (n >= 20) // the 0.9 peaks make bars about 32 points tall
            bars.push_back(x);
    }
    const double w = lane->width();
    // The 4 s timeline fills the lane: on a lane 400 wide one second is 100 points and the layer
    // covers 100 to 300.
    const auto x = [&](double t) { return t / 4.0 * w; };
    // Half open, so a column on a boundary belongs to the stretch after it and is not counted
    // twice.
    const auto barsBetween = [&](double from, double to) {
        return std::count_if(bars.begin(), bars.end(), [&](int c) { return c >= from && c < to; });
    };
    // On a lane 400 wide the first loud stretch is 50 points, which asks for at least 50 / 2 - 2 =
    // 23 bars. The 2 allows for bars lost at the ends of the stretch. The checks for silence leave
    // 3 points at each edge for the same reason.
    EXPECT_GE(barsBetween(x(1.0), x(1.5)), (x(1.5) - x(1.0)) / 2 - 2) << "a bar every 2 points while loud";
    EXPECT_GE(barsBetween(x(2.5), x(3.0)), (x(3.0) - x(2.5)) / 2 - 2);
    EXPECT_EQ(barsBetween(x(1.5) + 3, x(2.5) - 3), 0) << "the silence draws no bar";
    EXPECT_EQ(barsBetween(0, x(1.0) - 3) + barsBetween(x(3.0) + 3, w), 0) << "no bar outside the layer";
    manager.removeAudioLayer(layer.id);
    EXPECT_FALSE(view.waveformOf(layer.assetURL)) << "the peaks of a file no layer plays are let go";
}

// Follows one click from a lane coordinate to the clock, from there to the layer manager and on to
// the player's seek. The playing flag is then sent down the same way.
TEST(AudioLayerTimelineView, APressMapsThroughTheLanesOwnWidth) {
    FakePlayers players;
    AudioLayerManager manager(players.factory());
    AnimationController clock;
    clock.setDurationValue(10.0);
    AudioLayerTimelineView view(manager, clock, 1.0, 0.0);
    manager.addAudioLayer(testLayer(QStringLiteral("a.wav"), 0, 8));
    view.resize(416, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return child<QWidget>(view, "audio-layer-lane") &&
               child<QWidget>(view, "audio-layer-lane")->isVisible();
    }));
    QWidget* lane = child<QWidget>(view, "audio-layer-lane");
    const int w = lane->width();
    ASSERT_GT(w, 100);
    // The middle of the lane must be the middle of the 10 s. The tolerance of 10 / w is the time
    // one pixel covers, as a click can only hit whole pixels.
    QTest::mouseClick(lane, Qt::LeftButton, {}, QPoint(w / 2, 20));
    EXPECT_NEAR(clock.currentTime(), 5.0, 10.0 / w);
    // The time reached the layers through the clock.
    EXPECT_NEAR(manager.currentTime(), clock.currentTime(), 1e-12);
    // The cast holds because the manager's factory makes fake players. Seek times count in 1/600
    // s, so the player may differ from the clock by up to one such tick.
    EXPECT_NEAR(
        static_cast<FakeAudioPlayer*>(manager.player(manager.audioLayers()[0].id))->lastSeek.seconds(),
        clock.currentTime(), 1.0 / 600);
    // The last column inside the lane must not give a time beyond the duration.
    QTest::mouseClick(lane, Qt::LeftButton, {}, QPoint(w - 1, 20));
    EXPECT_LE(clock.currentTime(), 10.0);
    // Playing flag of the clock plays and pauses the layers.
    clock.setCurrentTimeValue(1.0);
    clock.setPlayingValue(true);
    EXPECT_TRUE(manager.isPlaying());
    EXPECT_TRUE(players.made[0]->playing);
    clock.setPlayingValue(false);
    EXPECT_FALSE(players.made[0]->playing);
}

// Each button is looked up again after a change and not kept in a variable, since a row may be
// rebuilt by the very change its button makes and an old pointer would then dangle.
TEST(AudioLayerTimelineView, RowButtonsMuteHideSelectAndRemove) {
    FakePlayers players;
    AudioLayerManager manager(players.factory());
    AnimationController clock;
    AudioLayerTimelineView view(manager, clock, 1.0, 0.0);
    std::vector<QUuid> removed;
    // The delete button reports the layer through this callback. The test checks the reported id
    // and asks nothing about the manager's list, so taking the layer out is left to whoever sets
    // the callback.
    view.onRemoveLayer = [&](const AudioLayer& l) { removed.push_back(l.id); };
    const AudioLayer l = testLayer(QStringLiteral("a.wav"), 0, 5);
    manager.addAudioLayer(l);
    view.resize(500, 300);
    view.show();
    // Playback is started before muting, otherwise the check that a muted layer keeps playing
    // would have nothing to show.
    manager.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QToolButton>(view, "audio-layer-mute") != nullptr; }));
    QTest::mouseClick(child<QToolButton>(view, "audio-layer-mute"), Qt::LeftButton);
    EXPECT_TRUE(manager.audioLayers()[0].isMuted);
    EXPECT_EQ(players.made[0]->volumeValue, 0.0f);
    EXPECT_TRUE(players.made[0]->playing) << "muting does not stop the layer";

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return child<QToolButton>(view, "audio-layer-visibility") != nullptr; }));
    QTest::mouseClick(child<QToolButton>(view, "audio-layer-visibility"), Qt::LeftButton);
    EXPECT_FALSE(manager.audioLayers()[0].isVisible);
    // Hiding a layer takes its lane out of the row while the row's buttons stay, so the layer can
    // be shown again from the same place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QWidget>(view, "audio-layer-lane") == nullptr; }));
    EXPECT_EQ(child<QToolButton>(view, "audio-layer-visibility")->toolTip(), QStringLiteral("Show layer"));

    // Toggling the selected layer a second time clears the selection rather than keeping it.
    view.toggleSelection(l.id);
    EXPECT_EQ(view.selectedLayerId(), l.id);
    view.toggleSelection(l.id);
    EXPECT_FALSE(view.selectedLayerId());

    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QToolButton>(view, "audio-layer-delete") != nullptr; }));
    QTest::mouseClick(child<QToolButton>(view, "audio-layer-delete"), Qt::LeftButton);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], l.id);
}

// First checks that the menu's ticks decide which lanes are shown, then that the track controls
// list the editor's layers regardless of those ticks.
TEST(MultiTrackAudioTimelineView, LanesFollowTheAudioAssetsAndTheTrackMenu) {
    AnimationController clock;
    FakePlayers players;
    const MediaAsset a = testAsset(QStringLiteral("A.wav"), MediaAsset::MediaType::audio, 95.7);
    const MediaAsset b = testAsset(QStringLiteral("B.wav"), MediaAsset::MediaType::audio);
    // Of the five assets the two of type audio get a lane. The video and the camera recording do
    // not, and A and B keep their order although they are not neighbours in the list.
    MultiTrackAudioTimelineView view(
        clock, 1.0, 0.0,
        {testAsset(QStringLiteral("v.mov"), MediaAsset::MediaType::video), a,
         testAsset(QStringLiteral("i.png"), MediaAsset::MediaType::image),
         testAsset(QStringLiteral("c.mov"), MediaAsset::MediaType::cameraRecording), b},
        nullptr, players.factory());
    view.resize(600, 400);
    view.show();
    // The names of the rows shown, from top to bottom.
    const auto rowNames = [&] {
        std::vector<std::pair<int, QString>> rows;
        // findChildren follows the object tree and not the layout, so the rows are sorted by their
        // y within the view. isVisibleTo leaves out rows that are hidden in the view.
        for (QLabel* l : view.findChildren<QLabel*>(QStringLiteral("multitrack-row-name")))
            if (l->isVisibleTo(&view))
                rows.emplace_back(l->mapTo(&view, QPoint()).y(), l->text());
        std::sort(rows.begin(), rows.end());
        QStringList names;
        for (const auto& row : rows)
            names << row.second;
        return names;
    };
    EXPECT_EQ(view.audioAssets().size(), 2u);
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("A.wav"), QStringLiteral("B.wav")}));
    // Separators are skipped, so the list holds the two tracks followed by the two commands that
    // act on all of them.
    QStringList menu;
    for (QAction* action : view.trackMenu()->actions())
        if (!action->isSeparator())
            menu << action->text();
    EXPECT_EQ(menu, (QStringList{QStringLiteral("A.wav"), QStringLiteral("B.wav"),
                                 QStringLiteral("Select All"), QStringLiteral("Deselect All")}));
    EXPECT_EQ(child<QLabel>(view, "multitrack-row-duration")->text(), QStringLiteral("1:35"));
    view.deselectAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames().isEmpty(); })) << rowNames().join(", ").toStdString();
    view.selectAll();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return rowNames() == (QStringList{QStringLiteral("A.wav"), QStringLiteral("B.wav")});
    })) << rowNames().join(", ").toStdString();
    // The first action belongs to A, so unticking it must leave B alone, and ticking it again must
    // bring A back above B and not at the end.
    view.trackMenu()->actions()[0]->setChecked(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames() == QStringList{QStringLiteral("B.wav")}; }))
        << rowNames().join(", ").toStdString();
    view.trackMenu()->actions()[0]->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return rowNames() == (QStringList{QStringLiteral("A.wav"), QStringLiteral("B.wav")});
    })) << rowNames().join(", ").toStdString();

    // The controls list the editor's layers, whichever lanes are shown, and make no player:
    // with them open, play sounds each layer once, through its own player.
    FakePlayers layerPlayers;
    AudioLayerManager layers(layerPlayers.factory());
    // Ties the layers to the clock. Without it the controls could start the clock but no layer
    // would play.
    connectAudioLayerManager(clock, layers);
    layers.addAudioLayer(testLayer(QStringLiteral("A.wav"), 0, 5));
    layers.addAudioLayer(testLayer(QStringLiteral("B.wav"), 1, 5));
    // With no lane selected, any tracks the controls list must come from the layer manager and not
    // from the lanes.
    view.deselectAll();
    // The lanes may have made players of their own already, so the later check compares against
    // this number instead of zero.
    const std::size_t made = players.made.size();
    QTest::mouseClick(child<QToolButton>(view, "multitrack-controls-button"), Qt::LeftButton);
    EXPECT_EQ(child<QToolButton>(view, "multitrack-controls-button")->toolTip(),
              QStringLiteral("Hide audio controls"));
    ASSERT_TRUE(view.trackControls());
    EXPECT_TRUE(view.trackControls()->manager().tracks().empty()) << "no layers given yet";
    view.setAudioLayerManager(&layers);
    // The controls are asked for again after the manager is set and not kept from before, so the
    // test does not depend on the same widget surviving the change.
    ASSERT_TRUE(view.trackControls());
    EXPECT_EQ(view.trackControls()->manager().tracks().size(), 2u);
    // Empties the record of player calls, so that what is found afterwards was caused by play all.
    layerPlayers.journal->clear();
    view.setPlaying(true); // the timeline panel's flag
    view.trackControls()->togglePlayAll();
    EXPECT_TRUE(clock.isPlaying());
    // At 0 only A is under the playhead (B starts at 1 s).
    EXPECT_EQ(layerPlayers.journal->filter(QStringLiteral("play ")),
              QStringList{QStringLiteral("play A.wav")});
    // One player for each of the two layers: opening the controls and playing from them added
    // none.
    EXPECT_EQ(layerPlayers.made.size(), 2u);
    EXPECT_EQ(players.made.size(), made) << "the controls make no player";
    view.trackControls()->togglePlayAll();
    EXPECT_FALSE(clock.isPlaying());
}

// Quick keyframes put one keyframe at each marker on a track found by the selected element's id
// and a suffix. Two elements with the same set of tracks show that the id is respected.
TEST(MultiTrackAudioTimelineView, MarkersAndQuickKeyframesOnTheSelectedElementsOwnTracks) {
    AnimationController clock;
    FakePlayers players;
    MultiTrackAudioTimelineView view(clock, 1.0, 0.0,
                                     {testAsset(QStringLiteral("A.wav"), MediaAsset::MediaType::audio)},
                                     nullptr, players.factory());
    view.show();
    EXPECT_FALSE(view.keyframesButton()->isEnabled());
    clock.setCurrentTimeValue(1.5);
    // Three markers at one time are all kept and numbered in turn; a marker is not refused because
    // another has its time.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(child<QToolButton>(view, "multitrack-marker-button"), Qt::LeftButton);
    EXPECT_EQ(
        labelsOf(view.markerManager()),
        (QStringList{QStringLiteral("Marker 1"), QStringLiteral("Marker 2"), QStringLiteral("Marker 3")}));
    EXPECT_TRUE(view.keyframesButton()->isEnabled());
    view.deleteAllMarkers();
    EXPECT_FALSE(view.keyframesButton()->isEnabled());
    // Starts over with two markers at known times, 0.5 and 1.0 s, which the keyframe counts and
    // values below are worked out from.
    view.markerManager().addMarker(0.5, QString(), markerBlue());
    view.markerManager().addMarker(1.0, QString(), markerBlue());

    // Two elements with every quick track; the second is selected.
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    for (const QUuid& id : {first, second}) {
        const QString p = uuidText(id);
        // The tracks differ in what they hold beforehand: position has one keyframe at 0, rotation
        // runs evenly from 0 to 90 over 2 s, and opacity and font size are empty. This covers
        // adding to existing keyframes, reading values between them and falling back to a default.
        clock.addTrack<QPointF>(p + "_position", [](const QPointF&) {})
            ->addKeyframe({0, QPointF(10, 10), {}});
        auto rotation = clock.addTrack<double>(p + "_rotation", [](const double&) {});
        rotation->addKeyframe({0.0, 0.0, EasingFunction::linear()});
        rotation->addKeyframe({2.0, 90.0, EasingFunction::linear()});
        clock.addTrack<double>(p + "_opacity", [](const double&) {});
        clock.addTrack<CGFloat>(p + "_fontSize", [](const CGFloat&) {});
    }
    // These pointers are used again after the selection changes, so the menu has to update its
    // actions in place instead of making new ones. The count is asserted because fixed indexes
    // follow; the entry with an empty title is the separator.
    const QList<QAction*> items = view.keyframesMenu()->actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_FALSE(items[0]->isEnabled()) << "no element is selected";
    int reported = 0;
    view.onKeyframesCreated = [&](int n) { reported += n; };
    view.setSelectedElementId(second);
    EXPECT_TRUE(items[0]->isEnabled());
    QStringList titles;
    for (QAction* a : items)
        titles << a->text();
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Position"), QStringLiteral("Scale"), QStringLiteral("Rotation"),
                           QStringLiteral("Opacity"), QString(), QStringLiteral("Delete All Markers")}));
    // Each of the four actions adds a keyframe at both markers, so position grows from 1 to 3 and
    // the callback has reported 8 in total. Triggering a disabled action does nothing, so the
    // element must be selected first.
    for (int i : {0, 1, 2, 3})
        items[i]->trigger();
    const QString s = uuidText(second), f = uuidText(first);
    EXPECT_EQ(clock.getTrack<QPointF>(s + "_position")->keyframeCount(), 3u);
    EXPECT_EQ(clock.getTrack<QPointF>(f + "_position")->keyframeCount(), 1u) << "never the other element";
    const auto& rotation = clock.getTrack<double>(s + "_rotation")->keyframes();
    // The new keyframes land between the old ones and take the value the track has there: 90
    // degrees in 2 s are 45 a second, giving 22.5 at 0.5 s and 45 at 1.0 s. Inserting them
    // therefore leaves the motion as it was.
    ASSERT_EQ(rotation.size(), 4u);
    EXPECT_DOUBLE_EQ(rotation[1].value, 22.5);
    EXPECT_DOUBLE_EQ(rotation[2].value, 45.0);
    EXPECT_EQ(clock.getTrack<double>(s + "_opacity")->keyframeCount(), 2u) << "opacity on its own track";
    // An empty track has no value to read, and opacity then starts from 1.0.
    EXPECT_DOUBLE_EQ(clock.getTrack<double>(s + "_opacity")->keyframes()[0].value, 1.0);
    EXPECT_EQ(clock.getTrack<CGFloat>(s + "_fontSize")->keyframeCount(), 2u);
    EXPECT_EQ(clock.getTrack<double>(f + "_rotation")->keyframeCount(), 2u);
    EXPECT_EQ(reported, 2 + 2 + 2 + 2);
    // Again: every marker is on a keyframe now.
    EXPECT_EQ(view.createQuickKeyframes(MultiTrackAudioTimelineView::QuickProperty::rotation), 0);
    items[5]->trigger();
    EXPECT_TRUE(view.markerManager().markers().empty());
}

// Zoom and offset must act together in the mapping: with 20 s at zoom 2 the lane shows 10 s.
// Moving its left edge to 5 s puts 10 s at (10 - 5) * 2 * 400 / 20 = 200.
TEST(MultiTrackAudioTimelineView, PlayheadAndMarkersUseTheLaneMapping) {
    AnimationController clock;
    clock.setDurationValue(20.0);
    FakePlayers players;
    MultiTrackAudioTimelineView view(clock, 2.0, 0.0, {}, nullptr, players.factory());
    // 10 s at scale 2 on a 20 s timeline is the lane's full width.
    EXPECT_DOUBLE_EQ(*view.mapping().xForTime(10.0, 400), 400.0);
    view.setOffset(5.0);
    EXPECT_DOUBLE_EQ(*view.mapping().xForTime(10.0, 400), 200.0);
    view.show();
    EXPECT_TRUE(child<QWidget>(view, "multitrack-empty")->isVisible());
    // The first audio assets get lanes; one joining later is offered switched off.
    const MediaAsset first = testAsset(QStringLiteral("first.wav"));
    view.setAudioAssets({first});
    EXPECT_TRUE(view.selectedAudioTracks().contains(first.id));
    const MediaAsset later = testAsset(QStringLiteral("later.wav"));
    // A new asset does not disturb the lanes already chosen. It is listed in the menu but not
    // selected, so the actions are two tracks, a separator and two commands.
    view.setAudioAssets({first, later});
    EXPECT_FALSE(view.selectedAudioTracks().contains(later.id));
    EXPECT_EQ(view.trackMenu()->actions().size(), 5);
}

// Reads the playhead, the bursts and the markers from one picture and compares them with each
// other as well as with the mapping. A waveform stretched to the lane's width instead of its own
// length would put the burst at 1 s of the 6 s file at a sixth of the lane, while the playhead
// stands at a third.
TEST(AudioLanes, TheWaveformLiesOnThePlayheadsTimeScale) {
    // A 6 s file with 0.1 s bursts at 1.0 s and 4.0 s, and a steady 1.5 s tone, in a 3 s
    // project.
    QTemporaryDir dir;
    const QString bursts = dir.filePath(QStringLiteral("bursts.wav"));
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(
        runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral(
                       "aevalsrc=0.9*sin(2*PI*440*t)*(between(t\\,1\\,1.1)+between(t\\,4\\,4.1)):s=8000:d=6"),
                   bursts}));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("aevalsrc=0.9*sin(2*PI*440*t):s=8000:d=1.5"), tone}));
    AnimationController clock;
    clock.setDurationValue(3.0);
    FakePlayers players;
    MediaAsset six = testAsset(QStringLiteral("bursts.wav"));
    six.url = QUrl::fromLocalFile(bursts);
    MediaAsset shorter = testAsset(QStringLiteral("tone.wav"));
    shorter.url = QUrl::fromLocalFile(tone);
    MultiTrackAudioTimelineView tracks(clock, 1.0, 0.0, {six, shorter}, nullptr, players.factory());
    tracks.resize(640, 400);
    tracks.show();
    AudioTimelineView fileLane(clock, six.url, QStringLiteral("t"), 1.0, 0.0, nullptr, players.factory());
    fileLane.resize(640, 140);
    fileLane.show();
    // Two waveforms belong to the panel's lanes and one to the single file's view. Their loading
    // has to be over before a lane is grabbed, or the picture would show no waveform at all.
    const auto waveforms =
        tracks.findChildren<AudioWaveformView*>() + fileLane.findChildren<AudioWaveformView*>();
    ASSERT_EQ(waveforms.size(), 3);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::none_of(waveforms.begin(), waveforms.end(),
                                [](AudioWaveformView* w) { return w->isLoading(); });
        },
        10000));
    for (AudioWaveformView* w : waveforms)
        ASSERT_FALSE(w->error()) << w->error()->message.toStdString();
    // The lanes share one object name, so the row is picked by the asset id it carries as a
    // property. The result is null when no row has that id, which the callers that need the lane
    // assert on.
    const auto laneOf = [&](const MediaAsset& asset) -> QWidget* {
        for (QWidget* row : tracks.findChildren<QWidget*>(QStringLiteral("multitrack-row")))
            if (row->property("assetId").toUuid() == asset.id)
                return row->findChild<QWidget*>(QStringLiteral("multitrack-lane"));
        return nullptr;
    };
    // Puts the playhead exactly where the first burst begins, so the two can be compared directly
    // in the picture.
    clock.setCurrentTimeValue(1.0);
    // A marker past the short file's end, where nothing else is drawn in its lane.
    tracks.markerManager().addMarker(2.0, QString(), markerBlue());
    fileLane.markerManager().addMarker(2.0, QString(), markerBlue());

    // The 6 s file, in the panel's lane and in the file's own lane.
    for (auto [lane, mapping] :
         {std::pair(laneOf(six), tracks.mapping()),
          std::pair(child<QWidget>(fileLane, "audio-file-lane"), fileLane.mapping())}) {
        // Both lanes show 3 s from time 0. On a lane 600 wide the playhead stands at 200, the
        // burst ends at 220 and the marker is at 400.
        ASSERT_TRUE(lane);
        const double w = lane->width();
        const LaneColumns seen = readLane(lane->grab().toImage());
        ASSERT_FALSE(seen.red.empty()) << "the playhead is drawn";
        const double playhead = middleOf(seen.red);
        EXPECT_NEAR(playhead, *mapping.xForTime(1.0, w), 1.5);
        ASSERT_FALSE(seen.loud.empty()) << "the burst at 1.0 s is drawn";
        EXPECT_NEAR(seen.loud.front(), playhead, 3.0)
            << "the burst at 1.0 s starts under the playhead at 1.0 s";
        // Adding 1 turns the index of the last loud column into its right edge, which is what the
        // mapping gives for the burst's end.
        EXPECT_NEAR(seen.loud.back() + 1, *mapping.xForTime(1.1, w), 3.0)
            << "it lasts its 0.1 s, and the burst at 4.0 s, past the project's end, is not in the lane";
        // The file is silent at 3 s, yet columns are still drawn there: silence inside a file
        // leaves a thin trace, and a lane stays bare only past the file's end. That difference is
        // what the tone's lane is checked for next.
        EXPECT_GE(seen.drawn.back(), w - 3) << "the file goes on past the lane's right edge";
        EXPECT_TRUE(hasColumnNear(seen.lines, *mapping.xForTime(2.0, w), 1.5)) << "the marker at 2.0 s";
    }

    // The 1.5 s tone covers the first half of the 3 s lane, and only that.
    QWidget* toneLane = laneOf(shorter);
    ASSERT_TRUE(toneLane);
    const double w = toneLane->width();
    // 1.5 s of 3 s is the middle of the lane. The marker at 2.0 s lies in the bare half, so it
    // cannot be mistaken for a steep edge of the waveform.
    const double end = *tracks.mapping().xForTime(1.5, w);
    const LaneColumns seen = readLane(toneLane->grab().toImage());
    ASSERT_FALSE(seen.loud.empty());
    EXPECT_LE(seen.loud.front(), 2);
    EXPECT_NEAR(seen.loud.back() + 1, end, 3.0);
    EXPECT_LE(seen.drawn.back(), end + 2) << "nothing is drawn past the file's end";
    EXPECT_TRUE(hasColumnNear(seen.lines, *tracks.mapping().xForTime(2.0, w), 1.5)) << "the marker at 2.0 s";

    // Zoomed in, the waveform keeps to the playhead.
    tracks.setScale(2.0);
    tracks.setOffset(0.5);
    const LaneColumns zoomed = readLane(laneOf(six)->grab().toImage());
    ASSERT_FALSE(zoomed.red.empty());
    ASSERT_FALSE(zoomed.loud.empty());
    EXPECT_NEAR(middleOf(zoomed.red), *tracks.mapping().xForTime(1.0, w), 1.5);
    EXPECT_NEAR(zoomed.loud.front(), middleOf(zoomed.red), 3.0);
    EXPECT_NEAR(zoomed.loud.back() + 1, *tracks.mapping().xForTime(1.1, w), 3.0);
}

// While the playhead moves (every frame of playback) the lanes repaint the strips it leaves
// and enters, never their whole waveform, and each waveform's outline is drawn once for its
// size and time scale and kept. The window still shows the playhead where the time is, and
// only there.
TEST(AudioLanes, AMovingPlayheadRepaintsItsStripOverAKeptWaveform) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    // The second sine makes the tone swell and fade, silent at whole seconds and loudest halfway
    // between, so the waveform has a different height from one place to the next.
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("aevalsrc=0.9*sin(2*PI*440*t)*sin(PI*t):s=8000:d=5"), path}));
    AnimationController clock;
    clock.setDurationValue(5.0);
    FakePlayers players;
    AudioLayerManager manager(players.factory());
    MediaAsset asset = testAsset(QStringLiteral("tone.wav"));
    asset.url = QUrl::fromLocalFile(path);
    AudioLayer layer = testLayer(QStringLiteral("tone.wav"), 0.0, 5.0);
    layer.assetURL = asset.url;
    manager.addAudioLayer(layer);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* layers = new AudioLayerTimelineView(manager, clock, 1.0, 0.0, &window);
    auto* fileLane = new AudioTimelineView(clock, asset.url, QStringLiteral("t"), 1.0, 0.0, nullptr,
                                           players.factory(), &window);
    auto* tracks =
        new MultiTrackAudioTimelineView(clock, 1.0, 0.0, {asset}, nullptr, players.factory(), &window);
    column->addWidget(layers);
    column->addWidget(fileLane);
    column->addWidget(tracks);
    window.resize(640, 700);
    window.show();
    // The window must really be on screen: the test counts paint events and later reads the
    // screen, and a window that is not exposed need not be painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // There are two such widgets for three lanes because the layers' view paints its waveform in
    // the lane itself. That is why the lane is watched as a third widget and its peaks are waited
    // for separately.
    const auto waveforms = window.findChildren<AudioWaveformView*>();
    ASSERT_EQ(waveforms.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return layers->waveformOf(layer.assetURL) &&
                   std::none_of(waveforms.begin(), waveforms.end(),
                                [](AudioWaveformView* w) { return w->isLoading(); });
        },
        10000));
    QWidget* layerLane = child<QWidget>(*layers, "audio-layer-lane");
    ASSERT_TRUE(layerLane && layerLane->isVisible());
    clock.setCurrentTimeValue(1.0);

    // What each lane repaints: the waveforms and the layer's lane.
    struct Paints : QObject {
        QMap<QObject*, QList<QRect>> areas;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // The bounding rectangle spans the strip left and the strip entered, so its width also
            // covers the gap between them.
            if (event->type() == QEvent::Paint)
                areas[watched] << static_cast<QPaintEvent*>(event)->region().boundingRect();
            return false;
        }
    } paints;
    const QList<QWidget*> watched = {waveforms[0], waveforms[1], layerLane};
    for (QWidget* w : watched)
        w->installEventFilter(&paints);
    const auto allPainted = [&] {
        return std::all_of(watched.begin(), watched.end(),
                           [&](QWidget* w) { return paints.areas.contains(w); });
    };
    ASSERT_TRUE(QTest::qWaitFor(allPainted)) << "every lane is drawn";
    // Outline counts are compared with each other and not with fixed numbers, since showing and
    // laying out the window may already have drawn an outline more than once.
    const auto draws = [&] { return std::pair(waveforms[0]->outlineDraws(), waveforms[1]->outlineDraws()); };
    const auto drawsBefore = draws();
    EXPECT_GE(drawsBefore.first, 1);
    EXPECT_GE(drawsBefore.second, 1);

    // Ten frames of playback, 0.05 s apart: about 6 pixels a step on these lanes.
    for (int step = 1; step <= 10; ++step) {
        // Cleared before the time changes, so the wait ends on paints that came after this step
        // and the widths belong to it alone.
        paints.areas.clear();
        // A step of 0.05 s is a hundredth of the 5 s, about 6 pixels on a lane 600 wide. The limit
        // of 16 leaves room for the old and the new line with their margins but is far below a
        // full repaint.
        clock.setCurrentTimeValue(1.0 + 0.05 * step);
        ASSERT_TRUE(QTest::qWaitFor(allPainted)) << "step " << step << ": a lane did not repaint";
        for (QWidget* w : watched)
            for (const QRect& area : paints.areas.value(w))
                EXPECT_LE(area.width(), 16)
                    << "step " << step << ": " << w->objectName().toStdString() << " repainted "
                    << area.width() << " of " << w->width() << " pixels' width";
    }
    EXPECT_EQ(draws(), drawsBefore) << "the outline was drawn again for a playhead move";

    // The window shows one playhead, at 1.5 s, in every lane: the strips it left are clean.
    const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
    for (QWidget* lane : {child<QWidget>(*fileLane, "audio-file-lane"),
                          child<QWidget>(*tracks, "multitrack-lane"), layerLane}) {
        SCOPED_TRACE(lane->objectName().toStdString());
        const QRect area(lane->mapTo(&window, QPoint(0, 0)), lane->size());
        const LaneColumns seen = readLane(screen.copy(area));
        ASSERT_FALSE(seen.red.empty()) << "no playhead shows";
        // The layers' lane places times across the whole view, not its own width.
        const double x = lane == layerLane ? *layers->mapping().xForTime(1.5, layers->width()) -
                                                 lane->mapTo(layers, QPoint(0, 0)).x()
                                           : *fileLane->mapping().xForTime(1.5, lane->width());
        // Every red column is checked, not their middle: a stale line elsewhere could otherwise be
        // averaged away.
        for (int c : seen.red)
            EXPECT_NEAR(c + 0.5, x, 2.0) << "a playhead shows away from the time";
    }

    // A new size or time scale draws the outline again, once.
    window.resize(700, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return waveforms[0]->outlineDraws() > drawsBefore.first &&
               waveforms[1]->outlineDraws() > drawsBefore.second;
    }));
    const auto resized = draws();
    // Gives the resize the chance to cause a further paint after the count was taken. An outline
    // drawn needlessly here, or in the same call further down, would push the final count past the
    // one extra draw that is allowed.
    QCoreApplication::processEvents();
    // Each call reaches one of the two waveforms, the zoom the panel's and the new file start the
    // file view's, so both ways of changing the time scale are covered.
    tracks->setScale(2.0);
    fileLane->setFileStart(0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return waveforms[0]->outlineDraws() > resized.first && waveforms[1]->outlineDraws() > resized.second;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(draws(), std::pair(resized.first + 1, resized.second + 1));
}

// The press goes to whichever child lies under the pointer, so the test fails if that child keeps
// the click from the lane.
TEST(MultiTrackAudioTimelineView, APressInALaneMovesThePlayhead) {
    AnimationController clock;
    clock.setDurationValue(3.0);
    FakePlayers players;
    MultiTrackAudioTimelineView view(clock, 1.0, 0.0, {testAsset(QStringLiteral("A.wav"))}, nullptr,
                                     players.factory());
    view.resize(640, 400);
    view.show();
    QWidget* lane = child<QWidget>(view, "multitrack-lane");
    ASSERT_TRUE(lane);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lane->isVisible() && lane->width() > 100; }));
    // A real click lands on the widget under the pointer: the waveform (the overlay lets
    // clicks through).
    const auto click = [&](double x) {
        const QPoint at(int(std::lround(x)), lane->height() / 3);
        QWidget* target = lane->childAt(at) ? lane->childAt(at) : lane;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(lane, at));
    };
    for (double t : {0.5, 2.0}) {
        click(t / 3.0 * lane->width());
        // The tolerance is the time of one pixel. The marker added afterwards takes the clock's
        // time, so two presses followed by two markers must give two separate times.
        EXPECT_NEAR(clock.currentTime(), t, 3.0 / lane->width());
        QTest::mouseClick(child<QToolButton>(view, "multitrack-marker-button"), Qt::LeftButton);
    }
    ASSERT_EQ(view.markerManager().markers().size(), 2u);
    EXPECT_NEAR(view.markerManager().markers()[0].time, 0.5, 3.0 / lane->width());
    EXPECT_NEAR(view.markerManager().markers()[1].time, 2.0, 3.0 / lane->width())
        << "not stacked on the first";
    // A press 50 points past the right edge is held at the duration of 3 s.
    click(lane->width() + 50.0);
    EXPECT_LE(clock.currentTime(), 3.0);
}

// Scale has no track of its own name. The view looks for the font size track first and takes the
// size track when there is none, so the three elements cover a shape, a text that has both, and a
// size held as a single number.
TEST(MultiTrackAudioTimelineView, ScaleFromMarkersScalesAShapesSizeAndATextsFontSize) {
    AnimationController clock;
    FakePlayers players;
    MultiTrackAudioTimelineView view(clock, 1.0, 0.0, {testAsset(QStringLiteral("A.wav"))}, nullptr,
                                     players.factory());
    view.markerManager().addMarker(0.5, QString(), markerBlue());
    view.markerManager().addMarker(1.0, QString(), markerBlue());
    // Tracks as the editor sets them up: every element has a size of two components; only a
    // text has a font size. A size track of widths is what the add-keyframe sheet makes.
    const QUuid text = QUuid::createUuid(), shape = QUuid::createUuid(), widths = QUuid::createUuid();
    for (const QUuid& id : {text, shape})
        clock.addTrack<QSizeF>(uuidText(id) + "_size", [](const QSizeF&) {})
            ->addKeyframe({0, QSizeF(120, 80), EasingFunction::linear()});
    clock.addTrack<CGFloat>(uuidText(text) + "_fontSize", [](const CGFloat&) {})
        ->addKeyframe({0, CGFloat(24), EasingFunction::linear()});
    clock.addTrack<CGFloat>(uuidText(widths) + "_size", [](const CGFloat&) {})
        ->addKeyframe({0, CGFloat(200), EasingFunction::linear()});
    struct Case {
        QUuid element;
        const char* suffix;
    };
    // Each chosen track starts with one keyframe at 0 and gains one at each of the two markers,
    // which makes 3 whatever its value type.
    for (const Case& c : {Case{shape, "_size"}, Case{widths, "_size"}, Case{text, "_fontSize"}}) {
        view.setSelectedElementId(c.element);
        const QString track = uuidText(c.element) + QLatin1String(c.suffix);
        EXPECT_EQ(view.quickTrackId(MultiTrackAudioTimelineView::QuickProperty::scale), track);
        view.keyframesMenu()->actions()[1]->trigger();
        // getTrack gives null when the track holds another value type, so the size type is tried
        // first and the single number after it.
        EXPECT_EQ(clock.getTrack<QSizeF>(track) ? clock.getTrack<QSizeF>(track)->keyframeCount()
                                                : clock.getTrack<CGFloat>(track)->keyframeCount(),
                  3u)
            << track.toStdString();
    }
    // Index 2 is the keyframe at the 1.0 s marker. With a single keyframe before it the size does
    // not change over time, so both components are carried over.
    EXPECT_EQ(clock.getTrack<QSizeF>(uuidText(shape) + "_size")->keyframes()[2].value, QSizeF(120, 80));
    EXPECT_EQ(clock.getTrack<QSizeF>(uuidText(text) + "_size")->keyframeCount(), 1u)
        << "a text scales by its font size";
}

// Takes one form through its states: no tracks, a successful creation, a failed one and cancel.
// The choice is declared outside the forms because they write into it, and it has to outlive them.
TEST(KeyframeGenerationOptions, MenuCreationFeedbackAndCancel) {
    AnimationController clock;
    AudioMarkerManager markers(clock);
    KeyframeGenerationChoice choice;
    {
        KeyframeGenerationOptions empty(clock, markers, choice);
        // Without tracks the menu holds its prompt alone, and the create button stays off as there
        // is nothing to create on.
        EXPECT_EQ(child<QComboBox>(empty, "keyframe-track-menu")->count(), 1);
        EXPECT_EQ(child<QComboBox>(empty, "keyframe-track-menu")->itemText(0),
                  QStringLiteral("Select a property"));
        EXPECT_FALSE(child<QPushButton>(empty, "keyframe-generation-create")->isEnabled());
    }
    const QString id = uuidText(QUuid::createUuid());
    clock.addTrack<double>(id + "_rotation", [](const double&) {});
    clock.addTrack<QPointF>(id + "_position", [](const QPointF&) {});
    for (double t : {0.5, 1.0, 1.5})
        markers.addMarker(t, QString(), markerBlue());
    KeyframeGenerationOptions form(clock, markers, choice);
    form.show();
    auto* menu = child<QComboBox>(form, "keyframe-track-menu");
    // The prompt stays at index 0 and the two tracks follow, which is also why cancel is checked
    // against index 0 further down.
    ASSERT_EQ(menu->count(), 3);
    menu->setCurrentIndex(menu->findText(id + "_rotation"));
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand to act as one.
    emit menu->activated(menu->currentIndex());
    QTest::mouseClick(child<QToolButton>(form, "keyframe-property-type-2"), Qt::LeftButton);
    EXPECT_EQ(choice.propertyType, AnimatableProperty::PropertyType::rotation());
    QTest::mouseClick(child<QPushButton>(form, "keyframe-generation-create"), Qt::LeftButton);
    auto* feedback = child<QLabel>(form, "keyframe-generation-feedback");
    // The rotation track was empty and has one new keyframe for each of the three markers.
    EXPECT_EQ(feedback->text(), QStringLiteral("Created 3 keyframes"));
    EXPECT_TRUE(feedback->isVisible());
    EXPECT_NE(feedback->palette().color(QPalette::WindowText), QColor(255, 59, 48));
    EXPECT_EQ(clock.getTrack<double>(id + "_rotation")->keyframeCount(), 3u);

    // Size on a position track: nothing, in red.
    menu->setCurrentIndex(menu->findText(id + "_position"));
    emit menu->activated(menu->currentIndex());
    QTest::mouseClick(child<QToolButton>(form, "keyframe-property-type-1"), Qt::LeftButton);
    // Wait until the first message has aged, then a second press restarts the 3 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.feedbackRemainingMs() < 2000; }, 5000));
    const int agedRemaining = form.feedbackRemainingMs();
    QTest::mouseClick(child<QPushButton>(form, "keyframe-generation-create"), Qt::LeftButton);
    EXPECT_EQ(feedback->text(), QStringLiteral("Error: No keyframes created"));
    EXPECT_EQ(feedback->palette().color(QPalette::WindowText), QColor(255, 59, 48));
    // With at most 1999 ms left before the press, a restarted timer has close to 3000 and clears
    // the margin of 500 easily, while one that kept running would have less than before.
    EXPECT_GT(form.feedbackRemainingMs(), agedRemaining + 500)
        << "the first press's hide does not cut it short";
    EXPECT_TRUE(feedback->isVisible());

    // Cancel resets the form's choice and nothing else; keyframes already created are not undone.
    QTest::mouseClick(child<QPushButton>(form, "keyframe-generation-cancel"), Qt::LeftButton);
    EXPECT_FALSE(choice.trackId);
    EXPECT_EQ(menu->currentIndex(), 0);
    EXPECT_FALSE(child<QPushButton>(form, "keyframe-generation-create")->isEnabled());
    EXPECT_EQ(clock.getTrack<double>(id + "_rotation")->keyframeCount(), 3u) << "the keyframes stay";
}

// Calls the mapping and drag functions directly with a lane width of 500, then shows the view and
// clicks through marker mode.
TEST(AudioTimelineView, PressDragAndMarkerMode) {
    AnimationController clock;
    clock.setDurationValue(5.0);
    FakePlayers players;
    AudioTimelineView view(clock, QUrl::fromLocalFile(QStringLiteral("/media/song.wav")), QStringLiteral("t"),
                           1.0, 0.0, nullptr, players.factory());
    EXPECT_DOUBLE_EQ(view.timeForPosition(100, 500), 1.0);
    EXPECT_DOUBLE_EQ(view.positionForTime(1.0, 500), 100.0);
    // 5 s over 500 points are 100 points a second, so 100 means 1 s. Positions outside the lane
    // are held at the ends: 900 would be 9 s and gives 5, and -40 gives 0.
    view.handleDrag(100, 500);
    EXPECT_DOUBLE_EQ(clock.currentTime(), 1.0);
    view.handleDrag(900, 500);
    EXPECT_DOUBLE_EQ(clock.currentTime(), 5.0);
    view.handleDrag(-40, 500);
    EXPECT_DOUBLE_EQ(clock.currentTime(), 0.0);
    AudioTimelineView zoomed(clock, QUrl::fromLocalFile(QStringLiteral("/media/song.wav")),
                             QStringLiteral("t"), 2.0, 1.0, nullptr, players.factory());
    // Zoom 2 shows 2.5 s starting at 1 s, so the middle of the lane is 1 + 1.25 = 2.25 s. Both
    // views write to the same clock.
    zoomed.handleDrag(250, 500);
    EXPECT_DOUBLE_EQ(clock.currentTime(), 1.0 + 5.0 / 4);

    view.resize(500, 120);
    view.show();
    EXPECT_FALSE(child<QToolButton>(view, "audio-file-keyframes")->isEnabled());
    clock.setCurrentTimeValue(2.0);
    QTest::mouseClick(child<QToolButton>(view, "audio-file-marker-mode"), Qt::LeftButton);
    EXPECT_TRUE(view.isAddingMarkers());
    QWidget* overlay = child<QWidget>(view, "audio-file-lane-overlay");
    // The markers take the playhead's time and not the click's place: both clicks are at x = 10,
    // and the second marker still lands at the 3.0 s set just before it.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(clock.currentTime(), 2.0) << "in marker mode a click does not move the time";
    clock.setCurrentTimeValue(3.0);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(labelsOf(view.markerManager()),
              (QStringList{QStringLiteral("Marker 1"), QStringLiteral("Marker 2")}));
    EXPECT_DOUBLE_EQ(view.markerManager().markers()[1].time, 3.0);
    EXPECT_TRUE(child<QToolButton>(view, "audio-file-keyframes")->isEnabled());
    ASSERT_TRUE(view.showMarkerOptions());
}

// Time flows both ways here: starting playback seeks the player to the clock's time, and the
// positions the player reports then move the clock.
TEST(AudioTimelineView, OwnPlaybackDrivesTheClockAndStopsPastTheEnd) {
    AnimationController clock;
    clock.setDurationValue(5.0);
    FakePlayers players;
    AudioTimelineView view(clock, QUrl::fromLocalFile(QStringLiteral("/media/song.wav")), QStringLiteral("t"),
                           1.0, 0.0, nullptr, players.factory());
    view.show();
    ASSERT_TRUE(view.player());
    auto* player = static_cast<FakeAudioPlayer*>(view.player());
    clock.setCurrentTimeValue(3.0);
    view.togglePlayback();
    EXPECT_TRUE(player->playing);
    // Seek values count in 1/600 s, so 3 s is 1800.
    EXPECT_EQ(player->lastSeek.value, 1800);
    player->report(4.5);
    EXPECT_DOUBLE_EQ(clock.currentTime(), 4.5);
    // The first report past the 5 s end stops playback and rewinds both the clock and the player.
    // If only one were rewound, the next start would begin with the two apart.
    player->report(5.01);
    EXPECT_FALSE(view.isPlaying());
    EXPECT_DOUBLE_EQ(clock.currentTime(), 0.0);
    EXPECT_EQ(player->lastSeek.value, 0);

    // A file placed at 1 s on the timeline (a later layer) plays its own time 1 s earlier.
    view.setFileStart(1.0);
    clock.setCurrentTimeValue(3.0);
    view.togglePlayback();
    // The file's own time is the timeline's time less the file's start: (3 - 1) * 600 = 1200.
    // Reports go the other way, so 1.5 s in the file becomes 2.5 s on the clock.
    EXPECT_EQ(player->lastSeek.value, 1200) << "the file's 2 s at the timeline's 3 s";
    player->report(1.5);
    EXPECT_DOUBLE_EQ(clock.currentTime(), 2.5);
    // The drag lands on 1 s, exactly where the file starts, so the player goes to 0.
    view.handleDrag(100, 500);
    EXPECT_DOUBLE_EQ(clock.currentTime(), 1.0);
    EXPECT_EQ(player->lastSeek.value, 0);
    // Hiding the view gives up its player. The raw pointer taken above must not be used after
    // this.
    view.hide();
    EXPECT_FALSE(view.player());
}

// Through the window, as a pointer: the waveform's own play button (shown while pointed at)
// plays the file and leaves the playhead; in marker mode only a click that did not drag is a
// tap, and out of it a drag moves the playhead without a marker.
TEST(AudioTimelineView, TheWaveformsButtonsTakeTheirClicksAndADragIsNoTap) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t):s=8000:d=2"), path}));
    AnimationController clock;
    clock.setDurationValue(5.0);
    FakePlayers players;
    AudioTimelineView view(clock, QUrl::fromLocalFile(path), QStringLiteral("t"), 1.0, 0.0, nullptr,
                           players.factory());
    view.resize(500, 120);
    view.show();
    // The events below are sent to the window and not to a widget, so Qt itself finds the widget
    // under the pointer. That needs a window that is really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* waveform = view.findChild<AudioWaveformView*>();
    ASSERT_TRUE(waveform);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waveform->isLoading(); }, 10000));
    ASSERT_FALSE(waveform->error());
    QWindow* window = view.windowHandle();
    QWidget* lane = child<QWidget>(view, "audio-file-lane");
    // Window coordinates are the view's own, as the view is the top-level widget.
    const auto inView = [&](QPoint inLane) { return lane->mapTo(&view, inLane); };
    auto* play = child<QToolButton>(view, "waveform-play-button");
    EXPECT_FALSE(play->isVisible()) << "at rest nothing floats over the waveform";
    QTest::mouseMove(window, inView(lane->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return play->isVisible(); }, 3000))
        << "pointing at the waveform shows it";

    // A time unlike the one under the button, so a click that fell through to the lane would be
    // noticed as a moved playhead.
    clock.setCurrentTimeValue(2.0);
    const QPoint onPlay = play->mapTo(&view, play->rect().center());
    EXPECT_EQ(view.childAt(onPlay), play) << "nothing covers the button";
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onPlay);
    EXPECT_TRUE(waveform->isPlaying());
    ASSERT_TRUE(waveform->player());
    EXPECT_TRUE(waveform->player()->isPlaying());
    EXPECT_DOUBLE_EQ(clock.currentTime(), 2.0) << "the click did not reach the lane";
    // The waveform's playback and the view's are separate states with separate players; this
    // button starts the former only.
    EXPECT_FALSE(view.isPlaying());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onPlay);
    EXPECT_FALSE(waveform->isPlaying());

    // Five moves between press and release give the widget a real path to follow, for 100 to 200
    // the points 120, 140, 160, 180 and 200. A press and a release alone would not look like a
    // drag in progress.
    const auto drag = [&](int fromX, int toX) {
        const int y = 12; // clear of the buttons
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inView({fromX, y}));
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(window, inView({fromX + (toX - fromX) * step / 5, y}));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inView({toX, y}));
    };
    view.setAddingMarkers(true);
    drag(100, 200);
    EXPECT_TRUE(view.markerManager().markers().empty()) << "the end of a drag is no tap";
    EXPECT_DOUBLE_EQ(clock.currentTime(), 2.0);
    // Pressed and released at one place, this counts as a tap and adds a marker at the playhead's
    // 2.0 s.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inView({100, 12}));
    ASSERT_EQ(view.markerManager().markers().size(), 1u);
    EXPECT_DOUBLE_EQ(view.markerManager().markers()[0].time, 2.0);
    view.setAddingMarkers(false);
    drag(100, 300);
    // The drag ends at 300, and the clock must hold exactly that pixel's time. The tolerance
    // covers floating point error alone.
    EXPECT_NEAR(clock.currentTime(), 300.0 / lane->width() * 5.0, 1e-9) << "the drag moved the playhead";
    EXPECT_EQ(view.markerManager().markers().size(), 1u);
}

// Loading is seen from outside: right after show the view still reports that it is loading, and
// the result arrives with a signal.
TEST(AudioWaveformView, LoadsOffTheUiThreadAndAnUnknownLengthNeverResetsPlayback) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=440:r=8000:d=1"), path}));
    FakePlayers players;
    AudioWaveformView view(QUrl::fromLocalFile(path), Qt::blue, Qt::transparent, 1.5, true, true,
                           players.factory());
    view.resize(300, 60);
    // The spy is attached before the view is shown, so that a quick load cannot finish unnoticed.
    QSignalSpy loaded(&view, &AudioWaveformView::loaded);
    view.show();
    EXPECT_TRUE(view.isLoading());
    ASSERT_TRUE(loaded.wait(10000));
    // One second at 8000 Hz is 8000 samples, which are reduced to a fixed 2000 points, here one
    // for every 4 samples.
    EXPECT_EQ(view.samples().size(), 2000u);
    EXPECT_NEAR(view.audioDuration(), 1.0, 1e-6);
    EXPECT_TRUE(child<QWidget>(view, "waveform-playback-controls")->isVisible());
    ASSERT_TRUE(view.player());

    auto* player = static_cast<FakeAudioPlayer*>(view.player());
    view.togglePlayback();
    player->report(0.5);
    EXPECT_DOUBLE_EQ(view.currentTime(), 0.5);
    // 1.2 s is past the known length of 1.0 s, so playback stops and the time returns to 0.
    player->report(1.2);
    EXPECT_FALSE(view.isPlaying());
    EXPECT_DOUBLE_EQ(view.currentTime(), 0.0);
    view.resetPlayback();
    EXPECT_EQ(player->lastSeek.value, 0);

    // A view whose file has no known length (it failed to load) keeps playing.
    AudioWaveformView failed(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.wav"))), Qt::blue,
                             Qt::transparent, 1.5, false, true, players.factory());
    QSignalSpy failedLoad(&failed, &AudioWaveformView::loaded);
    failed.show();
    // The signal also comes when loading fails, so waiting code is released either way and has to
    // look at the error.
    ASSERT_TRUE(failedLoad.wait(10000));
    ASSERT_TRUE(failed.error());
    EXPECT_FALSE(child<QWidget>(failed, "waveform-playback-controls")->isVisible());
    ASSERT_TRUE(failed.player());
    failed.togglePlayback();
    // With no known length the end cannot be judged. Comparing the position with a length of 0
    // would stop playback at the first report.
    static_cast<FakeAudioPlayer*>(failed.player())->report(0.2);
    EXPECT_TRUE(failed.isPlaying());
    EXPECT_DOUBLE_EQ(failed.currentTime(), 0.2);
}

// Checks the paths point by point. Two samples in a width of 100 stand 50 apart, the first at 0.
// Around the middle at y = 20, a sample of 0.5 reaches 10 up and one of 1.0 reaches 20, giving the
// points (0, 10) and (50, 0). The lower side mirrors them on the way back.
TEST(AudioWaveformView, OutlineAndRulerPaths) {
    const QPainterPath outline = AudioWaveformView::waveformPath({0.5f, 1.0f}, QRectF(0, 0, 100, 40));
    ASSERT_EQ(outline.elementCount(), 6); // move, 2 up, 2 down, close
    EXPECT_EQ(QPointF(outline.elementAt(1)), QPointF(0, 10));
    EXPECT_EQ(QPointF(outline.elementAt(2)), QPointF(50, 0));
    EXPECT_EQ(QPointF(outline.elementAt(3)), QPointF(50, 40));
    EXPECT_TRUE(AudioWaveformView::waveformPath({}, QRectF(0, 0, 100, 40)).isEmpty());
    const QPainterPath ruler = AudioWaveformView::rulerPath(100, 10, QRectF(0, 0, 100, 10));
    // Eleven ticks from 0 to 100, each a move and a line, make 22 elements, so tick k starts at
    // element 2k. Element 10 is therefore tick 5 at x = 50, which is at full height like tick 0,
    // while tick 1 reaches only halfway.
    ASSERT_EQ(ruler.elementCount(), 22);
    EXPECT_EQ(QPointF(ruler.elementAt(0)), QPointF(0, 0));  // full height at 0
    EXPECT_EQ(QPointF(ruler.elementAt(2)), QPointF(10, 5)); // half height at 1
    EXPECT_EQ(QPointF(ruler.elementAt(10)), QPointF(50, 0));
}

// The track controls and the layer rows are two faces of one state: each shows what the
// other set, and the slider's row survives the changes it makes.
TEST(AudioTrackControlsView, RowsActOnTheLayersAndAgreeWithTheLayerRows) {
    {
        // Without a manager the controls must still work as a widget and show the same empty note
        // as with a manager that has no layers.
        AudioTrackControlsView empty(nullptr);
        empty.show();
        EXPECT_TRUE(child<QWidget>(empty, "audio-track-controls-empty")->isVisible());
    }
    FakePlayers players;
    AudioLayerManager manager(players.factory());
    AnimationController clock;
    clock.setDurationValue(10.0);
    connectAudioLayerManager(clock, manager);
    AudioTrackControlsView view(&manager);
    view.show();
    EXPECT_TRUE(child<QWidget>(view, "audio-track-controls-empty")->isVisible());
    const AudioLayer l = testLayer(QStringLiteral("a.wav"), 0, 5);
    manager.addAudioLayer(l);
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QSlider>(view, "audio-track-volume") != nullptr; }));
    EXPECT_FALSE(child<QWidget>(view, "audio-track-controls-empty")->isVisible());
    EXPECT_EQ(child<QLabel>(view, "audio-track-name")->text(), QStringLiteral("a.wav"));
    auto* slider = child<QSlider>(view, "audio-track-volume");
    auto* percent = child<QLabel>(view, "audio-track-volume-text");
    EXPECT_EQ(percent->text(), QStringLiteral("100%"));
    // The slider counts in thousandths of the volume. 999 is 0.999 and reads 99%, as the text cuts
    // off and does not round.
    slider->setValue(999);
    EXPECT_EQ(percent->text(), QStringLiteral("99%"));
    slider->setValue(500);
    EXPECT_EQ(percent->text(), QStringLiteral("50%"));
    EXPECT_EQ(manager.audioLayers()[0].volume, 0.5);
    EXPECT_EQ(players.made[0]->volumeValue, 0.5f);
    // The same widget must still be there: rebuilding the row when the manager reports the new
    // volume would delete the slider in the middle of its own signal and break off the user's
    // drag.
    EXPECT_EQ(child<QSlider>(view, "audio-track-volume"), slider) << "the row stays while its slider moves";

    // Muted in the controls: the layer row shows it; unmuted in the layer row: the controls
    // show it.
    AudioLayerTimelineView layerRows(manager, clock, 1.0, 0.0);
    layerRows.resize(500, 300);
    layerRows.show();
    QTest::mouseClick(child<QToolButton>(view, "audio-track-mute"), Qt::LeftButton);
    EXPECT_TRUE(manager.audioLayers()[0].isMuted);
    // Muting silences the player without touching the layer's volume. The slider keeps its 500
    // while it is disabled, and unmuting brings the player back to 0.5.
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(players.made[0]->volumeValue, 0.0f);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* mute = child<QToolButton>(layerRows, "audio-layer-mute");
        return mute && mute->toolTip() == QStringLiteral("Unmute layer");
    }));
    QTest::mouseClick(child<QToolButton>(layerRows, "audio-layer-mute"), Qt::LeftButton);
    EXPECT_FALSE(manager.audioLayers()[0].isMuted);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(slider->value(), 500);
    EXPECT_EQ(players.made[0]->volumeValue, 0.5f);
    // A change made elsewhere (undo, another control) shows in the row.
    AudioLayer quieter = manager.audioLayers()[0];
    quieter.volume = 0.25;
    manager.updateAudioLayer(quieter);
    EXPECT_EQ(slider->value(), 250);
    EXPECT_EQ(percent->text(), QStringLiteral("25%"));
    QTest::mouseClick(child<QToolButton>(view, "audio-track-solo"), Qt::LeftButton);
    EXPECT_TRUE(manager.audioLayers()[0].isSolo);

    // Play all runs the timeline through the layer's own player.
    QSignalSpy layersPlaying(&manager, &AudioLayerManager::isPlayingChanged);
    QTest::mouseClick(child<QToolButton>(view, "audio-track-controls-play-all"), Qt::LeftButton);
    EXPECT_TRUE(clock.isPlaying());
    EXPECT_TRUE(players.made[0]->playing);
    // Exactly one change signal: the controls start the clock, the clock starts the layers, and
    // this must not come back round as a second start.
    EXPECT_EQ(layersPlaying.size(), 1);
    EXPECT_EQ(child<QToolButton>(view, "audio-track-controls-play-all")->toolTip(),
              QStringLiteral("Pause All Tracks"));
    QTest::mouseClick(child<QToolButton>(view, "audio-track-controls-play-all"), Qt::LeftButton);
    EXPECT_FALSE(clock.isPlaying());
    EXPECT_FALSE(players.made[0]->playing);
    EXPECT_EQ(players.made.size(), 1u) << "the controls make no player";

    manager.removeAudioLayer(l.id);
    // Removing the last layer takes its row away and brings back the empty note.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QSlider>(view, "audio-track-volume") == nullptr; }));
    EXPECT_TRUE(child<QWidget>(view, "audio-track-controls-empty")->isVisible());
}

TEST(AudioTrackSelector, ChecksEditTheBoundSetOnly) {
    // The set starts with an id that belongs to no listed asset, to show that ticking and
    // unticking leaves the ids the selector does not know.
    QSet<QUuid> chosen{QUuid::createUuid()};
    {
        AudioTrackSelector empty({testAsset(QStringLiteral("v.mov"), MediaAsset::MediaType::video)}, chosen);
        ASSERT_TRUE(child<QWidget>(empty, "audio-track-selector-empty"));
        // No callback was given to open the browser, so the button has nothing to do and is off.
        EXPECT_FALSE(child<QPushButton>(empty, "audio-track-selector-open-browser")->isEnabled());
        // Given a way to the media browser, the button takes it.
        int opened = 0;
        AudioTrackSelector wired({}, chosen, [&opened] { ++opened; });
        auto* open = child<QPushButton>(wired, "audio-track-selector-open-browser");
        ASSERT_TRUE(open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        EXPECT_EQ(opened, 1);
    }
    const MediaAsset a = testAsset(QStringLiteral("A.wav"), MediaAsset::MediaType::audio, 3725);
    const MediaAsset b = testAsset(QStringLiteral("B.wav"), MediaAsset::MediaType::audio);
    // The selector edits the caller's set directly, so the changes can be read from chosen while
    // the widget is still open, and the set has to outlive it.
    AudioTrackSelector selector({a, b}, chosen);
    const auto boxes = selector.findChildren<QCheckBox*>(QStringLiteral("audio-track-selector-row"));
    ASSERT_EQ(boxes.size(), 2);
    boxes[0]->setChecked(true);
    EXPECT_TRUE(chosen.contains(a.id));
    EXPECT_EQ(chosen.size(), 2);
    boxes[0]->setChecked(false);
    EXPECT_EQ(chosen.size(), 1) << "the id of no listed asset stays";
    const auto durations = selector.findChildren<QLabel*>(QStringLiteral("audio-track-selector-duration"));
    // Two rows but one duration label, so the label found must be A's.
    ASSERT_EQ(durations.size(), 1) << "an asset without a duration shows none";
    EXPECT_EQ(durations[0]->text(), QStringLiteral("62:05"));
}

namespace {

// The rows and columns of a picture where a colour is drawn (antialiased text included).
struct Ink {
    // The starting values are the opposite extremes, so the first matching pixel sets all four
    // bounds. Until then right stays -1, which is how found tells that nothing matched. The bounds
    // include the pixels they name, so a width is right - left + 1.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    bool found() const { return right >= 0; }
};

Ink inkOf(const QImage& image, const QColor& color, const QRect& area) {
    Ink ink;
    // Clips the area to the picture, since reading a pixel outside it is invalid. QRect's right
    // and bottom are the last pixels inside, hence the <= in both loops.
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // Sums the differences of the three channels, so pixels blended slightly with the
            // background still count while the lighter fringe of a letter does not.
            if (std::abs(p.red() - color.red()) + std::abs(p.green() - color.green()) +
                    std::abs(p.blue() - color.blue()) >
                90)
                continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

} // namespace

// Marker labels on a lane 400 wide for 10 s (40 points a second), 60 high as the lanes are:
// a label at either edge is whole inside the lane, and labels of markers at one time, or so
// close that their boxes meet, lie in rows of their own instead of over each other; when the
// rows run out the last label says how many more it stands for.
TEST(MarkerOverlay, LabelsStayInsideTheLaneAndMarkersAtOneTimeStayLegible) {
    AnimationController clock;
    clock.setDurationValue(10.0);
    // Puts the clock at 5 s, x = 200 on this lane, well away from the markers placed below at 0,
    // 100, 101 and 400.
    clock.setCurrentTimeValue(5.0);
    AudioMarkerManager markers(clock);
    MarkerOverlay overlay(
        markers,
        [] {
            return AudioLaneMapping{10.0, 1.0, 0.0};
        },
        QStringLiteral("overlay"));
    overlay.resize(400, 60);
    const QColor blue = markerBlue().toQColor();
    const QColor green(20, 150, 40);
    const QFont font = markerLabelFont(overlay.font());
    const QFontMetricsF metrics(font);
    // The height of the first row of labels: the font's own height and 4 more for its box.
    const int labelBand = int(metrics.height()) + 4;

    // At the edges: every column of the text is drawn, inside the lane.
    for (const auto& [time, label] : {std::pair{0.0, "Beat 1"}, std::pair{10.0, "Beat 16"}}) {
        SCOPED_TRACE(label);
        markers.setMarkers({AudioMarker(time, label, markerBlue())});
        const QImage image = overlay.grab().toImage();
        const Ink text = inkOf(image, blue, QRect(0, 0, 400, labelBand));
        ASSERT_TRUE(text.found());
        EXPECT_GE(text.left, 1);
        EXPECT_LE(text.right, 398);
        // Ink is a little narrower than the advance, which includes the space beside the letters.
        // 85% allows for that but not for a label that has lost a letter at the lane's edge.
        EXPECT_GE(text.right - text.left + 1, 0.85 * metrics.horizontalAdvance(label))
            << "the label is cut: " << text.left << "…" << text.right;
    }

    // Two markers at one time, and two a point apart: the second label lies below the first.
    for (const double second : {2.5, 2.525}) {
        SCOPED_TRACE(second);
        // At 40 points a second 2.5 s is x = 100 and 2.525 s is x = 101. The two colours let the
        // labels be measured separately although they share the same columns.
        markers.setMarkers(
            {AudioMarker(2.5, "Kick", markerBlue()), AudioMarker(second, "Snare", Color::fromQColor(green))});
        const QImage image = overlay.grab().toImage();
        const QRect around(60, 0, 80, 40);
        // The first label is searched in its own band only, as the blue of its marker line may
        // continue below it.
        const Ink kick = inkOf(image, blue, around.adjusted(0, 0, 0, -(40 - labelBand)));
        const Ink snare = inkOf(image, green, around);
        ASSERT_TRUE(kick.found());
        ASSERT_TRUE(snare.found());
        EXPECT_LT(kick.bottom, snare.top) << "the two labels lie over each other";
    }

    // Three at one time on a lane where two rows fit: the second row says "+1".
    const std::vector<std::optional<MarkerLabelBox>> boxes =
        markerLabelBoxes({200, 200, 200}, {"A", "B", "C"}, QRectF(0, 0, 400, 60), font);
    // Checked before the boxes are read: a label without a row has no box. The third is such a
    // label, and the second speaks for it with its "+1".
    ASSERT_TRUE(boxes[0] && boxes[1]);
    EXPECT_FALSE(boxes[2]);
    EXPECT_EQ(boxes[0]->text, "A");
    EXPECT_EQ(boxes[1]->text, "B +1");
    EXPECT_LE(boxes[0]->rect.bottom(), boxes[1]->rect.top());
}

// "Create Keyframes from Markers" opens over the header and the lane as a panel: its edge is a
// frame that stands apart from its own filled background on all four sides.
TEST(AudioTimelineView, TheKeyframeFormIsAFramedPanel) {
    // Samples the popup's picture at the middle of each side and compares it with the fill.
    AnimationController clock;
    clock.setDurationValue(5.0);
    FakePlayers players;
    AudioTimelineView view(clock, QUrl::fromLocalFile(QStringLiteral("/media/song.wav")), QStringLiteral("t"),
                           1.0, 0.0, nullptr, players.factory());
    view.resize(500, 120);
    view.show();
    view.markerManager().addMarker(1.0, QStringLiteral("Marker 1"), markerBlue());
    ASSERT_TRUE(view.showMarkerOptions());
    auto* popup = view.findChild<QWidget*>(QStringLiteral("audio-file-keyframes-popover"));
    ASSERT_TRUE(popup);
    // The popup is waited for as a window of its own; the view being shown does not mean that the
    // popup is.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QImage image = popup->grab().toImage();
    // 4 pixels in from the left at half height is past the frame and close enough to the edge to
    // hit the plain background.
    const QColor inside = image.pixelColor(4, image.height() / 2);
    EXPECT_EQ(inside, popup->palette().color(QPalette::Window)) << "the panel is not filled";
    // The sum of the three channel differences between an edge pixel and the fill. A side needs at
    // least 45, for example 15 in each channel, to count as a visible frame.
    const auto apart = [&](int x, int y) {
        const QColor edge = image.pixelColor(x, y);
        return std::abs(edge.red() - inside.red()) + std::abs(edge.green() - inside.green()) +
               std::abs(edge.blue() - inside.blue());
    };
    const int w = image.width(), h = image.height();
    const struct {
        const char* side;
        int x, y;
    } edges[] = {{"left", 0, h / 2}, {"right", w - 1, h / 2}, {"top", w / 2, 0}, {"bottom", w / 2, h - 1}};
    for (const auto& edge : edges)
        EXPECT_GE(apart(edge.x, edge.y), 45) << "no frame on the " << edge.side << " side";
    // Closed by hand so that the popup does not stay open while the view behind it is destroyed.
    popup->close();
}
