#pragma once

#include "ProjectData.h"

#include <QVariant>

namespace tavrello {

// Where the user's canvas settings live (the preferences model implements it). The
// document manager reads them into every saved file and writes a loaded file's back.
// How a stored switch reads: a bool, or its text form ("true"/"1", "false"/"0") as
// text-based settings formats hand it back; anything else, or nothing stored, is fallback.
bool readStoredBool(const QVariant& value, bool fallback);

class CanvasPreferencesStore {
public:
    virtual ~CanvasPreferencesStore() = default;
    virtual CanvasPreferences canvasPreferences() const = 0;
    virtual void setCanvasPreferences(const CanvasPreferences& preferences) = 0;
};

// The settings in QSettings under their own names ("showGrid", "gridSize", "gridColorR" …
// "canvasBgColorA"). A stored value that is missing, not a number, not finite (or, for the
// grid size, not positive) reads as its default, and such a value is never written, so
// one bad value cannot make every later save fail.
class SettingsCanvasPreferencesStore : public CanvasPreferencesStore {
public:
    CanvasPreferences canvasPreferences() const override;
    void setCanvasPreferences(const CanvasPreferences& preferences) override;
};

} // namespace tavrello
