#pragma once

#include "animation/KeyframeTrack.h"
#include "document/CanvasElement.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

class AnimationController;

// Keyframe tracks by id, as AnimationController::cloneTracks() copies them. An export owns
// its own copies, taken on the UI thread when it starts, and evaluates them on one thread
// at a time (evaluation writes the tracks' caches).
using TrackSnapshot = std::map<QString, std::shared_ptr<AnyKeyframeTrack>>;

// The track stored under id when it holds values of T; null for an absent id or another
// value type (which counts as absent).
template <class T> KeyframeTrack<T>* typedTrack(const TrackSnapshot& tracks, const QString& id) {
    auto it = tracks.find(id);
    if (it == tracks.end() || !it->second || it->second->valueKind() != ValueKindOf<T>::value)
        return nullptr;
    return static_cast<KeyframeTrack<T>*>(it->second.get());
}

// The value of the track under id at a time; nothing when the track is absent, of another
// type, or has no keyframes. Evaluation writes the track's cache: one thread at a time.
template <class T> std::optional<T> trackValue(const TrackSnapshot& tracks, const QString& id, double time) {
    if (KeyframeTrack<T>* track = typedTrack<T>(tracks, id))
        return track->valueAt(time);
    return std::nullopt;
}

// Deep copies of the controller's tracks. UI thread (the controller's own).
TrackSnapshot snapshotTracks(const AnimationController& controller);

// Copies of the elements with position, size (from "_size" and "_height" tracks of CGFloat),
// rotation, opacity and colour at the time, as image-sequence frames show them. A track
// stored under one of those ids with another value type counts as absent; a track without
// keyframes leaves its field alone. The caller's elements are not changed.
std::vector<CanvasElement> applyKeyframeTracks(const std::vector<CanvasElement>& elements,
                                               const TrackSnapshot& tracks, double time);

} // namespace tavrello
