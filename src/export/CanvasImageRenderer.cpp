/*
 * Draws a list of canvas elements, as they stand at one time, into a premultiplied ARGB bitmap.
 * render works out the pixel size and allocates the image, then hands it to renderInto, which
 * derives the same size again and refuses a target that does not match. For each element the
 * picture or clip frame is fetched first, then painted, and only then logged, with coordinates
 * computed by hand beside the painter's own. Whatever lasts from one call to the next lives in the
 * RenderResources the caller passes in.
 */
#include "CanvasImageRenderer.h"

#include "document/NumberText.h"

#include <cmath>
#include <cstdio>

namespace tavrello {

namespace {

// The switch has no default, so a compiler can warn when a kind is added; a value outside the
// enumerators gives an empty string.
QString caseName(CanvasElement::ElementType type) {
    switch (type) {
    case CanvasElement::ElementType::rectangle:
        return QStringLiteral("rectangle");
    case CanvasElement::ElementType::ellipse:
        return QStringLiteral("ellipse");
    case CanvasElement::ElementType::text:
        return QStringLiteral("text");
    case CanvasElement::ElementType::image:
        return QStringLiteral("image");
    case CanvasElement::ElementType::video:
        return QStringLiteral("video");
    }
    return {};
}

QString colorText(const Color& c) {
    return QStringLiteral("Color(red: %1, green: %2, blue: %3, opacity: %4)")
        .arg(numberQString(c.red), numberQString(c.green), numberQString(c.blue), numberQString(c.alpha));
}

// An absent URL reads "nil", which keeps it apart from an empty one, whose text is empty.
QString urlText(const std::optional<QUrl>& url) {
    return url ? url->toString() : QStringLiteral("nil");
}

// Collected lines carry no newline, so whoever prints the list has to add it.
void logLine(QStringList* log, const QString& line) {
    if (log) {
        log->append(line);
    } else {
        // The newline is joined on first so that each line leaves in one fwrite, which keeps lines
        // of frames drawn in parallel from being split by one another.
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
}

} // namespace

QString rectText(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(numberQString(r.x()), numberQString(r.y()), numberQString(r.width()), numberQString(r.height()));
}

// The limits are tested on the doubles because converting a NaN or an out-of-range double to int
// is undefined. Comparing with maxPixelSide + 1 allows for truncation: 32767.9 passes and becomes
// 32767, 32768 is refused, and so is 0.9, which would truncate to 0.
std::optional<QSize> CanvasImageRenderer::pixelSize(QSizeF canvasSize, double scale) {
    const double w = canvasSize.width() * scale;
    const double h = canvasSize.height() * scale;
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1.0 || h < 1.0 || w >= maxPixelSide + 1.0 ||
        h >= maxPixelSide + 1.0)
        return std::nullopt;
    const int width = int(w);
    const int height = int(h);
    // Two sides that each pass can still be too large together: 32767 × 32767 × 4 is 4,294,705,156
    // bytes, which would overflow an int, hence the widening before the first multiplication.
    // 32767 × 16384 × 4 is 2,147,418,112 and just fits.
    if (static_cast<long long>(width) * height * 4 > maxBitmapBytes)
        return std::nullopt;
    return QSize(width, height);
}

void CanvasImageRenderer::fillImage(QImage& image, const QColor& color) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.fill(color);
        return;
    }
    // The format stores colours already multiplied by alpha, so the colour is converted once and
    // then copied: red 255 at alpha 128 is stored as red 128, alpha 128.
    const QRgb value = qPremultiply(color.rgba());
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        // Each row is fetched through scanLine because rows are addressed by their stride, not
        // their width; the call also detaches an image that shares its pixels with another copy.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + width, value);
    }
}

// A clip starting at 2 s gives 3 at timeline time 5 and 0 at 1.5. NaN needs its own test because
// it compares false with 0. The end of the clip is not checked here.
double CanvasImageRenderer::clipTime(const CanvasElement& element, double time) {
    const double t = time - element.videoStartTime;
    return std::isnan(t) || t < 0 ? 0.0 : t;
}

ElementMedia CanvasImageRenderer::elementMedia(const CanvasElement& element, double time,
                                               RenderResources& resources, double scale) {
    std::optional<QImage> picture;
    switch (element.type) {
    case CanvasElement::ElementType::image:
        if (const std::optional<QString> path = localAssetPath(element.assetURL))
            picture = resources.image(*path, element.size * scale);
        break;
    case CanvasElement::ElementType::video:
        if (const std::optional<QString> path = localAssetPath(element.assetURL))
            picture = resources.videoFrame(*path, clipTime(element, time));
        break;
    default:
        // Shapes and text have no picture, which must stay distinct from failed, the state of a
        // picture that was wanted and did not come.
        return {};
    }
    return picture ? ElementMedia::loaded(std::move(*picture)) : ElementMedia::failed();
}

std::optional<QImage> CanvasImageRenderer::render(const std::vector<CanvasElement>& elements,
                                                  const QColor& background, QSizeF canvasSize, double scale,
                                                  double time, RenderResources* resources, QStringList* log) {
    const std::optional<QSize> size = pixelSize(canvasSize, scale);
    if (!size)
        return std::nullopt;
    QImage image(*size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // Used when the caller passes no resources and destroyed on return, so nothing read for this
    // image serves the next one. Callers drawing many frames should pass their own.
    RenderResources ownResources;
    if (!renderInto(image, elements, background, canvasSize, scale, time,
                    resources ? *resources : ownResources, log))
        return std::nullopt;
    return image;
}

bool CanvasImageRenderer::renderInto(QImage& target, const std::vector<CanvasElement>& elements,
                                     const QColor& background, QSizeF canvasSize, double scale, double time,
                                     RenderResources& resources, QStringList* log) {
    const std::optional<QSize> size = pixelSize(canvasSize, scale);
    // A pooled image left from another canvas size or scale is refused before any pixel of it
    // changes.
    if (!size || target.size() != *size || target.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int W = size->width();
    const int H = size->height();
    // Written straight into the pixels before a painter is active on the image. It replaces rather
    // than blends, so a translucent background lets nothing of a pooled image's last frame show
    // through.
    fillImage(target, background);

    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    // Zero unless truncating the pixel size dropped a fraction of a pixel.
    const double offsetX = (W - canvasSize.width() * scale) / 2.0;
    const double offsetY = (H - canvasSize.height() * scale) / 2.0;
    // In this order a canvas point p lands at p × scale + offset, so the offset counts in bitmap
    // pixels. A canvas 101.5 points wide at scale 1 gives 101 pixels and an offset of -0.25, which
    // splits the lost half pixel between both edges.
    painter.translate(offsetX, offsetY);
    painter.scale(scale, scale);

    logLine(log, QStringLiteral("[CanvasImageRenderer] Rendering %1 elements to %2x%3 canvas")
                     .arg(elements.size())
                     .arg(W)
                     .arg(H));
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const CanvasElement& element = elements[index];
        logLine(log, QStringLiteral("[CanvasImageRenderer] Element #%1: type=%2, color=%3")
                         .arg(index)
                         .arg(caseName(element.type), colorText(element.color)));
        // The element's unturned rectangle in bitmap pixels, as the log lines give it.
        const QPointF topLeft = element.position - QPointF(element.size.width(), element.size.height()) / 2;
        // Repeats the painter's transform for the log alone, so it must change together with the
        // translate and scale above. At scale 2 without offset, (10, 20, 30, 40) becomes (20, 40,
        // 60, 80).
        const auto toPixels = [&](const QRectF& canvasRect) {
            return QRectF(canvasRect.x() * scale + offsetX, canvasRect.y() * scale + offsetY,
                          canvasRect.width() * scale, canvasRect.height() * scale);
        };
        const QRectF R = toPixels(QRectF(topLeft, element.size));
        const ElementMedia media = elementMedia(element, time, resources, scale);
        paintCanvasElement(painter, element, media);

        // Looked up again because media is failed both for an element without a local file and for
        // a file that could not be read, and the messages tell these apart.
        const std::optional<QString> path = localAssetPath(element.assetURL);
        switch (element.type) {
        case CanvasElement::ElementType::rectangle:
        case CanvasElement::ElementType::ellipse:
            break;
        case CanvasElement::ElementType::text:
            logLine(log,
                    QStringLiteral("[CanvasImageRenderer] Text element content: '%1'").arg(element.text));
            logLine(log, QStringLiteral("[CanvasImageRenderer] Text element rect: %1").arg(rectText(R)));
            {
                // A size that is not a number lays out no block: an empty box.
                const std::optional<QRectF> box = textBlockBox(element);
                logLine(log, QStringLiteral(
                                 "[CanvasImageRenderer] Text intended at (top-left of bounding box): %1")
                                 .arg(rectText(box ? toPixels(box->translated(topLeft)) : QRectF())));
            }
            break;
        case CanvasElement::ElementType::image:
            // The overload taking both texts replaces the markers in one pass, so a path that
            // itself contains "%2" is printed as it is.
            if (!path)
                logLine(log,
                        QStringLiteral("[CanvasImageRenderer] Image element has no valid file assetURL: %1")
                            .arg(urlText(element.assetURL)));
            else if (media.state == ElementMedia::State::loaded)
                logLine(log, QStringLiteral(
                                 "[CanvasImageRenderer] Drew image from: %1 intended for canvas rect: %2")
                                 .arg(*path, rectText(R)));
            else
                logLine(log,
                        QStringLiteral("[CanvasImageRenderer] Failed to load image from: %1").arg(*path));
            break;
        case CanvasElement::ElementType::video:
            if (path)
                logLine(log,
                        QStringLiteral("[CanvasImageRenderer] Drew video frame from: %1 at video time: %2 "
                                       "(timeline: %3, start: %4)")
                            .arg(*path, numberQString(clipTime(element, time)), numberQString(time),
                                 numberQString(element.videoStartTime)));
            else
                logLine(log,
                        QStringLiteral("[CanvasImageRenderer] Video element has no valid file assetURL: %1")
                            .arg(urlText(element.assetURL)));
            break;
        }
    }
    painter.end();
    return true;
}

} // namespace tavrello
