/*
 * Pins what the export option types promise their callers: exact raw strings, equality and hashing
 * of formats, the sizes, rates and labels recommended per platform, and error texts. Raw text is
 * parsed to a value and turned back, a platform and an aspect ratio together select a size, label
 * and file name, and exportConfiguration joins those choices into one job. The tests share no
 * fixture, so their order does not matter. Expectations are mainly literals, so changing a string
 * or number in these types means changing it here too.
 */
#include "document/ExportFormat.h"
#include "document/VideoExporter.h"
#include "export/SocialMediaPlatform.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace tavrello;

namespace {

TEST(ExportOptionTypes, RawValuesReadBackExactlyAndNothingElse) {
    EXPECT_EQ(imageFormatFromRaw("png"), ImageFormat::png);
    EXPECT_EQ(imageFormatFromRaw("jpeg"), ImageFormat::jpeg);
    // Parsing is exact: a different case, the alias jpg, an empty text or a leading space gives an
    // empty optional, not the nearest match.
    for (const char* text : {"PNG", "jpg", "Jpeg", "", " png"})
        EXPECT_FALSE(imageFormatFromRaw(text).has_value()) << text;

    EXPECT_EQ(exportProResProfileFromRaw("ProRes 422 HQ"), ExportFormat::ProResProfile::hq);
    EXPECT_EQ(exportProResProfileFromRaw("ProRes 4444 XQ"), ExportFormat::ProResProfile::fourFourFourFourXQ);
    EXPECT_FALSE(exportProResProfileFromRaw("prores 422").has_value());
    EXPECT_EQ(rawValue(ExportFormat::ProResProfile::proxy), "ProRes 422 Proxy");

    // Every listed value has to survive the trip to its raw text and back. An empty optional never
    // equals a value, so raw text that the parser does not know fails here too.
    for (SocialMediaPlatform p : allSocialMediaPlatforms())
        EXPECT_EQ(socialMediaPlatformFromRaw(rawValue(p)), p);
    for (AspectRatio r : allAspectRatios())
        EXPECT_EQ(aspectRatioFromRaw(rawValue(r)), r);
    EXPECT_FALSE(socialMediaPlatformFromRaw("instagram").has_value());
    EXPECT_EQ(allSocialMediaPlatforms().size(), 9u);
    EXPECT_EQ(rawValue(allSocialMediaPlatforms().front()), "Instagram");
    EXPECT_EQ(rawValue(allAspectRatios().back()), "Custom");
}

TEST(ExportOptionTypes, ExportFormatEqualityHashAndDescription) {
    const auto png = ExportFormat::imageSequence(ImageFormat::png);
    const auto jpeg = ExportFormat::imageSequence(ImageFormat::jpeg);
    EXPECT_NE(png, jpeg);
    EXPECT_EQ(png, ExportFormat::imageSequence(ImageFormat::png));
    // The profile is part of a format's identity: two formats built separately with hq are equal,
    // while hq differs from lt and from plain video.
    EXPECT_EQ(ExportFormat::videoProRes(ExportFormat::ProResProfile::hq),
              ExportFormat::videoProRes(ExportFormat::ProResProfile::hq));
    EXPECT_NE(ExportFormat::videoProRes(ExportFormat::ProResProfile::hq), ExportFormat::video());
    EXPECT_NE(ExportFormat::videoProRes(ExportFormat::ProResProfile::hq),
              ExportFormat::videoProRes(ExportFormat::ProResProfile::lt));
    // Equal formats need equal hashes, or a hash container could hold the same format twice.
    EXPECT_EQ(png.hash(), ExportFormat::imageSequence(ImageFormat::png).hash());

    // A set drops elements that compare equal, so a size of 7 proves these formats distinct,
    // including the two image sequences that differ only in their image format.
    std::unordered_set<ExportFormat> all{ExportFormat::video(),
                                         ExportFormat::gif(),
                                         png,
                                         jpeg,
                                         ExportFormat::projectFile(),
                                         ExportFormat::batchExport(),
                                         ExportFormat::videoProRes(ExportFormat::ProResProfile::hq)};
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(png.description(), "imageSequence(png)");
    EXPECT_EQ(ExportFormat::videoProRes(ExportFormat::ProResProfile::fourFourFourFour).description(),
              "videoProRes(fourFourFourFour)");
    EXPECT_EQ(ExportFormat::batchExport().description(), "batchExport");
}

TEST(ExportOptionTypes, SocialMediaRecommendations) {
    struct SizeCase {
        SocialMediaPlatform platform;
        AspectRatio ratio;
        QSize size;
    };
    // A ratio does not always change the size: youtube answers square and custom alike with
    // 1920x1080. Landscape on instagram is 1080 wide, and 1080 · 9/16 = 607.5 becomes the even
    // number 608.
    for (const SizeCase& c : {SizeCase{SocialMediaPlatform::youtube, AspectRatio::vertical, {1080, 1920}},
                              SizeCase{SocialMediaPlatform::youtube, AspectRatio::square, {1920, 1080}},
                              SizeCase{SocialMediaPlatform::youtube, AspectRatio::custom, {1920, 1080}},
                              SizeCase{SocialMediaPlatform::instagram, AspectRatio::landscape, {1080, 608}},
                              SizeCase{SocialMediaPlatform::instagram, AspectRatio::portrait, {1080, 1350}},
                              SizeCase{SocialMediaPlatform::facebook, AspectRatio::custom, {1280, 720}},
                              SizeCase{SocialMediaPlatform::pinterest, AspectRatio::vertical, {1000, 1500}}})
        EXPECT_EQ(recommendedSize(c.platform, c.ratio), c.size) << rawValue(c.platform).toStdString();

    // The numbers in a label agree with recommendedSize for the same pair, as with 1280x720 for
    // custom on facebook above. The multiplication sign is outside ASCII, hence the explicit UTF-8
    // decoding.
    EXPECT_EQ(sizeLabel(AspectRatio::custom, SocialMediaPlatform::facebook),
              QString::fromUtf8("Custom (1280×720)"));
    EXPECT_EQ(sizeLabel(AspectRatio::landscape, SocialMediaPlatform::instagram),
              QString::fromUtf8("Landscape (1080×608)"));
    EXPECT_EQ(sizeLabel(AspectRatio::square, SocialMediaPlatform::instagram),
              QString::fromUtf8("Square (1080×1080)"));

    // A custom ratio adds nothing to the name, so custom with custom gives one word, not
    // custom_custom. The other ratios here follow the platform after an underscore.
    EXPECT_EQ(fileNameComponent(SocialMediaPlatform::custom, AspectRatio::custom), "custom");
    EXPECT_EQ(fileNameComponent(SocialMediaPlatform::linkedin, AspectRatio::portrait), "linkedin_portrait");
    EXPECT_EQ(fileNameComponent(SocialMediaPlatform::instagram, AspectRatio::custom), "instagram");
    EXPECT_EQ(fileNameComponent(SocialMediaPlatform::youtube, AspectRatio::landscape), "youtube_landscape");

    EXPECT_EQ(recommendedFrameRate(SocialMediaPlatform::linkedin), 24.0f);
    EXPECT_EQ(recommendedFrameRate(SocialMediaPlatform::twitter), 30.0f);
    EXPECT_EQ(recommendedBitrate(SocialMediaPlatform::youtube), 8000000);
    EXPECT_EQ(formatNotes(SocialMediaPlatform::tiktok), "MP4, 9:16 portrait with 1080x1920 resolution");
    // The stored ratio is the rounded 1.78. This comparison allows only a few units in the last
    // place, so the quotient 16/9 = 1.777... would fail.
    EXPECT_DOUBLE_EQ(ratio(AspectRatio::landscape), 1.78);
    EXPECT_EQ(ratioDescription(AspectRatio::vertical),
              "9:16 - Optimal for Stories, Reels, TikTok, and Shorts");

    const QUrl out = QUrl::fromLocalFile("/tmp/export_snapchat_square.mp4");
    // The job is 1080x1920 although the ratio asked for is square: its size need not have the
    // shape of the requested ratio.
    const auto job = exportConfiguration(SocialMediaPlatform::snapchat, AspectRatio::square, out);
    EXPECT_EQ(job.format, ExportFormat::video());
    EXPECT_EQ(job.width, 1080);
    EXPECT_EQ(job.height, 1920);
    EXPECT_EQ(job.frameRate, 24.0f);
    EXPECT_EQ(job.bitrate, 3000000);
    EXPECT_FALSE(job.numberOfFrames.has_value());
    EXPECT_FALSE(job.proResProfile.has_value());
    EXPECT_TRUE(job.includeAudio);
    EXPECT_EQ(job.outputURL, out);
    // One set field among the three makes the condition true and fails the test.
    EXPECT_FALSE(job.baseFilename || job.imageQuality || job.additionalSettings);
}

TEST(ExportOptionTypes, ProResProfilesOfTheAssetExporter) {
    using P = VideoExporter::ProResProfile;
    EXPECT_NE(VideoExporter::displayName(P::proRes4444), VideoExporter::displayName(P::proRes4444XQ));
    EXPECT_EQ(VideoExporter::displayName(P::proRes422HQ), "ProRes 422 HQ (High Quality)");
    EXPECT_EQ(VideoExporter::caseName(P::proRes4444XQ), "proRes4444XQ");
    EXPECT_NE(P::proRes422, P::proRes422LT);
    EXPECT_EQ(std::hash<P>{}(P::proRes422HQ), std::hash<P>{}(P::proRes422HQ));

    // Runs parallel to allProResProfiles(), since both are read with the same index. A profile
    // added or moved there needs its code at the same position here.
    const QStringList fourCCs{"apco", "apcs", "apcn", "apch", "ap4h", "ap4x"};
    for (std::size_t i = 0; i < VideoExporter::allProResProfiles().size(); ++i)
        EXPECT_EQ(VideoExporter::codecType(VideoExporter::allProResProfiles()[i]), fourCCs[int(i)]);
}

TEST(ExportOptionTypes, AssetExporterErrorMessages) {
    using E = VideoExporter::ExportError;
    // The message carries only the text of the wrapped error. Its domain and code, here FFmpeg and
    // -28, are left out but stay reachable through underlying().
    EXPECT_EQ(E::exportFailed(AppError{"FFmpeg", -28, "Disk full"}).message(), "Export failed: Disk full");
    EXPECT_EQ(E::exportFailed(AppError{"x", 1, "Disk full"}).underlying()->code, 1);
    EXPECT_EQ(E::cancelled().message(), "Export was cancelled.");
    EXPECT_EQ(E::fileCreationFailed().message(), "Failed to create output file.");
    EXPECT_EQ(E::invalidAsset().kind(), E::Kind::invalidAsset);

    // A count of 0 is a set value, distinct from no count: an empty optional would not equal 0.
    VideoExporter::ExportConfiguration zeroFrames;
    zeroFrames.numberOfFrames = 0;
    EXPECT_EQ(zeroFrames.numberOfFrames, 0);
    EXPECT_FALSE(zeroFrames.proResProfile.has_value());
}

} // namespace
