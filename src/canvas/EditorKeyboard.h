#pragma once

#include "canvas/KeyEventMonitorController.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace tavrello {

class DesignCanvasController;
class TimelineViewPanel;

// The editor's keyboard commands. Control stands for Command.
enum class CanvasKeyCommand { save, zoomIn, zoomOut, zoomReset, deleteSelection, toggleSnapToGrid };

// The command of a key press before any focus test: Control-S saves, Control-= and
// Control-+ zoom in, Control-- zooms out, Control-0 resets the zoom (keypad keys are no
// shortcuts), Control-Shift-G switches snapping; Backspace and Delete without Control delete
// the selection whatever other modifiers are held. Control-Shift-S is left to Save As.
std::optional<CanvasKeyCommand> canvasKeyCommand(int key, Qt::KeyboardModifiers modifiers);

struct CanvasKeyCallbacks {
    std::function<void()> zoomIn, zoomOut, zoomReset, save, deleteSelection, toggleSnapToGrid;
    // True while another view of the window owns Delete (the keyframe editor with a
    // keyframe selected); the key is then passed on.
    std::function<bool()> deleteTakenElsewhere;
};

// The space-bar monitor's handler: a press of the space bar (auto-repeats too) calls
// pressed unless a text field has focus, a release (not an auto-repeat one) calls
// released. The event is always passed on.
QKeyEvent* handleSpaceKeyEvent(QKeyEvent* event, const std::function<void()>& pressed,
                               const std::function<void()>& released);

// Whether the shortcut monitor takes a key-down: one of the commands above, while no text
// field has focus.
bool canvasKeyEventClaimed(const QKeyEvent& event, const CanvasKeyCallbacks& callbacks);
// The shortcut monitor's handler: runs the command of a claimed key and consumes it
// (nullptr); any other key is passed on.
QKeyEvent* handleCanvasKeyEvent(QKeyEvent* event, const CanvasKeyCallbacks& callbacks);

// The editor's three key monitors (the space bar as a temporary hand, the shortcuts, the
// playback keys P, Home, End and the arrows, wherever the keyboard is but in a text field) and
// the release of the space bar when the window loses focus. Installed while the editor is on
// screen; one chain with the keyframe editor's keys and the menu bar's shortcuts: a key the
// editor takes is claimed at the shortcut override, so exactly one handler runs it.
class EditorKeyboard : public QObject {
    Q_OBJECT

public:
    // timeline may be null (no keyframe editor shares the Delete key then).
    EditorKeyboard(QWidget* editor, DesignCanvasController& controller, TimelineViewPanel* timeline);
    ~EditorKeyboard() override;

    void startMonitoring();
    // Removes the monitors and lets go of a held space bar.
    void stopMonitoring();
    bool isMonitoring() const { return !keyMonitorController_.keyEventMonitor().empty(); }
    const KeyEventMonitorController& keyMonitorController() const { return keyMonitorController_; }
    CanvasKeyCallbacks callbacks() const;

private:
    void releaseSpaceBar();
    bool keyframeEditorTakesDelete() const;

    QPointer<QWidget> editor_;
    DesignCanvasController& controller_;
    QPointer<TimelineViewPanel> timeline_;
    KeyEventMonitorController keyMonitorController_;
    QList<QMetaObject::Connection> focusWatch_;
};

} // namespace tavrello
