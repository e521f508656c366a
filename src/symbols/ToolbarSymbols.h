#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>

namespace tavrello {

// Line symbols of the editor's tool picker and top bar, drawn in one colour so that they follow
// the palette (the platform has no symbol font of its own).
enum class ToolbarSymbol {
    selectAndMove, // two diagonal arrows
    textCursor,
    rectangle,
    circle,
    arrowLeft,
    photoOnRectangle,
    camera,
    shareUp, // a box with an arrow leaving it upwards
    gear,
    documentDown,
    play,              // a filled triangle pointing right
    pause,             // two filled bars
    backwardToStart,   // a bar and a filled triangle pointing left
    sidebarRight,      // a window outline with a panel along its right edge
    timelineSelection, // a time line with a selected stretch bracketed on it
    // The animatable properties' symbols.
    arrowsAllWays,         // position: a cross with an arrow at each end
    arrowsDiagonalOutward, // size: a diagonal with arrows at both ends
    arrowClockwise,        // rotation: an open circle ending in an arrow
    paintPalette,          // colour: a painter's palette with paint spots
    sliderBelowRectangle,  // opacity: a box above a slider track with its knob
    textSize,              // font size: a large and a small letter A
    handTap,               // a hand pointing up, its fingertip touching, with two ripples above it
};

// The symbol standing for a system symbol name ("arrow.clockwise", "paintpalette", …); none
// for a name without a drawing here.
std::optional<ToolbarSymbol> toolbarSymbolNamed(const QString& name);

// The symbol at side x side logical pixels, drawn at twice the resolution.
QPixmap toolbarSymbolPixmap(ToolbarSymbol symbol, const QColor& color, int side);
// An icon in color; a checkable button shows it in checkedColor while checked.
QIcon toolbarSymbolIcon(ToolbarSymbol symbol, const QColor& color, int side,
                        const QColor& checkedColor = QColor());

// The application's logo: a rounded blue square with a white "T".
QPixmap tavrelloLogoPixmap(int side);

} // namespace tavrello
