#include "ExportTestSupport.h"
#include "animation/AnimationController.h"
#include "export/CanvasImageRenderer.h"
#include "export/ExportCoordinator.h"
#include "export/ExportLeftovers.h"
#include "export/FrameExporter.h"
#include "export/SequenceSwap.h"
#include "export/UsableCores.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <limits>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

CanvasElement rect(QPointF position, QSizeF size, Color color) {
    CanvasElement e(CanvasElement::ElementType::rectangle, position, size, "Box");
    e.color = color;
    return e;
}

QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out << QFileInfo(p).fileName();
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(FrameTimes, StepAndCountFollowTheRate) {
    struct Case {
        std::optional<MediaTime> start, end;
        float fps;
        std::size_t count;
        std::int64_t lastUnits;
    };
    const MediaTime zero{0, 600}, fiveSeconds{3000, 600}, two{1200, 600};
    for (const Case& c : {Case{{}, {}, 30.0f, 151, 3000}, Case{zero, fiveSeconds, 60.0f, 301, 3000},
                          Case{zero, fiveSeconds, 24.0f, 121, 3000}, Case{two, two, 30.0f, 1, 1200},
                          Case{fiveSeconds, two, 30.0f, 0, 0}, Case{zero, {{600, 600}}, 7.0f, 7, 516}}) {
        const auto times = FrameExporter::frameTimes(c.start, c.end, c.fps);
        ASSERT_EQ(times.size(), c.count) << c.fps;
        if (!times.empty()) {
            EXPECT_EQ(times.back().value, c.lastUnits);
            EXPECT_EQ(times.front(), c.start.value_or(zero));
        }
    }
    EXPECT_EQ(FrameExporter::frameStep(7.0f).value, 86);
    EXPECT_EQ(FrameExporter::fileName("frame", 3, ImageFormat::jpeg), "frame_0003.jpeg");
    EXPECT_EQ(FrameExporter::fileName("frame", 10000, ImageFormat::png), "frame_10000.png");
}

TEST(FrameExporter, WritesOneRGBAPngPerFrameWithProgressInOrder) {
    QTemporaryDir dir;
    const QString out = dir.filePath("nested/frames");
    int calls = 0;
    FrameExporter exporter(
        [&](const MediaTime&) {
            ++calls;
            return std::vector<CanvasElement>{rect({16, 12}, {8, 8}, Color{1, 0, 0, 1})};
        },
        QSizeF(32.7, 24));
    std::vector<float> progress;
    const auto result = exporter.exportFrameSequence(
        FrameExporter::Configuration(1920, 1080, 30, ImageFormat::png), out, "frame", std::nullopt,
        std::nullopt, [&](float p) { progress.push_back(p); });
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    ASSERT_EQ(result.value().size(), 151);
    EXPECT_EQ(calls, 151);
    EXPECT_EQ(names(result.value()).front(), "frame_0000.png");
    EXPECT_EQ(names(result.value()).back(), "frame_0150.png");
    // Nothing else in the folder: no probe, no temporary files.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 151);

    ASSERT_EQ(progress.size(), 152u);
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0f), 1);
    EXPECT_FLOAT_EQ(progress[1], 1.0f / 151);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // 8-bit RGBA PNG of the canvas size (the configuration's 1920x1080 plays no part).
    QFile png(result.value().front());
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray header = png.read(33);
    EXPECT_EQ(header.mid(12, 4), "IHDR");
    EXPECT_EQ(quint8(header[24]), 8); // bit depth
    EXPECT_EQ(quint8(header[25]), 6); // colour type: RGBA
    const QImage first(result.value().front());
    EXPECT_EQ(first.size(), QSize(32, 24));
    EXPECT_TRUE(near(pixel(first, 16, 12), QColor(255, 0, 0)));
    EXPECT_TRUE(near(pixel(first, 2, 2), QColor(255, 255, 255)));
}

TEST(FrameExporter, EmptyAndSingleFrameRanges) {
    QTemporaryDir dir;
    FrameExporter exporter([](const MediaTime&) { return std::vector<CanvasElement>{}; }, QSizeF(8, 8));
    const FrameExporter::Configuration config(0, 0, 30, ImageFormat::png);
    // Start after end: no files and progress 1.0 alone, but the folder is made and probed.
    std::vector<float> progress;
    auto result = exporter.exportFrameSequence(config, dir.filePath("empty"), "frame", MediaTime{600, 600},
                                               MediaTime{300, 600}, [&](float p) { progress.push_back(p); });
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value().isEmpty());
    EXPECT_EQ(progress, std::vector<float>{1.0f});
    EXPECT_TRUE(QFileInfo(dir.filePath("empty")).isDir());
    EXPECT_TRUE(QDir(dir.filePath("empty")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Start equal to end: exactly one file, index 0000.
    result = exporter.exportFrameSequence(config, dir.filePath("one"), "frame", MediaTime{600, 600},
                                          MediaTime{600, 600});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(names(result.value()), QStringList{"frame_0000.png"});
}

TEST(FrameExporter, JpegQualityFollowsTheConfiguration) {
    const FrameExporter::Configuration noQuality(0, 0, 30, ImageFormat::jpeg);
    EXPECT_EQ(noQuality.imageQuality, 0.9);
    EXPECT_FALSE(FrameExporter::Configuration(0, 0, 30, ImageFormat::png, 0.5).imageQuality.has_value());

    const std::vector<CanvasElement> elements{rect({40, 30}, {50, 30}, Color{0.2, 0.5, 0.9, 1}),
                                              rect({20, 20}, {10, 10}, Color{1, 0.5, 0, 1})};
    const QImage frame = *CanvasImageRenderer::render(elements, Qt::white, {80, 60}, 1.0, 0.0);
    std::map<int, qsizetype> sizes;
    for (double q : {0.1, 0.9, 1.0}) {
        QTemporaryDir dir;
        FrameExporter exporter([&](const MediaTime&) { return elements; }, QSizeF(80, 60));
        const auto result =
            exporter.exportFrameSequence(FrameExporter::Configuration(0, 0, 30, ImageFormat::jpeg, q),
                                         dir.path(), "shot", MediaTime{0, 600}, MediaTime{0, 600});
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(names(result.value()), QStringList{"shot_0000.jpeg"});
        QFile file(result.value().front());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes, FrameExporter::encodeImage(frame, ImageFormat::jpeg, q).value()) << q;
        sizes[int(q * 10)] = bytes.size();
    }
    EXPECT_LT(sizes[1], sizes[9]);
    EXPECT_LT(sizes[9], sizes[10]);
    EXPECT_EQ(FrameExporter::encodeImage(frame, ImageFormat::jpeg, std::nullopt).value(),
              FrameExporter::encodeImage(frame, ImageFormat::jpeg, 0.9).value());
}

TEST(FrameExporter, PngKeepsStraightColoursAndAlpha) {
    QImage image(3, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    image.setPixelColor(1, 0, QColor(40, 200, 120, 128));
    image.setPixelColor(2, 0, QColor(0, 0, 0, 0));
    const auto bytes = FrameExporter::encodeImage(image, ImageFormat::png, 0.3);
    ASSERT_TRUE(bytes.ok());
    const QImage decoded = QImage::fromData(bytes.value(), "png").convertToFormat(QImage::Format_ARGB32);
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(decoded.size(), QSize(3, 1));
    for (int x = 0; x < 3; ++x)
        EXPECT_TRUE(near(pixel(decoded, x, 0), pixel(expected, x, 0), 1)) << x;
    EXPECT_EQ(FrameExporter::encodeImage(QImage(), ImageFormat::png, {}).error(),
              (AppError{"FrameExporter", 1, "Failed to create bitmap representation"}));
}

TEST(FrameExporter, RefusesBadRatesAndSizesBeforeTouchingTheDisk) {
    QTemporaryDir dir;
    const QString out = dir.filePath("never");
    for (float fps : {0.0f, -30.0f, 601.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        FrameExporter exporter([](const MediaTime&) { return std::vector<CanvasElement>{}; }, QSizeF(10, 10));
        const auto result = exporter.exportFrameSequence(
            FrameExporter::Configuration(0, 0, fps, ImageFormat::png), out, "frame");
        ASSERT_FALSE(result.ok()) << fps;
        EXPECT_EQ(result.error().domain, "FrameExporter");
        EXPECT_EQ(result.error().code, 11);
    }
    for (QSizeF size :
         {QSizeF(1e12, 1e12), QSizeF(0, 10), QSizeF(std::numeric_limits<double>::infinity(), 5)}) {
        FrameExporter exporter([](const MediaTime&) { return std::vector<CanvasElement>{}; }, size);
        const auto result = exporter.exportFrameSequence(
            FrameExporter::Configuration(0, 0, 30, ImageFormat::png), out, "frame");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, 12);
        EXPECT_TRUE(result.error().message.startsWith("The canvas size "))
            << result.error().message.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(FrameExporter, ReadOnlyFolderFailsBeforeAnyFrameWithCode7) {
    QTemporaryDir dir;
    const QString out = dir.filePath("locked");
    QDir().mkpath(out);
    SmallDisk readOnly(out, "size=1m,ro");
    if (!readOnly.mounted()) {
        if (::geteuid() == 0)
            GTEST_SKIP() << "cannot make a read-only folder for root here";
        QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner);
    }
    int calls = 0;
    FrameExporter exporter(
        [&](const MediaTime&) {
            ++calls;
            return std::vector<CanvasElement>{};
        },
        QSizeF(10, 10));
    const auto result =
        exporter.exportFrameSequence(FrameExporter::Configuration(0, 0, 30, ImageFormat::png), out, "frame");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              (AppError{"FrameExporter", 7,
                        "Cannot access export directory: Permission denied. You don't have write "
                        "access to this location."}));
    EXPECT_EQ(calls, 0);
}

// An older sequence of n frames, "old frame <i>" each, beside a file of the user's.
void writeOldSequence(const QString& folder, int frames) {
    QDir().mkpath(folder);
    for (int i = 0; i < frames; ++i)
        writeFile(QDir(folder).filePath(FrameExporter::fileName("frame", i, ImageFormat::png)),
                  "old frame " + QByteArray::number(i));
    writeFile(QDir(folder).filePath("notes.txt"), "mine");
}

TEST(FrameExporter, FullDiskGivesCode9AndLeavesTheFolderAsItWas) {
    const std::vector<CanvasElement> elements{rect({100, 75}, {120, 90}, Color{0.3, 0.6, 0.1, 1})};
    auto noise = [&](const MediaTime& t) {
        // Detail that does not compress, so each frame takes real space.
        std::vector<CanvasElement> list = elements;
        for (int i = 0; i < 60; ++i)
            list.push_back(rect({double((i * 37 + t.value) % 200), double((i * 53) % 150)}, {3.3, 2.7},
                                Color{(i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, 1}));
        return list;
    };
    // Injected: the third write on the device fails as a full disk does, after two frames
    // were put in place. The folder was empty, or held a sequence whose first frame the run
    // replaced (its second frame took a new name), or a whole older sequence.
    for (const int oldFrames : {0, 1, 30}) {
        SCOPED_TRACE(oldFrames);
        QTemporaryDir dir;
        if (oldFrames > 0)
            writeOldSequence(dir.path(), oldFrames);
        const auto before = folderContents(dir.path());
        FrameExporter exporter(noise, QSizeF(200, 150));
        std::atomic<int> writes{0};
        exporter.setWriteFunction([&](int fd, const void* data, size_t size) -> ssize_t {
            if (writes.fetch_add(1) >= 2) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, size);
        });
        float reached = 0;
        const auto result = exporter.exportFrameSequence(
            FrameExporter::Configuration(0, 0, 30, ImageFormat::png), dir.path(), "frame", std::nullopt,
            std::nullopt, [&](float p) { reached = p; }, FrameExporter::RunOptions{1, nullptr, nullptr});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(),
                  (AppError{"FrameExporter", 9, "Ran out of disk space while exporting frames."}));
        EXPECT_FLOAT_EQ(reached, 2.0f / 151.0f); // two frames were in place when it failed
        EXPECT_EQ(folderContents(dir.path()), before);
    }
    // A real small disk, where the machine lets the test mount one, holding a 30-frame
    // sequence: the run fails part-way and every old frame is back, byte for byte.
    QTemporaryDir dir;
    SmallDisk disk(dir.filePath("disk"), "size=256k");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs here; the injected failure above covers the path";
    writeOldSequence(dir.filePath("disk"), 30);
    const auto before = folderContents(dir.filePath("disk"));
    FrameExporter exporter(noise, QSizeF(200, 150));
    float reached = 0;
    const auto result = exporter.exportFrameSequence(FrameExporter::Configuration(0, 0, 30, ImageFormat::png),
                                                     dir.filePath("disk"), "frame", std::nullopt,
                                                     std::nullopt, [&](float p) { reached = p; });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 9);
    EXPECT_GT(reached, 0.0f); // frames were in place before the disk ran full
    EXPECT_EQ(folderContents(dir.filePath("disk")), before);
}

TEST(FrameExporter, TheFirstFailingFrameFailsTheRunWithItsError) {
    QTemporaryDir dir;
    FrameExporter exporter([](const MediaTime&) { return std::vector<CanvasElement>{}; }, QSizeF(16, 16));
    std::atomic<int> writes{0};
    // Frame files are written in any order by the workers; every write from the fourth on fails.
    exporter.setWriteFunction([&](int fd, const void* data, size_t size) -> ssize_t {
        if (writes.fetch_add(1) >= 3) {
            errno = EIO;
            return -1;
        }
        return ::write(fd, data, size);
    });
    const auto result = exporter.exportFrameSequence(FrameExporter::Configuration(0, 0, 30, ImageFormat::png),
                                                     dir.path(), "frame", std::nullopt, std::nullopt, {},
                                                     FrameExporter::RunOptions{4, nullptr, nullptr});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, "POSIX"); // passed on unchanged
    EXPECT_EQ(result.error().code, EIO);
    // The frames put in place before the failing one are taken away again.
    EXPECT_TRUE(folderContents(dir.path()).empty());
}

// A design with every kind of element, animated, for the parallel and coordinator tests.
struct Design {
    AnimationController controller;
    std::vector<CanvasElement> elements;
    QTemporaryDir assets;

    Design() {
        CanvasElement moving = rect({10, 40}, {20, 20}, Color{1, 0, 0, 1});
        const QString id = uuidText(moving.id);
        controller.addTrack<QPointF>(id + "_position", [](const QPointF&) {});
        controller.addKeyframe<QPointF>(id + "_position", 0.0, QPointF(10, 40), EasingFunction::linear());
        controller.addKeyframe<QPointF>(id + "_position", 1.0, QPointF(110, 40), EasingFunction::linear());
        elements.push_back(moving);

        CanvasElement title(CanvasElement::ElementType::text, {80, 15}, {150, 24}, "Title");
        title.text = "Frames of a design";
        title.fontSize = 14;
        title.textAlignment = TextAlignment::center;
        controller.addTrack<double>(uuidText(title.id) + "_rotation", [](const double&) {});
        controller.addKeyframe<double>(uuidText(title.id) + "_rotation", 0.0, 0.0,
                                       EasingFunction::easeInOut());
        controller.addKeyframe<double>(uuidText(title.id) + "_rotation", 1.0, 30.0,
                                       EasingFunction::easeInOut());
        elements.push_back(title);

        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(0, 160, 80));
        picture.save(assets.filePath("picture.png"));
        CanvasElement image(CanvasElement::ElementType::image, {140, 90}, {30, 20}, "Picture");
        image.assetURL = QUrl::fromLocalFile(assets.filePath("picture.png"));
        elements.push_back(image);

        CanvasElement video(CanvasElement::ElementType::video, {50, 90}, {40, 30}, "Clip");
        video.assetURL = QUrl::fromLocalFile(solidColourClip());
        video.videoStartTime = 0.5;
        elements.push_back(video);

        CanvasElement label(CanvasElement::ElementType::text, {120, 60}, {60, 20}, "Label");
        label.text = "right";
        label.textAlignment = TextAlignment::trailing;
        elements.push_back(label);
    }
};

TEST(FrameExporter, ParallelWorkersWriteExactlyWhatOneWorkerWrites) {
    Design design;
    ExportCoordinator coordinator("", &design.controller, design.elements, QSizeF(160, 120), {});
    QTemporaryDir dir;
    std::map<int, QStringList> files;
    for (int workers : {1, 6}) {
        FrameExporter exporter(coordinator.getElements(), QSizeF(160, 120));
        const QString out = dir.filePath(QString::number(workers));
        const auto result = exporter.exportFrameSequence(
            FrameExporter::Configuration(0, 0, 30, ImageFormat::png), out, "frame", MediaTime{0, 600},
            MediaTime{1200, 600}, {}, FrameExporter::RunOptions{workers, nullptr, nullptr});
        ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
        files[workers] = result.value();
    }
    ASSERT_EQ(files[1].size(), 61);
    ASSERT_EQ(names(files[1]), names(files[6]));
    for (int i = 0; i < files[1].size(); ++i) {
        QFile a(files[1][i]), b(files[6][i]);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << "frame " << i;
    }
    // The frames show the animation: the red square moves 100 points in the first second,
    // and the clip (starting at 0.5 s) shows its own frame 15 at 1.0 s.
    const QImage atHalf(files[6][15]);
    EXPECT_TRUE(near(pixel(atHalf, 60, 40), QColor(255, 0, 0)));
    EXPECT_TRUE(near(pixel(atHalf, 10, 40), QColor(255, 255, 255)));
    EXPECT_EQ(frameIndexOfColour(pixel(QImage(files[6][30]), 50, 90)), 15);
    EXPECT_EQ(frameIndexOfColour(pixel(QImage(files[6][10]), 50, 90)), 0);
}

TEST(ExportCoordinator, ImageSequenceFrameCountsAndDeepCopies) {
    Design design;
    ExportCoordinator coordinator("", &design.controller, design.elements, QSizeF(64, 48), {});
    coordinator.setOverwriteConfirmation([](const auto&) { return true; });
    // Edits after the export was set up never reach it.
    design.controller.removeTracksForElement(design.elements[0].id);

    struct Case {
        float fps;
        std::optional<double> duration;
        std::optional<std::int64_t> frames;
        int expected;
    };
    for (const Case& c : {Case{60, {}, 300, 300}, Case{24, 2.5, {}, 60}, Case{30, {}, {}, 151},
                          Case{30, 10.0, 3, 3}, Case{30, {}, 0, 151}}) {
        QTemporaryDir dir;
        ExportCoordinator::ExportConfiguration config;
        config.format = ExportFormat::imageSequence(ImageFormat::png);
        config.frameRate = c.fps;
        config.duration = c.duration;
        config.numberOfFrames = c.frames;
        config.outputURL = QUrl::fromLocalFile(dir.filePath("out"));
        const auto result = coordinator.exportMedia(config);
        ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
        EXPECT_EQ(result.value(), config.outputURL);
        const QStringList written =
            QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        ASSERT_EQ(written.size(), c.expected) << c.fps;
        EXPECT_EQ(written.last(), FrameExporter::fileName("frame", c.expected - 1, ImageFormat::png));
    }
    // 300 frames at 60 fps end at 299/60 s: the square (animated over the first second) has
    // arrived at x 110, scaled onto the 64x48 canvas unchanged.
    QTemporaryDir dir;
    ExportCoordinator::ExportConfiguration config;
    config.format = ExportFormat::imageSequence(ImageFormat::png);
    config.frameRate = 30;
    config.numberOfFrames = 16;
    config.outputURL = QUrl::fromLocalFile(dir.filePath("moving"));
    ASSERT_TRUE(coordinator.exportMedia(config).ok());
    const QImage halfway(dir.filePath("moving/frame_0015.png"));
    EXPECT_TRUE(near(pixel(halfway, 60, 40), QColor(255, 0, 0)));
}

TEST(ExportCoordinator, ElementClosure) {
    Design design;
    std::vector<CanvasElement> stored = design.elements;
    ExportResult<int> unused(0);
    Q_UNUSED(unused);
    {
        ExportCoordinator withoutController("", nullptr, stored, QSizeF(64, 48), {});
        EXPECT_EQ(withoutController.getElements()(MediaTime{600, 600}), stored);
        ExportCoordinator withController("", &design.controller, {}, QSizeF(64, 48), {});
        EXPECT_TRUE(withController.getElements()(MediaTime{600, 600}).empty());
    }
    FrameExporter::ElementsAtTime orphan;
    {
        ExportCoordinator coordinator("", &design.controller, stored, QSizeF(64, 48), {});
        orphan = coordinator.getElements();
        EXPECT_EQ(orphan(MediaTime{300, 600})[0].position, QPointF(60, 40));
    }
    EXPECT_TRUE(orphan(MediaTime{300, 600}).empty());
}

// 30 frames exported over a sequence of 90: the folder then holds the 30 new frames and none
// of the older ones, and every file not named as this export names its frames is untouched.
TEST(ExportCoordinator, OverwriteLeavesOnlyThisExportsFramesAndCancelLeavesTheFolderAsItWas) {
    Design design;
    QTemporaryDir dir;
    const QString out = dir.filePath("existing");
    writeOldSequence(out, 90);
    QDir().mkpath(out + "/keep/inner");
    writeFile(out + "/keep/inner/file", "deep");
    writeFile(out + "/.test_access", "a file that happens to have the probe's name");
    // Names no export with this base and format gives its frames.
    for (const char* name : {"frame_0000.jpeg", "other_0001.png", "frame_007.png", "frame_00031.png",
                             "frame_0031.png.bak", "Frame_0031.png"})
        writeFile(out + "/" + name, name);
    const auto before = folderContents(out);

    ExportCoordinator coordinator("", &design.controller, design.elements, QSizeF(64, 48), {});
    ExportCoordinator::ExportConfiguration config;
    config.format = ExportFormat::imageSequence(ImageFormat::png);
    config.numberOfFrames = 30;
    config.outputURL = QUrl::fromLocalFile(out);

    // No one to ask, or "Cancel": code 4, nothing touched.
    auto result = coordinator.exportMedia(config);
    EXPECT_EQ(result.error(), (AppError{"ExportCoordinator", 4, "Export cancelled by user"}));
    std::vector<ExportCoordinator::OverwriteQuestion> asked;
    coordinator.setOverwriteConfirmation([&](const auto& q) {
        asked.push_back(q);
        return false;
    });
    result = coordinator.exportMedia(config);
    EXPECT_EQ(result.error().code, 4);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].messageText, "Directory Already Exists");
    EXPECT_EQ(
        asked[0].informativeText,
        QStringLiteral("The directory '%1' already exists. Do you want to overwrite its contents?").arg(out));
    EXPECT_EQ(asked[0].overwriteButton, "Overwrite");
    EXPECT_EQ(asked[0].cancelButton, "Cancel");
    EXPECT_EQ(folderContents(out), before);

    // "Overwrite", then cancelled half-way: the folder is exactly as before.
    coordinator.setOverwriteConfirmation([](const auto&) { return true; });
    std::atomic<bool> cancel{false};
    result = coordinator.exportMedia(
        config,
        [&](float p) {
            if (p >= 0.5f)
                cancel = true;
        },
        &cancel);
    EXPECT_EQ(result.error(), (AppError{"ExportCoordinator", 4, "Export cancelled by user"}));
    EXPECT_EQ(folderContents(out), before);

    // "Overwrite" to the end: frames 0-29 are new, 30-89 are gone, everything else is untouched.
    result = coordinator.exportMedia(config);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    auto after = folderContents(out);
    for (int i = 0; i < 30; ++i) {
        const QString name = FrameExporter::fileName("frame", i, ImageFormat::png);
        ASSERT_TRUE(after.count(name)) << name.toStdString();
        EXPECT_EQ(QImage(out + "/" + name).size(), QSize(64, 48)) << name.toStdString();
        after.erase(name);
    }
    auto untouched = before;
    QStringList older;
    for (int i = 0; i < 90; ++i) {
        older << FrameExporter::fileName("frame", i, ImageFormat::png);
        untouched.erase(older.last());
    }
    EXPECT_EQ(after, untouched);
    EXPECT_EQ(coordinator.replacedFrames(), older);
}

// Everything an export names in the user's folder is something the next start puts right when
// the export is killed: its journal (a hidden folder its frames wait in) and its frames, moved
// in whole. The folder's write test names nothing, so a kill at that moment leaves nothing.
TEST(ExportCoordinator, AnExportNamesNothingInTheFolderButItsJournalAndItsFrames) {
    Design design;
    QTemporaryDir dir;
    const QString out = dir.filePath("existing");
    writeOldSequence(out, 90);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(out).constData(), IN_CREATE | IN_MOVED_TO), 0);

    ExportCoordinator coordinator("", &design.controller, design.elements, QSizeF(64, 48), {});
    coordinator.setOverwriteConfirmation([](const auto&) { return true; });
    ExportCoordinator::ExportConfiguration config;
    config.format = ExportFormat::imageSequence(ImageFormat::png);
    config.numberOfFrames = 30;
    config.outputURL = QUrl::fromLocalFile(out);
    const auto result = coordinator.exportMedia(config);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();

    const QRegularExpression journal(
        "^\\.frame\\.(incoming|swapping|publishing)-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$");
    QStringList named;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            ASSERT_FALSE(event->mask & IN_Q_OVERFLOW);
            if (event->len > 0)
                named << QFile::decodeName(event->name);
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    ::close(watch);
    int frames = 0;
    for (const QString& name : named) {
        if (isSequenceFrameName(name, "frame", ImageFormat::png))
            ++frames;
        else
            EXPECT_TRUE(journal.match(name).hasMatch()) << "named in the folder: " << name.toStdString();
    }
    EXPECT_EQ(frames, 30);
}

// A full disk part-way through an export over a 30-frame sequence: the export fails with its
// error and the folder is exactly as it was, every old frame back under its name.
TEST(ExportCoordinator, AFailedExportOverASequencePutsBackEveryFrameItReplaced) {
    QTemporaryDir dir;
    const QString out = dir.filePath("disk");
    // Room for the old frames and a few new ones: each new frame is a picture of noise
    // (which does not compress) covering the canvas.
    SmallDisk disk(out, "size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs here; the injected failures of the frame writer cover the path";
    QImage noise(320, 240, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed >> 8);
        }
    ASSERT_TRUE(noise.save(dir.filePath("noise.png")));
    const CanvasElement picture = CanvasElement::image(QUrl::fromLocalFile(dir.filePath("noise.png")),
                                                       "Noise", QPointF(160, 120), QSizeF(320, 240), 1.0);
    writeOldSequence(out, 30);
    const auto before = folderContents(out);

    AnimationController controller;
    ExportCoordinator coordinator("", &controller, {picture}, QSizeF(320, 240), {});
    coordinator.setOverwriteConfirmation([](const auto&) { return true; });
    coordinator.setWorkerCount(1); // frames in flight on several threads would fill the disk at once
    ExportCoordinator::ExportConfiguration config;
    config.format = ExportFormat::imageSequence(ImageFormat::png);
    config.width = 320;
    config.height = 240;
    config.frameRate = 30;
    config.numberOfFrames = 30;
    config.outputURL = QUrl::fromLocalFile(out);
    float reached = 0;
    const auto result = coordinator.exportMedia(config, [&](float p) { reached = p; });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              (AppError{"FrameExporter", 9, "Ran out of disk space while exporting frames."}));
    EXPECT_GT(reached, 0.0f); // new frames were in place before the disk ran full
    EXPECT_LT(reached, 0.5f);
    EXPECT_EQ(folderContents(out), before);
}

// What an image-sequence export killed in this folder leaves: the user's frames it had set
// aside (with its own frames in their place), the set-aside files of an export killed while
// deleting them after it had finished, and an unfinished frame file.
void plantKilledExportLeftovers(const QString& out) {
    const QString replaced = out + "/.frame.replaced-0F5D7A3C-1B2E-4C6D-8E9F-A0B1C2D3E4F5";
    const QString discarded = out + "/.frame.discarded-1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D";
    QDir().mkpath(replaced);
    QDir().mkpath(discarded);
    writeFile(replaced + "/frame_0005.png", "user frame 5");
    writeFile(out + "/frame_0005.png", "killed export's frame 5");
    writeFile(replaced + "/frame_0007.png", "user frame 7, set aside before anything was written");
    writeFile(discarded + "/frame_0006.png", "replaced by a finished export");
    writeFile(out + "/frame_0006.png", "finished export's frame 6");
    writeFile(out + "/.frame_0002.png.ABCDEF12.partial", "half a frame");
}

// The hidden entries of a folder (journals, unfinished files), with their contents.
std::map<QString, QByteArray> hiddenContents(const QString& folder) {
    auto all = folderContents(folder);
    std::erase_if(all, [](const auto& entry) { return !entry.first.startsWith('.'); });
    return all;
}

TEST(ExportCoordinator, TheNextExportPutsRightWhatAKilledExportLeftAndRemovesItsUnfinishedFiles) {
    Design design;
    QTemporaryDir dir;
    const QString out = dir.filePath("frames");
    QDir().mkpath(out);
    writeFile(out + "/notes.txt", "mine");
    writeFile(out + "/.hidden-notes", "mine too");
    writeFile(out + "/.frame_0003.png.partial", "not a name this application writes");
    plantKilledExportLeftovers(out);
    // An export killed while it drew its frames: they are in its journal, never in sight.
    const QString journal = out + "/.frame.incoming-2B3C4D5E-6F7A-4B8C-9D0E-1F2A3B4C5D6E";
    QDir().mkpath(journal + "/new");
    QDir().mkpath(journal + "/old");
    writeFile(journal + "/new/frame_0000.png", "killed export's frame 0");
    writeFile(journal + "/new/.frame_0001.png.0A1B2C3D.partial", "half a frame");
    ExportCoordinator coordinator("", &design.controller, design.elements, QSizeF(64, 48), {});
    coordinator.setOverwriteConfirmation([](const auto&) { return true; });
    ExportCoordinator::ExportConfiguration config;
    config.format = ExportFormat::imageSequence(ImageFormat::png);
    config.numberOfFrames = 3;
    config.outputURL = QUrl::fromLocalFile(out);

    // While another export holds the folder, its hidden files are not touched: they may be its own.
    {
        FolderExportLock running(out);
        const auto before = hiddenContents(out);
        ASSERT_TRUE(coordinator.exportMedia(config).ok());
        EXPECT_EQ(hiddenContents(out), before);
    }

    // A refused overwrite still puts the folder right: the user's files set aside by an export
    // of an earlier version come back, the killed export's journal goes.
    coordinator.setOverwriteConfirmation([](const auto&) { return false; });
    EXPECT_EQ(coordinator.exportMedia(config).error().code, 4);
    EXPECT_EQ(folderContents(out).at("frame_0005.png"), "user frame 5");
    EXPECT_EQ(folderContents(out).at("frame_0007.png"),
              "user frame 7, set aside before anything was written");
    EXPECT_EQ(QDir(out).entryList({".frame.*", ".*.partial"}, QDir::AllEntries | QDir::Hidden),
              QStringList{".frame_0003.png.partial"});

    // An export to the end: its own frames, and the user's other files.
    coordinator.setOverwriteConfirmation([](const auto&) { return true; });
    ASSERT_TRUE(coordinator.exportMedia(config).ok());
    const auto after = folderContents(out);
    QStringList entries;
    for (const auto& [name, bytes] : after)
        entries << name;
    EXPECT_EQ(entries, (QStringList{".frame_0003.png.partial", ".hidden-notes", "frame_0000.png",
                                    "frame_0001.png", "frame_0002.png", "notes.txt"}));
    EXPECT_EQ(after.at("notes.txt"), "mine");
    EXPECT_FALSE(QImage(out + "/frame_0002.png").isNull());
}

// Every moment a swap of 3 new frames over 5 older ones can be killed at, as the journal then
// stands: what the folder shows is the start of one sequence, never frames of both, and once
// put right (by the next export or start) one whole sequence: the older one until the last of
// them was set aside, the new one after.
TEST(SequenceSwap, AKillAtAnyStepOfTheSwapIsPutRightAsOneWholeSequence) {
    const auto sequence = [](const QByteArray& what, int count) {
        std::map<QString, QByteArray> frames;
        for (int i = 0; i < count; ++i)
            frames[FrameExporter::fileName("frame", i, ImageFormat::png)] = what + QByteArray::number(i);
        return frames;
    };
    const auto older = sequence("old frame ", 5), fresh = sequence("new frame ", 3);
    struct KillPoint {
        const char* state;
        int moved; // renames done in that state
        bool freshWins;
    };
    std::vector<KillPoint> points{{"incoming", 0, false}};
    for (int moved = 0; moved <= 5; ++moved)
        points.push_back({"swapping", moved, false});
    for (int moved = 0; moved <= 3; ++moved)
        points.push_back({"publishing", moved, true});
    points.push_back({"publishing", 4, true}); // all in, the older ones half deleted

    for (const KillPoint& point : points) {
        SCOPED_TRACE(std::string(point.state) + " " + std::to_string(point.moved));
        QTemporaryDir dir;
        const QString out = dir.path();
        const QString journal = out + "/.frame." + point.state + "-0F5D7A3C-1B2E-4C6D-8E9F-A0B1C2D3E4F5";
        QDir().mkpath(journal + "/new");
        QDir().mkpath(journal + "/old");
        writeFile(out + "/notes.txt", "mine");
        writeFile(out + "/frame_0000.jpeg", "another format's frame");
        const bool publishing = QLatin1String(point.state) == QLatin1String("publishing");
        // The older frames go last first; the new ones come in first first.
        const int setAside = publishing ? 5 : point.moved;
        for (const auto& [name, bytes] : older) {
            const int index = name.mid(6, 4).toInt();
            writeFile((index >= 5 - setAside ? journal + "/old/" : out + "/") + name, bytes);
        }
        if (point.moved == 4) // killed while the older frames were being deleted
            QFile::remove(journal + "/old/frame_0000.png");
        for (const auto& [name, bytes] : fresh) {
            const int index = name.mid(6, 4).toInt();
            writeFile((publishing && index < point.moved ? out + "/" : journal + "/new/") + name, bytes);
        }

        std::map<QString, QByteArray> shown = folderContents(out);
        std::erase_if(shown, [](const auto& entry) {
            return !entry.first.endsWith(".png") || entry.first.contains('/') || entry.first.startsWith('.');
        });
        // The first frames of a whole sequence, in any number.
        const auto startOf = [&](const std::map<QString, QByteArray>& whole) {
            for (long i = 0; i < long(shown.size()); ++i) {
                const QString name = FrameExporter::fileName("frame", i, ImageFormat::png);
                if (!shown.count(name) || !whole.count(name) || shown.at(name) != whole.at(name))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(startOf(older) || startOf(fresh)) << "frames of both sequences in sight";

        FolderExportLock lock(out);
        ASSERT_TRUE(lock.tryExclusive());
        recoverInterruptedSequence(out);
        auto expected = point.freshWins ? fresh : older;
        expected["notes.txt"] = "mine";
        expected["frame_0000.jpeg"] = "another format's frame";
        EXPECT_EQ(folderContents(out), expected);
    }
}

TEST(ExportCoordinator, CancellingANewFolderRemovesIt) {
    Design design;
    QTemporaryDir dir;
    ExportCoordinator coordinator("", &design.controller, design.elements, QSizeF(64, 48), {});
    ExportCoordinator::ExportConfiguration config;
    config.format = ExportFormat::imageSequence(ImageFormat::jpeg);
    config.numberOfFrames = 40;
    config.outputURL = QUrl::fromLocalFile(dir.filePath("a/b/c"));
    std::atomic<bool> cancel{false};
    const auto result = coordinator.exportMedia(
        config,
        [&](float p) {
            if (p > 0.2f)
                cancel = true;
        },
        &cancel);
    EXPECT_EQ(result.error().code, 4);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a")));
}

TEST(ExportCoordinator, RefusalsAndUnsupportedFormats) {
    ExportCoordinator coordinator("", nullptr, {}, QSizeF(64, 48), {});
    coordinator.setOverwriteConfirmation([](const auto&) { return true; });
    ExportCoordinator::ExportConfiguration config;
    config.format = ExportFormat::imageSequence(ImageFormat::png);
    for (const QString& folder : {QDir::homePath(), QStringLiteral("/"), QDir::homePath() + "/."}) {
        config.outputURL = QUrl::fromLocalFile(folder);
        const auto result = coordinator.exportMedia(config);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, 6) << folder.toStdString();
        EXPECT_TRUE(result.error().message.contains(QDir::cleanPath(folder)))
            << result.error().message.toStdString();
    }

    QTemporaryDir dir;
    config.outputURL = QUrl::fromLocalFile(dir.filePath("x"));
    config.frameRate = 0;
    EXPECT_EQ(coordinator.exportMedia(config).error().code, 11);
    config.frameRate = 30;
    writeFile(dir.filePath("plainfile"), "not a folder");
    config.outputURL = QUrl::fromLocalFile(dir.filePath("plainfile"));
    EXPECT_EQ(coordinator.exportMedia(config).error(),
              (AppError{"ExportCoordinator", 5,
                        "Failed to create output directory. Please check permissions and try again."}));
    config.outputURL = QUrl("https://example.com/frames");
    EXPECT_EQ(coordinator.exportMedia(config).error().code, 5);

    config.format = ExportFormat::projectFile();
    EXPECT_EQ(coordinator.exportMedia(config).error(),
              (AppError{"ExportCoordinator", 1, "Project file export is not yet implemented."}));
    config.format = ExportFormat::batchExport();
    EXPECT_EQ(coordinator.exportMedia(config).error(),
              (AppError{"ExportCoordinator", 2, "Unsupported export format encountered."}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"plainfile"});
}

// The engine has no GIF encoder: a GIF request with a design to draw is refused with its own
// code before any frame is drawn, any progress is reported or anything is written, neither at
// the destination nor in the temporary folder where frames would go.
TEST(ExportCoordinator, GifIsRefusedWithCode3BeforeAnyFrameIsWritten) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    Design design;
    ExportCoordinator coordinator("", &design.controller, design.elements, QSizeF(64, 48), {});
    coordinator.setOverwriteConfirmation([](const auto&) { return true; });
    QTemporaryDir dir;
    ExportCoordinator::ExportConfiguration config;
    config.format = ExportFormat::gif();
    config.width = 64;
    config.height = 48;
    config.frameRate = 10;
    config.numberOfFrames = 5;
    config.outputURL = QUrl::fromLocalFile(dir.filePath("loop.gif"));
    std::vector<float> progress;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const auto result = coordinator.exportMedia(config, [&](float p) { progress.push_back(p); });
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (AppError{"ExportCoordinator", 3, "GIF export not fully implemented"}));
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{});
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{});
}

TEST(ExportCoordinator, ConfigurationCounts) {
    ExportCoordinator::ExportConfiguration c;
    c.frameRate = 29.97f;
    c.duration = 10.0;
    EXPECT_EQ(c.effectiveFrameCount(), 299);
    c.numberOfFrames = 12;
    EXPECT_EQ(c.effectiveFrameCount(), 12);
    EXPECT_EQ(c.durationFrameCount(), 299);
    c.duration = std::numeric_limits<double>::infinity();
    c.numberOfFrames.reset();
    EXPECT_FALSE(c.effectiveFrameCount().has_value());
    c.duration.reset();
    EXPECT_FALSE(c.effectiveFrameCount().has_value());

    Project project;
    project.timelineLength = 7.5;
    const auto fromProject = ExportCoordinator::ExportConfiguration::fromProject(
        project, ExportFormat::video(), 1280, 720, 24, QUrl::fromLocalFile("/tmp/m.mov"), std::nullopt, true,
        "frame", std::nullopt);
    EXPECT_EQ(fromProject.duration, 7.5);
    EXPECT_FALSE(fromProject.numberOfFrames.has_value());
    EXPECT_EQ(fromProject.identity(), "video-1280x720-/tmp/m.mov");

    ExportCoordinator coordinator("/tmp/in.mov");
    c.numberOfFrames = 5;
    c.proResProfile = VideoExporter::ProResProfile::proRes422HQ;
    const auto job = coordinator.makeVideoExporterConfiguration(c);
    EXPECT_EQ(job.numberOfFrames, 5);
    EXPECT_EQ(job.proResProfile, VideoExporter::ProResProfile::proRes422HQ);
    EXPECT_FALSE(job.bitrate.has_value());
    EXPECT_EQ(job.baseFilename, "frame");
    EXPECT_FALSE(coordinator.hasAnimationData());
}

} // namespace

namespace {

// Text in every way it is drawn: a line moving by fractions of a pixel and growing (new glyph
// images at every frame), then lines turned by a different angle at every frame (filled from
// their outlines), at two sizes.
std::vector<CanvasElement> textDesignAt(const MediaTime& time) {
    const double t = time.seconds();
    CanvasElement moving(CanvasElement::ElementType::text, {10 + 97.37 * t, 20}, {300, 40}, "Moving");
    moving.text = "Moving headline, 0123456789";
    moving.fontSize = 12 + std::floor(30 * t);
    std::vector<CanvasElement> elements{moving};
    for (int k = 0; k < 2; ++k) {
        CanvasElement turned(CanvasElement::ElementType::text, {40.0 + 60 * k, 100.0 + 60 * k}, {220, 50},
                             "Turned");
        turned.text = k == 0 ? "Turned words" : "Another turned line";
        turned.fontSize = 18 + 8 * k;
        turned.rotation = 95 * t * (k == 0 ? 1 : -1);
        elements.push_back(turned);
    }
    return elements;
}

} // namespace

// However many threads draw a sequence and however busy the machine is, the frames are the
// same to the byte as those one thread draws: no thread's earlier work changes what it draws.
TEST(FrameExporter, FramesAreTheSameWhateverThreadsDrawThem) {
    QTemporaryDir dir;
    const FrameExporter exporter(textDesignAt, QSizeF(320, 240));
    const FrameExporter::Configuration config(0, 0, 30, ImageFormat::png);
    const MediaTime end{23 * 20, 600}; // 24 frames
    const auto render = [&](const QString& name, int workers) {
        FrameExporter::RunOptions options;
        options.workers = workers;
        const auto result =
            exporter.exportFrameSequence(config, dir.filePath(name), "frame", std::nullopt, end, {}, options);
        EXPECT_TRUE(result.ok()) << result.error().message.toStdString();
        return folderContents(dir.filePath(name));
    };
    const std::map<QString, QByteArray> reference = render("one", 1);
    ASSERT_EQ(reference.size(), 24u);

    // Busy threads beside the drawing ones, so that the frames are spread over the drawing
    // threads in a different order at every run.
    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    for (int i = 0; i < 2 * usableCores(); ++i)
        load.emplace_back([&busy] {
            volatile unsigned spin = 0;
            while (busy.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    int run = 0;
    for (const int workers : {2, 4, 8, 8, 8}) {
        SCOPED_TRACE(workers);
        const std::map<QString, QByteArray> frames = render(QStringLiteral("run-%1").arg(++run), workers);
        ASSERT_EQ(frames.size(), reference.size());
        for (const auto& [file, bytes] : reference)
            EXPECT_TRUE(frames.at(file) == bytes) << file.toStdString() << " differs";
    }
    busy = false;
    for (std::thread& thread : load)
        thread.join();
}
