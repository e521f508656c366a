#include "ElementState.h"

#include "animation/AnimationController.h"

namespace tavrello {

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

        if (auto position = trackValue<QPointF>(tracks, prefix + QLatin1String("_position"), time))
            element.position = *position;

        const QString sizeId = prefix + QLatin1String("_size");
        if (auto width = trackValue<CGFloat>(tracks, sizeId, time)) {
            const double w = width->value;
            if (element.isAspectRatioLocked && stored.width() > 0)
                element.size = QSizeF(w, w * stored.height() / stored.width());
            else
                element.size.setWidth(w);
        }

        if (auto height = trackValue<CGFloat>(tracks, prefix + QLatin1String("_height"), time)) {
            const double h = height->value;
            if (!element.isAspectRatioLocked)
                element.size.setHeight(h);
            else if (stored.height() > 0 && !typedTrack<CGFloat>(tracks, sizeId))
                element.size = QSizeF(h * stored.width() / stored.height(), h);
        }

        if (auto rotation = trackValue<double>(tracks, prefix + QLatin1String("_rotation"), time))
            element.rotation = *rotation;
        if (auto opacity = trackValue<double>(tracks, prefix + QLatin1String("_opacity"), time))
            element.opacity = *opacity;
        if (auto color = trackValue<Color>(tracks, prefix + QLatin1String("_color"), time))
            element.color = *color;
    }
    return result;
}

} // namespace tavrello
