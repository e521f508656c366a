// Pictures are read upright, at the size they are drawn at, up to the largest side an export
// draws; a larger one is refused with its size and the limit.
#include "document/PictureFile.h"
#include "document/MediaMetadataCache.h"
#include "support/LargePictures.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <set>

using namespace tavrello;
using test::LargePictures;

namespace {

QColor pixel(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(PictureFile, LargePicturesAreReadAtTheSizeTheyAreDrawnAt) {
    LargePictures& pictures = LargePictures::shared();
    struct Case {
        const char* label;
        QString file;
        QSize fullSize;
        QSizeF frame;
    };
    const Case cases[] = {
        {"48-megapixel photo in a 4:3 frame", pictures.photo(), LargePictures::photoSize, QSizeF(400, 300)},
        {"photo cut by a square frame", pictures.photo(), LargePictures::photoSize, QSizeF(500, 500)},
        {"12000 x 12000 poster", pictures.poster(),
         QSize(LargePictures::posterSide, LargePictures::posterSide), QSizeF(300, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PictureHeader header = readPictureHeader(c.file);
        EXPECT_EQ(header.problem, QString());
        EXPECT_EQ(header.size, c.fullSize);

        const PictureRead read = readPicture(c.file, c.frame);
        ASSERT_FALSE(read.image.isNull()) << read.problem.toStdString();
        EXPECT_EQ(read.fullSize, c.fullSize);
        // Covering the frame, as an element draws it, and not much more.
        const QSizeF drawn = QSizeF(c.fullSize).scaled(c.frame, Qt::KeepAspectRatioByExpanding);
        EXPECT_GE(read.image.width(), std::floor(drawn.width()));
        EXPECT_GE(read.image.height(), std::floor(drawn.height()));
        EXPECT_LE(read.image.width(), drawn.width() * 1.1 + 1);
        EXPECT_LE(read.image.height(), drawn.height() * 1.1 + 1);
    }

    // The poster's quarters where they belong.
    const QImage poster = readPicture(pictures.poster(), QSizeF(300, 300)).image;
    const int w = poster.width();
    for (int quadrant = 0; quadrant < 4; ++quadrant)
        EXPECT_TRUE(near(pixel(poster, quadrant % 2 ? w * 3 / 4 : w / 4, quadrant / 2 ? w * 3 / 4 : w / 4),
                         QColor(LargePictures::posterColor(quadrant)), 2))
            << "quadrant " << quadrant;

    // Drawn at its full size or larger, the photo is decoded whole.
    for (const std::optional<QSizeF>& frame :
         {std::optional<QSizeF>(), std::optional<QSizeF>(QSizeF(9000, 100))}) {
        const PictureRead whole = readPicture(pictures.photo(), frame);
        EXPECT_EQ(whole.image.size(), LargePictures::photoSize) << whole.problem.toStdString();
    }
}

// A PNG of any pixel type (a palette with transparency, grey, 16 bits a channel) drawn smaller
// than it is comes out in its own colours and transparency: Qt decodes those whole, so they are
// read row by row and averaged down instead.
TEST(PictureFile, EveryKindOfPngDrawnSmallKeepsItsColoursAndTransparency) {
    // Four quarters, one of them half transparent.
    QImage source(800, 600, QImage::Format_ARGB32);
    const QRgb quarters[] = {qRgba(200, 30, 30, 255), qRgba(30, 200, 60, 255), qRgba(40, 40, 220, 128),
                             qRgba(240, 220, 20, 255)};
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, quarters[(y >= 300) * 2 + (x >= 400)]);
    const struct {
        const char* label;
        QImage image;
    } cases[] = {
        {"palette with transparency", source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)},
        {"grey", source.convertToFormat(QImage::Format_Grayscale8)},
        {"16-bit grey", source.convertToFormat(QImage::Format_Grayscale16)},
        {"16-bit with transparency", source.convertToFormat(QImage::Format_RGBA64)},
        {"8-bit with transparency", source},
        {"8-bit", source.convertToFormat(QImage::Format_RGB888)},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = dir.filePath(QString::fromLatin1(c.label) + QStringLiteral(".png"));
        ASSERT_TRUE(c.image.save(file, "png"));
        const QImage whole(file);
        ASSERT_EQ(whole.size(), source.size());
        const PictureRead read = readPicture(file, QSizeF(100, 75));
        ASSERT_EQ(read.image.size(), QSize(100, 75)) << read.problem.toStdString();
        EXPECT_EQ(read.fullSize, source.size());
        for (int quarter = 0; quarter < 4; ++quarter) {
            const QColor expected = whole.pixelColor(quarter % 2 ? 600 : 200, quarter / 2 ? 450 : 150);
            const QColor got = read.image.pixelColor(quarter % 2 ? 75 : 25, quarter / 2 ? 56 : 18);
            EXPECT_TRUE(near(got, expected, 2) && std::abs(got.alpha() - expected.alpha()) <= 2)
                << "quarter " << quarter << ": " << got.name(QColor::HexArgb).toStdString() << " for "
                << expected.name(QColor::HexArgb).toStdString();
        }
    }
}

// Drawn small, a 12000 x 12000 palette PNG is never decoded whole (144 MB at a byte a pixel, and
// Qt's scaling copied that to 576 MB): it reads within a decoding limit of 32 MB.
TEST(PictureFile, ALargePngDrawnSmallIsReadWithoutDecodingItWhole) {
    LargePictures& pictures = LargePictures::shared();
    // The first read sets the limit the reader keeps; a lower one set afterwards holds.
    ASSERT_FALSE(readPicture(pictures.turnedPhoto()).image.isNull());
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(32);
    const PictureRead poster = readPicture(pictures.poster(), QSizeF(300, 300));
    const PictureRead photo = readPicture(pictures.photo(), QSizeF(400, 300));
    QImageReader::setAllocationLimit(limit);
    const QSize posterSize(LargePictures::posterSide, LargePictures::posterSide);
    EXPECT_EQ(poster.image.size(), pictureDecodeSize(posterSize, QSizeF(300, 300)))
        << poster.problem.toStdString();
    EXPECT_FALSE(photo.image.isNull()) << photo.problem.toStdString();
}

TEST(PictureFile, DecodedSizesNeverFallShortOfTheFrameAndChangeInSteps) {
    const QSize full(8064, 6048);
    std::set<int> widths;
    for (double width = 400; width <= 800; width += 1) {
        for (const Qt::AspectRatioMode mode : {Qt::KeepAspectRatioByExpanding, Qt::KeepAspectRatio}) {
            const QSizeF frame(width, width * 0.4);
            const QSize decoded = pictureDecodeSize(full, frame, mode);
            const QSizeF drawn = QSizeF(full).scaled(frame, mode);
            ASSERT_GE(decoded.width(), std::floor(drawn.width())) << width;
            ASSERT_GE(decoded.height(), std::floor(drawn.height())) << width;
            ASSERT_LE(decoded.width(), drawn.width() * 1.1 + 1) << width;
            if (mode == Qt::KeepAspectRatioByExpanding)
                widths.insert(decoded.width());
        }
    }
    // A frame that doubles passes through eight decoded sizes or nine, not hundreds.
    EXPECT_LE(widths.size(), 9u);
    // Never more than the whole picture, however large the frame; a frame of no size (an
    // element that draws nothing) asks for next to nothing.
    EXPECT_EQ(pictureDecodeSize(full, QSizeF(20000, 10)), full);
    EXPECT_EQ(pictureDecodeSize(full, QSizeF(qInf(), qInf())), full);
    for (const QSizeF frame : {QSizeF(qQNaN(), 5), QSizeF(qQNaN(), qQNaN()), QSizeF(0, 0)})
        EXPECT_LE(pictureDecodeSize(full, frame).width(), 8);
}

TEST(PictureFile, APictureStoredTurnedIsReadUprightAtTheSizeItIsDrawnAt) {
    const QString turned = LargePictures::shared().turnedPhoto();
    const QSize upright = LargePictures::turnedStoredSize.transposed();
    EXPECT_EQ(readPictureHeader(turned).size, upright);
    for (const std::optional<QSizeF>& frame :
         {std::optional<QSizeF>(), std::optional<QSizeF>(QSizeF(200, 300))}) {
        const PictureRead read = readPicture(turned, frame);
        ASSERT_FALSE(read.image.isNull());
        EXPECT_EQ(read.fullSize, upright);
        const QSize expected = frame ? frame->toSize() : upright;
        ASSERT_EQ(read.image.size(), expected);
        // The stored left half, red, is the upright top.
        EXPECT_TRUE(near(pixel(read.image, expected.width() / 2, expected.height() / 4), Qt::red, 30));
        EXPECT_TRUE(near(pixel(read.image, expected.width() / 2, expected.height() * 3 / 4), Qt::blue, 30));
    }
}

TEST(PictureFile, APictureWiderThanAnExportIsRefusedWithItsSizeAndTheLimit) {
    const QString file = LargePictures::shared().tooWide();
    const QString message =
        QStringLiteral("The image is 16385 × 16 pixels; images can be at most 16384 × 16384 pixels");
    EXPECT_EQ(readPictureHeader(file).problem, message);
    const PictureRead read = readPicture(file, QSizeF(100, 100));
    EXPECT_TRUE(read.image.isNull());
    EXPECT_EQ(read.problem, message);
    for (const bool whole : {false, true}) {
        const std::optional<AppError> problem =
            MediaMetadataCache::kindProblem(QUrl::fromLocalFile(file), MediaAsset::MediaType::image, whole);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->code, MediaMetadataCache::imageTooLarge);
        EXPECT_EQ(problem->message, message);
    }
    // The large pictures of an ordinary camera or poster pass the same checks.
    for (const QString& large : {LargePictures::shared().photo(), LargePictures::shared().poster()})
        for (const bool whole : {false, true})
            EXPECT_FALSE(MediaMetadataCache::kindProblem(QUrl::fromLocalFile(large),
                                                         MediaAsset::MediaType::image, whole))
                << large.toStdString() << " whole " << whole;
}
