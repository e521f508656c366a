#include "canvas/EditorKeyboard.h"

#include "canvas/DesignCanvasController.h"
#include "timeline/KeyframeEditorView.h"
#include "timeline/KeyframeKeyCommands.h"
#include "timeline/TimelineViewPanel.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>

namespace tavrello {

Q_DECLARE_LOGGING_CATEGORY(lcCanvas)

std::optional<CanvasKeyCommand> canvasKeyCommand(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::ControlModifier)) {
        // Keypad keys carry the keypad modifier: they are no shortcuts.
        if (modifiers.testFlag(Qt::KeypadModifier))
            return std::nullopt;
        const bool shift = modifiers.testFlag(Qt::ShiftModifier);
        switch (key) {
        case Qt::Key_S:
            return shift ? std::nullopt : std::optional(CanvasKeyCommand::save);
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return CanvasKeyCommand::zoomIn;
        case Qt::Key_Minus:
            return CanvasKeyCommand::zoomOut;
        case Qt::Key_0:
            return CanvasKeyCommand::zoomReset;
        case Qt::Key_G:
            return shift ? std::optional(CanvasKeyCommand::toggleSnapToGrid) : std::nullopt;
        default:
            return std::nullopt;
        }
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return CanvasKeyCommand::deleteSelection;
    return std::nullopt;
}

QKeyEvent* handleSpaceKeyEvent(QKeyEvent* event, const std::function<void()>& pressed,
                               const std::function<void()>& released) {
    if (event->key() != Qt::Key_Space)
        return event;
    if (event->type() == QEvent::KeyPress) {
        // A space typed into a text field is text, not a hand tool.
        if (!textFieldHasFocus() && pressed)
            pressed();
    } else if (event->type() == QEvent::KeyRelease && !event->isAutoRepeat()) {
        // A release always lets go, wherever the focus went meanwhile.
        if (released)
            released();
    }
    return event;
}

namespace {

std::optional<CanvasKeyCommand> claimedCommand(const QKeyEvent& event, const CanvasKeyCallbacks& callbacks) {
    // While text is being edited the editor takes no key: it goes to the field (and to
    // the menus).
    if (textFieldHasFocus())
        return std::nullopt;
    const std::optional<CanvasKeyCommand> command = canvasKeyCommand(event.key(), event.modifiers());
    if (command == CanvasKeyCommand::deleteSelection && callbacks.deleteTakenElsewhere &&
        callbacks.deleteTakenElsewhere())
        return std::nullopt;
    return command;
}

// The playback key an event presses, unless the keyboard is in a text field.
std::optional<KeyframeKey> playbackKeyOf(const QKeyEvent& event) {
    if (textFieldHasFocus())
        return std::nullopt;
    const std::optional<KeyframeKey> key = keyframeKeyFor(event.key());
    if (!key || !isPlaybackKey(*key))
        return std::nullopt;
    return key;
}

} // namespace

bool canvasKeyEventClaimed(const QKeyEvent& event, const CanvasKeyCallbacks& callbacks) {
    return claimedCommand(event, callbacks).has_value();
}

QKeyEvent* handleCanvasKeyEvent(QKeyEvent* event, const CanvasKeyCallbacks& callbacks) {
    const std::optional<CanvasKeyCommand> command = claimedCommand(*event, callbacks);
    if (!command)
        return event;
    // In the order of CanvasKeyCommand.
    static constexpr std::function<void()> CanvasKeyCallbacks::*byCommand[] = {
        &CanvasKeyCallbacks::save,
        &CanvasKeyCallbacks::zoomIn,
        &CanvasKeyCallbacks::zoomOut,
        &CanvasKeyCallbacks::zoomReset,
        &CanvasKeyCallbacks::deleteSelection,
        &CanvasKeyCallbacks::toggleSnapToGrid};
    if (const std::function<void()>& run = callbacks.*byCommand[static_cast<int>(*command)])
        run();
    // Consumed even when there was nothing to do (Delete with no selection).
    return nullptr;
}

EditorKeyboard::EditorKeyboard(QWidget* editor, DesignCanvasController& controller,
                               TimelineViewPanel* timeline)
    : editor_(editor), controller_(controller), timeline_(timeline) {}

EditorKeyboard::~EditorKeyboard() {
    // Only the monitors go here: the controller may already be gone.
    for (const QMetaObject::Connection& c : std::as_const(focusWatch_))
        disconnect(c);
    keyMonitorController_.stopMonitoring();
}

bool EditorKeyboard::keyframeEditorTakesDelete() const {
    if (!timeline_)
        return false;
    KeyframeEditorView* view = timeline_->keyframeEditorView();
    if (!view || !view->isVisible() || !view->keyFilter() || !view->keyFilter()->isInstalled())
        return false;
    return keyframeKeyConsumed(KeyframeKey::deleteKeyframe, timeline_->keyframeEditor());
}

CanvasKeyCallbacks EditorKeyboard::callbacks() const {
    DesignCanvasController& c = controller_;
    CanvasKeyCallbacks callbacks;
    callbacks.zoomIn = [&c] { c.zoomIn(); };
    callbacks.zoomOut = [&c] { c.zoomOut(); };
    callbacks.zoomReset = [&c] { c.resetZoom(); };
    callbacks.save = [&c] {
        qCInfo(lcCanvas) << "💾 Manual save triggered via keyboard shortcut";
        c.saveWorkingFile();
    };
    callbacks.deleteSelection = [&c] { c.deleteSelectedElement(); };
    callbacks.toggleSnapToGrid = [&c] { c.setSnapToGridEnabled(!c.snapToGridEnabled()); };
    callbacks.deleteTakenElsewhere = [this] { return keyframeEditorTakesDelete(); };
    return callbacks;
}

void EditorKeyboard::startMonitoring() {
    if (isMonitoring() || !editor_)
        return;
    DesignCanvasController& c = controller_;
    keyMonitorController_.addLocalMonitor(keyDownMask | keyUpMask, editor_, [&c](QKeyEvent* event) {
        return handleSpaceKeyEvent(
            event, [&c] { c.setSpaceBarPressed(true); }, [&c] { c.setSpaceBarPressed(false); });
    });
    const CanvasKeyCallbacks shortcuts = callbacks();
    keyMonitorController_.addLocalMonitor(
        keyDownMask, editor_,
        [shortcuts](QKeyEvent* event) { return handleCanvasKeyEvent(event, shortcuts); },
        [shortcuts](const QKeyEvent& event) { return canvasKeyEventClaimed(event, shortcuts); });
    // The playback keys act wherever the keyboard is in the editor (a button just clicked, the
    // timeline, the canvas), with or without a selection; only a text field keeps its keys. The
    // keyframe editor, shown for a selection, takes them the same way.
    AnimationController* animation = &c.animationController();
    keyMonitorController_.addLocalMonitor(
        keyDownMask, editor_,
        [animation](QKeyEvent* event) -> QKeyEvent* {
            const std::optional<KeyframeKey> key = playbackKeyOf(*event);
            if (!key)
                return event;
            handlePlaybackKey(*key, *animation);
            return nullptr;
        },
        [](const QKeyEvent& event) { return playbackKeyOf(event).has_value(); });
    // The release of a space bar let go while another window (or application) has the
    // keyboard never arrives: losing the keyboard lets go of it.
    focusWatch_ << connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        const QWidget* window = editor_ ? editor_->window() : nullptr;
        if (!window || !focus || focus != window->windowHandle())
            releaseSpaceBar();
    });
    focusWatch_ << connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                           [this](Qt::ApplicationState state) {
                               if (state != Qt::ApplicationActive)
                                   releaseSpaceBar();
                           });
}

void EditorKeyboard::stopMonitoring() {
    for (const QMetaObject::Connection& c : std::as_const(focusWatch_))
        disconnect(c);
    focusWatch_.clear();
    keyMonitorController_.stopMonitoring();
    releaseSpaceBar();
}

void EditorKeyboard::releaseSpaceBar() {
    if (controller_.isSpaceBarPressed())
        controller_.setSpaceBarPressed(false);
}

} // namespace tavrello
