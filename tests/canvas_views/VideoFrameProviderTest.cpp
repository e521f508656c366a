// The video frame provider: clamping, frame rates, failures and their log lines, and the
// rule that the newest request wins, with a fake decoder that holds requests on demand and
// with real clips made by ffmpeg.
#include "VideoFrameTestSupport.h"

#include "canvas_views/VideoFrameProvider.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tavrello;
using namespace tavrello::test;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Waits until every request of the provider has been answered.
bool settle(const VideoFrameProvider& provider) {
    return QTest::qWaitFor([&] { return provider.pendingRequestCount() == 0; }, 20000);
}

QColor frameColour(const VideoFrameProvider& provider) {
    const QImage& frame = provider.currentFrame();
    return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

class FakeProviderTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeFrames> fake = std::make_shared<FakeFrames>();
};

} // namespace

TEST(VideoFrameProviderRules, ClampingAndFrameRate) {
    struct Case {
        double time, duration, expected;
    };
    for (const Case& c :
         {Case{1.5, 2.0, 1.5}, Case{2.5, 2.0, 2.0}, Case{-1.0, 2.0, 0.0}, Case{notANumber, 2.0, 0.0},
          Case{inf, 2.0, 2.0}, Case{-inf, 2.0, 0.0}, Case{1.0, 0.0, 0.0}})
        EXPECT_EQ(VideoFrameProvider::clampedFrameTime(c.time, c.duration), c.expected)
            << c.time << " in " << c.duration;
    EXPECT_EQ(VideoFrameProvider::effectiveFrameRate(0.0), 30.0f);
    EXPECT_EQ(VideoFrameProvider::effectiveFrameRate(-5.0), 30.0f);
    EXPECT_EQ(VideoFrameProvider::effectiveFrameRate(24.0), 24.0f);
}

TEST_F(FakeProviderTest, RequestedTimesAreClampedAndFailuresLoggedAsRequested) {
    fake->add("a", {.id = 10, .duration = 2.0});
    VideoFrameProvider provider(fake->factory());
    ProviderLog log;

    // Before any load, a request is ignored without a trace.
    provider.generateFrame(1.0);
    EXPECT_EQ(provider.pendingRequestCount(), 0);
    EXPECT_FALSE(provider.hasImageGenerator());

    provider.loadVideo(FakeFrames::url("a"));
    EXPECT_TRUE(provider.isLoading());
    ASSERT_TRUE(settle(provider));
    EXPECT_FALSE(provider.isLoading());
    EXPECT_TRUE(provider.hasImageGenerator());
    EXPECT_EQ(provider.asset(), FakeFrames::url("a"));
    EXPECT_EQ(provider.videoDuration(), 2.0);
    for (double t : {0.5, 2.5, -1.0, notANumber, inf}) {
        provider.generateFrame(t);
        ASSERT_TRUE(settle(provider));
    }
    EXPECT_EQ(fake->frameCalls("a"), (QList<double>{0.0, 0.5, 2.0, 0.0, 0.0, 2.0}));
    EXPECT_EQ(frameColour(provider), FakeFrames::colourFor(10, 2.0));
    EXPECT_TRUE(log.captured().isEmpty());

    // A frame that cannot be made keeps the earlier one; the line names the time asked for.
    fake->setFramesFail("a", true);
    for (double t : {2.5, -1.0, 0.0}) {
        provider.generateFrame(t);
        ASSERT_TRUE(settle(provider));
    }
    EXPECT_EQ(log.captured(), (QStringList{"Failed to generate frame at time 2.5: fake frame failure",
                                           "Failed to generate frame at time -1.0: fake frame failure",
                                           "Failed to generate frame at time 0.0: fake frame failure"}));
    EXPECT_EQ(frameColour(provider), FakeFrames::colourFor(10, 2.0));
}

TEST_F(FakeProviderTest, FrameRateIsThirtyUnlessTheTrackStatesMore) {
    struct Case {
        const char* clip;
        std::optional<double> nominal;
        float kept;
    };
    VideoFrameProvider provider(fake->factory());
    // Loaded one after another on one provider: a clip without a video track keeps the
    // rate of the clip before.
    for (const Case& c : {Case{"r24", 24.0, 24.0f}, Case{"r0", 0.0, 30.0f}, Case{"r25", 25.0, 25.0f},
                          Case{"audio", std::nullopt, 25.0f}, Case{"negative", -5.0, 30.0f}}) {
        fake->add(c.clip, {.frameRate = c.nominal});
        provider.loadVideo(FakeFrames::url(c.clip));
        ASSERT_TRUE(settle(provider));
        EXPECT_EQ(provider.videoFrameRate(), c.kept) << c.clip;
    }
}

TEST_F(FakeProviderTest, NewestRequestWinsAndStaleResultsAreDropped) {
    fake->add("a", {.id = 10});
    fake->add("b", {.id = 20});
    VideoFrameProvider provider(fake->factory());
    std::vector<QColor> shown;
    QObject::connect(&provider, &VideoFrameProvider::currentFrameChanged, [&] {
        if (!provider.currentFrame().isNull())
            shown.push_back(frameColour(provider));
    });
    provider.loadVideo(FakeFrames::url("a"));
    ASSERT_TRUE(settle(provider));

    // The decoder is busy with 1.0 while 1.2 and then 1.4 are asked for: 1.2 is never
    // decoded, and 1.0 does not come back over 1.4.
    fake->holdFrame("a", 1.0);
    provider.generateFrame(1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->isHolding(); }));
    provider.generateFrame(1.2);
    provider.generateFrame(1.4);
    fake->release();
    ASSERT_TRUE(settle(provider));
    EXPECT_EQ(fake->frameCalls("a"), (QList<double>{0.0, 1.0, 1.4}));
    EXPECT_EQ(frameColour(provider), FakeFrames::colourFor(10, 1.4));

    // A slow frame of clip a finishes only after clip b has loaded and shown its frame:
    // it arrives, and is dropped.
    fake->holdFrame("a", 1.8);
    provider.generateFrame(1.8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->isHolding(); }));
    provider.loadVideo(FakeFrames::url("b"), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameColour(provider) == FakeFrames::colourFor(20, 0.5); }));
    EXPECT_FALSE(provider.isLoading());
    EXPECT_EQ(provider.pendingRequestCount(), 1); // the held frame of clip a
    fake->release();
    ASSERT_TRUE(settle(provider));
    EXPECT_EQ(fake->frameCalls("a").last(), 1.8);
    EXPECT_EQ(frameColour(provider), FakeFrames::colourFor(20, 0.5));
    EXPECT_EQ(shown, (std::vector<QColor>{FakeFrames::colourFor(10, 0), FakeFrames::colourFor(10, 1.0),
                                          FakeFrames::colourFor(10, 1.4), FakeFrames::colourFor(20, 0.5)}));
}

TEST_F(FakeProviderTest, RequestsWhileLoadingAreAnsweredOnceOpenAndALaterLoadWins) {
    fake->add("a", {.id = 10});
    fake->add("b", {.id = 20});
    VideoFrameProvider provider(fake->factory());
    QSignalSpy loading(&provider, &VideoFrameProvider::isLoadingChanged);

    fake->holdOpen("a");
    provider.loadVideo(FakeFrames::url("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->isHolding(); }));
    provider.generateFrame(0.7);
    provider.generateFrame(0.9);
    // b is asked for while a is still opening: a's answers must not show.
    provider.loadVideo(FakeFrames::url("b"), 0.3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameColour(provider) == FakeFrames::colourFor(20, 0.3); }));
    EXPECT_FALSE(provider.isLoading());
    fake->release();
    ASSERT_TRUE(settle(provider));
    EXPECT_EQ(frameColour(provider), FakeFrames::colourFor(20, 0.3));
    // The requests made while a opened were dropped with it.
    EXPECT_EQ(fake->frameCalls("a"), (QList<double>{0.0}));
    EXPECT_EQ(loading.count(), 2); // on at the first load, off once b was shown

    // Requests made while b opens again are answered after its first frame.
    fake->holdOpen("b");
    provider.loadVideo(FakeFrames::url("b"), 0.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->isHolding(); }));
    provider.generateFrame(1.5);
    fake->release();
    ASSERT_TRUE(settle(provider));
    EXPECT_EQ(frameColour(provider), FakeFrames::colourFor(20, 1.5));
}

TEST_F(FakeProviderTest, FailedLoads) {
    fake->add("a", {.id = 10});
    fake->add("broken", {.opens = false});
    VideoFrameProvider provider(fake->factory());
    ProviderLog log;

    // A clip that cannot be opened: the line, loading over, no clip to ask frames of.
    provider.loadVideo(FakeFrames::url("broken"));
    ASSERT_TRUE(settle(provider));
    EXPECT_EQ(log.captured(), QStringList{"Failed to load video: fake cannot open"});
    EXPECT_FALSE(provider.isLoading());
    EXPECT_FALSE(provider.hasImageGenerator());
    EXPECT_TRUE(provider.currentFrame().isNull());
    provider.generateFrame(1.0);
    EXPECT_EQ(provider.pendingRequestCount(), 0);

    // Not a local file: FFmpeg is never asked.
    provider.loadVideo(QUrl(QStringLiteral("https://example.com/clip.mp4")));
    ASSERT_TRUE(settle(provider));
    EXPECT_EQ(log.captured().last(), "Failed to load video: Not a local file: https://example.com/clip.mp4");

    // The same file failing to open again keeps the clip opened before and its frame...
    provider.loadVideo(FakeFrames::url("a"), 1.0);
    ASSERT_TRUE(settle(provider));
    fake->add("a", {.id = 10, .opens = false});
    provider.loadVideo(FakeFrames::url("a"), 1.0);
    ASSERT_TRUE(settle(provider));
    EXPECT_TRUE(provider.hasImageGenerator());
    EXPECT_EQ(frameColour(provider), FakeFrames::colourFor(10, 1.0));
    provider.generateFrame(1.5);
    ASSERT_TRUE(settle(provider));
    EXPECT_EQ(frameColour(provider), FakeFrames::colourFor(10, 1.5));
    // ...while another file that fails shows no frame of the earlier clip.
    provider.loadVideo(FakeFrames::url("broken"));
    ASSERT_TRUE(settle(provider));
    EXPECT_TRUE(provider.currentFrame().isNull());
    EXPECT_FALSE(provider.hasImageGenerator());
}

TEST(VideoFrameProviderClips, FramesOfARealClipAtTheirTimes) {
    const QString clip = colourClip(64);
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the test clip";
    VideoFrameProvider provider;
    ProviderLog log;

    // The load renders the frame at the time it is given.
    provider.loadVideo(QUrl::fromLocalFile(clip), 1.25);
    EXPECT_TRUE(provider.isLoading());
    ASSERT_TRUE(settle(provider));
    EXPECT_FALSE(provider.isLoading());
    EXPECT_NEAR(provider.videoDuration(), 2.0, 1e-3);
    EXPECT_EQ(provider.videoFrameRate(), 10.0f);
    EXPECT_EQ(provider.currentFrame().size(), QSize(320, 240));
    EXPECT_EQ(frameIndexOf(frameColour(provider), 64), 12);

    struct Case {
        double time;
        int frame;
    };
    // Backwards, forwards across key frames, the last frame, past the end, before 0.
    for (const Case& c : {Case{0.55, 5}, Case{0.0, 0}, Case{1.95, 19}, Case{1.62, 16}, Case{5.0, 19},
                          Case{-1.0, 0}, Case{0.9, 9}}) {
        provider.generateFrame(c.time);
        ASSERT_TRUE(settle(provider));
        EXPECT_EQ(frameIndexOf(frameColour(provider), 64), c.frame) << "at " << c.time;
    }
    EXPECT_TRUE(log.captured().isEmpty()) << log.captured().join('\n').toStdString();
}

TEST(VideoFrameProviderClips, AudioFileAndMissingFile) {
    const QString tone = audioOnlyFile();
    ASSERT_FALSE(tone.isEmpty()) << "ffmpeg could not make the test tone";
    VideoFrameProvider provider;
    ProviderLog log;

    // An audio file opens (its length is read) but gives no frame; the rate stays 30.
    provider.loadVideo(QUrl::fromLocalFile(tone));
    ASSERT_TRUE(settle(provider));
    EXPECT_FALSE(provider.isLoading());
    EXPECT_TRUE(provider.hasImageGenerator());
    EXPECT_NEAR(provider.videoDuration(), 1.0, 0.05);
    EXPECT_EQ(provider.videoFrameRate(), 30.0f);
    EXPECT_TRUE(provider.currentFrame().isNull());
    ASSERT_EQ(log.captured().size(), 1);
    EXPECT_TRUE(log.contains("Failed to generate frame at time 0.0: No video stream in "))
        << log.captured().join('\n').toStdString();

    const QString missing = clipFolder().filePath("missing.mp4");
    provider.loadVideo(QUrl::fromLocalFile(missing));
    ASSERT_TRUE(settle(provider));
    EXPECT_FALSE(provider.isLoading());
    EXPECT_FALSE(provider.hasImageGenerator());
    EXPECT_EQ(log.captured().last(), "Failed to load video: No such file: " + missing);
}
