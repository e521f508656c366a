#include "TimelineTestSupport.h"
#include "timeline/AnimationTimelineView.h"
#include "timeline/CurveEditorSheet.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/PropertyInspectorView.h"
#include "timeline/TimelineGeometry.h"
#include "timeline/TimelineViewPanel.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {
// Distinct colours in an image: a blank or unpainted grab has one or two.
int distinctColors(const QImage& image) {
    QSet<QRgb> colors;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colors.insert(image.pixel(x, y));
    return int(colors.size());
}

// The panel on screen with a rectangle selected.
struct ShownPanel {
    AnimationController controller;
    CanvasElement rect = makeElement(CanvasElement::ElementType::rectangle, {320, 180}, {200, 120});
    TimelineViewPanel panel{controller};

    ShownPanel() {
        rect.displayName = QStringLiteral("Rectangle");
        panel.resize(1100, 520);
        panel.setTimelineHeight(520);
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.setSelectedElement(rect);
        processQueued();
    }
};

QString shotPath(const char* name) {
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("timeline-screenshots"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}
} // namespace

// Grabs of the panel with a keyframed rectangle, its inspector and the curve editor, kept
// in the build folder (timeline-screenshots/) for review.
TEST(TimelineScreenshots, PanelInspectorAndCurveEditor) {
    ShownPanel shown;
    AnimationController& controller = shown.controller;
    TimelineViewPanel& panel = shown.panel;
    const CanvasElement& rect = shown.rect;
    auto position = controller.getTrack<QPointF>(trackId(rect, "_position"));
    position->addKeyframe({1.0, QPointF(640, 180), EasingFunction::easeInOut()});
    position->addKeyframe({3.0, QPointF(640, 500), EasingFunction::customCubicBezier(0.42, 0, 1, 1)});
    panel.keyframeEditor().tracksEdited();
    panel.keyframeEditor().setSelectedKeyframeTime(3.0);
    controller.seek(1.5);
    processQueued();

    const QImage panelShot = panel.grab().toImage();
    ASSERT_TRUE(panelShot.save(shotPath("timeline-panel.png")));
    EXPECT_GT(distinctColors(panelShot), 20);

    PropertyInspectorView* inspector = panel.keyframeEditorView()->inspectorView();
    ASSERT_TRUE(inspector);
    const QImage inspectorShot = inspector->grab().toImage();
    ASSERT_TRUE(inspectorShot.save(shotPath("keyframe-inspector.png")));
    EXPECT_GT(distinctColors(inspectorShot), 10);

    QTest::mouseClick(inspector->findChild<QPushButton*>("curve-editor-button"), Qt::LeftButton);
    auto* sheet = inspector->findChild<CurveEditorSheet*>("curve-editor-sheet");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    const QImage curveShot = sheet->grab().toImage();
    ASSERT_TRUE(curveShot.save(shotPath("curve-editor.png")));
    EXPECT_GT(distinctColors(curveShot), 10);
    sheet->reject();
}

// Every tick of the ruler is drawn, the half-second ones too, at one and at two device pixels
// per point: the pixels under each tick are darker than the ruler's background beside it.
TEST(TimelineScreenshots, RulerDrawsWholeAndHalfSecondTicks) {
    ShownPanel shown; // 5 s
    AnimationController& controller = shown.controller;
    TimelineViewPanel& panel = shown.panel;
    controller.seek(0.0);
    processQueued();
    auto* ruler = panel.findChild<TimelineRuler*>("timeline-ruler");
    ASSERT_TRUE(ruler && ruler->isVisible());
    ASSERT_GT(ruler->width(), 300);
    const TimeMapping m = ruler->mapping();

    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage shot(ruler->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(panel.palette().color(QPalette::Window));
        {
            QPainter painter(&shot);
            ruler->render(&painter);
        }
        if (ratio == 1.0) {
            ASSERT_TRUE(shot.save(shotPath("timeline-ruler.png")));
        }
        // The darkest pixel over a tick's column span against the ruler's background between
        // ticks, in the band where both kinds of tick are drawn (y 6 to 10 points).
        auto darkest = [&](double x) {
            int lowest = 255;
            for (int px = int(std::floor((x - 1) * ratio)); px <= int(std::ceil((x + 1) * ratio)); ++px)
                for (int py = int(6 * ratio); py < int(10 * ratio); ++py)
                    if (px >= 0 && px < shot.width())
                        lowest = std::min(lowest, qGray(shot.pixel(px, py)));
            return lowest;
        };
        for (int i = 1; i < 10; ++i) { // 0.5 s … 4.5 s; the playhead sits at 0
            const double t = i * 0.5;
            SCOPED_TRACE(t);
            const int tick = darkest(m.x(t));
            const int between = darkest(m.x(t + 0.25));
            EXPECT_GE(between - tick, 40) << "tick " << tick << ", background " << between;
        }
    }
}
