/*
 * Turns keyframe values and easing curves into the texts a project stores, and reads type names,
 * curves and colours back. The writers put their numbers through appendNumberText, without spaces.
 * The readers of curves and colours take a list apart with lenientNumbers, which never fails but
 * may give fewer or more numbers than wanted, so its callers check the count and fall back to
 * linear or white.
 */
#include "ValueText.h"

#include "NumberText.h"

#include <QStringList>
#include <vector>

namespace tavrello {

namespace {
// The braced form that points, sizes and the items of point lists share.
void appendPair(std::string& out, double x, double y) {
    out.push_back('{');
    appendNumberText(out, x);
    out.push_back(',');
    appendNumberText(out, y);
    out.push_back('}');
}

// Splits at every comma, drops empty pieces, trims each and reads it; a piece that is not
// a number counts as 0.
std::vector<double> lenientNumbers(QStringView inner) {
    std::vector<double> numbers;
    // Skipping empty pieces changes the count, an unreadable piece does not: "1,,2" gives two
    // numbers, "1,x,2" gives three with 0 in the middle.
    for (QStringView piece : inner.split(QLatin1Char(','), Qt::SkipEmptyParts))
        numbers.push_back(parseNumber(piece.trimmed()).value_or(0.0));
    return numbers;
}
} // namespace

QString valueTypeName(ValueKind kind) {
    switch (kind) {
    case ValueKind::point:
        return QStringLiteral("CGPoint");
    case ValueKind::doubleValue:
        return QStringLiteral("Double");
    case ValueKind::cgFloat:
        return QStringLiteral("CGFloat");
    case ValueKind::color:
        return QStringLiteral("Color");
    case ValueKind::size:
        return QStringLiteral("CGSize");
    case ValueKind::string:
        return QStringLiteral("String");
    case ValueKind::pointArray:
        return QStringLiteral("[CGPoint]");
    }
    return QString();
}

// Searches the names valueTypeName gives, so the two directions cannot drift apart. A new kind
// must be added to this list as well as to the switch. The comparison is exact: "cgpoint" gives
// nothing.
std::optional<ValueKind> valueKindFromTypeName(const QString& name) {
    for (ValueKind kind : {ValueKind::point, ValueKind::doubleValue, ValueKind::cgFloat, ValueKind::color,
                           ValueKind::size, ValueKind::string, ValueKind::pointArray})
        if (valueTypeName(kind) == name)
            return kind;
    return std::nullopt;
}

QString pointValueText(QPointF point) {
    std::string out;
    appendPair(out, point.x(), point.y());
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString sizeValueText(QSizeF size) {
    std::string out;
    appendPair(out, size.width(), size.height());
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString colorValueText(const Color& color) {
    // The text names no colour space, so the components are brought to sRGB first; a colour that
    // cannot be converted is stored as white.
    const Color srgb = toSRGB(color).value_or(Color::white());
    std::string out = "rgba(";
    appendNumberText(out, srgb.red);
    out.push_back(',');
    appendNumberText(out, srgb.green);
    out.push_back(',');
    appendNumberText(out, srgb.blue);
    out.push_back(',');
    appendNumberText(out, srgb.alpha);
    out.push_back(')');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString pointArrayValueText(const PointArray& points) {
    std::string out = "[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        appendPair(out, points[i].x(), points[i].y());
    }
    out.push_back(']');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString numberValueText(double value) {
    return numberQString(value);
}

QString easingText(const EasingFunction& easing) {
    using Kind = EasingFunction::Kind;
    switch (easing.kind()) {
    case Kind::linear:
        return QStringLiteral("linear");
    case Kind::easeIn:
        return QStringLiteral("easeIn");
    case Kind::easeOut:
        return QStringLiteral("easeOut");
    case Kind::easeInOut:
        return QStringLiteral("easeInOut");
    case Kind::bounce:
        return QStringLiteral("bounce");
    case Kind::elastic:
        return QStringLiteral("elastic");
    case Kind::spring:
        return QStringLiteral("spring");
    case Kind::sine:
        return QStringLiteral("sine");
    // The order is x1, y1, x2, y2, the one in which parseEasingFunction passes them on.
    case Kind::customCubicBezier: {
        std::string out = "customCubicBezier(";
        appendNumberText(out, easing.x1());
        out.push_back(',');
        appendNumberText(out, easing.y1());
        out.push_back(',');
        appendNumberText(out, easing.x2());
        out.push_back(',');
        appendNumberText(out, easing.y2());
        out.push_back(')');
        return QString::fromLatin1(out.data(), qsizetype(out.size()));
    }
    }
    return QStringLiteral("linear");
}

EasingFunction parseEasingFunction(const QString& text) {
    // The names below are in lower case, so "easeInOut" as easingText writes it is looked up as
    // "easeinout".
    const QString lower = text.toLower();
    static const std::pair<const char*, EasingFunction> named[] = {
        {"linear", EasingFunction::linear()},   {"easein", EasingFunction::easeIn()},
        {"easeout", EasingFunction::easeOut()}, {"easeinout", EasingFunction::easeInOut()},
        {"bounce", EasingFunction::bounce()},   {"elastic", EasingFunction::elastic()},
        {"spring", EasingFunction::spring()},   {"sine", EasingFunction::sine()},
    };
    // Whole names are compared, so "easein" does not catch "easeinout" and the order of the rows
    // does not matter.
    for (const auto& [name, easing] : named)
        if (lower == QLatin1String(name))
            return easing;
    static const QLatin1String prefix("customcubicbezier(");
    if (lower.startsWith(prefix)) {
        // Whatever closes the list is dropped, bracket or not.
        QStringView inner = QStringView(lower).mid(prefix.size());
        // QStringView::chop must not cut more than the view holds, so nothing is cut when the text
        // ends right after the opening bracket.
        inner.chop(inner.isEmpty() ? 0 : 1);
        const auto n = lenientNumbers(inner);
        // Any other count, such as three numbers, falls through to linear.
        if (n.size() == 4)
            return EasingFunction::customCubicBezier(n[0], n[1], n[2], n[3]);
    }
    return EasingFunction::linear();
}

Color parseColor(const QString& text) {
    if (!text.startsWith(QLatin1String("rgba(")) || !text.endsWith(QLatin1Char(')')) || text.size() < 6)
        return Color::white();
    // Cuts the five characters of "rgba(" and the closing bracket: "rgba(0.2,0.5,0.9,1.0)" has 21
    // characters, and the 15 from index 5 on are the four numbers.
    const auto n = lenientNumbers(QStringView(text).mid(5, text.size() - 6));
    if (n.size() != 4)
        return Color::white();
    // The components are taken as they read, without clamping them to the range 0 to 1.
    return Color{n[0], n[1], n[2], n[3]};
}

} // namespace tavrello
