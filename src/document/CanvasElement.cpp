#include "CanvasElement.h"

#include "JsonCoding.h"

#include "NumberText.h"
#include "QuotedValue.h"
#include "RecordLines.h"

#include <QColorSpace>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <cmath>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcElement, "com.app.Tavrello.CanvasElement", QtInfoMsg)

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                out[i][j] += a[i][k] * b[k][j];
    return out;
}

Matrix invert(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix out{};
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return out;
}

// Linear RGB to XYZ for the given primaries and the D65 white point.
Matrix rgbToXyz(double rx, double ry, double gx, double gy, double bx, double by) {
    auto column = [](double x, double y) { return std::array<double, 3>{x / y, 1.0, (1.0 - x - y) / y}; };
    const auto r = column(rx, ry), g = column(gx, gy), b = column(bx, by), w = column(0.3127, 0.3290);
    const Matrix p{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    const Matrix inv = invert(p);
    std::array<double, 3> s{};
    for (int i = 0; i < 3; ++i)
        s[i] = inv[i][0] * w[0] + inv[i][1] * w[1] + inv[i][2] * w[2];
    Matrix out = p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] *= s[j];
    return out;
}

const Matrix& sRGBFromXyz() {
    static const Matrix m = invert(rgbToXyz(0.64, 0.33, 0.30, 0.60, 0.15, 0.06));
    return m;
}

// Transfer functions, extended to negative values by symmetry.
double sRGBToLinear(double v) {
    const double a = std::abs(v);
    const double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return std::copysign(l, v);
}
double linearToSRGB(double v) {
    const double a = std::abs(v);
    const double e = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
    return std::copysign(e, v);
}
double adobeToLinear(double v) {
    return std::copysign(std::pow(std::abs(v), 563.0 / 256.0), v);
}

Color convertToSRGB(double r, double g, double b, double a, const Matrix& toXyz, double (*toLinear)(double)) {
    const Matrix m = multiply(sRGBFromXyz(), toXyz);
    const double lr = toLinear(r), lg = toLinear(g), lb = toLinear(b);
    const double sr = m[0][0] * lr + m[0][1] * lg + m[0][2] * lb;
    const double sg = m[1][0] * lr + m[1][1] * lg + m[1][2] * lb;
    const double sb = m[2][0] * lr + m[2][1] * lg + m[2][2] * lb;
    return Color{linearToSRGB(sr), linearToSRGB(sg), linearToSRGB(sb), a};
}

QString colorDescription(const Color& c) {
    return QStringLiteral("sRGB(%1, %2, %3, %4)")
        .arg(numberQString(c.red), numberQString(c.green), numberQString(c.blue), numberQString(c.alpha));
}

[[noreturn]] void corrupted(const QString& description) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, QString(), description);
}

// Drops braces and parentheses, trims, and splits at commas without empty pieces.
std::optional<std::pair<double, double>> parsePair(const QString& text, QString& cleaned) {
    static const QRegularExpression brackets(QStringLiteral("[{()}]"));
    cleaned = QString(text).remove(brackets).trimmed();
    const QStringList pieces = cleaned.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto first = parseNumber(QStringView(pieces[0]).trimmed());
    const auto second = parseNumber(QStringView(pieces[1]).trimmed());
    if (!first || !second)
        return std::nullopt;
    return std::pair{*first, *second};
}

Json pairText(double x, double y, const char* key) {
    if (!std::isfinite(x) || !std::isfinite(y))
        throw EncodingError(QString::fromLatin1(key), numberQString(std::isfinite(x) ? y : x));
    std::string out;
    appendNumberText(out, x);
    out.push_back(',');
    appendNumberText(out, y);
    return Json(std::move(out));
}
} // namespace

QString textAlignmentText(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::leading:
        return QStringLiteral("leading");
    case TextAlignment::center:
        return QStringLiteral("center");
    case TextAlignment::trailing:
        return QStringLiteral("trailing");
    }
    return QStringLiteral("leading");
}

QString displayP3ColorSpaceName() {
    static const QString name = QColorSpace(QColorSpace::DisplayP3).description();
    return name;
}

QString adobeRGBColorSpaceName() {
    static const QString name = QColorSpace(QColorSpace::AdobeRgb).description();
    return name;
}

namespace {
enum class StoredSpace { sRGB, displayP3, adobeRGB };

std::optional<StoredSpace> storedSpace(const std::optional<QString>& name) {
    if (!name)
        return std::nullopt;
    if (*name == sRGBColorSpaceName())
        return StoredSpace::sRGB;
    if (*name == displayP3ColorSpaceName())
        return StoredSpace::displayP3;
    // Files written elsewhere give Adobe RGB its full name.
    if (*name == adobeRGBColorSpaceName() || *name == QLatin1String("Adobe RGB (1998)"))
        return StoredSpace::adobeRGB;
    return std::nullopt;
}
} // namespace

Color colorFromStoredComponents(double r, double g, double b, double a,
                                const std::optional<QString>& spaceName) {
    switch (storedSpace(spaceName).value_or(StoredSpace::sRGB)) {
    case StoredSpace::sRGB:
        break;
    case StoredSpace::displayP3: {
        static const Matrix p3 = rgbToXyz(0.680, 0.320, 0.265, 0.690, 0.150, 0.060);
        return convertToSRGB(r, g, b, a, p3, sRGBToLinear);
    }
    case StoredSpace::adobeRGB: {
        static const Matrix adobe = rgbToXyz(0.64, 0.33, 0.21, 0.71, 0.15, 0.06);
        return convertToSRGB(r, g, b, a, adobe, adobeToLinear);
    }
    }
    return Color{r, g, b, a};
}

// CodableColor -------------------------------------------------------------------------

Json CanvasElement::CodableColor::toJson() const {
    Json out = json::object(5);
    out["r"] = json::number(r, "r");
    out["g"] = json::number(g, "g");
    out["b"] = json::number(b, "b");
    out["a"] = json::number(a, "a");
    if (colorSpaceName)
        out["colorSpaceName"] = json::string(*colorSpaceName);
    return out;
}

CanvasElement::CodableColor CanvasElement::CodableColor::fromJson(const Json& object) {
    json::requireObject(object, QStringLiteral("a colour"));
    CodableColor color;
    color.r = json::readNumber(object, "r");
    color.g = json::readNumber(object, "g");
    color.b = json::readNumber(object, "b");
    color.a = json::readNumber(object, "a");
    color.colorSpaceName = json::readOptionalString(object, "colorSpaceName");
    return color;
}

// CanvasElement ------------------------------------------------------------------------

CanvasElement::CanvasElement(ElementType type, QPointF position, QSizeF size, QString displayName)
    : type(type), position(position), size(size), displayName(std::move(displayName)) {}

CanvasElement::CanvasElement(const QUuid& id) : id(id) {}

CanvasElement CanvasElement::image(QUrl assetURL, QString displayName, QPointF position, QSizeF size,
                                   double scale) {
    CanvasElement element(ElementType::image, position, size, std::move(displayName));
    element.scale = scale;
    element.assetURL = std::move(assetURL);
    return element;
}

CanvasElement CanvasElement::video(QUrl assetURL, QString displayName, QPointF position, QSizeF size,
                                   double scale, std::optional<double> videoDuration, double videoStartTime,
                                   float videoFrameRate) {
    CanvasElement element(ElementType::video, position, size, std::move(displayName));
    element.scale = scale;
    element.assetURL = std::move(assetURL);
    element.videoDuration = videoDuration;
    element.videoStartTime = videoStartTime;
    element.videoFrameRate = videoFrameRate;
    return element;
}

QString CanvasElement::rawValue(ElementType type) {
    switch (type) {
    case ElementType::rectangle:
        return QStringLiteral("Rectangle");
    case ElementType::ellipse:
        return QStringLiteral("Ellipse");
    case ElementType::text:
        return QStringLiteral("Text");
    case ElementType::image:
        return QStringLiteral("Image");
    case ElementType::video:
        return QStringLiteral("Video");
    }
    return QStringLiteral("Rectangle");
}

std::optional<CanvasElement::ElementType> CanvasElement::elementTypeFromRawValue(const QString& text) {
    for (ElementType type : allElementTypes)
        if (rawValue(type) == text)
            return type;
    return std::nullopt;
}

bool CanvasElement::hasFiniteValues() const {
    const double values[] = {position.x(), position.y(), size.width(),   size.height(),         rotation,
                             opacity,      scale,        color.red,      color.green,           color.blue,
                             color.alpha,  fontSize,     videoStartTime, double(videoFrameRate)};
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return !videoDuration || std::isfinite(*videoDuration);
}

Json CanvasElement::toJson() const {
    Json out = json::object(14);
    out["id"] = json::uuid(id);
    out["type"] = json::string(rawValue(type));
    out["position"] = pairText(position.x(), position.y(), "position");
    out["size"] = pairText(size.width(), size.height(), "size");
    out["rotation"] = json::number(rotation, "rotation");
    out["opacity"] = json::number(opacity, "opacity");
    out["scale"] = json::number(scale, "scale");

    if (recordLinesPrinted())
        qCInfo(lcElement).noquote() << QStringLiteral("[CanvasElement Encode ID: %1] Encoding color: %2")
                                           .arg(json::uuidString(id), colorDescription(color));
    CodableColor stored;
    if (const auto info = getColorInfo(color)) {
        stored = CodableColor{info->red, info->green, info->blue, info->alpha, info->colorSpaceName};
        if (recordLinesPrinted())
            qCInfo(lcElement).noquote()
                << QStringLiteral(
                       "[CanvasElement Encode ID: %1] Encoded CodableColor via getColorInfo(): r:%2, g:%3, "
                       "b:%4, a:%5, space: %6")
                       .arg(json::uuidString(id), numberQString(stored.r), numberQString(stored.g),
                            numberQString(stored.b), numberQString(stored.a),
                            stored.colorSpaceName.value_or(QStringLiteral("nil")));
    } else {
        qCWarning(lcElement).noquote()
            << QStringLiteral(
                   "Error: Failed to get ColorInfo for color %1 for ID %2. Encoding as black (sRGB).")
                   .arg(colorDescription(color), json::uuidString(id));
        const QString srgb = sRGBColorSpaceName();
        stored =
            CodableColor{0.0, 0.0, 0.0, 1.0, srgb.isEmpty() ? std::nullopt : std::optional<QString>(srgb)};
    }
    out["color"] = json::writeNested("color", [&] { return stored.toJson(); });

    out["text"] = json::string(text);
    out["textAlignment"] = json::string(textAlignmentText(textAlignment));
    out["fontSize"] = json::number(fontSize, "fontSize");
    out["displayName"] = json::string(displayName);
    out["isAspectRatioLocked"] = isAspectRatioLocked;
    if (assetURL)
        out["assetURL"] = json::string(json::urlString(*assetURL));
    return out;
}

CanvasElement CanvasElement::fromJson(const Json& object) {
    json::requireObject(object, QStringLiteral("an element"));
    CanvasElement element(json::readUuid(object, "id"));
    const QString typeText = json::readString(object, "type");
    const auto type = elementTypeFromRawValue(typeText);
    if (!type)
        throw DecodingError(
            DecodingError::Kind::dataCorrupted, QStringLiteral("type"),
            QStringLiteral("cannot initialize ElementType from invalid value %1").arg(quotedValue(typeText)));
    element.type = *type;
    auto withKey = [](const char* key, auto read) {
        try {
            return read();
        } catch (DecodingError& error) {
            // A text that does not parse names no key of its own yet.
            if (error.codingPath().isEmpty())
                error.prependPath(QString::fromLatin1(key));
            throw;
        }
    };
    element.position = withKey("position", [&] { return parsePoint(json::readString(object, "position")); });
    element.size = withKey("size", [&] { return parseSize(json::readString(object, "size")); });
    element.rotation = json::readNumber(object, "rotation");
    element.opacity = json::readNumber(object, "opacity");
    element.scale = json::readOptionalNumber(object, "scale").value_or(1.0);

    // Spelt only for the lines that name the element.
    const auto idText = [&] { return json::uuidString(element.id); };
    if (recordLinesPrinted())
        qCInfo(lcElement).noquote()
            << QStringLiteral("[CanvasElement Decode ID: %1] Attempting to decode color.").arg(idText());
    try {
        const CodableColor stored = CodableColor::fromJson(json::member(object, "color"));
        element.color =
            colorFromStoredComponents(stored.r, stored.g, stored.b, stored.a, stored.colorSpaceName);
        if (!stored.colorSpaceName) {
            if (recordLinesPrinted())
                qCInfo(lcElement).noquote()
                    << QStringLiteral(
                           "[CanvasElement Decode ID: %1] No colorSpaceName stored. Using sRGB fallback for "
                           "components directly.")
                           .arg(idText());
        } else if (storedSpace(stored.colorSpaceName)) {
            if (recordLinesPrinted())
                qCInfo(lcElement).noquote()
                    << QStringLiteral("[CanvasElement Decode ID: %1] Successfully decoded color %2 using "
                                      "matched space: %3")
                           .arg(idText(), colorDescription(element.color), *stored.colorSpaceName);
        } else {
            if (recordLinesPrinted())
                qCInfo(lcElement).noquote()
                    << QStringLiteral(
                           "[CanvasElement Decode ID: %1] Could not match stored color space name '%2' to "
                           "known spaces. Using sRGB fallback for components directly.")
                           .arg(idText(), *stored.colorSpaceName);
        }
    } catch (const DecodingError& error) {
        qCWarning(lcElement).noquote()
            << QStringLiteral(
                   "Error: [CanvasElement Decode ID: %1] Failed to decode CodableColor: %2. Using default "
                   "color (blue).")
                   .arg(idText(), error.message());
        element.color = defaultColor();
    }

    element.text = json::readString(object, "text");
    element.textAlignment = withKey(
        "textAlignment", [&] { return parseTextAlignment(json::readString(object, "textAlignment")); });
    element.fontSize = json::readOptionalNumber(object, "fontSize").value_or(16.0);
    element.displayName = json::readString(object, "displayName");
    element.isAspectRatioLocked = json::readBool(object, "isAspectRatioLocked");
    if (const auto url = json::readOptionalString(object, "assetURL"))
        element.assetURL = json::parseUrl(*url);
    return element;
}

QPointF CanvasElement::parsePoint(const QString& text) {
    QString cleaned;
    if (const auto pair = parsePair(text, cleaned))
        return QPointF(pair->first, pair->second);
    corrupted(QStringLiteral("Invalid CGPoint format after cleaning: %1 -> %2")
                  .arg(quotedValue(text), quotedValue(cleaned)));
}

QSizeF CanvasElement::parseSize(const QString& text) {
    QString cleaned;
    if (const auto pair = parsePair(text, cleaned))
        return QSizeF(pair->first, pair->second);
    corrupted(QStringLiteral("Invalid CGSize format after cleaning: %1 -> %2")
                  .arg(quotedValue(text), quotedValue(cleaned)));
}

TextAlignment CanvasElement::parseTextAlignment(const QString& text) {
    if (text == QLatin1String("leading"))
        return TextAlignment::leading;
    if (text == QLatin1String("center"))
        return TextAlignment::center;
    if (text == QLatin1String("trailing"))
        return TextAlignment::trailing;
    corrupted(QStringLiteral("Invalid TextAlignment string: %1").arg(valueExcerpt(text)));
}

bool operator==(const CanvasElement& a, const CanvasElement& b) {
    return a.id == b.id && a.type == b.type && a.position.x() == b.position.x() &&
           a.position.y() == b.position.y() && a.size.width() == b.size.width() &&
           a.size.height() == b.size.height() && a.rotation == b.rotation && a.opacity == b.opacity &&
           a.scale == b.scale && a.color == b.color && a.text == b.text &&
           a.textAlignment == b.textAlignment && a.fontSize == b.fontSize && a.displayName == b.displayName &&
           a.isAspectRatioLocked == b.isAspectRatioLocked && a.assetURL == b.assetURL &&
           a.videoDuration == b.videoDuration && a.videoStartTime == b.videoStartTime &&
           a.videoFrameRate == b.videoFrameRate;
}

} // namespace tavrello
