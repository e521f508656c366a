/*
 * Reads easings for display: a name, a text of control values and the rows of a picker. The
 * control values are handed out for custom curves only, and a custom curve is named by comparing
 * those values with the table of named curves. The picker rows and the selected index belong
 * together: selectedPickerRow searches the list that easingPickerRows built for the same easing.
 */
#include "BezierControlPoints.h"

#include <cmath>
#include <cstdio>

namespace tavrello {

// A built-in easing yields nothing even though a named curve has the same label: the kind decides,
// not the shape.
std::optional<BezierControlPoints> BezierControlPoints::of(const EasingFunction& easing) {
    if (easing.kind() != EasingFunction::Kind::customCubicBezier)
        return std::nullopt;
    return BezierControlPoints{easing.x1(), easing.y1(), easing.x2(), easing.y2()};
}

const std::array<NamedCurve, 4>& namedCurves() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The position in this table is also the preset index that applyPreset takes.
    static const std::array<NamedCurve, 4> curves{{
        {QStringLiteral("Ease In"), {0.42, 0.0, 1.0, 1.0}, QStringLiteral("Custom (Ease In)")},
        {QStringLiteral("Ease Out"), {0.0, 0.0, 0.58, 1.0}, QStringLiteral("Custom (Ease Out)")},
        {QStringLiteral("Ease In Out"), {0.42, 0.0, 0.58, 1.0}, QStringLiteral("Custom (Ease In Out)")},
        {QStringLiteral("Bounce"), {0.68, -0.55, 0.265, 1.55}, QStringLiteral("Custom (Bounce)")},
    }};
    return curves;
}

namespace {
bool near(double value, double target) {
    // NaN compares false, so a value that is not a number never matches.
    return std::abs(value - target) < 0.01;
}
} // namespace

QString easingDisplayName(const EasingFunction& easing) {
    using Kind = EasingFunction::Kind;
    switch (easing.kind()) {
    case Kind::linear:
        return QStringLiteral("Linear");
    case Kind::easeIn:
        return QStringLiteral("Ease In");
    case Kind::easeOut:
        return QStringLiteral("Ease Out");
    case Kind::easeInOut:
        return QStringLiteral("Ease In Out");
    case Kind::bounce:
        return QStringLiteral("Bounce");
    case Kind::elastic:
        return QStringLiteral("Elastic");
    case Kind::spring:
        return QStringLiteral("Spring");
    case Kind::sine:
        return QStringLiteral("Sine");
    case Kind::customCubicBezier:
        break;
    }
    // Two entries of the table differ by far more than the tolerance in some value, so at most one
    // can match. For example 0.425, 0, 0.58, 1 is shown as "Custom (Ease In Out)", while 0.45 as
    // the first value gives "Custom Curve".
    for (const NamedCurve& curve : namedCurves()) {
        const BezierControlPoints& p = curve.points;
        if (near(easing.x1(), p.x1) && near(easing.y1(), p.y1) && near(easing.x2(), p.x2) &&
            near(easing.y2(), p.y2))
            return curve.customName;
    }
    return QStringLiteral("Custom Curve");
}

QString bezierReadout(double x1, double y1, double x2, double y2) {
    char buffer[160];
    // The size limit matters because %.2f writes out all the digits before the point: a value like
    // 1e300 is cut off at the end of the buffer instead of running past it.
    std::snprintf(buffer, sizeof buffer, "cubic-bezier(%.2f, %.2f, %.2f, %.2f)", x1, y1, x2, y2);
    return QString::fromLatin1(buffer);
}

std::vector<EasingPickerRow> easingPickerRows(const EasingFunction& current) {
    std::vector<EasingPickerRow> rows{
        {QStringLiteral("Linear"), EasingFunction::linear()},
        {QStringLiteral("Ease In"), EasingFunction::easeIn()},
        {QStringLiteral("Ease Out"), EasingFunction::easeOut()},
        {QStringLiteral("Ease In Out"), EasingFunction::easeInOut()},
    };
    // The extra row carries the current curve, so a change to one control value makes the list
    // differ from the one before.
    if (current.kind() == EasingFunction::Kind::customCubicBezier)
        rows.push_back({QStringLiteral("Custom Curve"), current});
    return rows;
}

std::optional<int> selectedPickerRow(const std::vector<EasingPickerRow>& rows,
                                     const EasingFunction& current) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A custom curve with a NaN value is never equal to itself; its own row still shows it.
        const bool custom = rows[i].easing.kind() == EasingFunction::Kind::customCubicBezier &&
                            current.kind() == EasingFunction::Kind::customCubicBezier;
        if (rows[i].easing == current || custom)
            return int(i);
    }
    return std::nullopt;
}

} // namespace tavrello
