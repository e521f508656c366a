#include "ElementState.h"

#include "animation/AnimationController.h"

namespace tavrello {

namespace {

// The track under id when it holds values of T; null for an absent id or another type.
template <class T> KeyframeTrack<T>* typedTrack(const TrackSnapshot& tracks, const QString& id) {
    auto it = tracks.find(id);
    if (it == tracks.end() || !it->second || it->second->valueKind() != ValueKindOf<T>::value)
        return nullptr;
    return static_cast<KeyframeTrack<T>*>(it->second.get());
}

template <class T> std::optional<T> valueOf(const TrackSnapshot& tracks, const QString& id, double time) {
    if (KeyframeTrack<T>* track = typedTrack<T>(tracks, id))
        return track->valueAt(time);
    return std::nullopt;
}

} // namespace

TrackSnapshot snapshotTracks(const AnimationController& controller) {
    return controller.cloneTracks();
}

std::vector<CanvasElement> applyKeyframeTracks(const std::vector<CanvasElement>& elements,
                                               const TrackSnapshot& tracks, double time) {
    std::vector<CanvasElement> result = elements;
    if (tracks.empty())
        return result;
    for (CanvasElement& element : result) {
        const QString prefix = uuidText(element.id);
        // Aspect ratios always come from the size as passed in.
        const QSizeF stored = element.size;

        if (auto position = valueOf<QPointF>(tracks, prefix + QLatin1String("_position"), time))
            element.position = *position;

        const QString sizeId = prefix + QLatin1String("_size");
        if (auto width = valueOf<CGFloat>(tracks, sizeId, time)) {
            const double w = width->value;
            if (element.isAspectRatioLocked && stored.width() > 0)
                element.size = QSizeF(w, w * stored.height() / stored.width());
            else
                element.size.setWidth(w);
        }

        if (auto height = valueOf<CGFloat>(tracks, prefix + QLatin1String("_height"), time)) {
            const double h = height->value;
            if (!element.isAspectRatioLocked)
                element.size.setHeight(h);
            else if (stored.height() > 0 && !typedTrack<CGFloat>(tracks, sizeId))
                element.size = QSizeF(h * stored.width() / stored.height(), h);
        }

        if (auto rotation = valueOf<double>(tracks, prefix + QLatin1String("_rotation"), time))
            element.rotation = *rotation;
        if (auto opacity = valueOf<double>(tracks, prefix + QLatin1String("_opacity"), time))
            element.opacity = *opacity;
        if (auto color = valueOf<Color>(tracks, prefix + QLatin1String("_color"), time))
            element.color = *color;
    }
    return result;
}

} // namespace tavrello
