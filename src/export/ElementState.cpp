#include "ElementState.h"

#include "animation/AnimationController.h"
#include "document/AnimationPropertyManager.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tavrello {

TrackSnapshot snapshotTracks(const AnimationController& controller) {
    return controller.cloneTracks();
}

std::vector<CanvasElement> applyKeyframeTracks(const std::vector<CanvasElement>& elements,
                                               const TrackSnapshot& tracks, double time) {
    std::vector<CanvasElement> result = elements;
    if (tracks.empty())
        return result;
    for (std::size_t i = 0; i < result.size(); ++i) {
        const CanvasElement& stored = elements[i];
        CanvasElement& element = result[i];
        const QString prefix = uuidText(element.id);
        const auto id = [&prefix](const char* suffix) { return prefix + QLatin1String(suffix); };

        if (auto position = trackValue<QPointF>(tracks, id("_position"), time))
            element.position = *position;

        const QString sizeId = id("_size");
        std::optional<QSizeF> size;
        if (auto both = trackValue<QSizeF>(tracks, sizeId, time))
            size = *both;
        else if (auto width = trackValue<CGFloat>(tracks, sizeId, time))
            size = QSizeF(width->value, stored.size.height());
        if (size)
            element.size = AnimationPropertyManager::adjustedSize(stored, *size);

        if (auto height = trackValue<CGFloat>(tracks, id("_height"), time)) {
            const double h = height->value;
            if (!stored.isAspectRatioLocked)
                element.size.setHeight(h);
            else if (stored.size.height() > 0 && !typedTrack<CGFloat>(tracks, sizeId))
                element.size = QSizeF(h * stored.size.width() / stored.size.height(), h);
        }

        if (auto rotation = trackValue<double>(tracks, id("_rotation"), time))
            element.rotation = *rotation;
        if (auto opacity = trackValue<double>(tracks, id("_opacity"), time))
            element.opacity = *opacity;
        if (auto scale = trackValue<double>(tracks, id("_scale"), time))
            element.scale = *scale;
        if (auto color = trackValue<Color>(tracks, id("_color"), time))
            element.color = *color;
        if (auto fontSize = trackValue<CGFloat>(tracks, id("_fontSize"), time))
            element.fontSize = AnimationPropertyManager::clampedFontSize(fontSize->value);
    }
    return result;
}

bool isAppliedTrack(const QString& propertyName, ValueKind kind) {
    static const std::pair<const char*, ValueKind> applied[] = {
        {"position", ValueKind::point},       {"size", ValueKind::size},
        {"size", ValueKind::cgFloat},         {"height", ValueKind::cgFloat},
        {"rotation", ValueKind::doubleValue}, {"opacity", ValueKind::doubleValue},
        {"scale", ValueKind::doubleValue},    {"color", ValueKind::color},
        {"fontSize", ValueKind::cgFloat}};
    return std::any_of(std::begin(applied), std::end(applied), [&](const auto& entry) {
        return entry.second == kind && propertyName == QLatin1String(entry.first);
    });
}

} // namespace tavrello
