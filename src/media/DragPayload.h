#pragma once

#include "document/MediaAsset.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <optional>

namespace tavrello {

// The record a media asset carries when it is dragged out of the media library: a plain-text
// JSON object with the keys "name", "type" (the asset's media type raw value), "url" (the
// asset URL's absolute text) and, when known, "duration" (seconds), "width" and "height"
// (pixels). The canvas reads the same keys when such a drag is dropped on it.
struct DragPayload {
    QString name;
    QString type;
    QString url;
    std::optional<double> duration;
    std::optional<double> width;
    std::optional<double> height;

    // The payload of an asset: width and height only when both are known.
    static DragPayload fromMediaAsset(const MediaAsset& asset);

    // Reads the JSON text. The three text keys are required; the numbers may be absent or
    // null. A missing key, a value of the wrong JSON type or a text nested deeper than
    // json::maxNestingDepth gives nothing.
    static std::optional<DragPayload> decode(const QByteArray& data);
    // Compact UTF-8 JSON with the keys in the order above and numbers only when present,
    // written in one fixed form: every "/" escaped as "\/", numbers in their shortest
    // round-trip form without a trailing ".0" (1920, 12.5). A number that is not finite has
    // no JSON form: gives nothing.
    std::optional<QByteArray> encode() const;
};

// What a drag of an asset out of the media library carries: the payload's JSON as plain
// text (zero bytes when it cannot be encoded, so a reader falls back to the file) and the
// asset's file URL.
QMimeData* makeDragMimeData(const MediaAsset& asset);

} // namespace tavrello
