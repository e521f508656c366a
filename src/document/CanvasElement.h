#pragma once

#include "JsonTypes.h"
#include "animation/Color.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <array>
#include <optional>

namespace tavrello {

enum class TextAlignment { leading, center, trailing };

// "leading", "center", "trailing".
QString textAlignmentText(TextAlignment alignment);

// One element of a design: a shape, a text, an image or a video clip on the canvas.
// A value: copies are independent and keep the id. Equal when every field is equal.
struct CanvasElement {
    enum class ElementType { rectangle, ellipse, text, image, video };
    static constexpr std::array<ElementType, 5> allElementTypes{ElementType::rectangle, ElementType::ellipse,
                                                                ElementType::text, ElementType::image,
                                                                ElementType::video};

    // An element colour as stored: components as read in the named colour space.
    struct CodableColor {
        double r = 0.0;
        double g = 0.0;
        double b = 0.0;
        double a = 1.0;
        std::optional<QString> colorSpaceName;

        Json toJson() const;
        static CodableColor fromJson(const Json& object);

        friend bool operator==(const CodableColor&, const CodableColor&) = default;
    };

    // sRGB 0.2, 0.5, 0.9, opaque: the colour of new shapes.
    static constexpr Color defaultColor() { return Color{0.2, 0.5, 0.9, 1.0}; }

    QUuid id = QUuid::createUuid();
    ElementType type = ElementType::rectangle;
    QPointF position; // centre, in canvas points
    QSizeF size;
    double rotation = 0.0; // degrees
    double opacity = 1.0;
    double scale = 1.0;
    Color color = defaultColor();
    QString text = QStringLiteral("Text");
    TextAlignment textAlignment = TextAlignment::leading;
    double fontSize = 16.0;
    QString displayName;
    bool isAspectRatioLocked = true;
    std::optional<QUrl> assetURL;
    // Video timing lives in memory only; the stored form does not keep it.
    std::optional<double> videoDuration;
    double videoStartTime = 0.0;
    float videoFrameRate = 30.0f;

    // A rectangle at the origin with no name; every construction gets a new id.
    CanvasElement() = default;
    CanvasElement(ElementType type, QPointF position, QSizeF size, QString displayName);
    // A rectangle at the origin with no name and this id; no new id is drawn (reading tens of
    // thousands of elements would otherwise draw as many random numbers for nothing).
    explicit CanvasElement(const QUuid& id);
    static CanvasElement image(QUrl assetURL, QString displayName, QPointF position, QSizeF size,
                               double scale);
    static CanvasElement video(QUrl assetURL, QString displayName, QPointF position, QSizeF size,
                               double scale, std::optional<double> videoDuration, double videoStartTime,
                               float videoFrameRate);

    // Raw values "Rectangle", "Ellipse", "Text", "Image", "Video" (exact case).
    static QString rawValue(ElementType type);
    static std::optional<ElementType> elementTypeFromRawValue(const QString& text);

    // Whether every number of the element is finite. Values that are not cannot be saved.
    bool hasFiniteValues() const;

    // The stored form, keys in order. Throws EncodingError for a number that is not finite.
    Json toJson() const;
    // Throws DecodingError for a missing key, a wrong type or an unreadable text; a
    // missing or malformed colour gives the default colour instead.
    static CanvasElement fromJson(const Json& object);

    // "640,360", "{640, 360}", "(640,360)" and "640,,360" all read as (640, 360).
    // Throw DecodingError (data corrupted) for anything else.
    static QPointF parsePoint(const QString& text);
    static QSizeF parseSize(const QString& text);
    static TextAlignment parseTextAlignment(const QString& text);

    friend bool operator==(const CanvasElement& a, const CanvasElement& b);
};

// The components of a colour stored with a colour-space name, as an (extended) sRGB
// colour: sRGB, Display P3 and Adobe RGB (also "Adobe RGB (1998)") by their names,
// anything else (or nothing) taken as sRGB.
Color colorFromStoredComponents(double r, double g, double b, double a,
                                const std::optional<QString>& spaceName);

// Names of the colour spaces a stored element colour may name.
QString displayP3ColorSpaceName();
QString adobeRGBColorSpaceName();

} // namespace tavrello
