#pragma once

#include "animation/KeyframeTrack.h"
#include "document/CanvasElement.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace tavrello {

class AnimationController;

// Keyframe tracks by id, as AnimationController::cloneTracks() copies them. An export owns
// its own copies, taken on the UI thread when it starts, and evaluates them on one thread
// at a time (evaluation writes the tracks' caches).
using TrackSnapshot = std::map<QString, std::shared_ptr<AnyKeyframeTrack>>;

// Deep copies of the controller's tracks. UI thread (the controller's own).
TrackSnapshot snapshotTracks(const AnimationController& controller);

// Copies of the elements with position, size (from "_size" and "_height" tracks of CGFloat),
// rotation, opacity and colour at the time, as image-sequence frames show them. A track
// stored under one of those ids with another value type counts as absent; a track without
// keyframes leaves its field alone. The caller's elements are not changed.
std::vector<CanvasElement> applyKeyframeTracks(const std::vector<CanvasElement>& elements,
                                               const TrackSnapshot& tracks, double time);

} // namespace tavrello
