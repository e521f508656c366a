#include "CanvasVideoRenderer.h"

#include "CanvasImageRenderer.h"

#include <algorithm>
#include <cmath>

namespace tavrello {

CanvasVideoRenderer::Fit CanvasVideoRenderer::fit(int width, int height, double canvasWidth,
                                                  double canvasHeight) {
    const double widthRatio = double(width) / canvasWidth;
    const double heightRatio = double(height) / canvasHeight;
    // When the two cannot be compared (not numbers), the width ratio.
    const double scale = heightRatio < widthRatio ? heightRatio : widthRatio;
    return Fit{scale, (width - canvasWidth * scale) * 0.5, (height - canvasHeight * scale) * 0.5};
}

void CanvasVideoRenderer::drawElement(const CanvasElement& element, QPainter& painter, double scale,
                                      double offsetX, double offsetY, double time,
                                      RenderResources& resources) {
    const QPointF c(offsetX + element.position.x() * scale, offsetY + element.position.y() * scale);
    const QSizeF s(element.size.width() * scale, element.size.height() * scale);
    const QRectF R(c.x() - s.width() * 0.5, c.y() - s.height() * 0.5, s.width(), s.height());
    const QColor color = CanvasImageRenderer::cgColor(element.color);

    painter.save();
    painter.translate(c);
    painter.rotate(element.rotation);
    painter.translate(-c);
    painter.setOpacity(std::isnan(element.opacity) ? 0.0 : std::clamp(element.opacity, 0.0, 1.0));
    painter.setPen(Qt::NoPen);
    switch (element.type) {
    case CanvasElement::ElementType::rectangle:
        painter.fillRect(R, color);
        break;
    case CanvasElement::ElementType::ellipse:
        painter.setBrush(color);
        painter.drawEllipse(R);
        break;
    case CanvasElement::ElementType::text:
        CanvasImageRenderer::drawText(element, painter, R, scale, color);
        break;
    case CanvasElement::ElementType::image: {
        const std::optional<QString> path = localAssetPath(element.assetURL);
        const std::optional<QImage> picture = path ? resources.image(*path) : std::nullopt;
        if (picture)
            painter.drawImage(R, *picture);
        else
            painter.fillRect(R, CanvasImageRenderer::placeholderColor());
        break;
    }
    case CanvasElement::ElementType::video:
        CanvasImageRenderer::videoFrame(element, painter, time, R, resources);
        break;
    }
    painter.restore();
}

void CanvasVideoRenderer::drawFrame(QImage& frame, const std::vector<CanvasElement>& elements,
                                    const QColor& background, double canvasWidth, double canvasHeight,
                                    double time, RenderResources& resources) {
    CanvasImageRenderer::fillImage(frame, background);
    const Fit f = fit(frame.width(), frame.height(), canvasWidth, canvasHeight);
    QPainter painter(&frame);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    for (const CanvasElement& element : elements)
        drawElement(element, painter, f.scale, f.offsetX, f.offsetY, time, resources);
}

} // namespace tavrello
