// Pure geometry of the canvas building blocks: rounded corners, grid lines, handle resizing.
#include "canvas_views/GridBackground.h"
#include "canvas_views/SelectionOverlay.h"
#include "symbols/RoundedCorner.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;
using Pos = ResizeHandle::Position;

namespace {

// Area inside a path, sampled on a fine grid (fill rule of QPainterPath::contains).
int coveredSamples(const QPainterPath& path, const QRectF& bounds) {
    // Samples sit at the centres of half-unit cells, so one unit of area counts as 4 and a 100 x
    // 50 rectangle as 20000. The 0.25 offset keeps them off whole-number edges, where contains()
    // could go either way.
    int n = 0;
    for (double y = bounds.top() + 0.25; y < bounds.bottom(); y += 0.5)
        for (double x = bounds.left() + 0.25; x < bounds.right(); x += 0.5)
            n += path.contains(QPointF(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(RectCorner, SetOperations) {
    // The values are bits that add up: 5 is 1 + 4. The outer parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ((RectCorner{RectCorner::topLeft(), RectCorner::bottomRight()}).rawValue, 5);
    RectCorner c;
    EXPECT_TRUE(c.isEmpty());
    c.insert(RectCorner::topRight());
    c.insert(RectCorner::bottomLeft());
    EXPECT_EQ(c.rawValue, 10);
    EXPECT_TRUE(c.contains(RectCorner::topRight()));
    EXPECT_FALSE(c.contains(RectCorner::topLeft()));
    EXPECT_TRUE(c.isSubset(RectCorner::allCorners()));
    EXPECT_TRUE(RectCorner::allCorners().isSuperset(c));
    // Flips membership against the full set: 10 xor 15 leaves 5, the two corners that c lacks.
    EXPECT_EQ(c.symmetricDifference(RectCorner::allCorners()).rawValue, 5);
    EXPECT_EQ(c.intersection(RectCorner::topRight()).rawValue, 2);
    // Taking bit 2 out of 10 leaves 8, which is the bottom-left corner alone.
    c.remove(RectCorner::topRight());
    EXPECT_EQ(c, RectCorner::bottomLeft());
}

TEST(RoundedCorner, OutlinesMatchPlainAndRoundedRectangles) {
    const QRectF rect(0, 0, 100, 50);
    // Two units wider on each side than the shape, so that an outline spilling over the rectangle
    // is counted too.
    const QRectF probe = rect.adjusted(-2, -2, 2, 2);

    // A radius without any chosen corner must have no effect, so the match with the plain
    // rectangle is exact.
    const QPainterPath none = RoundedCorner{10, RectCorner()}.path(rect);
    QPainterPath plain;
    plain.addRect(rect);
    EXPECT_EQ(coveredSamples(none, probe), coveredSamples(plain, probe));
    EXPECT_EQ(none.boundingRect(), rect);

    const QPainterPath all = RoundedCorner{10, RectCorner::allCorners()}.path(rect);
    QPainterPath rounded;
    rounded.addRoundedRect(rect, 10, 10);
    // Curves may be approximated differently, so 8 samples, or 2 units of area, are allowed. Four
    // square corners would add about 86 units, or 343 samples, and still be noticed.
    EXPECT_NEAR(coveredSamples(all, probe), coveredSamples(rounded, probe), 8);
    // A corner point is cut off; the middle of each edge is inside.
    EXPECT_FALSE(all.contains(QPointF(1, 1)));
    EXPECT_FALSE(all.contains(QPointF(99, 49)));
    EXPECT_TRUE(all.contains(QPointF(50, 1)));

    // Mixed corners: the same kind of point one unit inside the rectangle must be cut off at the
    // top and kept at the bottom.
    const QPainterPath top =
        RoundedCorner{10, RectCorner{RectCorner::topLeft(), RectCorner::topRight()}}.path(rect);
    EXPECT_FALSE(top.contains(QPointF(1, 1)));
    EXPECT_FALSE(top.contains(QPointF(99, 1)));
    EXPECT_TRUE(top.contains(QPointF(1, 49)));
    EXPECT_TRUE(top.contains(QPointF(99, 49)));
    // The arc of the top-right corner bulges outwards, through the 45-degree point.
    const double d = 10 - 10 / std::sqrt(2.0);
    // d is about 2.93, which puts the arc's middle at (97.07, 2.93). The point at (96.77, 3.23)
    // lies just within it and (97.57, 2.43) just beyond; an arc curving inwards would leave the
    // first one out.
    EXPECT_TRUE(top.contains(QPointF(100 - d - 0.3, d + 0.3)));
    EXPECT_FALSE(top.contains(QPointF(100 - d + 0.5, d - 0.5)));
}

TEST(GridBackground, LineSetsFollowTheArea) {
    struct Case {
        double w, h, g;
        std::size_t nv, nh, majorV, majorH;
        double lastV, lastH;
    };
    // Lines start at 0, so 1280 at a spacing of 20 gives 64 steps and 65 lines. Every fifth is
    // major: 1280 / 100 gives 12 whole steps and 13 lines. When the spacing does not divide the
    // side, the last line falls short of the edge, as 990 does for 1000 at 30.
    const Case cases[] = {
        {1280, 720, 20, 65, 37, 13, 8, 1280, 720},
        {1000, 500, 30, 34, 17, 7, 4, 990, 480},
        {1000, 480, 40, 26, 13, 6, 3, 1000, 480},
    };
    for (const Case& c : cases) {
        const auto v = GridBackground::linePositions(c.w, c.g);
        const auto h = GridBackground::linePositions(c.h, c.g);
        // The sizes are asserted first because front() and back() on an empty vector are
        // undefined.
        ASSERT_EQ(v.size(), c.nv) << c.w << "/" << c.g;
        ASSERT_EQ(h.size(), c.nh);
        EXPECT_EQ(v.front(), 0.0);
        EXPECT_EQ(v.back(), c.lastV);
        EXPECT_EQ(h.back(), c.lastH);
        EXPECT_EQ(GridBackground::majorLinePositions(c.w, c.g, 5).size(), c.majorV);
        EXPECT_EQ(GridBackground::majorLinePositions(c.h, c.g, 5).size(), c.majorH);
    }
    EXPECT_EQ(GridBackground::majorLinePositions(1280, 20, 5)[1], 100.0);
    // A spacing that is zero, negative or not a number draws no lines (and never hangs).
    for (double bad : {0.0, -5.0, std::nan(""), double(INFINITY), 1e-300})
        EXPECT_TRUE(GridBackground::linePositions(1280, bad).empty()) << bad;
    // A major interval of 0 gives no major lines either, although the spacing of 20 is valid.
    EXPECT_TRUE(GridBackground::majorLinePositions(1280, 20, 0).empty());
}

TEST(GridBackground, PaintsBackgroundGridAndCentreCross) {
    auto render = [](const GridBackground& grid) {
        QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        grid.paint(p, QSizeF(200, 100));
        return img;
    };
    GridBackground grid;
    grid.gridSize = 20;
    grid.gridColor = Color::rgba(1, 0, 0, 1);
    grid.canvasBackgroundColor = Color::rgba(0, 0, 1, 1);
    // The black fill under the grid makes an unpainted pixel differ from the blue background
    // expected here.
    const QImage on = render(grid);
    EXPECT_EQ(on.pixelColor(10, 10), QColor(0, 0, 255)); // background between lines
    EXPECT_GT(on.pixelColor(20, 10).red(), 100);         // a minor vertical line at x = 20
    EXPECT_LT(on.pixelColor(20, 10).blue(), 255);

    // The cross is probed with the grid off, since x = 100 is also a multiple of the spacing of 20
    // and a grid line there would hide its absence.
    grid.showGrid = false;
    const QImage off = render(grid);
    EXPECT_EQ(off.pixelColor(20, 10), QColor(0, 0, 255));
    EXPECT_NE(off.pixelColor(100, 10), QColor(0, 0, 255)); // the centre cross stays
    EXPECT_NE(off.pixelColor(10, 50), QColor(0, 0, 255));

    grid.showGrid = true;
    // Preview overrides both showGrid and the background colour: a gap, a grid line and the centre
    // must all be plain white.
    grid.isPreviewMode = true;
    const QImage preview = render(grid);
    for (QPoint p : {QPoint(10, 10), QPoint(20, 10), QPoint(100, 50)})
        EXPECT_EQ(preview.pixelColor(p), QColor(Qt::white));
}

TEST(SelectionOverlay, HandlesSitOutsideTheCorners) {
    const QSizeF s(100, 50);
    EXPECT_EQ(SelectionOverlay::handleCenter(Pos::topLeft, s), QPointF(-7, -7));
    EXPECT_EQ(SelectionOverlay::handleCenter(Pos::bottomRight, s), QPointF(107, 57));
    // The 14 x 14 hit area touches the element's corner at (100, 0) from outside, which puts its
    // centre 7 away in each direction.
    EXPECT_EQ(SelectionOverlay::handleHitRect(Pos::topRight, s), QRectF(100, -14, 14, 14));
    EXPECT_EQ(SelectionOverlay::handleAt(QPointF(-3, -3), s), Pos::topLeft);
    EXPECT_EQ(SelectionOverlay::handleAt(QPointF(103, 53), s), Pos::bottomRight);
    EXPECT_FALSE(SelectionOverlay::handleAt(QPointF(50, 25), s).has_value());
}

TEST(SelectionOverlay, ResizeStepTable) {
    struct Case {
        Pos pos;
        QSizeF start;
        QPointF t;
        bool locked;
        QSizeF expected;
    };
    // Left corners subtract the x translation and top corners the y, and each side stops at 20:
    // dragging the top left by 90 leaves 10, raised to 20. When locked, the side that moved
    // further leads: (40, 5) on 200 x 100 gives width 240 and height 120. At the minimum the
    // shorter side becomes 20 and the longer follows the ratio.
    const Case cases[] = {
        {Pos::bottomRight, {100, 50}, {30, 10}, false, {130, 60}},
        {Pos::topLeft, {100, 50}, {90, 0}, false, {20, 50}},
        {Pos::topRight, {100, 50}, {10, 10}, false, {110, 40}},
        {Pos::bottomLeft, {100, 50}, {-10, -40}, false, {110, 20}},
        {Pos::bottomRight, {200, 100}, {40, 5}, true, {240, 120}},
        {Pos::bottomRight, {200, 100}, {5, 40}, true, {280, 140}},
        {Pos::bottomRight, {200, 100}, {20, 20}, true, {240, 120}}, // tie: the height leads
        {Pos::bottomRight, {200, 100}, {-1000, -900}, true, {40, 20}},
        {Pos::bottomRight, {100, 200}, {-1000, -900}, true, {20, 40}},
        {Pos::bottomRight, {100, 200}, {-900, -1000}, true, {20, 40}},
        // A start size with a zero side has no ratio to keep.
        {Pos::bottomRight, {100, 0}, {10, 30}, true, {110, 30}},
    };
    for (const Case& c : cases) {
        const QSizeF got = SelectionOverlay::resizedSize(c.pos, c.start, c.t, c.locked);
        EXPECT_NEAR(got.width(), c.expected.width(), 1e-9) << c.start.width() << "x" << c.start.height();
        EXPECT_NEAR(got.height(), c.expected.height(), 1e-9) << c.start.width() << "x" << c.start.height();
    }
    // A translation that is not a number falls to the minimum width of 20 instead of spreading
    // into the size; the height is unaffected.
    const QSizeF nan = SelectionOverlay::resizedSize(Pos::bottomRight, {100, 50}, {NAN, 0}, false);
    EXPECT_EQ(nan, QSizeF(20, 50));
}

TEST(SelectionOverlay, StartSizeIsKeptForTheWholeDrag) {
    SelectionOverlay overlay;
    EXPECT_EQ(overlay.beginOrContinue({100, 50}), QSizeF(100, 50));
    // The element has grown meanwhile; the drag still computes from its start.
    EXPECT_EQ(overlay.beginOrContinue({130, 60}), QSizeF(100, 50));
    // Without this call the next drag would go on computing from the old 100 x 50.
    overlay.endDrag();
    EXPECT_EQ(overlay.beginOrContinue({130, 60}), QSizeF(130, 60));
}
