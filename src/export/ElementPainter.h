#pragma once

#include "document/CanvasElement.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QRectF>
#include <optional>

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

// An element colour as it is painted: its sRGB components clamped to what a bitmap holds;
// opaque black for a colour without an sRGB form.
QColor paintColor(const Color& color);

// The font a text element is drawn with, whatever font the painter carries (a widget's, or
// a bitmap painter's default): the system's general font at fontSize pixels (16 when the
// size is not a number).
QFont elementFont(double fontSize);

// How each line of a text element lies within the element's width.
Qt::Alignment textLineAlignment(TextAlignment alignment);

// Where the laid-out text block of a text element lies in the element's own unrotated
// coordinates (as paintElementContent draws it: wrapped at the element's width, each line
// aligned, the block centred vertically); nothing for other elements or unusable sizes.
std::optional<QRectF> textBlockBox(const CanvasElement& element);

// Where a text caret before the character at position (0 before the first, the text's length
// after the last; clamped to them) lies in that laid-out block, in the element's own unrotated
// coordinates: a vertical line as tall as its text line. Nothing for other elements or
// unusable sizes.
std::optional<QLineF> textCaretLine(const CanvasElement& element, int position);

// Draws one element's content (shape fill, text block, picture, video frame or the kind's
// placeholder) faded to its opacity, in the element's own unrotated coordinates: the
// painter's origin is the element's top-left corner and the content fills width x height.
// The one drawing of an element for the canvas on screen and for still and movie exports, so
// that what is exported is what the canvas shows (QtGui only; one canvas point is one pixel
// at scale 1, and text sizes are pixel sizes).
// Safe to call from several threads at once, each with its own painter: what it keeps
// between calls (laid-out text blocks, and the glyph outlines a turned block is filled
// from) is kept per thread, so that a text is laid out once per thread while only its
// place, turn and opacity change. The signature stays as it is;
// callers on both sides (canvas and export) rely on it.
void paintElementContent(QPainter& painter, const CanvasElement& element, const ElementMedia& media = {});

// The transform from an element's own coordinates to canvas coordinates: centre at the
// element's position, turned clockwise by its rotation in degrees about that centre.
QTransform elementToCanvasTransform(const CanvasElement& element);

// Draws the element placed on a painter that works in canvas coordinates.
void paintCanvasElement(QPainter& painter, const CanvasElement& element, const ElementMedia& media = {});

// Draws a rectangle element that is not turned placed on an antialiasing painter that works
// in canvas coordinates, the pixels paintCanvasElement draws for it, filled straight in the
// painter's coordinates: no placement and no saved painter state of its own, which cost more
// than the fill when a design holds tens of thousands of small rectangles. False, drawing
// nothing, for any other element or a painter that does not antialias.
bool paintUnturnedRectangle(QPainter& painter, const CanvasElement& element);

// Draws the picture scaled to cover the frame, centred, with what overflows cut off.
void paintAspectFill(QPainter& painter, const QImage& image, const QRectF& frame);

} // namespace tavrello
