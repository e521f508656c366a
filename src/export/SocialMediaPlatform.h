#pragma once

#include "document/VideoExporter.h"

#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace tavrello {

// The shape of a social-media export.
enum class AspectRatio { square, portrait, landscape, vertical, custom };

// Where a social-media export is meant to go, with that platform's recommendations.
enum class SocialMediaPlatform {
    instagram,
    facebook,
    twitter,
    youtube,
    tiktok,
    linkedin,
    pinterest,
    snapchat,
    custom
};

QString rawValue(AspectRatio ratio);
std::optional<AspectRatio> aspectRatioFromRaw(const QString& raw);
const std::vector<AspectRatio>& allAspectRatios();
// Width ÷ height.
double ratio(AspectRatio ratio);
QString ratioDescription(AspectRatio ratio);
// "Square (1080×1080)": the raw value and the platform's recommended size for it.
QString sizeLabel(AspectRatio ratio, SocialMediaPlatform platform);

QString rawValue(SocialMediaPlatform platform);
std::optional<SocialMediaPlatform> socialMediaPlatformFromRaw(const QString& raw);
const std::vector<SocialMediaPlatform>& allSocialMediaPlatforms();
QString formatNotes(SocialMediaPlatform platform);
// Bits per second.
std::int64_t recommendedBitrate(SocialMediaPlatform platform);
float recommendedFrameRate(SocialMediaPlatform platform);
// Pixel width and height.
QSize recommendedSize(SocialMediaPlatform platform, AspectRatio ratio);
// An H.264 job with the platform's size, frame rate and bit rate, audio included.
VideoExporter::ExportConfiguration exportConfiguration(SocialMediaPlatform platform, AspectRatio ratio,
                                                       const QUrl& outputURL);
// "instagram_square"; the platform alone for the custom aspect ratio.
QString fileNameComponent(SocialMediaPlatform platform, AspectRatio ratio);

} // namespace tavrello
