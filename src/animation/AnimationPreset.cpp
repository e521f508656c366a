/*
 * Turns a preset choice into keyframes on an element's opacity, position, scale or rotation track,
 * and maps the preset enums to and from text. applyPreset picks one of the apply functions and
 * supplies fixed settings for it; these can also be called directly with other values. They get
 * their track through trackFor, which reuses a matching one or registers a new one under the
 * element id plus a suffix. Slide and bounce write to the same position track, so applying both
 * mixes their keyframes. The text functions read two constant tables that are indexed by enum
 * value.
 */
#include "AnimationPreset.h"

#include <array>

namespace tavrello {

namespace {

struct PresetTypeInfo {
    AnimationPresetType type;
    const char* raw;
    const char* name;
    const char* symbol;
};

// Rows must follow the order of the enumerators, because info uses the enum value as the index. A
// new enumerator needs a row at the same position and a larger array size.
constexpr std::array<PresetTypeInfo, 6> presetTypes{{
    {AnimationPresetType::fade, "fade", "Fade", "circle.circle"},
    {AnimationPresetType::slide, "slide", "Slide", "arrow.right"},
    {AnimationPresetType::scale, "scale", "Scale", "arrow.up.left.and.arrow.down.right"},
    {AnimationPresetType::rotate, "rotate", "Rotate", "arrow.clockwise"},
    {AnimationPresetType::bounce, "bounce", "Bounce", "waveform.path"},
    {AnimationPresetType::custom, "custom", "Custom", "slider.horizontal.3"},
}};

struct DirectionInfo {
    AnimationDirection direction;
    const char* raw;
    const char* name;
};

// The same ordering rule holds here: left is row 0 and outward is row 5.
constexpr std::array<DirectionInfo, 6> directions{{
    {AnimationDirection::left, "left", "Left"},
    {AnimationDirection::right, "right", "Right"},
    {AnimationDirection::up, "up", "Up"},
    {AnimationDirection::down, "down", "Down"},
    {AnimationDirection::inward, "inward", "Inward"},
    {AnimationDirection::outward, "outward", "Outward"},
}};

// There is no range check, so the argument must be a declared enumerator; a number cast from
// outside would read past the table. Text input goes through the FromRaw functions instead.
const PresetTypeInfo& info(AnimationPresetType type) {
    return presetTypes[static_cast<std::size_t>(type)];
}
const DirectionInfo& info(AnimationDirection direction) {
    return directions[static_cast<std::size_t>(direction)];
}

// The track of T under elementId + suffix, created (with an empty callback) when missing
// or of another value type.
template <class T>
std::shared_ptr<KeyframeTrack<T>> trackFor(AnimationController& controller, const QString& elementId,
                                           const char* suffix) {
    // An existing track of the right type keeps its callback, so new keyframes reach the property
    // already bound to it. Otherwise addTrack overwrites the whole entry, which discards a track
    // of another type together with its callback.
    const QString id = elementId + QLatin1String(suffix);
    if (auto existing = controller.getTrack<T>(id))
        return existing;
    return controller.addTrack<T>(id, [](const T&) {});
}

} // namespace

QString rawValue(AnimationPresetType type) {
    return QString::fromLatin1(info(type).raw);
}
QString displayName(AnimationPresetType type) {
    return QString::fromLatin1(info(type).name);
}
QString symbolName(AnimationPresetType type) {
    return QString::fromLatin1(info(type).symbol);
}
// The match is exact and case-sensitive: "fade" is found, while "Fade", the display name, gives
// nullopt.
std::optional<AnimationPresetType> animationPresetTypeFromRaw(const QString& raw) {
    for (const auto& i : presetTypes)
        if (raw == QLatin1String(i.raw))
            return i.type;
    return std::nullopt;
}
const std::vector<AnimationPresetType>& allAnimationPresetTypes() {
    // Built on the first call and kept from then on, so callers may hold the reference. The order
    // is that of the table.
    static const std::vector<AnimationPresetType> all = [] {
        std::vector<AnimationPresetType> v;
        for (const auto& i : presetTypes)
            v.push_back(i.type);
        return v;
    }();
    return all;
}

QString rawValue(AnimationDirection direction) {
    return QString::fromLatin1(info(direction).raw);
}
QString displayName(AnimationDirection direction) {
    return QString::fromLatin1(info(direction).name);
}
// Unknown text gives nullopt, so the caller has to choose its own fallback direction.
std::optional<AnimationDirection> animationDirectionFromRaw(const QString& raw) {
    for (const auto& i : directions)
        if (raw == QLatin1String(i.raw))
            return i.direction;
    return std::nullopt;
}
const std::vector<AnimationDirection>& allAnimationDirections() {
    static const std::vector<AnimationDirection> all = [] {
        std::vector<AnimationDirection> v;
        for (const auto& i : directions)
            v.push_back(i.direction);
        return v;
    }();
    return all;
}

// A fade-in at 1.0 s lasting 0.5 s writes opacity 0 at 1.0 and 1 at 1.5; a fade-out swaps the two
// values. Both keyframes carry the same easing.
void AnimationPreset::applyFade(AnimationController& controller, const QString& elementId, bool fadeIn,
                                EasingFunction easing, double startTime, double duration) {
    auto track = trackFor<double>(controller, elementId, "_opacity");
    track->addKeyframe({startTime, fadeIn ? 0.0 : 1.0, easing});
    track->addKeyframe({startTime + duration, fadeIn ? 1.0 : 0.0, easing});
}

void AnimationPreset::applySlide(AnimationController& controller, const QString& elementId,
                                 AnimationDirection direction, EasingFunction easing, double startTime,
                                 double duration, double distance, QPointF finalPosition) {
    const double x = finalPosition.x();
    const double y = finalPosition.y();
    QPointF start = finalPosition;
    // The direction names the way the element travels, so it starts on the opposite side. Sliding
    // left by 200 to (100, 50) starts at (300, 50), and sliding up starts at the larger y of 250.
    switch (direction) {
    case AnimationDirection::left:
        start = {x + distance, y};
        break;
    case AnimationDirection::right:
        start = {x - distance, y};
        break;
    case AnimationDirection::up:
        start = {x, y + distance};
        break;
    case AnimationDirection::down:
        start = {x, y - distance};
        break;
    // These have no sideways motion: the start stays equal to the final position and the element
    // rests there for the whole duration.
    case AnimationDirection::inward:
    case AnimationDirection::outward:
        break;
    }
    auto track = trackFor<QPointF>(controller, elementId, "_position");
    track->addKeyframe({startTime, start, easing});
    track->addKeyframe({startTime + duration, finalPosition, easing});
}

void AnimationPreset::applyScale(AnimationController& controller, const QString& elementId,
                                 AnimationDirection direction, std::optional<double> startScale,
                                 double startTime, double duration, double targetScale,
                                 EasingFunction easing) {
    auto track = trackFor<CGFloat>(controller, elementId, "_scale");
    // Inward runs from the target scale to the start scale, so startScale is then the value at the
    // end. With a target of 1 and no startScale, inward goes from 1 to 0, and any other direction
    // from 2 to 1.
    if (direction == AnimationDirection::inward) {
        track->addKeyframe({startTime, CGFloat(targetScale), easing});
        track->addKeyframe({startTime + duration, CGFloat(startScale.value_or(0.0)), easing});
    } else {
        track->addKeyframe({startTime, CGFloat(startScale.value_or(2.0)), easing});
        track->addKeyframe({startTime + duration, CGFloat(targetScale), easing});
    }
}

// Angles are written as given, without reduction to one turn, so 0 to 360 stays a full rotation
// instead of collapsing to no movement.
void AnimationPreset::applyRotate(AnimationController& controller, const QString& elementId,
                                  EasingFunction easing, double startTime, double duration, double startAngle,
                                  double endAngle) {
    auto track = trackFor<double>(controller, elementId, "_rotation");
    track->addKeyframe({startTime, startAngle, easing});
    track->addKeyframe({startTime + duration, endAngle, easing});
}

void AnimationPreset::applyBounce(AnimationController& controller, const QString& elementId,
                                  AnimationDirection direction, double startTime, double duration,
                                  double height, QPointF position) {
    // The swings alternate in sign and shrink, and the first and last offsets are 0 so that the
    // element starts and ends at its position. A height of 30 gives 0, 30, -18, 9, -4.5, 0.
    const std::array<double, 6> offsets{0.0, height, -0.6 * height, 0.3 * height, -0.15 * height, 0.0};
    auto track = trackFor<QPointF>(controller, elementId, "_position");
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        QPointF p = position;
        // A positive offset moves along the named direction. Bouncing up from y = 100 with a
        // height of 30 passes through 100, 70, 118, 91, 104.5 and 100.
        switch (direction) {
        case AnimationDirection::left:
            p.rx() -= offsets[i];
            break;
        case AnimationDirection::right:
            p.rx() += offsets[i];
            break;
        case AnimationDirection::up:
            p.ry() -= offsets[i];
            break;
        case AnimationDirection::down:
            p.ry() += offsets[i];
            break;
        // The position is left unshifted, so six equal keyframes are written and nothing moves.
        case AnimationDirection::inward:
        case AnimationDirection::outward:
            break;
        }
        // Six keyframes span five equal intervals: starting at 2 s with a duration of 1 s, they
        // fall at 2.0, 2.2, 2.4, 2.6, 2.8 and 3.0.
        const double time = startTime + double(i) * duration / 5.0;
        track->addKeyframe(
            {time, p, i + 1 < offsets.size() ? EasingFunction::easeOut() : EasingFunction::linear()});
    }
}

// position matters only to slide and bounce, where it is the resting place, and scale only to the
// scale preset. Fade and rotate ignore the direction as well.
void AnimationPreset::applyPreset(AnimationController& controller, const QString& elementId,
                                  AnimationPresetType type, AnimationDirection direction, double startTime,
                                  double duration, QPointF position, double scale) {
    switch (type) {
    case AnimationPresetType::fade:
        // The preset is always a fade-in; a fade-out needs a direct call to applyFade.
        applyFade(controller, elementId, true, EasingFunction::easeInOut(), startTime, duration);
        break;
    case AnimationPresetType::slide:
        applySlide(controller, elementId, direction, EasingFunction::easeOut(), startTime, duration, 200.0,
                   position);
        break;
    case AnimationPresetType::scale:
        // Every direction but inward is passed as outward. The missing start scale selects the
        // defaults in applyScale.
        applyScale(controller, elementId,
                   direction == AnimationDirection::inward ? AnimationDirection::inward
                                                           : AnimationDirection::outward,
                   std::nullopt, startTime, duration, scale, EasingFunction::easeOut());
        break;
    case AnimationPresetType::rotate:
        applyRotate(controller, elementId, EasingFunction::easeInOut(), startTime, duration, 0.0, 360.0);
        break;
    case AnimationPresetType::bounce:
        applyBounce(controller, elementId, direction, startTime, duration, 30.0, position);
        break;
    // Writes no keyframes and registers no track.
    case AnimationPresetType::custom:
        break;
    }
}

} // namespace tavrello
