#pragma once

#include "ExportFormat.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

namespace tavrello {

// Every reader of picture files (the canvas, every export, import and the previews) reads
// through here, so that they agree on what a picture is, how it is turned and how large it
// may be.

// The largest side, in pixels, of a picture that is read: the largest side an export draws.
inline constexpr int maxPictureSide = maxExportSide;

// What a picture file's header tells, before any pixel is decoded.
struct PictureHeader {
    // Upright (the file's orientation tag applied, as it is drawn); invalid when the header
    // does not tell it (the picture is then measured as it is decoded).
    QSize size;
    // Why the file cannot be drawn; empty when it can.
    QString problem;
};

// A picture decoded for drawing.
struct PictureRead {
    // Upright; null when the file cannot be drawn.
    QImage image;
    // The whole picture's upright size, when known.
    QSize fullSize;
    // Why the file cannot be drawn; empty when it can.
    QString problem;
};

// Whether a picture of this size is drawn: no side over maxPictureSide (an unknown size fits).
bool pictureFits(QSize size);

// The message for a picture that is larger than maxPictureSide either way.
QString pictureTooLargeMessage(QSize size);

// The header of a local picture file: not a picture (by its content, whatever its name) and
// larger than maxPictureSide either way are problems.
PictureHeader readPictureHeader(const QString& path);

// The size a picture of fullSize (upright) is decoded at to be drawn into frame (device
// pixels) the way mode places it (KeepAspectRatioByExpanding: covering the frame, as elements
// draw pictures; KeepAspectRatio: inside it, as previews do). Never smaller than what is drawn
// and never larger than the whole picture; between the two it is the next of eight steps per
// halving of the whole picture's size, so that a frame that grows or shrinks a little (a
// resize, an animated size) is drawn from the picture already decoded.
QSize pictureDecodeSize(QSize fullSize, QSizeF frame,
                        Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding);

// Reads a local picture file upright. With a frame it is decoded at pictureDecodeSize (JPEG
// and PNG decode scaled as they read, so a large photo drawn small never takes its full size
// in memory); without one, whole.
PictureRead readPicture(const QString& path, std::optional<QSizeF> frame = std::nullopt,
                        Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding);

} // namespace tavrello
