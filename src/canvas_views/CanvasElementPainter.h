#pragma once

#include "document/CanvasElement.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <functional>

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
// Safe to call from several threads at once, each with its own painter: what it keeps
// between calls (laid-out text blocks) is kept per thread. The signature stays as it is;
// callers on both sides (canvas and export) rely on it.
void paintElementContent(QPainter& painter, const CanvasElement& element, const ElementMedia& media = {});

// Runs work(0) … work(count - 1) on threads of Qt's global thread pool, side by side, and
// waits for them all. Qt's raster engine splits every large fill across that pool unless
// the painting thread is one of its own, and for hundreds of elements those hand-offs cost
// more than the drawing itself: a painter used inside work draws every fill on its own
// thread. A part runs on the calling thread when that thread already belongs to the pool
// or no pool thread is free.
void runOnPaintingThreads(int count, const std::function<void(int)>& work);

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
