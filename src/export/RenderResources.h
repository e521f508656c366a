#pragma once

#include "VideoFrameReader.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrello {

// Pictures decoded from image files, shared by every drawing thread of one export: each
// file is decoded once per size it is drawn at (pictureDecodeSize) and drawn from memory
// afterwards, so a large photo drawn small takes the memory of a small one, and a frame drawn
// larger gets a picture decoded for it. A file is decoded by one thread at a time: the threads
// that ask for it meanwhile wait for that picture rather than decode it again side by side,
// which for a large picture would hold one decoding's memory per thread. Thread-safe.
class ImageCache {
public:
    // Sizes kept per file: an animated size moves through a few decoded sizes at a time.
    static constexpr std::size_t keptSizes = 4;

    // The picture of a local file, premultiplied ARGB32, decoded to be drawn covering frame
    // (device pixels), or whole without one; nothing when it does not load (remembered, so a
    // broken file is not read again on every frame).
    std::optional<QImage> image(const QString& path, std::optional<QSizeF> frame = std::nullopt);
    // The files asked for so far that did not load, sorted.
    QStringList unreadable() const;
    // How many times the file was decoded at this size (the size of the picture decoded).
    int decodeCount(const QString& path, QSize size) const;
    // Every size the file was decoded at, each once, in the order first decoded.
    std::vector<QSize> decodedSizes(const QString& path) const;

private:
    struct File {
        bool failed = false;
        bool decoding = false;                      // a thread decodes it now; the others wait for it
        QSize fullSize;                             // known once the file was first read
        std::vector<QImage> decoded;                // least recently used first
        std::vector<std::pair<QSize, int>> decodes; // sizes decoded and how often
    };

    mutable std::mutex mutex_;
    std::condition_variable decodeDone_;
    std::map<QString, File> files_;
};

// Frames of video clips, shared by every drawing thread of one export: one reader per clip
// decodes forward as the frames advance, and the last frames it produced are kept, so that
// threads working on neighbouring frames never decode a frame twice. Thread-safe.
class VideoClipCache {
public:
    // Frames kept per clip: enough for the frames that drawing threads have in flight.
    static constexpr std::size_t keptFrames = 16;

    // The frame of a local clip shown at seconds (see VideoFrameReader::frameAt); nothing
    // when the file does not open (remembered, so a broken clip is not opened again on
    // every frame) or no frame is shown then.
    std::optional<QImage> frameAt(const QString& path, double seconds);
    // The clips asked for so far that did not open, sorted.
    QStringList unreadable() const;

private:
    struct Clip {
        std::mutex mutex;
        bool opened = false;
        VideoFrameReader reader;
        std::vector<VideoFrameReader::FrameSpan> recent; // oldest first
    };

    mutable std::mutex mutex_;
    std::map<QString, std::unique_ptr<Clip>> clips_;
};

// What one drawing thread draws with: the picture and clip caches it shares with the other
// threads of the same export.
class RenderResources {
public:
    explicit RenderResources(std::shared_ptr<ImageCache> images = std::make_shared<ImageCache>(),
                             std::shared_ptr<VideoClipCache> clips = std::make_shared<VideoClipCache>());
    RenderResources(const RenderResources&) = delete;
    RenderResources& operator=(const RenderResources&) = delete;

    std::optional<QImage> image(const QString& path, std::optional<QSizeF> frame = std::nullopt);
    std::optional<QImage> videoFrame(const QString& path, double seconds);
    // The pictures and clips that could not be read, sorted, each once.
    QStringList unreadable() const;

private:
    std::shared_ptr<ImageCache> images_;
    std::shared_ptr<VideoClipCache> clips_;
};

// The local path of an element's asset URL; nothing when absent or not a file URL.
std::optional<QString> localAssetPath(const std::optional<QUrl>& url);

} // namespace tavrello
