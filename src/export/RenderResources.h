#pragma once

#include "VideoFrameReader.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrello {

// Pictures decoded from image files, shared by every drawing thread of one export: each
// file is read once and drawn from memory afterwards. Thread-safe.
class ImageCache {
public:
    // The picture of a local file, premultiplied ARGB32; nothing when it does not load.
    std::optional<QImage> image(const QString& path);

private:
    std::mutex mutex_;
    std::map<QString, std::optional<QImage>> images_;
};

// What one drawing thread keeps from frame to frame: its open video readers (one per clip,
// decoding forward as the frames advance) and its access to the shared picture cache.
// Belongs to one thread at a time.
class RenderResources {
public:
    explicit RenderResources(std::shared_ptr<ImageCache> images = std::make_shared<ImageCache>());
    RenderResources(const RenderResources&) = delete;
    RenderResources& operator=(const RenderResources&) = delete;

    std::optional<QImage> image(const QString& path);
    // The reader of a local clip, or null when the file does not open (remembered, so a
    // broken clip is not opened again on every frame).
    VideoFrameReader* videoReader(const QString& path);

private:
    std::shared_ptr<ImageCache> images_;
    std::map<QString, std::unique_ptr<VideoFrameReader>> readers_;
};

// The local path of an element's asset URL; nothing when absent or not a file URL.
std::optional<QString> localAssetPath(const std::optional<QUrl>& url);

} // namespace tavrello
