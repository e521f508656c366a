#pragma once

#include "animation/Color.h"
#include "document/CanvasPreferencesStore.h"

namespace tavrello {

// The user's canvas settings as the editor reads them: the stored canvas preferences plus
// "snapToGrid", with the preferences' keys and defaults.
class EditorSettings {
public:
    EditorSettings();

    bool showGrid() const { return preferences_.showGrid; }
    double gridSize() const { return preferences_.gridSize; }
    bool snapToGrid() const;
    Color gridColor() const;
    Color canvasBackgroundColor() const;

private:
    CanvasPreferences preferences_;
};

} // namespace tavrello
