// The properties inspector inside the editor: each gesture on one of its controls (a slider
// drag, a stepper drag, a typed value, a session of typing text) is one undo step
// "Update Element Properties"; a button press is one step per press.
#include "../canvas_views/WidgetGestures.h"
#include "EditorFixture.h"

#include "canvas/DesignCanvas.h"
#include "canvas_views/ColorWell.h"
#include "canvas_views/InspectorView.h"
#include "canvas_views/NumericStepper.h"
#include "canvas_views/PercentageStepper.h"
#include "document/ProjectData.h"

#include <QFile>

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

class InspectorEditorTest : public EditorFixture {
protected:
    void SetUp() override {
        openEditor({1600, 1200}, true);
        ASSERT_FALSE(HasFailure());
        inspector = editor->findChild<InspectorView*>();
        ASSERT_NE(inspector, nullptr);
    }

    // Loads one element and selects it; the history starts empty.
    CanvasElement loadAndSelect(CanvasElement e) {
        ProjectData data;
        data.elements = {e};
        c->applyProjectData(data);
        c->selectElement(e.id);
        EXPECT_TRUE(c->undoRedoManager().undoStack().isEmpty());
        return e;
    }

    int undoSteps() const { return static_cast<int>(c->undoRedoManager().undoStack().size()); }
    const InspectorView::Controls& controls() const { return inspector->controls(); }

    InspectorView* inspector = nullptr;
};

CanvasElement box() {
    return CanvasElement(CanvasElement::ElementType::rectangle, {300, 300}, {200, 100},
                         QStringLiteral("Box"));
}

} // namespace

TEST_F(InspectorEditorTest, SliderDragIsOneUndoStep) {
    const CanvasElement e = loadAndSelect(box());
    QSlider* slider = controls().rotationSlider;
    ASSERT_TRUE(slider->isVisible());
    dragWidget(slider, sliderHandleCenter(slider), {{5, 0}, {15, 0}, {30, 0}, {45, 0}});
    const double turned = c->element(e.id)->rotation;
    EXPECT_GT(turned, 0.0);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
    EXPECT_EQ(controls().rotation->displayValue(), NumericStepper::displayTextOf(turned));

    c->performUndo();
    EXPECT_EQ(c->element(e.id)->rotation, 0.0) << "one undo restores the state before the drag";
    EXPECT_EQ(controls().rotationSlider->value(), 0);
}

TEST_F(InspectorEditorTest, StepperDragIsOneUndoStep) {
    const CanvasElement e = loadAndSelect(box());
    QWidget* handle = controls().width->dragHandle();
    dragWidget(handle, {6, 8}, {{0, -2}, {0, -6}, {0, -20}});
    EXPECT_EQ(c->element(e.id)->size, QSizeF(210, 105)) << "20 points up: ten steps, ratio kept";
    EXPECT_EQ(undoSteps(), 1);
    c->performUndo();
    EXPECT_EQ(c->element(e.id)->size, QSizeF(200, 100));
}

TEST_F(InspectorEditorTest, TypedValueIsOneUndoStep) {
    const CanvasElement e = loadAndSelect(box());
    QLineEdit* field = controls().x->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "420");
    EXPECT_EQ(undoSteps(), 0) << "keystrokes write nothing";
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(c->element(e.id)->position.x(), 420.0);
    EXPECT_EQ(undoSteps(), 1);
    // Focus leaving the field commits the same text again: no second step.
    controls().y->field()->setFocus();
    EXPECT_EQ(undoSteps(), 1);

    c->performUndo();
    EXPECT_EQ(c->element(e.id)->position.x(), 300.0);
    EXPECT_EQ(controls().x->displayValue(), "300") << "the inspector shows the restored element";
}

TEST_F(InspectorEditorTest, TypingTextIsOneUndoStepPerSession) {
    CanvasElement text(CanvasElement::ElementType::text, {300, 300}, {200, 60}, QStringLiteral("Hello"));
    text.text = QStringLiteral("Hello");
    loadAndSelect(text);
    QPlainTextEdit* editorField = controls().textEditor;
    ASSERT_TRUE(editorField->isVisible());
    editorField->setFocus();
    editorField->moveCursor(QTextCursor::End);
    QTest::keyClicks(editorField, " you");
    EXPECT_EQ(c->element(text.id)->text, "Hello you") << "the canvas follows the typing";
    EXPECT_EQ(c->element(text.id)->displayName, "Hello you");
    EXPECT_EQ(editorField->toPlainText(), "Hello you");
    controls().fontSize->field()->setFocus();
    EXPECT_EQ(undoSteps(), 1);
    c->performUndo();
    EXPECT_EQ(c->element(text.id)->text, "Hello");
    EXPECT_EQ(editorField->toPlainText(), "Hello");
}

TEST_F(InspectorEditorTest, EachButtonPressIsOneStep) {
    const CanvasElement e = loadAndSelect(box());
    QTest::mouseClick(controls().y->plusButton(), Qt::LeftButton);
    QTest::mouseClick(controls().y->plusButton(), Qt::LeftButton);
    EXPECT_EQ(c->element(e.id)->position.y(), 302.0);
    EXPECT_EQ(undoSteps(), 2);
    QTest::mouseClick(controls().lockButton, Qt::LeftButton);
    EXPECT_FALSE(c->element(e.id)->isAspectRatioLocked);
    EXPECT_EQ(undoSteps(), 3);
}

TEST_F(InspectorEditorTest, ClosingDiscardsTheWidth) {
    QWidget* panel = editor->findChild<QWidget*>("inspector-panel");
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->accessibleName(), "Properties Inspector");
    QWidget* handle = controls().resizeHandle;
    dragWidget(handle, {2, 50}, {{-30, 0}});
    EXPECT_EQ(inspector->width(), 280);
    QTest::mouseClick(controls().closeButton, Qt::LeftButton);
    EXPECT_FALSE(c->isInspectorVisible());
    EXPECT_FALSE(panel->isVisible());
    c->setInspectorVisible(true);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(inspector->width(), 250);
}

namespace {

// Types a value into a stepper's field and commits it with Return.
void typeValue(StepperControl* stepper, const QString& value) {
    QLineEdit* field = stepper->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, value);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// What the inspector writes stays: selecting another element, the clock pushing the time-0
// keyframes, saving and reopening all keep it, and each edit is one undo step.
TEST_F(InspectorEditorTest, EditsSurviveSelectionChangeSaveAndUndo) {
    CanvasElement other(CanvasElement::ElementType::ellipse, {100, 100}, {50, 50}, QStringLiteral("Dot"));
    CanvasElement title(CanvasElement::ElementType::text, {500, 200}, {200, 60}, QStringLiteral("Title"));
    title.text = QStringLiteral("Title");
    const CanvasElement e = box();
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Kept");
    appState.setSelectedProject(project);
    ProjectData data;
    data.elements = {e, other, title};
    c->applyProjectData(data);
    c->selectElement(e.id);

    typeValue(controls().opacity, "60");
    EXPECT_EQ(undoSteps(), 1);
    typeValue(controls().rotation, "30");
    EXPECT_EQ(undoSteps(), 2);
    controls().colorWell->pick(QColor(255, 0, 0));
    EXPECT_EQ(undoSteps(), 3);
    QTest::mouseClick(controls().lockButton, Qt::LeftButton);
    EXPECT_EQ(undoSteps(), 4);
    typeValue(controls().width, "244");
    EXPECT_EQ(undoSteps(), 5);

    c->selectElement(title.id);
    ASSERT_TRUE(controls().fontSize->isVisible());
    ASSERT_EQ(controls().fontSize->field()->text().toStdString(), "16");
    typeValue(controls().fontSize, "48");
    EXPECT_EQ(undoSteps(), 5) << "the history holds the last five steps";
    // The font-size field keeps the focus while another element is selected: its value is
    // no edit of that element.
    c->selectElement(other.id);
    EXPECT_EQ(undoSteps(), 5);
    EXPECT_DOUBLE_EQ(c->element(other.id)->fontSize, other.fontSize);
    // The clock stepping writes every track's value into its element.
    c->animationController().seek(0.0);
    c->animationController().updateAnimatedProperties();
    QCoreApplication::processEvents();

    const auto check = [&](const std::vector<CanvasElement>& elements, const char* where) {
        SCOPED_TRACE(where);
        const auto find = [&](const QUuid& id) {
            return *std::find_if(elements.begin(), elements.end(),
                                 [&](const CanvasElement& x) { return x.id == id; });
        };
        const CanvasElement edited = find(e.id);
        EXPECT_DOUBLE_EQ(edited.opacity, 0.6);
        EXPECT_DOUBLE_EQ(edited.rotation, 30.0);
        EXPECT_EQ(edited.color.toQColor().rgb(), QColor(255, 0, 0).rgb());
        EXPECT_EQ(edited.size, QSizeF(244, 100));
        EXPECT_DOUBLE_EQ(find(title.id).fontSize, 48.0);
    };
    check(c->canvasElements(), "on the canvas after another selection");

    c->selectElement(e.id);
    check(c->canvasElements(), "selected again");
    EXPECT_EQ(controls().width->displayValue(), "244");

    ASSERT_TRUE(c->saveWorkingFile());
    QFile file(c->documentManager().projectURL().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ProjectData saved = ProjectData::decode(file.readAll());
    check(saved.elements, "in the saved file");

    // Each edit is one step back and forth.
    c->performUndo(); // font size
    c->performUndo(); // width
    EXPECT_EQ(c->element(e.id)->size, QSizeF(200, 100));
    EXPECT_DOUBLE_EQ(c->element(title.id)->fontSize, title.fontSize);
    c->performRedo();
    c->performRedo();
    check(c->canvasElements(), "after undo and redo");
}

// A value typed into a field but not committed when the editor goes is committed first, and
// the editor's closing save keeps it: nothing is written into a controller already freed.
TEST_F(InspectorEditorTest, ClosingTheEditorCommitsTheTypedValueAndSavesIt) {
    struct Case {
        const char* field;
        std::function<QLineEdit*(const InspectorView::Controls&)> find;
        const char* typed;
        std::function<void(const CanvasElement&)> check;
    };
    const Case cases[] = {
        {"x", [](const InspectorView::Controls& k) { return k.x->field(); }, "420",
         [](const CanvasElement& e) { EXPECT_EQ(e.position.x(), 420.0); }},
        {"display name", [](const InspectorView::Controls& k) { return k.displayNameField; }, "Renamed",
         [](const CanvasElement& e) { EXPECT_EQ(e.displayName, QStringLiteral("Renamed")); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        if (!editor) {
            editor = std::make_unique<DesignCanvas>(appState, scheduler, dialogs);
            editor->show();
            QApplication::setActiveWindow(editor.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
            c = &editor->controller();
            inspector = editor->findChild<InspectorView*>();
        }
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Typed");
        appState.setSelectedProject(project);
        const CanvasElement e = box();
        ProjectData data;
        data.elements = {e};
        c->applyProjectData(data);
        c->selectElement(e.id);
        ASSERT_TRUE(c->saveWorkingFile());
        const QString path = c->documentManager().projectURL().toLocalFile();

        QLineEdit* field = k.find(controls());
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, k.typed);
        ASSERT_TRUE(field->hasFocus());
        ASSERT_FALSE(c->documentManager().hasUnsavedChanges()) << "typing alone writes nothing";

        editor.reset();
        const ProjectData saved = ProjectData::decode(readAll(path));
        ASSERT_EQ(saved.elements.size(), 1u);
        k.check(saved.elements[0]);
    }
}

// The controller's grouping on its own: nesting, a gesture spanning two elements, and an
// end without a beginning.
TEST(InspectorEditGrouping, StepsPerGestureAndElement) {
    PrivateHome home;
    AppStateManager appState;
    DesignCanvasController c(appState, std::make_shared<ManualScheduler>(),
                             std::make_shared<ScriptedDialogs>());
    CanvasElement a = box();
    CanvasElement b = box();
    ProjectData data;
    data.elements = {a, b};
    c.applyProjectData(data);
    const auto steps = [&] { return c.undoRedoManager().undoStack().size(); };

    c.endInspectorEdit(); // unmatched: harmless
    c.beginInspectorEdit();
    c.beginInspectorEdit();
    for (int x = 1; x <= 5; ++x) {
        a.position.setX(300 + x);
        c.setSelectedElement(a);
    }
    c.endInspectorEdit();
    EXPECT_EQ(steps(), 1);
    EXPECT_FALSE(c.documentManager().hasUnsavedChanges()) << "marked only when the gesture ends";
    b.opacity = 0.5;
    c.setSelectedElement(b);
    EXPECT_EQ(steps(), 2) << "another element is another step";
    c.endInspectorEdit();
    EXPECT_TRUE(c.documentManager().hasUnsavedChanges());
    EXPECT_EQ(c.element(a.id)->position.x(), 305.0);

    // Outside a gesture each write is a step.
    a.position.setX(10);
    c.setSelectedElement(a);
    a.position.setX(20);
    c.setSelectedElement(a);
    EXPECT_EQ(steps(), 4);
    // A gesture that changes nothing records nothing.
    c.beginInspectorEdit();
    c.setSelectedElement(a);
    c.endInspectorEdit();
    EXPECT_EQ(steps(), 4);

    // An undo in the middle of a gesture: the rest of the gesture is a step of its own, so
    // that a second undo takes it back.
    c.beginInspectorEdit();
    a.position.setX(30);
    c.setSelectedElement(a);
    c.performUndo();
    EXPECT_EQ(c.element(a.id)->position.x(), 20.0);
    a.position.setX(40);
    c.setSelectedElement(a);
    a.position.setX(50);
    c.setSelectedElement(a);
    c.endInspectorEdit();
    EXPECT_EQ(c.element(a.id)->position.x(), 50.0);
    c.performUndo();
    EXPECT_EQ(c.element(a.id)->position.x(), 20.0);
}
