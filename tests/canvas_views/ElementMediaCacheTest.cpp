// The canvas reads each picture at the size its element shows it, and again larger when the
// element comes to show it larger.
#include "canvas_views/ElementMediaCache.h"
#include "support/LargePictures.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using test::LargePictures;

namespace {

CanvasElement pictureElement(const QString& file, QSizeF size) {
    CanvasElement element(CanvasElement::ElementType::image, QPointF(0, 0), size, QStringLiteral("Picture"));
    element.assetURL = QUrl::fromLocalFile(file);
    return element;
}

// Asks until the cache answers with something other than loading, or a larger picture than
// `smaller` when given.
ElementMedia settled(ElementMediaCache& cache, const CanvasElement& element, QSizeF frame,
                     QSize smaller = {}) {
    ElementMedia media;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            media = cache.mediaFor(element, frame);
            return media.state != ElementMedia::State::loading &&
                   (!smaller.isValid() || media.image.width() > smaller.width());
        },
        30000));
    return media;
}

} // namespace

TEST(ElementMediaCache, ALargePhotoIsShownAtTheSizeItIsDrawnAtAndReadLargerWhenItGrows) {
    LargePictures& pictures = LargePictures::shared();
    ElementMediaCache cache;
    const CanvasElement photo = pictureElement(pictures.photo(), QSizeF(400, 300));
    EXPECT_EQ(cache.mediaFor(photo, QSizeF(400, 300)).state, ElementMedia::State::loading);
    const ElementMedia small = settled(cache, photo, QSizeF(400, 300));
    ASSERT_EQ(small.state, ElementMedia::State::loaded);
    EXPECT_GE(small.image.width(), 400);
    EXPECT_GE(small.image.height(), 300);
    EXPECT_LE(small.image.width(), 440);
    // The photo itself, drawn into its element: no part left out, blurred or moved.
    const QImage drawn = small.image.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const test::PictureDifference difference =
        test::pictureDifference(drawn, pictures.photoScaled({400, 300}), 40);
    // Read at half the size, the mean is over 5.
    EXPECT_LT(difference.mean, 2.5);
    EXPECT_LT(difference.shareOver, 0.03);

    // Zoomed in four times: the small picture stays on show while the larger one is read.
    const ElementMedia meanwhile = cache.mediaFor(photo, QSizeF(1600, 1200));
    EXPECT_EQ(meanwhile.state, ElementMedia::State::loaded);
    EXPECT_EQ(meanwhile.image.cacheKey(), small.image.cacheKey());
    const ElementMedia large = settled(cache, photo, QSizeF(1600, 1200), small.image.size());
    EXPECT_GE(large.image.width(), 1600);
    EXPECT_GE(large.image.height(), 1200);
    EXPECT_LE(large.image.width(), 1760);
    // Back at the first zoom, the larger picture serves.
    EXPECT_EQ(cache.mediaFor(photo, QSizeF(400, 300)).image.cacheKey(), large.image.cacheKey());

    // A 12000 x 12000 PNG shows as well; one wider than any export shows as a picture that
    // could not be read.
    const CanvasElement poster = pictureElement(pictures.poster(), QSizeF(300, 300));
    const ElementMedia shownPoster = settled(cache, poster, QSizeF(300, 300));
    ASSERT_EQ(shownPoster.state, ElementMedia::State::loaded);
    EXPECT_GE(shownPoster.image.width(), 300);
    EXPECT_LE(shownPoster.image.width(), 330);
    const CanvasElement tooWide = pictureElement(pictures.tooWide(), QSizeF(300, 300));
    EXPECT_EQ(settled(cache, tooWide, QSizeF(300, 300)).state, ElementMedia::State::failed);
}
