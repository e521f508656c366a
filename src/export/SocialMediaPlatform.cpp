/*
 * Answers questions about export presets from two constant tables, one row per platform and one
 * per aspect ratio. Enum values serve as indexes into both, and the ratio also picks the column of
 * a platform's sizes, so the order of rows, columns and enumerators must agree. Lookups from text
 * scan the rows instead and return the enum value stored there. exportConfiguration() combines a
 * platform's size, bitrate and frame rate into the settings of a video export.
 */
#include "SocialMediaPlatform.h"

namespace tavrello {

namespace {

struct PlatformInfo {
    SocialMediaPlatform platform;
    // Matched exactly when parsing and lowercased for file names, so changing it alters both.
    const char* raw;
    const char* notes;
    std::int64_t bitrate;
    float frameRate;
    // square, portrait, landscape, vertical, custom
    QSize sizes[5];
};

// Rows stand in the order of the enum's values: info() indexes without comparing the platform
// field, so a misplaced row would silently hand out another platform's settings. Each row fills
// all five sizes, repeating one where the platform has no separate shape: Twitter gives 1280x720
// even for square and vertical.
const PlatformInfo platforms[] = {
    {SocialMediaPlatform::instagram,
     "Instagram",
     "MP4, up to 60 seconds for feed, H.264 codec",
     5000000,
     30.0f,
     {{1080, 1080}, {1080, 1350}, {1080, 608}, {1080, 1920}, {1080, 1080}}},
    {SocialMediaPlatform::facebook,
     "Facebook",
     "MP4, H.264 codec, AAC audio",
     4000000,
     30.0f,
     {{1080, 1080}, {1080, 1350}, {1280, 720}, {1080, 1920}, {1280, 720}}},
    {SocialMediaPlatform::twitter,
     "Twitter",
     "MP4, H.264 codec, under 2:20 in length",
     5000000,
     30.0f,
     {{1280, 720}, {1280, 720}, {1280, 720}, {1280, 720}, {1280, 720}}},
    {SocialMediaPlatform::youtube,
     "YouTube",
     "MP4, H.264 codec, 16:9 aspect ratio recommended",
     8000000,
     30.0f,
     {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1080, 1920}, {1920, 1080}}},
    {SocialMediaPlatform::tiktok,
     "TikTok",
     "MP4, 9:16 portrait with 1080x1920 resolution",
     5000000,
     30.0f,
     {{1080, 1920}, {1080, 1920}, {1080, 1920}, {1080, 1920}, {1080, 1920}}},
    {SocialMediaPlatform::linkedin,
     "LinkedIn",
     "MP4, H.264 codec, under 10 minutes",
     5000000,
     24.0f,
     {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}}},
    {SocialMediaPlatform::pinterest,
     "Pinterest",
     "MP4, H.264 codec, 2:3 aspect ratio recommended",
     4000000,
     24.0f,
     {{1000, 1500}, {1000, 1500}, {1000, 1500}, {1000, 1500}, {1000, 1500}}},
    {SocialMediaPlatform::snapchat,
     "Snapchat",
     "MP4, 9:16 vertical format, 10 seconds max",
     3000000,
     24.0f,
     {{1080, 1920}, {1080, 1920}, {1080, 1920}, {1080, 1920}, {1080, 1920}}},
    {SocialMediaPlatform::custom,
     "Custom",
     "Custom format and dimensions",
     8000000,
     30.0f,
     {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}}},
};

struct RatioInfo {
    AspectRatio ratio;
    const char* raw;
    // Width divided by height: 4:5 is 0.8, 9:16 is 0.5625, and 16:9 is rounded to 1.78. Output
    // sizes do not come from it but from the platform table, where Instagram's landscape is
    // 1080x608, about 1.776.
    double value;
    const char* description;
};

// In the order of the enum's values too, which is also the column order of PlatformInfo::sizes.
const RatioInfo ratios[] = {
    {AspectRatio::square, "Square", 1.0, "1:1 - Perfect for profile pictures and grid layouts"},
    {AspectRatio::portrait, "Portrait", 0.8, "4:5 - Ideal for mobile feeds on Instagram and Facebook"},
    {AspectRatio::landscape, "Landscape", 1.78, "16:9 - Standard for YouTube and traditional video"},
    {AspectRatio::vertical, "Vertical", 0.5625, "9:16 - Optimal for Stories, Reels, TikTok, and Shorts"},
    {AspectRatio::custom, "Custom", 1.0, "User-defined aspect ratio"},
};

// The value must be one of the enumerators, as it indexes the table unchecked. The reference stays
// valid because the table is static.
const PlatformInfo& info(SocialMediaPlatform platform) {
    return platforms[static_cast<int>(platform)];
}

const RatioInfo& info(AspectRatio ratio) {
    return ratios[static_cast<int>(ratio)];
}

} // namespace

QString rawValue(AspectRatio ratio) {
    return QString::fromLatin1(info(ratio).raw);
}

// The comparison is case-sensitive: "Square" is found, "square" gives nothing.
std::optional<AspectRatio> aspectRatioFromRaw(const QString& raw) {
    for (const RatioInfo& r : ratios)
        if (raw == QLatin1String(r.raw))
            return r.ratio;
    return std::nullopt;
}

const std::vector<AspectRatio>& allAspectRatios() {
    // Built on the first call and shared afterwards, so callers may keep the reference. The list
    // is separate from the table: a new ratio has to be added to both.
    static const std::vector<AspectRatio> all{AspectRatio::square, AspectRatio::portrait,
                                              AspectRatio::landscape, AspectRatio::vertical,
                                              AspectRatio::custom};
    return all;
}

double ratio(AspectRatio ratio) {
    return info(ratio).value;
}

QString ratioDescription(AspectRatio ratio) {
    return QString::fromUtf8(info(ratio).description);
}

// The size depends on the platform as well as the ratio: portrait reads "Portrait (1080×1350)" for
// Instagram but "Portrait (1000×1500)" for Pinterest.
QString sizeLabel(AspectRatio ratio, SocialMediaPlatform platform) {
    const QSize size = recommendedSize(platform, ratio);
    return QStringLiteral("%1 (%2\u00D7%3)").arg(rawValue(ratio)).arg(size.width()).arg(size.height());
}

QString rawValue(SocialMediaPlatform platform) {
    return QString::fromLatin1(info(platform).raw);
}

// Reverses rawValue() for platforms; text that matches no row gives nothing rather than falling
// back to custom.
std::optional<SocialMediaPlatform> socialMediaPlatformFromRaw(const QString& raw) {
    for (const PlatformInfo& p : platforms)
        if (raw == QLatin1String(p.raw))
            return p.platform;
    return std::nullopt;
}

const std::vector<SocialMediaPlatform>& allSocialMediaPlatforms() {
    static const std::vector<SocialMediaPlatform> all{
        SocialMediaPlatform::instagram, SocialMediaPlatform::facebook, SocialMediaPlatform::twitter,
        SocialMediaPlatform::youtube,   SocialMediaPlatform::tiktok,   SocialMediaPlatform::linkedin,
        SocialMediaPlatform::pinterest, SocialMediaPlatform::snapchat, SocialMediaPlatform::custom};
    return all;
}

QString formatNotes(SocialMediaPlatform platform) {
    return QString::fromUtf8(info(platform).notes);
}

std::int64_t recommendedBitrate(SocialMediaPlatform platform) {
    return info(platform).bitrate;
}

float recommendedFrameRate(SocialMediaPlatform platform) {
    return info(platform).frameRate;
}

// The result can have another shape than the ratio asked for: YouTube returns 1920x1080 for square
// and portrait, and changes to 1080x1920 only for vertical.
QSize recommendedSize(SocialMediaPlatform platform, AspectRatio ratio) {
    return info(platform).sizes[static_cast<int>(ratio)];
}

// YouTube with vertical, for example, gives 1080x1920 at 30 frames per second and a bitrate of
// 8000000. The length limits mentioned in a platform's notes are text only and are not applied
// here.
VideoExporter::ExportConfiguration exportConfiguration(SocialMediaPlatform platform, AspectRatio ratio,
                                                       const QUrl& outputURL) {
    const QSize size = recommendedSize(platform, ratio);
    VideoExporter::ExportConfiguration configuration;
    configuration.format = ExportFormat::video();
    configuration.width = size.width();
    configuration.height = size.height();
    configuration.frameRate = recommendedFrameRate(platform);
    // The optional fields are cleared explicitly, so the result does not depend on the defaults of
    // ExportConfiguration.
    configuration.numberOfFrames = std::nullopt;
    configuration.bitrate = recommendedBitrate(platform);
    configuration.proResProfile = std::nullopt;
    configuration.includeAudio = true;
    configuration.outputURL = outputURL;
    configuration.baseFilename = std::nullopt;
    configuration.imageQuality = std::nullopt;
    configuration.additionalSettings = std::nullopt;
    return configuration;
}

QString fileNameComponent(SocialMediaPlatform platform, AspectRatio ratio) {
    QString component = rawValue(platform).toLower();
    // Custom adds no suffix: Instagram with vertical gives "instagram_vertical", with custom just
    // "instagram". No platform name contains an underscore, so each pair keeps a distinct
    // component.
    if (ratio != AspectRatio::custom)
        component += QLatin1Char('_') + rawValue(ratio).toLower();
    return component;
}

} // namespace tavrello
