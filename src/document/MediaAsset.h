#pragma once

#include "Date.h"
#include "JsonTypes.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <array>
#include <functional>
#include <optional>

namespace tavrello {

// A media file imported into a project. Equal and hashed by id alone.
struct MediaAsset {
    enum class MediaType { video, audio, image, cameraRecording };
    static constexpr std::array<MediaType, 4> allMediaTypes{MediaType::video, MediaType::audio,
                                                            MediaType::image, MediaType::cameraRecording};

    QUuid id;
    QString name;
    MediaType type = MediaType::image;
    QUrl url;
    std::optional<double> duration; // seconds
    std::optional<QString> thumbnail;
    Date dateAdded;
    std::optional<double> width; // pixels
    std::optional<double> height;

    // Raw values "video", "audio", "image", "cameraRecording" (exact case).
    static QString rawValue(MediaType type);
    static std::optional<MediaType> mediaTypeFromRawValue(const QString& text);

    // Width and height as one size when both are known.
    std::optional<QSizeF> size() const;
    // The pixel size of an image asset's picture; nothing for other kinds or unreadable files.
    std::optional<QSizeF> imageDimensions() const;

    // Throws EncodingError / DecodingError.
    Json toJson() const;
    static MediaAsset fromJson(const Json& object);

    friend bool operator==(const MediaAsset& a, const MediaAsset& b) { return a.id == b.id; }
};

inline size_t qHash(const MediaAsset& asset, size_t seed = 0) {
    return qHash(asset.id, seed);
}

} // namespace tavrello

template <> struct std::hash<tavrello::MediaAsset> {
    std::size_t operator()(const tavrello::MediaAsset& asset) const noexcept { return qHash(asset.id); }
};
