#pragma once

#include "AppError.h"
#include "MediaAsset.h"

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QSizeF>
#include <QUrl>
#include <optional>

namespace tavrello {

// The outcome of measuring a media file: a size, nothing (audio, unreadable image), or an
// error (a video that cannot be opened or has no picture).
struct MediaDimensions {
    std::optional<QSizeF> size;
    std::optional<AppError> error;
};

// The pixel sizes of media files, measured once per file URL and kept for the process.
// Thread-safe: the table is guarded, files are measured outside the guard. Only local
// files are ever opened.
class MediaMetadataCache {
public:
    // Error domain of media measuring.
    static constexpr const char* loaderDomain = "MediaMetadataLoader";
    enum LoaderError { noVideoTrack = 1, cannotOpen = 2, noImage = 3, imageTooLarge = 4 };

    MediaMetadataCache() = default;
    MediaMetadataCache(const MediaMetadataCache&) = delete;
    MediaMetadataCache& operator=(const MediaMetadataCache&) = delete;

    static MediaMetadataCache& shared();

    std::optional<QSizeF> cachedDimensions(const QUrl& url) const;
    void storeDimensions(QSizeF size, const QUrl& url);

    // The size of the file: from the table when it was measured before (whatever kind is
    // asked), else measured now and stored on success. Audio gives nothing. Blocks while a
    // file is read: call it from a worker thread, or use dimensionsAsync.
    MediaDimensions dimensions(const QUrl& url, MediaAsset::MediaType type);
    // dimensions() on the global thread pool.
    QFuture<MediaDimensions> dimensionsAsync(const QUrl& url, MediaAsset::MediaType type);

    // The upright size of a video's first picture stream (display rotation applied), not
    // cached. Errors: "No video track found" (code 1), a file that cannot be opened (2).
    static MediaDimensions loadVideoDimensions(const QUrl& url);
    // The length of a media file in seconds, not cached.
    static std::optional<double> loadDuration(const QUrl& url);
    // Why the file cannot be shown as the kind it is offered as; nothing when it can. A
    // video or camera recording needs a picture stream ("No video track found", code 1); an
    // image must hold a picture Qt recognises by its content, not by its name ("No readable
    // image found", code 3), no larger than maxPictureSide either way (a message naming its
    // size and the limit, code 4): only its header is read, quick enough for the UI thread, unless
    // wholePicture asks for every pixel to be decoded. A file that cannot be opened gives
    // code 2; audio is not looked at. Not cached.
    static std::optional<AppError> kindProblem(const QUrl& url, MediaAsset::MediaType type,
                                               bool wholePicture = false);

private:
    mutable QMutex mutex_;
    QHash<QUrl, QSizeF> dimensionCache_;
};

// The pixel size of an image file; nothing for a file that is not a readable local image.
std::optional<QSizeF> readImagePixelSize(const QUrl& url);

// The measured size of the asset's own file, through the shared cache.
MediaDimensions loadDimensions(const MediaAsset& asset);

} // namespace tavrello
