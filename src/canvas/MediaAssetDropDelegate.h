#pragma once

#include "document/CanvasElement.h"
#include "media/DragPayload.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QMimeData;

namespace tavrello {

// The drop target of the canvas: a media asset dragged out of the media library (its
// plain-text JSON payload) or an image or movie file dragged from a file manager becomes an
// image or video element centred under the pointer.
//
// A drop is taken only when it names a local file that exists, its kind is known and the
// file reads as that kind; every other drop (a remote URL, a missing file, an audio asset, a
// size that is not a finite number) is refused and adds nothing. A file that does not read as
// its kind (a text file named "x.png", a movie without a picture) is also told to
// reportRefusal. Qt hands the dropped data over with the drop itself, so the decision is made
// before the drop is reported as taken: a movie's streams and a picture's header are read for
// it, never a picture's pixels.
class MediaAssetDropDelegate {
public:
    static constexpr double defaultWidth = 300.0;
    static constexpr double defaultHeight = 200.0;
    // Sizes from a drop are pixel sizes used as canvas points; these keep them on a canvas.
    static constexpr double minimumSide = 1.0;
    static constexpr double maximumSide = 16384.0;

    // Receives the new element (the editor appends and selects it).
    std::function<void(const CanvasElement&)> performAdd;
    // Turns a point of the drop target into a canvas point.
    std::function<QPointF(const QPointF&)> computeCanvasPosition;
    // Receives the message for a dropped file that does not read as its kind.
    std::function<void(const QString&)> reportRefusal;

    // Whether the drag offers plain text or file URLs at all.
    static bool validateDrop(const QMimeData& data);
    // Performs the drop at a point of the drop target: true when an element was added.
    bool performDrop(const QMimeData& data, const QPointF& location) const;
    // The file-URL path of a drop at a canvas point: true when an element was added.
    bool performFileURLDrop(const QMimeData& data, const QPointF& canvasPoint) const;

    // The element a media library payload makes at a canvas point; nothing for a payload that
    // does not name an existing local file, has a kind other than image, video or camera
    // recording, a width, height or duration that is not a finite number, or a file that
    // does not read as its kind (then refusal, when given, gets the message).
    static std::optional<CanvasElement>
    elementFromPayload(const DragPayload& payload, const QPointF& canvasPoint, QString* refusal = nullptr);
    // The element a dropped file makes (300 x 200, named after the file with its extension);
    // nothing for a file that is missing, not local, neither an image nor a movie by its
    // name, or not readable as that kind (then refusal, when given, gets the message).
    static std::optional<CanvasElement> elementFromFile(const QUrl& url, const QPointF& canvasPoint,
                                                        QString* refusal = nullptr);
    // The local file a URL names when it exists as a file; nothing for remote URLs.
    static std::optional<QString> existingLocalFile(const QUrl& url);
    // A payload size made usable: absent sides take the defaults, finite sides are kept
    // within minimumSide..maximumSide (a size over the limit is scaled down as a whole, so
    // its proportions stay); nothing when a side is not finite.
    static std::optional<QSizeF> saneSize(std::optional<double> width, std::optional<double> height);
};

} // namespace tavrello
