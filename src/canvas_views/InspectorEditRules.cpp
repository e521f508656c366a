/*
 * Computes the edited copy of an element for each kind of change the inspector can make. The
 * functions hold no state: an element comes in by value, one rule is applied and the copy goes
 * back, so storing the result is up to the caller. Width and height share one helper, which also
 * applies the aspect-ratio lock. Rotation is stored and shown through the same angle function, so
 * both agree on the range.
 */
#include "canvas_views/InspectorEditRules.h"

#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {

// NaN comes out as upper, because std::min keeps its first argument when the comparison is false.
// The rules that store a value therefore test for a finite number before calling this.
double limited(double value, double lower, double upper) {
    return std::max(lower, std::min(upper, value));
}

bool hasRatio(const QSizeF& size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 &&
           size.height() > 0;
}

} // namespace

CanvasElement InspectorEditRules::displayName(CanvasElement element, const QString& name) {
    element.displayName = name;
    return element;
}

CanvasElement InspectorEditRules::text(CanvasElement element, const QString& text) {
    element.text = text;
    element.displayName = text.isEmpty() ? QStringLiteral("Text") : text;
    return element;
}

CanvasElement InspectorEditRules::textAlignment(CanvasElement element, TextAlignment alignment) {
    element.textAlignment = alignment;
    return element;
}

CanvasElement InspectorEditRules::fontSize(CanvasElement element, double size) {
    if (std::isfinite(size))
        element.fontSize = limited(size, minimumFontSize, maximumFontSize);
    return element;
}

CanvasElement InspectorEditRules::positionX(CanvasElement element, double x) {
    if (std::isfinite(x))
        element.position.setX(x);
    return element;
}

CanvasElement InspectorEditRules::positionY(CanvasElement element, double y) {
    if (std::isfinite(y))
        element.position.setY(y);
    return element;
}

bool InspectorEditRules::isAspectRatioLockApplicable(const CanvasElement& element) {
    return element.isAspectRatioLocked && element.type != CanvasElement::ElementType::text;
}

namespace {

// The side written becomes at least the minimum; with the lock, the other side follows the
// ratio of the drawn size.
CanvasElement resized(CanvasElement element, double value, const QSizeF& drawnSize, bool widthWritten) {
    if (!std::isfinite(value))
        return element;
    // Only the written side is raised to the minimum. The side derived from it keeps the ratio
    // exactly and is not limited again.
    const double side = std::max(value, InspectorEditRules::minimumSide);
    const bool keepRatio = InspectorEditRules::isAspectRatioLockApplicable(element) && hasRatio(drawnSize);
    if (widthWritten) {
        element.size.setWidth(side);
        // A drawn size of 200 by 100 and a new width of 50 give a height of 50 * (100 / 200) = 25.
        // The ratio comes from drawnSize, not from element.size.
        if (keepRatio)
            element.size.setHeight(side * (drawnSize.height() / drawnSize.width()));
    } else {
        element.size.setHeight(side);
        if (keepRatio)
            element.size.setWidth(side * (drawnSize.width() / drawnSize.height()));
    }
    return element;
}

} // namespace

CanvasElement InspectorEditRules::width(CanvasElement element, double width, const QSizeF& drawnSize) {
    return resized(std::move(element), width, drawnSize, true);
}

CanvasElement InspectorEditRules::height(CanvasElement element, double height, const QSizeF& drawnSize) {
    return resized(std::move(element), height, drawnSize, false);
}

CanvasElement InspectorEditRules::toggledAspectRatioLock(CanvasElement element) {
    element.isAspectRatioLocked = !element.isAspectRatioLocked;
    return element;
}

double InspectorEditRules::normalizedAngle(double degrees) {
    if (!std::isfinite(degrees) || (degrees >= 0.0 && degrees <= 360.0))
        return degrees;
    // fmod keeps the sign of its first argument: 765 gives 45, while -45 stays -45 and needs a
    // full turn added to become 315. Whole turns such as 720 or -360 leave zero and end at 0, not
    // 360.
    const double turned = std::fmod(degrees, 360.0);
    if (turned == 0.0) // also -0.0, which would show as "-0"
        return 0.0;
    return turned < 0.0 ? turned + 360.0 : turned;
}

CanvasElement InspectorEditRules::rotation(CanvasElement element, double degrees) {
    if (std::isfinite(degrees))
        element.rotation = normalizedAngle(degrees);
    return element;
}

CanvasElement InspectorEditRules::opacity(CanvasElement element, double opacity) {
    if (std::isfinite(opacity))
        element.opacity = limited(opacity, 0.0, 1.0);
    return element;
}

CanvasElement InspectorEditRules::color(CanvasElement element, const Color& color) {
    element.color = color;
    return element;
}

double InspectorEditRules::shownRotation(double rotation) {
    return normalizedAngle(rotation);
}

double InspectorEditRules::shownOpacity(double opacity) {
    return limited(opacity, 0.0, 1.0);
}

} // namespace tavrello
