/*
 * Pins down the values a batch export is planned from, without running an export. The cases go
 * from the parts to the whole: frame sizes as comparable and hashable values, a run's folder name
 * made from a project name and a clock, then the list of jobs that a settings object expands into.
 * That list is compared column by column with a table, so a change in job order, file naming or
 * defaults shows up here. No file is written, so the paths need not exist.
 */
#include "export_ui/BatchExportSettings.h"
#include "export_ui/Resolution.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <unordered_set>

using namespace tavrello;

TEST(Resolution, SizesNamesAndEquality) {
    struct Case {
        Resolution resolution;
        std::int64_t width, height;
        const char* name;
    };
    const Case cases[] = {
        {Resolution::hd540p(), 960, 540, "960x540 (540p)"},
        {Resolution::hd720p(), 1280, 720, "1280x720 (720p)"},
        {Resolution::hd1080p(), 1920, 1080, "1920x1080 (1080p)"},
        {Resolution::uhd4K(), 3840, 2160, "3840x2160 (4K)"},
        {Resolution::custom(480, 360), 480, 360, "480x360 (Custom)"},
        {Resolution::custom(1920, 1080), 1920, 1080, "1920x1080 (Custom)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.resolution.width(), c.width);
        EXPECT_EQ(c.resolution.height(), c.height);
        EXPECT_EQ(c.resolution.pixelCount(), c.width * c.height);
        EXPECT_EQ(c.resolution.displayName(), QString::fromUtf8(c.name));
    }
    ASSERT_EQ(Resolution::allCases().size(), 4u);
    EXPECT_EQ(Resolution::allCases().front(), Resolution::hd540p());
    EXPECT_EQ(Resolution::allCases().back(), Resolution::uhd4K());
    // A custom size equal in pixels to a standard case is still a different value.
    EXPECT_FALSE(Resolution::custom(1920, 1080) == Resolution::hd1080p());
    EXPECT_EQ(Resolution::custom(480, 360), Resolution::custom(480, 360));
    EXPECT_FALSE(Resolution::custom(480, 360) == Resolution::custom(360, 480));
    // Two of the three entries are equal, so the set ends with 2 only if the hash agrees with ==:
    // equal sizes must hash alike.
    std::unordered_set<Resolution> set{Resolution::custom(480, 360), Resolution::custom(480, 360),
                                       Resolution::hd720p()};
    EXPECT_EQ(set.size(), 2u);
}

TEST(BatchExportSettings, FolderNameFromAFixedClock) {
    // The time is passed in, so the stamp is predictable: 14:25:01 becomes 142501, with single
    // digits padded by a zero.
    const QDateTime clock(QDate(2025, 1, 31), QTime(14, 25, 1), Qt::LocalTime);
    EXPECT_EQ(BatchExportSettings::exportFolderName(QStringLiteral("Intro"), clock),
              QStringLiteral("Intro_export_20250131_142501"));
    // A name never leads out of the Documents folder.
    EXPECT_EQ(BatchExportSettings::exportFolderName(QStringLiteral("../x/y"), clock),
              QStringLiteral(".._x_y_export_20250131_142501"));
    // On its own, ".." would mean the parent folder, so here the dots are replaced too; in
    // "../x/y" above only the slashes were.
    EXPECT_EQ(fileNameComponentOf(QStringLiteral("..")), QStringLiteral("__"));
}

TEST(BatchExportSettings, JobTable) {
    BatchExportSettings initial;
    const auto defaults = initial.jobs(QStringLiteral("Intro"), QStringLiteral("/docs/run"));
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[0].format, ExportFormat::video());
    EXPECT_EQ(defaults[0].outputURL.toLocalFile(), QStringLiteral("/docs/run/Intro_video.mov"));
    EXPECT_EQ(defaults[0].width, 1920);
    EXPECT_EQ(defaults[0].height, 1080);
    EXPECT_EQ(defaults[0].frameRate, 30.0f);
    EXPECT_EQ(defaults[0].proResProfile, VideoExporter::ProResProfile::proRes422HQ);
    EXPECT_EQ(defaults[1].format, ExportFormat::projectFile());
    EXPECT_EQ(defaults[1].outputURL.toLocalFile(), QStringLiteral("/docs/run/Intro.tvproj"));
    // A project file has no picture size or rate of its own, so its job carries zeros.
    EXPECT_EQ(defaults[1].width, 0);
    EXPECT_EQ(defaults[1].frameRate, 0.0f);
    EXPECT_EQ(initial.compositionFrameRate(), 30.0f);

    BatchExportSettings all;
    all.gifExportEnabled = all.pngSequenceExportEnabled = all.jpegSequenceExportEnabled = true;
    // Without ProRes the movie's file changes from .mov to .mp4 and its job has no profile.
    all.videoUseProRes = false;
    all.videoExportEnabled = false;
    all.videoFrameRate = 60.0f;
    all.jpegQuality = 0.75;
    all.gifResolution = Resolution::custom(480, 360);
    EXPECT_EQ(all.compositionFrameRate(), 60.0f); // the movie's rate counts even when it is off
    all.videoExportEnabled = true;
    const auto jobs = all.jobs(QStringLiteral("P"), QStringLiteral("/d"));
    struct Row {
        ExportFormat format;
        const char* path;
        std::int64_t width, height;
        float rate;
        // Filled only where the format uses it: a base name for the two image sequences, a quality
        // for JPEG alone.
        std::optional<QString> base;
        std::optional<double> quality;
    };
    // The rows stand in the order jobs() must return them. Formats keep their own rates: 60 set
    // for the movie leaves the GIF at 15 and the sequences at 30.
    const Row rows[] = {
        {ExportFormat::video(), "/d/P_video.mp4", 1920, 1080, 60.0f, std::nullopt, std::nullopt},
        {ExportFormat::gif(), "/d/P_animation.gif", 480, 360, 15.0f, std::nullopt, std::nullopt},
        {ExportFormat::imageSequence(ImageFormat::png), "/d/P_png_sequence", 1920, 1080, 30.0f,
         QStringLiteral("P"), std::nullopt},
        {ExportFormat::imageSequence(ImageFormat::jpeg), "/d/P_jpeg_sequence", 1920, 1080, 30.0f,
         QStringLiteral("P"), 0.75},
        {ExportFormat::projectFile(), "/d/P.tvproj", 0, 0, 0.0f, std::nullopt, std::nullopt},
    };
    // Fatal on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(jobs.size(), std::size(rows));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(rows[i].path);
        EXPECT_EQ(jobs[i].format, rows[i].format);
        EXPECT_EQ(jobs[i].outputURL.toLocalFile(), QString::fromUtf8(rows[i].path));
        EXPECT_EQ(jobs[i].width, rows[i].width);
        EXPECT_EQ(jobs[i].height, rows[i].height);
        EXPECT_EQ(jobs[i].frameRate, rows[i].rate);
        EXPECT_EQ(jobs[i].baseFilename, rows[i].base);
        EXPECT_EQ(jobs[i].imageQuality, rows[i].quality);
        EXPECT_FALSE(jobs[i].proResProfile);
        EXPECT_FALSE(jobs[i].numberOfFrames);
        EXPECT_FALSE(jobs[i].bitrate);
        EXPECT_TRUE(jobs[i].includeAudio);
    }

    BatchExportSettings none;
    none.videoExportEnabled = none.projectFileExportEnabled = false;
    EXPECT_FALSE(none.hasSelectedFormat());
    none.jpegSequenceExportEnabled = true;
    EXPECT_TRUE(none.hasSelectedFormat());
    // The text cuts off the fraction: 0.555 is 55.5 percent and reads 55%, not 56%.
    none.jpegQuality = 0.555;
    none.duration = 12.5;
    EXPECT_EQ(none.jpegQualityText(), QStringLiteral("55%"));
    EXPECT_EQ(none.durationText(), QStringLiteral("12.5s"));
}
