#include "RenderResources.h"

#include "document/PictureFile.h"

#include <algorithm>
#include <cmath>

namespace tavrello {

std::optional<QImage> ImageCache::image(const QString& path, std::optional<QSizeF> frame) {
    {
        std::lock_guard lock(mutex_);
        File& file = files_[path];
        if (file.failed)
            return std::nullopt;
        if (file.fullSize.isValid()) {
            const QSize wanted = frame ? pictureDecodeSize(file.fullSize, *frame) : file.fullSize;
            const auto found = std::find_if(file.decoded.begin(), file.decoded.end(),
                                            [&](const QImage& picture) { return picture.size() == wanted; });
            if (found != file.decoded.end()) {
                std::rotate(found, found + 1, file.decoded.end());
                return file.decoded.back();
            }
        }
    }
    // Decoded outside the lock: two threads may both decode a new size once, which is
    // cheaper than making every other thread wait.
    PictureRead read = readPicture(path, frame);
    std::lock_guard lock(mutex_);
    File& file = files_[path];
    if (read.image.isNull()) {
        file.failed = true;
        return std::nullopt;
    }
    file.fullSize = read.fullSize;
    QImage picture = read.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto same = std::find_if(file.decoded.begin(), file.decoded.end(),
                                   [&](const QImage& kept) { return kept.size() == picture.size(); });
    if (same != file.decoded.end())
        file.decoded.erase(same);
    else if (file.decoded.size() >= keptSizes)
        file.decoded.erase(file.decoded.begin());
    file.decoded.push_back(picture);
    return picture;
}

QStringList ImageCache::unreadable() const {
    std::lock_guard lock(mutex_);
    QStringList paths;
    for (const auto& [path, file] : files_)
        if (file.failed)
            paths.append(path);
    return paths;
}

QStringList VideoClipCache::unreadable() const {
    std::lock_guard lock(mutex_);
    QStringList paths;
    for (const auto& [path, clip] : clips_) {
        std::lock_guard clipLock(clip->mutex);
        if (clip->opened && !clip->reader.isOpen())
            paths.append(path);
    }
    return paths;
}

std::optional<QImage> VideoClipCache::frameAt(const QString& path, double seconds) {
    Clip* clip = nullptr;
    {
        std::lock_guard lock(mutex_);
        std::unique_ptr<Clip>& entry = clips_[path];
        if (!entry)
            entry = std::make_unique<Clip>();
        clip = entry.get();
    }
    std::lock_guard lock(clip->mutex);
    if (!clip->opened) {
        clip->opened = true;
        // The drawing threads run side by side already; two decoding threads suffice.
        clip->reader.open(path, 2);
    }
    if (!clip->reader.isOpen())
        return std::nullopt;
    // At and past its end a clip shows its last frame, as on the canvas: a design that runs
    // longer than its clip holds the clip's final picture rather than turning grey.
    const double end = clip->reader.duration();
    if (end > 0 && std::max(seconds, 0.0) >= end)
        seconds = std::nextafter(end, 0.0);
    const std::optional<std::int64_t> key = VideoFrameReader::requestKey(seconds);
    if (!key)
        return std::nullopt;
    for (const VideoFrameReader::FrameSpan& span : clip->recent)
        if (span.firstKey <= *key && *key < span.endKey)
            return span.image;
    std::optional<VideoFrameReader::FrameSpan> span = clip->reader.frameSpanAt(seconds);
    if (!span)
        return std::nullopt;
    if (span->firstKey < span->endKey) {
        if (clip->recent.size() >= keptFrames)
            clip->recent.erase(clip->recent.begin());
        clip->recent.push_back(*span);
    }
    return span->image;
}

RenderResources::RenderResources(std::shared_ptr<ImageCache> images, std::shared_ptr<VideoClipCache> clips)
    : images_(std::move(images)), clips_(std::move(clips)) {}

std::optional<QImage> RenderResources::image(const QString& path, std::optional<QSizeF> frame) {
    return images_->image(path, frame);
}

std::optional<QImage> RenderResources::videoFrame(const QString& path, double seconds) {
    return clips_->frameAt(path, seconds);
}

QStringList RenderResources::unreadable() const {
    QStringList paths = images_->unreadable() + clips_->unreadable();
    paths.sort();
    paths.removeDuplicates();
    return paths;
}

std::optional<QString> localAssetPath(const std::optional<QUrl>& url) {
    if (!url || !url->isLocalFile())
        return std::nullopt;
    return url->toLocalFile();
}

} // namespace tavrello
