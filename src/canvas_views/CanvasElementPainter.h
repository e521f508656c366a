#pragma once

#include "document/CanvasElement.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

namespace tavrello {

// What is known of the picture behind an image or video element when it is drawn.
struct ElementMedia {
    enum class State { none, loading, loaded, failed };
    State state = State::none;
    // The picture (image elements) or the frame at the current time (video elements).
    QImage image;

    static ElementMedia loaded(QImage image) { return ElementMedia{State::loaded, std::move(image)}; }
    static ElementMedia loading() { return ElementMedia{State::loading, {}}; }
    static ElementMedia failed() { return ElementMedia{State::failed, {}}; }
};

// Draws one element's content (shape fill, text block, picture, video frame or the kind's
// placeholder) faded to its opacity, in the element's own unrotated coordinates: the
// painter's origin is the element's top-left corner and the content fills width x height.
// Shared by the canvas on screen and by still and movie renderers (QtGui only; one canvas
// point is one pixel at scale 1, and text sizes are pixel sizes).
void paintElementContent(QPainter& painter, const CanvasElement& element, const ElementMedia& media = {});

// The transform from an element's own coordinates to canvas coordinates: centre at the
// element's position, turned clockwise by its rotation in degrees about that centre.
QTransform elementToCanvasTransform(const CanvasElement& element);

// Draws the element placed on a painter that works in canvas coordinates.
void paintCanvasElement(QPainter& painter, const CanvasElement& element, const ElementMedia& media = {});

// Draws the picture scaled to cover the frame, centred, with what overflows cut off.
void paintAspectFill(QPainter& painter, const QImage& image, const QRectF& frame);

// Placeholder symbols drawn in grey (image without file, unreadable image, video without
// file), aspect-fitted into the given frame.
enum class PlaceholderSymbol { photo, photoOnRectangle, film };
void paintPlaceholderSymbol(QPainter& painter, PlaceholderSymbol symbol, const QRectF& frame,
                            const QColor& color);

} // namespace tavrello
