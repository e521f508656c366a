#pragma once

#include "animation/EasingFunction.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace tavrello {

// The four control values of a custom cubic-bezier easing. No range is enforced: a curve
// may overshoot (the "Bounce" curve runs below 0 and above 1).
struct BezierControlPoints {
    double x1 = 0.25;
    double y1 = 0.1;
    double x2 = 0.25;
    double y2 = 1.0;

    friend bool operator==(const BezierControlPoints&, const BezierControlPoints&) = default;

    EasingFunction easing() const { return EasingFunction::customCubicBezier(x1, y1, x2, y2); }
    // The control values of a custom curve; nothing for the other easings.
    static std::optional<BezierControlPoints> of(const EasingFunction& easing);
};

// A named curve: the label of its preset button, its control values and the name a custom
// curve close to it is shown under.
struct NamedCurve {
    QString label;
    BezierControlPoints points;
    QString customName;
};

// "Ease In", "Ease Out", "Ease In Out", "Bounce", in the order they are matched and offered.
const std::array<NamedCurve, 4>& namedCurves();

// The text under which an easing is shown: "Linear" … "Sine", or for a custom curve the
// name of the first named curve within 0.01 on every value, else "Custom Curve".
QString easingDisplayName(const EasingFunction& easing);

// "cubic-bezier(0.42, 0.00, 1.00, 1.00)": two decimals, C locale.
QString bezierReadout(double x1, double y1, double x2, double y2);
inline QString bezierReadout(const BezierControlPoints& p) {
    return bezierReadout(p.x1, p.y1, p.x2, p.y2);
}

// One row of the easing picker.
struct EasingPickerRow {
    QString title;
    EasingFunction easing;
};

// "Linear", "Ease In", "Ease Out", "Ease In Out", and "Custom Curve" (selecting the
// current curve itself) while the current easing is a custom curve.
std::vector<EasingPickerRow> easingPickerRows(const EasingFunction& current);
// The row that shows as selected for the current easing; nothing for bounce, elastic,
// spring and sine, which the picker does not offer.
std::optional<int> selectedPickerRow(const std::vector<EasingPickerRow>& rows, const EasingFunction& current);

} // namespace tavrello
