#include "PictureFile.h"

#include "RegularFile.h"

#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace tavrello {

namespace {

// Qt refuses to decode a picture of more than 128 MB unless told otherwise. The largest
// picture read is maxPictureSide each way at 8 bytes a pixel (a 16-bit PNG); a larger one is
// refused by its header before it is decoded. A limit the user set higher (or none) stays.
void allowLargestPicture() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr qint64 megabytes = (qint64(maxPictureSide) * maxPictureSide * 8) >> 20;
        const int current = QImageReader::allocationLimit();
        if (current != 0 && current < megabytes)
            QImageReader::setAllocationLimit(int(megabytes));
    });
}

// The reader's size turned upright: the sides swap for a picture stored turned a quarter.
bool swapsSides(const QImageReader& reader) {
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

const QString unreadablePictureMessage = QStringLiteral("No readable image found");

// Qt's readers scale 32-bit pictures as they decode; pictures of fewer bits a pixel (a palette
// or grey PNG) they decode whole and then scale through a 32-bit copy of the whole, four
// times the memory of the picture. Those are decoded whole and averaged down here one row at
// a time: each pixel of the result is the mean of the pixels it covers.
bool decodesWholeToScale(const QImageReader& reader) {
    const QImage::Format format = reader.imageFormat();
    return format != QImage::Format_Invalid && QImage::toPixelFormat(format).bitsPerPixel() < 32;
}

QImage averagedDown(const QImage& source, QSize size) {
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const int width = size.width();
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    std::vector<int> column(sourceWidth);
    for (int x = 0; x < sourceWidth; ++x)
        column[x] = int(qint64(x) * width / sourceWidth);
    std::vector<quint64> sums(std::size_t(width) * 4);
    std::vector<quint32> counts(width);
    int row = 0;
    const auto flush = [&] {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(row));
        for (int x = 0; x < width; ++x) {
            const quint64 n = std::max<quint32>(counts[x], 1);
            const quint64* sum = &sums[std::size_t(x) * 4];
            line[x] = qRgba(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n),
                            int((sum[3] + n / 2) / n));
        }
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
    };
    // A band of rows is turned into 32-bit pixels at a time: a few megabytes.
    constexpr int bandRows = 64;
    for (int top = 0; top < sourceHeight; top += bandRows) {
        const QImage band = source.copy(0, top, sourceWidth, std::min(bandRows, sourceHeight - top))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int inBand = 0; inBand < band.height(); ++inBand) {
            const int target = int(qint64(top + inBand) * size.height() / sourceHeight);
            if (target != row) {
                flush();
                row = target;
            }
            const auto* pixels = reinterpret_cast<const QRgb*>(band.constScanLine(inBand));
            for (int x = 0; x < sourceWidth; ++x) {
                quint64* sum = &sums[std::size_t(column[x]) * 4];
                sum[0] += qRed(pixels[x]);
                sum[1] += qGreen(pixels[x]);
                sum[2] += qBlue(pixels[x]);
                sum[3] += qAlpha(pixels[x]);
                ++counts[column[x]];
            }
        }
    }
    flush();
    return result;
}

} // namespace

bool pictureFits(QSize size) {
    return size.width() <= maxPictureSide && size.height() <= maxPictureSide;
}

QString pictureTooLargeMessage(QSize size) {
    return QStringLiteral("The image is %1 × %2 pixels; images can be at most %3 × %3 pixels")
        .arg(size.width())
        .arg(size.height())
        .arg(maxPictureSide);
}

PictureHeader readPictureHeader(const QString& path) {
    PictureHeader header;
    if (const QString problem = regularFileProblem(path); !problem.isEmpty()) {
        header.problem = problem;
        return header;
    }
    QImageReader reader(path);
    if (!reader.canRead()) {
        header.problem = unreadablePictureMessage;
        return header;
    }
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        header.size = swapsSides(reader) ? stored.transposed() : stored;
        if (!pictureFits(header.size))
            header.problem = pictureTooLargeMessage(header.size);
    }
    return header;
}

QSize pictureDecodeSize(QSize fullSize, QSizeF frame, Qt::AspectRatioMode mode) {
    if (fullSize.isEmpty())
        return fullSize;
    const double across = frame.width() / fullSize.width();
    const double down = frame.height() / fullSize.height();
    double scale = mode == Qt::KeepAspectRatio ? std::min(across, down) : std::max(across, down);
    if (std::isnan(scale))
        scale = 0.0; // a frame that is not a size draws nothing: the smallest picture will do
    if (scale >= 1.0)
        return fullSize;
    // Eight steps per halving: the scale rounded up to a power of 2^(1/8).
    const double steps = std::floor(-8.0 * std::log2(std::max(scale, 1e-9)));
    scale = std::exp2(-steps / 8.0);
    const auto side = [&](int full) {
        // The rounding's own error must not make the picture a pixel smaller than drawn.
        return std::clamp(int(std::ceil(full * scale - 1e-6)), 1, full);
    };
    return QSize(side(fullSize.width()), side(fullSize.height()));
}

PictureRead readPicture(const QString& path, std::optional<QSizeF> frame, Qt::AspectRatioMode mode) {
    PictureRead result;
    if (!isRegularFile(path)) {
        result.problem = unreadablePictureMessage;
        return result;
    }
    allowLargestPicture();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    QSize averaged; // the size to average a whole decoded picture down to
    if (stored.isValid() && !stored.isEmpty()) {
        const bool swapped = swapsSides(reader);
        result.fullSize = swapped ? stored.transposed() : stored;
        if (!pictureFits(result.fullSize)) {
            result.problem = pictureTooLargeMessage(result.fullSize);
            return result;
        }
        if (frame) {
            // The reader scales the picture as stored, before turning it upright.
            const QSize decoded = pictureDecodeSize(result.fullSize, *frame, mode);
            averaged = decoded;
            if (decoded != result.fullSize && !decodesWholeToScale(reader))
                reader.setScaledSize(swapped ? decoded.transposed() : decoded);
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        result.problem = unreadablePictureMessage;
        return result;
    }
    if (averaged.isValid() && image.size() != averaged)
        image = averagedDown(image, averaged);
    if (!result.fullSize.isValid()) {
        // A format whose header does not tell its size is measured once decoded.
        result.fullSize = image.size();
        if (!pictureFits(result.fullSize)) {
            result.problem = pictureTooLargeMessage(result.fullSize);
            return result;
        }
        if (frame)
            if (const QSize decoded = pictureDecodeSize(result.fullSize, *frame, mode);
                decoded != image.size())
                image = image.scaled(decoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    result.image = std::move(image);
    return result;
}

} // namespace tavrello
