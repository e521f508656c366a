#pragma once

#include "document/CanvasElement.h"

#include <QSizeF>
#include <QString>

namespace tavrello {

// How the properties inspector turns a control's value into a new element. Each rule takes
// the element as it is now and returns the edited copy; every field the rule does not name
// passes through unchanged, the id included. A value that is not a finite number changes
// nothing. No widgets: tests drive the rules directly.
struct InspectorEditRules {
    static constexpr double minimumFontSize = 8.0;
    static constexpr double maximumFontSize = 200.0;
    static constexpr double minimumSide = 10.0;

    static CanvasElement displayName(CanvasElement element, const QString& name);
    // The text also names the element; empty text names it "Text".
    static CanvasElement text(CanvasElement element, const QString& text);
    static CanvasElement textAlignment(CanvasElement element, TextAlignment alignment);
    // Limited to 8...200.
    static CanvasElement fontSize(CanvasElement element, double size);
    // No limit of its own.
    static CanvasElement positionX(CanvasElement element, double x);
    static CanvasElement positionY(CanvasElement element, double y);
    // At least 10. With the aspect ratio locked (never for text) the other side follows the
    // ratio of drawnSize, the size shown when the value was typed or dragged; a drawn size
    // without two positive sides has no ratio, and the other side then stays.
    static CanvasElement width(CanvasElement element, double width, const QSizeF& drawnSize);
    static CanvasElement height(CanvasElement element, double height, const QSizeF& drawnSize);
    static CanvasElement toggledAspectRatioLock(CanvasElement element);
    // An angle: kept within 0...360, anything outside turned into that range (-45 is 315,
    // 400 is 40); 360 itself stays 360 so that the end of the slider can be reached.
    static CanvasElement rotation(CanvasElement element, double degrees);
    // Limited to 0...1.
    static CanvasElement opacity(CanvasElement element, double opacity);
    static CanvasElement color(CanvasElement element, const Color& color);

    // What the controls show: the rotation as the angle the rotation rule would store, the
    // opacity limited to 0...1.
    static double shownRotation(double rotation);
    static double shownOpacity(double opacity);
    static double normalizedAngle(double degrees);
    static bool isAspectRatioLockApplicable(const CanvasElement& element);
};

} // namespace tavrello
