#include "RenderResources.h"

#include "document/PictureFile.h"

#include <algorithm>
#include <cmath>

namespace tavrello {

std::optional<QImage> ImageCache::image(const QString& path, std::optional<QSizeF> frame) {
    std::unique_lock lock(mutex_);
    File& file = files_[path]; // a map's entries stay where they are
    while (true) {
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
        // Another thread decoding this file decodes, most likely, the size wanted here (the
        // threads of an export draw the same frames); its picture is waited for. Before the
        // file was first read its size is unknown and so is the size wanted: a picture decoded
        // at the same time by another thread could only be the same one again.
        if (!file.decoding)
            break;
        decodeDone_.wait(lock);
    }
    file.decoding = true;
    lock.unlock();

    // Decoded outside the lock: other files are read and drawn meanwhile. Whatever becomes of
    // the decoding, the threads waiting for it are woken to look again.
    struct Finish {
        ImageCache& cache;
        File& file;
        ~Finish() {
            {
                std::lock_guard guard(cache.mutex_);
                file.decoding = false;
            }
            cache.decodeDone_.notify_all();
        }
    };
    QImage picture;
    {
        const Finish finish{*this, file};
        PictureRead read = readPicture(path, frame);
        if (!read.image.isNull())
            picture = std::move(read.image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        std::lock_guard guard(mutex_);
        if (picture.isNull()) {
            file.failed = true;
        } else {
            file.fullSize = read.fullSize;
            const auto same = std::find_if(file.decoded.begin(), file.decoded.end(),
                                           [&](const QImage& kept) { return kept.size() == picture.size(); });
            if (same != file.decoded.end())
                file.decoded.erase(same);
            else if (file.decoded.size() >= keptSizes)
                file.decoded.erase(file.decoded.begin());
            file.decoded.push_back(picture);
            const auto counted =
                std::find_if(file.decodes.begin(), file.decodes.end(),
                             [&](const auto& entry) { return entry.first == picture.size(); });
            if (counted != file.decodes.end())
                ++counted->second;
            else
                file.decodes.emplace_back(picture.size(), 1);
        }
    }
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

int ImageCache::decodeCount(const QString& path, QSize size) const {
    std::lock_guard lock(mutex_);
    const auto file = files_.find(path);
    if (file == files_.end())
        return 0;
    for (const auto& [decodedSize, count] : file->second.decodes)
        if (decodedSize == size)
            return count;
    return 0;
}

std::vector<QSize> ImageCache::decodedSizes(const QString& path) const {
    std::lock_guard lock(mutex_);
    std::vector<QSize> sizes;
    if (const auto file = files_.find(path); file != files_.end())
        for (const auto& entry : file->second.decodes)
            sizes.push_back(entry.first);
    return sizes;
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
