#include "MovieTestSupport.h"
#include "ScriptedServices.h"
#include "export_ui/BatchExportView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

template <class Predicate> bool waitFor(Predicate done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

BatchExportManager::ExportResult result(BatchExportManager::ExportResult::ExportStatus status) {
    BatchExportManager::ExportResult r;
    r.status = status;
    return r;
}

} // namespace

TEST(BatchRun, ResultMessages) {
    using S = BatchExportManager::ExportResult::ExportStatus;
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
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].messageText, QStringLiteral("Export Failed"));
    EXPECT_EQ(services.alerts[0].informativeText, QStringLiteral("No export jobs configured"));
    EXPECT_TRUE(view.isVisible());
}

TEST(BatchRun, ConfigureQueuesTheMovieAndTheRunReportsIt) {
    QTemporaryDir docs;
    const QString clip = makeClip(docs.path(), QStringLiteral("composition.mp4"), 0.3);
    ScriptedServices services;
    services.documents = docs.path();
    std::vector<std::tuple<std::int64_t, std::int64_t, double, float>> requested;
    BatchExportSettingsView sheet(
        QStringLiteral("Demo"),
        [&](std::int64_t w, std::int64_t h, double d, float fps,
            std::function<void(ExportResult<QString>)> done) {
            requested.emplace_back(w, h, d, fps);
            done(clip);
        },
        {}, services);
    sheet.setClock([] { return QDateTime(QDate(2025, 1, 31), QTime(14, 25, 1), Qt::LocalTime); });
    sheet.show();
    // Formats the queue cannot write are offered disabled.
    EXPECT_FALSE(sheet.findChild<QCheckBox*>(QStringLiteral("batch-gif"))->isEnabled());
    EXPECT_FALSE(sheet.findChild<QCheckBox*>(QStringLiteral("batch-project"))->isChecked());
    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("batch-configure")), Qt::LeftButton);
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0], std::make_tuple(std::int64_t(3840), std::int64_t(2160), 5.0, 30.0f));
    const QString folder = docs.filePath(QStringLiteral("Demo_export_20250131_142501"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_EQ(sheet.manager().queuedConfigurations().size(), 1u);
    EXPECT_EQ(sheet.manager().queuedConfigurations()[0].outputURL.toLocalFile(),
              QDir(folder).filePath(QStringLiteral("Demo_video.mov")));
    BatchExportView* run = sheet.runSheet();
    ASSERT_TRUE(run);
    ASSERT_TRUE(run->isVisible());

    services.alertAnswers = {0};
    QTest::mouseClick(run->findChild<QPushButton*>(QStringLiteral("batch-start")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !services.alerts.empty(); }));
    EXPECT_EQ(services.alerts[0].messageText, QStringLiteral("Export Complete"));
    EXPECT_EQ(services.alerts[0].informativeText, QStringLiteral("Successfully exported 1 of 1 items."));
    const QJsonObject video = probeMovie(QDir(folder).filePath(QStringLiteral("Demo_video.mov")))
                                  .value(QStringLiteral("video"))
                                  .toObject();
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("prores"));
}

TEST(BatchRun, AFolderThatCannotBeCreatedIsReported) {
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ScriptedServices services;
    services.documents = notAFolder;
    services.alertAnswers = {0};
    int compositions = 0;
    BatchExportSettingsView sheet(
        QStringLiteral("Demo"),
        [&](std::int64_t, std::int64_t, double, float, std::function<void(ExportResult<QString>)>) {
            ++compositions;
        },
        {}, services);
    sheet.configureBatchExport();
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].messageText, QStringLiteral("Could not create the export folder"));
    EXPECT_EQ(compositions, 0);
    EXPECT_FALSE(sheet.runSheet());
}

TEST(BatchRun, NoSecondRunWhileAStoppedOneIsEnding) {
    QTemporaryDir docs;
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
    EXPECT_EQ(start->text(), QStringLiteral("Start Export"));
    EXPECT_TRUE(view.isWaitingForResults());
    EXPECT_FALSE(start->isEnabled());
    view.startExport(); // refused while the stopped run ends
    ASSERT_TRUE(waitFor([&] { return !services.alerts.empty(); }));
    EXPECT_EQ(services.alerts[0].informativeText, QStringLiteral("Successfully exported 1 of 1 items."));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(QFile::exists(docs.filePath(QStringLiteral("b.mp4"))));
}

TEST(BatchRun, SettingsSheetRowsFollowTheToggles) {
    ScriptedServices services;
    BatchExportSettingsView sheet(QStringLiteral("P"), {}, {}, services);
    sheet.show();
    auto* proRes = sheet.findChild<QCheckBox*>(QStringLiteral("batch-use-prores"));
    auto* profile = sheet.findChild<QComboBox*>(QStringLiteral("batch-prores-profile"));
    EXPECT_TRUE(profile->isVisible());
    EXPECT_EQ(profile->currentText(), QStringLiteral("ProRes 422 HQ"));
    proRes->click();
    EXPECT_FALSE(profile->isVisible());
    EXPECT_EQ(sheet.settings().jobs(QStringLiteral("P"), QStringLiteral("/d"))[0].outputURL.toLocalFile(),
              QStringLiteral("/d/P_video.mp4"));
    proRes->click();
    EXPECT_TRUE(profile->isVisible());
    EXPECT_EQ(profile->currentText(), QStringLiteral("ProRes 422 HQ")); // the last choice returns
    auto* configure = sheet.findChild<QPushButton*>(QStringLiteral("batch-configure"));
    EXPECT_TRUE(configure->isEnabled());
    sheet.findChild<QCheckBox*>(QStringLiteral("batch-video"))->click();
    EXPECT_FALSE(configure->isEnabled()); // no format left
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("batch-duration-text"))->text(),
              QStringLiteral("5.0s"));
}
