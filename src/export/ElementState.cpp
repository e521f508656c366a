/*
 * Works out how a design's elements look at a moment of its animation. One step resolves the
 * tracks by element UUID and property suffix, keeping a record with the stored field values and
 * track pointers for animated elements alone. The other step puts those stored values back and
 * then overwrites each field whose track yields a value, so a result depends on the time asked for
 * and not on earlier calls. The one-shot function runs both steps on a copy of the list, while a
 * long export resolves once and applies for each frame.
 */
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
    // The temporary holds raw pointers into tracks, which is fine here because it is gone by the
    // end of this statement while the caller's snapshot lives on.
    if (!tracks.empty())
        ResolvedTracks(elements, tracks).applyAt(result, time);
    return result;
}

ResolvedTracks::ResolvedTracks(const std::vector<CanvasElement>& elements, const TrackSnapshot& tracks) {
    if (tracks.empty())
        return;
    // Elements are visited in list order, so the indices in animated_ ascend; applyAt relies on
    // that to stop early.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const CanvasElement& element = elements[i];
        const QString prefix = uuidText(element.id);
        const auto id = [&prefix](const char* suffix) { return prefix + QLatin1String(suffix); };
        ElementTracks e;
        e.index = i;
        e.position = element.position;
        e.size = element.size;
        e.rotation = element.rotation;
        e.opacity = element.opacity;
        e.scale = element.scale;
        e.color = element.color;
        e.fontSize = element.fontSize;
        e.positionTrack = typedTrack<QPointF>(tracks, id("_position"));
        // One id serves two lookups. typedTrack compares the value kind, so at most one of
        // sizeTrack and widthTrack is set.
        const QString sizeId = id("_size");
        e.sizeTrack = typedTrack<QSizeF>(tracks, sizeId);
        e.widthTrack = typedTrack<CGFloat>(tracks, sizeId);
        e.heightTrack = typedTrack<CGFloat>(tracks, id("_height"));
        e.rotationTrack = typedTrack<double>(tracks, id("_rotation"));
        e.opacityTrack = typedTrack<double>(tracks, id("_opacity"));
        e.scaleTrack = typedTrack<double>(tracks, id("_scale"));
        e.colorTrack = typedTrack<Color>(tracks, id("_color"));
        e.fontSizeTrack = typedTrack<CGFloat>(tracks, id("_fontSize"));
        if (e.positionTrack || e.sizeTrack || e.widthTrack || e.heightTrack || e.rotationTrack ||
            e.opacityTrack || e.scaleTrack || e.colorTrack || e.fontSizeTrack)
            animated_.push_back(e);
    }
}

void ResolvedTracks::applyAt(std::vector<CanvasElement>& elements, double time) const {
    for (const ElementTracks& e : animated_) {
        // Every later record has a higher index, so once one lies past the end of a shorter list,
        // the rest do too.
        if (e.index >= elements.size())
            break;
        CanvasElement& element = elements[e.index];
        element.position = e.position;
        element.size = e.size;
        element.rotation = e.rotation;
        element.opacity = e.opacity;
        element.scale = e.scale;
        element.color = e.color;
        element.fontSize = e.fontSize;

        if (e.positionTrack)
            if (auto position = e.positionTrack->valueAt(time))
                element.position = *position;

        // Proportions come from the element as it is stored (its size was just put back).
        std::optional<QSizeF> size;
        if (e.sizeTrack) {
            if (auto both = e.sizeTrack->valueAt(time))
                size = *both;
        } else if (e.widthTrack) {
            // The missing side is filled from the stored height: with 200 x 100 stored and a width
            // of 300, the size handed to adjustedSize is 300 x 100.
            if (auto width = e.widthTrack->valueAt(time))
                size = QSizeF(width->value, e.size.height());
        }
        if (size)
            element.size = AnimationPropertyManager::adjustedSize(element, *size);

        if (e.heightTrack)
            if (auto height = e.heightTrack->valueAt(time)) {
                // Runs after the size step, so the height track has the last word. Unlocked, it
                // replaces the height alone and keeps a width set above. Locked with 200 x 100
                // stored, a height of 50 gives 50 * 200 / 100 = 100, so 100 x 50. A stored height
                // of zero has no ratio to keep, and the size is then left as it is.
                const double h = height->value;
                if (!element.isAspectRatioLocked)
                    element.size.setHeight(h);
                else if (e.size.height() > 0 && !e.widthTrack)
                    element.size = QSizeF(h * e.size.width() / e.size.height(), h);
            }

        // Rotation, opacity and scale are taken exactly as the track gives them, with no range
        // applied here.
        if (e.rotationTrack)
            if (auto rotation = e.rotationTrack->valueAt(time))
                element.rotation = *rotation;
        if (e.opacityTrack)
            if (auto opacity = e.opacityTrack->valueAt(time))
                element.opacity = *opacity;
        if (e.scaleTrack)
            if (auto scale = e.scaleTrack->valueAt(time))
                element.scale = *scale;
        if (e.colorTrack)
            if (auto color = e.colorTrack->valueAt(time))
                element.color = *color;
        if (e.fontSizeTrack)
            if (auto fontSize = e.fontSizeTrack->valueAt(time))
                element.fontSize = AnimationPropertyManager::clampedFontSize(fontSize->value);
    }
}

bool isAppliedTrack(const QString& propertyName, ValueKind kind) {
    // Mirrors the suffixes and value types looked up in the ResolvedTracks constructor, and the
    // two must change together. Name and kind have to match in the same row: "size" passes as a
    // size or a cgFloat, but not as a doubleValue.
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
