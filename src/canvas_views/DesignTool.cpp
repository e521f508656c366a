/*
 * Maps a canvas tool to two texts, the help for its button and the status line for while it is
 * active, through plain switches that keep no state.
 */
#include "canvas_views/DesignTool.h"

#include <QCoreApplication>

namespace tavrello {

QString designToolHelpText(DesignTool tool) {
    switch (tool) {
    case DesignTool::select:
        return QStringLiteral("Selection Tool: Click to select elements, drag to move them");
    case DesignTool::text:
        return QStringLiteral("Text Tool: Add and edit text elements");
    case DesignTool::rectangle:
        return QStringLiteral("Rectangle Tool: Click and drag to create rectangles");
    case DesignTool::ellipse:
        return QStringLiteral("Ellipse Tool: Click and drag to create ellipses and circles");
    case DesignTool::hand:
        return QStringLiteral("Hand Tool: Click and drag to pan the canvas");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new tool lacks a case.
    return QString();
}

QString designToolStatusText(DesignTool tool) {
    switch (tool) {
    case DesignTool::select:
        // Looked up under the DesignToolbar context, so a translation must be filed there; without
        // one the English text comes back.
        return QCoreApplication::translate("DesignToolbar", "Click to select and move elements");
    case DesignTool::text:
        return QStringLiteral("Click anywhere to add text, then type and press Enter when done");
    case DesignTool::rectangle:
        return QStringLiteral("Click and drag to create a rectangle. Hold Shift to create a square");
    case DesignTool::ellipse:
        return QStringLiteral("Click and drag to create an ellipse. Hold Shift to create a circle");
    case DesignTool::hand:
        return QString();
    }
    return QString();
}

} // namespace tavrello
