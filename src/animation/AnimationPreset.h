/*
 * Offers stock animations as static functions that write keyframes into a controller's tracks,
 * along with text conversions for the two enums that select them. applyPreset is the general entry
 * and forwards to the specific functions with built-in distances, angles and easings. Pass
 * elementId in the form uuidText produces, since removeTracksForElement finds an element's tracks
 * by that prefix. Times are in seconds, as on the controller's clock.
 */
#pragma once

#include "AnimationController.h"

#include <QString>
#include <optional>

namespace tavrello {

// The numeric values index the tables behind the text functions, so reordering or inserting
// enumerators means changing those tables too.
enum class AnimationPresetType { fade, slide, scale, rotate, bounce, custom };
enum class AnimationDirection { left, right, up, down, inward, outward };

QString rawValue(AnimationPresetType type);
QString displayName(AnimationPresetType type);
QString symbolName(AnimationPresetType type);
std::optional<AnimationPresetType> animationPresetTypeFromRaw(const QString& raw);
const std::vector<AnimationPresetType>& allAnimationPresetTypes();

QString rawValue(AnimationDirection direction);
QString displayName(AnimationDirection direction);
std::optional<AnimationDirection> animationDirectionFromRaw(const QString& raw);
const std::vector<AnimationDirection>& allAnimationDirections();

// Ready-made animations that write a few keyframes for one element. Keyframes at times
// a track already has are skipped; no values are pushed.
class AnimationPreset {
public:
    AnimationPreset() = delete;

    static void applyFade(AnimationController& controller, const QString& elementId, bool fadeIn,
                          EasingFunction easing, double startTime, double duration);
    static void applySlide(AnimationController& controller, const QString& elementId,
                           AnimationDirection direction, EasingFunction easing, double startTime,
                           double duration, double distance, QPointF finalPosition);
    // startScale is the value at the end, not the start, when the direction is inward; if absent,
    // it becomes 0 for inward and 2 otherwise.
    static void applyScale(AnimationController& controller, const QString& elementId,
                           AnimationDirection direction, std::optional<double> startScale, double startTime,
                           double duration, double targetScale, EasingFunction easing);
    static void applyRotate(AnimationController& controller, const QString& elementId, EasingFunction easing,
                            double startTime, double duration, double startAngle, double endAngle);
    static void applyBounce(AnimationController& controller, const QString& elementId,
                            AnimationDirection direction, double startTime, double duration, double height,
                            QPointF position);
    // The custom type leaves the controller untouched.
    static void applyPreset(AnimationController& controller, const QString& elementId,
                            AnimationPresetType type, AnimationDirection direction, double startTime,
                            double duration, QPointF position, double scale);
};

} // namespace tavrello
