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

// The elements as they stand at a time: copies with every animated field taken from its
// track. This one rule is what the canvas shows and what every export draws (stills, image
// sequences, movies), so a track means the same thing everywhere. Track ids are the
// element's UUID text and a suffix:
//   "_position" CGPoint: position.
//   "_size" CGSize (what the editor writes) and "_size" CGFloat (the width alone, as older
//     files hold it): with the aspect-ratio lock and a positive width the height keeps the
//     element's proportions; otherwise CGSize sets both sides and CGFloat the width only.
//   "_height" CGFloat: the height; with the lock the width follows, unless the element has
//     a width-only "_size" track (the width then rules).
//   "_rotation", "_opacity", "_scale" Double; "_color" Color.
//   "_fontSize" CGFloat, held to the font-size range (AnimationPropertyManager).
// Proportions always come from the element as passed in. A track stored under one of those
// ids with another value type counts as absent; a track without keyframes leaves its field
// alone; text and point-list tracks change nothing. The caller's elements are not changed.
std::vector<CanvasElement> applyKeyframeTracks(const std::vector<CanvasElement>& elements,
                                               const TrackSnapshot& tracks, double time);

// The tracks of each element looked up once, for an export that draws the same elements from
// the same tracks frame after frame: finding 9 ids an element by text in the map costs more
// than evaluating the tracks. It applies exactly the rule of applyKeyframeTracks (which is
// built on it). Holds pointers into the snapshot, which must outlive it; evaluation writes
// the tracks' caches, so one thread at a time.
class ResolvedTracks {
public:
    ResolvedTracks() = default;
    ResolvedTracks(const std::vector<CanvasElement>& elements, const TrackSnapshot& tracks);

    // Sets the animated fields of elements, which holds copies of the resolved elements in
    // the same order (as an earlier call left them or not), to their values at time; every
    // other field is left as it is. Nothing is allocated.
    void applyAt(std::vector<CanvasElement>& elements, double time) const;

    // How many elements have at least one applied track.
    std::size_t animatedElementCount() const { return animated_.size(); }

private:
    struct ElementTracks {
        std::size_t index = 0;
        // The fields tracks set, as the element has them, put back before each evaluation
        // (a track without keyframes leaves its field alone).
        QPointF position;
        QSizeF size;
        double rotation = 0;
        double opacity = 1;
        double scale = 1;
        Color color;
        double fontSize = 16;
        KeyframeTrack<QPointF>* positionTrack = nullptr;
        KeyframeTrack<QSizeF>* sizeTrack = nullptr;
        KeyframeTrack<CGFloat>* widthTrack = nullptr; // "_size" of CGFloat
        KeyframeTrack<CGFloat>* heightTrack = nullptr;
        KeyframeTrack<double>* rotationTrack = nullptr;
        KeyframeTrack<double>* opacityTrack = nullptr;
        KeyframeTrack<double>* scaleTrack = nullptr;
        KeyframeTrack<Color>* colorTrack = nullptr;
        KeyframeTrack<CGFloat>* fontSizeTrack = nullptr;
    };
    std::vector<ElementTracks> animated_;
};

// Whether applyKeyframeTracks takes a track of the value kind stored under the property
// name (the part of its id after the element's UUID and "_"), as listed above.
bool isAppliedTrack(const QString& propertyName, ValueKind kind);

} // namespace tavrello
