/*
 * Draws canvas elements into QImages through the still and the movie renderer and judges the
 * result by pixel colours, by the bounding box of everything that is not background, and by log
 * lines. Stills come from renderStill, or straight from CanvasImageRenderer::render where a test
 * needs the log, its own render resources or a refused size; movie frames are drawn into an image
 * the test allocates. Some tests draw the same element both ways and demand equal images, so a
 * change to one drawing path must keep the other in step. Expected rectangles follow from an
 * element's position being its centre.
 */
#include "ExportTestSupport.h"
#include "export/CanvasImageRenderer.h"
#include "export/CanvasVideoRenderer.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Both the canvas background and the default that inkBounds ignores, so a white element would
// count as no ink.
const QColor white(255, 255, 255);
// The video placeholder's translucent grey over white.
const QColor placeholderGrey(217, 217, 217);

CanvasElement element(CanvasElement::ElementType type, QPointF position, QSizeF size,
                      Color color = Color::black()) {
    CanvasElement e(type, position, size, "E");
    e.color = color;
    return e;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
// After a failed render the caller goes on with a null image, for which inkBounds finds nothing.
// The log is dropped here, so tests that read it call render themselves.
QImage renderStill(const std::vector<CanvasElement>& elements, QSizeF canvas = {320, 240}, double scale = 1.0,
                   double time = 0.0) {
    QStringList log;
    const auto image = CanvasImageRenderer::render(elements, white, canvas, scale, time, nullptr, &log);
    EXPECT_TRUE(image.has_value());
    return image.value_or(QImage());
}

// The bounding box of every pixel that is not the background.
QRect inkBounds(const QImage& image, QColor background = white) {
    // Starts null, and uniting a null QRect with another gives the other one. The first inked
    // pixel therefore sets the bounds, and an image of pure background returns a null rect, which
    // callers test with isNull().
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!near(pixel(image, x, y), background, 8))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(CanvasImageRenderer, SizesAndBackground) {
    const QImage empty = renderStill({}, {1280, 720});
    EXPECT_EQ(empty.size(), QSize(1280, 720));
    EXPECT_EQ(empty.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(inkBounds(empty).isNull());
    EXPECT_EQ(renderStill({}, {1280, 720}, 0.5).size(), QSize(640, 360));
    // The pixel size is cut down, not rounded: 100.6 gives 100 columns, not 101.
    EXPECT_EQ(renderStill({}, {100.6, 50}).size(), QSize(100, 50));

    // NaN fails every comparison, so a plain "not above zero" test would let it through. 40000 x
    // 10 is only 400,000 pixels, fewer than the accepted 1280 x 720, so a limit on area alone
    // would not catch it. 30000 x 30000 would need 3.6 GB at four bytes a pixel.
    for (QSizeF absurd :
         {QSizeF(0, 100), QSizeF(-5, 100), QSizeF(100, std::numeric_limits<double>::infinity()),
          QSizeF(std::numeric_limits<double>::quiet_NaN(), 100), QSizeF(1e9, 1e9), QSizeF(40000, 10),
          QSizeF(30000, 30000)})
        EXPECT_FALSE(CanvasImageRenderer::render({}, white, absurd, 1.0, 0.0).has_value())
            << absurd.width() << "x" << absurd.height();
}

TEST(CanvasImageRenderer, ShapesWhereTheyBelongWithRotationAndOpacity) {
    const Color red{1, 0, 0, 1};
    // A 100x20 rectangle centred at (100, 80): its colour inside, background outside.
    QImage image = renderStill({element(CanvasElement::ElementType::rectangle, {100, 80}, {100, 20}, red)});
    // Left is 100 - 100 / 2 = 50 and top is 80 - 20 / 2 = 70. The edges fall on whole pixels, so
    // no blended border widens the box and it can be compared exactly.
    EXPECT_EQ(inkBounds(image), QRect(50, 70, 100, 20));
    EXPECT_TRUE(near(pixel(image, 100, 80), QColor(255, 0, 0)));
    EXPECT_TRUE(near(pixel(image, 100, 95), white));

    // Turned a quarter about its centre it stands upright.
    CanvasElement turned = element(CanvasElement::ElementType::rectangle, {100, 80}, {100, 20}, red);
    // Rotation is in degrees. The sides swap round the fixed centre: left becomes 100 - 10 = 90
    // and top 80 - 50 = 30.
    turned.rotation = 90;
    image = renderStill({turned});
    EXPECT_EQ(inkBounds(image), QRect(90, 30, 20, 100));

    // Half opacity over white.
    CanvasElement faded = element(CanvasElement::ElementType::ellipse, {160, 120}, {100, 100}, red);
    // Red stays 255, while green and blue become half of the white beneath, 127.5, so the check
    // allows one step for rounding.
    faded.opacity = 0.5;
    image = renderStill({faded});
    EXPECT_TRUE(near(pixel(image, 160, 120), QColor(255, 128, 128), 1))
        << pixel(image, 160, 120).name().toStdString();
    // An ellipse leaves its rectangle's corners alone.
    EXPECT_TRUE(near(pixel(image, 113, 73), white));

    // Later elements cover earlier ones.
    image = renderStill(
        {element(CanvasElement::ElementType::rectangle, {160, 120}, {50, 50}, red),
         element(CanvasElement::ElementType::rectangle, {160, 120}, {20, 20}, Color{0, 0, 1, 1})});
    // The blue square spans 150 to 170 and the red one 135 to 185, so x = 160 lies in both and x =
    // 140 in the red one only.
    EXPECT_TRUE(near(pixel(image, 160, 120), QColor(0, 0, 255)));
    EXPECT_TRUE(near(pixel(image, 140, 120), QColor(255, 0, 0)));
}

TEST(CanvasImageRenderer, ColoursGoThroughTheirSRGBComponents) {
    EXPECT_EQ(paintColor(Color{0.2, 0.5, 0.9, 1.0}), QColor::fromRgbF(0.2f, 0.5f, 0.9f, 1.0f));
    // Components outside 0 to 1 are clamped one by one: 1.4 becomes 1 and -0.2 becomes 0.
    EXPECT_EQ(paintColor(Color{1.4, -0.2, 0.5, 1.0}), QColor::fromRgbF(1.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(paintColor(Color{std::nan(""), 0, 0, 1}), QColor(0, 0, 0));
    // A colour without an sRGB form is drawn as opaque black, faded by the element's opacity.
    CanvasElement blank = element(CanvasElement::ElementType::rectangle, {160, 120}, {40, 40},
                                  Color{std::nan(""), 0.5, 0.5, 1});
    // Half of black over white is 128 in all three channels. Had only the NaN component been
    // zeroed, green and blue would come out near 191 and the check would fail.
    blank.opacity = 0.5;
    EXPECT_TRUE(near(pixel(renderStill({blank}), 160, 120), QColor(128, 128, 128), 1));
}

// One row of the alignment test: the value set on the text element, and the ending of the
// generated test's name.
struct AlignmentCase {
    TextAlignment alignment;
    const char* name;
};

class TextAlignmentBoxes : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(TextAlignmentBoxes, TextSitsInItsBoxCentredVertically) {
    CanvasElement text = element(CanvasElement::ElementType::text, {160, 120}, {200, 80});
    text.text = "Hello";
    text.fontSize = 24;
    text.textAlignment = GetParam().alignment;
    QStringList log;
    const auto image = CanvasImageRenderer::render({text}, white, {320, 240}, 1.0, 0.0, nullptr, &log);
    ASSERT_TRUE(image.has_value());
    const QRect ink = inkBounds(*image);
    ASSERT_FALSE(ink.isNull());
    // The element's box worked out from its centre: 160 - 200 / 2 = 60 and 120 - 80 / 2 = 80.
    const QRectF R(60, 80, 200, 80);
    // Glyphs sit a side bearing or so inside their box.
    switch (GetParam().alignment) {
    case TextAlignment::leading:
        EXPECT_NEAR(ink.left(), R.left(), 4);
        break;
    case TextAlignment::center:
        // QRect::right() is the last column inside, left + width - 1, so the outer edge needs + 1.
        // QRectF::right() in the trailing case is already the true edge, 260.
        EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, R.center().x(), 3);
        break;
    case TextAlignment::trailing:
        EXPECT_NEAR(ink.right() + 1, R.right(), 4);
        break;
    }
    // Centred vertically: the glyph box (ascent to descent) straddles the middle.
    EXPECT_LT(ink.top(), R.center().y());
    EXPECT_GT(ink.bottom(), R.center().y() - 8);
    EXPECT_NEAR((ink.top() + ink.bottom()) / 2.0, R.center().y(), 6);
    EXPECT_TRUE(log.contains("[CanvasImageRenderer] Text element content: 'Hello'"));
    EXPECT_TRUE(log.contains("[CanvasImageRenderer] Text element rect: (60.0, 80.0, 200.0, 80.0)"));
    // The logged text box is where the glyphs were drawn: it holds their ink, a line high.
    const QRegularExpression boxLine(QStringLiteral(
        R"(^\[CanvasImageRenderer\] Text intended at \(top-left of bounding box\): \(([-\d.]+), ([-\d.]+), ([-\d.]+), ([-\d.]+)\)$)"));
    const QStringList boxes = log.filter(boxLine);
    // Must stop the test here, since boxes.first() below needs an entry.
    ASSERT_EQ(boxes.size(), 1) << log.join('\n').toStdString();
    const QRegularExpressionMatch m = boxLine.match(boxes.first());
    const QRectF box(m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                     m.captured(4).toDouble());
    // The ink is measured in whole pixels and the log is rounded, so the box gets two pixels of
    // slack sideways and one above and below.
    EXPECT_TRUE(box.adjusted(-2, -1, 2, 1).contains(QRectF(ink))) << boxes.first().toStdString();
    // Both limits lie well under the element's own 200 x 80, so logging the element's rect in
    // place of the text's box would fail.
    EXPECT_LT(box.height(), 40);
    EXPECT_LT(box.width(), 100);
}

// The last argument turns each row into its test name suffix. gtest requires these to be unique
// and made of letters, digits and underscores, so a new row needs such a name.
INSTANTIATE_TEST_SUITE_P(Alignments, TextAlignmentBoxes,
                         ::testing::Values(AlignmentCase{TextAlignment::leading, "leading"},
                                           AlignmentCase{TextAlignment::center, "center"},
                                           AlignmentCase{TextAlignment::trailing, "trailing"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CanvasImageRenderer, LongTextWrapsAtItsWidthAndIsCutAtItsFrame) {
    struct Case {
        const char* name;
        QSizeF size;
        int minimumInkHeight; // several lines where the frame has room for them
    };
    // The first frame is 20 pixels high, so only 10 pixels of ink are asked for. The second asks
    // for 50, which one line at font size 16 cannot reach, so it passes only if the text wraps.
    for (const Case& c : {Case{"tiny frame", {40, 20}, 10}, Case{"narrow tall frame", {70, 200}, 50}}) {
        SCOPED_TRACE(c.name);
        CanvasElement text = element(CanvasElement::ElementType::text, {160, 120}, c.size);
        text.text = "A rather long line of text";
        text.fontSize = 16;
        text.textAlignment = TextAlignment::center;
        const QRect ink = inkBounds(renderStill({text}));
        // For the tiny frame this is (140, 110, 40, 20). toAlignedRect rounds outwards, so a
        // fractional edge would never cut off a pixel the frame touches.
        const QRect frame =
            QRectF(QPointF(160, 120) - QPointF(c.size.width(), c.size.height()) / 2, c.size).toAlignedRect();
        ASSERT_FALSE(ink.isNull());
        EXPECT_TRUE(frame.contains(ink))
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        EXPECT_GE(ink.height(), c.minimumInkHeight);
    }
}

TEST(CanvasImageRenderer, PicturesCoverTheirElementAndMissingOnesShowThePlaceholder) {
    QTemporaryDir dir;
    // Four bands of ten columns: green, red, blue, yellow. Drawn to cover a 2:1 element the
    // 4:1 picture loses its outer bands.
    QImage picture(40, 10, QImage::Format_RGB32);
    const QRgb bands[] = {qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 10; ++y)
            picture.setPixel(x, y, bands[x / 10]);
    // PNG is lossless, so the bands read back with their exact colours.
    const QString path = dir.filePath("bands.png");
    ASSERT_TRUE(picture.save(path));

    CanvasElement image = element(CanvasElement::ElementType::image, {160, 120}, {100, 50});
    image.assetURL = QUrl::fromLocalFile(path);
    QStringList log;
    auto drawn = CanvasImageRenderer::render({image}, white, {320, 240}, 1.0, 0.0, nullptr, &log);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(inkBounds(*drawn), QRect(110, 95, 100, 50));
    // Covering scales by the larger ratio, max(100 / 40, 50 / 10) = 5, which makes the picture 200
    // x 50 and cuts 50 pixels from each side. Red then fills x from 110 to 160 and blue from 160
    // to 210.
    EXPECT_TRUE(near(pixel(*drawn, 125, 120), QColor(255, 0, 0), 4));
    EXPECT_TRUE(near(pixel(*drawn, 195, 120), QColor(0, 0, 255), 4));
    // The wide tolerance of 60 also rules out near shades of the outer bands, such as those left
    // by smoothing at the cut edges.
    for (int x = 110; x < 210; ++x) {
        EXPECT_FALSE(near(pixel(*drawn, x, 120), QColor(0, 255, 0), 60)) << x;
        EXPECT_FALSE(near(pixel(*drawn, x, 120), QColor(255, 255, 0), 60)) << x;
    }
    EXPECT_TRUE(
        log.contains(QStringLiteral("[CanvasImageRenderer] Drew image from: %1 intended for canvas rect: "
                                    "(110.0, 95.0, 100.0, 50.0)")
                         .arg(path)));

    // A picture that cannot be read shows the grey picture symbol inside the element, the
    // same in a still and in a movie frame.
    CanvasElement missing = image;
    // This file is never created, so loading it fails although the URL is a valid local one.
    missing.assetURL = QUrl::fromLocalFile(dir.filePath("gone.png"));
    CanvasElement web = image;
    web.assetURL = QUrl("https://example.com/a.png");
    CanvasElement none = image;
    none.assetURL.reset();
    for (const CanvasElement& e : {missing, web, none}) {
        SCOPED_TRACE(e.assetURL ? e.assetURL->toString().toStdString() : "no file");
        // Cleared on each pass, so after the loop the log holds only the last element's lines. The
        // "nil" check below therefore depends on none staying last in the list.
        log.clear();
        drawn = CanvasImageRenderer::render({e}, white, {320, 240}, 1.0, 0.0, nullptr, &log);
        ASSERT_TRUE(drawn.has_value());
        const QRect ink = inkBounds(*drawn);
        EXPECT_FALSE(ink.isNull());
        EXPECT_TRUE(QRect(110, 95, 100, 50).contains(ink));
        EXPECT_EQ(pixel(*drawn, 160, 120).red(), pixel(*drawn, 160, 120).blue()); // grey, no colour

        // QImage's == compares the format too, so this must match what render returns. The pixels
        // start uninitialised, so equality also requires drawFrame to paint the whole background.
        QImage frame(320, 240, QImage::Format_ARGB32_Premultiplied);
        RenderResources resources;
        CanvasVideoRenderer::drawFrame(frame, {e}, white, 320, 240, 0.0, resources);
        EXPECT_EQ(frame, *drawn);
    }
    EXPECT_TRUE(log.contains("[CanvasImageRenderer] Image element has no valid file assetURL: nil"));
    log.clear();
    CanvasImageRenderer::render({missing}, white, {320, 240}, 1.0, 0.0, nullptr, &log);
    EXPECT_TRUE(log.contains(
        QStringLiteral("[CanvasImageRenderer] Failed to load image from: %1").arg(dir.filePath("gone.png"))));
}

TEST(CanvasImageRenderer, VideoElementsShowTheExactFrameOfTheClip) {
    // The clip's frames are 4:3; the element is 2:1, so the frame covers it and is cut.
    CanvasElement video = element(CanvasElement::ElementType::video, {160, 120}, {160, 80});
    video.assetURL = QUrl::fromLocalFile(solidColourClip());
    video.videoStartTime = 2.0;
    RenderResources resources;
    struct Case {
        double time;
        int frame; // past the clip's end: its last frame, as on the canvas
    };
    // The frame is (time - 2.0) * 30 rounded down and held within 0 to 59: 3.5 gives 1.5 s and
    // frame 45, 3.99 gives 59.7 and frame 59. Times before the start show frame 0. The times are
    // not in ascending order and share one RenderResources, so a frame kept from an earlier call
    // must not show up in a later one.
    for (const Case& c : {Case{0.0, 0}, Case{1.9, 0}, Case{2.0, 0}, Case{3.5, 45}, Case{2.5, 15},
                          Case{2.0 + 1.0 / 30, 1}, Case{3.99, 59}, Case{4.0, 59}, Case{10.0, 59}}) {
        QStringList log;
        const auto image =
            CanvasImageRenderer::render({video}, white, {320, 240}, 1.0, c.time, &resources, &log);
        ASSERT_TRUE(image.has_value());
        const QColor centre = pixel(*image, 160, 120);
        EXPECT_EQ(frameIndexOfColour(centre), c.frame) << c.time << " " << centre.name().toStdString();
        EXPECT_EQ(inkBounds(*image), QRect(80, 80, 160, 80)) << c.time;
        EXPECT_TRUE(near(pixel(*image, 70, 50), white)) << c.time; // outside the element
    }
    // Without a file: the placeholder.
    video.assetURL.reset();
    EXPECT_TRUE(near(pixel(renderStill({video}), 85, 85), placeholderGrey, 2));

    // The log line names clip time, timeline time and start.
    video.assetURL = QUrl::fromLocalFile(solidColourClip());
    QStringList log;
    // Timeline 1.0 lies before the start at 2.0, so the clip time of -1.0 is held at 0.0, and that
    // is what the log must show.
    CanvasImageRenderer::render({video}, white, {320, 240}, 1.0, 1.0, &resources, &log);
    EXPECT_TRUE(
        log.contains(QStringLiteral("[CanvasImageRenderer] Drew video frame from: %1 at video time: 0.0 "
                                    "(timeline: 1.0, start: 2.0)")
                         .arg(solidColourClip())));

    // A frame with a picture in it is cut, not squeezed: of three bands only the middle one
    // shows in a wide element, in a still and in a movie frame alike.
    CanvasElement banded = element(CanvasElement::ElementType::video, {160, 120}, {200, 50});
    banded.assetURL = QUrl::fromLocalFile(bandedClip());
    const QImage still = renderStill({banded});
    QImage frame(320, 240, QImage::Format_ARGB32_Premultiplied);
    CanvasVideoRenderer::drawFrame(frame, {banded}, white, 320, 240, 0.0, resources);
    EXPECT_EQ(frame, still);
    EXPECT_EQ(inkBounds(still), QRect(60, 95, 200, 50));
    // The element covers rows 95 to 144 and the samples run from 96 to 140, so a squeezed frame
    // would show an outer band near the ends.
    for (int y = 96; y < 144; y += 4)
        EXPECT_TRUE(near(pixel(still, 160, y), QColor(0, 255, 0), 12))
            << y << " " << pixel(still, 160, y).name().toStdString();
}

TEST(CanvasVideoRenderer, FitsTheCanvasIntoTheMovieAndScalesEverything) {
    auto f = CanvasVideoRenderer::fit(1920, 1080, 1280, 720);
    EXPECT_DOUBLE_EQ(f.scale, 1.5);
    EXPECT_DOUBLE_EQ(f.offsetX, 0);
    EXPECT_DOUBLE_EQ(f.offsetY, 0);
    // The smaller ratio wins, min(1.92, 1.08), so the whole canvas stays visible. It becomes 1080
    // wide, leaving (1920 - 1080) / 2 = 420 on each side.
    f = CanvasVideoRenderer::fit(1920, 1080, 1000, 1000);
    EXPECT_DOUBLE_EQ(f.scale, 1.08);
    EXPECT_DOUBLE_EQ(f.offsetX, 420);
    EXPECT_DOUBLE_EQ(f.offsetY, 0);

    // (640, 360) 100x50 on 1280x720 into 192x108 (scale 0.15): R = (88.5, 50.25, 15, 7.5).
    QImage frame(192, 108, QImage::Format_ARGB32_Premultiplied);
    RenderResources resources;
    CanvasVideoRenderer::drawFrame(
        frame, {element(CanvasElement::ElementType::rectangle, {640, 360}, {100, 50}, Color{1, 0, 0, 1})},
        white, 1280, 720, 0.0, resources);
    // The edges cut through pixels: 88.5 to 103.5 touches columns 88 to 103, and 50.25 to 57.75
    // touches rows 50 to 57. Partly covered pixels count as ink, hence 16 x 8.
    EXPECT_EQ(inkBounds(frame), QRect(88, 50, 16, 8));
    EXPECT_TRUE(near(pixel(frame, 95, 54), QColor(255, 0, 0)));

    // A square canvas leaves background bands left and right.
    QImage banded(192, 108, QImage::Format_ARGB32_Premultiplied);
    CanvasVideoRenderer::drawFrame(
        banded, {element(CanvasElement::ElementType::rectangle, {50, 50}, {100, 100}, Color{0, 0, 1, 1})},
        white, 100, 100, 0.0, resources);
    // The element fills its canvas: scale 108 / 100 = 1.08, offset (192 - 108) / 2 = 42.
    EXPECT_EQ(inkBounds(banded), QRect(42, 0, 108, 108));

    // Text scales with the frame: font size 20 at scale 1.5 draws like 30 at scale 1.
    CanvasElement text = element(CanvasElement::ElementType::text, {100, 60}, {160, 60});
    text.text = "Type";
    text.fontSize = 20;
    QImage scaled(300, 180, QImage::Format_ARGB32_Premultiplied);
    CanvasVideoRenderer::drawFrame(scaled, {text}, white, 200, 120, 0.0, resources);
    CanvasElement big = text;
    big.fontSize = 30;
    // Position and size take the same factor of 1.5 as the font, so both texts should land on the
    // same pixels.
    big.position = {150, 90};
    big.size = {240, 90};
    const QImage reference = renderStill({big}, {300, 180});
    const QRect a = inkBounds(scaled), b = inkBounds(reference);
    // Glyphs laid out at size 20 and scaled up need not match those of size 30 exactly, so one
    // pixel of difference is allowed.
    EXPECT_LE(std::abs(a.height() - b.height()), 1);
    EXPECT_LE(std::abs(a.width() - b.width()), 1);
    EXPECT_LE(std::abs(a.left() - b.left()), 1);
}

TEST(CanvasVideoRenderer, DrawElementLeavesThePainterAsItFoundIt) {
    QImage frame(100, 100, QImage::Format_ARGB32_Premultiplied);
    frame.fill(white);
    // Declared after the frame so that it is destroyed first; a QPainter must not outlive the
    // image it paints on.
    QPainter painter(&frame);
    // Not the default of 1, so resetting the opacity instead of restoring it would be noticed. The
    // element's own rotation and opacity differ from the painter's, so leaving either behind would
    // show as well.
    painter.setOpacity(0.7);
    const QTransform before = painter.transform();
    CanvasElement e = element(CanvasElement::ElementType::rectangle, {50, 50}, {10, 10});
    e.rotation = 33;
    e.opacity = 0.2;
    RenderResources resources;
    CanvasVideoRenderer::drawElement(e, painter, 1.0, 0, 0, 0.0, resources);
    EXPECT_EQ(painter.transform(), before);
    EXPECT_DOUBLE_EQ(painter.opacity(), 0.7);
}

} // namespace
