#pragma once

#include "RenderResources.h"
#include "animation/Color.h"
#include "document/CanvasElement.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <optional>
#include <vector>

namespace tavrello {

// Draws canvas elements as they stand at one moment into a new bitmap: the background,
// then every element in order, turned about its centre and faded by its opacity. One
// canvas point is one pixel at scale 1. The still-image back end of image sequences.
class CanvasImageRenderer {
public:
    CanvasImageRenderer() = delete;

    // The largest bitmap side and byte count drawn; anything larger is refused before a
    // bitmap is allocated.
    static constexpr int maxPixelSide = 32767;
    static constexpr long long maxBitmapBytes = 2147483647LL;

    // Pixel size of canvasSize × scale, each side truncated; nothing when a side is not a
    // finite number of at least one pixel or the bitmap would exceed the limits above.
    static std::optional<QSize> pixelSize(QSizeF canvasSize, double scale);

    // The finished image (QImage::Format_ARGB32_Premultiplied), or nothing when the bitmap
    // cannot be made. time (seconds) matters only for video elements. The progress lines
    // go to standard output, or into log when given (the caller prints them later, in order).
    static std::optional<QImage> render(const std::vector<CanvasElement>& elements, const QColor& background,
                                        QSizeF canvasSize, double scale, double time,
                                        RenderResources* resources = nullptr, QStringList* log = nullptr);

    // As render, into an image the caller owns (pooled between frames); it must already
    // have the pixel size and the premultiplied ARGB32 format. False when it has not.
    static bool renderInto(QImage& target, const std::vector<CanvasElement>& elements,
                           const QColor& background, QSizeF canvasSize, double scale, double time,
                           RenderResources& resources, QStringList* log = nullptr);

    // An element colour as the renderer paints it: sRGB, clamped to what a bitmap holds;
    // opaque black when it has no sRGB form.
    static QColor cgColor(const Color& color);

    // The frame of a video element's clip at time − videoStartTime (never below 0),
    // stretched to fill rect and upright; the grey placeholder when the element has no
    // local file or no frame exists at that time.
    static void videoFrame(const CanvasElement& element, QPainter& painter, double time, const QRectF& rect,
                           RenderResources& resources);

    // Fills a premultiplied ARGB32 image with one colour on the calling thread alone
    // (QImage::fill hands large images to Qt's shared worker pool, which only adds
    // contention when frames are already drawn side by side).
    static void fillImage(QImage& image, const QColor& color);

    // Opaque grey 0.8: what stands in for a picture or video frame that cannot be drawn.
    static QColor placeholderColor();

    // The text of an element drawn into its rectangle: font at fontSize × scale pixels,
    // natural size without wrapping, aligned by textAlignment and centred vertically on
    // rect. Returns the text box.
    static QRectF drawText(const CanvasElement& element, QPainter& painter, const QRectF& rect, double scale,
                           const QColor& color);
};

// Shortest text of a rectangle as log lines show it: "(x, y, width, height)".
QString rectText(const QRectF& rect);

} // namespace tavrello
