#pragma once

#include "ElementPainter.h"
#include "RenderResources.h"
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
// then every element in order, each drawn as the canvas draws it (paintCanvasElement) on a
// painter scaled by scale. One canvas point is one pixel at scale 1. The still-image back
// end of image sequences.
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

    // What an element's picture is at time (seconds), from resources: the picture of an
    // image element, or the frame of a video element's clip at clipTime; failed when the
    // element has no local file or nothing can be read (drawn as the canvas draws a picture
    // that did not load); nothing for the other kinds. A picture is decoded for the element
    // drawn at scale (device pixels per canvas point).
    static ElementMedia elementMedia(const CanvasElement& element, double time, RenderResources& resources,
                                     double scale);

    // A video element's clip time at a timeline time: time − videoStartTime, never below 0.
    static double clipTime(const CanvasElement& element, double time);

    // Fills a premultiplied ARGB32 image with one colour on the calling thread alone
    // (QImage::fill hands large images to Qt's shared worker pool, which only adds
    // contention when frames are already drawn side by side).
    static void fillImage(QImage& image, const QColor& color);
};

// Shortest text of a rectangle as log lines show it: "(x, y, width, height)".
QString rectText(const QRectF& rect);

} // namespace tavrello
