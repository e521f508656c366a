// The editor with the largest design the project file limit admits (some 87,000 elements):
// it opens and paints, clicks routed by the window select the element on top where they land
// (also where views of far apart parts of the design overlap), a click beside every element
// clears the selection, a drag moves an element, shown in the inspector, the design is saved
// and opens again with the element moved, and Ctrl+Z puts it back at once and exactly.
#include "EditorFixture.h"

#include "canvas_views/CanvasElementView.h"
#include "canvas_views/InspectorView.h"
#include "canvas_views/NumericStepper.h"
#include "support/LargeProjectFile.h"

#include <QLoggingCategory>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// The element a click at a canvas point selects by the design: the last in the file whose tap
// area (its frame and the margin around it) holds the point. Unset `decided` when the point
// lies within half a point of the edge of such an area, where rounding decides.
std::optional<std::size_t> topmostAt(const LargeProject& project, QPointF point, bool& decided) {
    constexpr double m = CanvasElementView::tapMargin;
    decided = true;
    for (std::size_t i = project.count(); i-- > 0;) {
        const QRectF area = project.frame(i).adjusted(-m, -m, m, m);
        if (area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(point) &&
            !area.adjusted(0.5, 0.5, -0.5, -0.5).contains(point))
            decided = false;
        if (area.contains(point))
            return i;
    }
    return std::nullopt;
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class LargeDesignTest : public EditorFixture {
protected:
    void SetUp() override {
        // Two lines of log for each element read would fill the test's output.
        QLoggingCategory::setFilterRules(QStringLiteral("com.app.Tavrello.*.info=false"));
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    QPoint windowPoint(QPointF canvas) const {
        return surface->mapTo(editor.get(), surface->widgetPointOf(canvas).toPoint());
    }
    void clickAt(QPoint inWindow) const {
        QTest::mouseClick(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    }
};

TEST_F(LargeDesignTest, TheLargestProjectTheFileLimitAdmitsOpensPaintsAndTakesClicks) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Crowded.quennet"));
    const LargeProject project = writeLargestProject(path);
    ASSERT_GT(project.count(), 50000u);
    EXPECT_LE(project.largestEditedSize, DocumentManager::maxProjectFileSize);
    EXPECT_GT(project.largestEditedSize + project.elementMeasure, DocumentManager::maxProjectFileSize)
        << "another element would still fit";

    openEditor({1600, 1200}, true);
    c->openProject(path);
    ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    ASSERT_EQ(c->canvasElements().size(), project.count());
    const QWidget* viewport =
        editor->findChild<QScrollArea*>(QStringLiteral("canvas-scroll-view"))->viewport();
    const QRect shown(viewport->mapTo(editor.get(), QPoint(0, 0)), viewport->size());
    ASSERT_TRUE(shown.contains(windowPoint({0, 0})) && shown.contains(windowPoint({1280, 720})))
        << "the canvas is not wholly in view";

    // Painted as the window is: the large red element, and the small blue ones over two
    // thirds of their rows.
    const QImage painted = editor->grab().toImage();
    const QColor red = QColor(255, 0, 0);
    const QColor blue = QColor(0, 0, 255);
    EXPECT_TRUE(near(painted.pixelColor(windowPoint({100, 300})), red, 8));
    const QRect rows = QRect(windowPoint({200, 100}), windowPoint({998, 600}));
    int bluePixels = 0;
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        for (int x = rows.left(); x <= rows.right(); ++x)
            bluePixels += near(painted.pixelColor(x, y), blue, 40) ? 1 : 0;
    EXPECT_GT(bluePixels, rows.width() * rows.height() / 2);

    // Clicks through the window select what lies on top where they land. In the rows, the tap
    // areas of five rows overlap: the element on top lies rows further in the file, in another
    // group of views than the ones beneath it.
    const auto click = [&](QPointF canvas, const char* what) {
        SCOPED_TRACE(what);
        QPoint at = windowPoint(canvas);
        bool decided = false;
        std::optional<std::size_t> expected;
        for (int step = 0; step < 8; ++step, at += QPoint(1, 0)) {
            expected =
                topmostAt(project, surface->canvasPointAt(surface->mapFrom(editor.get(), at)), decided);
            if (decided)
                break;
        }
        ASSERT_TRUE(decided);
        clickAt(at);
        if (expected)
            EXPECT_EQ(c->selectedElementId(), project.ids[*expected])
                << "element " << *expected << ", not "
                << std::find(project.ids.begin(), project.ids.end(),
                             c->selectedElementId().value_or(QUuid())) -
                       project.ids.begin();
        else
            EXPECT_EQ(c->selectedElementId(), std::nullopt);
    };
    click({100, 300}, "the large element");
    click({500.4, 250.4}, "the small elements");
    click({1150, 400}, "beside every element");
    click({201, 101}, "the first row's first element");
    click({997, 700}, "the last row's last element");

    // The pointer's moves over the canvas beside the elements reach the surface.
    QTest::mouseMove(editor->windowHandle(), windowPoint({1150, 650}));
    ASSERT_TRUE(c->currentMousePosition().has_value());
    EXPECT_LT(QLineF(*c->currentMousePosition(), QPointF(1150, 650)).length(), 2.0);

    // A drag moves the large element; the inspector shows where.
    const QUuid large = project.ids.back();
    clickAt(windowPoint({100, 300}));
    ASSERT_EQ(c->selectedElementId(), large);
    const QPoint from = windowPoint({100, 300});
    const QPoint to = windowPoint({160, 340});
    QTest::mousePress(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(editor->windowHandle(), from + (to - from) * step / 10);
    QTest::mouseRelease(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, to);
    const QPointF moved = c->element(large)->position;
    EXPECT_LT(QLineF(moved, QPointF(160, 340)).length(), 25.0) << moved.x() << ", " << moved.y();
    auto* inspector = editor->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->controls().x->displayValue(), QString::number(qRound(moved.x())));

    // Saved (the design now holds the tracks selecting and dragging gave it), it opens again
    // with the element where it was dragged.
    ASSERT_TRUE(c->saveWorkingFile());
    ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    const DocumentManager::ReadResult saved = DocumentManager::readProjectFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(saved.contents) << saved.error->message.toStdString();
    EXPECT_FALSE(saved.contents->bytes.contains('\n')) << "written indented";
    ASSERT_EQ(saved.contents->data.elements.size(), project.count());
    EXPECT_EQ(saved.contents->data.elements.back().position, moved);
    EXPECT_EQ(saved.contents->data.largestEditedSize(), project.largestEditedSize);

    // Ctrl+Z puts it back exactly: the element, the inspector and the canvas.
    QTest::keyClick(editor->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(c->element(large)->position, QPointF(100, 300));
    EXPECT_EQ(c->canvasElements().size(), project.count());
    EXPECT_EQ(inspector->controls().x->displayValue(), QStringLiteral("100"));
    const QImage undone = editor->grab().toImage();
    EXPECT_TRUE(near(undone.pixelColor(windowPoint({100, 300})), red, 8));
    EXPECT_FALSE(near(undone.pixelColor(windowPoint({185, 365})), red, 8));
    EXPECT_TRUE(c->saveWorkingFile());
}

} // namespace
