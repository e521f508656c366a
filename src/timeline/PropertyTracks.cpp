/*
 * Ties each kind of property to its track's value type and reads keyframe times through that link.
 * A kind mapped to nullopt, such as custom, makes withPropertyTrack return before it looks for a
 * track.
 */
#include "PropertyTracks.h"

#include <algorithm>

namespace tavrello {

std::optional<ValueKind> trackValueKind(const AnimatableProperty::PropertyType& type) {
    using Kind = AnimatableProperty::Kind;
    switch (type.kind) {
    case Kind::position:
        return ValueKind::point;
    case Kind::size:
        return ValueKind::size;
    case Kind::rotation:
    case Kind::opacity:
        return ValueKind::doubleValue;
    case Kind::color:
        return ValueKind::color;
    case Kind::scale:
        return ValueKind::cgFloat;
    case Kind::custom:
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<double> propertyKeyframeTimes(AnimationController& controller, const QString& id,
                                          const AnimatableProperty::PropertyType& type) {
    std::vector<double> times;
    withPropertyTrack(controller, id, type, [&](const auto& track) { times = track->keyframeTimes(); });
    std::sort(times.begin(), times.end());
    // unique drops equal neighbours alone, so the sort must come first: 2, 1, 2 becomes 1, 2.
    // Times that differ slightly both stay.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

} // namespace tavrello
