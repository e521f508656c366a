// A project file may hold sizes the inspector never makes (it gives at most 5,000 points a
// side; the file reader keeps any finite size). An element of a billion points a side opens
// in the editor without holding the window: the event loop keeps turning while the file opens,
// the editor shows it and the element is selected, and the click shape of the element keeps
// to the part of the canvas that can be seen. Clicks where it shows select it, clicks beside
// its shape (turned or not) do not, and its size stays the file's.
#include "EditorFixture.h"

#include "canvas_views/CanvasElementView.h"
#include "support/EventLoopWait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace tavrello;
using namespace tavrello::test;

namespace {

constexpr double hugeSide = 1e9;

// One element record of the project file, as the editor writes it.
QByteArray elementRecord(const QUuid& id, const char* type, QPointF centre, QSizeF size, double rotation) {
    const auto number = [](double v) { return QByteArray::number(v, 'g', 17); };
    return QByteArray("{\"id\":\"") + id.toByteArray(QUuid::WithoutBraces) + "\",\"type\":\"" + type +
           "\",\"position\":\"" + number(centre.x()) + ',' + number(centre.y()) + "\",\"size\":\"" +
           number(size.width()) + ',' + number(size.height()) + "\",\"rotation\":" + number(rotation) +
           ",\"opacity\":1,\"color\":{\"r\":1,\"g\":0,\"b\":0,\"a\":1},\"text\":\"Huge\","
           "\"textAlignment\":\"center\",\"displayName\":\"Huge\",\"isAspectRatioLocked\":false}";
}

bool writeProject(const QString& path, const QByteArray& element) {
    const QByteArray bytes = "{\"elements\":[" + element +
                             "],\"tracks\":[],\"duration\":5,\"canvasWidth\":1280,\"canvasHeight\":720,"
                             "\"mediaAssets\":[],\"audioLayers\":[]}";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool isRed(QColor c) {
    return c.red() > 230 && c.green() < 30 && c.blue() < 30;
}

// A huge element and where it shows on the 1280 x 720 canvas: clicks (canvas points) that
// land on its tap area (on it, or within the 15-point margin around it) and clicks that land
// beside it; painted red where `red` lies, not where `notRed` lies.
struct HugeCase {
    const char* name;
    const char* type;
    QPointF centre;
    double rotation;
    std::vector<QPointF> hits;
    std::vector<QPointF> misses;
    std::optional<QPointF> red;
    std::optional<QPointF> notRed;
};

void PrintTo(const HugeCase& c, std::ostream* os) {
    *os << c.name;
}

const double half = hugeSide / 2;
const double diagonalHalf = hugeSide / std::sqrt(2.0);

// An element of a kind with its top-left corner at (400, 300).
HugeCase atCorner(const char* type) {
    HugeCase huge{type, type, {400 + half, 300 + half}, 0, {}, {}, {}, {}};
    huge.hits = {{600, 500}, {390, 290}};
    huge.misses = {{380, 280}, {300, 500}};
    return huge;
}

std::vector<HugeCase> hugeCases() {
    return {
        // Its top-left corner at (400, 300): the canvas shows its corner.
        {"Rectangle",
         "Rectangle",
         {400 + half, 300 + half},
         0,
         {{600, 500}, {1270, 710}, {390, 290}, {390, 600}},
         {{380, 280}, {300, 500}, {600, 200}, {100, 100}},
         QPointF(600, 500),
         QPointF(300, 500)},
        // Turned by 45 degrees about its centre, its top corner at (640, 300): a wedge opening
        // downwards, whose tap area reaches 15·√2 points above the corner.
        {"TurnedRectangle",
         "Rectangle",
         {640, 300 + diagonalHalf},
         45,
         {{640, 500}, {640, 290}, {400, 600}, {900, 600}},
         {{640, 270}, {520, 320}, {760, 320}, {300, 500}},
         QPointF(640, 500),
         QPointF(520, 320)},
        // Its top at (640, 300): the canvas shows the flattest part of its outline. Its tap area
        // is its frame and margin, as every element's.
        {"Ellipse",
         "Ellipse",
         {640, 300 + half},
         0,
         {{640, 500}, {640, 290}, {100, 600}},
         {{640, 280}, {100, 200}},
         QPointF(640, 500),
         QPointF(640, 200)},
        // Turned by 30 degrees, its centre far below the canvas: its edge crosses the canvas
        // slanting.
        {"TurnedEllipse",
         "Ellipse",
         {640 + half * std::sin(M_PI / 6), 360 + half * std::cos(M_PI / 6)},
         -30,
         {{640, 500}, {640, 370}},
         {{640, 330}, {300, 200}},
         QPointF(640, 500),
         QPointF(640, 250)},
        // The other kinds, placed as the rectangle (their text and placeholders lie far away).
        atCorner("Text"),
        atCorner("Image"),
        atCorner("Video"),
    };
}

class HugeElementTest : public EditorFixture, public ::testing::WithParamInterface<HugeCase> {
protected:
    QPoint windowPoint(QPointF canvas) const {
        return surface->mapTo(editor.get(), surface->widgetPointOf(canvas).toPoint());
    }
    void clickAt(QPointF canvas) const {
        QTest::mouseClick(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPoint(canvas));
    }
    // Counts the paint events a widget gets while it lives.
    struct PaintCount : QObject {
        explicit PaintCount(QWidget& widget) : watched(widget) { watched.installEventFilter(this); }
        ~PaintCount() override { watched.removeEventFilter(this); }
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
        QWidget& watched;
        int count = 0;
    };
};

// The window never waits more than a tenth of a second: the freeze was ten seconds and more,
// while opening and painting such a design takes a few milliseconds.
constexpr qint64 longestAllowedWait = 100;

TEST_P(HugeElementTest, OpensWithoutHoldingTheWindowAndTakesClicksWhereItShows) {
    const HugeCase& huge = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    openEditor({1600, 1200}, true);
    // A design of an ordinary element is opened before each opening of the huge one: what the
    // first opening of any design costs (the timeline, fonts) is not the huge element's, and
    // the huge one's view is made anew each time.
    const QString ordinaryPath = folder.filePath(QStringLiteral("Ordinary.quennet"));
    ASSERT_TRUE(writeProject(
        ordinaryPath, elementRecord(QUuid::createUuid(), huge.type, {200, 200}, {100, 100}, huge.rotation)));
    const QString path = folder.filePath(QStringLiteral("Huge.quennet"));
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(
        writeProject(path, elementRecord(id, huge.type, huge.centre, {hugeSide, hugeSide}, huge.rotation)));

    qint64 ordinaryWait = 0;
    bool painted = false;
    const qint64 openWait = leastOfThree(longestAllowedWait, [&] {
        ordinaryWait = longestWait([&] { c->openProject(ordinaryPath); });
        // The window repaints the canvas in the turns after the opening.
        PaintCount paints(*surface);
        const qint64 wait = longestWait([&] { c->openProject(path); });
        painted = paints.count > 0;
        return wait;
    });
    ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    ASSERT_EQ(c->canvasElements().size(), 1u);
    ASSERT_EQ(c->canvasElements().front().id, id);
    EXPECT_TRUE(painted) << "the canvas was not painted as the design opened";
    EXPECT_LE(openWait, longestAllowedWait)
        << "the window waited " << openWait << " ms as the design opened (" << ordinaryWait
        << " ms for an ordinary element)";
    // The file's size is kept.
    EXPECT_EQ(c->canvasElements().front().size, QSizeF(hugeSide, hugeSide));

    // What takes the pointer keeps to the canvas surface, however large the element.
    const auto views = surface->stackedElementViews();
    ASSERT_EQ(views.size(), 1);
    const QRect placed = views.front()->geometry();
    EXPECT_TRUE(surface->rect().contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();

    const QImage window = editor->grab().toImage();
    if (huge.red) {
        EXPECT_TRUE(isRed(window.pixelColor(windowPoint(*huge.red)))) << "not painted where it shows";
    }
    if (huge.notRed) {
        EXPECT_FALSE(isRed(window.pixelColor(windowPoint(*huge.notRed)))) << "painted beside its shape";
    }

    // Clicks routed by the window: on the element or its margin they select it, beside its
    // shape they leave the canvas without a selection. Selecting it (its outline and handles,
    // the inspector) does not hold the window either.
    for (const QPointF& point : huge.hits) {
        SCOPED_TRACE(testing::Message() << "click at " << point.x() << ", " << point.y());
        const qint64 selectWait = leastOfThree(longestAllowedWait, [&] {
            clickAt(huge.misses.front());
            EXPECT_EQ(c->selectedElementId(), std::nullopt);
            const qint64 wait = longestWait([&] { clickAt(point); });
            EXPECT_EQ(c->selectedElementId(), id);
            return wait;
        });
        EXPECT_LE(selectWait, longestAllowedWait) << "the window waited " << selectWait << " ms to select it";
    }
    for (const QPointF& point : huge.misses) {
        SCOPED_TRACE(testing::Message() << "click at " << point.x() << ", " << point.y());
        clickAt(huge.hits.front());
        ASSERT_EQ(c->selectedElementId(), id);
        clickAt(point);
        EXPECT_EQ(c->selectedElementId(), std::nullopt);
    }
    EXPECT_EQ(c->canvasElements().front().size, QSizeF(hugeSide, hugeSide));
}

INSTANTIATE_TEST_SUITE_P(Shapes, HugeElementTest, ::testing::ValuesIn(hugeCases()),
                         [](const ::testing::TestParamInfo<HugeCase>& shape) { return shape.param.name; });

} // namespace
