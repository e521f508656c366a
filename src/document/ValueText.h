#pragma once

#include "animation/Color.h"
#include "animation/EasingFunction.h"
#include "animation/Interpolatable.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace tavrello {

// The texts in which keyframe values and easing curves are stored. Numbers inside them
// use numberText(), so every value reads back as the same double.

// "CGPoint", "Double", "CGFloat", "Color", "CGSize", "String", "[CGPoint]".
QString valueTypeName(ValueKind kind);
std::optional<ValueKind> valueKindFromTypeName(const QString& name);

QString pointValueText(QPointF point);          // {640.0,360.0}
QString sizeValueText(QSizeF size);             // {120.0,120.0}
QString colorValueText(const Color& color);     // rgba(0.2,0.5,0.9,1.0), sRGB
QString pointArrayValueText(const PointArray&); // [{0.0,0.0},{10.0,5.0}], empty: []
QString numberValueText(double value);          // 0.5, 24.0

// "linear" … "sine", "customCubicBezier(0.25,0.1,0.25,1.0)".
QString easingText(const EasingFunction& easing);

// Never fail: unrecognised or malformed texts give linear; letter case is ignored;
// a number piece that does not read (or is not finite) counts as 0.
EasingFunction parseEasingFunction(const QString& text);
// Never fails: "rgba(r,g,b,a)" (exact case) with four numbers, else white; a number piece
// that does not read (or is not finite) counts as 0.
Color parseColor(const QString& text);

} // namespace tavrello
