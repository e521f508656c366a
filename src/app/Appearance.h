#pragma once

#include <QPalette>

namespace tavrello {

// The application's light and dark looks: the Fusion style with one of two palettes.
// Qt 6.4 has no colour-scheme API, so "system" is read from the palette the platform gave the
// application before any of ours was set: a dark window colour means a dark system.
class Appearance {
public:
    // Records the platform palette (first call only) and switches to the Fusion style.
    static void initialize();
    static void apply(bool dark);
    static bool isApplied(bool dark);
    static bool platformIsDark();

    static QPalette lightPalette();
    static QPalette darkPalette();

private:
    static void repolishStyledWidgets();
};

} // namespace tavrello
