/*
 * Renders small designs to real movie files through CanvasMovieWriter and judges the results by
 * probing, decoding and checksumming them. A test gives the writer a snapshot of keyframe tracks,
 * then its elements and a temporary folder, and passes a configuration to the render. Successful
 * renders go through renderOffThread, which keeps this thread's event loop turning so that
 * progress handlers run during the render; the cancel and vanishing-file tests act from inside
 * such a handler. Because each test owns its folder, the files left in it show what a render
 * cleaned up.
 */
#include "export/CanvasMovieWriter.h"
#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "animation/AnimationController.h"
#include "document/NotificationHub.h"
#include "export/CanvasVideoRenderer.h"
#include "export/RenderResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrentRun>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

CanvasElement shape(CanvasElement::ElementType type, QPointF centre, QSizeF size, Color colour) {
    CanvasElement element(type, centre, size, QStringLiteral("shape"));
    element.color = colour;
    return element;
}

// The box is always 120 by 30 around the centre, wider than the short texts put in it, so leading,
// centre and trailing alignment place the text differently.
CanvasElement label(const QString& text, QPointF centre, TextAlignment alignment) {
    CanvasElement element(CanvasElement::ElementType::text, centre, QSizeF(120, 30), QStringLiteral("text"));
    element.text = text;
    element.fontSize = 18;
    element.textAlignment = alignment;
    element.color = Color::black();
    return element;
}

// A red square that slides from left to right over one second, and a turning ellipse.
struct Design {
    // The elements at rest; the tracks are applied to them for a given time, so these values alone
    // do not describe a frame.
    std::vector<CanvasElement> elements;
    // Keyed by the id of each track, which begins with the id of the element it moves.
    TrackSnapshot tracks;
};

// The ellipse's half-axes are 40 and 20 around (240, 60), so however it turns it stays above y =
// 100 and never covers the square's centre, which travels along y = 120. A test reads the square's
// colour there.
Design slidingDesign() {
    Design design;
    CanvasElement square = shape(CanvasElement::ElementType::rectangle, QPointF(40, 120), QSizeF(60, 60),
                                 Color::rgba(0.9, 0.1, 0.1));
    CanvasElement ellipse = shape(CanvasElement::ElementType::ellipse, QPointF(240, 60), QSizeF(80, 40),
                                  Color::rgba(0.1, 0.3, 0.9));
    // The name is the only link between this track and its element: the element's id followed by
    // the property. The suffix must keep this spelling for the square to move.
    auto position =
        std::make_shared<KeyframeTrack<QPointF>>(uuidText(square.id) + QStringLiteral("_position"));
    // Linear from x = 40 to x = 280 in one second, so x = 40 + 240 · t, and 160 half way. The
    // decoding test computes the same line itself, so these numbers and that formula must change
    // together.
    position->addKeyframe(Keyframe<QPointF>{0.0, QPointF(40, 120), EasingFunction::linear()});
    position->addKeyframe(Keyframe<QPointF>{1.0, QPointF(280, 120), EasingFunction::linear()});
    auto rotation =
        std::make_shared<KeyframeTrack<double>>(uuidText(ellipse.id) + QStringLiteral("_rotation"));
    // A quarter turn in one second, linear: 45 degrees at 0.5 s.
    rotation->addKeyframe(Keyframe<double>{0.0, 0.0, EasingFunction::linear()});
    rotation->addKeyframe(Keyframe<double>{1.0, 90.0, EasingFunction::linear()});
    design.tracks.emplace(position->id(), position);
    design.tracks.emplace(rotation->id(), rotation);
    design.elements = {square, ellipse};
    return design;
}

// Width and height set the movie's size only; the canvas stays 320 by 240. A 64 by 48 movie
// therefore shows the whole canvas at a fifth of its size. With no ProRes profile set, the codec
// is H.264.
CanvasMovieWriter::Configuration configuration(double duration, float fps = 30.0f, int width = 320,
                                               int height = 240) {
    CanvasMovieWriter::Configuration c;
    c.width = width;
    c.height = height;
    c.duration = duration;
    c.frameRate = fps;
    c.canvasWidth = 320;
    c.canvasHeight = 240;
    return c;
}

// Runs the render on a worker thread while the UI thread keeps delivering progress.
ExportResult<QString> renderOffThread(CanvasMovieWriter& writer, const CanvasMovieWriter::Configuration& c,
                                      const CanvasMovieWriter::ProgressHandler& progress = {},
                                      const std::atomic<bool>* cancel = nullptr) {
    // The lambda refers to the caller's arguments instead of copying them, which holds only
    // because this function does not return before the future has finished.
    QFuture<ExportResult<QString>> future =
        QtConcurrent::run([&] { return writer.renderToVideo(c, progress, cancel); });
    // Waiting on the future alone would keep queued progress back until the render was over, and a
    // handler that cancels or removes a file would then act too late.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The worker can queue its last value after the loop's final pass and finish before the next
    // check; without this call the closing 1.0 could be missed.
    QCoreApplication::processEvents(); // progress values still queued
    return future.result();
}

// Covers both names a render uses: temp_canvas_ for the picture alone and composed_video_ once
// sound has been handled. The entries are bare file names, so a caller must join them to the
// folder before opening or removing them.
QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("temp_canvas_*"), QStringLiteral("composed_video_*")},
                                  QDir::Files);
}

// The mean over all pixels and the three colour channels, on the scale 0 to 255; alpha is ignored.
// If every pixel is off by 3 in one channel, the result is 1. The loops follow the size of a, so b
// must be at least as large, and an empty a gives no usable number.
double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = pixel(a, x, y), q = pixel(b, x, y);
            sum +=
                std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

TEST(CanvasMovieWriter, DecodedFramesMatchTheStillRenderOfTheSameTime) {
    QTemporaryDir dir;
    Design design = slidingDesign();
    CanvasMovieWriter writer(design.tracks);
    writer.canvasElements = design.elements;
    writer.setTemporaryDirectory(dir.path());
    // One second at 30 fps makes frames 0 to 29; the frame at 1.0 s itself is not part of the
    // movie.
    const auto result = renderOffThread(writer, configuration(1.0));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_TRUE(QFileInfo(result.value()).fileName().startsWith(QStringLiteral("temp_canvas_")));

    const QJsonObject video = probeMovie(result.value()).value(QStringLiteral("video")).toObject();
    EXPECT_EQ(video.value(QStringLiteral("profile")).toString(), QStringLiteral("Constrained Baseline"));
    EXPECT_EQ(countVideoFrames(result.value()), 30);

    // Shared by the three stills, as the same elements are drawn each time.
    RenderResources resources;
    // The first, a middle and the last frame, so that a shift in time shows at either end as well
    // as between.
    for (int frame : {0, 15, 29}) {
        const double t = frame / 30.0;
        QImage still(320, 240, QImage::Format_ARGB32_Premultiplied);
        // Applies the tracks for t and draws directly, without encoder or pipeline, which gives an
        // independent picture of what the frame should hold.
        CanvasVideoRenderer::drawFrame(still, applyKeyframeTracks(design.elements, design.tracks, t),
                                       Qt::white, 320, 240, t, resources);
        const std::optional<QImage> decoded = decodeMovieFrame(result.value(), frame);
        ASSERT_TRUE(decoded.has_value());
        // H.264 is lossy, so the frames agree only on average; the mean could also hide a small
        // misplaced shape, which is why the square is checked on its own below.
        EXPECT_LT(meanDifference(*decoded, still.convertToFormat(QImage::Format_ARGB32)), 2.5)
            << "frame " << frame;
        // The square's centre, where it should be at this time.
        const int x = int(40 + 240 * t);
        // Frame 15 gives t = 0.5 and x = 160. The colour is the square's 0.9, 0.1, 0.1 times 255,
        // rounded, with 12 levels left for the encoding.
        EXPECT_TRUE(near(pixel(*decoded, x, 120), QColor(230, 26, 26), 12)) << frame;
    }
}

// 10 s · 29.97 is 299.7 frames, and the part frame is dropped, not rounded up to 300. The movie
// therefore lasts 299 · 1001 / 30000, about 9.977 s, a little less than asked.
TEST(CanvasMovieWriter, NtscRateKeepsExactFrameCountAndDuration) {
    QTemporaryDir dir;
    CanvasMovieWriter writer(TrackSnapshot{});
    writer.canvasElements = {
        shape(CanvasElement::ElementType::rectangle, {160, 120}, {50, 50}, Color::black())};
    writer.setTemporaryDirectory(dir.path());
    const auto result = renderOffThread(writer, configuration(10.0, 29.97f, 64, 48));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const QJsonObject video = probeMovie(result.value()).value(QStringLiteral("video")).toObject();
    EXPECT_EQ(countVideoFrames(result.value()), 299);
    // The rate is stored as the exact fraction; a rounded 29.97 would let the times drift from the
    // frame count.
    EXPECT_EQ(video.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("30000/1001"));
    EXPECT_NEAR(video.value(QStringLiteral("duration")).toString().toDouble(), 299 * 1001 / 30000.0, 1e-5);
}

TEST(CanvasMovieWriter, ProResProfilesMapToTheirCodecAndXQIsWrittenAsXQ) {
    const struct {
        VideoExporter::ProResProfile profile;
        int ffmpegProfile;
    } cases[] = {
        {VideoExporter::ProResProfile::proRes422Proxy, 0}, {VideoExporter::ProResProfile::proRes422LT, 1},
        {VideoExporter::ProResProfile::proRes422, 2},      {VideoExporter::ProResProfile::proRes422HQ, 3},
        {VideoExporter::ProResProfile::proRes4444, 4},     {VideoExporter::ProResProfile::proRes4444XQ, 5}};
    // The mapping is tested on the settings alone, which covers all six profiles without encoding
    // a movie for each.
    for (const auto& c : cases) {
        CanvasMovieWriter::Configuration config = configuration(1.0);
        config.proResProfile = c.profile;
        const MovieEncoderSettings settings = CanvasMovieWriter::encoderSettings(config);
        EXPECT_EQ(settings.codec, MovieEncoderSettings::Codec::proRes);
        EXPECT_EQ(settings.proResProfile, c.ffmpegProfile);
    }
    // Leaving the profile unset is what selects H.264, here with the default 5 Mbit/s.
    EXPECT_EQ(CanvasMovieWriter::encoderSettings(configuration(1.0)).codec,
              MovieEncoderSettings::Codec::h264);
    EXPECT_EQ(CanvasMovieWriter::encoderSettings(configuration(1.0)).bitRate, 5'000'000);

    QTemporaryDir dir;
    CanvasMovieWriter writer(TrackSnapshot{});
    writer.canvasElements = {
        shape(CanvasElement::ElementType::rectangle, {160, 120}, {50, 50}, Color::black())};
    writer.setTemporaryDirectory(dir.path());
    // About six frames are enough, since only the stream's tag and profile are read.
    CanvasMovieWriter::Configuration config = configuration(0.2);
    config.proResProfile = VideoExporter::ProResProfile::proRes4444XQ;
    const auto result = renderOffThread(writer, config);
    ASSERT_TRUE(result.ok());
    const QJsonObject video = probeMovie(result.value()).value(QStringLiteral("video")).toObject();
    // Compared with codecType and then with the literal tag, so a wrong value in codecType cannot
    // agree with itself unnoticed.
    EXPECT_EQ(video.value(QStringLiteral("codec_tag_string")).toString(),
              VideoExporter::codecType(*config.proResProfile));
    EXPECT_EQ(video.value(QStringLiteral("codec_tag_string")).toString(), QStringLiteral("ap4x"));
    EXPECT_EQ(video.value(QStringLiteral("profile")).toString(), QStringLiteral("XQ"));
}

TEST(CanvasMovieWriter, InvalidDurationsAndOddSizesFailBeforeAnyFileIsTouched) {
    QTemporaryDir dir;
    CanvasMovieWriter writer(TrackSnapshot{});
    writer.setTemporaryDirectory(dir.path());
    // 0.02 s is positive but makes only 0.6 of a frame at 30 fps, which leaves none to write, so
    // it fails like zero does. The odd width of 321 has a valid duration, so its code 101 can come
    // only from the size.
    const struct {
        double duration;
        int width;
        int code;
    } cases[] = {{0.0, 320, 102}, {-1.0, 320, 102}, {0.02, 320, 102}, {1.0, 321, 101}};
    for (const auto& c : cases) {
        // Called directly on this thread: these cases fail before there is any progress to
        // deliver.
        const auto result = writer.renderToVideo(configuration(c.duration, 30.0f, c.width));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, QStringLiteral("Tavrello"));
        EXPECT_EQ(result.error().code, c.code);
        if (c.code == 102)
            EXPECT_EQ(result.error().message,
                      QStringLiteral("Invalid export duration. Duration must be greater than 0."));
        else
            EXPECT_TRUE(result.error().message.contains(QStringLiteral("even")))
                << result.error().message.toStdString();
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
}

TEST(CanvasMovieWriter, ProgressIsThrottledEndsAtOneAndIsPostedAsNotification) {
    // The throttle: more than 1 % or 0.5 s since the last report, and in any case 0.1 s.
    EXPECT_FALSE(CanvasMovieWriter::shouldReport(0.5f, 0.0f, 0.05, 0.0));
    // The arguments are the new progress, the last reported one, the time now and the time of the
    // last report. A jump to 0.5 is held back at 0.05 s and passes at 0.15 s.
    EXPECT_TRUE(CanvasMovieWriter::shouldReport(0.5f, 0.0f, 0.15, 0.0));
    EXPECT_FALSE(CanvasMovieWriter::shouldReport(0.505f, 0.5f, 0.3, 0.0));
    // A step of 0.005 is under 1 %, so only time can let it through: 0.3 s is too early, 0.6 s is
    // enough.
    EXPECT_TRUE(CanvasMovieWriter::shouldReport(0.505f, 0.5f, 0.6, 0.0));

    QTemporaryDir dir;
    CanvasMovieWriter writer(TrackSnapshot{});
    writer.canvasElements = {label(QStringLiteral("progress"), {160, 120}, TextAlignment::center)};
    writer.setTemporaryDirectory(dir.path());
    // The spy must be in place before the render starts, or the first posts would be missing from
    // the comparison below.
    QSignalSpy posted(&NotificationHub::defaultHub(), &NotificationHub::posted);
    std::vector<float> values;
    const auto result = renderOffThread(writer, configuration(1.0), [&](float p) { values.push_back(p); });
    ASSERT_TRUE(result.ok());
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // One notification for each handler call, with the same values in the same order.
    ASSERT_EQ(posted.count(), int(values.size()));
    for (int i = 0; i < posted.count(); ++i) {
        EXPECT_EQ(posted.at(i).at(0).toString(), QStringLiteral("ExportProgressUpdate"));
        EXPECT_EQ(posted.at(i).at(1).toMap().value(QStringLiteral("progress")).toFloat(), values[size_t(i)]);
    }
    // Without a handler nothing is posted.
    posted.clear();
    ASSERT_TRUE(renderOffThread(writer, configuration(0.5)).ok());
    EXPECT_EQ(posted.count(), 0);
}

TEST(CanvasMovieWriter, ParallelWorkersDrawExactlyWhatOneWorkerDraws) {
    QTemporaryDir dir;
    Design design = slidingDesign();
    // A crowd of large, turned, translucent shapes: fills of more than a hundred lines, which
    // Qt would otherwise split over its shared thread pool.
    for (int k = 0; k < 40; ++k) {
        // The shapes overlap and are translucent, so a pixel depends on every layer beneath it,
        // and a difference in drawing or its order would change the result. At k = 39 the size is
        // 297 by 218 and the colour components still lie within 0 to 1.
        CanvasElement crowd =
            shape(k % 2 ? CanvasElement::ElementType::ellipse : CanvasElement::ElementType::rectangle,
                  QPointF(20 + 7 * k, 30 + 5 * k), QSizeF(180 + 3 * k, 140 + 2 * k),
                  Color::rgba(0.02 * k, 0.9 - 0.02 * k, 0.5, 0.35 + 0.01 * k));
        crowd.rotation = 9.0 * k;
        crowd.opacity = 0.5 + 0.01 * k;
        design.elements.push_back(crowd);
    }
    design.elements.push_back(label(QStringLiteral("Left aligned"), {80, 40}, TextAlignment::leading));
    design.elements.push_back(label(QStringLiteral("Centred text"), {160, 200}, TextAlignment::center));
    design.elements.push_back(label(QStringLiteral("Right"), {240, 160}, TextAlignment::trailing));
    QString checksums[2];
    for (int k = 0; k < 2; ++k) {
        CanvasMovieWriter writer(design.tracks);
        writer.canvasElements = design.elements;
        writer.setTemporaryDirectory(dir.path());
        // Only the first option differs between the two renders: one worker, then six.
        writer.setPipelineOptions(MoviePipelineOptions{k == 0 ? 1 : 6, 1, 0});
        CanvasMovieWriter::Configuration config = configuration(1.0);
        config.proResProfile =
            VideoExporter::ProResProfile::proRes4444; // intra only: frames compare one by one
        const auto result = renderOffThread(writer, config);
        ASSERT_TRUE(result.ok());
        // Copies the compressed packets without decoding them and prints a checksum for each, so
        // the comparison is of exact bytes in frame order.
        checksums[k] = runTool(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                result.value(), QStringLiteral("-map"), QStringLiteral("0:v"),
                                QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                                QStringLiteral("framemd5"), QStringLiteral("-")});
    }
    // Two failed tool runs would both give empty text and compare equal; this keeps that from
    // passing as agreement.
    EXPECT_FALSE(checksums[0].isEmpty());
    EXPECT_EQ(checksums[0], checksums[1]);
}

TEST(CanvasMovieWriter, CancelStopsTheRenderAndLeavesNoFileBehind) {
    QTemporaryDir dir;
    CanvasMovieWriter writer(TrackSnapshot{});
    writer.canvasElements = {
        shape(CanvasElement::ElementType::ellipse, {160, 120}, {100, 60}, Color::black())};
    writer.setTemporaryDirectory(dir.path());
    std::atomic<bool> cancel{false};
    // 600 s at 30 fps is 18000 frames, so the first report, which sets the flag, comes long before
    // the end. The flag is atomic because it is set here while the render reads it on the worker
    // thread.
    const auto result = renderOffThread(
        writer, configuration(600.0), [&](float) { cancel = true; }, &cancel);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), exportCancelledError());
    EXPECT_TRUE(leftovers(dir.path()).isEmpty()) << leftovers(dir.path()).join(' ').toStdString();
}

TEST(CanvasMovieWriter, AMovieFileThatVanishesWhileWritingIsError106) {
    QTemporaryDir dir;
    CanvasMovieWriter writer(TrackSnapshot{});
    writer.canvasElements = {shape(CanvasElement::ElementType::rectangle, {8, 8}, {4, 4}, Color::black())};
    writer.setTemporaryDirectory(dir.path());
    CanvasMovieWriter::Configuration config = configuration(400.0, 30.0f, 16, 16);
    bool removed = false;
    // Long enough that the first progress report (after 0.1 s) comes well before the end.
    const auto result = renderOffThread(writer, config, [&](float) {
        // The removal stands before the "or", so it is tried for each name found; a success stays
        // recorded when later reports find nothing left to remove.
        for (const QString& name : leftovers(dir.path()))
            removed = QFile::remove(dir.filePath(name)) || removed;
    });
    // Checked first, since without a removal the error below would say nothing about a vanished
    // file. On Linux, writing to an open file continues without error after its name is gone, so
    // the writes themselves need not reveal the loss.
    ASSERT_TRUE(removed);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 106);
    EXPECT_EQ(result.error().message, QStringLiteral("Temporary video file was not created successfully"));
}

TEST(CanvasMovieWriter, AudioLayersAreMixedInAndUnreadableFilesLeftOut) {
    QTemporaryDir dir;
    const QString tone = makeTone(dir.path(), QStringLiteral("tone.wav"), 2.0);
    CanvasMovieWriter writer(TrackSnapshot{});
    writer.canvasElements = {
        shape(CanvasElement::ElementType::rectangle, {160, 120}, {50, 50}, Color::black())};
    writer.setTemporaryDirectory(dir.path());
    AudioLayer layer;
    layer.name = QStringLiteral("tone");
    layer.assetURL = QUrl::fromLocalFile(tone);
    // The layer runs from 0.5 s to 2.5 s and so reaches past the end of the 1.5 s movie.
    layer.startTime = 0.5;
    layer.duration = 2.0;
    CanvasMovieWriter::Configuration config = configuration(1.5);
    config.includeAudio = true;
    config.audioLayers = std::vector<AudioLayer>{layer};
    const auto result = renderOffThread(writer, config);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_TRUE(QFileInfo(result.value()).fileName().startsWith(QStringLiteral("composed_video_")));
    const QJsonObject probe = probeMovie(result.value());
    EXPECT_EQ(probe.value(QStringLiteral("audio")).toObject().value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("aac"));
    // Only the composed movie is left: the silent one it was made from must be gone.
    EXPECT_EQ(leftovers(dir.path()), QStringList{QFileInfo(result.value()).fileName()});
    EXPECT_TRUE(writer.unreadableMedia().isEmpty());

    // A missing layer file is left out and named, as an unreadable picture is: the movie
    // is made, without sound.
    const QString missing = dir.filePath(QStringLiteral("missing.wav"));
    layer.assetURL = QUrl::fromLocalFile(missing);
    config.audioLayers = std::vector<AudioLayer>{layer};
    // Clears the first movie away so that the last check sees only what the second render leaves.
    QFile::remove(result.value());
    const auto withoutSound = renderOffThread(writer, config);
    ASSERT_TRUE(withoutSound.ok()) << withoutSound.error().message.toStdString();
    // The same writer reported nothing unreadable after the first render, so this entry comes from
    // the second one.
    EXPECT_EQ(writer.unreadableMedia(), QStringList{missing});
    EXPECT_EQ(probeMovie(withoutSound.value()).value(QStringLiteral("audioStreams")).toInt(), 0);
    EXPECT_EQ(leftovers(dir.path()), QStringList{QFileInfo(withoutSound.value()).fileName()});
}
