#pragma once

#include "CanvasElement.h"

#include <QFlags>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

namespace tavrello {

class AnimationController;

// The way to the editor's live element list: runs an edit on the list in place; when the
// edit returns true (something changed) the owner announces the change (redraw).
using ElementListBinding = std::function<void(const std::function<bool(std::vector<CanvasElement>&)>& edit)>;

// The fields of an element that keyframe tracks animate.
enum class AnimatedField : unsigned {
    position = 1u << 0,
    size = 1u << 1,
    rotation = 1u << 2,
    color = 1u << 3,
    opacity = 1u << 4,
    fontSize = 1u << 5,
};
Q_DECLARE_FLAGS(AnimatedFields, AnimatedField)
Q_DECLARE_OPERATORS_FOR_FLAGS(AnimatedFields)
inline constexpr AnimatedFields allAnimatedFields =
    AnimatedFields(AnimatedField::position) | AnimatedField::size | AnimatedField::rotation |
    AnimatedField::color | AnimatedField::opacity | AnimatedField::fontSize;

// Ties an element to its tracks: makes sure each animatable property has a track with an
// update callback writing into the element, and that the keyframe at time 0 of each field
// the user edited holds the element's new value. Lives for one call; what it sets up lives
// in the controller.
class AnimationPropertyManager {
public:
    explicit AnimationPropertyManager(AnimationController& controller);

    // Runs the six updates for the element; nothing without an element. Pushes no values
    // and leaves the element as it is. A track the element lacks is made holding its value
    // at 0; of the tracks it has, only those of the realigned fields take its value at 0
    // (keeping the easing there), the others keep every keyframe. Selecting an element
    // realigns nothing, so it never changes a keyframe; an edit realigns what it changed.
    void updateAnimationProperties(const CanvasElement* element, const ElementListBinding& elements,
                                   AnimatedFields realigned = allAnimatedFields);

    void updatePositionTrack(const CanvasElement& element, const QString& uuid,
                             const ElementListBinding& elements);
    void updateSizeTrack(const CanvasElement& element, const QString& uuid,
                         const ElementListBinding& elements);
    void updateRotationTrack(const CanvasElement& element, const QString& uuid,
                             const ElementListBinding& elements);
    void updateColorTrack(const CanvasElement& element, const QString& uuid,
                          const ElementListBinding& elements);
    void updateOpacityTrack(const CanvasElement& element, const QString& uuid,
                            const ElementListBinding& elements);
    // Text elements only; other kinds are left alone.
    void updateFontSizeTrack(const CanvasElement& element, const QString& uuid,
                             const ElementListBinding& elements);

    // The size a size track writes into an element: with the aspect-ratio lock the value's
    // width and a height that keeps the element's proportions (the value whole when the
    // element has no positive width, where no proportion exists).
    static QSizeF adjustedSize(const CanvasElement& element, QSizeF value);

    // The range the inspector and the keyframe editor keep a font size in; a value from a
    // font-size track is held to it too, so every writer, the canvas and every export show
    // the same size: first min(value, 200), then max(that, 8).
    static constexpr double minimumFontSize = 8.0;
    static constexpr double maximumFontSize = 200.0;
    static double clampedFontSize(double value);

    AnimationController& animationController() const { return controller_; }

    // The animated fields in which two values of an element differ (exactly; a NaN counts
    // as a difference): what an edit changed, given the element before and after it.
    static AnimatedFields changedFields(const CanvasElement& before, const CanvasElement& after);

private:
    template <class T>
    void updateTrack(AnimatedField field, const QString& id, const T& currentValue,
                     std::function<void(CanvasElement&, const T&)> write, const QUuid& elementId,
                     const ElementListBinding& elements);
    bool realigns(AnimatedField field) const { return realigned_.testFlag(field); }

    AnimationController& controller_;
    // The fields the running update writes into existing tracks.
    AnimatedFields realigned_ = allAnimatedFields;
};

} // namespace tavrello
