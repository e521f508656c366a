// The editor's keyboard on the real DesignCanvas under the offscreen platform: Delete with
// and without a focused text field, the space bar as a temporary hand (and never stuck),
// the Control shortcuts once each beside the application's menu bar, the keyframe editor's
// share of Delete; and the two in-process notifications.
#include "CanvasLogCapture.h"
#include "EditorFixture.h"
#include "support/TestEnvironment.h"

#include "app/AppCommands.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "canvas/EditorKeyboard.h"
#include "canvas/EditorSheets.h"
#include "canvas_views/CanvasElementView.h"
#include "document/NotificationHub.h"
#include "export/CanvasImageRenderer.h"
#include "export/ElementPainter.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/TimelineViewPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

const QString saveLine = QStringLiteral("Handling Save Working File action...");
const QString keyboardSaveLine = QString::fromUtf8("💾 Manual save triggered via keyboard shortcut");

TEST(CanvasKeyCommandTest, KeysAndModifiers) {
    using C = CanvasKeyCommand;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<C> command;
    };
    const Case cases[] = {
        {Qt::Key_S, ctrl, C::save},
        {Qt::Key_S, ctrl | Qt::AltModifier, C::save},
        {Qt::Key_S, ctrl | Qt::ShiftModifier, std::nullopt}, // Save As
        {Qt::Key_S, Qt::NoModifier, std::nullopt},
        {Qt::Key_Equal, ctrl, C::zoomIn},
        {Qt::Key_Plus, ctrl | Qt::ShiftModifier, C::zoomIn},
        {Qt::Key_Minus, ctrl, C::zoomOut},
        {Qt::Key_0, ctrl, C::zoomReset},
        {Qt::Key_0, ctrl | Qt::KeypadModifier, std::nullopt},
        {Qt::Key_Plus, ctrl | Qt::KeypadModifier, std::nullopt},
        {Qt::Key_Minus, ctrl | Qt::KeypadModifier, std::nullopt},
        {Qt::Key_G, ctrl | Qt::ShiftModifier, C::toggleSnapToGrid},
        {Qt::Key_G, ctrl, std::nullopt}, // the top bar's grid toggle
        {Qt::Key_Z, ctrl, std::nullopt},
        {Qt::Key_Backspace, Qt::NoModifier, C::deleteSelection},
        {Qt::Key_Delete, Qt::NoModifier, C::deleteSelection},
        {Qt::Key_Delete, Qt::ShiftModifier, C::deleteSelection},
        {Qt::Key_Backspace, Qt::AltModifier, C::deleteSelection},
        {Qt::Key_Backspace, ctrl, std::nullopt},
        {Qt::Key_Space, Qt::NoModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
    };
    for (const Case& k : cases)
        EXPECT_EQ(canvasKeyCommand(k.key, k.modifiers), k.command)
            << QKeySequence(k.key | k.modifiers.toInt()).toString().toStdString();
}

// A monitor sees the keys of its own window only, consumes what its handler keeps, and is
// gone after stopMonitoring (which may run any number of times).
TEST(KeyEventMonitorControllerTest, ScopedConsumingAndRemovable) {
    QWidget mine;
    QWidget other;
    auto* mineField = new QLineEdit(&mine);
    auto* otherField = new QLineEdit(&other);
    mine.show();
    other.show();
    KeyEventMonitorController monitors;
    int seen = 0;
    monitors.addLocalMonitor(keyDownMask, &mine, [&](QKeyEvent* event) -> QKeyEvent* {
        ++seen;
        return event->key() == Qt::Key_X ? nullptr : event;
    });
    EXPECT_EQ(monitors.keyEventMonitor().size(), 1u);
    QTest::keyClicks(mineField, "xy");
    QTest::keyClicks(otherField, "xy");
    EXPECT_EQ(mineField->text(), "y");
    EXPECT_EQ(otherField->text(), "xy");
    EXPECT_EQ(seen, 2);

    monitors.stopMonitoring();
    monitors.stopMonitoring();
    EXPECT_TRUE(monitors.keyEventMonitor().empty());
    QTest::keyClicks(mineField, "x");
    EXPECT_EQ(mineField->text(), "yx");
    EXPECT_EQ(seen, 2);
}

class EditorKeyboardTest : public ::testing::Test, protected EditorSurroundings {
protected:
    // withMenuBar: the application's menu bar with its shortcuts, as the application has it.
    void build(bool withMenuBar) {
        EditorEnvironment environment;
        if (withMenuBar) {
            commands =
                std::make_unique<AppCommands>(appState, [this](const QString&) { ++newProjectRequests; });
            commands->populate(window.menuBar());
            for (const QAction* action : commands->findChildren<QAction*>())
                environment.applicationShortcuts += action->shortcuts();
        }
        editor = new DesignCanvas(appState, scheduler, dialogs, nullptr, environment);
        window.setCentralWidget(editor);
        field = new QLineEdit(&window);
        field->setObjectName("test-field");
        window.statusBar()->addWidget(field);
        window.resize(1600, 1200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        c = &editor->controller();
        surface = editor->surface();
        box = CanvasElement(CanvasElement::ElementType::rectangle, QPointF(600, 400), QSizeF(100, 80), "Box");
        reload();
        focusCanvas();
    }

    // The box and another element, the box selected.
    void reload() {
        ProjectData data;
        data.elements = {box, CanvasElement(CanvasElement::ElementType::ellipse, QPointF(300, 300),
                                            QSizeF(60, 60), "Other")};
        c->applyProjectData(data);
        c->selectElement(box.id);
        log.lines.clear();
    }

    void focusCanvas() {
        surface->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), surface);
    }
    void focusField() {
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), field);
    }
    // A key pressed and released where the keyboard focus is.
    static void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), modifiers);
    }
    bool hasBox() const { return c->element(box.id) != nullptr; }

    void dragOnCanvas(QPointF from, QPointF to) {
        QWidget* target = surface->childAt(surface->widgetPointOf(from).toPoint());
        ASSERT_TRUE(target) << "an element lies under the press";
        QWidget* grabber = c->isSpaceBarPressed() ? surface : target;
        auto send = [&](QWidget* w, QEvent::Type type, QPointF canvasPoint, Qt::MouseButtons buttons) {
            const QPointF local = w->mapFrom(surface, surface->widgetPointOf(from).toPoint()) +
                                  (surface->widgetPointOf(canvasPoint) - surface->widgetPointOf(from));
            QMouseEvent e(type, local, w->mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        send(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(grabber, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(grabber, QEvent::MouseMove, to, Qt::LeftButton);
        send(grabber, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    MessageCapture log;
    std::unique_ptr<AppCommands> commands;
    QMainWindow window;
    DesignCanvas* editor = nullptr;
    QLineEdit* field = nullptr;
    DesignCanvasController* c = nullptr;
    CanvasSurface* surface = nullptr;
    CanvasElement box;
    int newProjectRequests = 0;
};

} // namespace

TEST_F(EditorKeyboardTest, DeleteKeysDeleteTheSelectedElementUnlessTextIsEdited) {
    build(true);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool deletes;
    };
    const Case cases[] = {
        {Qt::Key_Backspace, Qt::NoModifier, true},       {Qt::Key_Delete, Qt::NoModifier, true},
        {Qt::Key_Delete, Qt::ShiftModifier, true},       {Qt::Key_Backspace, Qt::AltModifier, true},
        {Qt::Key_Backspace, Qt::ControlModifier, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers.toInt()).toString().toStdString());
        reload();
        key(k.key, k.modifiers);
        EXPECT_EQ(!hasBox(), k.deletes);
        EXPECT_EQ(undoSteps(log), k.deletes ? QStringList{"Delete Element"} : QStringList{});
    }

    // With the cursor in a text field the keys edit the text; nothing is deleted.
    reload();
    focusField();
    QTest::keyClicks(field, "ab");
    key(Qt::Key_Backspace);
    key(Qt::Key_Delete);
    EXPECT_EQ(field->text(), "a");
    EXPECT_TRUE(hasBox());
    EXPECT_TRUE(undoSteps(log).isEmpty());

    // Nothing selected: the key is taken and nothing changes.
    focusCanvas();
    c->setSelectedElementId(std::nullopt);
    key(Qt::Key_Backspace);
    EXPECT_EQ(c->canvasElements().size(), 2u);
}

// Text editing on the canvas, as the text tool's hint promises: what is typed shows on the
// canvas at once and becomes the element's text when Return, a click on the canvas or a click
// elsewhere ends the editing, as one undo step marked for saving; Escape leaves the text as
// it was. Keys that are commands elsewhere (Backspace, the space bar, P) are text meanwhile.
TEST_F(EditorKeyboardTest, TypingEditsTheTextOfTheElementOnTheCanvas) {
    build(true);
    const auto click = [](QWidget* target, QPointF at) {
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QCoreApplication::processEvents();
    };
    const QPointF empty = surface->widgetPointOf(QPointF(500, 650));
    c->setSelectedTool(DesignTool::text);
    click(surface, empty);
    ASSERT_EQ(c->canvasElements().size(), 3u);
    const QUuid id = c->canvasElements().back().id;
    const auto stored = [&] { return c->element(id)->text; };
    const auto shown = [&] { return surface->elementView(id)->element().text; };
    ASSERT_TRUE(c->isEditingText());
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "canvas-text-input");
    c->setSelectedTool(DesignTool::select);
    log.lines.clear();

    // Typed over the placeholder "Text", shown at once, kept on Return.
    QTest::keyClicks(QApplication::focusWidget(), "Pop up!");
    key(Qt::Key_Backspace);
    EXPECT_EQ(shown(), "Pop up");
    EXPECT_EQ(stored(), "Text");
    EXPECT_TRUE(hasBox()) << "Backspace edits the text, it deletes no element";
    EXPECT_FALSE(c->animationController().isPlaying());
    EXPECT_FALSE(c->isSpaceBarPressed());
    EXPECT_TRUE(undoSteps(log).isEmpty());
    key(Qt::Key_Return);
    EXPECT_FALSE(c->isEditingText());
    EXPECT_EQ(stored(), "Pop up");
    EXPECT_EQ(shown(), "Pop up");
    EXPECT_EQ(undoSteps(log), QStringList{"Edit Text"});
    EXPECT_EQ(changeMarks(log), QStringList{"Edit Text"});
    EXPECT_TRUE(c->isAutoSavePending());
    c->performUndo();
    EXPECT_EQ(stored(), "Text");
    c->performRedo();
    EXPECT_EQ(stored(), "Pop up");

    struct Case {
        const char* what;
        std::function<void()> end;
        QString text;      // the element's text afterwards
        QStringList steps; // undo steps recorded
    };
    const Case cases[] = {
        {"Escape", [] { key(Qt::Key_Escape); }, "Pop up", {}},
        {"a click on the canvas", [&] { click(surface, empty); }, "Pop up too", {"Edit Text"}},
        {"a click elsewhere in the window",
         [&] { click(field, field->rect().center()); },
         "Pop up too",
         {"Edit Text"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c->performUndo();
        c->performRedo(); // back to "Pop up", editing off
        CanvasElementView* view = surface->elementView(id);
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
        ASSERT_TRUE(c->isTypingText());
        log.lines.clear();
        QTest::keyClicks(QApplication::focusWidget(), " too");
        EXPECT_EQ(shown(), "Pop up too");
        k.end();
        QCoreApplication::processEvents();
        EXPECT_FALSE(c->isEditingText());
        EXPECT_EQ(stored(), k.text);
        EXPECT_EQ(shown(), k.text);
        EXPECT_EQ(undoSteps(log), k.steps);
        EXPECT_EQ(c->canvasElements().size(), 3u) << "ending the editing creates nothing";
        EXPECT_EQ(c->selectedElementId(), std::optional<QUuid>(id));
        if (!k.steps.isEmpty())
            c->performUndo();
    }
}

// One click on a text selects it and leaves the keyboard with the canvas: the keys that are
// commands there act on the design, and none of them replaces the words.
TEST_F(EditorKeyboardTest, AClickOnATextLeavesTheKeyboardWithTheCanvas) {
    build(true);
    CanvasElement words(CanvasElement::ElementType::text, QPointF(380, 360), QSizeF(260, 70), "Words");
    words.text = "Hello world";
    struct Case {
        const char* what;
        std::function<void()> press;
        bool deletes;
        QStringList steps; // undo steps recorded
    };
    const Case cases[] = {
        {"Space",
         [&] {
             QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space);
             EXPECT_TRUE(c->isSpaceBarPressed()) << "the space bar is the hand";
             QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
         },
         false,
         {}},
        {"a letter", [] { key(Qt::Key_X); }, false, {}},
        {"P", [&] { key(Qt::Key_P); }, false, {}},
        {"Delete", [] { key(Qt::Key_Delete); }, true, {"Delete Element"}},
        {"Backspace", [] { key(Qt::Key_Backspace); }, true, {"Delete Element"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ProjectData data;
        data.elements = {box, words};
        c->applyProjectData(data);
        CanvasElementView* view = surface->elementView(words.id);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
        QCoreApplication::processEvents();
        ASSERT_EQ(c->selectedElementId(), std::optional<QUuid>(words.id));
        EXPECT_FALSE(c->isTypingText());
        EXPECT_EQ(QApplication::focusWidget(), surface) << "the keyboard stays with the canvas";
        log.lines.clear();
        k.press();
        QCoreApplication::processEvents();
        EXPECT_EQ(c->element(words.id) == nullptr, k.deletes);
        if (const CanvasElement* kept = c->element(words.id)) {
            EXPECT_EQ(kept->text, "Hello world");
            EXPECT_EQ(surface->elementView(words.id)->element().text, "Hello world");
        }
        EXPECT_EQ(undoSteps(log), k.steps);
        EXPECT_FALSE(c->isSpaceBarPressed());
        c->animationController().pause();
    }

    // Nothing is typed into a text that is only selected: one click on the empty canvas
    // clears the selection, as it does for any other element.
    ProjectData data;
    data.elements = {box, words};
    c->applyProjectData(data);
    CanvasElementView* view = surface->elementView(words.id);
    ASSERT_TRUE(view);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
    ASSERT_EQ(c->selectedElementId(), std::optional<QUuid>(words.id));
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier,
                      surface->widgetPointOf(QPointF(900, 600)).toPoint());
    EXPECT_FALSE(c->selectedElementId());
}

// Editing the words of an existing text starts with a double click, Return on the canvas or
// the element menu's "Edit Text", the caret after the last letter: typing adds to the words.
// A drag of a text still moves it and edits nothing.
TEST_F(EditorKeyboardTest, EditingAnExistingTextStartsWithTheCaretAtTheEnd) {
    build(true);
    CanvasElement words(CanvasElement::ElementType::text, QPointF(380, 360), QSizeF(260, 70), "Words");
    words.text = "Hello world";
    const auto clickWords = [&] {
        CanvasElementView* view = surface->elementView(words.id);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
    };
    struct Case {
        const char* what;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"a double click",
         [&] {
             CanvasElementView* view = surface->elementView(words.id);
             QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
         }},
        {"Return after a click",
         [&] {
             clickWords();
             key(Qt::Key_Return);
         }},
        {"Enter of the keypad after a click",
         [&] {
             clickWords();
             key(Qt::Key_Enter, Qt::KeypadModifier);
         }},
        {"the element menu's Edit Text",
         [&] {
             const ContextMenuEntries menu =
                 elementContextMenu(*c, *c->element(words.id), c->canvasElements());
             const ContextMenuEntry* edit = ContextMenuEntry::find(menu, "Edit Text");
             ASSERT_TRUE(edit && edit->action);
             edit->action();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ProjectData data;
        data.elements = {box, words};
        c->applyProjectData(data);
        c->setSelectedElementId(std::nullopt);
        focusCanvas();
        k.start();
        QCoreApplication::processEvents();
        ASSERT_TRUE(c->isTypingText());
        ASSERT_TRUE(QApplication::focusWidget());
        ASSERT_EQ(QApplication::focusWidget()->objectName(), "canvas-text-input");
        QTest::keyClicks(QApplication::focusWidget(), "!");
        EXPECT_EQ(surface->elementView(words.id)->element().text, "Hello world!");
        key(Qt::Key_Return);
        EXPECT_FALSE(c->isTypingText());
        EXPECT_EQ(c->element(words.id)->text, "Hello world!");
        EXPECT_EQ(QApplication::focusWidget(), surface) << "the keyboard is back with the canvas";
    }

    ProjectData data;
    data.elements = {box, words};
    c->applyProjectData(data);
    dragOnCanvas(words.position, words.position + QPointF(40, 20));
    EXPECT_GT(c->element(words.id)->position.x(), words.position.x() + 20) << "the drag moved the text";
    EXPECT_EQ(c->element(words.id)->text, "Hello world");
    EXPECT_FALSE(c->isTypingText());
    const QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(!focus || focus->objectName() != "canvas-text-input");
}

// While a text is edited the canvas shows where the typing goes: a caret at the field's
// cursor in the element's laid-out text (its alignment, font size and turn, at the zoom),
// following Home and the arrow keys, and an outline around the element. Both belong to the
// canvas: they go when the editing ends, and a still of the same element has neither.
TEST_F(EditorKeyboardTest, CaretShowsWhereTypedTextGoes) {
    build(false);
    const QColor caretColour = QColor::fromRgbF(0.0f, 0.48f, 1.0f);
    const auto isCaret = [&](QRgb pixel) {
        return std::abs(qRed(pixel) - caretColour.red()) <= 8 &&
               std::abs(qGreen(pixel) - caretColour.green()) <= 8 &&
               std::abs(qBlue(pixel) - caretColour.blue()) <= 8;
    };
    struct Case {
        TextAlignment alignment;
        double rotation;
        int zoomSteps;
        int endKey;
    };
    const Case cases[] = {
        {TextAlignment::leading, 0, 0, Qt::Key_Return},
        {TextAlignment::center, 0, 1, Qt::Key_Escape},
        {TextAlignment::trailing, 90, 2, Qt::Key_Return},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QStringLiteral("alignment %1, rotation %2, zoom steps %3")
                         .arg(textAlignmentText(k.alignment))
                         .arg(k.rotation)
                         .arg(k.zoomSteps)
                         .toStdString());
        // Left of the middle, where the zoom badge does not cover it.
        CanvasElement text(CanvasElement::ElementType::text, QPointF(380, 360), QSizeF(260, 70), "Words");
        text.text = "Hel";
        text.textAlignment = k.alignment;
        text.rotation = k.rotation;
        text.fontSize = 30;
        ProjectData data;
        data.elements = {text};
        c->applyProjectData(data);
        c->resetZoom();
        for (int i = 0; i < k.zoomSteps; ++i)
            c->zoomIn();
        c->editTextOf(text.id);
        ASSERT_TRUE(c->isEditingText());
        ASSERT_TRUE(QApplication::focusWidget());
        ASSERT_EQ(QApplication::focusWidget()->objectName(), "canvas-text-input");
        QTest::keyClicks(QApplication::focusWidget(), "lo");
        ASSERT_EQ(surface->elementView(text.id)->element().text, "Hello");

        // The surface as the window shows it once the pending repaints are done (a grab of the
        // widget would paint it anew, also where nothing asked for a repaint).
        const auto onScreen = [&] {
            QCoreApplication::processEvents();
            const QPoint at = surface->mapTo(&window, QPoint(0, 0));
            return window.screen()
                ->grabWindow(window.winId(), at.x(), at.y(), surface->width(), surface->height())
                .toImage();
        };
        // Element coordinates to surface pixels, and back.
        const QPointF origin = surface->widgetPointOf(QPointF(0, 0));
        const QTransform toSurface =
            elementToCanvasTransform(text) * QTransform(c->zoom(), 0, 0, c->zoom(), origin.x(), origin.y());
        const QTransform toElement = toSurface.inverted();
        // The caret's pixels within the element's frame (and a little beyond, for a caret at
        // its edge; the outline lies 4 points out), in element coordinates.
        const QRectF frame = QRectF(QPointF(0, 0), text.size).adjusted(-2, -2, 2, 2);
        // Around it, as far as it takes the pointer, nothing else shows through: no second
        // caret of the invisible field, drawn by inverting what lies under it (near black on
        // the light canvas, orange on the blue text, which no blend of them two gives).
        const QRectF around = frame.adjusted(-13, -13, 13, 13);
        const auto caretBox = [&]() -> QRectF {
            const QImage shot = onScreen();
            QRectF box;
            int stray = 0;
            const QRect pixels = toSurface.mapRect(around).toAlignedRect() & shot.rect();
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x) {
                    const QPointF local = toElement.map(QPointF(x + 0.5, y + 0.5));
                    const QRgb p = shot.pixel(x, y);
                    if (frame.contains(local) && isCaret(p))
                        box |= QRectF(local, QSizeF(0.01, 0.01));
                    stray += around.contains(local) && (qRed(p) > qBlue(p) + 20 || qGray(p) < 40);
                }
            EXPECT_EQ(stray, 0) << "pixels that belong to no drawing of the canvas";
            return box;
        };
        const QFontMetricsF metrics(elementFont(text.fontSize));
        const double free = text.size.width() - metrics.horizontalAdvance("Hello");
        const double start = k.alignment == TextAlignment::leading  ? 0
                             : k.alignment == TextAlignment::center ? free / 2
                                                                    : free;
        const double pixel = 1.0 / c->zoom();
        const auto expectCaretAt = [&](double x, const char* where) {
            SCOPED_TRACE(where);
            const QRectF box = caretBox();
            ASSERT_FALSE(box.isEmpty()) << "no caret drawn";
            EXPECT_NEAR(box.center().x(), x, 1.5 * pixel);
            EXPECT_LE(box.width(), 2.5 * pixel) << "one thin line";
            EXPECT_NEAR(box.height(), metrics.height(), 2.5 * pixel);
            EXPECT_NEAR(box.center().y(), text.size.height() / 2, 2.5 * pixel);
        };
        expectCaretAt(start + metrics.horizontalAdvance("Hello"), "after the typed text");
        key(Qt::Key_Home);
        expectCaretAt(start, "Home");
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        expectCaretAt(start + metrics.horizontalAdvance("He"), "two characters on");
        key(Qt::Key_End);
        key(Qt::Key_Left);
        expectCaretAt(start + metrics.horizontalAdvance("Hell"), "End, one back");

        // Whether the outline around the element shows at its right edge, 4 points out, at
        // mid-height. Smoothed, so lighter than the caret's colour where it falls between
        // pixels, but blue still.
        const auto outlined = [&] {
            const QImage shot = onScreen();
            const QPoint edge =
                toSurface.map(QPointF(text.size.width() + 4, text.size.height() / 2)).toPoint();
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy)
                    if (const QRgb p = shot.pixel(edge + QPoint(dx, dy)); qBlue(p) - qRed(p) > 80)
                        return true;
            return false;
        };
        EXPECT_TRUE(outlined()) << "an editing outline around the element";

        // A still of the element as it is shown now: its text, and no caret.
        CanvasElement shown = surface->elementView(text.id)->element();
        const std::optional<QImage> still =
            CanvasImageRenderer::render({shown}, Qt::white, QSizeF(1280, 720), 1.0, 0.0);
        ASSERT_TRUE(still);
        int dark = 0; // the text's pixels
        int caret = 0;
        for (int y = 0; y < still->height(); ++y)
            for (int x = 0; x < still->width(); ++x) {
                const QRgb p = still->pixel(x, y);
                dark += qGray(p) < 200;
                caret += isCaret(p);
            }
        EXPECT_GT(dark, 50) << "the text is drawn";
        EXPECT_EQ(caret, 0) << "the caret is the canvas's only";

        key(k.endKey);
        EXPECT_FALSE(c->isEditingText());
        EXPECT_TRUE(caretBox().isEmpty()) << "no caret once the editing ended";
        EXPECT_FALSE(outlined()) << "no editing outline once the editing ended";
    }
}

TEST_F(EditorKeyboardTest, SpaceBarIsATemporaryHandThatNeverSticks) {
    build(false);
    // Held down over the canvas, a drag that starts on an element pans instead of moving it.
    QTest::keyPress(surface, Qt::Key_Space);
    EXPECT_TRUE(c->isSpaceBarPressed());
    QTest::keyPress(surface, Qt::Key_Space, Qt::NoModifier); // an auto-repeat keeps it held
    EXPECT_TRUE(c->isSpaceBarPressed());
    dragOnCanvas(QPointF(600, 400), QPointF(700, 450));
    EXPECT_EQ(c->element(box.id)->position, QPointF(600, 400));
    EXPECT_NE(c->viewportOffset(), QSizeF(0, 0));
    QTest::keyRelease(surface, Qt::Key_Space);
    EXPECT_FALSE(c->isSpaceBarPressed());

    // In a text field the space is text, not a hand.
    focusField();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_FALSE(c->isSpaceBarPressed());
    EXPECT_EQ(field->text(), " ");

    // Held while the window loses the keyboard: the release never arrives, the hand goes.
    focusCanvas();
    QTest::keyPress(surface, Qt::Key_Space);
    ASSERT_TRUE(c->isSpaceBarPressed());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(c->isSpaceBarPressed());
    // Back in the editor a drag on an element moves it again.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    dragOnCanvas(QPointF(600, 400), QPointF(640, 400));
    EXPECT_NE(c->element(box.id)->position, QPointF(600, 400));
}

TEST_F(EditorKeyboardTest, MonitorsGoWhenTheEditorLeavesTheScreen) {
    build(true);
    ASSERT_TRUE(editor->keyboard()->isMonitoring());
    // The space bar, the shortcuts and the playback keys.
    EXPECT_EQ(editor->keyboard()->keyMonitorController().keyEventMonitor().size(), 3u);
    focusCanvas();
    QTest::keyPress(surface, Qt::Key_Space);
    ASSERT_TRUE(c->isSpaceBarPressed());

    auto* button = new QPushButton("Other", &window);
    window.statusBar()->addWidget(button);
    editor->hide();
    EXPECT_FALSE(editor->keyboard()->isMonitoring());
    EXPECT_FALSE(c->isSpaceBarPressed());
    // The menu bar's Delete does nothing without an editor, and neither does the key.
    EXPECT_FALSE(appState.deleteAction);
    button->setFocus();
    key(Qt::Key_Backspace);
    key(Qt::Key_Equal, Qt::ControlModifier);
    key(Qt::Key_P);
    EXPECT_TRUE(hasBox());
    EXPECT_EQ(c->zoom(), 1.0);
    EXPECT_FALSE(c->animationController().isPlaying());

    // Shown again, it takes the keys and the menu commands again.
    editor->show();
    EXPECT_TRUE(editor->keyboard()->isMonitoring());
    ASSERT_TRUE(appState.deleteAction);
}

class ControlShortcutTest : public EditorKeyboardTest, public ::testing::WithParamInterface<bool> {};

// With the application's menu bar (true) and with the top bar's own keys only (false).
TEST_P(ControlShortcutTest, ShortcutsRunOnce) {
    const bool withMenuBar = GetParam();
    build(withMenuBar);

    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(log.lines.count(saveLine), 1);
    EXPECT_EQ(log.lines.count(keyboardSaveLine), 1);

    key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(c->zoom(), 1.25);
    key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(c->zoom(), 1.5625);
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(c->zoom(), 1.25);
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(c->zoom(), 1.0);
    EXPECT_TRUE(c->showZoomIndicator());

    // The two keys the canvas menu's captions advertise: the top bar's Control-G switches
    // the grid, the editor's Control-Shift-G snapping.
    const bool grid = c->showGrid();
    const bool snap = c->snapToGridEnabled();
    key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(c->snapToGridEnabled(), !snap);
    EXPECT_EQ(c->showGrid(), grid);
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(c->showGrid(), !grid);

    // In a text field the editor takes no shortcut: the keys go to the menus (the top bar's
    // View menu, the menu bar's or the top bar's Save), each run once.
    focusField();
    log.lines.clear();
    key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(c->zoom(), 1.25);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(log.lines.count(saveLine), 1);
    EXPECT_EQ(log.lines.count(keyboardSaveLine), 0);
}

INSTANTIATE_TEST_SUITE_P(MenuBars, ControlShortcutTest, ::testing::Bool());

TEST_F(EditorKeyboardTest, SaveAsKeyAndEditMenuDeleteReachTheEditor) {
    build(true);
    // Control-Shift-S is the menu bar's Save As.
    key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialogs->savePanels, 1);
    EXPECT_EQ(log.lines.count(saveLine), 0);

    // Edit > Delete asks through the notification; the editor deletes its selection.
    commands->refreshEnabled();
    QAction* del = commands->action(AppCommands::Command::delete_);
    ASSERT_TRUE(del->isEnabled());
    log.lines.clear();
    del->trigger();
    EXPECT_FALSE(hasBox());
    EXPECT_EQ(undoSteps(log), QStringList{"Delete Element"});
}

// The playback keys act wherever the keyboard is in the editor, with or without a selection:
// on the transport button just clicked, on a top bar button, on the canvas. A text field keeps
// them as text.
TEST_F(EditorKeyboardTest, PlaybackKeysWorkAnywhereInTheEditorButInATextField) {
    build(true);
    c->setSelectedElementId(std::nullopt);
    auto* timeline = editor->findChild<TimelineViewPanel*>();
    ASSERT_TRUE(timeline);
    AnimationController& animation = c->animationController();
    ASSERT_GT(animation.duration(), 1.0);

    // The transport's button clicked, the keyboard left with it.
    auto* play = timeline->findChild<QAbstractButton*>("play-button");
    ASSERT_TRUE(play);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(animation.isPlaying());
    play->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), play);
    key(Qt::Key_P);
    EXPECT_FALSE(animation.isPlaying()) << "P on the transport button";

    for (QWidget* where : std::initializer_list<QWidget*>{
             editor->findChild<QToolButton*>("top-bar-media-library"), timeline, surface}) {
        ASSERT_TRUE(where);
        SCOPED_TRACE(where->objectName().toStdString());
        where->setFocus(Qt::MouseFocusReason);
        key(Qt::Key_P);
        EXPECT_TRUE(animation.isPlaying());
        key(Qt::Key_P);
        EXPECT_FALSE(animation.isPlaying());
        key(Qt::Key_End);
        EXPECT_DOUBLE_EQ(animation.currentTime(), animation.duration());
        key(Qt::Key_Home);
        EXPECT_DOUBLE_EQ(animation.currentTime(), 0.0);
        key(Qt::Key_Right);
        EXPECT_NEAR(animation.currentTime(), 0.1, 1e-9);
        key(Qt::Key_Left);
        EXPECT_DOUBLE_EQ(animation.currentTime(), 0.0);
    }

    focusField();
    key(Qt::Key_P);
    key(Qt::Key_End);
    EXPECT_FALSE(animation.isPlaying());
    EXPECT_DOUBLE_EQ(animation.currentTime(), 0.0);
    EXPECT_EQ(field->text(), QString("p"));
}

TEST_F(EditorKeyboardTest, DeleteBelongsToTheKeyframeEditorWhileAKeyframeIsSelected) {
    build(false);
    auto* timeline = editor->findChild<TimelineViewPanel*>();
    ASSERT_TRUE(timeline);
    QCoreApplication::processEvents(); // the panel follows the selection on the next turn
    KeyframeEditorView* keyframes = timeline->keyframeEditorView();
    if (!keyframes || !keyframes->isVisible())
        GTEST_SKIP() << "the keyframe editor is not shown in this layout";
    focusCanvas();
    timeline->keyframeEditor().setSelectedKeyframeTime(0.0);
    key(Qt::Key_Delete);
    EXPECT_TRUE(hasBox());
    EXPECT_FALSE(timeline->keyframeEditor().selectedKeyframeTime());
    // With no keyframe selected the canvas deletes the element.
    key(Qt::Key_Delete);
    EXPECT_FALSE(hasBox());
}

namespace {

class EditorNotificationsTest : public ControllerFixture {
protected:
    Project project() {
        Project p;
        p.id = QUuid::createUuid();
        p.name = "Recorded";
        return p;
    }

    QString makeClip(const QString& name) {
        const QString path = clips.filePath(name);
        if (!runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30", "-frames:v", "6", "-c:v", "libx264",
                        "-pix_fmt", "yuv420p", path}))
            return {};
        return path;
    }

    static void post(const char* name, const QVariantMap& info = {}) {
        NotificationHub::defaultHub().post(QString::fromLatin1(name), info);
    }

    QTemporaryDir clips;
    MessageCapture log;
};

} // namespace

TEST_F(EditorNotificationsTest, DeleteRequestReachesOnlyTheEditorOnScreen) {
    appState.setSelectedProject(project());
    c->onAppearSetup();
    const CanvasElement first = c->canvasElements().front();
    c->selectElement(first.id);
    ASSERT_TRUE(appState.deleteAction);
    log.lines.clear();
    appState.deleteAction();
    EXPECT_FALSE(c->element(first.id));
    EXPECT_EQ(undoSteps(log), QStringList{"Delete Element"});

    // Nothing selected: nothing changes.
    const std::size_t left = c->canvasElements().size();
    post(DesignCanvasController::deleteSelectedElementNotification);
    EXPECT_EQ(c->canvasElements().size(), left);

    // Off the screen the editor neither deletes nor leaves the menu command behind.
    c->selectElement(c->canvasElements().front().id);
    c->onDisappearCleanup();
    EXPECT_FALSE(appState.deleteAction);
    post(DesignCanvasController::deleteSelectedElementNotification);
    EXPECT_EQ(c->canvasElements().size(), left);
}

TEST_F(EditorNotificationsTest, ScreenRecordingIsAddedToTheOpenProjectOnce) {
    const QString clip = makeClip("Screen Recording 1.mp4");
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the test clip";
    const QVariantMap info{{"url", QUrl::fromLocalFile(clip)}};

    // The home screen (no project): ignored.
    c->onAppearSetup();
    post(DesignCanvasController::newScreenRecordingNotification, info);
    EXPECT_TRUE(c->findChildren<QFutureWatcherBase*>().isEmpty()) << "the recording's reading began";
    EXPECT_FALSE(appState.selectedProject());
    c->onDisappearCleanup();

    // The first editor has gone; a second one shows the project.
    c.reset();
    appState.setSelectedProject(project());
    auto second =
        std::make_unique<DesignCanvasController>(appState, scheduler, std::make_shared<ScriptedDialogs>());
    second->onAppearSetup();
    post(DesignCanvasController::newScreenRecordingNotification, info);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !appState.selectedProject()->mediaAssets.empty(); }, 15000));
    const std::vector<MediaAsset> assets = appState.selectedProject()->mediaAssets;
    ASSERT_EQ(assets.size(), 1u);
    const MediaAsset& asset = assets.front();
    EXPECT_EQ(asset.name, "Screen Recording 1.mp4");
    EXPECT_EQ(asset.type, MediaAsset::MediaType::video);
    // Moved out of where it was captured into the media folder, under its own name.
    EXPECT_EQ(asset.url, QUrl::fromLocalFile(home.documents() + "/Media/Screen Recording 1.mp4"));
    EXPECT_TRUE(QFileInfo::exists(asset.url.toLocalFile()));
    EXPECT_FALSE(QFileInfo::exists(clip));
    ASSERT_TRUE(asset.duration);
    EXPECT_NEAR(*asset.duration, 0.2, 0.05);
    EXPECT_EQ(asset.width, 320.0);
    EXPECT_EQ(asset.height, 240.0);
    EXPECT_EQ(asset.thumbnail, "video_thumbnail");
    EXPECT_TRUE(second->documentManager().hasUnsavedChanges());
    EXPECT_TRUE(changeMarks(log).contains("Import Screen Recording"));
    EXPECT_TRUE(undoSteps(log).isEmpty());
    EXPECT_TRUE(second->showSuccessNotification());
    EXPECT_EQ(second->notificationMessage(), "Screen recording saved and added to Media Browser");
    EXPECT_FALSE(second->isNotificationError());
    scheduler->advance(DesignCanvasController::notificationMs);
    EXPECT_FALSE(second->showSuccessNotification());
}

TEST_F(EditorNotificationsTest, UnusableRecordingsChangeNothing) {
    appState.setSelectedProject(project());
    c->onAppearSetup();
    const QString text = clips.filePath("notes.mp4");
    ASSERT_TRUE(writeAll(text, "not a movie"));
    const QVariantMap cases[] = {
        {},
        {{"path", QUrl::fromLocalFile(text)}},
        {{"url", text}}, // a string, not a URL
        {{"url", QUrl::fromLocalFile(text)}},
        {{"url", QUrl::fromLocalFile(clips.filePath("missing.mp4"))}},
    };
    for (const QVariantMap& info : cases)
        post(DesignCanvasController::newScreenRecordingNotification, info);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return linesAfter(log, "Failed to load screen recording metadata: ").size() == 2; }, 15000));
    // Every reading has ended once the editor has let go of all its watchers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->findChildren<QFutureWatcherBase*>().isEmpty(); }, 15000));
    EXPECT_TRUE(appState.selectedProject()->mediaAssets.empty());
    EXPECT_FALSE(c->showSuccessNotification());
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
    // What is no movie stays where it was; nothing reaches the media folder.
    EXPECT_TRUE(QFileInfo::exists(text));
    EXPECT_FALSE(QFileInfo::exists(home.documents() + "/Media"));
}

// Ctrl+A and Ctrl+O of the menu bar reach the editor; Cut, Copy and Paste, which have no work
// yet, are disabled in the menu bar and in the top bar alike.
TEST_F(EditorKeyboardTest, MenuBarKeysReachTheEditorAndIdleItemsAreDisabled) {
    build(true);
    c->setSelectedElementId(std::nullopt);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(c->selectedElementId(), std::optional<QUuid>(box.id)) << "Select All selects the first element";

    // In a text field Ctrl+A selects the text, never the elements.
    c->setSelectedElementId(std::nullopt);
    focusField();
    QTest::keyClicks(field, "abc");
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QString("abc"));
    EXPECT_FALSE(c->selectedElementId());

    // Ctrl+O: the chosen file replaces the design shown.
    QTemporaryDir folder;
    const QString file = folder.filePath("Saved Pair.quennet");
    c->configureDocumentManager();
    ASSERT_TRUE(c->documentManager().save(QUrl::fromLocalFile(file)));
    c->deleteElement(box.id, "Delete Element");
    ASSERT_FALSE(hasBox());
    focusCanvas();
    dialogs->openAnswer = file;
    key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    EXPECT_TRUE(hasBox());
    ASSERT_TRUE(appState.selectedProject());
    EXPECT_EQ(appState.selectedProject()->name, QString("Saved Pair"));

    commands->refreshEnabled();
    for (const auto command :
         {AppCommands::Command::cut, AppCommands::Command::copy, AppCommands::Command::paste})
        EXPECT_FALSE(commands->action(command)->isEnabled()) << int(command);
    for (const char* name : {"top-bar-cut", "top-bar-copy", "top-bar-paste"})
        EXPECT_FALSE(editor->findChild<QAction*>(name)->isEnabled()) << name;
    EXPECT_TRUE(commands->action(AppCommands::Command::selectAll)->isEnabled());
    EXPECT_TRUE(commands->action(AppCommands::Command::openProject)->isEnabled());
}

// The media library is not modal to the window system (its rows are dragged onto the canvas),
// so the editor window can have the keyboard behind it (a click or Alt+Tab): no key reaches the
// editor's commands or the menu bar's shortcuts then, until the library closes.
TEST_F(EditorKeyboardTest, KeysPressedInTheEditorBehindTheMediaLibraryChangeNothing) {
    build(true);
    // An undo step to take back and a selection to delete.
    c->deleteElement(c->canvasElements().back().id, "Delete Element");
    c->selectElement(box.id);
    ASSERT_TRUE(appState.canUndo());
    commands->refreshEnabled();
    c->setSheetFlag(&EditorSheetState::showMediaBrowser, true);
    QDialog* browser = editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser);
    ASSERT_TRUE(browser);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focusCanvas();
    log.lines.clear();
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {Qt::Key_Delete, Qt::NoModifier},     {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Z, Qt::ControlModifier},     {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_V, Qt::ControlModifier},     {Qt::Key_N, Qt::ControlModifier},
        {Qt::Key_A, Qt::ControlModifier},     {Qt::Key_S, Qt::ControlModifier},
        {Qt::Key_Equal, Qt::ControlModifier},
    };
    const double zoom = c->zoom();
    for (const Case& k : cases) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers.toInt()).toString().toStdString());
        key(k.key, k.modifiers);
        EXPECT_TRUE(hasBox());
        EXPECT_EQ(c->canvasElements().size(), 1u);
        EXPECT_EQ(c->selectedElementId(), std::optional<QUuid>(box.id));
        EXPECT_EQ(newProjectRequests, 0);
        EXPECT_EQ(c->zoom(), zoom);
        EXPECT_TRUE(undoSteps(log).isEmpty());
        EXPECT_FALSE(log.lines.contains(keyboardSaveLine));
    }
    EXPECT_TRUE(appState.canUndo());
    EXPECT_TRUE(editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser));

    // Closed, the same keys work again.
    browser->reject();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser); }));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focusCanvas();
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(newProjectRequests, 1);
    key(Qt::Key_Delete);
    EXPECT_FALSE(hasBox());
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(hasBox());
}

// When a sheet closes the keyboard focus is the canvas's: Space, pressed next, is the hand tool
// and never presses the button that opened the sheet again.
TEST_F(EditorKeyboardTest, ClosingASheetGivesTheKeyboardBackToTheCanvas) {
    build(false);
    auto* media = editor->findChild<QToolButton*>("top-bar-media-library");
    ASSERT_TRUE(media);
    media->setFocus(Qt::TabFocusReason);
    QTest::keyClick(media, Qt::Key_Space);
    QDialog* sheet = editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser);
    ASSERT_TRUE(sheet) << "Space on the focused button opens the media library";
    sheet->reject();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser); }));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(window.focusWidget(), surface);
    QTest::keyPress(window.focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(c->isSpaceBarPressed());
    QTest::keyRelease(window.focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser));

    // The curve editor of the keyframe inspector, opened with Space from its button.
    auto* timeline = editor->findChild<TimelineViewPanel*>();
    ASSERT_TRUE(timeline);
    // The panel follows the selection and picks its first property on later turns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeline->keyframeEditor().selectedProperty().has_value(); }));
    timeline->keyframeEditor().setSelectedKeyframeTime(0.0);
    QAbstractButton* curveButton = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        curveButton = editor->findChild<QAbstractButton*>("curve-editor-button");
        return curveButton && curveButton->isVisible();
    }));
    curveButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(curveButton, Qt::Key_Space);
    QDialog* curve = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        curve = editor->findChild<QDialog*>("curve-editor-sheet");
        return curve && curve->isVisible();
    }));
    curve->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !curve->isVisible(); }));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(window.focusWidget(), surface);
    QTest::keyClick(window.focusWidget(), Qt::Key_Space);
    QCoreApplication::processEvents();
    int shown = 0;
    for (QDialog* d : editor->findChildren<QDialog*>("curve-editor-sheet"))
        shown += d->isVisible();
    EXPECT_EQ(shown, 0) << "Space reopened the curve editor";
}
