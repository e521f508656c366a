/*
 * Converts a media asset to and from the JSON of a project file and answers questions about its
 * pixel size. toJson writes the kind as text through rawValue, and fromJson turns that text back
 * through mediaTypeFromRawValue, so both directions share one spelling. Optional fields that are
 * empty get no key when written. size uses the stored numbers alone, while imageDimensions looks
 * at the picture file itself.
 */
#include "MediaAsset.h"

#include "JsonCoding.h"

#include "MediaMetadataCache.h"
#include "QuotedValue.h"

namespace tavrello {

QString MediaAsset::rawValue(MediaType type) {
    switch (type) {
    case MediaType::video:
        return QStringLiteral("video");
    case MediaType::audio:
        return QStringLiteral("audio");
    case MediaType::image:
        return QStringLiteral("image");
    case MediaType::cameraRecording:
        return QStringLiteral("cameraRecording");
    }
    return QStringLiteral("image");
}

// Inverts rawValue by trying each kind in allMediaTypes, so a kind missing from that array could
// be saved but not loaded again.
std::optional<MediaAsset::MediaType> MediaAsset::mediaTypeFromRawValue(const QString& text) {
    for (MediaType type : allMediaTypes)
        if (rawValue(type) == text)
            return type;
    return std::nullopt;
}

std::optional<QSizeF> MediaAsset::size() const {
    // Tests presence, not value: a stored 0 counts as known.
    if (width && height)
        return QSizeF(*width, *height);
    return std::nullopt;
}

std::optional<QSizeF> MediaAsset::imageDimensions() const {
    if (type != MediaType::image)
        return std::nullopt;
    // Measures the file on every call, without the shared table of sizes and whatever width and
    // height say.
    return readImagePixelSize(url);
}

Json MediaAsset::toJson() const {
    Json out = json::object(9);
    out["id"] = json::uuid(id);
    out["name"] = json::string(name);
    out["type"] = json::string(rawValue(type));
    out["url"] = json::string(json::urlString(url));
    if (duration)
        out["duration"] = json::number(*duration, "duration");
    if (thumbnail)
        out["thumbnail"] = json::string(*thumbnail);
    out["dateAdded"] = json::number(dateAdded.secondsSinceReferenceDate, "dateAdded");
    if (width)
        out["width"] = json::number(*width, "width");
    if (height)
        out["height"] = json::number(*height, "height");
    return out;
}

MediaAsset MediaAsset::fromJson(const Json& object) {
    json::requireObject(object, QStringLiteral("a media asset"));
    MediaAsset asset;
    asset.id = json::readUuid(object, "id");
    asset.name = json::readString(object, "name");
    const QString typeText = json::readString(object, "type");
    const auto type = mediaTypeFromRawValue(typeText);
    // An unknown kind fails the whole asset instead of falling back to image.
    if (!type)
        throw DecodingError(
            DecodingError::Kind::dataCorrupted, QStringLiteral("type"),
            QStringLiteral("cannot initialize MediaType from invalid value %1").arg(quotedValue(typeText)));
    asset.type = *type;
    asset.url = json::readUrl(object, "url");
    asset.duration = json::readOptionalNumber(object, "duration");
    asset.thumbnail = json::readOptionalString(object, "thumbnail");
    asset.dateAdded = Date{json::readNumber(object, "dateAdded")};
    asset.width = json::readOptionalNumber(object, "width");
    asset.height = json::readOptionalNumber(object, "height");
    return asset;
}

} // namespace tavrello
