#pragma once

#include "document/AppStateManager.h"

#include <QObject>
#include <QString>

namespace tavrello {

class DesignCanvasController;

// Carries later changes of the stored grid settings ("showGrid", "gridSize", "snapToGrid")
// and of the editor's document manager canvas size into the open editor, and marks the
// document changed under the change's name. Values flow one way: the editor's own grid
// toggles never write the settings. Nothing is applied before the editor has initialised
// its project (it reads the settings itself then).
//
// Settings have no change notification of their own: whoever writes them through the
// preferences model connects its settingChanged(key) signal to settingChanged() here. What
// the editor reads itself (when it appears or loads a project, which writes the project's
// grid settings) is taken as seen, not as a change.
class PreferencesChangeModifier : public QObject {
    Q_OBJECT
public:
    explicit PreferencesChangeModifier(DesignCanvasController& controller, QObject* parent = nullptr);

public slots:
    // A stored setting was written; keys other than the three grid settings are ignored.
    void settingChanged(const QString& key);

private:
    void canvasWidthChanged(double width);
    void canvasHeightChanged(double height);
    void takeStoredAsSeen();

    DesignCanvasController& controller_;
    bool seenShowGrid_ = true;
    double seenGridSize_ = 16.0;
    bool seenSnapToGrid_ = true;
};

// Saves a changed document when the application goes to the background: each change of
// the application state's scene phase calls the editor's saveOnBackground once.
class AppStateChangeModifier : public QObject {
    Q_OBJECT
public:
    AppStateChangeModifier(AppStateManager& appState, DesignCanvasController& controller,
                           QObject* parent = nullptr);
};

} // namespace tavrello
