#pragma once

#include "CanvasElement.h"
#include "ProjectData.h"
#include "animation/Interpolatable.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <vector>

namespace tavrello {

class AnimationController;

// A stored track made live, with what its id names: "<element UUID>_<property name>".
struct RebuiltTrack {
    QString id;
    QUuid elementId;
    QString propertyName; // everything after the first "_"
    ValueKind valueKind = ValueKind::doubleValue;
};

struct TrackRebuild {
    std::vector<RebuiltTrack> tracks; // in stored order
    // One line for every track or keyframe left out, in stored order, as the editor logs them.
    QStringList warnings;
    // The same, one line each for the user: what was left out and why.
    QStringList leftOut;
};

// Turns stored tracks back into live keyframe tracks of their value types, as the editor,
// the render tool and the tests load a file: each goes into the controller under its id,
// replacing what was there, without a callback (callers register their own). Keyframes are
// added in stored order, so of two at one time the first stays. Left out, each with a
// warning: an id that is not a UUID text, "_" and a property name; an element that is not
// in elements; "[CGPoint]" and unknown value types; a keyframe whose value does not read
// (numbers read strictly, whole text, finite). Tracks the controller holds under other ids
// stay.
TrackRebuild rebuildTracks(AnimationController& controller, const std::vector<TrackData>& stored,
                           const std::vector<CanvasElement>& elements);

} // namespace tavrello
