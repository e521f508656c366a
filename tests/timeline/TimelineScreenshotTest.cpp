#include "TimelineTestSupport.h"
#include "timeline/CurveEditorSheet.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/PropertyInspectorView.h"
#include "timeline/TimelineViewPanel.h"

#include <QApplication>
#include <QDir>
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

QString shotPath(const char* name) {
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("timeline-screenshots"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}
} // namespace

// Grabs of the panel with a keyframed rectangle, its inspector and the curve editor, kept
// in the build folder (timeline-screenshots/) for review.
TEST(TimelineScreenshots, PanelInspectorAndCurveEditor) {
    AnimationController controller;
    CanvasElement rect = makeElement(CanvasElement::ElementType::rectangle, {320, 180}, {200, 120});
    rect.displayName = QStringLiteral("Rectangle");
    TimelineViewPanel panel(controller);
    panel.resize(1100, 520);
    panel.setTimelineHeight(520);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.setSelectedElement(rect);
    processQueued();
    auto position = controller.getTrack<QPointF>(trackId(rect, "_position"));
    position->addKeyframe({1.0, QPointF(640, 180), EasingFunction::easeInOut()});
    position->addKeyframe({3.0, QPointF(640, 500), EasingFunction::customCubicBezier(0.42, 0, 1, 1)});
    panel.keyframeEditor().tracksEdited();
    panel.keyframeEditor().setSelectedKeyframeTime(3.0);
    controller.seek(1.5);
    QTest::qWait(20);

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
