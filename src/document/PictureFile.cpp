#include "PictureFile.h"

#include "RegularFile.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <png.h>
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

// Qt's readers scale 32-bit pictures as they decode; pictures of other depths (a palette, grey
// or 16-bit PNG) they decode whole and then scale through a 32-bit copy of the whole: a
// 12000 x 12000 palette PNG took 144 MB decoded and 576 MB copied, a 16-bit one 1.1 GB. Those
// are averaged down here instead, one row at a time: PNGs straight from the file, other
// formats from the whole picture decoded at its own depth.
bool qtScalesAsItReads(const QImageReader& reader) {
    const QImage::Format format = reader.imageFormat();
    return format == QImage::Format_Invalid || QImage::toPixelFormat(format).bitsPerPixel() == 32;
}

// A picture averaged down to a smaller size from its rows, given top to bottom: each pixel of
// the result is the mean of the pixels it covers. It holds the result and a row of sums.
class RowAverager {
public:
    RowAverager(QSize source, QSize target)
        : sourceSize_(source), result_(target, QImage::Format_ARGB32_Premultiplied), column_(source.width()),
          sums_(std::size_t(target.width()) * 4), counts_(target.width()) {
        for (int x = 0; x < source.width(); ++x)
            column_[x] = int(qint64(x) * target.width() / source.width());
    }

    // Whether the result could be made (memory).
    bool valid() const { return !result_.isNull(); }

    // The next row of the picture, premultiplied.
    void add(const QRgb* pixels) {
        const int target = int(qint64(sourceRow_++) * result_.height() / sourceSize_.height());
        if (target != row_) {
            flush();
            row_ = target;
        }
        for (int x = 0; x < sourceSize_.width(); ++x) {
            quint64* sum = &sums_[std::size_t(column_[x]) * 4];
            sum[0] += qRed(pixels[x]);
            sum[1] += qGreen(pixels[x]);
            sum[2] += qBlue(pixels[x]);
            sum[3] += qAlpha(pixels[x]);
            ++counts_[column_[x]];
        }
    }

    // The result, once every row was added.
    QImage finish() {
        flush();
        return std::move(result_);
    }

private:
    void flush() {
        auto* line = reinterpret_cast<QRgb*>(result_.scanLine(row_));
        for (int x = 0; x < result_.width(); ++x) {
            const quint64 n = std::max<quint32>(counts_[x], 1);
            const quint64* sum = &sums_[std::size_t(x) * 4];
            line[x] = qRgba(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n),
                            int((sum[3] + n / 2) / n));
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        std::fill(counts_.begin(), counts_.end(), 0);
    }

    QSize sourceSize_;
    QImage result_;
    std::vector<int> column_;
    std::vector<quint64> sums_;
    std::vector<quint32> counts_;
    int sourceRow_ = 0;
    int row_ = 0;
};

// A whole decoded picture averaged down; a band of rows is turned into 32-bit pixels at a
// time: a few megabytes.
QImage averagedDown(const QImage& source, QSize size) {
    RowAverager averager(source.size(), size);
    if (!averager.valid())
        return {};
    constexpr int bandRows = 64;
    for (int top = 0; top < source.height(); top += bandRows) {
        const QImage band = source.copy(0, top, source.width(), std::min(bandRows, source.height() - top))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int inBand = 0; inBand < band.height(); ++inBand)
            averager.add(reinterpret_cast<const QRgb*>(band.constScanLine(inBand)));
    }
    return averager.finish();
}

// PNG read row by row with libpng, every pixel type turned into 8-bit RGBA. The functions
// that call libpng are kept free of objects with destructors: libpng reports errors by
// longjmp.
struct PngFile {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngFile() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
};

// libpng's reports: an error goes back to the setjmp of the reading function (the picture is
// then decoded by Qt, which says what it finds), a warning (an odd colour profile) is not news.
[[noreturn]] void pngFailed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngWarned(png_structp, png_const_charp) {}

// The size of a non-interlaced PNG once its rows are 8-bit RGBA; invalid when it cannot be
// read so.
QSize startPngRows(png_structp png, png_infop info, std::FILE* file) {
    if (setjmp(png_jmpbuf(png)))
        return {};
    png_init_io(png, file);
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return {};
    png_set_expand(png); // palette and grey of fewer bits to 8-bit, transparency to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4 || width > png_uint_32(maxPictureSide) ||
        height > png_uint_32(maxPictureSide))
        return {};
    return QSize(int(width), int(height));
}

bool readPngRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

// A PNG averaged down to size as its rows are read: the memory of the result and a row.
// Null when it is not a non-interlaced PNG of that full size or does not read.
QImage pngAveragedDown(const QString& path, QSize fullSize, QSize size) {
    PngFile png;
    png.file = std::fopen(QFile::encodeName(path).constData(), "rbe");
    if (!png.file)
        return {};
    png.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (!png.png)
        return {};
    png.info = png_create_info_struct(png.png);
    if (!png.info || startPngRows(png.png, png.info, png.file) != fullSize)
        return {};
    RowAverager averager(fullSize, size);
    if (!averager.valid())
        return {};
    std::vector<png_byte> row(std::size_t(fullSize.width()) * 4);
    std::vector<QRgb> premultiplied(fullSize.width());
    for (int y = 0; y < fullSize.height(); ++y) {
        if (!readPngRow(png.png, row.data()))
            return {};
        for (int x = 0; x < fullSize.width(); ++x) {
            const png_byte* pixel = &row[std::size_t(x) * 4];
            premultiplied[x] = qPremultiply(qRgba(pixel[0], pixel[1], pixel[2], pixel[3]));
        }
        averager.add(premultiplied.data());
    }
    return averager.finish();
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
            if (decoded != result.fullSize) {
                if (qtScalesAsItReads(reader)) {
                    reader.setScaledSize(swapped ? decoded.transposed() : decoded);
                } else if (reader.format() == "png" &&
                           reader.transformation() == QImageIOHandler::TransformationNone) {
                    // Read straight from the file; an interlaced PNG (whose rows come in seven
                    // passes) is decoded whole below.
                    result.image = pngAveragedDown(path, result.fullSize, decoded);
                    if (!result.image.isNull())
                        return result;
                }
            }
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
