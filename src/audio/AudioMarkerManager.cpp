/*
 * Keeps a list of beat markers in time order and turns it into keyframes on one track. Each call
 * that changes the list emits markersChanged as its last step, so listeners find the list already
 * in its final order. For keyframes, the property type selects a value type and a resting value,
 * and one shared template then finds the track and adds a keyframe at the marker times.
 */
#include "AudioMarkerManager.h"

#include <algorithm>

namespace tavrello {

namespace {

// A track that is missing or holds another type than T gives 0. The count rises only where
// addKeyframe accepts, so three markers, one of them on an existing keyframe time, return 2.
template <class T>
int addAtMarkers(AnimationController& controller, const QString& trackId,
                 const std::vector<AudioMarker>& markers, const T& resting, const EasingFunction& easing) {
    auto track = controller.getTrack<T>(trackId);
    if (!track)
        return 0;
    int count = 0;
    for (const AudioMarker& marker : markers) {
        // Evaluated after the keyframes added for earlier markers.
        const T value = track->valueAt(marker.time).value_or(resting);
        if (track->addKeyframe(Keyframe<T>{marker.time, value, easing}))
            ++count;
    }
    return count;
}

} // namespace

AudioMarkerManager::AudioMarkerManager(AnimationController& controller, QObject* parent)
    : QObject(parent), controller_(&controller) {}

void AudioMarkerManager::setMarkers(std::vector<AudioMarker> markers) {
    // The input may come in any order; it is sorted before it is stored and announced.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const AudioMarker& a, const AudioMarker& b) { return a.time < b.time; });
    markers_ = std::move(markers);
    emit markersChanged();
}

void AudioMarkerManager::addMarker(double time, const QString& label, Color color) {
    markers_.emplace_back(time, label, color);
    // Appending alone would break the order: a marker added at 2 s must move ahead of one at 5 s.
    std::stable_sort(markers_.begin(), markers_.end(),
                     [](const AudioMarker& a, const AudioMarker& b) { return a.time < b.time; });
    emit markersChanged();
}

void AudioMarkerManager::addNumberedMarker(double time) {
    // The number comes from the list's size, not from the labels in use. After one of three
    // markers is removed, the next is "Marker 3" again, so labels can repeat and the id is what
    // identifies a marker.
    addMarker(time, QStringLiteral("Marker ") + QString::number(markers_.size() + 1), markerBlue());
}

void AudioMarkerManager::removeMarker(const QUuid& id) {
    // An unknown id erases nothing, but the signal is still sent.
    std::erase_if(markers_, [&](const AudioMarker& m) { return m.id == id; });
    emit markersChanged();
}

void AudioMarkerManager::clearMarkers() {
    markers_.clear();
    emit markersChanged();
}

int AudioMarkerManager::createKeyframesFromMarkers(const QString& trackId,
                                                   AnimatableProperty::PropertyType type,
                                                   EasingFunction easing) {
    if (markers_.empty() || !controller_)
        return 0;
    AnimationController& c = *controller_;
    using Kind = AnimatableProperty::Kind;
    switch (type.kind) {
    case Kind::position:
        return addAtMarkers<QPointF>(c, trackId, markers_, QPointF(0, 0), easing);
    case Kind::size:
        // The engine's size tracks hold two-component sizes.
        return addAtMarkers<QSizeF>(c, trackId, markers_, QSizeF(0, 0), easing);
    case Kind::rotation:
        return addAtMarkers<double>(c, trackId, markers_, 0.0, easing);
    case Kind::opacity:
        // Resting opacity is 1, so an empty track's first keyframe is fully opaque.
        return addAtMarkers<double>(c, trackId, markers_, 1.0, easing);
    case Kind::color:
        return addAtMarkers<Color>(c, trackId, markers_, Color{0.0, 0.0, 0.0, 1.0}, easing);
    case Kind::scale:
        return addAtMarkers<CGFloat>(c, trackId, markers_, CGFloat(1.0), easing);
    case Kind::custom:
        return addAtMarkers<PointArray>(c, trackId, markers_, PointArray{}, easing);
    }
    return 0;
}

} // namespace tavrello
