// The properties inspector: its write rules without widgets, and the panel under the
// offscreen platform: sections per element kind, writes through the binding, the close
// button and the width handle.
#include "canvas_views/InspectorEditRules.h"
#include "canvas_views/InspectorView.h"
#include "canvas_views/NumericStepper.h"
#include "canvas_views/PercentageStepper.h"

#include "WidgetGestures.h"

#include <QApplication>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace tavrello;
using Kind = CanvasElement::ElementType;
using R = InspectorEditRules;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The shared fixture: a 2:1 element at (300, 200) with its lock on unless told otherwise. Later
// tests expect these values literally, such as "300", "10" and "80" in the steppers, so changing
// one here changes what they must compare with.
CanvasElement element(Kind kind, QSizeF size = {200, 100}, bool locked = true) {
    CanvasElement e(kind, {300, 200}, size, QStringLiteral("Shape"));
    e.isAspectRatioLocked = locked;
    e.rotation = 10;
    e.opacity = 0.8;
    e.fontSize = 24;
    e.text = QStringLiteral("Hello");
    return e;
}

// Every field but the ones a rule names passes through.
void expectOnlyChanged(const CanvasElement& before, CanvasElement after, const char* what) {
    // Works on a copy: the fields that some rule may write are set back to their old values, and
    // whatever still differs was changed outside that set. A new editable field has to be added to
    // this list, or its own rule will be reported as a stray change.
    after.displayName = before.displayName;
    after.text = before.text;
    after.textAlignment = before.textAlignment;
    after.fontSize = before.fontSize;
    after.position = before.position;
    after.size = before.size;
    after.isAspectRatioLocked = before.isAspectRatioLocked;
    after.rotation = before.rotation;
    after.opacity = before.opacity;
    after.color = before.color;
    EXPECT_TRUE(after == before) << what << ": a field outside the rule changed";
}

// The inspector over an element held by the test, counting the writes.
struct Panel {
    // Plays the owner's model. The view reads it through the binding's getter and replaces it
    // through the setter, while tests may also change it directly and then call refresh().
    std::optional<CanvasElement> selected;
    int writes = 0;
    int closes = 0;
    // Records the start (true) and end (false) of gestures in the order they are reported.
    std::vector<bool> editing;
    // Declared last so that it is destroyed first: its callbacks use the members above, which must
    // outlive it. They also capture this, so a Panel has to stay where it was built.
    std::unique_ptr<InspectorView> view;

    explicit Panel(std::optional<CanvasElement> e) : selected(std::move(e)) {
        view = std::make_unique<InspectorView>(InspectorView::Binding{[this] { return selected; },
                                                                      [this](const CanvasElement& edited) {
                                                                          // Counted apart from the stored value, so a test can
                                                                          // tell a write of an unchanged value from no write
                                                                          // at all.
                                                                          ++writes;
                                                                          selected = edited;
                                                                      }},
                                               [this] { ++closes; });
        // Set after construction, so the list holds only what is reported from here on.
        view->onEditingChanged = [this](bool on) { editing.push_back(on); };
        view->resize(250, 900);
    }
    const InspectorView::Controls& c() const { return view->controls(); }
};

// Replaces the field's whole content and confirms it as a user would, so that the value passes
// through the stepper, the edit rule and the binding before a test reads the model.
void typeAndReturn(StepperControl* stepper, const QString& text) {
    stepper->field()->selectAll();
    stepper->field()->del();
    QTest::keyClicks(stepper->field(), text);
    QTest::keyClick(stepper->field(), Qt::Key_Return);
}

} // namespace

TEST(InspectorEditRules, LimitsPerField) {
    const CanvasElement e = element(Kind::rectangle);
    // Font size is held between 8 and 200, so 4 becomes 8 and 250 becomes 200. Fractions inside
    // the range are kept, not rounded.
    EXPECT_EQ(R::fontSize(e, 4).fontSize, 8);
    EXPECT_EQ(R::fontSize(e, 250).fontSize, 200);
    EXPECT_EQ(R::fontSize(e, 37.5).fontSize, 37.5);
    EXPECT_EQ(R::opacity(e, 1.5).opacity, 1);
    EXPECT_EQ(R::opacity(e, -0.2).opacity, 0);
    EXPECT_EQ(R::positionX(e, -9000).position, QPointF(-9000, 200)) << "position has no limit of its own";
    EXPECT_EQ(R::positionY(e, 7).position, QPointF(300, 7));
    EXPECT_EQ(R::displayName(e, "Logo").displayName, "Logo");
    EXPECT_EQ(R::textAlignment(e, TextAlignment::trailing).textAlignment, TextAlignment::trailing);
    EXPECT_FALSE(R::toggledAspectRatioLock(e).isAspectRatioLocked);
    EXPECT_EQ(R::color(e, Color{1, 0, 0, 0.5}).color, (Color{1, 0, 0, 0.5}));

    // Text content names the element; empty content names it "Text".
    EXPECT_EQ(R::text(e, "").displayName, "Text");
    // Only the name falls back; the content itself stays empty.
    EXPECT_EQ(R::text(e, "").text, "");
    // Blanks are not trimmed and count as content, so they become the name as they are.
    EXPECT_EQ(R::text(e, "   ").displayName, "   ");
    EXPECT_EQ(R::text(e, "Sale!").displayName, "Sale!");

    // Together with the value checks above, these show that a rule hands back the same element
    // with no changes beyond the editable fields.
    expectOnlyChanged(e, R::fontSize(e, 4), "font size");
    expectOnlyChanged(e, R::width(e, 300, e.size), "width");
    expectOnlyChanged(e, R::text(e, "x"), "text");
    expectOnlyChanged(e, R::rotation(e, -45), "rotation");
    // The identity has to survive an edit, since the edited copy replaces the element it came
    // from.
    EXPECT_EQ(R::opacity(e, 0.3).id, e.id);
}

TEST(InspectorEditRules, SizesAndTheAspectLock) {
    // Each row writes one side and gives the resulting size. With the lock on, 200 x 100 has a
    // ratio of 2, so width 300 brings height 150. The written side is raised to at least 10 first
    // and the other derived from it: width 3 becomes 10 and height 5, so the derived side may go
    // below 10.
    const struct {
        Kind kind;
        bool locked;
        QSizeF drawn;
        bool widthWritten;
        double value;
        QSizeF expected;
    } cases[] = {
        {Kind::rectangle, true, {200, 100}, true, 300, {300, 150}},
        {Kind::rectangle, false, {200, 100}, true, 300, {300, 100}},
        {Kind::rectangle, true, {200, 100}, false, 50, {100, 50}},
        {Kind::image, true, {200, 100}, true, 3, {10, 5}},
        {Kind::ellipse, false, {200, 100}, true, 3, {10, 100}},
        {Kind::video, true, {200, 100}, false, -40, {20, 10}},
        // Text never changes its other side, locked or not.
        {Kind::text, true, {200, 100}, true, 300, {300, 100}},
        {Kind::text, true, {200, 100}, false, 300, {200, 300}},
        // A drawn size without two positive sides has no ratio: the other side stays.
        {Kind::rectangle, true, {0, 100}, true, 300, {300, 100}},
        {Kind::rectangle, true, {200, 0}, false, 300, {200, 300}},
        {Kind::rectangle, true, {-200, 100}, true, 300, {300, 100}},
        {Kind::rectangle, true, {notANumber, 100}, true, 300, {300, 100}},
    };
    for (const auto& c : cases) {
        // The element's own size equals the drawn size in these rows; the check after the loop is
        // the one that tells the two apart.
        CanvasElement e = element(c.kind, c.drawn, c.locked);
        const CanvasElement out =
            c.widthWritten ? R::width(e, c.value, c.drawn) : R::height(e, c.value, c.drawn);
        // With a width that is not a number, the point is that the height keeps its 100 instead of
        // taking over the bad ratio.
        if (std::isnan(c.drawn.width()))
            EXPECT_EQ(out.size.height(), c.expected.height());
        else
            EXPECT_EQ(out.size, c.expected)
                << CanvasElement::rawValue(c.kind).toStdString() << " " << c.value;
    }
    // The ratio is the drawn element's, not the current one's.
    CanvasElement current = element(Kind::rectangle, {400, 400});
    // A ratio taken from the current 400 x 400 would give 300 x 300; the drawn 200 x 100 gives
    // height 150.
    EXPECT_EQ(R::width(current, 300, QSizeF(200, 100)).size, QSizeF(300, 150));
}

TEST(InspectorEditRules, RotationIsAnAngle) {
    // Angles are brought into 0 to 360 by whole turns: -45 becomes 315, 400 becomes 40, and -725
    // plus three turns becomes 355. Exactly 360 is kept as written, while -360 and 720 become 0.
    const struct {
        double written;
        double stored;
    } cases[] = {{-45, 315}, {400, 40}, {360, 360}, {0, 0}, {90.5, 90.5}, {-360, 0}, {720, 0}, {-725, 355}};
    for (const auto& c : cases) {
        const double stored = R::rotation(element(Kind::rectangle), c.written).rotation;
        EXPECT_EQ(stored, c.stored) << c.written;
        // A remainder of -360 can come out as negative zero, which compares equal to 0 and would
        // pass the check above. Only the sign bit reveals it.
        EXPECT_FALSE(std::signbit(stored)) << c.written;
    }
    // The display helpers take a bare value and apply the same limits, so an element stored out of
    // range can be shown properly without being edited.
    EXPECT_EQ(R::shownRotation(-45), 315);
    EXPECT_EQ(R::shownOpacity(1.7), 1);
}

TEST(InspectorEditRules, NonFiniteValuesChangeNothing) {
    const CanvasElement e = element(Kind::rectangle);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity is not treated as a very large number: it leaves the font size as it was instead of
    // setting it to 200. Comparing the whole element also rules out side effects on other fields.
    for (double bad : {notANumber, inf, -inf}) {
        EXPECT_TRUE(R::fontSize(e, bad) == e);
        EXPECT_TRUE(R::positionX(e, bad) == e);
        EXPECT_TRUE(R::positionY(e, bad) == e);
        EXPECT_TRUE(R::width(e, bad, e.size) == e);
        EXPECT_TRUE(R::height(e, bad, e.size) == e);
        EXPECT_TRUE(R::rotation(e, bad) == e);
        EXPECT_TRUE(R::opacity(e, bad) == e);
    }
}

TEST(InspectorView, NothingSelectedShowsOnlyTheHeader) {
    Panel p(std::nullopt);
    EXPECT_EQ(p.c().title->text(), "Inspector");
    // The panel is not shown in this test. isVisibleTo() answers whether a widget would be visible
    // if the panel were, where isVisible() would be false for everything.
    EXPECT_TRUE(p.c().header->isVisibleTo(p.view.get()));
    EXPECT_TRUE(p.c().closeButton->isVisibleTo(p.view.get()));
    EXPECT_FALSE(p.c().content->isVisibleTo(p.view.get()));
    for (const char* name : {"inspector-view", "inspector-header", "inspector-title",
                             "inspector-close-button", "inspector-content", "inspector-resize-handle"}) {
        // findChild searches descendants only, so the panel's own name has to be compared
        // separately. The content is found as well: with nothing selected it is hidden, not
        // deleted.
        QWidget* w = p.view->objectName() == name ? p.view.get() : p.view->findChild<QWidget*>(name);
        EXPECT_NE(w, nullptr) << name;
    }
    EXPECT_EQ(p.c().header->accessibleName(), "Inspector Header");
    EXPECT_EQ(p.c().closeButton->accessibleName(), "Close Inspector");
    EXPECT_EQ(p.c().content->accessibleName(), "Element Properties");
}

TEST(InspectorView, SectionsPerKind) {
    for (Kind kind : CanvasElement::allElementTypes) {
        Panel p(element(kind));
        const QWidget* v = p.view.get();
        const bool isText = kind == Kind::text;
        const std::string name = CanvasElement::rawValue(kind).toStdString();
        EXPECT_TRUE(p.c().content->isVisibleTo(v)) << name;
        EXPECT_EQ(p.c().kindLabel->text(), CanvasElement::rawValue(kind));
        // Text has no name field because its name is taken from its content by the text rule.
        EXPECT_EQ(p.c().displayNameField->isVisibleTo(v), !isText) << name;
        EXPECT_EQ(p.c().displayNameField->placeholderText(), "Display Name");
        EXPECT_EQ(p.c().textGroup->isVisibleTo(v), isText) << name;
        // Text ignores the lock when resized, so the button is not offered for it.
        EXPECT_EQ(p.c().lockButton->isVisibleTo(v), !isText) << name;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 p.c().x, p.c().y, p.c().width, p.c().height, p.c().rotationSlider, p.c().rotation,
                 p.c().opacitySlider, p.c().opacity, p.c().colorWell})
            EXPECT_TRUE(w->isVisibleTo(v)) << name;
        // The fields show the fixture's values. Opacity is stored as 0.8 but shown as 80, in the
        // stepper and on the slider alike.
        EXPECT_EQ(p.c().x->displayValue(), "300");
        EXPECT_EQ(p.c().width->displayValue(), "200");
        EXPECT_EQ(p.c().rotation->displayValue(), "10");
        EXPECT_EQ(p.c().opacity->displayValue(), "80");
        EXPECT_EQ(p.c().opacitySlider->value(), 80);
        if (isText) {
            EXPECT_EQ(p.c().textEditor->toPlainText(), "Hello");
            EXPECT_EQ(p.c().fontSize->displayValue(), "24");
            // The fixture leaves the alignment at its default, which the first button stands for.
            EXPECT_TRUE(p.c().alignmentButtons[0]->isChecked());
        } else {
            EXPECT_EQ(p.c().displayNameField->text(), "Shape");
            // The tooltip names what a click would do, not the present state: a locked element
            // offers to unlock.
            EXPECT_EQ(p.c().lockButton->toolTip(), "Unlock aspect ratio");
        }
    }
    // Labels and bounds of the rows.
    Panel p(element(Kind::text));
    EXPECT_EQ(p.c().fontSize->label(), "Size:");
    EXPECT_EQ(p.c().fontSize->range()->lower, 8);
    EXPECT_EQ(p.c().x->label(), "X:");
    // This bound belongs to the stepper alone; the position rule itself accepts values beyond it.
    EXPECT_EQ(p.c().x->range()->upper, 5000);
    EXPECT_EQ(p.c().height->label(), "H:");
    // The step is in stored units, so 0.01 is one percent as displayed.
    EXPECT_EQ(p.c().opacity->step(), 0.01);
}

TEST(InspectorView, StepperWritesFollowTheRules) {
    Panel p(element(Kind::text));
    // Both the model and the field must end at 8: after writing, the panel shows the value the
    // rule produced, not the one typed.
    typeAndReturn(p.c().fontSize, "4");
    EXPECT_EQ(p.selected->fontSize, 8);
    EXPECT_EQ(p.c().fontSize->displayValue(), "8");
    typeAndReturn(p.c().fontSize, "250");
    EXPECT_EQ(p.selected->fontSize, 200);

    // Text keeps its height when its width changes, even though the lock flag is set.
    typeAndReturn(p.c().width, "300");
    EXPECT_EQ(p.selected->size, QSizeF(300, 100));

    Panel locked(element(Kind::rectangle, {200, 100}, true));
    typeAndReturn(locked.c().width, "300");
    EXPECT_EQ(locked.selected->size, QSizeF(300, 150));
    EXPECT_EQ(locked.c().height->displayValue(), "150");
    // The size is 300 x 150 by now, still 2:1. Width 3 is raised to 10, and the height follows to
    // 5.
    typeAndReturn(locked.c().width, "3");
    EXPECT_EQ(locked.selected->size, QSizeF(10, 5));
    EXPECT_EQ(locked.c().width->displayValue(), "10");

    Panel unlocked(element(Kind::rectangle, {200, 100}, false));
    typeAndReturn(unlocked.c().width, "300");
    EXPECT_EQ(unlocked.selected->size, QSizeF(300, 100));
    // The lock button turns the lock on; the next width keeps the ratio.
    QTest::mouseClick(unlocked.c().lockButton, Qt::LeftButton);
    EXPECT_TRUE(unlocked.selected->isAspectRatioLocked);
    EXPECT_EQ(unlocked.c().lockButton->toolTip(), "Unlock aspect ratio");
    // The ratio is that of the size when the lock was turned on, 300 x 100, and not the original
    // 2:1. Height 50 therefore gives width 150.
    typeAndReturn(unlocked.c().height, "50");
    EXPECT_EQ(unlocked.selected->size, QSizeF(150, 50));

    // Rotation typed below zero is kept as an angle.
    typeAndReturn(locked.c().rotation, "-45");
    // The model, the stepper and the slider must agree on 315, or the two controls would show
    // different angles for one element.
    EXPECT_EQ(locked.selected->rotation, 315);
    EXPECT_EQ(locked.c().rotation->displayValue(), "315");
    EXPECT_EQ(locked.c().rotationSlider->value(), 315);
    typeAndReturn(locked.c().rotation, "400");
    EXPECT_EQ(locked.selected->rotation, 40);
    locked.selected->rotation = 0;
    // The model was changed behind the panel's back, so it has to be told to read it again before
    // the click steps down from 0.
    locked.view->refresh();
    QTest::mouseClick(locked.c().rotation->minusButton(), Qt::LeftButton);
    EXPECT_EQ(locked.selected->rotation, 359) << "a step below 0 turns round";

    // Typed as a percentage: 150 stands for 1.5, which is limited to 1.
    typeAndReturn(locked.c().opacity, "150");
    EXPECT_EQ(locked.selected->opacity, 1);
    typeAndReturn(locked.c().x, "-120");
    EXPECT_EQ(locked.selected->position, QPointF(-120, 200));
}

TEST(InspectorView, StoredValuesOutsideTheLimitsAreShownInside) {
    CanvasElement e = element(Kind::ellipse);
    e.rotation = -45;
    e.opacity = 1.6;
    // Nothing is edited here. Both values are brought inside the limits on the way to the
    // controls, -45 to 315 and 1.6 to 100 percent.
    Panel p(e);
    EXPECT_EQ(p.c().rotation->displayValue(), "315");
    EXPECT_EQ(p.c().rotationSlider->value(), 315);
    EXPECT_EQ(p.c().opacity->displayValue(), "100");
    EXPECT_EQ(p.c().opacitySlider->value(), 100);
    // If filling the controls wrote back, merely selecting an element would change it. Setting a
    // slider emits signals of its own, so the panel has to tell its own updates from the user's.
    EXPECT_EQ(p.writes, 0) << "showing writes nothing";
}

TEST(InspectorView, TextAlignmentSlidersAndColour) {
    Panel p(element(Kind::text));
    p.selected->textAlignment = TextAlignment::center;
    p.view->refresh();
    EXPECT_TRUE(p.c().alignmentButtons[1]->isChecked());
    EXPECT_FALSE(p.c().alignmentButtons[0]->isChecked());
    // The highlighted button writes again, the value unchanged.
    QTest::mouseClick(p.c().alignmentButtons[1], Qt::LeftButton);
    // Exactly 1, because the direct assignment and refresh above do not pass through the binding.
    EXPECT_EQ(p.writes, 1);
    EXPECT_EQ(p.selected->textAlignment, TextAlignment::center);
    // Clicking a checked toggle button would normally release it; the highlight must follow the
    // model instead.
    EXPECT_TRUE(p.c().alignmentButtons[1]->isChecked());
    QTest::mouseClick(p.c().alignmentButtons[2], Qt::LeftButton);
    EXPECT_EQ(p.selected->textAlignment, TextAlignment::trailing);
    EXPECT_TRUE(p.c().alignmentButtons[2]->isChecked());
    EXPECT_FALSE(p.c().alignmentButtons[1]->isChecked());

    // Clearing the text names the element "Text".
    p.c().textEditor->setPlainText(QString());
    // Replacing the editor's text counts as an edit at once, without Return or a loss of focus,
    // unlike the display name field.
    EXPECT_EQ(p.selected->text, "");
    EXPECT_EQ(p.selected->displayName, "Text");
    p.c().textEditor->setPlainText(QStringLiteral("Big news"));
    EXPECT_EQ(p.selected->displayName, "Big news");

    // The slider counts whole percent, so 25 is stored as 0.25. Moving it has to update the
    // stepper beside it too.
    p.c().opacitySlider->setValue(25);
    EXPECT_EQ(p.selected->opacity, 0.25);
    EXPECT_EQ(p.c().opacity->displayValue(), "25");
    p.c().rotationSlider->setValue(90);
    EXPECT_EQ(p.selected->rotation, 90);
    EXPECT_EQ(p.c().rotation->displayValue(), "90");

    p.c().colorWell->pick(QColor(255, 0, 0, 128));
    EXPECT_EQ(p.selected->color.red, 1.0);
    // The alpha of 128 is about 0.502 as a fraction. The small tolerance leaves room for rounding
    // when the colour is converted.
    EXPECT_NEAR(p.selected->color.alpha, 128 / 255.0, 1e-4);
}

TEST(InspectorView, DisplayNameCommitsOnReturnNotPerKeystroke) {
    Panel p(element(Kind::image));
    QLineEdit* name = p.c().displayNameField;
    name->selectAll();
    QTest::keyClicks(name, "Logo");
    // Four keystrokes have been made, yet nothing is written: a half-typed name must not reach the
    // model.
    EXPECT_EQ(p.writes, 0);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(p.writes, 1);
    EXPECT_EQ(p.selected->displayName, "Logo");
}

TEST(InspectorView, WritesFindingNothingSelectedAreDropped) {
    Panel p(element(Kind::rectangle));
    // No refresh follows, so the controls still show the old element and can be clicked. Each
    // write has to read the binding again instead of relying on what was last displayed.
    p.selected.reset(); // cleared after the panel was drawn
    QTest::mouseClick(p.c().x->plusButton(), Qt::LeftButton);
    QTest::mouseClick(p.c().lockButton, Qt::LeftButton);
    EXPECT_EQ(p.writes, 0);
    // Had a write gone through with the element from the display, the setter would have brought
    // the cleared selection back.
    EXPECT_FALSE(p.selected);
}

TEST(InspectorView, GesturesAreReportedToTheOwner) {
    Panel p(element(Kind::rectangle));
    QTest::mouseClick(p.c().y->plusButton(), Qt::LeftButton);
    // Even a single click on a step button is a complete gesture, with a start and an end.
    EXPECT_EQ(p.editing, (std::vector<bool>{true, false}));
    p.editing.clear();

    // A slider held down and moved is one gesture.
    p.view->show();
    QSlider* slider = p.c().opacitySlider;
    // Three moves within one press: each must write, but only one start and one end may be
    // reported for the whole drag.
    test::dragWidget(slider, test::sliderHandleCenter(slider), {{-10, 0}, {-20, 0}, {-40, 0}});
    EXPECT_EQ(p.editing, (std::vector<bool>{true, false}));
    EXPECT_LT(p.selected->opacity, 0.8);
    EXPECT_GE(p.writes, 3);
}

TEST(InspectorView, GesturesEndWhenTheirElementGoes) {
    // A drag still held when the selection is cleared never gets its release: the
    // inspector ends the gesture itself, once, and ignores the release if it comes later.
    Panel p(element(Kind::rectangle));
    p.view->show();
    QSlider* slider = p.c().rotationSlider;
    const QPoint grip = test::sliderHandleCenter(slider);
    // Sent by hand instead of through the drag helper because the release has to be held back.
    test::sendMouse(slider, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    test::sendMouse(slider, QEvent::MouseMove, grip + QPoint(10, 0), Qt::LeftButton);
    // A second gesture is opened while the slider is still held, to show that each one is closed
    // when the selection goes.
    QWidget* handle = p.c().width->dragHandle();
    test::sendMouse(handle, QEvent::MouseButtonPress, {6, 8}, Qt::LeftButton);
    test::sendMouse(handle, QEvent::MouseMove, {6, 2}, Qt::LeftButton);
    EXPECT_EQ(p.editing, (std::vector<bool>{true, true}));
    EXPECT_TRUE(p.c().width->isDragging());

    p.selected.reset();
    p.view->refresh();
    // One end for each start. A gesture left open would have its owner waiting for an end that
    // never comes.
    EXPECT_EQ(p.editing, (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(slider->isSliderDown());
    EXPECT_FALSE(p.c().width->isDragging());
    test::sendMouse(slider, QEvent::MouseButtonRelease, grip, Qt::NoButton);
    test::sendMouse(handle, QEvent::MouseButtonRelease, {6, 2}, Qt::NoButton);
    // Still 4 entries: the late releases must not report their gestures as ended a second time.
    EXPECT_EQ(p.editing.size(), 4u);

    // The same when the panel is hidden in the middle of a typing session.
    Panel text(element(Kind::text));
    text.view->show();
    QApplication::setActiveWindow(text.view.get());
    // Typing needs keyboard focus, and a widget gets that only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(text.view.get()));
    text.c().textEditor->setFocus();
    QTest::keyClicks(text.c().textEditor, "!");
    // The session has started and stays open, as typing has no release to end it; hiding the panel
    // must do so.
    EXPECT_EQ(text.editing, (std::vector<bool>{true}));
    text.view->hide();
    EXPECT_EQ(text.editing, (std::vector<bool>{true, false}));
}

TEST(InspectorView, CloseButtonRunsOnCloseOnce) {
    Panel p(element(Kind::rectangle));
    QTest::mouseClick(p.c().closeButton, Qt::LeftButton);
    EXPECT_EQ(p.closes, 1);
}

TEST(InspectorView, WidthHandleFollowsThePointerWithinBounds) {
    Panel p(std::nullopt);
    // The handle's height is compared with the panel's, so the layout has to have taken place.
    p.view->show();
    QWidget* handle = p.c().resizeHandle;
    EXPECT_EQ(handle->width(), 5);
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeHorCursor) << "hovering shows the left-right resize cursor";
    EXPECT_EQ(p.c().x->dragHandle()->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(handle->height(), p.view->height());
    EXPECT_EQ(p.view->inspectorWidth(), 250);
    EXPECT_EQ(p.view->width(), 250);
    EXPECT_EQ(p.view->accessibleDescription(),
              "Adjust properties of the selected canvas element. Current width: 250 pixels");

    // Each position of the pointer gives the width at the press minus the translation: a
    // steady drag to the left widens the panel steadily, never faster.
    const QPoint press(2, 100);
    test::sendMouse(handle, QEvent::MouseButtonPress, press, Qt::LeftButton);
    // Each dx is measured from the press, not from the previous move, and the width is 250 - dx
    // held between 220 and 300. The step from -200 back to -30 gives 280 at once: movement beyond
    // a limit is not stored up and need not be undone first.
    const struct {
        int dx;
        double width;
    } path[] = {{-10, 260}, {-20, 270}, {-30, 280}, {-31, 281}, {-200, 300},
                {-30, 280}, {0, 250},   {100, 220}, {5, 245}};
    for (const auto& step : path) {
        test::sendMouse(handle, QEvent::MouseMove, press + QPoint(step.dx, 0), Qt::LeftButton);
        EXPECT_EQ(p.view->inspectorWidth(), step.width) << step.dx;
        // The reported width and the widget's real one are separate, so both are followed at each
        // step.
        EXPECT_EQ(p.view->width(), static_cast<int>(step.width)) << step.dx;
    }
    test::sendMouse(handle, QEvent::MouseButtonRelease, press + QPoint(5, 0), Qt::NoButton);
    EXPECT_EQ(p.view->accessibleDescription(),
              "Adjust properties of the selected canvas element. Current width: 245 pixels");

    // A bare click changes nothing; the next drag starts from the width left by the last.
    test::sendMouse(handle, QEvent::MouseButtonPress, press, Qt::LeftButton);
    test::sendMouse(handle, QEvent::MouseButtonRelease, press, Qt::NoButton);
    EXPECT_EQ(p.view->inspectorWidth(), 245);
    test::sendMouse(handle, QEvent::MouseButtonPress, press, Qt::LeftButton);
    test::sendMouse(handle, QEvent::MouseMove, press + QPoint(-15, 0), Qt::LeftButton);
    test::sendMouse(handle, QEvent::MouseButtonRelease, press + QPoint(-15, 0), Qt::NoButton);
    // 245 + 15: the drag starts from the width the last one left, not from the initial 250.
    EXPECT_EQ(p.view->inspectorWidth(), 260);

    // Movement without a press (hovering) changes nothing.
    test::sendMouse(handle, QEvent::MouseMove, press + QPoint(-50, 0), Qt::NoButton);
    EXPECT_EQ(p.view->inspectorWidth(), 260);

    // Hidden and shown again, the panel starts at its first width.
    p.view->hide();
    p.view->show();
    // Back to 250 although the last drag ended at 260, so a dragged width lasts only while the
    // panel stays shown.
    EXPECT_EQ(p.view->inspectorWidth(), 250);
}

// A screen reader names each stepper's field, buttons and drag handle by what they change,
// never by a symbol, a placeholder or a bare "Decrease" that seven steppers share.
TEST(InspectorView, EachStepperIsNamedByWhatItChanges) {
    Panel p(element(Kind::text));
    const struct Case {
        StepperControl* stepper;
        const char* subject;
    } cases[] = {
        {p.c().fontSize, "Font Size"}, {p.c().x, "X"},           {p.c().y, "Y"},
        {p.c().width, "Width"},        {p.c().height, "Height"}, {p.c().rotation, "Rotation"},
        {p.c().opacity, "Opacity"},
    };
    QStringList buttonNames;
    for (const Case& k : cases) {
        // Adds the subject to any failure message, since the checks are the same for each stepper.
        SCOPED_TRACE(k.subject);
        const QString subject = QString::fromLatin1(k.subject);
        EXPECT_EQ(k.stepper->field()->accessibleName(), subject);
        EXPECT_EQ(k.stepper->minusButton()->accessibleName(), "Decrease " + subject);
        EXPECT_EQ(k.stepper->plusButton()->accessibleName(), "Increase " + subject);
        EXPECT_EQ(k.stepper->dragHandle()->accessibleName(), "Drag to change " + subject);
        buttonNames << k.stepper->minusButton()->accessibleName()
                    << k.stepper->plusButton()->accessibleName();
    }
    // Seven steppers with two buttons each must leave 14 distinct names; a shared one would
    // shorten the list.
    buttonNames.removeDuplicates();
    EXPECT_EQ(buttonNames.size(), 2 * qsizetype(std::size(cases))) << "two buttons share a name";
}

// The text alignment buttons as drawn: the three glyphs sit in the middle of the outlined row,
// and each glyph in the middle of its button, at the inspector's narrowest, usual and widest
// width and whichever alignment is chosen (its button tinted).
TEST(InspectorView, TheTextAlignmentButtonsAreDrawnCentred) {
    for (const int width : {220, 250, 300}) {
        for (const TextAlignment alignment :
             {TextAlignment::leading, TextAlignment::center, TextAlignment::trailing}) {
            SCOPED_TRACE(testing::Message() << width << " wide, alignment " << int(alignment));
            CanvasElement text = element(Kind::text);
            text.textAlignment = alignment;
            // Starting from a rectangle keeps the alignment row hidden at first, so the buttons
            // are measured after being revealed and resized, not in a fresh layout.
            Panel p(element(Kind::rectangle));
            p.view->resize(250, 900);
            p.view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(p.view.get()));
            // A rectangle first, then the text; the panel then dragged to its width.
            p.selected = text;
            p.view->refresh();
            p.view->resize(width, 900);
            // Lets pending layout work finish; without it the picture could show the row at its
            // former width.
            QCoreApplication::processEvents();
            QWidget* row = p.c().alignmentButtons[0]->parentWidget();
            const QImage image = row->grab().toImage();
            // The picture is in device pixels; the buttons' places are not.
            const double dpr = image.devicePixelRatio();
            // At a ratio of 2, a button at (10, 4) sized 30 x 20 covers (20, 8) sized 60 x 40 in
            // the picture. Fractional edges are rounded outwards so that no part of the button is
            // lost.
            const auto onImage = [dpr](const QRect& r) {
                return QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toAlignedRect();
            };
            const QColor ink = row->palette().color(QPalette::ButtonText);
            // The columns and rows where a glyph is drawn, within a rectangle of the row.
            const auto glyphBounds = [&](const QRect& area) {
                QRect bounds;
                // Leaves out the outermost pixels on all four sides so that an outline there is
                // not taken for a glyph. QRect's right and bottom are the last pixels inside,
                // hence the strict comparison.
                for (int y = area.top() + 1; y < area.bottom(); ++y)
                    for (int x = area.left() + 1; x < area.right(); ++x) {
                        const QColor c = image.pixelColor(x, y);
                        // Compares lightness, not the exact colour, because smoothed glyph edges
                        // are blends of the ink and what lies behind them.
                        if (std::abs(c.lightness() - ink.lightness()) < 80)
                            bounds |= QRect(x, y, 1, 1);
                    }
                return bounds;
            };
            const QRect all = glyphBounds(image.rect());
            ASSERT_FALSE(all.isEmpty());
            // The right gap is width - 1 - right because right is the last glyph column itself: in
            // a width of 100, a span from 20 to 79 leaves 20 on each side. Two device pixels of
            // difference are allowed.
            EXPECT_NEAR(all.left(), image.width() - 1 - all.right(), 2)
                << "the glyphs lie " << all.left() << " from the left, " << image.width() - 1 - all.right()
                << " from the right";
            for (QToolButton* button : p.c().alignmentButtons) {
                // geometry() is relative to the parent, which is the row that was grabbed, so only
                // scaling is needed to find the button in the picture.
                const QRect b = onImage(button->geometry());
                const QRect glyph = glyphBounds(b);
                // Empty bounds would make the gaps below meaningless, so a glyph that was not
                // found ends the test here.
                ASSERT_FALSE(glyph.isEmpty());
                EXPECT_NEAR(glyph.left() - b.left(), b.right() - glyph.right(), 2)
                    << button->accessibleName().toStdString();
                EXPECT_NEAR(glyph.top() - b.top(), b.bottom() - glyph.bottom(), 2)
                    << button->accessibleName().toStdString();
            }
        }
    }
}
