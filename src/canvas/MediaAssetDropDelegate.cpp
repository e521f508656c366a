/*
 * Turns a drop on the canvas into an image or video element. performDrop maps the drop location to
 * a canvas point, then tries the text as a drag payload and, if it does not decode, the first
 * dropped URL as a file. Both paths require an existing local file that reads as the expected
 * kind, and both build the element through droppedElement. The finished element goes to
 * performAdd; a file that fails the kind check gives a message for reportRefusal, while other
 * rejections are at most logged.
 */
#include "canvas/MediaAssetDropDelegate.h"

#include "document/MediaMetadataCache.h"
#include "document/RegularFile.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMimeDatabase>
#include <algorithm>
#include <cmath>

namespace tavrello {

Q_LOGGING_CATEGORY(lcDrop, "com.app.Tavrello.MediaAssetDropDelegate")

namespace {

// Sets the same starting values for images and videos. The video duration is left to the caller,
// since only a drag payload can bring one.
CanvasElement droppedElement(CanvasElement::ElementType type, const QPointF& point, const QSizeF& size,
                             const QString& name, const QUrl& url) {
    CanvasElement element(type, point, size, name);
    element.rotation = 0;
    element.opacity = 1;
    element.scale = 1;
    element.color = CanvasElement::defaultColor();
    element.text = QStringLiteral("Text");
    element.textAlignment = TextAlignment::leading;
    element.fontSize = 16;
    element.isAspectRatioLocked = true;
    element.assetURL = url;
    element.videoStartTime = 0;
    element.videoFrameRate = 30;
    return element;
}

// Whether the file reads as the element kind it is dropped as; else the message, which
// names the file as the user knows it.
bool readsAsKind(const QUrl& url, CanvasElement::ElementType type, const QString& name, QString* refusal) {
    const std::optional<AppError> problem = MediaMetadataCache::kindProblem(
        url, type == CanvasElement::ElementType::image ? MediaAsset::MediaType::image
                                                       : MediaAsset::MediaType::video);
    if (!problem)
        return true;
    // Both values go into one arg call, so a file name that itself contains %2 is not taken for a
    // placeholder.
    const QString message = QStringLiteral("Failed to add %1 to canvas: %2").arg(name, problem->message);
    qCWarning(lcDrop).noquote() << "⚠️ " + message;
    if (refusal)
        *refusal = message;
    return false;
}

} // namespace

// Looks only at the formats on offer; the content is examined in performDrop, so a drop accepted
// here can still be turned down.
bool MediaAssetDropDelegate::validateDrop(const QMimeData& data) {
    return data.hasText() || data.hasUrls();
}

std::optional<QString> MediaAssetDropDelegate::existingLocalFile(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (!isRegularFile(path))
        return std::nullopt;
    return QFileInfo(path).absoluteFilePath();
}

std::optional<QSizeF> MediaAssetDropDelegate::saneSize(std::optional<double> width,
                                                       std::optional<double> height) {
    double w = width.value_or(defaultWidth);
    double h = height.value_or(defaultHeight);
    // Tested before the limits because std::max would let a NaN width through, and an infinite
    // side would make the factor 0 and its own product NaN.
    if (!std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    w = std::max(w, minimumSide);
    h = std::max(h, minimumSide);
    const double longest = std::max(w, h);
    if (longest > maximumSide) {
        const double factor = maximumSide / longest;
        // Both sides shrink by one factor, so a longest side of twice maximumSide halves them. The
        // minimum is applied again because a thin strip can fall below it, in which case its
        // proportions change.
        w = std::max(w * factor, minimumSide);
        h = std::max(h * factor, minimumSide);
    }
    return QSizeF(w, h);
}

std::optional<CanvasElement> MediaAssetDropDelegate::elementFromPayload(const DragPayload& payload,
                                                                        const QPointF& canvasPoint,
                                                                        QString* refusal) {
    // Strict parsing makes a malformed URL invalid instead of repairing it, and existingLocalFile
    // then rejects it.
    const QUrl url(payload.url, QUrl::StrictMode);
    if (!existingLocalFile(url)) {
        qCWarning(lcDrop).noquote() << "⚠️ Dropped media is no existing local file: " + payload.url;
        return std::nullopt;
    }
    const std::optional<QSizeF> size = saneSize(payload.width, payload.height);
    if (!size) {
        qCWarning(lcDrop) << "⚠️ Dropped media has a size that is not a number";
        return std::nullopt;
    }
    // Letter case does not matter, and a camera recording becomes an ordinary video element. Other
    // kinds return nothing, without a message.
    const QString kind = payload.type.toLower();
    CanvasElement::ElementType type;
    if (kind == QLatin1String("image"))
        type = CanvasElement::ElementType::image;
    else if (kind == QLatin1String("video") || kind == QLatin1String("camerarecording"))
        type = CanvasElement::ElementType::video;
    else
        return std::nullopt;
    CanvasElement element = droppedElement(type, canvasPoint, *size, payload.name, url);
    // A duration sent with an image is ignored, and a video without one is still accepted.
    if (type == CanvasElement::ElementType::video && payload.duration) {
        if (!std::isfinite(*payload.duration) || *payload.duration < 0) {
            qCWarning(lcDrop) << "⚠️ Dropped media has a duration that is not a length";
            return std::nullopt;
        }
        element.videoDuration = payload.duration;
    }
    // The only check here that fills refusal; the earlier ones leave it empty, so performDrop
    // reports nothing to the user for them.
    if (!readsAsKind(url, type, payload.name, refusal))
        return std::nullopt;
    return element;
}

std::optional<CanvasElement>
MediaAssetDropDelegate::elementFromFile(const QUrl& url, const QPointF& canvasPoint, QString* refusal) {
    const std::optional<QString> path = existingLocalFile(url);
    if (!path) {
        qCWarning(lcDrop).noquote() << "⚠️ Dropped file is no existing local file: " + url.toString();
        return std::nullopt;
    }
    // The kind follows the file name's extension, as the file manager names it.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(*path, QMimeDatabase::MatchExtension);
    CanvasElement::ElementType type;
    if (mime.name().startsWith(QLatin1String("image/")))
        type = CanvasElement::ElementType::image;
    else if (mime.name().startsWith(QLatin1String("video/")))
        type = CanvasElement::ElementType::video;
    else
        return std::nullopt;
    const QString name = QFileInfo(*path).fileName();
    const QUrl file = QUrl::fromLocalFile(*path);
    // The extension only suggests the kind: a text file named clip.mp4 gets as far as this check
    // as a video.
    if (!readsAsKind(file, type, name, refusal))
        return std::nullopt;
    return droppedElement(type, canvasPoint, QSizeF(defaultWidth, defaultHeight), name, file);
}

bool MediaAssetDropDelegate::performDrop(const QMimeData& data, const QPointF& location) const {
    const QPointF point = computeCanvasPosition ? computeCanvasPosition(location) : location;
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return false;
    if (!data.hasText())
        return performFileURLDrop(data, point);
    // Text that is no payload is not an error, since a drag of files may offer text beside its
    // URLs. Once a payload decodes, though, its rejection is final and the URLs are not tried.
    const std::optional<DragPayload> payload = DragPayload::decode(data.text().toUtf8());
    if (!payload)
        return performFileURLDrop(data, point);
    QString refusal;
    const std::optional<CanvasElement> element = elementFromPayload(*payload, point, &refusal);
    if (!element) {
        if (!refusal.isEmpty() && reportRefusal)
            reportRefusal(refusal);
        return false;
    }
    if (performAdd)
        performAdd(*element);
    return true;
}

bool MediaAssetDropDelegate::performFileURLDrop(const QMimeData& data, const QPointF& canvasPoint) const {
    if (!data.hasUrls())
        return false;
    QString refusal;
    const std::optional<CanvasElement> element =
        elementFromFile(data.urls().constFirst(), canvasPoint, &refusal);
    if (!element) {
        if (!refusal.isEmpty() && reportRefusal)
            reportRefusal(refusal);
        return false;
    }
    if (performAdd)
        performAdd(*element);
    return true;
}

} // namespace tavrello
