#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "animation/AnimationController.h"
#include "export/ExportCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

std::vector<CanvasElement> design() {
    CanvasElement square(CanvasElement::ElementType::rectangle, QPointF(160, 120), QSizeF(80, 80),
                         QStringLiteral("square"));
    square.color = Color::rgba(0.2, 0.6, 0.3);
    return {square};
}

ExportCoordinator::ExportConfiguration movie(const QString& output, std::optional<double> duration = 0.5) {
    ExportCoordinator::ExportConfiguration c;
    c.format = ExportFormat::video();
    c.width = 320;
    c.height = 240;
    c.frameRate = 30.0f;
    c.duration = duration;
    c.outputURL = output.isEmpty() ? QUrl() : QUrl::fromLocalFile(output);
    return c;
}

ExportResult<QUrl> run(ExportCoordinator& coordinator, const ExportCoordinator::ExportConfiguration& c,
                       const std::atomic<bool>* cancel = nullptr,
                       const ExportCoordinator::ProgressCallback& progress = {}) {
    auto future = QtConcurrent::run([&] { return coordinator.exportMedia(c, progress, cancel); });
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return future.result();
}

QStringList temporaries(const QString& folder) {
    return QDir(folder).entryList(
        {QStringLiteral("temp_canvas_*"), QStringLiteral("composed_video_*"), QStringLiteral(".*.partial")},
        QDir::Files | QDir::Hidden);
}

QString codec(const QString& path) {
    return probeMovie(path)
        .value(QStringLiteral("video"))
        .toObject()
        .value(QStringLiteral("codec_name"))
        .toString();
}

class CoordinatorMovie : public ::testing::Test {
protected:
    AnimationController controller;
    QTemporaryDir dir;
};

} // namespace

TEST_F(CoordinatorMovie, ReplacesAnExistingDestinationAndLeavesNoTemporaryFile) {
    const QString target = dir.filePath(QStringLiteral("movie.mov"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old movie");
    old.close();
    ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
    const auto result = run(coordinator, movie(target));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value().toLocalFile(), target);
    EXPECT_EQ(codec(target), QStringLiteral("h264"));
    EXPECT_EQ(countVideoFrames(target), 15);
    EXPECT_TRUE(temporaries(dir.path()).isEmpty());
    EXPECT_TRUE(temporaries(QDir::tempPath()).filter(QStringLiteral("temp_canvas_")).isEmpty());
}

TEST_F(CoordinatorMovie, VideoProResFormatTakesItsCodecFromTheConfigurationOnly) {
    const QString target = dir.filePath(QStringLiteral("prores.mov"));
    ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
    ExportCoordinator::ExportConfiguration c = movie(target);
    c.format = ExportFormat::videoProRes(ExportFormat::ProResProfile::hq);
    ASSERT_TRUE(run(coordinator, c).ok());
    EXPECT_EQ(codec(target), QStringLiteral("h264"));
    c.proResProfile = VideoExporter::ProResProfile::proRes422LT;
    ASSERT_TRUE(run(coordinator, c).ok());
    EXPECT_EQ(probeMovie(target)
                  .value(QStringLiteral("video"))
                  .toObject()
                  .value(QStringLiteral("codec_tag_string"))
                  .toString(),
              QStringLiteral("apcs"));
}

TEST_F(CoordinatorMovie, LengthFromFrameCountDurationOrTheController) {
    const QString target = dir.filePath(QStringLiteral("len.mov"));
    ExportCoordinator::ExportConfiguration c = movie(target, std::nullopt);
    c.numberOfFrames = 7;
    controller.setDuration(0.4);
    ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
    ASSERT_TRUE(run(coordinator, c).ok());
    EXPECT_EQ(countVideoFrames(target), 7);
    c.numberOfFrames.reset();
    ASSERT_TRUE(run(coordinator, c).ok());
    EXPECT_EQ(countVideoFrames(target), 12); // the controller's 0.4 s
}

TEST_F(CoordinatorMovie, AudioIsMixedOnlyWhenAskedAndLayersExist) {
    const QString tone = makeTone(dir.path(), QStringLiteral("tone.wav"), 1.0);
    AudioLayer layer;
    layer.name = QStringLiteral("tone");
    layer.assetURL = QUrl::fromLocalFile(tone);
    layer.duration = 1.0;
    const QString target = dir.filePath(QStringLiteral("sound.mov"));
    ExportCoordinator withLayer(QString(), &controller, design(), QSizeF(320, 240), {layer});
    ASSERT_TRUE(run(withLayer, movie(target)).ok());
    EXPECT_EQ(probeMovie(target).value(QStringLiteral("audioStreams")).toInt(), 1);
    ExportCoordinator::ExportConfiguration silent = movie(target);
    silent.includeAudio = false;
    ASSERT_TRUE(run(withLayer, silent).ok());
    EXPECT_EQ(probeMovie(target).value(QStringLiteral("audioStreams")).toInt(), 0);
    ExportCoordinator noLayers(QString(), &controller, design(), QSizeF(320, 240), {});
    ASSERT_TRUE(run(noLayers, movie(target)).ok());
    EXPECT_EQ(probeMovie(target).value(QStringLiteral("audioStreams")).toInt(), 0);
    EXPECT_TRUE(temporaries(dir.path()).isEmpty());
}

TEST_F(CoordinatorMovie, WithoutElementsTheAssetIsReExported) {
    const QString clip = makeClip(dir.path(), QStringLiteral("source.mp4"), 1.0);
    ExportCoordinator coordinator(clip, &controller, {}, QSizeF(320, 240), {});
    const QString target = dir.filePath(QStringLiteral("re.mp4"));
    ExportCoordinator::ExportConfiguration c = movie(target, std::nullopt);
    c.numberOfFrames = 10;
    const auto result = run(coordinator, c);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(countVideoFrames(target), 10);
    EXPECT_EQ(probeMovie(target).value(QStringLiteral("audioStreams")).toInt(), 0) << "no layers: no sound";
}

TEST_F(CoordinatorMovie, DestinationErrors109And110) {
    ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
    // A folder where the movie should go cannot be replaced.
    const QString folder = dir.filePath(QStringLiteral("taken.mov"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    auto result = run(coordinator, movie(folder));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, QStringLiteral("ExportCoordinator"));
    EXPECT_EQ(result.error().code, 109);
    EXPECT_EQ(result.error().message, QStringLiteral("Failed to remove existing file: Is a directory"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());

    result = run(coordinator, movie(dir.filePath(QStringLiteral("no/such/folder/m.mov"))));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 110);
    EXPECT_EQ(result.error().message,
              QStringLiteral("Failed to move rendered video to final location: No such file or directory"));

    // No destination at all: a failure, never a success that wrote nothing.
    result = run(coordinator, movie(QString()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 110);
    EXPECT_TRUE(temporaries(dir.path()).isEmpty());
}

TEST_F(CoordinatorMovie, CancelKeepsTheOldFileAndRemovesEveryTemporaryFile) {
    const QString target = dir.filePath(QStringLiteral("keep.mov"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old movie");
    old.close();
    ExportCoordinator coordinator(QString(), &controller, design(), QSizeF(320, 240), {});
    std::atomic<bool> cancel{false};
    const auto result = run(coordinator, movie(target, 600.0), &cancel, [&](float) { cancel = true; });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), exportCancelledError());
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old movie"));
    EXPECT_TRUE(temporaries(dir.path()).isEmpty());
}
