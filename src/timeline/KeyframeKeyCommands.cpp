/*
 * Turns Qt key codes into editor commands and runs them on the model and its animation controller.
 * The application-wide filter sees a key event before its receiver does, puts it through a chain
 * of guards, maps the key and asks keyframeKeyConsumed whether the command wants it. Only then
 * does handleKeyframeEditorKey run, passing playback keys on to handlePlaybackKey.
 * ShortcutOverride and KeyPress go through the same tests, so both phases agree on who owns the
 * key.
 */
#include "KeyframeKeyCommands.h"

#include "KeyframeEditorModel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

namespace tavrello {

std::optional<KeyframeKey> keyframeKeyFor(int qtKey) {
    switch (qtKey) {
    case Qt::Key_P:
        return KeyframeKey::playPause;
    case Qt::Key_K:
        return KeyframeKey::addKeyframe;
    case Qt::Key_Tab:
    // Qt reports Shift-Tab as Key_Backtab, so without this case the shifted key would fall to the
    // default and move the focus instead.
    case Qt::Key_Backtab:
        return KeyframeKey::nextKeyframe;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return KeyframeKey::deleteKeyframe;
    case Qt::Key_Home:
        return KeyframeKey::home;
    case Qt::Key_End:
        return KeyframeKey::end;
    case Qt::Key_Left:
        return KeyframeKey::stepBack;
    case Qt::Key_Right:
        return KeyframeKey::stepForward;
    default:
        return std::nullopt;
    }
}

std::vector<double> allKeyframeTimesSorted(const AnimationController& controller) {
    std::vector<double> times;
    for (const QString& id : controller.allTrackIds()) {
        const std::shared_ptr<AnyKeyframeTrack> track = controller.track(id);
        // String tracks add no stops for Tab, and an id that yields no track is skipped.
        if (!track || track->valueKind() == ValueKind::string)
            continue;
        const std::vector<double> own = track->keyframeTimes();
        times.insert(times.end(), own.begin(), own.end());
    }
    std::sort(times.begin(), times.end());
    // std::unique drops only adjacent equals, so the sort has to come first. Equality is exact:
    // 0.5 and 0.5001 remain two stops.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// The list is ascending, so the first hit is the nearest. With keyframes at 0, 0.5 and 2, a
// playhead at 0.5 goes to 2, and one at 2 gets nullopt.
std::optional<double> nextKeyframeTime(const AnimationController& controller, double time) {
    for (double t : allKeyframeTimesSorted(controller))
        if (t > time)
            return t;
    return std::nullopt;
}

// Changes nothing, so the filter can ask before it takes an event and handleKeyframeEditorKey can
// ask again before it acts.
bool keyframeKeyConsumed(KeyframeKey key, const KeyframeEditorModel& model) {
    if (key == KeyframeKey::deleteKeyframe)
        return model.selectedKeyframeTime().has_value();
    return true;
}

namespace {

// Moves the playhead as a seek does: clamped to the animation, the values pushed.
void movePlayheadTo(AnimationController& controller, double t) {
    // The time is set before the update, which pushes the values at the playhead. With a duration
    // of 2, a request for 2.7 lands on 2.
    controller.setCurrentTimeValue(std::max(0.0, std::min(t, controller.duration())));
    controller.updateAnimatedProperties();
}

} // namespace

bool isPlaybackKey(KeyframeKey key) {
    switch (key) {
    case KeyframeKey::playPause:
    case KeyframeKey::home:
    case KeyframeKey::end:
    case KeyframeKey::stepBack:
    case KeyframeKey::stepForward:
        return true;
    case KeyframeKey::addKeyframe:
    case KeyframeKey::nextKeyframe:
    case KeyframeKey::deleteKeyframe:
        return false;
    }
    // The switch has no default, so a compiler can warn about an enumerator left out of it; this
    // line covers values outside the enumeration.
    return false;
}

void handlePlaybackKey(KeyframeKey key, AnimationController& controller) {
    switch (key) {
    case KeyframeKey::playPause:
        if (controller.isPlaying())
            controller.pause();
        else
            controller.play();
        break;
    case KeyframeKey::home:
        movePlayheadTo(controller, 0.0);
        break;
    case KeyframeKey::end:
        movePlayheadTo(controller, controller.duration());
        break;
    case KeyframeKey::stepBack:
        // Steps are 0.1 and stop at the ends: from 0.05 the playhead goes to 0, not to -0.05.
        movePlayheadTo(controller, std::max(0.0, controller.currentTime() - 0.1));
        break;
    case KeyframeKey::stepForward:
        movePlayheadTo(controller, std::min(controller.currentTime() + 0.1, controller.duration()));
        break;
    case KeyframeKey::addKeyframe:
    case KeyframeKey::nextKeyframe:
    case KeyframeKey::deleteKeyframe:
        break;
    }
}

bool handleKeyframeEditorKey(KeyframeKey key, KeyframeEditorModel& model) {
    AnimationController* controller = model.animationController();
    // The delete case below dereferences the selected time without a check of its own and relies
    // on this test having refused a delete with no selection.
    if (!controller || !keyframeKeyConsumed(key, model))
        return false;
    switch (key) {
    case KeyframeKey::addKeyframe:
        if (model.selectedElement())
            model.requestAdd(controller->currentTime());
        break;
    case KeyframeKey::nextKeyframe:
        if (const auto t = nextKeyframeTime(*controller, controller->currentTime()))
            movePlayheadTo(*controller, *t);
        break;
    case KeyframeKey::deleteKeyframe:
        model.requestDelete(*model.selectedKeyframeTime());
        // Cleared only after the time has been read for the request. From then on Delete passes to
        // the canvas until a keyframe is selected again.
        model.setSelectedKeyframeTime(std::nullopt);
        break;
    case KeyframeKey::playPause:
    case KeyframeKey::home:
    case KeyframeKey::end:
    case KeyframeKey::stepBack:
    case KeyframeKey::stepForward:
        handlePlaybackKey(key, *controller);
        break;
    }
    return true;
}

bool takesTypedText(QWidget* focus) {
    if (!focus)
        return false;
    // Each cast that matches decides at once, so a read-only line or text edit gives up its keys
    // without reaching the input method test at the end.
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    // A spin box counts even when it is read-only.
    if (qobject_cast<QAbstractSpinBox*>(focus))
        return true;
    // A field of its own that takes typing (the canvas's text input): one that takes input
    // methods and is not read-only.
    return focus->testAttribute(Qt::WA_InputMethodEnabled) &&
           !focus->inputMethodQuery(Qt::ImReadOnly).toBool();
}

bool textFieldHasFocus() {
    return takesTypedText(QApplication::focusWidget());
}

KeyframeKeyFilter::KeyframeKeyFilter(KeyframeEditorModel& model, QWidget* view)
    : QObject(view), model_(&model), view_(view) {}

KeyframeKeyFilter::~KeyframeKeyFilter() {
    remove();
}

void KeyframeKeyFilter::install() {
    if (installed_ || !qApp)
        return;
    qApp->installEventFilter(this);
    installed_ = true;
}

void KeyframeKeyFilter::remove() {
    // Makes a second call harmless: the destructor calls this again after an earlier explicit
    // remove().
    if (!installed_)
        return;
    // The application object may already be gone when the view is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
    installed_ = false;
}

bool KeyframeKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The filter sees the events of the whole application, so the cheap type test comes first.
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // Both pointers turn null when their objects are destroyed. Key events also reach window
    // objects that are not widgets; the isWidgetType test must precede the casts to QWidget below.
    if (!model_ || !view_ || !watched->isWidgetType() || !view_->isVisible())
        return false;
    if (static_cast<QWidget*>(watched)->window() != view_->window() || QApplication::activeModalWidget())
        return false;
    // The receiver is tested as well as the focus widget, since the two can differ.
    if (textFieldHasFocus() || takesTypedText(static_cast<QWidget*>(watched)))
        return false;
    const auto key = keyframeKeyFor(static_cast<QKeyEvent*>(event)->key());
    if (!key || !keyframeKeyConsumed(*key, *model_))
        return false;
    // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of firing a
    // shortcut. The command waits for that press, so it runs once per press and not in both
    // phases.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    handleKeyframeEditorKey(*key, *model_);
    return true;
}

} // namespace tavrello
