// Exports draw large pictures (a 48-megapixel photo, a 12000 x 12000 PNG) as they are scaled
// into their elements, each export from a picture decoded for its own size.
#include "ExportTestSupport.h"
#include "export/CanvasImageRenderer.h"
#include "export/CanvasMovieWriter.h"
#include "export/CanvasVideoRenderer.h"
#include "export/FrameExporter.h"
#include "export/RenderResources.h"
#include "support/LargePictures.h"

#include <QTemporaryDir>
#include <QtConcurrentRun>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

CanvasElement pictureElement(const QString& file, QPointF centre, QSizeF size) {
    CanvasElement element(CanvasElement::ElementType::image, centre, size, QStringLiteral("Picture"));
    element.assetURL = QUrl::fromLocalFile(file);
    return element;
}

} // namespace

TEST(LargePictureExport, EveryExportDrawsALargePhotoAsItIsScaledIntoItsElement) {
    LargePictures& pictures = LargePictures::shared();
    const QSizeF canvas(400, 300);
    const std::vector<CanvasElement> elements{pictureElement(pictures.photo(), {200, 150}, canvas)};
    // One cache for both sizes: the larger export must not be drawn from the smaller's picture.
    RenderResources resources;
    for (const double scale : {1.0, 4.0}) {
        SCOPED_TRACE(scale);
        const std::optional<QImage> still =
            CanvasImageRenderer::render(elements, Qt::white, canvas, scale, 0.0, &resources, nullptr);
        ASSERT_TRUE(still);
        const PictureDifference difference =
            pictureDifference(*still, pictures.photoScaled((canvas * scale).toSize()), 40);
        // Drawn from a picture decoded at half the size, the mean is 5.2 at 400 x 300 and 1.5 at
        // 1600 x 1200.
        EXPECT_LT(difference.mean, scale == 1.0 ? 2.5 : 1.0);
        EXPECT_LT(difference.shareOver, 0.03);

        // A movie frame draws the same.
        QImage frame(still->size(), QImage::Format_ARGB32_Premultiplied);
        CanvasVideoRenderer::drawFrame(frame, elements, Qt::white, canvas.width(), canvas.height(), 0.0,
                                       resources);
        EXPECT_EQ(frame, *still);
    }
    EXPECT_EQ(resources.unreadable(), QStringList());
}

TEST(LargePictureExport, APosterIsDrawnAndAPictureWiderThanAnExportIsNamedUnreadable) {
    LargePictures& pictures = LargePictures::shared();
    const QSizeF canvas(320, 160);
    const std::vector<CanvasElement> elements{pictureElement(pictures.poster(), {80, 80}, {160, 160}),
                                              pictureElement(pictures.tooWide(), {240, 80}, {160, 160})};
    RenderResources resources;
    const std::optional<QImage> still =
        CanvasImageRenderer::render(elements, Qt::white, canvas, 1.0, 0.0, &resources, nullptr);
    ASSERT_TRUE(still);
    for (int quadrant = 0; quadrant < 4; ++quadrant)
        EXPECT_TRUE(near(pixel(*still, quadrant % 2 ? 120 : 40, quadrant / 2 ? 120 : 40),
                         QColor(LargePictures::posterColor(quadrant)), 2))
            << "quadrant " << quadrant;
    EXPECT_EQ(resources.unreadable(), QStringList{pictures.tooWide()});
}

// Every drawing thread of an export draws from one decoding of each picture at each size: a
// large picture decoded by each thread at once held one decoding's memory per thread (the
// poster, decoded whole to be averaged down, 144 MB each).
TEST(LargePictureExport, EachPictureIsDecodedOncePerSizeForAllTheDrawingThreads) {
    LargePictures& pictures = LargePictures::shared();
    const QSizeF canvas(320, 240);
    const std::vector<CanvasElement> elements{pictureElement(pictures.photo(), {80, 60}, {160, 120}),
                                              pictureElement(pictures.poster(), {240, 120}, {120, 120})};
    const auto expectOneDecodingEach = [&](const ImageCache& cache) {
        for (const QString& path : {pictures.photo(), pictures.poster()}) {
            SCOPED_TRACE(path.toStdString());
            const std::vector<QSize> sizes = cache.decodedSizes(path);
            ASSERT_EQ(sizes.size(), 1u); // a still design draws each picture at one size
            EXPECT_EQ(cache.decodeCount(path, sizes.front()), 1);
            EXPECT_LT(sizes.front().width(), 400) << "decoded at the size drawn, not whole";
        }
    };
    QTemporaryDir dir;
    {
        SCOPED_TRACE("image sequence");
        const FrameExporter exporter([&](const MediaTime&) { return elements; }, canvas);
        FrameExporter::RunOptions options;
        options.workers = 6;
        options.pictures = std::make_shared<ImageCache>();
        const auto frames =
            exporter.exportFrameSequence(FrameExporter::Configuration(320, 240, 30.0f, ImageFormat::png),
                                         dir.filePath(QStringLiteral("frames")), QStringLiteral("frame"),
                                         MediaTime{0, 600}, MediaTime{220, 600}, {}, options);
        ASSERT_TRUE(frames.ok()) << frames.error().message.toStdString();
        EXPECT_EQ(frames.value().size(), 12);
        expectOneDecodingEach(*options.pictures);
    }
    {
        SCOPED_TRACE("movie");
        CanvasMovieWriter writer(TrackSnapshot{});
        writer.canvasElements = elements;
        writer.setTemporaryDirectory(dir.path());
        writer.setPipelineOptions(MoviePipelineOptions{6, 1, 0});
        const auto cache = std::make_shared<ImageCache>();
        writer.setImageCache(cache);
        CanvasMovieWriter::Configuration configuration;
        configuration.width = 320;
        configuration.height = 240;
        configuration.duration = 0.4;
        configuration.canvasWidth = canvas.width();
        configuration.canvasHeight = canvas.height();
        const ExportResult<QString> movie =
            QtConcurrent::run([&] { return writer.renderToVideo(configuration); }).result();
        ASSERT_TRUE(movie.ok()) << movie.error().message.toStdString();
        expectOneDecodingEach(*cache);
    }
}
