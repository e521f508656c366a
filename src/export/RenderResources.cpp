#include "RenderResources.h"

#include "document/RegularFile.h"

#include <QImageReader>
#include <cmath>

namespace tavrello {

std::optional<QImage> ImageCache::image(const QString& path) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = images_.find(path); it != images_.end())
            return it->second;
    }
    // Decoded outside the lock: two threads may both decode a new file once, which is
    // cheaper than making every other thread wait.
    QImage decoded;
    if (isRegularFile(path)) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        decoded = reader.read();
    }
    std::optional<QImage> result;
    if (!decoded.isNull())
        result = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::lock_guard lock(mutex_);
    return images_.emplace(path, std::move(result)).first->second;
}

QStringList ImageCache::unreadable() const {
    std::lock_guard lock(mutex_);
    QStringList paths;
    for (const auto& [path, picture] : images_)
        if (!picture)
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

std::optional<QImage> RenderResources::image(const QString& path) {
    return images_->image(path);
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
