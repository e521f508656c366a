/*
 * Checks the social media presets and the widgets built on them without running an export. The
 * table test fixes size, rate, bit rate and file name for each platform and ratio, and the widget
 * tests then expect the same values in the picker's labels and in the configuration the form
 * sends. The form receives scripted services, whose Documents folder decides between an alert and
 * a request. The last test covers the export step when there is no configuration at all.
 */
#include "ScriptedServices.h"
#include "export_ui/SocialMediaExport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

TEST(SocialMedia, PresetAndFileNameTable) {
    using P = SocialMediaPlatform;
    using A = AspectRatio;
    // Size for square / portrait / landscape / vertical / custom, rate, bit rate, name prefix.
    struct Row {
        P platform;
        // Indexed by position in allAspectRatios(), so the columns have to keep that function's
        // order, as do the suffixes in ratioNames.
        QSize sizes[5];
        float rate;
        std::int64_t bitrate;
        const char* name;
    };
    // Platforms may ignore the ratio: Twitter has one size throughout, while YouTube changes only
    // for vertical.
    const Row rows[] = {
        {P::instagram,
         {{1080, 1080}, {1080, 1350}, {1080, 608}, {1080, 1920}, {1080, 1080}},
         30,
         5000000,
         "instagram"},
        {P::facebook,
         {{1080, 1080}, {1080, 1350}, {1280, 720}, {1080, 1920}, {1280, 720}},
         30,
         4000000,
         "facebook"},
        {P::twitter,
         {{1280, 720}, {1280, 720}, {1280, 720}, {1280, 720}, {1280, 720}},
         30,
         5000000,
         "twitter"},
        {P::youtube,
         {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1080, 1920}, {1920, 1080}},
         30,
         8000000,
         "youtube"},
        {P::tiktok,
         {{1080, 1920}, {1080, 1920}, {1080, 1920}, {1080, 1920}, {1080, 1920}},
         30,
         5000000,
         "tiktok"},
        {P::linkedin,
         {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}},
         24,
         5000000,
         "linkedin"},
        {P::pinterest,
         {{1000, 1500}, {1000, 1500}, {1000, 1500}, {1000, 1500}, {1000, 1500}},
         24,
         4000000,
         "pinterest"},
        {P::snapchat,
         {{1080, 1920}, {1080, 1920}, {1080, 1920}, {1080, 1920}, {1080, 1920}},
         24,
         3000000,
         "snapchat"},
        {P::custom,
         {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}},
         30,
         8000000,
         "custom"},
    };
    // Custom has no suffix, so its file name ends with the platform.
    const char* ratioNames[] = {"_square", "_portrait", "_landscape", "_vertical", ""};
    // Makes a newly added platform fail here until it gets a row of its own.
    ASSERT_EQ(allSocialMediaPlatforms().size(), std::size(rows));
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < allAspectRatios().size(); ++i) {
            const A ratio = allAspectRatios()[i];
            // Names the failing combination, for example "youtube_vertical", since all cases share
            // the same assertion lines.
            SCOPED_TRACE(std::string(row.name) + ratioNames[i]);
            const auto job =
                exportConfiguration(row.platform, ratio, QUrl::fromLocalFile(QStringLiteral("/d/x.mp4")));
            EXPECT_EQ(QSize(int(job.width), int(job.height)), row.sizes[i]);
            EXPECT_EQ(job.frameRate, row.rate);
            EXPECT_EQ(job.bitrate, row.bitrate);
            EXPECT_EQ(job.format, ExportFormat::video());
            EXPECT_TRUE(job.includeAudio);
            // The frame count stays unset, so the preset does not dictate a length.
            EXPECT_FALSE(job.numberOfFrames);
            // For Facebook and portrait the pieces join to "export_facebook_portrait.mp4".
            EXPECT_EQ(socialMediaFileName(QStringLiteral("export"), row.platform, ratio),
                      QStringLiteral("export_%1%2.mp4").arg(row.name, ratioNames[i]));
        }
    }
    EXPECT_EQ(socialMediaFileName(QStringLiteral("Demo"), P::linkedin, A::vertical),
              QStringLiteral("Demo_linkedin_vertical.mp4"));
    // An empty title is not replaced by a default; the name simply starts with the underscore.
    EXPECT_EQ(socialMediaFileName(QString(), P::instagram, A::square),
              QStringLiteral("_instagram_square.mp4"));
    // The slash becomes an underscore, so a title cannot lead out of the target folder: "../up"
    // turns into ".._up".
    EXPECT_EQ(socialMediaFileName(QStringLiteral("../up"), P::instagram, A::custom),
              QStringLiteral(".._up_instagram.mp4"));
}

TEST(SocialMedia, AnEarlierExportIsNeverReplaced) {
    QTemporaryDir dir;
    EXPECT_EQ(unusedPath(dir.path(), QStringLiteral("a.mp4")), dir.filePath(QStringLiteral("a.mp4")));
    // Opening for writing creates the file, and an empty one is enough because only its existence
    // matters.
    for (const char* name : {"a.mp4", "a 2.mp4"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Numbering begins at 2 and takes the first free number: with "a.mp4" and "a 2.mp4" present,
    // the result is "a 3.mp4".
    EXPECT_EQ(unusedPath(dir.path(), QStringLiteral("a.mp4")), dir.filePath(QStringLiteral("a 3.mp4")));
}

TEST(SocialMedia, PickerFollowsThePlatform) {
    SocialMediaPicker picker(true);
    auto* ratios = picker.findChild<QComboBox*>(QStringLiteral("aspect-ratio-picker"));
    auto* platforms = picker.findChild<QComboBox*>(QStringLiteral("platform-picker"));
    // Changing the platform rewrites the sizes in the ratio list, so the item texts are read after
    // this step.
    platforms->setCurrentIndex(1); // Facebook
    EXPECT_EQ(picker.platform(), SocialMediaPlatform::facebook);
    EXPECT_EQ(ratios->itemText(2), QStringLiteral("Landscape (1280\u00d7720)"));
    EXPECT_EQ(ratios->itemText(4), QStringLiteral("Custom (1280\u00d7720)"));
    // Custom is chosen while Facebook is active so that the later switch to LinkedIn can show that
    // the choice survives.
    ratios->setCurrentIndex(4);
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("recommended-resolution"))->text(),
              QStringLiteral("1280 \u00d7 720"));
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("recommended-bitrate"))->text(),
              QStringLiteral("4 Mbps"));
    platforms->setCurrentIndex(5); // LinkedIn
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("recommended-frame-rate"))->text(),
              QStringLiteral("24 fps"));
    EXPECT_EQ(picker.aspectRatio(), AspectRatio::custom); // kept across platforms
}

TEST(SocialMedia, FormRequestsAlertAndProgress) {
    QTemporaryDir docs;
    ScriptedServices services;
    std::vector<VideoExporter::ExportConfiguration> requests;
    SocialMediaExportView form(
        QStringLiteral("Demo"), [&](const VideoExporter::ExportConfiguration& r) { requests.push_back(r); },
        services);
    form.show();
    auto* button = form.findChild<QPushButton*>(QStringLiteral("social-export-button"));

    // The documents folder is still unset, so the click has to end in one alert, for which this is
    // the answer, and must not send a request.
    services.alertAnswers = {0};
    QTest::mouseClick(button, Qt::LeftButton); // no Documents folder
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].messageText, QStringLiteral("Export"));
    EXPECT_EQ(services.alerts[0].informativeText, QStringLiteral("Could not access documents directory"));
    EXPECT_FALSE(form.isExporting());
    EXPECT_TRUE(requests.empty());

    // The folder is looked up at each click, so the same form works once it is available.
    services.documents = docs.path();
    form.picker()->setPlatform(SocialMediaPlatform::linkedin);
    form.picker()->setAspectRatio(AspectRatio::vertical);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].outputURL.toLocalFile(),
              docs.filePath(QStringLiteral("Demo_linkedin_vertical.mp4")));
    // LinkedIn uses 1920x1080 for every ratio, so even vertical yields a width of 1920.
    EXPECT_EQ(requests[0].width, 1920);
    EXPECT_EQ(requests[0].frameRate, 24.0f);
    EXPECT_EQ(requests[0].bitrate, 5000000);
    EXPECT_TRUE(form.isExporting());
    // The form stays in its exporting state until finishExport() is called; the callback here only
    // stores the request.
    EXPECT_FALSE(button->isVisible());
    auto* caption = form.findChild<QLabel*>(QStringLiteral("social-export-caption"));
    EXPECT_EQ(caption->text(), QStringLiteral("Exporting... 0%"));
    // 0.57f is stored slightly below 0.57, yet the caption has to read 57%, not 56%.
    form.setExportProgress(0.57f);
    EXPECT_EQ(caption->text(), QStringLiteral("Exporting... 57%"));
    form.finishExport();
    EXPECT_TRUE(button->isVisible());
}

TEST(SocialMedia, TheExportStepWithoutARequestShowsTheInvalidConfigurationText) {
    ScriptedServices services;
    // Neither this folder nor the source movie has to exist, because the step gets no
    // configuration and no export begins.
    services.documents = QStringLiteral("/nonexistent-documents");
    ExportOptionsSheet sheet(QStringLiteral("/nonexistent.mp4"), QStringLiteral("Demo"), {}, services);
    sheet.show();
    sheet.showExportingStep(std::nullopt);
    auto* message = sheet.findChild<QLabel*>(QStringLiteral("export-error-message"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Invalid export configuration"));
    // The accessible name adds the prefix "Export Error", which tells screen reader users what the
    // red colour tells others.
    EXPECT_EQ(message->accessibleName(), QStringLiteral("Export Error: Invalid export configuration"));
    EXPECT_EQ(message->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(sheet.progressView());
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("export-start-button"))->isVisible());
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("export-cancel-button"))->isVisible());
    // The step never returns to the page: Export does nothing now.
    sheet.startExport();
    // Both stay empty, which shows that the call was ignored and not merely that its export
    // failed.
    EXPECT_FALSE(sheet.exportConfig());
    EXPECT_FALSE(sheet.progressView());
}
