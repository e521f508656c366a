// The editor's widgets under the offscreen platform, driven with mouse gestures: zoom
// badge, snapping, drawing, resize handles, rotation, hit areas, stacking and panning.
#include "EditorFixture.h"
#include "MessageCapture.h"

#include "audio/MultiTrackAudioTimelineView.h"
#include "canvas/CanvasSurface.h"
#include "canvas/CanvasTopBar.h"
#include "canvas/DesignCanvas.h"
#include "canvas_views/CanvasElementView.h"
#include "canvas_views/InspectorView.h"
#include "canvas_views/NumericStepper.h"
#include "canvas_views/SelectionOverlay.h"
#include "timeline/AnimationTimelineView.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/PropertyRowDelegate.h"
#include "timeline/TimelineViewPanel.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace tavrello;
using namespace tavrello::test;

namespace {

class EditorWidgetTest : public EditorFixture {
protected:
    void SetUp() override {
        QSettings().setValue("gridSize", 20.0);
        openEditor();
    }

    void load(std::vector<CanvasElement> elements) {
        ProjectData data;
        data.elements = std::move(elements);
        c->applyProjectData(data);
        // The editor shows the stored grid settings (size 20 here).
        ASSERT_EQ(c->gridSize(), 20.0);
    }

    QPointF widgetPoint(QPointF canvas) const { return surface->widgetPointOf(canvas); }

    // The widget a real click at a canvas point reaches (element views are masked to
    // their turned tap areas; what lies outside reaches whatever is beneath: the groups that
    // hold the views pass every press on to the surface).
    QWidget* targetAt(QPointF canvas) const {
        QWidget* child = surface->childAt(widgetPoint(canvas).toPoint());
        return child && !child->objectName().endsWith("element-group") ? child : surface;
    }

    static void send(QWidget* target, QEvent::Type type, QPointF surfacePoint, QWidget* surfaceWidget,
                     Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF local = target->mapFrom(surfaceWidget, surfacePoint.toPoint());
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(target, &event);
    }

    // A press at one canvas point, moves through the given points, release at the last.
    // The pointer path is fixed on the surface when the press happens (a pan moves the
    // canvas under the pointer, not the pointer).
    void drag(std::vector<QPointF> canvasPoints, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = targetAt(canvasPoints.front());
        std::vector<QPointF> path;
        for (const QPointF& p : canvasPoints)
            path.push_back(widgetPoint(p));
        send(target, QEvent::MouseButtonPress, path.front(), surface, Qt::LeftButton, modifiers);
        // Events go to the widget that took the press, as the implicit mouse grab does: an
        // element view leaves presses to the surface while the space bar is held.
        QWidget* grabber = target != surface && c->isSpaceBarPressed() ? surface : target;
        for (std::size_t i = 1; i < path.size(); ++i)
            send(grabber, QEvent::MouseMove, path[i], surface, Qt::LeftButton, modifiers);
        send(grabber, QEvent::MouseButtonRelease, path.back(), surface, Qt::NoButton, modifiers);
    }

    void click(QPointF canvas) { drag({canvas}); }

    QToolButton* button(const char* name) const {
        return editor->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // A top-bar menu item, chosen.
    void choose(const char* name) const { editor->findChild<QAction*>(QString::fromLatin1(name))->trigger(); }
};

CanvasElement box(QPointF centre, QSizeF size, const QString& name = QStringLiteral("Box")) {
    return CanvasElement(CanvasElement::ElementType::rectangle, centre, size, name);
}

} // namespace

TEST_F(EditorWidgetTest, LayoutCarriesTheIdentifiers) {
    for (const char* name : {"editor-view", "canvas-top-bar", "design-toolbar", "canvas-dimensions",
                             "canvas-scroll-view", "canvas-content", "inspector-panel", "timeline-view"}) {
        QWidget* w = editor->objectName() == name ? editor.get() : editor->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(w->isVisible()) << name;
    }
    auto* size = editor->findChild<QLabel*>("canvas-dimensions");
    EXPECT_EQ(size->text(), QString::fromUtf8("Canvas: 1280×720 (16:9)"));
    EXPECT_EQ(editor->findChild<QWidget*>("timeline-view")->height(), 200);

    // The default content is drawn with one view per element, named by id.
    ASSERT_EQ(c->canvasElements().size(), 2u);
    const CanvasElement& circle = c->canvasElements()[0];
    auto* view = surface->findChild<CanvasElementView*>("canvas-element-" + uuidText(circle.id));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->accessibleName(), "Blue Circle, Ellipse");
    EXPECT_EQ(view->property("accessibilityValue").toString(), "Position: 640, 360, Size: 120 by 120");

    // Hiding the inspector shows its toggle; the toggle brings it back, sliding in.
    QWidget* inspector = editor->findChild<QWidget*>("inspector-panel");
    const int inspectorWidth = inspector->width();
    button("inspector-close-button")->click();
    EXPECT_FALSE(inspector->isVisible());
    QToolButton* toggle = button("inspector-toggle-button");
    ASSERT_TRUE(toggle->isVisible());
    EXPECT_FALSE(toggle->icon().isNull());
    toggle->click();
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_FALSE(toggle->isVisible());
    EXPECT_LT(inspector->maximumWidth(), inspectorWidth); // starts narrow
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspector->width() == inspectorWidth; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspector->maximumWidth() == QWIDGETSIZE_MAX; }, 5000));
}

// The painted grid, boundary and background are objects a screen reader finds by identifier,
// ahead of the element views, and they follow the canvas size.
TEST_F(EditorWidgetTest, PaintedLayersAreAccessibleObjects) {
    QAccessibleInterface* content = QAccessible::queryAccessibleInterface(surface);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->text(QAccessible::Name), "Canvas Content Area");
    EXPECT_EQ(content->text(QAccessible::Description), "Contains 2 design elements. Current zoom: 100%");
    auto find = [&](const QString& identifier) -> QAccessibleInterface* {
        for (int i = 0; i < content->childCount(); ++i) {
            QAccessibleInterface* child = content->child(i);
            if (child && child->object() && child->object()->objectName() == identifier) {
                EXPECT_EQ(content->indexOfChild(child), i) << identifier.toStdString();
                EXPECT_EQ(child->parent(), content) << identifier.toStdString();
                return child;
            }
        }
        ADD_FAILURE() << "no accessible child " << identifier.toStdString();
        return nullptr;
    };
    QAccessibleInterface* grid = find("canvas-grid");
    QAccessibleInterface* boundary = find("canvas-boundary");
    QAccessibleInterface* background = find("canvas-background");
    ASSERT_TRUE(grid && boundary && background);
    EXPECT_EQ(grid->text(QAccessible::Name), "Canvas Grid Background");
    EXPECT_TRUE(grid->state().invisible); // hidden from screen readers
    EXPECT_EQ(boundary->text(QAccessible::Name), "Canvas Boundary");
    EXPECT_EQ(boundary->text(QAccessible::Description), "Defines the 1280 by 720 pixel canvas area");
    EXPECT_FALSE(boundary->state().invisible);
    EXPECT_EQ(background->text(QAccessible::Name), "Canvas Background");
    EXPECT_EQ(background->text(QAccessible::Description),
              "Click to deselect elements or use tools to create new elements");
    // The painted layers lie where the canvas is drawn.
    const QRect expected(surface->mapToGlobal(widgetPoint({0, 0}).toPoint()),
                         surface->mapToGlobal(widgetPoint({1280, 720}).toPoint()) - QPoint(1, 1));
    EXPECT_LE((boundary->rect().topLeft() - expected.topLeft()).manhattanLength(), 1);
    EXPECT_LE((boundary->rect().bottomRight() - expected.bottomRight()).manhattanLength(), 2);

    // The element views stay children; a point on empty canvas is the background.
    find("canvas-element-" + uuidText(c->canvasElements()[0].id));
    const QPoint empty = surface->mapToGlobal(widgetPoint({30, 30}).toPoint());
    ASSERT_NE(content->childAt(empty.x(), empty.y()), nullptr);
    EXPECT_EQ(content->childAt(empty.x(), empty.y())->object()->objectName(), "canvas-background");

    c->setCanvasSize(800, 600);
    EXPECT_EQ(find("canvas-boundary"), boundary); // the same object, with the new hint
    EXPECT_EQ(boundary->text(QAccessible::Description), "Defines the 800 by 600 pixel canvas area");
}

// Inside the editor the timeline is two accessible objects, one in the other: the editor's
// ("timeline-view") and the panel's own ("timeline-panel"), each keeping its identifier, label
// and hint however often the panel rewrites its hint (selection and height changes).
TEST_F(EditorWidgetTest, TimelineIsTwoNestedAccessibleObjectsThatKeepTheirTexts) {
    load({box({300, 300}, {100, 50}, QStringLiteral("Banner"))});
    struct Node {
        QAccessibleInterface* node;
        QAccessibleInterface* parent;
    };
    // The editor's accessible tree, by identifier, for the two timeline objects.
    const auto timelineNodes = [&] {
        std::map<QString, std::vector<Node>> found;
        std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
            if (!node || depth > 40)
                return;
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface* child = node->child(i);
                if (!child)
                    continue;
                if (child->object() && child->object()->objectName().startsWith("timeline-"))
                    found[child->object()->objectName()].push_back({child, node});
                walk(child, depth + 1);
            }
        };
        walk(QAccessible::queryAccessibleInterface(editor.get()), 0);
        return found;
    };
    const QString editorHint = QStringLiteral("Control animation playback and manage keyframes");
    const auto expectTree = [&](const QString& panelHint) {
        auto nodes = timelineNodes();
        ASSERT_EQ(nodes["timeline-view"].size(), 1u);
        ASSERT_EQ(nodes["timeline-panel"].size(), 1u);
        QAccessibleInterface* view = nodes["timeline-view"][0].node;
        QAccessibleInterface* panel = nodes["timeline-panel"][0].node;
        EXPECT_NE(view, panel);
        EXPECT_EQ(nodes["timeline-panel"][0].parent, view) << "the panel's object lies inside the editor's";
        EXPECT_EQ(panel->parent(), view);
        EXPECT_EQ(view->text(QAccessible::Name), "Animation Timeline");
        EXPECT_EQ(view->text(QAccessible::Description), editorHint);
        EXPECT_EQ(panel->text(QAccessible::Name), "Animation Timeline Panel");
        EXPECT_EQ(panel->text(QAccessible::Description), panelHint);
        // The panel's controls are inside the panel's object.
        ASSERT_EQ(nodes["timeline-controls"].size(), 1u);
        EXPECT_EQ(nodes["timeline-controls"][0].parent, panel);
    };
    auto* panel = editor->findChild<TimelineViewPanel*>();
    ASSERT_TRUE(panel);
    QWidget* view = editor->findChild<QWidget*>("timeline-view");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->height(), 200);
    expectTree("Timeline panel for animation control. Select an element on the canvas to begin editing "
               "animations. Current height: 200 pixels");

    // The panel rewrites its own hint at each sync; the editor's stays.
    click({300, 300});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->selectedElement().has_value(); }));
    c->setTimelineHeight(320);
    expectTree("Timeline panel showing animation controls and keyframe editor for Banner. Drag the resize "
               "handle to adjust height. Current height: 320 pixels");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() == 320; }))
        << "the frame is as tall as the panel";
    EXPECT_EQ(panel->height(), 320);
    click({900, 600});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->selectedElement().has_value(); }));
    expectTree("Timeline panel for animation control. Select an element on the canvas to begin editing "
               "animations. Current height: 320 pixels");

    // Hiding the timeline hides both.
    c->setShowAnimationPreview(false);
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(panel->isVisible());
    c->setShowAnimationPreview(true);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(EditorWidgetTest, ZoomStepsAndBoundsWithBadgeText) {
    QLabel* badge = surface->findChild<QLabel*>("zoom-indicator");
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
    const char* texts[] = {"125%", "156%", "195%", "244%", "305%", "381%", "476%", "500%", "500%"};
    for (const char* text : texts) {
        choose("top-bar-zoom-in");
        EXPECT_TRUE(badge->isVisible());
        EXPECT_EQ(badge->text(), QString::fromLatin1(text));
    }
    EXPECT_EQ(c->zoom(), 5.0);
    choose("top-bar-zoom-out");
    EXPECT_EQ(badge->text(), "400%");
    choose("top-bar-zoom-reset");
    EXPECT_EQ(badge->text(), "100%");
    for (int i = 0; i < 12; ++i)
        choose("top-bar-zoom-out");
    EXPECT_EQ(badge->text(), "10%");
    EXPECT_EQ(c->zoom(), 0.1);
    scheduler->advance(DesignCanvasController::zoomIndicatorMs);
    EXPECT_FALSE(badge->isVisible());

    // With the whole canvas in view it scales about its centre (to within the half pixel by
    // which the centre of the view may miss it): a point 100 points right of the centre lies
    // 80 surface pixels right of it at zoom 0.8.
    choose("top-bar-zoom-reset");
    const QPointF centre = widgetPoint(QPointF(640, 360));
    choose("top-bar-zoom-out"); // 0.8
    EXPECT_NEAR(widgetPoint(QPointF(740, 360)).x() - widgetPoint(QPointF(640, 360)).x(), 80.0, 1e-9);
    EXPECT_NEAR(widgetPoint(QPointF(640, 360)).x(), centre.x(), 0.5);
    EXPECT_NEAR(widgetPoint(QPointF(640, 360)).y(), centre.y(), 0.5);
}

TEST_F(EditorWidgetTest, DraggingAnElementSnapsItsCentreToTheGrid) {
    CanvasElement e = box({0, 0}, {40, 40});
    load({e});
    drag({{0, 0}, {10, 15}, {31, 49}});
    EXPECT_EQ(c->element(e.id)->position, QPointF(40, 40));
    EXPECT_EQ(c->undoRedoManager().undoStack().size(), 1);
    EXPECT_FALSE(c->draggedElementId());
    auto* view = surface->elementView(e.id);
    EXPECT_TRUE(view->geometry().contains(widgetPoint(QPointF(40, 40)).toPoint()))
        << view->geometry().x() << "," << view->geometry().y() << " " << view->geometry().width() << "x"
        << view->geometry().height() << " vs " << widgetPoint(QPointF(40, 40)).x() << ","
        << widgetPoint(QPointF(40, 40)).y();

    // At zoom 2 a pointer movement of 100 surface pixels moves the element 50 points.
    e = box({640, 360}, {40, 40});
    load({e});
    c->setSnapToGridEnabled(false);
    c->zoomIn();
    c->zoomIn();
    c->zoomIn(); // 1.953125
    const double z = c->zoom();
    const QPointF start = c->element(e.id)->position;
    const QPointF to = surface->canvasPointAt(widgetPoint(start) + QPointF(100, 0));
    drag({start, to});
    EXPECT_NEAR(c->element(e.id)->position.x() - start.x(), 100.0 / z, 1e-6);
}

TEST_F(EditorWidgetTest, RectangleToolDrawsUnderThePointer) {
    load({});
    button("tool-rectangle")->click();
    EXPECT_EQ(c->selectedTool(), DesignTool::rectangle);

    // The preview follows the drag, covering x 50..100 and y 100..180.
    QWidget* target = targetAt({100, 100});
    ASSERT_EQ(target, surface);
    send(surface, QEvent::MouseButtonPress, widgetPoint({100, 100}), surface, Qt::LeftButton);
    send(surface, QEvent::MouseMove, widgetPoint({50, 180}), surface, Qt::LeftButton);
    auto* preview = surface->findChild<QWidget*>("rectangle-preview");
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(
        preview->geometry().contains(QRectF(widgetPoint({51, 101}), widgetPoint({99, 179})).toRect()));
    send(surface, QEvent::MouseButtonRelease, widgetPoint({50, 180}), surface, Qt::NoButton);
    EXPECT_FALSE(preview->isVisible());
    ASSERT_EQ(c->canvasElements().size(), 1u);
    EXPECT_EQ(c->canvasElements()[0].size, QSizeF(50, 80));
    EXPECT_EQ(c->canvasElements()[0].position, QPointF(75, 140));
    EXPECT_EQ(c->selectedElementId(), c->canvasElements()[0].id);

    // Shift held: a square in the corner with the smaller coordinates.
    drag({{400, 100}, {370, 150}, {350, 180}}, Qt::ShiftModifier);
    ASSERT_EQ(c->canvasElements().size(), 2u);
    EXPECT_EQ(c->canvasElements()[1].size, QSizeF(50, 50));
    EXPECT_EQ(c->canvasElements()[1].position, QPointF(375, 125));

    // Tiny drags create nothing: less than 4 points (no drag at all) and 5 points or less.
    drag({{600, 600}, {602, 601}});
    drag({{600, 600}, {605, 640}});
    drag({{600, 600}, {640, 605}});
    EXPECT_EQ(c->canvasElements().size(), 2u);

    // Under zoom and pan the shape still lands where the pointer was.
    c->zoomIn();
    c->setSelectedTool(DesignTool::hand);
    drag({{700, 500}, {720, 520}, {760, 530}});
    c->setSelectedTool(DesignTool::rectangle);
    const QPointF a = surface->canvasPointAt(QPointF(300, 300));
    const QPointF b = surface->canvasPointAt(QPointF(420, 390));
    drag({a, b});
    ASSERT_EQ(c->canvasElements().size(), 3u);
    EXPECT_NEAR(c->canvasElements()[2].position.x(), (a.x() + b.x()) / 2, 1e-6);
    EXPECT_NEAR(c->canvasElements()[2].position.y(), (a.y() + b.y()) / 2, 1e-6);
    EXPECT_NEAR(c->canvasElements()[2].size.width(), 120 / c->zoom(), 1e-6);
}

TEST_F(EditorWidgetTest, TextToolLandsUnderThePointerAtAnyZoomAndPan) {
    load({});
    c->zoomIn();
    c->zoomIn();
    c->setSelectedTool(DesignTool::select);
    drag({{640, 360}, {650, 360}, {700, 330}}); // pans with the select tool
    ASSERT_NE(c->viewportOffset(), QSizeF(0, 0));
    c->setSelectedTool(DesignTool::text);
    const QPointF pointer(412, 287);
    send(surface, QEvent::MouseButtonPress, pointer, surface, Qt::LeftButton);
    send(surface, QEvent::MouseButtonRelease, pointer, surface, Qt::NoButton);
    ASSERT_EQ(c->canvasElements().size(), 1u);
    const QPointF centre = c->canvasElements()[0].position;
    EXPECT_NEAR(widgetPoint(centre).x(), pointer.x(), 1e-6);
    EXPECT_NEAR(widgetPoint(centre).y(), pointer.y(), 1e-6);
}

TEST_F(EditorWidgetTest, ResizeHandlesWithAndWithoutTheAspectLock) {
    CanvasElement locked = box({300, 300}, {200, 100}, "Locked");
    CanvasElement free = box({700, 300}, {100, 50}, "Free");
    free.isAspectRatioLocked = false;
    load({locked, free});

    click({300, 300});
    ASSERT_EQ(c->selectedElementId(), locked.id);
    // Bottom-right handle: 7 points beyond the corner on both axes.
    const QPointF handle(300 + 100 + 7, 300 + 50 + 7);
    drag({handle, handle + QPointF(20, 2), handle + QPointF(40, 5)});
    EXPECT_EQ(c->element(locked.id)->size, QSizeF(240, 120));
    EXPECT_EQ(c->element(locked.id)->position, QPointF(300, 300));
    EXPECT_EQ(c->undoRedoManager().undoStack().size(), 1) << "one snapshot per handle drag";
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());

    click({700, 300});
    ASSERT_EQ(c->selectedElementId(), free.id);
    const QPointF freeHandle(700 + 50 + 7, 300 + 25 + 7);
    drag({freeHandle, freeHandle + QPointF(15, 5), freeHandle + QPointF(30, 10)});
    EXPECT_EQ(c->element(free.id)->size, QSizeF(130, 60));
    // Top-left past the minimum: 20 wide, not 10.
    const QPointF topLeft(700 - 65 - 7, 300 - 30 - 7);
    drag({topLeft, topLeft + QPointF(60, 0), topLeft + QPointF(120, 0)});
    EXPECT_EQ(c->element(free.id)->size, QSizeF(20, 60));
    // A handle drag shorter than 10 points changes nothing.
    const QSizeF before = c->element(free.id)->size;
    const QPointF br(700 + 10 + 7, 300 + 30 + 7);
    drag({br, br + QPointF(5, 5)});
    EXPECT_EQ(c->element(free.id)->size, before);
}

TEST_F(EditorWidgetTest, RotatedElementTurnsItsHitAreaAndHandles) {
    CanvasElement turned = box({400, 300}, {200, 100}, "Turned");
    turned.rotation = 90;
    turned.isAspectRatioLocked = false;
    load({turned});
    auto* view = surface->elementView(turned.id);
    // Turned by 90 degrees the element stands 100 wide and 200 high.
    EXPECT_EQ(targetAt({400, 300 + 100 + 10}), view);
    EXPECT_EQ(targetAt({400 + 50 + 20, 300}), surface);
    click({400, 390});
    ASSERT_EQ(c->selectedElementId(), turned.id);

    // The bottom-right handle turns with the element: local (207, 107) from its top-left.
    const QPointF handle(400 - 57, 300 + 107);
    // Dragging it by (+40, +5) in the element's own frame is (-5, +40) on the canvas.
    drag({handle, handle + QPointF(-2.5, 20), handle + QPointF(-5, 40)});
    EXPECT_NEAR(c->element(turned.id)->size.width(), 240, 1e-6);
    EXPECT_NEAR(c->element(turned.id)->size.height(), 105, 1e-6);
    EXPECT_EQ(c->element(turned.id)->rotation, 90.0);
}

TEST_F(EditorWidgetTest, DuringPlaybackClicksStillHitOnlyTheTurnedShape) {
    CanvasElement element = box({400, 300}, {200, 100}, "Turned");
    element.isAspectRatioLocked = false;
    load({element});
    auto* view = surface->elementView(element.id);
    ASSERT_TRUE(view);
    QWidget* top = surface->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    auto windowPoint = [&](QPointF canvas) { return surface->mapTo(top, widgetPoint(canvas).toPoint()); };

    // While playing, the views hand their click shapes to Qt only when a pointer event comes:
    // turned by 90 degrees, Qt still holds the upright shape.
    c->animationController().setPlayingValue(true);
    c->rotateElement(element.id, 90);
    c->endElementGesture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->element().rotation == 90.0; }));
    EXPECT_EQ(targetAt({400, 390}), surface) << "the click shape was handed over during playback";
    // Through the window, as a real pointer: inside the turned shape the element is hit …
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, windowPoint({400, 390}));
    EXPECT_EQ(c->selectedElementId(), element.id);
    EXPECT_EQ(targetAt({400, 390}), view);
    // … and outside it (inside the upright shape) the tap reaches the canvas and deselects.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, windowPoint({400 + 50 + 20, 300}));
    EXPECT_EQ(c->selectedElementId(), std::nullopt);

    // Ending playback hands over the newest shape at once.
    c->rotateElement(element.id, 0);
    c->endElementGesture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->element().rotation == 0.0; }));
    EXPECT_EQ(targetAt({400 + 100 + 10, 300}), surface);
    c->animationController().setPlayingValue(false);
    EXPECT_EQ(targetAt({400 + 100 + 10, 300}), view);
    EXPECT_EQ(targetAt({400, 300 + 50 + 20}), surface);
}

TEST_F(EditorWidgetTest, TapAreaReachesFifteenPointsOutside) {
    CanvasElement e = box({300, 300}, {100, 50});
    load({e});
    auto* view = surface->elementView(e.id);
    EXPECT_EQ(targetAt({350 + 15, 300}), view);
    EXPECT_EQ(targetAt({350 + 16, 300}), surface);
    EXPECT_EQ(targetAt({300, 275 - 15}), view);
    EXPECT_EQ(targetAt({300, 275 - 16}), surface);
    click({350 + 15, 300});
    EXPECT_EQ(c->selectedElementId(), e.id);
    click({350 + 16, 300});
    EXPECT_FALSE(c->selectedElementId());

    // Opacity 0: invisible but still tapped.
    CanvasElement ghost = box({600, 300}, {50, 50}, "Ghost");
    ghost.opacity = 0;
    load({ghost});
    click({600, 300});
    EXPECT_EQ(c->selectedElementId(), ghost.id);
}

TEST_F(EditorWidgetTest, SelectedElementIsStackedAboveOverlappingOnes) {
    CanvasElement under = box({200, 200}, {100, 100}, "Under");
    CanvasElement over = box({260, 260}, {100, 100}, "Over");
    load({under, over});
    EXPECT_EQ(surface->stackedElementViews().last(), surface->elementView(over.id));
    EXPECT_EQ(targetAt({240, 240}), surface->elementView(over.id));

    click({160, 160});
    ASSERT_EQ(c->selectedElementId(), under.id);
    EXPECT_EQ(surface->stackedElementViews().last(), surface->elementView(under.id));
    EXPECT_EQ(targetAt({240, 240}), surface->elementView(under.id));
    click({240, 240});
    EXPECT_EQ(c->selectedElementId(), under.id);
    EXPECT_TRUE(surface->elementView(under.id)->accessibleDescription().endsWith("Currently selected."));
    EXPECT_TRUE(surface->elementView(over.id)->accessibleDescription().endsWith("move. "));
}

// The surface keeps what it drew and copies it again when nothing changed; every kind of
// change still shows at the next repaint, and a repaint of an unchanged frame is the same.
TEST_F(EditorWidgetTest, RepaintsShowEveryChangeAndRepeatTheRest) {
    CanvasElement red = box({300, 200}, {100, 80}, "Red");
    red.color = Color::rgba(1, 0, 0, 1);
    CanvasElement many[40];
    std::vector<CanvasElement> elements{red};
    for (int i = 0; i < 40; ++i) {
        many[i] = box({700.0 + (i % 8) * 30, 500.0 + (i / 8) * 30}, {20, 20}, QString("Small %1").arg(i));
        elements.push_back(many[i]);
    }
    load(elements);
    auto shot = [&] { return surface->grab().toImage(); };
    auto at = [&](const QImage& image, QPointF canvas) {
        return image.pixelColor(widgetPoint(canvas).toPoint());
    };
    auto changed = [&](const CanvasElement& e) {
        return QTest::qWaitFor([&] { return surface->elementView(e.id)->element() == *c->element(e.id); },
                               5000);
    };
    const QPointF clear(310, 130); // canvas background above the box, off the grid lines
    const QImage first = shot();
    EXPECT_EQ(at(first, red.position), QColor(255, 0, 0));
    EXPECT_EQ(shot(), first);

    CanvasElement blue = *c->element(red.id);
    blue.color = Color::rgba(0, 0, 1, 1);
    c->applyAnimatedElement(blue);
    ASSERT_TRUE(changed(blue));
    EXPECT_EQ(at(shot(), red.position), QColor(0, 0, 255));

    // Moved: the old place shows the background again.
    const QColor background = at(first, clear);
    CanvasElement moved = *c->element(red.id);
    moved.position = QPointF(300, 320);
    c->applyAnimatedElement(moved);
    ASSERT_TRUE(changed(moved));
    QImage image = shot();
    EXPECT_EQ(at(image, QPointF(310, 210)), background);
    EXPECT_EQ(at(image, QPointF(300, 320)), QColor(0, 0, 255));

    // Many elements at once (one repaint of everything).
    for (const CanvasElement& small : many) {
        CanvasElement next = *c->element(small.id);
        next.color = Color::rgba(0, 1, 0, 1);
        c->applyAnimatedElement(next);
    }
    ASSERT_TRUE(changed(many[39]));
    image = shot();
    for (const CanvasElement& small : many)
        EXPECT_EQ(at(image, small.position), QColor(0, 255, 0)) << small.displayName.toStdString();

    // Selected: the outline shows at the edge.
    const QPointF edge(300 - 50 - SelectionOverlay::outlineOffset, 320); // on the outline, outside the box
    const QColor unselected = at(shot(), edge);
    c->selectElement(red.id);
    EXPECT_NE(at(shot(), edge), unselected);

    // The grid goes and the panel's colour changes.
    const QPointF gridLine(20 * 5, 20 * 5); // a major line crossing
    ASSERT_NE(at(shot(), gridLine), background);
    // Panned: the grid follows the canvas, drawn anew under the same elements.
    c->setSelectedTool(DesignTool::hand);
    c->panCanvas(QSizeF(7, 3));
    c->endPan();
    c->setSelectedTool(DesignTool::select);
    image = shot();
    EXPECT_NE(at(image, gridLine), background);
    EXPECT_EQ(at(image, QPointF(300, 320)), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor((widgetPoint(gridLine) - QPointF(7, 3)).toPoint()), background);
    c->setShowGrid(false);
    EXPECT_EQ(at(shot(), gridLine), background);
    QPalette palette = surface->palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    surface->setPalette(palette);
    EXPECT_EQ(shot().pixelColor(3, surface->height() / 2), QColor(10, 200, 30));
    image = shot();
    EXPECT_EQ(shot(), image);
}

// What the window shows after each edit, with only the repaints the edit asked for, is what a
// fresh painting of the surface shows: where a view lay, where it lies, where it went above or
// below others, in a design of several groups of views (they take no repaints of their own).
TEST_F(EditorWidgetTest, TheWindowShowsEveryEditWhereverItsViewsLay) {
    std::vector<CanvasElement> elements;
    for (int i = 0; i < 3 * CanvasSurface::viewsPerGroup; ++i) {
        CanvasElement small =
            box({200.0 + (i % 40) * 12, 150.0 + (i / 40) * 12}, {9, 9}, QString("Small %1").arg(i));
        small.color = Color::rgba(0, 0.6, 0.2, 1);
        elements.push_back(small);
    }
    CanvasElement under = box({850, 250}, {120, 90}, "Under");
    under.color = Color::rgba(1, 0, 0, 1);
    CanvasElement over = box({900, 290}, {120, 90}, "Over");
    over.color = Color::rgba(0, 0, 1, 1);
    elements.insert(elements.begin() + 100, under);
    elements.push_back(over);
    load(elements);
    const auto onScreen = [&] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QPoint at = surface->mapTo(editor.get(), QPoint(0, 0));
        return editor->screen()
            ->grabWindow(editor->winId(), at.x(), at.y(), surface->width(), surface->height())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    const auto painted = [&] { return surface->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    const auto expectShownAsPainted = [&](const char* after) {
        const QImage shown = onScreen();
        const QImage fresh = painted();
        ASSERT_EQ(shown.size(), fresh.size());
        QRect wrong;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != fresh.pixel(x, y))
                    wrong |= QRect(x, y, 1, 1);
        EXPECT_TRUE(wrong.isNull()) << "after " << after << ", the window shows stale pixels within "
                                    << wrong.x() << "," << wrong.y() << " " << wrong.width() << "x"
                                    << wrong.height();
    };
    expectShownAsPainted("the design opened");

    const QPointF uncovered = under.position - QPointF(50, 35); // of the lower one, where the other lies not
    click(uncovered);
    ASSERT_EQ(c->selectedElementId(), under.id);
    expectShownAsPainted("the lower one was selected (it lies above the other now)");
    drag({uncovered, uncovered + QPointF(30, 40), uncovered + QPointF(80, 70)});
    expectShownAsPainted("it was dragged");
    click({200 + 4 * 12, 150});
    ASSERT_TRUE(c->selectedElementId() && *c->selectedElementId() != under.id);
    expectShownAsPainted("a small one in another group was selected");
    click({100, 600});
    ASSERT_EQ(c->selectedElementId(), std::nullopt);
    expectShownAsPainted("nothing was selected (the lower one went back under the other)");
    c->deleteElement(over.id, QStringLiteral("Delete"));
    expectShownAsPainted("the upper one was deleted");
    c->performUndo();
    ASSERT_TRUE(c->element(over.id));
    expectShownAsPainted("its deletion was undone");
    CanvasElement away = *c->element(elements[300].id);
    away.position = QPointF(1000, 500);
    c->applyAnimatedElement(away);
    expectShownAsPainted("one went far away");
    for (int i = 0; i < 2 * CanvasSurface::viewsPerGroup; i += 3) {
        CanvasElement next = *c->element(elements[std::size_t(i)].id);
        next.position += QPointF(3, 2);
        next.color = Color::rgba(0.9, 0.6, 0, 1);
        c->applyAnimatedElement(next);
    }
    expectShownAsPainted("many moved and changed colour at once");
}

TEST_F(EditorWidgetTest, HandToolAndSpaceBarPan) {
    CanvasElement e = box({300, 300}, {100, 100});
    load({e});
    c->setSelectedTool(DesignTool::hand);
    const QPointF before = widgetPoint({300, 300});
    drag({{700, 600}, {720, 610}, {750, 630}});
    EXPECT_EQ(c->viewportOffset(), QSizeF(50, 30));
    EXPECT_EQ(widgetPoint({300, 300}), before + QPointF(50, 30));
    EXPECT_EQ(surface->elementView(e.id)->hitPolygon().boundingRect().center(), before + QPointF(50, 30));

    // With the space bar held a press on an element pans instead of moving it.
    c->setSelectedTool(DesignTool::select);
    QTest::keyPress(surface, Qt::Key_Space);
    ASSERT_TRUE(c->isSpaceBarPressed());
    drag({{300, 300}, {310, 300}, {330, 300}});
    QTest::keyRelease(surface, Qt::Key_Space);
    EXPECT_FALSE(c->isSpaceBarPressed());
    EXPECT_EQ(c->element(e.id)->position, QPointF(300, 300));
    EXPECT_EQ(c->viewportOffset(), QSizeF(80, 30));
    EXPECT_TRUE(c->undoRedoManager().undoStack().isEmpty());

    // The rectangle tool does not pan.
    c->setSelectedTool(DesignTool::rectangle);
    drag({{700, 600}, {702, 601}});
    EXPECT_EQ(c->viewportOffset(), QSizeF(80, 30));
}

TEST_F(EditorWidgetTest, InspectorEditsWriteBackAsOneUndoStep) {
    CanvasElement e = box({300, 300}, {100, 50});
    load({e});
    click({300, 300});
    auto* inspector = editor->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);
    NumericStepper* x = inspector->controls().x;
    EXPECT_EQ(x->displayValue(), "300");
    x->field()->setText("420");
    x->commitText();
    EXPECT_EQ(c->element(e.id)->position.x(), 420.0);
    EXPECT_EQ(c->undoRedoManager().undoStack().size(), 1);
    c->performUndo();
    EXPECT_EQ(c->element(e.id)->position.x(), 300.0);
    EXPECT_EQ(x->displayValue(), "300") << "the inspector shows the restored element";
}

TEST_F(EditorWidgetTest, UndoAndRedoOfKeyframesFromMarkersRefreshTheKeyframeEditor) {
    CanvasElement e = box({300, 300}, {100, 50});
    load({e});
    c->setTimelineHeight(600);
    click({300, 300});
    ASSERT_EQ(c->selectedElementId(), e.id);
    auto* panel = editor->findChild<TimelineViewPanel*>();
    auto* tracks = editor->findChild<MultiTrackAudioTimelineView*>();
    ASSERT_TRUE(panel && tracks);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panel->keyframeEditorView() && panel->keyframeEditor().selectedProperty(); }));
    ASSERT_EQ(panel->keyframeEditor().selectedProperty()->name, QStringLiteral("Position"));
    auto* list =
        panel->keyframeEditorView()->findChild<QListWidget*>(QStringLiteral("keyframe-property-list"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel->keyframeEditorView()->findChild<KeyframeTimelineView*>(); }));
    auto* lane = panel->keyframeEditorView()->findChild<KeyframeTimelineView*>();
    ASSERT_TRUE(list && lane);
    const auto badge = [&] { return list->item(0)->data(PropertyRowDelegate::countRole).toInt(); };
    // How far right the lane, as the window shows it, draws its keyframes (their line and
    // circles), against where its last keyframe lies.
    const auto shownReach = [&] {
        const QPoint at = lane->mapTo(editor.get(), QPoint(0, lane->height() / 2));
        const QImage row =
            editor->screen()->grabWindow(editor->winId(), at.x(), at.y(), lane->width(), 1).toImage();
        int reach = -1;
        for (int x = 0; x < row.width(); ++x) {
            const QColor p = row.pixelColor(x, 0);
            if (p.blue() > 180 && p.blue() - p.red() > 80)
                reach = x;
        }
        return reach;
    };
    const auto lastKeyframeX = [&] {
        const std::vector<double> times = lane->keyframeTimes();
        return times.empty() ? -1.0 : lane->mapping().x(*std::max_element(times.begin(), times.end()));
    };
    const auto laneShowsItsKeyframes = [&] {
        return QTest::qWaitFor([&] { return std::abs(shownReach() - lastKeyframeX()) <= 7; }, 3000);
    };
    ASSERT_FALSE(lane->visibleRegion().isEmpty()) << "the lane is on screen";
    const int resting = badge();

    // Keyframes from two markers, as the keyframes menu's Position makes them.
    tracks->markerManager().addMarker(0.5, QString(), markerBlue());
    tracks->markerManager().addMarker(1.0, QString(), markerBlue());
    ASSERT_EQ(tracks->createQuickKeyframes(MultiTrackAudioTimelineView::QuickProperty::position), 2);
    EXPECT_EQ(badge(), resting + 2);
    EXPECT_EQ(lane->keyframeTimes().size(), std::size_t(resting + 2));
    EXPECT_GT(lastKeyframeX(), 100.0);
    EXPECT_TRUE(laneShowsItsKeyframes()) << "the lane shows them: " << shownReach();

    c->performUndo();
    EXPECT_EQ(lane->keyframeTimes().size(), std::size_t(resting));
    EXPECT_EQ(badge(), resting) << "the badge counts the keyframes left";
    EXPECT_TRUE(laneShowsItsKeyframes()) << "the lane shows them gone: " << shownReach();
    c->performRedo();
    EXPECT_EQ(badge(), resting + 2);
    EXPECT_TRUE(laneShowsItsKeyframes()) << "the lane shows them back: " << shownReach();
}

TEST_F(EditorWidgetTest, DeletingTheEditorUnbindsTheMenuActions) {
    ASSERT_TRUE(appState.saveAction);
    ASSERT_TRUE(appState.undoAction);
    editor.reset();
    EXPECT_FALSE(appState.saveAction);
    EXPECT_FALSE(appState.undoAction);
    EXPECT_FALSE(appState.deleteAction);
}

// Each export entry of the top bar is an export request of the editor: it keeps the format and
// logs it before the dialog opens.
TEST_F(EditorWidgetTest, ExportEntriesReachTheEditorAsRequests) {
    auto* bar = editor->findChild<CanvasTopBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(c->exportFormat(), ExportFormat::video());
    const struct {
        const char* action;
        ExportFormat format;
        const char* logged;
    } cases[] = {
        {"export-menu-png-sequence", ExportFormat::imageSequence(ImageFormat::png), "imageSequence(png)"},
        {"export-menu-prores-hq", ExportFormat::videoProRes(ExportFormat::ProResProfile::hq),
         "videoProRes(hq)"},
        {"export-menu-export", ExportFormat::video(), "video"},
    };
    for (const auto& entry : cases) {
        MessageCapture log;
        QAction* action = editor->findChild<QAction*>(QString::fromLatin1(entry.action));
        ASSERT_NE(action, nullptr) << entry.action;
        action->trigger();
        EXPECT_EQ(
            log.containing(QStringLiteral("Export requested with format: ") + QLatin1String(entry.logged)), 1)
            << entry.action;
        EXPECT_EQ(c->exportFormat(), entry.format) << entry.action;
        ASSERT_TRUE(bar->exportDialog()) << entry.action;
        bar->exportDialog()->reject();
    }
}

TEST_F(EditorWidgetTest, ZoomKeysOfTheViewMenu) {
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    QTest::keyClick(surface, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(c->zoom(), 1.25);
    QTest::keyClick(surface, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(c->zoom(), 1.0);
    QTest::keyClick(surface, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(surface, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(c->zoom(), 1.0);
    EXPECT_TRUE(c->showZoomIndicator());
}

// The zoom steps keep the canvas point under the centre of the visible part of the surface
// where it is on screen, whatever part of the surface is scrolled into view and however the
// canvas is panned; the scroll position stays.
TEST_F(EditorWidgetTest, ZoomKeepsThePointAtTheCentreOfTheViewInPlace) {
    load({});
    editor->resize(900, 700); // the surface is larger than the visible part
    QApplication::processEvents();
    auto* scroll = editor->findChild<QScrollArea*>("canvas-scroll-view");
    ASSERT_TRUE(scroll);
    QWidget* viewport = scroll->viewport();
    ASSERT_LT(viewport->width(), surface->width());
    ASSERT_LT(viewport->height(), surface->height());
    const struct {
        const char* what;
        int scrollX, scrollY;
        QSizeF pan;
    } views[] = {{"top left, unpanned", 0, 0, {0, 0}},
                 {"bottom right, panned", 10000, 10000, {-120, 45}},
                 {"middle, panned", 150, 40, {60, -30}}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.what);
        choose("top-bar-zoom-reset");
        c->centerContent();
        if (!view.pan.isNull()) {
            c->setSelectedTool(DesignTool::hand);
            const QPointF from = widgetPoint({640, 360});
            send(surface, QEvent::MouseButtonPress, from, surface, Qt::LeftButton);
            send(surface, QEvent::MouseMove, from + QPointF(view.pan.width(), view.pan.height()), surface,
                 Qt::LeftButton);
            send(surface, QEvent::MouseButtonRelease, from + QPointF(view.pan.width(), view.pan.height()),
                 surface, Qt::NoButton);
            c->setSelectedTool(DesignTool::select);
            ASSERT_EQ(c->viewportOffset(), view.pan);
        }
        scroll->horizontalScrollBar()->setValue(view.scrollX);
        scroll->verticalScrollBar()->setValue(view.scrollY);
        const QPoint scrolled(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value());
        const QPointF centre = surface->mapFrom(viewport, QRectF(viewport->rect()).center());
        const QPointF looked = surface->canvasPointAt(centre);
        for (const char* step :
             {"top-bar-zoom-out", "top-bar-zoom-out", "top-bar-zoom-out", "top-bar-zoom-in",
              "top-bar-zoom-in", "top-bar-zoom-in", "top-bar-zoom-in", "top-bar-zoom-reset"}) {
            SCOPED_TRACE(step);
            choose(step);
            const QPointF now = surface->widgetPointOf(looked);
            EXPECT_NEAR(now.x(), centre.x(), 1e-6);
            EXPECT_NEAR(now.y(), centre.y(), 1e-6);
            EXPECT_EQ(QPoint(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value()),
                      scrolled);
        }
        EXPECT_EQ(c->zoom(), 1.0);
    }
}

// With the text tool a tap makes a text element; a press that moves 10 points or more before its
// release is a drag and makes nothing.
TEST_F(EditorWidgetTest, TextToolMakesTextOnATapNeverOnADrag) {
    // Moves in whole surface points, as the pointer reports them.
    const struct {
        QPointF moved;
        bool makesText;
    } cases[] = {{{0, 0}, true},  {{3, 4}, true},    {{0, 9}, true},
                 {{6, 8}, false}, {{-10, 0}, false}, {{36, 48}, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::hypot(k.moved.x(), k.moved.y()));
        // A fresh editor each time: a text just made is being edited, and the next tap ends that.
        editor.reset();
        SetUp();
        load({});
        c->setSelectedTool(DesignTool::text);
        const QPointF from(400, 300);
        const QPointF to = from + k.moved;
        send(surface, QEvent::MouseButtonPress, from, surface, Qt::LeftButton);
        send(surface, QEvent::MouseMove, (from + to) / 2, surface, Qt::LeftButton);
        send(surface, QEvent::MouseMove, to, surface, Qt::LeftButton);
        send(surface, QEvent::MouseButtonRelease, to, surface, Qt::NoButton);
        EXPECT_EQ(c->canvasElements().size(), k.makesText ? 1u : 0u);
    }
    // A drag that comes back to where it started is still a drag.
    editor.reset();
    SetUp();
    load({});
    c->setSelectedTool(DesignTool::text);
    send(surface, QEvent::MouseButtonPress, {400, 300}, surface, Qt::LeftButton);
    send(surface, QEvent::MouseMove, {430, 300}, surface, Qt::LeftButton);
    send(surface, QEvent::MouseMove, {401, 300}, surface, Qt::LeftButton);
    send(surface, QEvent::MouseButtonRelease, {401, 300}, surface, Qt::NoButton);
    EXPECT_TRUE(c->canvasElements().empty());
}
