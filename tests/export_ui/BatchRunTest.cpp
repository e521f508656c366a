#include "MovieTestSupport.h"
#include "ScriptedServices.h"
#include "export_ui/BatchExportView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Sets the status alone, which is enough because the summary text is expected to follow from the
// count of each status.
BatchExportManager::ExportResult result(BatchExportManager::ExportResult::ExportStatus status) {
    BatchExportManager::ExportResult r;
    r.status = status;
    return r;
}

} // namespace

TEST(BatchRun, ResultMessages) {
    using S = BatchExportManager::ExportResult::ExportStatus;
    // With no failures the sentence about failed exports is left out, even for an empty list.
    EXPECT_EQ(BatchExportView::resultMessage({}), QStringLiteral("Successfully exported 0 of 0 items."));
    EXPECT_EQ(BatchExportView::resultMessage({result(S::success), result(S::success), result(S::success)}),
              QStringLiteral("Successfully exported 3 of 3 items."));
    EXPECT_EQ(BatchExportView::resultMessage({result(S::success), result(S::failure), result(S::success)}),
              QStringLiteral("Successfully exported 2 of 3 items. 1 exports failed."));
}

TEST(BatchRun, EmptyQueueIsReported) {
    BatchExportManager manager;
    ScriptedServices services;
    services.alertAnswers = {0};
    BatchExportView view(manager, services);
    view.show();
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("batch-start")), Qt::LeftButton);
    // Checked without waiting, so the alert has to be raised during the click itself.
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].messageText, QStringLiteral("Export Failed"));
    EXPECT_EQ(services.alerts[0].informativeText, QStringLiteral("No export jobs configured"));
    // The view stays open after the alert, unlike a view that closes on failure.
    EXPECT_TRUE(view.isVisible());
}

namespace {

// Mean difference per channel of two images of one size; large when the sizes differ.
double meanDifference(const QImage& a, const QImage& b) {
    // 255 is the largest possible difference, so a size mismatch can never pass as a close match.
    if (a.size() != b.size())
        return 255.0;
    // One common pixel format lets a decoded movie frame be compared with an image file. Channels
    // that are each off by 3 add 9 per pixel, and the division by 3 * width * height brings that
    // back to 3.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// The sheet is declared last and therefore destroyed first, while the services, clip path and
// request list that its callback reaches through this still exist. The temporary folder is
// declared first and outlives them all.
struct BatchFixture {
    QTemporaryDir docs;
    ScriptedServices services;
    QString clip;
    std::vector<std::tuple<std::int64_t, std::int64_t, double, float>> requested;
    std::unique_ptr<BatchExportSettingsView> sheet;

    // A non-empty path replaces the documents folder for the exports; the source clip still goes
    // into the temporary folder, so rendering succeeds even when the export folder is unusable.
    explicit BatchFixture(const QString& documents = {}) {
        clip = makeClip(docs.path(), QStringLiteral("composition.mp4"), 0.3);
        services.documents = documents.isEmpty() ? docs.path() : documents;
        sheet = std::make_unique<BatchExportSettingsView>(
            QStringLiteral("Demo"),
            [this](std::int64_t w, std::int64_t h, double d, float fps,
                   std::function<void(ExportResult<QString>)> done) {
                // The same clip is returned whatever size, duration or rate is asked for. Calling
                // done at once means the queue can be inspected straight after the configure
                // click, without waiting.
                requested.emplace_back(w, h, d, fps);
                done(clip);
            },
            std::function<void()>{}, services);
        // A fixed clock makes the export folder's name predictable: 31 January 2025, 14:25:01
        // becomes 20250131_142501.
        sheet->setClock([] { return QDateTime(QDate(2025, 1, 31), QTime(14, 25, 1), Qt::LocalTime); });
        sheet->show();
    }
    QString folder() const {
        return QDir(services.documents.value()).filePath(QStringLiteral("Demo_export_20250131_142501"));
    }
    QCheckBox* toggle(const char* name) const {
        return sheet->findChild<QCheckBox*>(QString::fromUtf8(name));
    }
    void configure() {
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("batch-configure")), Qt::LeftButton);
    }
    // Starts the queued run and waits for its summary.
    QString run() {
        // Problems come back as text because GoogleTest's fatal assertions need a function
        // returning void. The caller's comparison with the expected summary then shows which stage
        // failed.
        BatchExportView* runSheet = sheet->runSheet();
        if (!runSheet || !runSheet->isVisible())
            return QStringLiteral("no run sheet");
        // Set before the click, so the answer is in place whenever the summary alert appears.
        services.alertAnswers = {0};
        QTest::mouseClick(runSheet->findChild<QPushButton*>(QStringLiteral("batch-start")), Qt::LeftButton);
        // Keeps the event loop turning for up to 60 seconds. The wait ends on the first alert of
        // the fixture's life, so an alert raised before the run would end it early.
        if (!QTest::qWaitFor([&] { return !services.alerts.empty(); }, 60000))
            return QStringLiteral("no summary");
        return services.alerts.back().informativeText;
    }
    QString configureAndRun() {
        configure();
        return run();
    }
};

} // namespace

TEST(BatchRun, DefaultQueueWritesTheMovieAndTheProjectFile) {
    BatchFixture f;
    const QString project = f.docs.filePath(QStringLiteral("Demo.tvproj"));
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"elements\":[]}");
    file.close();
    // The project path is given before configuring, so that it is known when the jobs are set up.
    f.sheet->setProjectFile(project);
    // Every format but GIF can be chosen; GIF says why not.
    for (const char* name : {"batch-video", "batch-png", "batch-jpeg", "batch-project"})
        EXPECT_TRUE(f.toggle(name)->isEnabled()) << name;
    EXPECT_FALSE(f.toggle("batch-gif")->isEnabled());
    EXPECT_FALSE(f.toggle("batch-gif")->toolTip().isEmpty());
    EXPECT_TRUE(f.toggle("batch-project")->isChecked());

    f.configure();
    // Two jobs are queued but only one render is requested, with the sheet's defaults of 3840 by
    // 2160, 5 seconds and 30 frames per second.
    ASSERT_EQ(f.requested.size(), 1u);
    EXPECT_EQ(f.requested[0], std::make_tuple(std::int64_t(3840), std::int64_t(2160), 5.0, 30.0f));
    const QDir folder(f.folder());
    const auto& queue = f.sheet->manager().queuedConfigurations();
    ASSERT_EQ(queue.size(), 2u);
    // The default ProRes setting gives the .mov extension; with ProRes off the name ends in .mp4.
    EXPECT_EQ(queue[0].outputURL.toLocalFile(), folder.filePath(QStringLiteral("Demo_video.mov")));
    EXPECT_EQ(queue[1].outputURL.toLocalFile(), folder.filePath(QStringLiteral("Demo.tvproj")));
    EXPECT_EQ(queue[1].format, ExportFormat::projectFile());
    EXPECT_EQ(f.run(), QStringLiteral("Successfully exported 2 of 2 items."));
    EXPECT_EQ(f.services.alerts.back().messageText, QStringLiteral("Export Complete"));
    const QJsonObject video = probeMovie(folder.filePath(QStringLiteral("Demo_video.mov")))
                                  .value(QStringLiteral("video"))
                                  .toObject();
    // Looks inside the file, since the right extension alone would not prove the codec.
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("prores"));
    QFile copy(folder.filePath(QStringLiteral("Demo.tvproj")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("{\"elements\":[]}"));
}

TEST(BatchRun, ProjectFileJobWithoutASavedProjectFails) {
    BatchFixture f;
    // Video and project start switched on, so this click leaves the project job alone in the
    // queue. No project file was set, so it has nothing to copy and must fail without leaving a
    // file.
    f.toggle("batch-video")->click();
    EXPECT_EQ(f.configureAndRun(), QStringLiteral("Successfully exported 0 of 1 items. 1 exports failed."));
    EXPECT_FALSE(QFile::exists(QDir(f.folder()).filePath(QStringLiteral("Demo.tvproj"))));
}

TEST(BatchRun, ImageSequencesHoldTheMovieFramesAtTheJobSize) {
    BatchFixture f;
    // Clicks flip the defaults: video and project go off, PNG and JPEG come on.
    f.toggle("batch-video")->click();
    f.toggle("batch-project")->click();
    f.toggle("batch-png")->click();
    f.toggle("batch-jpeg")->click();
    // Set before configuring, since the jobs are built from these settings.
    f.sheet->settings().imageSequenceResolution = Resolution::custom(320, 240);
    f.sheet->settings().imageSequenceFrameRate = 10.0f;
    EXPECT_EQ(f.configureAndRun(), QStringLiteral("Successfully exported 2 of 2 items."));
    const struct {
        const char* folder;
        const char* extension;
        const char* format;
    } sequences[] = {{"Demo_png_sequence", "png", "PNG"}, {"Demo_jpeg_sequence", "jpeg", "JPEG"}};
    // The movie's own frames, decoded by FFmpeg's command-line tool.
    std::vector<QImage> movieFrames;
    // The clip lasts 0.3 s and has 30 frames per second, which makes 9 frames.
    for (int n = 0; n < 9; ++n) {
        const std::optional<QImage> frame = decodeMovieFrame(f.clip, n);
        ASSERT_TRUE(frame);
        movieFrames.push_back(*frame);
    }
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.folder);
        const QDir dir(QDir(f.folder()).filePath(QString::fromUtf8(sequence.folder)));
        // 0.3 s at 10 per second: images at 0, 0.1 and 0.2 s, i.e. movie frames 0, 3 and 6.
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        // Stops here on a wrong count, because the loop below indexes files[i].
        ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString();
        for (int i = 0; i < 3; ++i) {
            // Pads the index to four digits, so i = 2 gives Demo_0002.png and name order equals
            // time order.
            const QString name = QStringLiteral("Demo_%1.%2")
                                     .arg(i, 4, 10, QLatin1Char('0'))
                                     .arg(QString::fromUtf8(sequence.extension));
            EXPECT_EQ(files[i], name);
            QImageReader reader(dir.filePath(name));
            EXPECT_EQ(reader.format(), QByteArray(sequence.format).toLower());
            const QImage image = reader.read();
            ASSERT_EQ(image.size(), QSize(320, 240));
            // The nearest movie frame is the one of the image's time (the two decoders may
            // convert colours a little differently, so nearest, and close).
            std::vector<double> differences;
            for (const QImage& frame : movieFrames)
                differences.push_back(meanDifference(image, frame));
            const auto nearest = std::min_element(differences.begin(), differences.end());
            // Image 2 stands for 0.2 s and must match movie frame 6. If sizes differed, every
            // entry would be 255 and the first would win, which the limit on the next check
            // catches.
            EXPECT_EQ(nearest - differences.begin(), 3 * i) << name.toStdString();
            EXPECT_LT(*nearest, 16.0) << name.toStdString();
        }
    }
    // Distinct frames, not one repeated.
    const QDir png(QDir(f.folder()).filePath(QStringLiteral("Demo_png_sequence")));
    EXPECT_GT(meanDifference(QImage(png.filePath(QStringLiteral("Demo_0000.png"))),
                             QImage(png.filePath(QStringLiteral("Demo_0002.png")))),
              1.0);
}

TEST(BatchRun, AFolderThatCannotBeCreatedStillQueuesTheJobs) {
    QTemporaryDir dir;
    // A regular file stands where the documents folder should be, so no folder can be created
    // beneath it.
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    BatchFixture f(notAFolder);
    // The project source does exist here, so its job fails because of the destination and not for
    // want of a source.
    f.sheet->setProjectFile(notAFolder);
    // Both jobs are queued inside the missing folder; each then fails to write there.
    EXPECT_EQ(f.configureAndRun(), QStringLiteral("Successfully exported 0 of 2 items. 2 exports failed."));
    EXPECT_EQ(f.requested.size(), 1u);
    // Only the run's summary is shown; failing to create the folder raises no alert of its own.
    EXPECT_EQ(f.services.alerts.size(), 1u);
}

TEST(BatchRun, NoSecondRunWhileAStoppedOneIsEnding) {
    QTemporaryDir docs;
    // Four seconds of video keep the first job busy long enough for Stop to arrive while it runs.
    const QString clip = makeClip(docs.path(), QStringLiteral("long.mp4"), 4.0);
    BatchExportManager manager;
    manager.setAsset(clip);
    VideoExporter::ExportConfiguration job;
    job.width = 320;
    job.height = 240;
    for (const char* name : {"a.mp4", "b.mp4"}) {
        job.outputURL = QUrl::fromLocalFile(docs.filePath(QString::fromUtf8(name)));
        manager.addExport(ExportFormat::video(), job);
    }
    ScriptedServices services;
    services.alertAnswers = {0};
    BatchExportView view(manager, services);
    view.show();
    auto* start = view.findChild<QPushButton*>(QStringLiteral("batch-start"));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(start->text(), QStringLiteral("Stop"));
    QTest::mouseClick(start, Qt::LeftButton); // Stop: the first job finishes
    // The label changes back at once, although the button stays disabled until the running job has
    // delivered its result.
    EXPECT_EQ(start->text(), QStringLiteral("Start Export"));
    EXPECT_TRUE(view.isWaitingForResults());
    EXPECT_FALSE(start->isEnabled());
    // Called directly because a disabled button ignores clicks; the refusal has to come from
    // startExport itself.
    view.startExport(); // refused while the stopped run ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services.alerts.empty(); }, 60000));
    // The total counts jobs that produced a result, so b.mp4, never begun, is not reported as a
    // failure.
    EXPECT_EQ(services.alerts[0].informativeText, QStringLiteral("Successfully exported 1 of 1 items."));
    EXPECT_TRUE(start->isEnabled());
    // A second run slipping through would have gone on to write this file.
    EXPECT_FALSE(QFile::exists(docs.filePath(QStringLiteral("b.mp4"))));
}

TEST(BatchRun, SettingsSheetRowsFollowTheToggles) {
    ScriptedServices services;
    // The callbacks can be empty because this test never clicks the configure button.
    BatchExportSettingsView sheet(QStringLiteral("P"), {}, {}, services);
    sheet.show();
    auto* proRes = sheet.findChild<QCheckBox*>(QStringLiteral("batch-use-prores"));
    auto* profile = sheet.findChild<QComboBox*>(QStringLiteral("batch-prores-profile"));
    // A child widget counts as visible only once its window is shown, hence the show() above.
    EXPECT_TRUE(profile->isVisible());
    EXPECT_EQ(profile->currentText(), QStringLiteral("ProRes 422 HQ"));
    proRes->click();
    EXPECT_FALSE(profile->isVisible());
    // Job 0 is the video job, and its extension shows that the toggle reaches the settings and not
    // just the row.
    EXPECT_EQ(sheet.settings().jobs(QStringLiteral("P"), QStringLiteral("/d"))[0].outputURL.toLocalFile(),
              QStringLiteral("/d/P_video.mp4"));
    proRes->click();
    EXPECT_TRUE(profile->isVisible());
    EXPECT_EQ(profile->currentText(), QStringLiteral("ProRes 422 HQ")); // the last choice returns
    auto* configure = sheet.findChild<QPushButton*>(QStringLiteral("batch-configure"));
    // The button is enabled while at least one format is on. The clicks below go from video and
    // project to project alone, then to none, then to JPEG.
    EXPECT_TRUE(configure->isEnabled());
    sheet.findChild<QCheckBox*>(QStringLiteral("batch-video"))->click();
    EXPECT_TRUE(configure->isEnabled()); // the project file is still on
    sheet.findChild<QCheckBox*>(QStringLiteral("batch-project"))->click();
    EXPECT_FALSE(configure->isEnabled()); // no format left
    sheet.findChild<QCheckBox*>(QStringLiteral("batch-jpeg"))->click();
    EXPECT_TRUE(configure->isEnabled());
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("batch-duration-text"))->text(),
              QStringLiteral("5.0s"));
}
