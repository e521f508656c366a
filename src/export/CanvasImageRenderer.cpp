#include "CanvasImageRenderer.h"

#include "document/NumberText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <cmath>
#include <cstdio>

namespace tavrello {

namespace {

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

QString urlText(const std::optional<QUrl>& url) {
    return url ? url->toString() : QStringLiteral("nil");
}

// Opacity as a painter takes it: 0 to 1, and an opacity that is not a number draws nothing.
double paintOpacity(double opacity) {
    if (std::isnan(opacity))
        return 0.0;
    return std::clamp(opacity, 0.0, 1.0);
}

void logLine(QStringList* log, const QString& line) {
    if (log) {
        log->append(line);
    } else {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
}

} // namespace

QString rectText(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(numberQString(r.x()), numberQString(r.y()), numberQString(r.width()), numberQString(r.height()));
}

std::optional<QSize> CanvasImageRenderer::pixelSize(QSizeF canvasSize, double scale) {
    const double w = canvasSize.width() * scale;
    const double h = canvasSize.height() * scale;
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1.0 || h < 1.0 || w >= maxPixelSide + 1.0 ||
        h >= maxPixelSide + 1.0)
        return std::nullopt;
    const int width = int(w);
    const int height = int(h);
    if (static_cast<long long>(width) * height * 4 > maxBitmapBytes)
        return std::nullopt;
    return QSize(width, height);
}

QColor CanvasImageRenderer::cgColor(const Color& color) {
    // The named colours of the palette and every other colour go the same way: their sRGB
    // components as they are.
    const std::optional<Color> srgb = toSRGB(color);
    if (!srgb)
        return QColor(0, 0, 0);
    return srgb->toQColor();
}

void CanvasImageRenderer::fillImage(QImage& image, const QColor& color) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.fill(color);
        return;
    }
    const QRgb value = qPremultiply(color.rgba());
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + width, value);
    }
}

QColor CanvasImageRenderer::placeholderColor() {
    return QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
}

QRectF CanvasImageRenderer::drawText(const CanvasElement& element, QPainter& painter, const QRectF& rect,
                                     double scale, const QColor& color) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Sizes are in pixels of the bitmap: one canvas point is one pixel at scale 1.
    const double pixels = element.fontSize * scale;
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    if (!(pixels > 0) || !std::isfinite(pixels))
        return {};
    font.setPointSizeF(pixels * 72.0 / dpi);
    painter.setFont(font);

    Qt::Alignment alignment = Qt::AlignLeft;
    if (element.textAlignment == TextAlignment::center)
        alignment = Qt::AlignHCenter;
    else if (element.textAlignment == TextAlignment::trailing)
        alignment = Qt::AlignRight;

    const QFontMetricsF metrics(font, painter.device());
    const QRectF natural =
        metrics.boundingRect(QRectF(0, 0, 0, 0), int(alignment | Qt::AlignTop), element.text);
    const double tw = natural.width();
    const double th = natural.height();
    double x = rect.left();
    if (element.textAlignment == TextAlignment::center)
        x = rect.center().x() - tw * 0.5;
    else if (element.textAlignment == TextAlignment::trailing)
        x = rect.right() - tw;
    const double y = rect.center().y() - th * 0.5;

    painter.setPen(color.isValid() ? color : QColor(0, 0, 0));
    painter.drawText(QRectF(x, y, tw, th), int(alignment | Qt::AlignTop), element.text);
    const double boxWidth = element.textAlignment == TextAlignment::leading ? rect.width() : tw;
    return QRectF(x, y, boxWidth, th);
}

void CanvasImageRenderer::videoFrame(const CanvasElement& element, QPainter& painter, double time,
                                     const QRectF& rect, RenderResources& resources) {
    const std::optional<QString> path = localAssetPath(element.assetURL);
    double clipTime = time - element.videoStartTime;
    if (std::isnan(clipTime) || clipTime < 0)
        clipTime = 0;
    const std::optional<QImage> frame = path ? resources.videoFrame(*path, clipTime) : std::nullopt;
    if (frame)
        painter.drawImage(rect, *frame);
    else
        painter.fillRect(rect, placeholderColor());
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
    if (!size || target.size() != *size || target.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int W = size->width();
    const int H = size->height();
    fillImage(target, background);

    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    // Zero unless truncating the pixel size dropped a fraction of a pixel.
    const double offsetX = (W - canvasSize.width() * scale) / 2.0;
    const double offsetY = (H - canvasSize.height() * scale) / 2.0;

    logLine(log, QStringLiteral("[CanvasImageRenderer] Rendering %1 elements to %2x%3 canvas")
                     .arg(elements.size())
                     .arg(W)
                     .arg(H));
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const CanvasElement& element = elements[index];
        logLine(log, QStringLiteral("[CanvasImageRenderer] Element #%1: type=%2, color=%3")
                         .arg(index)
                         .arg(caseName(element.type), colorText(element.color)));
        const QPointF c(element.position.x() * scale + offsetX, element.position.y() * scale + offsetY);
        const QSizeF s(element.size.width() * scale, element.size.height() * scale);
        const QRectF R(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height());

        painter.save();
        painter.translate(c);
        painter.rotate(element.rotation);
        painter.translate(-c);
        painter.setOpacity(paintOpacity(element.opacity));
        painter.setPen(Qt::NoPen);

        switch (element.type) {
        case CanvasElement::ElementType::rectangle:
            painter.fillRect(R, cgColor(element.color));
            break;
        case CanvasElement::ElementType::ellipse:
            painter.setBrush(cgColor(element.color));
            painter.drawEllipse(R);
            break;
        case CanvasElement::ElementType::text: {
            logLine(log,
                    QStringLiteral("[CanvasImageRenderer] Text element content: '%1'").arg(element.text));
            logLine(log, QStringLiteral("[CanvasImageRenderer] Text element rect: %1").arg(rectText(R)));
            const QRectF box = drawText(element, painter, R, scale, cgColor(element.color));
            logLine(log,
                    QStringLiteral("[CanvasImageRenderer] Text intended at (top-left of bounding box): %1")
                        .arg(rectText(box)));
            break;
        }
        case CanvasElement::ElementType::image:
            if (const std::optional<QString> path = localAssetPath(element.assetURL)) {
                if (const std::optional<QImage> picture = resources.image(*path)) {
                    painter.drawImage(R, *picture);
                    logLine(log, QStringLiteral(
                                     "[CanvasImageRenderer] Drew image from: %1 intended for canvas rect: %2")
                                     .arg(*path, rectText(R)));
                } else {
                    logLine(log,
                            QStringLiteral("[CanvasImageRenderer] Failed to load image from: %1").arg(*path));
                }
            } else {
                logLine(log,
                        QStringLiteral("[CanvasImageRenderer] Image element has no valid file assetURL: %1")
                            .arg(urlText(element.assetURL)));
            }
            break;
        case CanvasElement::ElementType::video:
            videoFrame(element, painter, time, R, resources);
            if (const std::optional<QString> path = localAssetPath(element.assetURL)) {
                double clipTime = time - element.videoStartTime;
                if (std::isnan(clipTime) || clipTime < 0)
                    clipTime = 0;
                logLine(log,
                        QStringLiteral("[CanvasImageRenderer] Drew video frame from: %1 at video time: %2 "
                                       "(timeline: %3, start: %4)")
                            .arg(*path, numberQString(clipTime), numberQString(time),
                                 numberQString(element.videoStartTime)));
            } else {
                logLine(log,
                        QStringLiteral("[CanvasImageRenderer] Video element has no valid file assetURL: %1")
                            .arg(urlText(element.assetURL)));
            }
            break;
        }
        painter.restore();
    }
    painter.end();
    return true;
}

} // namespace tavrello
