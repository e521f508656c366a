// What the canvas surface shows is what an export draws: one small design of every element
// kind (turned shapes, faded ellipses, wrapped and turned text, a picture and a video frame
// that must be cut to their element) drawn by the editor's canvas surface at zoom 1 and 1.25,
// and by the still renderer and the movie frame renderer at the same scale.
#include "ExportTestSupport.h"
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvasController.h"
#include "canvas/EditorFixture.h"
#include "canvas/EditorSettings.h"
#include "canvas_views/VideoFrameView.h"
#include "document/ProjectData.h"
#include "export/CanvasImageRenderer.h"
#include "export/CanvasVideoRenderer.h"
#include "support/LargePictures.h"
#include "support/Screenshot.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

constexpr QSizeF canvasSize(320, 240);

CanvasElement shape(CanvasElement::ElementType type, QPointF centre, QSizeF size, Color color) {
    CanvasElement e(type, centre, size, QStringLiteral("Shape"));
    e.color = color;
    return e;
}

CanvasElement text(const QString& content, QPointF centre, QSizeF size, double fontSize) {
    CanvasElement e(CanvasElement::ElementType::text, centre, size, QStringLiteral("Text"));
    e.text = content;
    e.fontSize = fontSize;
    e.color = Color::rgba(0.1, 0.1, 0.3);
    e.textAlignment = TextAlignment::center;
    return e;
}

// A square picture in four coloured quarters, for a wide element to cut.
QString quarteredPicture(const QTemporaryDir& dir) {
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(qRgb(250, 200, 0));
    QPainter painter(&picture);
    painter.fillRect(0, 0, 20, 20, QColor(200, 0, 120));
    painter.fillRect(20, 20, 20, 20, QColor(0, 150, 100));
    painter.fillRect(20, 0, 20, 20, QColor(30, 30, 30));
    painter.end();
    const QString path = dir.filePath(QStringLiteral("quarters.png"));
    return picture.save(path) ? path : QString();
}

std::vector<CanvasElement> design(const QString& picture, const QString& clip) {
    CanvasElement turned =
        shape(CanvasElement::ElementType::rectangle, {70, 55}, {90, 40}, Color::rgba(0.9, 0.2, 0.1));
    turned.rotation = 30;
    CanvasElement faded =
        shape(CanvasElement::ElementType::ellipse, {225, 60}, {110, 70}, Color::rgba(0.1, 0.4, 0.9));
    faded.opacity = 0.5;
    faded.rotation = -15;
    CanvasElement wrapped =
        text(QStringLiteral("Wrapped words across several lines of text"), {85, 150}, {120, 80}, 15);
    CanvasElement turnedText = text(QStringLiteral("Turned"), {235, 145}, {120, 40}, 22);
    turnedText.rotation = -20;
    CanvasElement image(CanvasElement::ElementType::image, {70, 212}, {100, 30}, QStringLiteral("Picture"));
    image.assetURL = QUrl::fromLocalFile(picture);
    image.opacity = 0.8;
    CanvasElement video = CanvasElement::video(QUrl::fromLocalFile(clip), QStringLiteral("Clip"), {230, 208},
                                               {120, 40}, 1.0, 1.0, 0.0, 10.0f);
    video.rotation = 8;
    // A faded ellipse over the turned rectangle's corner, so that blending agrees too.
    CanvasElement over =
        shape(CanvasElement::ElementType::ellipse, {105, 75}, {40, 40}, Color::rgba(0.2, 0.8, 0.3));
    over.opacity = 0.6;
    return {turned, faded, wrapped, turnedText, image, video, over};
}

// The editor's canvas surface showing a design, offscreen.
struct ShownCanvas {
    DesignCanvasController controller;
    CanvasSurface surface{controller};

    ShownCanvas(EditorSurroundings& editor, const std::vector<CanvasElement>& elements)
        : controller(editor.appState, editor.scheduler, editor.dialogs) {
        ProjectData data;
        data.elements = elements;
        data.canvasWidth = canvasSize.width();
        data.canvasHeight = canvasSize.height();
        controller.applyProjectData(data);
        // The grid is the editor's alone (set from the settings as the editor opens).
        controller.setShowGrid(false);
        surface.show();
    }

    // The canvas as the surface paints it, without the overlays (zoom badge, drawing preview).
    QImage canvas() {
        const QPointF corner = surface.widgetPointOf(QPointF(0, 0));
        EXPECT_EQ(corner, corner.toPoint()) << "the canvas does not start on a whole pixel";
        QImage shown(surface.size(), QImage::Format_ARGB32_Premultiplied);
        surface.render(&shown, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return shown.copy(
            QRect(corner.toPoint(), *CanvasImageRenderer::pixelSize(canvasSize, controller.zoom())));
    }
};

struct Difference {
    int compared = 0; // pixels compared
    int pixels = 0;   // pixels that differ at all
    int largest = 0;  // the largest difference of one channel
};

int channelDifference(QColor p, QColor q) {
    return std::max(
        {std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
}

// a against b wherever the empty canvas (bare) shows nothing but what an empty export does.
Difference compare(const QImage& a, const QImage& b, const QImage& bare, const QImage& empty) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (channelDifference(pixel(bare, x, y), pixel(empty, x, y)) > 0)
                continue;
            const int most = channelDifference(pixel(a, x, y), pixel(b, x, y));
            ++d.compared;
            d.pixels += most > 0 ? 1 : 0;
            d.largest = std::max(d.largest, most);
        }
    return d;
}

class CanvasAndExportAgree : public ::testing::Test, protected EditorSurroundings {
protected:
    QTemporaryDir dir;
};

TEST_F(CanvasAndExportAgree, TheCanvasSurfaceAndEveryExportDrawTheSamePixels) {
    const QString picture = quarteredPicture(dir);
    const QString clip = bandedClip();
    ASSERT_FALSE(picture.isEmpty() || clip.isEmpty());
    const std::vector<CanvasElement> elements = design(picture, clip);

    // The editor draws marks of its own on the canvas (its boundary, the centre guides): an
    // empty canvas shows where they lie, and only pixels free of them are compared.
    ShownCanvas shown(*this, elements);
    ShownCanvas bare(*this, {});
    CanvasSurface& surface = shown.surface;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    // The canvas shows the picture and the clip's frame once they have been read.
    CanvasElementView* imageView = surface.elementView(elements[4].id);
    CanvasElementView* videoView = surface.elementView(elements[5].id);
    ASSERT_TRUE(imageView && videoView);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return imageView->media().state == ElementMedia::State::loaded; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const VideoFrameView* frame = videoView->videoFrameView();
            return frame && frame->frameProvider()->pendingRequestCount() == 0 &&
                   !frame->frameProvider()->isLoading() && !frame->frameProvider()->currentFrame().isNull();
        },
        20000));
    ASSERT_FALSE(shown.controller.showGrid());
    const QColor background = paintColor(EditorSettings().canvasBackgroundColor());

    // At zoom 1 and one zoom step in (1.25), where the canvas's corner falls on a whole pixel.
    for (int step = 0; step < 2; ++step) {
        if (step == 1) {
            shown.controller.zoomIn();
            bare.controller.zoomIn();
        }
        const double scale = shown.controller.zoom();
        SCOPED_TRACE(scale);
        const QImage canvas = shown.canvas();
        const QImage marks = bare.canvas();
        const QSize pixels = canvas.size();

        QStringList log;
        const std::optional<QImage> still =
            CanvasImageRenderer::render(elements, background, canvasSize, scale, 0.0, nullptr, &log);
        ASSERT_TRUE(still.has_value());
        QImage frame(pixels, QImage::Format_ARGB32_Premultiplied);
        RenderResources resources;
        CanvasVideoRenderer::drawFrame(frame, elements, background, canvasSize.width(), canvasSize.height(),
                                       0.0, resources);
        EXPECT_EQ(frame, *still);

        const std::optional<QImage> empty =
            CanvasImageRenderer::render({}, background, canvasSize, scale, 0.0, nullptr, &log);
        ASSERT_TRUE(empty.has_value());
        const Difference d = compare(canvas, *still, marks, *empty);
        EXPECT_LT(d.compared, pixels.width() * pixels.height());
        EXPECT_GT(d.compared, pixels.width() * pixels.height() * 94 / 100);
        if (scale == 1.0) {
            EXPECT_EQ(d.pixels, 0) << "largest channel difference " << d.largest;
        } else {
            // Scaled, the surface's whole-pixel shift of the canvas (it lies inside a padded
            // panel) rounds the anti-aliased coverage of turned edges a few levels apart; any
            // real difference of drawing is tens of levels over many pixels.
            EXPECT_LE(d.largest, 4);
            EXPECT_LT(d.pixels, d.compared / 500);
        }
        keepScreenshot(canvas, QStringLiteral("agreement-canvas-%1.png").arg(step));
        keepScreenshot(*still, QStringLiteral("agreement-export-%1.png").arg(step));
    }
}

// A 48-megapixel photo is read at the size the canvas shows it, and read again larger as the
// canvas zooms in: at zoom 1 the canvas shows what the export draws, pixel for pixel.
TEST_F(CanvasAndExportAgree, ALargePhotoShowsOnTheCanvasAsTheExportDrawsIt) {
    CanvasElement photo(CanvasElement::ElementType::image, {160, 120}, canvasSize, QStringLiteral("Photo"));
    photo.assetURL = QUrl::fromLocalFile(LargePictures::shared().photo());
    ShownCanvas shown(*this, {photo});
    ShownCanvas bare(*this, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.surface));
    CanvasElementView* view = shown.surface.elementView(photo.id);
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->media().state != ElementMedia::State::loading; }, 30000));
    ASSERT_EQ(view->media().state, ElementMedia::State::loaded);
    const QSize read = view->media().image.size();
    EXPECT_GE(read.width(), 320);
    EXPECT_LE(read.width(), 352);

    const QColor background = paintColor(EditorSettings().canvasBackgroundColor());
    const std::optional<QImage> still =
        CanvasImageRenderer::render({photo}, background, canvasSize, 1.0, 0.0, nullptr, nullptr);
    const std::optional<QImage> empty =
        CanvasImageRenderer::render({}, background, canvasSize, 1.0, 0.0, nullptr, nullptr);
    ASSERT_TRUE(still && empty);
    const Difference d = compare(shown.canvas(), *still, bare.canvas(), *empty);
    EXPECT_GT(d.compared, int(canvasSize.width() * canvasSize.height()) * 94 / 100);
    EXPECT_EQ(d.pixels, 0) << "largest channel difference " << d.largest;
    EXPECT_LT(pictureDifference(*still, LargePictures::shared().photoScaled(canvasSize.toSize()), 40).mean,
              2.5);

    // Zoomed in, the canvas shows a picture read for its new size.
    shown.controller.zoomIn();
    shown.controller.zoomIn();
    const double zoom = shown.controller.zoom();
    ASSERT_GT(zoom, 1.4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->media().image.width() >= 320 * zoom; }, 30000))
        << view->media().image.width() << " pixels wide at zoom " << zoom;
}

} // namespace
