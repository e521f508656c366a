/*
 * Turns a QImage into PNG bytes held in memory. encodePng brings the image to a 32-bit layout,
 * owns the libpng structures, the output array and a one-row buffer, and lends them to writePng.
 * That sends the header, then the rows from top to bottom, through the one row buffer, while
 * libpng hands its output to a callback that appends to the array.
 */
#include "PngEncoder.h"

#include <QRgb>
#include <csetjmp>
#include <png.h>
#include <vector>

namespace tavrello {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// The bytes go to memory, so there is nothing to flush. Passing null instead would select libpng's
// default flush, which treats the io pointer as a FILE*.
void noFlush(png_structp) {}

// One row of premultiplied ARGB32 as straight RGBA bytes.
void straightRow(const QRgb* in, int width, unsigned char* out) {
    for (int x = 0; x < width; ++x) {
        QRgb p = in[x];
        const int a = qAlpha(p);
        // Opaque pixels are the same in both forms. Otherwise colour is divided by alpha: red 20
        // at alpha 51 becomes 100.
        if (a != 255)
            p = qUnpremultiply(p);
        out[4 * x] = static_cast<unsigned char>(qRed(p));
        out[4 * x + 1] = static_cast<unsigned char>(qGreen(p));
        out[4 * x + 2] = static_cast<unsigned char>(qBlue(p));
        out[4 * x + 3] = static_cast<unsigned char>(a);
    }
}

// Kept free of objects with destructors: libpng reports errors by longjmp.
bool writePng(png_structp png, png_infop info, const QImage& image, QByteArray* out, unsigned char* row) {
    // A libpng error in any call below lands here a second time with a nonzero value; the caller
    // then frees the structures.
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int width = image.width();
    const int height = image.height();
    png_set_write_fn(png, out, appendBytes, noFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (premultiplied) {
            straightRow(line, width, row);
        } else {
            for (int x = 0; x < width; ++x) {
                row[4 * x] = static_cast<unsigned char>(qRed(line[x]));
                row[4 * x + 1] = static_cast<unsigned char>(qGreen(line[x]));
                row[4 * x + 2] = static_cast<unsigned char>(qBlue(line[x]));
                row[4 * x + 3] = static_cast<unsigned char>(qAlpha(line[x]));
            }
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::optional<QByteArray> encodePng(const QImage& source) {
    if (source.isNull())
        return std::nullopt;
    QImage image = source;
    // Both accepted formats hold one QRgb per pixel, which writePng relies on when it casts scan
    // lines.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    QByteArray out;
    // A starting guess of a quarter byte per pixel: 1920 × 1080 reserves 519424 bytes. Larger
    // output still grows the array.
    out.reserve(qsizetype(image.width()) * image.height() / 4 + 1024);
    std::vector<unsigned char> row(size_t(image.width()) * 4);
    const bool ok = writePng(png, info, image, &out, row.data());
    png_destroy_write_struct(&png, &info);
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace tavrello
