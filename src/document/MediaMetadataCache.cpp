#include "MediaMetadataCache.h"

#include "AvPointers.h"
#include "PictureFile.h"
#include "RegularFile.h"

#include <QImage>
#include <QImageReader>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tavrello {

namespace {
AppError loaderError(int code, const QString& message) {
    return AppError{QString::fromLatin1(MediaMetadataCache::loaderDomain), code, message};
}

// Opens a local file for reading its headers (streams are probed only when they must be).
AvInputPtr openLocal(const QUrl& url, QString& error) {
    if (!url.isLocalFile()) {
        error = QStringLiteral("Only local files can be opened: %1").arg(url.toString());
        return nullptr;
    }
    if (const QString problem = regularFileProblem(url.toLocalFile()); !problem.isEmpty()) {
        error = problem;
        return nullptr;
    }
    AvInputPtr format;
    if (const int status = openLocalInput(format, url.toLocalFile()); status < 0)
        error = QStringLiteral("Could not open %1: %2").arg(url.toLocalFile(), ffmpegErrorText(status));
    return format;
}
} // namespace

MediaMetadataCache& MediaMetadataCache::shared() {
    static MediaMetadataCache instance;
    return instance;
}

std::optional<QSizeF> MediaMetadataCache::cachedDimensions(const QUrl& url) const {
    QMutexLocker lock(&mutex_);
    const auto it = dimensionCache_.constFind(url);
    if (it == dimensionCache_.constEnd())
        return std::nullopt;
    return *it;
}

void MediaMetadataCache::storeDimensions(QSizeF size, const QUrl& url) {
    QMutexLocker lock(&mutex_);
    dimensionCache_.insert(url, size);
}

MediaDimensions MediaMetadataCache::dimensions(const QUrl& url, MediaAsset::MediaType type) {
    if (const auto cached = cachedDimensions(url))
        return MediaDimensions{cached, std::nullopt};
    // Measured without holding the table: two requests for the same file may both
    // measure it, and both store the same size.
    switch (type) {
    case MediaAsset::MediaType::audio:
        return {};
    case MediaAsset::MediaType::image: {
        const auto size = readImagePixelSize(url);
        if (size)
            storeDimensions(*size, url);
        return MediaDimensions{size, std::nullopt};
    }
    case MediaAsset::MediaType::video:
    case MediaAsset::MediaType::cameraRecording: {
        MediaDimensions result = loadVideoDimensions(url);
        if (result.size)
            storeDimensions(*result.size, url);
        return result;
    }
    }
    return {};
}

QFuture<MediaDimensions> MediaMetadataCache::dimensionsAsync(const QUrl& url, MediaAsset::MediaType type) {
    return QtConcurrent::run([this, url, type] { return dimensions(url, type); });
}

MediaDimensions MediaMetadataCache::loadVideoDimensions(const QUrl& url) {
    QString error;
    AvInputPtr format = openLocal(url, error);
    if (!format)
        return MediaDimensions{std::nullopt, loaderError(cannotOpen, error)};

    auto findVideo = [&]() -> AVStream* {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            AVStream* stream = format->streams[i];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return stream;
        }
        return nullptr;
    };
    AVStream* stream = findVideo();
    // Containers without headers (raw streams) only know the picture size after probing.
    if (!stream || stream->codecpar->width <= 0 || stream->codecpar->height <= 0) {
        const int status = avformat_find_stream_info(format.get(), nullptr);
        if (status < 0)
            return MediaDimensions{
                std::nullopt, loaderError(cannotOpen, QStringLiteral("Could not read %1: %2")
                                                          .arg(url.toLocalFile(), ffmpegErrorText(status)))};
        stream = findVideo();
    }
    if (!stream || stream->codecpar->width <= 0 || stream->codecpar->height <= 0)
        return MediaDimensions{std::nullopt,
                               loaderError(noVideoTrack, QStringLiteral("No video track found"))};

    double width = stream->codecpar->width;
    const double height = stream->codecpar->height;
    const AVRational aspect = av_guess_sample_aspect_ratio(format.get(), stream, nullptr);
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
        width = width * aspect.num / aspect.den;

    // The display matrix maps (x, y) to (a x + c y, b x + d y); a 90-degree turn swaps
    // the sides, which the absolute values then make upright.
    size_t sideSize = 0;
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &sideSize));
    if (matrix && sideSize >= 9 * sizeof(int32_t)) {
        const double a = matrix[0] / 65536.0, b = matrix[1] / 65536.0;
        const double c = matrix[3] / 65536.0, d = matrix[4] / 65536.0;
        const double w = std::abs(a * width + c * height);
        const double h = std::abs(b * width + d * height);
        if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0)
            return MediaDimensions{QSizeF(w, h), std::nullopt};
    }
    return MediaDimensions{QSizeF(width, height), std::nullopt};
}

std::optional<double> MediaMetadataCache::loadDuration(const QUrl& url) {
    QString error;
    AvInputPtr format = openLocal(url, error);
    if (!format)
        return std::nullopt;
    if (format->duration == AV_NOPTS_VALUE && avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    if (format->duration == AV_NOPTS_VALUE || format->duration < 0)
        return std::nullopt;
    return double(format->duration) / AV_TIME_BASE;
}

std::optional<AppError> MediaMetadataCache::kindProblem(const QUrl& url, MediaAsset::MediaType type,
                                                        bool wholePicture) {
    switch (type) {
    case MediaAsset::MediaType::audio:
        return std::nullopt;
    case MediaAsset::MediaType::video:
    case MediaAsset::MediaType::cameraRecording:
        return loadVideoDimensions(url).error;
    case MediaAsset::MediaType::image:
        break;
    }
    if (!url.isLocalFile())
        return loaderError(cannotOpen,
                           QStringLiteral("Only local files can be opened: %1").arg(url.toString()));
    if (const QString problem = regularFileProblem(url.toLocalFile()); !problem.isEmpty())
        return loaderError(cannotOpen, problem);
    // The canvas and every export read pictures by their content: a text file named "x.png"
    // would only ever show as a placeholder there, and so would a picture larger than they draw.
    const PictureHeader header = readPictureHeader(url.toLocalFile());
    if (header.problem.isEmpty() && wholePicture) {
        // Every byte is decoded, into a picture a few pixels across: a damaged file fails here
        // as it would on the canvas, and a large photo costs no more memory than a small one.
        const PictureRead read = readPicture(url.toLocalFile(), QSizeF(64, 64));
        if (read.image.isNull())
            return loaderError(pictureFits(read.fullSize) ? noImage : imageTooLarge, read.problem);
    }
    if (!header.problem.isEmpty())
        return loaderError(pictureFits(header.size) ? noImage : imageTooLarge, header.problem);
    return std::nullopt;
}

std::optional<QSizeF> readImagePixelSize(const QUrl& url) {
    if (!url.isLocalFile() || !isRegularFile(url.toLocalFile()))
        return std::nullopt;
    QImageReader reader(url.toLocalFile());
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        // Some formats only know their size once decoded.
        const PictureRead read = readPicture(url.toLocalFile());
        if (read.image.isNull())
            return std::nullopt;
        size = read.fullSize;
    }
    return QSizeF(size);
}

MediaDimensions loadDimensions(const MediaAsset& asset) {
    return MediaMetadataCache::shared().dimensions(asset.url, asset.type);
}

} // namespace tavrello
