/*
 * Drives the timeline panel through its real widgets: a test builds a Harness, usually selects an
 * element, sends mouse and key events, and then reads the controller, the keyframe tracks, the
 * editor model or the drawn pixels. The harness's element list plays the document, and values the
 * panel reports through selectedElementWritten are copied back into it by id. Some reactions come
 * on a later turn of the event loop, so the tests call processQueued or wait for a condition
 * before they look. Sheets are reached through the editor view's openSheet and need to be the
 * active window before keys are sent to them.
 */
#include "TimelineTestSupport.h"
#include "document/AnimationPropertyManager.h"
#include "support/Screenshot.h"
#include "timeline/AddKeyframeSheet.h"
#include "timeline/AnimationTimelineView.h"
#include "timeline/CurveEditorSheet.h"
#include "timeline/EasingSection.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/NumberField.h"
#include "timeline/PropertyInspectorView.h"
#include "timeline/PropertyRowDelegate.h"
#include "timeline/TimelineViewPanel.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using namespace tavrello;
using namespace tavrello::test;

namespace {
// A window holding the panel as the editor will: the panel below a stand-in canvas with a
// text field and a Delete shortcut of its own, a controller and a few elements.
struct Harness {
    // Members are destroyed in reverse order, so the controller and the elements outlive the
    // window. The window's destructor deletes the panel, which was built on this controller and
    // whose signal writes into the elements.
    AnimationController controller;
    std::vector<CanvasElement> elements{makeElement(),
                                        makeElement(CanvasElement::ElementType::text, {10, 10}, {80, 40})};
    QWidget window;
    // The window owns these three widgets as their parent, so the pointers are for access only. A
    // test that deletes one itself must clear the pointer; Qt takes the dead child off the
    // window's list.
    QLineEdit* textField = nullptr;
    QWidget* canvas = nullptr;
    TimelineViewPanel* panel = nullptr;
    int canvasDeletes = 0;

    Harness() {
        window.resize(1000, 800);
        auto* column = new QVBoxLayout(&window);
        canvas = new QWidget(&window);
        canvas->setObjectName("canvas");
        // StrongFocus puts the canvas in the tab chain together with the text field, so Tab would
        // normally move the focus on. The keyboard test relies on that when it checks that the
        // focus stayed.
        canvas->setFocusPolicy(Qt::StrongFocus);
        canvas->setMinimumHeight(200);
        column->addWidget(canvas, 1);
        textField = new QLineEdit(&window);
        column->addWidget(textField);
        panel = new TimelineViewPanel(controller, &window);
        column->addWidget(panel);
        auto* deleteAction = new QAction(&window);
        deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
        // An action's shortcut works only once the action belongs to a widget. With the default
        // window context it fires wherever the focus is in this window, unless something takes the
        // key first.
        window.addAction(deleteAction);
        QObject::connect(deleteAction, &QAction::triggered, [this] { ++canvasDeletes; });
        QObject::connect(panel, &TimelineViewPanel::selectedElementWritten, [this](const CanvasElement& e) {
            for (auto& stored : elements)
                if (stored.id == e.id)
                    stored = e;
        });
        window.show();
        // Keyboard focus and window shortcuts need an active window, so it is activated before a
        // test sends keys.
        QApplication::setActiveWindow(&window);
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Runs the event loop after the selection, so whatever the panel put off is settled before the
    // caller goes on. Call setSelectedElement directly to look at the state in between.
    void select(int index) {
        panel->setSelectedElement(elements[std::size_t(index)]);
        processQueued();
    }
    // Gives null when no descendant of the window has both the type and the name. Names are looked
    // up as they are now: the play button, for one, is called pause-button while the clock runs.
    template <class T> T* find(const QString& name) const { return window.findChild<T*>(name); }
    // Hands out the controller's own track, not a copy, so keyframes added through it show up in
    // the editor, its counts and the playback.
    std::shared_ptr<KeyframeTrack<QPointF>> position(int index) {
        return controller.getTrack<QPointF>(trackId(elements[std::size_t(index)], "_position"));
    }
    // Activates the window again each time, since a sheet opened earlier in the test may have
    // taken the activation with it.
    void pressOnCanvas(Qt::Key key) {
        QApplication::setActiveWindow(&window);
        canvas->setFocus();
        QTest::keyClick(canvas, key);
    }
};
} // namespace

// Dragging up makes the panel taller. From 200, 100 up gives 300; 2000 more would give 2300 and
// stops at 1200; from 200 again, 500 down would give -300 and stops at 60. Only dragging is held
// to the limits at once: setTimelineHeight takes 1500 as it is.
TEST(TimelinePanelWidget, DragHandleKeepsTheHeightWithinItsLimits) {
    Harness h;
    QWidget* handle = h.find<QWidget>("timeline-resize-handle");
    ASSERT_TRUE(handle);
    QSignalSpy heights(h.panel, &TimelineViewPanel::timelineHeightChanged);
    const QPoint start = handle->rect().center();
    auto drag = [&](int dy) {
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + QPoint(0, dy));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, dy));
    };
    drag(-100);
    EXPECT_EQ(h.panel->timelineHeight(), 300);
    drag(-2000);
    EXPECT_EQ(h.panel->timelineHeight(), 1200);
    h.panel->setTimelineHeight(200);
    drag(500);
    EXPECT_EQ(h.panel->timelineHeight(), 60);
    EXPECT_EQ(h.panel->height(), 60);
    EXPECT_FALSE(heights.isEmpty());

    // Selecting an element brings a height above the limit back to it, animated.
    h.panel->setTimelineHeight(1500);
    h.select(0);
    // Right after the selection the height is still above the limit, which shows that it shrinks
    // step by step instead of jumping. The wait then allows five seconds for it to land on exactly
    // 1200.
    EXPECT_GT(h.panel->timelineHeight(), 1200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.panel->timelineHeight() == 1200; }, 5000))
        << h.panel->timelineHeight();
    h.panel->setTimelineHeight(300);
    // A height already within the limits is left alone by a selection.
    h.select(1);
    EXPECT_EQ(h.panel->timelineHeight(), 300);
}

TEST(TimelinePanelWidget, ScreenReaderFindsTheControlsAndEditorAreaWithTheirHints) {
    Harness h;
    const std::pair<const char*, const char*> expected[] = {
        {"timeline-controls", "Control animation playback and view timing information"},
        {"timeline-editor-area",
         "Contains timeline ruler and keyframe editing tools. Scroll to view more content if needed."},
        {"timeline-resize-handle", "Drag to adjust timeline height"},
    };
    for (const auto& [identifier, hint] : expected) {
        // The texts are read through the accessibility interface, as a screen reader gets them.
        // The query returns null for a null widget, so the assertion below also catches a name
        // that was not found.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.find<QWidget>(identifier));
        ASSERT_TRUE(a) << identifier;
        EXPECT_EQ(a->text(QAccessible::Description), hint) << identifier;
    }
}

// The panel's hint, as a screen reader reads it, names what the panel shows and its height in
// whole pixels (the fraction dropped), and follows both.
TEST(TimelinePanelWidget, PanelHintNamesTheSelectionAndTheCurrentHeight) {
    Harness h;
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(h.panel);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->text(QAccessible::Name), "Animation Timeline Panel");
    const QString idle = QStringLiteral(
        "Timeline panel for animation control. Select an element on the canvas to begin editing "
        "animations. Current height: ");
    const QString editing = QStringLiteral(
        "Timeline panel showing animation controls and keyframe editor for Shape. Drag the resize "
        "handle to adjust height. Current height: ");
    EXPECT_EQ(panel->text(QAccessible::Description), idle + "200 pixels");
    // The fraction tells dropping from rounding: 250.7 has to read as 250, where rounding would
    // give 251.
    h.panel->setTimelineHeight(250.7);
    EXPECT_EQ(panel->text(QAccessible::Description), idle + "250 pixels");
    h.select(0);
    EXPECT_EQ(panel->text(QAccessible::Description), editing + "250 pixels");
    QWidget* handle = h.find<QWidget>("timeline-resize-handle");
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Sixty up from 250.7 is 310.7, which reads as 310. The hint has to follow a drag just as it
    // follows setTimelineHeight.
    QTest::mouseMove(handle, start - QPoint(0, 60));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start - QPoint(0, 60));
    EXPECT_EQ(panel->text(QAccessible::Description), editing + "310 pixels");
    // Clearing the selection brings the idle text back but keeps the height the drag left.
    h.panel->setSelectedElement(std::nullopt);
    processQueued();
    EXPECT_EQ(panel->text(QAccessible::Description), idle + "310 pixels");
}

// With nothing selected the placeholder shows its tap symbol, 24 pixels wide in the secondary
// text colour, centred above its texts.
TEST(TimelinePanelWidget, PlaceholderDrawsItsSymbolAboveItsTexts) {
    Harness h;
    auto* placeholder = h.find<QWidget>("timeline-no-selection");
    auto* symbol = h.find<QLabel>("timeline-no-selection-symbol");
    ASSERT_TRUE(placeholder && symbol);
    ASSERT_TRUE(symbol->isVisible());
    const QPixmap grab = placeholder->grab();
    const QImage shot = grab.toImage().convertToFormat(QImage::Format_ARGB32);
    keepScreenshot(shot, QStringLiteral("timeline-no-selection.png"));
    // The grabbed image counts device pixels while widget geometry counts logical ones, so lengths
    // below are multiplied by this ratio and areas by its square. At a ratio of 2, a symbol 24
    // wide covers 48 image pixels.
    const double scale = grab.devicePixelRatio();
    // Sampled near the corner, so this needs a placeholder that draws nothing there.
    const QColor background = shot.pixelColor(1, 1);
    // The secondary colour as it lands on the background.
    const QColor secondary = symbol->palette().color(QPalette::PlaceholderText);
    // The secondary colour may be translucent, so the expected ink is mixed channel by channel.
    // Black at an alpha of 0.5 on white gives 0 * 0.5 + 1 * 0.5 = 0.5, a middle grey.
    const double a = secondary.alphaF();
    const QColor ink = QColor::fromRgbF(float(secondary.redF() * a + background.redF() * (1 - a)),
                                        float(secondary.greenF() * a + background.greenF() * (1 - a)),
                                        float(secondary.blueF() * a + background.blueF() * (1 - a)));
    // Sum of the three channel differences, from 0 for equal colours to 765 for black against
    // white.
    const auto distance = [](const QColor& x, const QColor& y) {
        return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
    };
    // Grows into the bounding box of the drawn pixels. Uniting a null rectangle with another
    // yields the other one, so the first pixel needs no special case.
    QRect inked;
    int inkPixels = 0;
    // Edge pixels are blends of ink and background, so the pixel furthest from the background is
    // the one that shows the full ink colour.
    QColor strongest = background;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            // QRect::bottom is the last row inside the rectangle, so one is added to reach the
            // first row below it before scaling. The break leaves only the inner loop; later rows
            // stop at their first pixel.
            if (y >= (symbol->geometry().bottom() + 1) * scale)
                break; // the texts below
            if (distance(p, background) > 30) {
                ++inkPixels;
                inked |= QRect(x, y, 1, 1);
                if (distance(p, background) > distance(strongest, background))
                    strongest = p;
            }
        }
    EXPECT_GT(inkPixels, 40 * scale * scale) << "a symbol is drawn, not an empty row";
    EXPECT_LE(distance(strongest, ink), 24)
        << strongest.name().toStdString() << " vs " << ink.name().toStdString();
    // The upper bounds hold the symbol to its 24-pixel square, with one pixel to spare for
    // smoothing. The lower bounds of 14 rule out a speck or a thin line.
    EXPECT_LE(inked.width(), 24 * scale + 1);
    EXPECT_GE(inked.width(), 14 * scale);
    EXPECT_LE(inked.height(), 24 * scale + 1);
    EXPECT_GE(inked.height(), 14 * scale);
    EXPECT_LE(std::abs(inked.center().x() - shot.width() / 2), 2 * scale) << "centred";
    // The search also returns the symbol's own label, which is skipped because it cannot lie below
    // itself.
    for (const QLabel* text : placeholder->findChildren<QLabel*>()) {
        if (text != symbol) {
            EXPECT_GT(text->geometry().top(), symbol->geometry().bottom()) << text->text().toStdString();
        }
    }
    h.select(0);
    EXPECT_FALSE(symbol->isVisible());
}

TEST(TimelinePanelWidget, DurationFieldAppliesOnReturnOnlyValidDurations) {
    Harness h;
    auto* field = h.find<QLineEdit>("timeline-duration-field");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "5.0");
    // Selects the old text first so that the typed text replaces it. Without commit the field is
    // left in the middle of an edit, which is the state two of the checks need.
    auto type = [&](const QString& text, bool commit) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        if (commit)
            QTest::keyClick(field, Qt::Key_Return);
    };
    type("7.5", false);
    EXPECT_EQ(h.controller.duration(), 5.0); // not on every keystroke
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(h.controller.duration(), 7.5);
    EXPECT_EQ(field->text(), "7.5");
    // Text that is no number, a leading space, zero and a negative number are each refused: the
    // duration stays at 7.5 and the field goes back to showing it. Only the space makes \" 3\"
    // invalid, since a plain whole number such as 4 is taken below.
    for (const char* bad : {"abc", " 3", "0", "-2"}) {
        type(QString::fromLatin1(bad), true);
        EXPECT_EQ(h.controller.duration(), 7.5) << bad;
        EXPECT_EQ(field->text(), "7.5") << bad;
    }
    // Leaving the field applies as well.
    type("4", false);
    h.canvas->setFocus();
    EXPECT_EQ(h.controller.duration(), 4.0);
}

TEST(TimelinePanelWidget, PlayPauseAndResetDriveClockAndAudio) {
    Harness h;
    // The three callbacks write into one list, so the order of calls across them can be checked as
    // well as their number.
    std::vector<QString> audio;
    h.panel->setAudioTransport(
        TimelineAudioTransport{[&] { audio.push_back("play"); }, [&] { audio.push_back("pause"); },
                               [&](double t) { audio.push_back("seek " + QString::number(t)); }});
    auto* play = h.find<QToolButton>("play-button");
    ASSERT_TRUE(play);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(h.controller.isPlaying());
    // One button serves both states and changes its object name with the playback, so the pointer
    // stays good while a search for play-button would now find nothing.
    EXPECT_EQ(play->objectName(), "pause-button");
    EXPECT_TRUE(h.panel->isPlaying());
    // Moves the clock off 0 so that the reset has something to undo. The exact list below also
    // shows that this change sends no seek to the audio.
    h.controller.setCurrentTimeValue(2.0);
    QTest::mouseClick(h.find<QToolButton>("reset-button"), Qt::LeftButton);
    EXPECT_FALSE(h.controller.isPlaying());
    EXPECT_EQ(h.controller.currentTime(), 0.0);
    EXPECT_EQ(play->objectName(), "play-button");
    // A reset during playback pauses first and then seeks to 0, once each. A second pause, caused
    // by the controller stopping, would make the list differ.
    EXPECT_EQ(audio, (std::vector<QString>{"play", "pause", "seek 0"}));
    // Playback started elsewhere swaps the button without a click.
    h.controller.play();
    EXPECT_EQ(play->objectName(), "pause-button");
    h.controller.pause();

    // The audio section and the placeholder's import hint.
    EXPECT_FALSE(h.find<QWidget>("timeline-audio-section")->isVisible());
    EXPECT_TRUE(h.find<QWidget>("timeline-import-hint")->isVisible());
    h.panel->setAudioLayerCount(1);
    EXPECT_EQ(h.find<QLabel>("timeline-audio-count")->text(), "1 track");
    h.panel->setAudioLayerCount(3);
    EXPECT_EQ(h.find<QLabel>("timeline-audio-count")->text(), "3 tracks");
    EXPECT_FALSE(h.find<QWidget>("timeline-import-hint")->isVisible());
}

TEST(TimelinePanelWidget, ScrubWritesAtMostSixtyTimesASecondAndTheExactFinalTime) {
    Harness h;
    h.panel->setTimelineHeight(600);
    h.select(0);
    auto* ruler = h.find<TimelineRuler>("timeline-ruler");
    ASSERT_TRUE(ruler);
    QSignalSpy writes(&h.controller, &AnimationController::currentTimeChanged);
    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(1, 10));
    for (int i = 0; i < 120; ++i) {
        // Moves on by 7 pixels each time and wraps around, so x runs from 1 to width - 2 and never
        // leaves the ruler. Neighbouring moves land on different times, so each one would be worth
        // a write.
        QTest::mouseMove(ruler, QPoint(1 + (i * 7) % (ruler->width() - 2), 10));
        // With 4 ms between moves the drag lasts about half a second and sends up to 250 moves a
        // second, well above the permitted rate.
        QTest::qWait(4);
    }
    const QPoint end(ruler->width() / 3 + 1, 10);
    QTest::mouseMove(ruler, end);
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, end);
    const double seconds = clock.elapsed() / 1000.0;
    // In 0.48 s the limit is int(28.8) + 2 = 30 writes for 120 moves. The 2 leaves room for the
    // writes at both ends of the drag. The limit uses the measured time, so a slow machine does
    // not fail it.
    EXPECT_LE(writes.count(), int(seconds * 60) + 2);
    // More than two writes means the clock also followed the pointer during the drag, not just at
    // its ends.
    EXPECT_GT(writes.count(), 2);
    // Works out the time from the release position and compares it exactly. A move held back by
    // the rate limit must not leave the clock at an older position.
    const double expected = scrubTimeAt(ruler->mapping(), end.x(), {0.0}, {}).time;
    EXPECT_EQ(h.controller.currentTime(), expected);
    EXPECT_FALSE(ruler->isDragging());
}

TEST(TimelinePanelWidget, ZoomButtonsReachTheRulerAndTheLane) {
    Harness h;
    h.panel->setTimelineHeight(600);
    h.select(0);
    QTest::mouseClick(h.find<QToolButton>("zoom-in-button"), Qt::LeftButton);
    // The ruler and the lane each hold a mapping. If only one of them followed the zoom, ticks and
    // keyframes would no longer line up.
    EXPECT_EQ(h.find<TimelineRuler>("timeline-ruler")->mapping().scale, 1.25);
    EXPECT_EQ(h.find<KeyframeTimelineView>("keyframe-lane")->mapping().scale, 1.25);
    QTest::mouseClick(h.find<QToolButton>("zoom-reset-button"), Qt::LeftButton);
    EXPECT_EQ(h.find<TimelineRuler>("timeline-ruler")->mapping().scale, 1.0);
}

TEST(TimelinePanelWidget, LaneClicksSelectOrOpenTheAddSheet) {
    Harness h;
    h.panel->setTimelineHeight(700);
    h.select(0);
    auto* lane = h.find<KeyframeTimelineView>("keyframe-lane");
    ASSERT_TRUE(lane);
    ASSERT_GT(lane->height(), 0);
    // Taken once and used for all the clicks, which works because neither the zoom nor the width
    // changes in this test.
    const TimeMapping m = lane->mapping();
    // The element has a keyframe at 0 without the test adding one. A click at 0.05 s is beside it
    // but close enough to select it, while 2.0 s is empty lane and opens the add sheet.
    QTest::mouseClick(lane, Qt::LeftButton, {}, QPoint(int(m.x(0.05)), lane->height() / 2));
    EXPECT_EQ(h.panel->keyframeEditor().selectedKeyframeTime(), 0.0);
    QTest::mouseClick(lane, Qt::LeftButton, {}, QPoint(int(m.x(2.0)), lane->height() / 2));
    EXPECT_TRUE(h.panel->keyframeEditor().isAddingKeyframe());
    AddKeyframeSheet* sheet = h.panel->keyframeEditorView()->openSheet();
    ASSERT_TRUE(sheet);
    // The click falls on a whole pixel, which cuts off a part of the exact position, so the time
    // can differ slightly from 2.0.
    EXPECT_NEAR(sheet->model().newKeyframeTime, 2.0, 0.02);
    sheet->reject();
    processQueued();
    EXPECT_FALSE(h.panel->keyframeEditor().isAddingKeyframe());

    // A double click on a keyframe opens it for editing.
    h.position(0)->addKeyframe({3.0, QPointF(7, 8), EasingFunction::sine()});
    // The keyframe went straight into the track and not through the editor, so the lane is asked
    // to repaint.
    lane->update();
    QTest::mouseDClick(lane, Qt::LeftButton, {}, QPoint(int(m.x(3.0)), lane->height() / 2));
    processQueued();
    sheet = h.panel->keyframeEditorView()->openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel*>("sheet-title")->text(), "Edit Keyframe");
    EXPECT_EQ(sheet->findChild<QPushButton*>("sheet-confirm")->text(), "Update Keyframe");
    // When editing, the sheet starts from the keyframe's own value and easing rather than from
    // defaults, so confirming without a change would keep both.
    EXPECT_EQ(sheet->model().newPositionValue, QPointF(7, 8));
    EXPECT_EQ(sheet->model().selectedEasing, EasingFunction::sine());
    EXPECT_EQ(sheet->findChild<QLabel*>("easing-name-badge")->text(), "Sine");
    sheet->reject();
    processQueued();
    EXPECT_FALSE(h.panel->keyframeEditor().isEditingKeyframe());
}

TEST(TimelinePanelWidget, AddSheetTimeSliderHasAName) {
    Harness h;
    h.select(0);
    h.panel->keyframeEditor().addKeyframeAtPlayhead();
    // The sheet is available as soon as addKeyframeAtPlayhead returns, with no turn of the event
    // loop in between.
    AddKeyframeSheet* sheet = h.panel->keyframeEditorView()->openSheet();
    ASSERT_TRUE(sheet);
    auto* slider = sheet->findChild<QSlider*>("time-slider");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->accessibleName(), QString("Keyframe time"));
    sheet->reject();
    processQueued();
}

TEST(TimelinePanelWidget, AddSheetClosesOnlyWhenApplied) {
    Harness h;
    h.select(0);
    h.controller.setCurrentTimeValue(0.0);
    h.panel->keyframeEditor().addKeyframeAtPlayhead();
    AddKeyframeSheet* sheet = h.panel->keyframeEditorView()->openSheet();
    ASSERT_TRUE(sheet);
    // The sheet is a window of its own, so it must be active before its fields can take the focus
    // and the typed keys.
    QApplication::setActiveWindow(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // The playhead is at 0, where the track already has its first keyframe, so this confirm has to
    // be refused with a message and leave the sheet open for another try.
    QTest::mouseClick(sheet->findChild<QPushButton*>("sheet-confirm"), Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible()); // 0 s already holds a keyframe
    EXPECT_TRUE(sheet->findChild<QLabel*>("sheet-error")->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>("sheet-error")->text(), "A keyframe already exists at 0 s.");

    auto* time = sheet->findChild<NumberField*>("Time");
    time->setFocus();
    time->selectAll();
    QTest::keyClicks(time, "1");
    auto* x = sheet->findChild<NumberField*>("X");
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, "250");
    // Ctrl+Return confirms from inside a field, and the 250 just typed there has to be taken along
    // although the focus never left it.
    QTest::keyClick(x, Qt::Key_Return, Qt::ControlModifier); // confirm
    processQueued();
    ASSERT_EQ(h.position(0)->keyframes().size(), 2u);
    EXPECT_EQ(h.position(0)->keyframes()[1].time, 1.0);
    // Only x was typed. The 50 is the y the sheet was filled with, from the element's position of
    // (100, 50).
    EXPECT_EQ(h.position(0)->keyframes()[1].value, QPointF(250, 50));
    EXPECT_FALSE(h.panel->keyframeEditor().isAddingKeyframe());
}

// The sheet answers the first click and the keyboard: an easing clicked right after a value
// was typed is the easing saved, Return adds (from a field or after a click), Escape
// cancels.
TEST(TimelinePanelWidget, AddSheetTakesTheFirstEasingClickAndReturnAndEscape) {
    Harness h;
    h.select(0);
    h.controller.setCurrentTimeValue(1.0);
    // Opens the sheet at the current playhead, so each use below sets a new time first; a time
    // that already holds a keyframe would be refused.
    const auto open = [&] {
        h.panel->keyframeEditor().addKeyframeAtPlayhead();
        AddKeyframeSheet* sheet = h.panel->keyframeEditorView()->openSheet();
        EXPECT_TRUE(sheet);
        QApplication::setActiveWindow(sheet);
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        return sheet;
    };
    // Clicks into the field as a user would, so the focus moves by the mouse and any field left
    // behind commits its text.
    const auto type = [](AddKeyframeSheet* sheet, const char* field, const char* text) {
        auto* f = sheet->findChild<NumberField*>(field);
        QTest::mouseClick(f, Qt::LeftButton);
        f->selectAll();
        QTest::keyClicks(f, text);
    };

    // Typed, then one click on Ease Out (the field commits as the click takes the focus),
    // then Return.
    AddKeyframeSheet* sheet = open();
    type(sheet, "X", "250");
    QTest::mouseClick(sheet->findChild<QPushButton*>("easing-row-2"), Qt::LeftButton);
    EXPECT_EQ(sheet->findChild<EasingSection*>()->easing(), EasingFunction::easeOut());
    // A closed sheet may be deleted or just hidden. The guarded pointer turns null on deletion, so
    // the check below covers both cases without touching a dead object.
    QPointer<AddKeyframeSheet> alive(sheet);
    // Sent to whatever has the focus after the click on the easing, because Return has to work
    // from there without going back to a field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    processQueued();
    EXPECT_FALSE(alive && alive->isVisible());
    ASSERT_EQ(h.position(0)->keyframes().size(), 2u);
    EXPECT_EQ(h.position(0)->keyframes()[1].value, QPointF(250, 50));
    EXPECT_EQ(h.position(0)->keyframes()[1].easingFunction, EasingFunction::easeOut());

    // Return in the field being typed in adds with what it holds.
    h.controller.setCurrentTimeValue(2.0);
    sheet = open();
    type(sheet, "Y", "75");
    QTest::keyClick(sheet->findChild<NumberField*>("Y"), Qt::Key_Return);
    processQueued();
    ASSERT_EQ(h.position(0)->keyframes().size(), 3u);
    EXPECT_EQ(h.position(0)->keyframes()[2].time, 2.0);
    EXPECT_EQ(h.position(0)->keyframes()[2].value.y(), 75.0);

    // Escape closes the sheet and adds nothing.
    h.controller.setCurrentTimeValue(3.0);
    sheet = open();
    alive = sheet;
    type(sheet, "X", "10");
    QTest::keyClick(sheet->findChild<NumberField*>("X"), Qt::Key_Escape);
    processQueued();
    EXPECT_FALSE(alive && alive->isVisible());
    // Still three keyframes: the 10 typed before Escape is dropped together with the sheet.
    EXPECT_EQ(h.position(0)->keyframes().size(), 3u);
    EXPECT_FALSE(h.panel->keyframeEditor().isAddingKeyframe());
}

// With the aspect-ratio lock on, a size keyframe holds the size the element is drawn at:
// the width typed with the element's proportions, or the width that draws a height typed
// alone.
TEST(TimelinePanelWidget, AddSheetStoresTheSizeTheAspectLockDraws) {
    // Locked, a width of 400 is twice 200, so the height doubles to 200; a height of 150 is 1.5
    // times 100, so the width becomes 300. Unlocked, the other side keeps its old value and 400 x
    // 100 is stored.
    struct Case {
        const char* what;
        bool locked;
        const char* field;
        const char* typed;
        QSizeF stored;
    };
    // The element is 200 x 100.
    for (const Case& c : {Case{"width, locked", true, "Width", "400", QSizeF(400, 200)},
                          Case{"height, locked", true, "Height", "150", QSizeF(300, 150)},
                          Case{"width, unlocked", false, "Width", "400", QSizeF(400, 100)}}) {
        SCOPED_TRACE(c.what);
        Harness h;
        // The lock is set before the selection, so the editor is given an element that is already
        // locked.
        h.elements[0].isAspectRatioLocked = c.locked;
        h.select(0);
        // Picks the property by its name, so the test does not depend on its place in the list.
        for (const AnimatableProperty& p : h.panel->keyframeEditor().properties())
            if (p.name == "Size")
                h.panel->keyframeEditor().setSelectedProperty(p);
        h.controller.setCurrentTimeValue(1.0);
        h.panel->keyframeEditor().addKeyframeAtPlayhead();
        AddKeyframeSheet* sheet = h.panel->keyframeEditorView()->openSheet();
        ASSERT_TRUE(sheet);
        QApplication::setActiveWindow(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        auto* field = sheet->findChild<NumberField*>(c.field);
        ASSERT_TRUE(field);
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        QTest::mouseClick(sheet->findChild<QPushButton*>("sheet-confirm"), Qt::LeftButton);
        processQueued();
        const auto track = h.controller.getTrack<QSizeF>(trackId(h.elements[0], "_size"));
        ASSERT_TRUE(track);
        // The keyframe at 0 that the track starts with, and the one just added at 1 s.
        ASSERT_EQ(track->keyframes().size(), 2u);
        EXPECT_EQ(track->keyframes()[1].value, c.stored);
        // What is stored is what is drawn.
        EXPECT_EQ(AnimationPropertyManager::adjustedSize(h.elements[0], track->keyframes()[1].value),
                  c.stored);
    }
}

// The time typed into the sheet is the time saved, beyond the duration or before 0 too; only
// the slider is held to the duration.
TEST(TimelinePanelWidget, AddSheetSavesTheTimeAsTyped) {
    for (const char* typed : {"9", "-1.5"}) {
        SCOPED_TRACE(typed);
        Harness h;
        // Makes sure 9 really lies beyond the duration; with a longer default the test would prove
        // nothing.
        ASSERT_EQ(h.controller.duration(), 5.0);
        h.select(0);
        h.panel->keyframeEditor().addKeyframeAtPlayhead();
        AddKeyframeSheet* sheet = h.panel->keyframeEditorView()->openSheet();
        ASSERT_TRUE(sheet);
        QApplication::setActiveWindow(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        auto* time = sheet->findChild<NumberField*>("Time");
        time->setFocus();
        time->selectAll();
        QTest::keyClicks(time, typed);
        const QPointer<AddKeyframeSheet> alive(sheet);
        QTest::keyClick(time, Qt::Key_Return, Qt::ControlModifier); // confirm
        // Confirming may already have deleted the sheet, so its error text is read only while it
        // is still there. The text then explains the failure better than a wrong keyframe count.
        if (alive && alive->isVisible())
            ADD_FAILURE() << "the sheet stayed open: "
                          << alive->findChild<QLabel*>("sheet-error")->text().toStdString();
        processQueued();
        ASSERT_EQ(h.position(0)->keyframes().size(), 2u);
        // Looks through all the times instead of one index, because -1.5 lies before the keyframe
        // at 0 and 9 lies after it.
        std::vector<double> times;
        for (const auto& k : h.position(0)->keyframes())
            times.push_back(k.time);
        EXPECT_TRUE(std::find(times.begin(), times.end(), std::stod(typed)) != times.end());
        // A time held to the duration would turn 9 into 5. Holding -1.5 to 0 would run into the
        // keyframe already there and fail the checks above.
        EXPECT_TRUE(std::find(times.begin(), times.end(), 5.0) == times.end());
    }
}

TEST(TimelinePanelWidget, InspectorFieldsKeepExactValuesAndClamp) {
    Harness h;
    h.select(0);
    auto track = h.position(0);
    // The value has more digits than the field shows, so a write of the displayed text instead of
    // the stored number can be told apart.
    track->addKeyframe({1.0, QPointF(1.23456789, 50), EasingFunction::easeIn()});
    h.panel->keyframeEditor().setSelectedKeyframeTime(1.0);
    auto* x = h.find<NumberField>("X");
    auto* y = h.find<NumberField>("Y");
    ASSERT_TRUE(x && y);
    // The field shows six decimals, so 1.23456789 is rounded to 1.234568.
    EXPECT_EQ(x->text(), "1.234568");
    x->setFocus();
    QTest::keyClick(x, Qt::Key_Return); // unchanged text: nothing is written
    EXPECT_EQ(track->keyframes()[1].value.x(), 1.23456789);
    y->setFocus();
    y->selectAll();
    // Editing y writes a whole point, so the x part has to come from the stored keyframe and not
    // be read back from the rounded text.
    QTest::keyClicks(y, "60");
    QTest::keyClick(y, Qt::Key_Return);
    EXPECT_EQ(track->keyframes()[1].value, QPointF(1.23456789, 60)); // x exact, not as shown
    EXPECT_EQ(track->keyframes()[1].easingFunction, EasingFunction::easeIn());
    // The inspector stays on the keyframe although the edit pushed animated values.
    EXPECT_EQ(h.panel->keyframeEditor().selectedKeyframeTime(), 1.0);

    // Opacity shows a percentage and stores a clamped fraction.
    auto properties = h.panel->keyframeEditor().properties();
    // The fifth property in the list is the opacity; the search for its field below fails if that
    // order changes.
    h.panel->keyframeEditor().setSelectedProperty(properties[4]);
    // The inspector needs a selected keyframe to show a field, and the one at 0 is the only one on
    // this track. Its value of 1.0 is shown as 100.
    h.panel->keyframeEditor().setSelectedKeyframeTime(0.0);
    auto* opacity = h.find<NumberField>("Opacity");
    ASSERT_TRUE(opacity);
    EXPECT_EQ(opacity->text(), "100");
    opacity->setFocus();
    opacity->selectAll();
    QTest::keyClicks(opacity, "150");
    QTest::keyClick(opacity, Qt::Key_Return);
    // Typed percentages are divided by 100 and held between 0 and 1: 150 would be 1.5 and is
    // stored as 1.0, and -20 would be -0.2 and is stored as 0.0.
    EXPECT_EQ(h.controller.getTrack<double>(properties[4].id)->keyframes()[0].value, 1.0);
    opacity->selectAll();
    QTest::keyClicks(opacity, "-20");
    QTest::keyClick(opacity, Qt::Key_Return);
    EXPECT_EQ(h.controller.getTrack<double>(properties[4].id)->keyframes()[0].value, 0.0);
}

TEST(TimelinePanelWidget, KeyboardCommandsWithAndWithoutAFocusedTextField) {
    Harness h;
    h.select(0);
    KeyframeEditorModel& editor = h.panel->keyframeEditor();
    // Gives the track a second keyframe next to the one at 0, as a target for Tab and later for
    // Delete.
    h.position(0)->addKeyframe({2.0, QPointF(9, 9), {}});

    h.pressOnCanvas(Qt::Key_P);
    EXPECT_TRUE(h.controller.isPlaying());
    h.pressOnCanvas(Qt::Key_P);
    EXPECT_FALSE(h.controller.isPlaying());
    // Between the keyframes at 0 and 2, so Tab has to jump forward to 2.0.
    h.controller.setCurrentTimeValue(0.5);
    h.pressOnCanvas(Qt::Key_Tab);
    EXPECT_EQ(h.controller.currentTime(), 2.0);
    EXPECT_EQ(QApplication::focusWidget(), h.canvas); // Tab did not move the focus
    h.pressOnCanvas(Qt::Key_Right);
    // An arrow key moves the clock by 0.1 s: 2.0 to 2.1, then two steps back to 1.9. Sums of 0.1
    // are not exact in binary, so these two checks allow rounding while the jumps to 5 and 0 are
    // compared exactly.
    EXPECT_DOUBLE_EQ(h.controller.currentTime(), 2.1);
    h.pressOnCanvas(Qt::Key_Left);
    h.pressOnCanvas(Qt::Key_Left);
    EXPECT_DOUBLE_EQ(h.controller.currentTime(), 1.9);
    h.pressOnCanvas(Qt::Key_End);
    EXPECT_EQ(h.controller.currentTime(), 5.0);
    h.pressOnCanvas(Qt::Key_Home);
    EXPECT_EQ(h.controller.currentTime(), 0.0);

    // Delete with no keyframe selected goes on to the canvas's own Delete.
    h.pressOnCanvas(Qt::Key_Delete);
    EXPECT_EQ(h.canvasDeletes, 1);
    // With a keyframe selected the timeline takes Delete for itself: the canvas count stays at 1,
    // the track goes from two keyframes to one, and the selection is cleared since its keyframe is
    // gone.
    editor.setSelectedKeyframeTime(2.0);
    h.pressOnCanvas(Qt::Key_Delete);
    EXPECT_EQ(h.canvasDeletes, 1);
    EXPECT_EQ(h.position(0)->keyframes().size(), 1u);
    EXPECT_FALSE(editor.selectedKeyframeTime());

    h.pressOnCanvas(Qt::Key_K);
    EXPECT_TRUE(editor.isAddingKeyframe());
    ASSERT_TRUE(h.panel->keyframeEditorView()->openSheet());
    h.panel->keyframeEditorView()->openSheet()->reject();
    processQueued();

    // Keys typed into a text field belong to the field.
    QApplication::setActiveWindow(&h.window);
    h.textField->setFocus();
    for (Qt::Key key : {Qt::Key_P, Qt::Key_K, Qt::Key_Tab, Qt::Key_Left, Qt::Key_End, Qt::Key_Home})
        QTest::keyClick(h.textField, key);
    EXPECT_FALSE(h.controller.isPlaying());
    EXPECT_FALSE(editor.isAddingKeyframe());
    // Both letters arrive in the field, in lower case because no Shift is held. On the canvas the
    // same keys start playback and open the add sheet.
    EXPECT_EQ(h.textField->text(), "pk");
    EXPECT_EQ(h.controller.currentTime(), 0.0);
}

TEST(TimelinePanelWidget, PlaybackKeepsThePropertyListAndInspector) {
    Harness h;
    h.select(0);
    h.position(0)->addKeyframe({2.0, QPointF(300, 50), {}});
    h.panel->keyframeEditor().setSelectedKeyframeTime(2.0);
    auto* list = h.find<QListWidget>("keyframe-property-list");
    // The item and the inspector are remembered by address. A list or inspector rebuilt on every
    // step of the playback would show up as a different object below.
    QListWidgetItem* first = list->item(0);
    PropertyInspectorView* inspector = h.panel->keyframeEditorView()->inspectorView();
    for (double t : {0.5, 1.0, 1.5}) {
        // Seeking writes the animated values into the harness's elements, and the next line hands
        // them to the panel again, so this repeats the round trip of each playback step.
        h.controller.seek(t);
        h.panel->setSelectedElement(h.elements[0]); // the editor passes the written values back
        processQueued();
    }
    // At 1.5 s of the 2 s between x = 100 and x = 300, three quarters of the way is done: 100 +
    // 0.75 * 200 = 250. This also shows that the written value reached the element list.
    EXPECT_EQ(h.elements[0].position, QPointF(250, 50));
    EXPECT_EQ(list->item(0), first);
    EXPECT_EQ(h.panel->keyframeEditorView()->inspectorView(), inspector);
    EXPECT_EQ(h.panel->keyframeEditor().selectedKeyframeTime(), 2.0);
    EXPECT_EQ(list->item(0)->data(PropertyRowDelegate::countRole), QVariant(2));
}

// Each property row is drawn as a symbol, the name and a badge with the keyframe count on the
// control colour; the picked row is outlined. Checked on the pixels of the drawn list.
TEST(TimelinePanelWidget, PropertyRowsDrawTheirSymbolAndCountBadge) {
    Harness h;
    h.window.resize(1000, 900);
    h.panel->setTimelineHeight(520);
    h.select(1); // the text element: six rows
    h.position(1)->addKeyframe({1.0, QPointF(40, 40), {}});
    h.position(1)->addKeyframe({2.0, QPointF(80, 40), {}});
    h.panel->keyframeEditor().tracksEdited(); // as the inspector reports its edits
    processQueued();
    auto* list = h.find<QListWidget>("keyframe-property-list");
    ASSERT_EQ(list->count(), 6);
    KeyframeEditorModel& editor = h.panel->keyframeEditor();
    // The image is taken from the viewport alone, so a row that is cut off or scrolled out would
    // fail the pixel checks for the wrong reason.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return list->visualItemRect(list->item(5)).bottom() < list->viewport()->height();
    })) << "the six rows do not fit";

    // The second row is picked by a click, which outlines it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_TRUE(editor.selectedProperty());
    ASSERT_EQ(editor.selectedProperty()->name, "Size");
    processQueued();

    const QImage image = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    keepScreenshot(list->window()->grab().toImage(), QStringLiteral("timeline-property-rows.png"));
    const double ratio = image.devicePixelRatio();
    const QPalette palette = list->viewport()->palette();
    const QColor background = palette.color(QPalette::Window);
    const QColor badgeFill = palette.color(QPalette::Base);
    // The badge is recognised by its fill, so the checks below mean something only if the two
    // colours differ.
    ASSERT_NE(background.rgb(), badgeFill.rgb()) << "the badge would not stand out";
    // Takes a point in logical coordinates and reads one image pixel for it. At a ratio of 2, (10,
    // 5) reads the pixel at (20, 10).
    auto pixel = [&](QPoint p) { return image.pixelColor(QPoint(int(p.x() * ratio), int(p.y() * ratio))); };
    auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // How many pixels of the area differ clearly from the colour.
    auto marked = [&](const QRect& area, const QColor& from) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += distance(pixel({x, y}), from) > 60;
        return n;
    };

    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        const QString id = item->data(PropertyRowDelegate::idRole).toString();
        const std::optional<int> count = editor.getKeyframeCount(id);
        ASSERT_TRUE(count) << row;
        EXPECT_EQ(item->data(PropertyRowDelegate::countRole), QVariant(*count)) << row;
        EXPECT_EQ(item->text(), editor.properties()[std::size_t(row)].name)
            << "the name alone, no count in it";
        // The part rectangles come from the delegate's layout function, called with the row's own
        // rectangle, font and count, so no positions are written down here.
        const auto parts = PropertyRowDelegate::layout(list->visualItemRect(item), list->font(),
                                                       item->data(PropertyRowDelegate::countRole));
        // The symbol is drawn: a good share of its square is ink, not the row's background.
        EXPECT_GT(marked(parts.symbol, background), 12) << "row " << row << " draws no symbol";
        // The badge sits at the right on the control colour, with the digits in it.
        ASSERT_FALSE(parts.badge.isEmpty());
        EXPECT_GT(parts.badge.left(), parts.name.left());
        // Two pixels in from the left at half height, beside the digits, where only the fill
        // should be seen.
        EXPECT_LT(distance(pixel(QPoint(parts.badge.left() + 2, parts.badge.center().y())), badgeFill), 10)
            << "row " << row;
        // The area is drawn in a little on each side, so that pixels at the badge's border cannot
        // pass for digits.
        EXPECT_GT(marked(parts.badge.adjusted(2, 1, -2, -1), badgeFill), 3)
            << "row " << row << " badge without digits";
        EXPECT_GT(marked(parts.name, background), 10) << "row " << row << " draws no name";
        // Only the picked row has an outline along its edge.
        const QRect rect = list->visualItemRect(item);
        // One pixel in from the left edge, where a row without an outline shows nothing but the
        // background.
        const QPoint edge(rect.left() + 1, rect.center().y());
        if (row == 1) {
            EXPECT_GT(distance(pixel(edge), background), 20) << "the picked row is not outlined";
        } else {
            EXPECT_LT(distance(pixel(edge), background), 10) << "row " << row << " is outlined";
        }
    }
    // The keyframe the track starts with plus the two added above.
    EXPECT_EQ(list->item(0)->data(PropertyRowDelegate::countRole), QVariant(3));
}

// The lane of a property's timeline follows the height the view is given, down and up again.
TEST(TimelinePanelWidget, PropertyLaneHeightFollowsTheViewBothWays) {
    Harness h;
    h.select(0);
    KeyframeEditorModel& editor = h.panel->keyframeEditor();
    // Stands alone without a parent. It is declared after the harness and so destroyed before it,
    // while the controller and editor it refers to still exist.
    AnimationTimelineView view(h.controller, editor, editor.properties()[0]);
    // The editor never gives the view less than a whole lane needs; here it is squeezed on purpose.
    view.setMinimumHeight(0);
    view.resize(400, 1000 + 16); // 8 points of padding above and below
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.heightLimits().availableHeight(), 1000);
    EXPECT_EQ(view.lane()->height(), 50);
    view.resize(400, 200 + 16);
    // The new height reaches the lane only after further layout turns, so the test waits instead
    // of reading it at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.lane()->height() == 6; }));
    // The limit of 76 lies 70 above the lane's 6, the same gap as between the 120 and the 50 at
    // full height.
    EXPECT_EQ(view.heightLimits().dynamicMaxHeight(), 76);
    view.resize(400, 1000 + 16);
    // Growing back is its own case, because a height fixed while squeezing would hold the lane at
    // 6.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.lane()->height() == 50; }))
        << "the lane kept its squeezed height";
    EXPECT_EQ(view.heightLimits().timelineHeight(), 120);
}

TEST(TimelinePanelWidget, KeyFilterLivesWithItsView) {
    Harness h;
    h.select(0);
    // The same filter object is looked at through every change of selection; only whether it is
    // installed changes.
    KeyframeKeyFilter* filter = h.panel->keyframeEditorView()->keyFilter();
    EXPECT_TRUE(filter->isInstalled());
    h.panel->setSelectedElement(std::nullopt);
    // Checked without a turn of the event loop, so the filter has to be taken out during the call
    // itself.
    EXPECT_FALSE(filter->isInstalled());
    h.pressOnCanvas(Qt::Key_P);
    EXPECT_FALSE(h.controller.isPlaying());
    h.select(1);
    EXPECT_TRUE(filter->isInstalled());
    // Deleting the panel takes its keyframe editor view and that view's key filter with it, so the
    // filter pointer must not be used after this line.
    delete h.panel;
    h.panel = nullptr;
    // A filter left behind would still react to P here, after its view is gone.
    h.pressOnCanvas(Qt::Key_P);
    EXPECT_FALSE(h.controller.isPlaying());
}

TEST(TimelinePanelWidget, CurveEditorAppliesToTheInspectorsKeyframe) {
    Harness h;
    h.select(0);
    // The track's own keyframe at 0, and the only one, which gives the graph its hardest case.
    h.panel->keyframeEditor().setSelectedKeyframeTime(0.0);
    auto* inspector = h.panel->keyframeEditorView()->inspectorView();
    ASSERT_TRUE(inspector);
    QTest::mouseClick(inspector->findChild<QPushButton*>("curve-editor-button"), Qt::LeftButton);
    auto* sheet = inspector->findChild<CurveEditorSheet*>("curve-editor-sheet");
    ASSERT_TRUE(sheet);
    // One keyframe: the graph is finite and centred.
    auto* graph = sheet->findChild<CurveEditorView*>("curve-editor-graph");
    const auto points = sheet->model().keyframePoints();
    ASSERT_EQ(points.size(), 1u);
    // A single keyframe spans no time and no range of values, so scaling by the span would divide
    // by zero. The point is expected in the middle of the drawing area instead.
    const QPointF at = graph->pointPosition(points[0]);
    EXPECT_DOUBLE_EQ(at.x(), graph->drawingArea().center().x());
    EXPECT_DOUBLE_EQ(at.y(), graph->drawingArea().center().y());
    // Grabbing makes the graph paint itself, so the drawing code also runs with a single point.
    EXPECT_FALSE(graph->grab().isNull());
    QTest::mouseClick(sheet->findChild<QPushButton*>("curve-preset-0"), Qt::LeftButton);
    EXPECT_EQ(sheet->findChild<QLabel*>("curve-readout")->text(), "cubic-bezier(0.42, 0.00, 1.00, 1.00)");
    QTest::mouseClick(sheet->findChild<QPushButton*>("curve-editor-apply"), Qt::LeftButton);
    // The preset is stored as a custom curve with its four numbers and not as the built-in easeIn.
    // The badge still finds the preset's name for it, inside the word Custom.
    EXPECT_EQ(h.position(0)->keyframes()[0].easingFunction, EasingFunction::customCubicBezier(0.42, 0, 1, 1));
    EXPECT_EQ(inspector->findChild<QLabel*>("easing-name-badge")->text(), "(Custom (Ease In))");
}

// In a short panel the keyframe editor scrolls rather than squeezing the inspector: its
// rows never get less height than they need, so none overlaps another.
TEST(TimelinePanelWidget, ShortPanelScrollsInsteadOfSqueezingTheInspector) {
    Harness h;
    h.panel->setTimelineHeight(200);
    h.select(0);
    h.position(0)->addKeyframe({1.0, QPointF(300, 50), EasingFunction::easeOut()});
    h.panel->keyframeEditor().setSelectedKeyframeTime(1.0);
    // Declared outside the wait so that the failure message can print its height. It is fetched
    // again on each try, because the view may have no inspector yet or another one by then.
    PropertyInspectorView* inspector = nullptr;
    // The panel lays the inspector out on the next turns.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        inspector = h.panel->keyframeEditorView()->inspectorView();
        return inspector && inspector->isVisible() &&
               inspector->height() >= inspector->layout()->minimumSize().height();
    })) << (inspector ? inspector->height() : -1);
    const int needed = inspector->layout()->minimumSize().height();
    // Rules out an empty inspector, whose small minimum would make the height check pass without
    // showing anything.
    EXPECT_GT(needed, 80);
    EXPECT_GE(inspector->height(), needed);
    auto* x = h.find<NumberField>("X");
    auto* y = h.find<NumberField>("Y");
    ASSERT_TRUE(x && y);
    // Each field's own coordinates start at its parent, so both are mapped into the inspector
    // before their rectangles are compared.
    const QRect xArea(x->mapTo(inspector, QPoint(0, 0)), x->size());
    const QRect yArea(y->mapTo(inspector, QPoint(0, 0)), y->size());
    EXPECT_FALSE(xArea.intersects(yArea));
}
