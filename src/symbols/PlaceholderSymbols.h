#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace tavrello {

// The symbols an element shows in place of its picture (image without file, unreadable image,
// video without file), aspect-fitted into the given frame. The canvas and every export draw
// them, and the tool picker shows the image tool with the same picture.
enum class PlaceholderSymbol { photo, photoOnRectangle, film };
void paintPlaceholderSymbol(QPainter& painter, PlaceholderSymbol symbol, const QRectF& frame,
                            const QColor& color);

} // namespace tavrello
