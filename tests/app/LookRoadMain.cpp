// The whole application in a real X window, started in the appearance named by
// TAVRELLO_LOOK_START ("light" or "dark", stored before the start as a person's earlier choice
// would be), then switched to the other one from the editor's preferences sheet.
//
// Protocol (see RoadDriver.h): one stop per view, "SHOT <appearance>-<view>" for
// home, editor (an element selected), timeline (a property's keyframe lane shown),
// preferences, and after the switch preferences-switched, editor-switched and home-switched.
// Before each stop, "RECT <n>.<name>.<e|d> …" for every visible widget of that view that shows
// a text or an icon (e: enabled, d: disabled), "RECT <n>.<name>.i …" for the square or circle of
// every enabled check box and radio button and the empty part of every enabled slider's groove
// (the part beyond its handle), "RECT view …" for the view itself and "RECT chrome …" for a part
// of it that shows the appearance's background.
// "MISSING <stop> <widget>: <text> lacks U+XXXX" for each text under the view with a
// character no installed font draws.
// Before the timeline and preferences stops, "RECT design.<n> …" for each element of the design
// on screen (the part of it the canvas shows): the preferences sheet must leave them in view.
#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "canvas_views/CanvasElementView.h"
#include "canvas_views/ColorWell.h"
#include "document/AppStateManager.h"
#include "support/AppRoadSteps.h"
#include "support/GlyphCheck.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/TimelineViewPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <string>

using namespace tavrello;
using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

bool showsTextOrIcon(const QWidget* w) {
    if (qobject_cast<const ColorWell*>(w))
        return false; // a colour swatch: its colour is the user's
    if (auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().trimmed().isEmpty() || !label->pixmap().isNull();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return !button->text().trimmed().isEmpty() || !button->icon().isNull();
    if (auto* field = qobject_cast<const QLineEdit*>(w))
        return !field->text().isEmpty();
    return qobject_cast<const QTabBar*>(w) || qobject_cast<const QComboBox*>(w);
}

// Where a control's own mark lies in it: the indicator of a check box or radio button, the part
// of a slider's groove that its value leaves empty (a full groove has none). Null for others.
QRect indicatorOf(QWidget* w) {
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
        if (!check && !qobject_cast<QRadioButton*>(w))
            return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        return w->style()->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, w);
    }
    auto* slider = qobject_cast<QSlider*>(w);
    if (!slider)
        return {};
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.maximum = slider->maximum();
    option.minimum = slider->minimum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->orientation() == Qt::Horizontal
                            ? slider->invertedAppearance() != (option.direction == Qt::RightToLeft)
                            : !slider->invertedAppearance();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    const QRect groove = w->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, w);
    const QRect handle = w->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, w);
    // The filled part lies before the handle (below it, for an upright slider); the empty part,
    // two points clear of the handle, after it.
    QRect empty = groove;
    if (option.orientation == Qt::Horizontal) {
        if (option.upsideDown)
            empty.setRight(handle.left() - 3);
        else
            empty.setLeft(handle.right() + 3);
    } else if (option.upsideDown) {
        empty.setBottom(handle.top() - 3);
    } else {
        empty.setTop(handle.bottom() + 3);
    }
    return empty.width() >= 6 && empty.height() >= 4 ? empty : QRect();
}

// Reports the view and each of its visible text or icon widgets (the part of it not clipped
// away by a scroll area), the marks of its enabled controls, and the texts under the view that
// would show an empty box.
void reportView(const char* stop, QWidget* view) {
    sayRect("view", view);
    int n = 0;
    for (QWidget* w : view->findChildren<QWidget*>()) {
        if (!w->isVisible() || !showsTextOrIcon(w))
            continue;
        const QRect visible = w->visibleRegion().boundingRect();
        if (visible.width() < 6 || visible.height() < 6)
            continue;
        const QPoint corner = w->mapToGlobal(visible.topLeft());
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        std::printf("RECT %d.%s.%s %d %d %d %d\n", n++, name.toUtf8().constData(), w->isEnabled() ? "e" : "d",
                    corner.x(), corner.y(), visible.width(), visible.height());
    }
    for (QWidget* w : view->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        const QRect mark = indicatorOf(w) & w->visibleRegion().boundingRect();
        if (mark.isEmpty())
            continue;
        const QPoint corner = w->mapToGlobal(mark.topLeft());
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        std::printf("RECT %d.%s.i %d %d %d %d\n", n++, name.toUtf8().constData(), corner.x(), corner.y(),
                    mark.width(), mark.height());
    }
    for (const QString& fault : textsWithMissingGlyphs(view))
        std::printf("MISSING %s %s\n", stop, fault.toUtf8().constData());
    std::fflush(stdout);
}

// `chrome`: a part of the view whose background is the appearance's own (not the user's canvas).
void stop(const std::string& appearance, const char* view, QWidget* root, QWidget* chrome) {
    const std::string name = appearance + '-' + view;
    // The timeline animates its height when an element is selected: the rectangles reported
    // are those shown once everything is at rest, read as the screenshot is asked for.
    reportAtNextShot([name, root] { reportView(name.c_str(), root); });
    reportRect("chrome", chrome);
    shot(name.c_str());
}

// Where the design's elements lie on screen, as far as the canvas shows them (said at a stop,
// once the windows are at rest).
void reportDesign(DesignCanvas* editor) {
    const QWidget* viewport = find<QScrollArea>(editor, "canvas-scroll-view")->viewport();
    const QRect shown(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    int n = 0;
    for (const CanvasElementView* view : editor->surface()->stackedElementViews()) {
        const QRect part = QRect(view->mapToGlobal(QPoint(0, 0)), view->size()) & shown;
        if (!part.isEmpty())
            std::printf("RECT design.%d %d %d %d %d\n", n++, part.x(), part.y(), part.width(), part.height());
    }
    std::fflush(stdout);
}

QDialog* openPreferences(DesignCanvas* editor) {
    QTest::mouseClick(find<QAbstractButton>(editor, "top-bar-preferences"), Qt::LeftButton);
    QDialog* sheet = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   for (QWidget* w : QApplication::topLevelWidgets())
                       if (w->objectName() == QLatin1String("preferences-sheet") && w->isVisible())
                           sheet = qobject_cast<QDialog*>(w);
                   return sheet != nullptr;
               },
               5000),
           "the preferences sheet did not open");
    return sheet;
}

} // namespace

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    const std::string first =
        qEnvironmentVariable("TAVRELLO_LOOK_START") == QLatin1String("dark") ? "dark" : "light";
    const std::string second = first == "dark" ? "light" : "dark";
    {
        // Chosen at an earlier start: the application must come up in it.
        QSettings settings;
        settings.setValue(QString::fromLatin1(AppStateManager::appearanceKey), first == "dark" ? 2 : 1);
        settings.setValue(QString::fromLatin1(AppStateManager::isDarkModeKey), first == "dark");
    }
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1400, 1000));
    stop(first, "home", app.window(), find<QWidget>(home, "home-sidebar"));

    DesignCanvas* editor = createProjectFromHome(app, home, "Look Road");
    DesignCanvasController& controller = editor->controller();
    ensure(!controller.canvasElements().empty(), "the new project has no element to select");
    const CanvasElement element = controller.canvasElements().front();
    auto* surface = find<CanvasSurface>(editor, "canvas-content");
    clickThroughWindow(surface, surface->widgetPointOf(element.position).toPoint());
    ensure(QTest::qWaitFor([&] { return controller.selectedElementId() == element.id; }, 5000),
           "clicking the element did not select it");
    stop(first, "editor", app.window(), find<QWidget>(editor, "inspector-panel"));

    auto* timeline = find<TimelineViewPanel>(editor, "timeline-panel");
    ensure(QTest::qWaitFor([&] { return timeline->keyframeEditorView() != nullptr; }, 5000),
           "the timeline shows no keyframe editor for the selection");
    auto* list = find<QListWidget>(timeline->keyframeEditorView(), "keyframe-property-list");
    ensure(list->count() > 0, "the keyframe editor lists no property");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    ensure(QTest::qWaitFor([&] { return timeline->keyframeEditor().selectedProperty().has_value(); }, 3000),
           "clicking a property row did not pick it");
    reportAtNextShot([editor] { reportDesign(editor); });
    stop(first, "timeline", timeline, timeline);

    QDialog* sheet = openPreferences(editor);
    reportAtNextShot([editor] { reportDesign(editor); });
    stop(first, "preferences", sheet, sheet);

    // The other appearance, chosen inside the editor.
    auto* choice =
        find<QRadioButton>(sheet, second == "dark" ? "preferences-theme-2" : "preferences-theme-1");
    QTest::mouseClick(choice, Qt::LeftButton);
    ensure(QTest::qWaitFor(
               [&] { return app.appStateManager().isAppliedAppearanceDark() == (second == "dark"); }, 5000),
           "choosing the theme did not apply it");
    reportAtNextShot([editor] { reportDesign(editor); });
    stop(second, "preferences-switched", sheet, sheet);
    QTest::mouseClick(find<QAbstractButton>(sheet, "preferences-done"), Qt::LeftButton);
    ensure(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 5000), "Done did not close the preferences");
    stop(second, "editor-switched", app.window(), find<QWidget>(editor, "inspector-panel"));

    QTest::mouseClick(find<QAbstractButton>(editor, "top-bar-close"), Qt::LeftButton);
    ensure(waitForScreen(app, RootView::Screen::home), "closing the editor did not return home");
    auto* homeAgain = qobject_cast<HomeView*>(app.rootView()->currentWidget());
    ensure(homeAgain, "the root shows no home view after closing");
    stop(second, "home-switched", app.window(), find<QWidget>(homeAgain, "home-sidebar"));
    done();
    return 0;
}
