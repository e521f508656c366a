#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tavrello::test {

// Pictures larger than Qt decodes unless told otherwise (128 MB decoded): a 48-megapixel phone
// photo (JPEG) and a 12000 x 12000 PNG; one a pixel wider than anything is drawn; and a photo
// stored turned a quarter (its orientation tag says so). Each is made when first asked for,
// once per test program.
class LargePictures {
public:
    static LargePictures& shared() {
        static LargePictures pictures;
        return pictures;
    }

    static constexpr QSize photoSize{8064, 6048};
    static constexpr int posterSide = 12000;
    static constexpr QSize tooWideSize{16385, 16};
    // Stored 600 x 400, upright 400 x 600: its stored left half (red) is upright its top half.
    static constexpr QSize turnedStoredSize{600, 400};

    // The photo: colour ramps across and down, and sharp blue stripes 320 pixels apart that a
    // picture decoded smaller than it is drawn blurs.
    QString photo() {
        const QString file = dir_.filePath(QStringLiteral("photo.jpg"));
        if (!QFile::exists(file)) {
            QImageWriter writer(file, "jpeg");
            writer.setQuality(95);
            EXPECT_TRUE(writer.write(photoPixels())) << writer.errorString().toStdString();
        }
        return file;
    }

    // The photo as made (before its compression), scaled to size with an area filter: what
    // the photo drawn into a frame of that size (of its proportions) must look like.
    QImage photoScaled(QSize size) const {
        return photoPixels().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // The poster: four quadrants, each of posterColor(quadrant) (0 top left, 1 top right,
    // 2 bottom left, 3 bottom right).
    QString poster() {
        const QString file = dir_.filePath(QStringLiteral("poster.png"));
        if (!QFile::exists(file)) {
            QImage image(posterSide, posterSide, QImage::Format_Indexed8);
            image.setColorTable({posterColor(0), posterColor(1), posterColor(2), posterColor(3)});
            for (int y = 0; y < posterSide; ++y) {
                uchar* line = image.scanLine(y);
                const uchar top = y < posterSide / 2 ? 0 : 2;
                std::fill(line, line + posterSide / 2, top);
                std::fill(line + posterSide / 2, line + posterSide, uchar(top + 1));
            }
            QImageWriter writer(file, "png");
            writer.setQuality(0); // the most compression: a file of a few hundred kilobytes
            EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        }
        return file;
    }
    static QRgb posterColor(int quadrant) {
        static const QRgb colors[] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200),
                                      qRgb(240, 240, 20)};
        return colors[quadrant];
    }

    QString tooWide() {
        const QString file = dir_.filePath(QStringLiteral("too-wide.png"));
        if (!QFile::exists(file)) {
            QImage image(tooWideSize, QImage::Format_RGB32);
            image.fill(Qt::gray);
            EXPECT_TRUE(image.save(file));
        }
        return file;
    }

    QString turnedPhoto() {
        const QString file = dir_.filePath(QStringLiteral("turned.jpg"));
        if (!QFile::exists(file)) {
            QImage image(turnedStoredSize, QImage::Format_RGB32);
            image.fill(Qt::blue);
            for (int y = 0; y < image.height(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), image.width() / 2, qRgb(255, 0, 0));
            QByteArray bytes;
            {
                QFile plain(file);
                EXPECT_TRUE(image.save(&plain, "jpeg", 95));
            }
            QFile read(file);
            EXPECT_TRUE(read.open(QIODevice::ReadOnly));
            bytes = read.readAll();
            read.close();
            // An Exif block right after the start marker: one big-endian entry, orientation 6
            // (the stored picture is turned a quarter clockwise to be upright).
            const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0,    'M', 'M',
                                 0,      42,     0, 0,  0,   8,   0,   1,   1, 0x12, 0,   3,
                                 0,      0,      0, 1,  0,   6,   0,   0,   0, 0,    0,   0};
            bytes.insert(2, QByteArray(exif, sizeof exif));
            QFile write(file);
            EXPECT_TRUE(write.open(QIODevice::WriteOnly | QIODevice::Truncate));
            write.write(bytes);
        }
        return file;
    }

private:
    LargePictures() = default;

    static QImage photoPixels() {
        QImage image(photoSize, QImage::Format_RGB32);
        const int w = photoSize.width();
        const int h = photoSize.height();
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const int green = 40 + 160 * y / h;
            for (int x = 0; x < w; ++x)
                line[x] = qRgb(40 + 180 * x / w, green, (x / 160) % 2 ? 230 : 20);
        }
        return image;
    }

    QTemporaryDir dir_;
};

// How far two images of one size are apart: the mean difference of a channel, and the share of
// pixels that differ by more than a tolerance in any channel.
struct PictureDifference {
    double mean = 0;
    double shareOver = 0;
};
inline PictureDifference pictureDifference(const QImage& a, const QImage& b, int tolerance) {
    PictureDifference difference;
    if (a.size() != b.size() || a.isNull()) {
        ADD_FAILURE() << "sizes differ: " << a.width() << "x" << a.height() << " and " << b.width() << "x"
                      << b.height();
        difference.mean = difference.shareOver = 1e9;
        return difference;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    long over = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            const int dr = std::abs(qRed(p[column]) - qRed(q[column]));
            const int dg = std::abs(qGreen(p[column]) - qGreen(q[column]));
            const int db = std::abs(qBlue(p[column]) - qBlue(q[column]));
            sum += dr + dg + db;
            over += std::max({dr, dg, db}) > tolerance;
        }
    }
    const double pixels = double(x.width()) * x.height();
    difference.mean = sum / (3 * pixels);
    difference.shareOver = over / pixels;
    return difference;
}

} // namespace tavrello::test
