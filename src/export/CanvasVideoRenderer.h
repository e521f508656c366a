#pragma once

#include "RenderResources.h"
#include "document/CanvasElement.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <vector>

namespace tavrello {

// Drawing of movie frames: the canvas fitted into the movie's pixel size, every element
// mapped from canvas points to movie pixels.
class CanvasVideoRenderer {
public:
    // The uniform scale and centring offsets of a canvas fitted into a movie frame; the
    // bands the canvas leaves uncovered keep the background colour.
    struct Fit {
        double scale = 1.0;
        double offsetX = 0.0;
        double offsetY = 0.0;
    };
    static Fit fit(int width, int height, double canvasWidth, double canvasHeight);

    // One element into a frame whose painter maps one unit to one movie pixel, origin top
    // left: drawn as the canvas draws it, canvas points mapped to (ox + x·s, oy + y·s). A
    // picture that cannot be read shows what the canvas shows for one that did not load.
    // The painter's state is the same after the call as before.
    static void drawElement(const CanvasElement& element, QPainter& painter, double scale, double offsetX,
                            double offsetY, double time, RenderResources& resources);

    // A whole frame into frame (premultiplied ARGB32, the movie's size): background, then
    // the elements in order, the canvas fitted as fit() says.
    static void drawFrame(QImage& frame, const std::vector<CanvasElement>& elements, const QColor& background,
                          double canvasWidth, double canvasHeight, double time, RenderResources& resources);
};

} // namespace tavrello
