// The element view's moving parts: the drag shadow that springs in and out and falls
// straight down whatever the element's rotation, and the spinner of a loading picture.
#include "canvas_views/CanvasElementView.h"
#include "export/ElementPainter.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

CanvasElement whiteSquare(double rotation) {
    CanvasElement element(CanvasElement::ElementType::rectangle, QPointF(60, 60), QSizeF(40, 40),
                          QStringLiteral("Square"));
    element.color = Color::fromQColor(Qt::white);
    element.rotation = rotation;
    return element;
}

// The element's layers drawn on white, placed on the canvas.
QImage render(const CanvasElement& element, const ElementMedia& media, double shadowOpacity,
              double spinnerAngle = 0.0) {
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(elementToCanvasTransform(element));
    CanvasElementView::paintElementView(painter, element, media, false, false, shadowOpacity, nullptr,
                                        spinnerAngle);
    painter.end();
    return image;
}

// How dark the area is, summed over its pixels.
long darkness(const QImage& image, const QRect& area) {
    long sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += 255 - qGray(image.pixel(x, y));
    return sum;
}

} // namespace

TEST(ElementShadow, SpringRisesQuicklyBarelyOvershootsAndSettles) {
    EXPECT_EQ(CanvasElementView::shadowSpring(0), 0.0);
    EXPECT_EQ(CanvasElementView::shadowSpring(-1), 0.0);
    EXPECT_GT(CanvasElementView::shadowSpring(0.05), 0.5);
    EXPECT_LT(CanvasElementView::shadowSpring(0.05), 0.9);
    double peak = 0;
    double previous = 0;
    for (double t = 0.005; t <= 0.25; t += 0.005) {
        const double v = CanvasElementView::shadowSpring(t);
        if (t < 0.08) {
            EXPECT_GT(v, previous) << t; // rising while it comes in
        }
        previous = v;
        peak = std::max(peak, v);
    }
    EXPECT_GT(peak, 1.0);  // a spring with damping below 1 goes a little past
    EXPECT_LT(peak, 1.01); // and only a little at a damping fraction of 0.85
    EXPECT_NEAR(CanvasElementView::shadowSpring(0.25), 1.0, 1e-3);
}

TEST(ElementShadow, FadesInWhileDraggedAndOutAfterwards) {
    CanvasElementView view;
    view.setElement(whiteSquare(0));
    EXPECT_EQ(view.shadowOpacity(), 0.0);
    view.setDragging(true);
    EXPECT_LT(view.shadowOpacity(), CanvasElementView::shadowMaximumOpacity) << "the shadow did not fade in";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.shadowOpacity() == CanvasElementView::shadowMaximumOpacity; }));
    view.setDragging(false);
    EXPECT_GT(view.shadowOpacity(), 0.0) << "the shadow did not fade out";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.shadowOpacity() == 0.0; }));
}

// The shadow falls 2 points down the canvas: more of it shows below the element than above,
// and as much left as right, at every quarter turn of the element.
TEST(ElementShadow, FallsDownTheCanvasWhateverTheRotation) {
    const QRect below(45, 80, 30, 6), above(45, 34, 30, 6), left(34, 45, 6, 30), right(80, 45, 6, 30);
    for (double rotation : {0.0, 90.0, 180.0, 270.0, -90.0}) {
        const QImage image = render(whiteSquare(rotation), {}, CanvasElementView::shadowMaximumOpacity);
        const long down = darkness(image, below), up = darkness(image, above);
        const long l = darkness(image, left), r = darkness(image, right);
        EXPECT_GT(down, 0) << rotation;
        EXPECT_GT(down, 2 * up) << rotation << ": the shadow does not fall downwards";
        EXPECT_LE(std::abs(l - r), (l + r) / 10 + 30) << rotation << ": the shadow falls sideways";
    }
    // No shadow at rest.
    EXPECT_EQ(darkness(render(whiteSquare(0), {}, 0.0), below), 0);
}

TEST(ElementSpinner, TurnsWhileThePictureLoadsOnly) {
    CanvasElement picture =
        CanvasElement::image(QUrl::fromLocalFile(QStringLiteral("/nonexistent/p.png")),
                             QStringLiteral("Picture"), QPointF(60, 60), QSizeF(60, 60), 1.0);
    CanvasElementView view;
    view.setElement(picture);
    view.setMedia(ElementMedia::loading());
    EXPECT_TRUE(view.isSpinning());
    const double first = view.spinnerAngle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(view.spinnerAngle() - first) > 30; }))
        << "the spinner does not move";
    // Drawn turned: the open part of the ring lies elsewhere.
    EXPECT_NE(render(picture, ElementMedia::loading(), 0, 0),
              render(picture, ElementMedia::loading(), 0, 180));
    view.setMedia(ElementMedia::failed());
    EXPECT_FALSE(view.isSpinning());
    view.setMedia(ElementMedia::loading());
    EXPECT_TRUE(view.isSpinning());
    view.setElement(whiteSquare(0));
    EXPECT_FALSE(view.isSpinning()) << "a rectangle has no spinner";
}

// The shadow's outline is kept between drawings: it follows the element's kind and size, so
// drawing one element after another gives each its own shadow.
TEST(ElementShadow, FollowsEachElementsShapeAndSize) {
    CanvasElement square = whiteSquare(0);
    CanvasElement ellipse = square;
    ellipse.type = CanvasElement::ElementType::ellipse;
    CanvasElement wide = square;
    wide.size = QSizeF(80, 20);
    const double opacity = CanvasElementView::shadowMaximumOpacity;
    std::vector<QImage> first;
    for (const CanvasElement& e : {square, ellipse, wide})
        first.push_back(render(e, {}, opacity));
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[0], first[2]);
    // A square's shadow reaches its bottom corners; an ellipse's does not.
    const QRect corner(42, 80, 4, 4);
    EXPECT_GT(darkness(first[0], corner), 2 * darkness(first[1], corner));
    // The same drawings again, in another order, come out the same.
    EXPECT_EQ(render(wide, {}, opacity), first[2]);
    EXPECT_EQ(render(square, {}, opacity), first[0]);
    EXPECT_EQ(render(ellipse, {}, opacity), first[1]);
}
