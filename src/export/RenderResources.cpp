#include "RenderResources.h"

#include <QImageReader>

namespace tavrello {

std::optional<QImage> ImageCache::image(const QString& path) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = images_.find(path); it != images_.end())
            return it->second;
    }
    // Decoded outside the lock: two threads may both decode a new file once, which is
    // cheaper than making every other thread wait.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage decoded = reader.read();
    std::optional<QImage> result;
    if (!decoded.isNull())
        result = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::lock_guard lock(mutex_);
    return images_.emplace(path, std::move(result)).first->second;
}

RenderResources::RenderResources(std::shared_ptr<ImageCache> images) : images_(std::move(images)) {}

std::optional<QImage> RenderResources::image(const QString& path) {
    return images_->image(path);
}

VideoFrameReader* RenderResources::videoReader(const QString& path) {
    auto it = readers_.find(path);
    if (it == readers_.end()) {
        auto reader = std::make_unique<VideoFrameReader>();
        // Drawing threads run side by side already; one decoding thread each is enough.
        if (!reader->open(path, 1))
            reader.reset();
        it = readers_.emplace(path, std::move(reader)).first;
    }
    return it->second.get();
}

std::optional<QString> localAssetPath(const std::optional<QUrl>& url) {
    if (!url || !url->isLocalFile())
        return std::nullopt;
    return url->toLocalFile();
}

} // namespace tavrello
