/*
 * Paints one movie frame into an image. The background is laid down first, the canvas is fitted to
 * the frame's size, and the elements are painted in list order, so later ones cover earlier ones.
 * The frame's time and the resources passed in decide which media an element shows.
 */
#include "CanvasVideoRenderer.h"

#include "CanvasImageRenderer.h"

namespace tavrello {

CanvasVideoRenderer::Fit CanvasVideoRenderer::fit(int width, int height, double canvasWidth,
                                                  double canvasHeight) {
    // A 1280×720 canvas in a 1080×1080 movie has ratios 0.84375 and 1.5; the smaller wins, leaving
    // offsets 0 and 236.25.
    const double widthRatio = double(width) / canvasWidth;
    const double heightRatio = double(height) / canvasHeight;
    // When the two cannot be compared (not numbers), the width ratio.
    const double scale = heightRatio < widthRatio ? heightRatio : widthRatio;
    return Fit{scale, (width - canvasWidth * scale) * 0.5, (height - canvasHeight * scale) * 0.5};
}

void CanvasVideoRenderer::drawElement(const CanvasElement& element, QPainter& painter, double scale,
                                      double offsetX, double offsetY, double time,
                                      RenderResources& resources) {
    painter.save();
    // Moved before scaling, so that the offsets stay in movie pixels.
    painter.translate(offsetX, offsetY);
    painter.scale(scale, scale);
    paintCanvasElement(painter, element, CanvasImageRenderer::elementMedia(element, time, resources, scale));
    painter.restore();
}

void CanvasVideoRenderer::drawFrame(QImage& frame, const std::vector<CanvasElement>& elements,
                                    const QColor& background, double canvasWidth, double canvasHeight,
                                    double time, RenderResources& resources) {
    CanvasImageRenderer::fillImage(frame, background);
    const Fit f = fit(frame.width(), frame.height(), canvasWidth, canvasHeight);
    QPainter painter(&frame);
    // Without antialiasing, paintCanvasElement would not take its direct path for unturned
    // rectangles.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    for (const CanvasElement& element : elements)
        drawElement(element, painter, f.scale, f.offsetX, f.offsetY, time, resources);
}

} // namespace tavrello
