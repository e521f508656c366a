#pragma once

#include "animation/AnimationController.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

namespace tavrello {

class KeyframeEditorModel;

// The keyframe editor's keyboard commands. Modifiers are not examined: Control-P and
// Shift-Tab act as P and Tab.
enum class KeyframeKey {
    playPause,
    addKeyframe,
    nextKeyframe,
    deleteKeyframe,
    home,
    end,
    stepBack,
    stepForward
};

// P, K, Tab (and Backtab), Backspace and Delete, Home, End, Left and Right.
std::optional<KeyframeKey> keyframeKeyFor(int qtKey);

// The distinct keyframe times of every track of point, single-number, size, double,
// colour and point-array values, ascending.
std::vector<double> allKeyframeTimesSorted(const AnimationController& controller);
// The first keyframe time strictly after time; no wrap-around.
std::optional<double> nextKeyframeTime(const AnimationController& controller, double time);

// The playback keys: P (play and pause), Home, End and the arrows (the playhead). They need no
// selection: the editor takes them anywhere but in a text field.
bool isPlaybackKey(KeyframeKey key);
// Runs a playback key's command on the controller (any other key does nothing).
void handlePlaybackKey(KeyframeKey key, AnimationController& controller);

// Whether the command takes the key: Delete with no keyframe selected is left to the
// canvas (which deletes the selected element); every other command takes its key even
// when it finds nothing to do.
bool keyframeKeyConsumed(KeyframeKey key, const KeyframeEditorModel& model);
// Runs the command; returns whether the key was consumed.
bool handleKeyframeEditorKey(KeyframeKey key, KeyframeEditorModel& model);

// Whether the application's focus widget takes typed text (a line edit, a text edit, a spin
// box, or another editable field that takes input methods): its keys belong to it.
bool textFieldHasFocus();
bool takesTypedText(QWidget* widget);

// The application event filter that routes the editor's keys to the commands while its
// view is shown. Installed once, removed with the view (or earlier by remove()). Key
// presses aimed at another window, at a text field, or made while a modal dialog is open
// pass on untouched; for the keys it takes it also answers ShortcutOverride, so that no
// shortcut of the window fires in their place.
class KeyframeKeyFilter : public QObject {
    Q_OBJECT

public:
    KeyframeKeyFilter(KeyframeEditorModel& model, QWidget* view);
    ~KeyframeKeyFilter() override;

    void install();
    void remove();
    bool isInstalled() const { return installed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<KeyframeEditorModel> model_;
    QPointer<QWidget> view_;
    bool installed_ = false;
};

} // namespace tavrello
