#pragma once

#include "CanvasElement.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

namespace tavrello {

class AnimationController;

// The way to the editor's live element list: runs an edit on the list in place; when the
// edit returns true (something changed) the owner announces the change (redraw).
using ElementListBinding = std::function<void(const std::function<bool(std::vector<CanvasElement>&)>& edit)>;

// Ties a selected element to its tracks: makes sure each animatable property has a track
// with an update callback writing into the element, and that each track's keyframe at
// time 0 holds the element's current value. Lives for one call; what it sets up lives in
// the controller.
class AnimationPropertyManager {
public:
    explicit AnimationPropertyManager(AnimationController& controller);

    // Runs the six updates for the element; nothing without an element. Pushes no values
    // and leaves the element as it is.
    void updateAnimationProperties(const CanvasElement* element, const ElementListBinding& elements);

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

    // The element's values at rest, which are what its keyframes at time 0 must hold. At
    // time 0 that is the element as it is. Away from 0 a field showing its track's value at
    // the playhead is an animated value, and its value at rest is the track's value at 0;
    // a field that differs from the playhead value is the user's own edit and is kept.
    static CanvasElement restingElement(const CanvasElement& element, const AnimationController& controller);

private:
    template <class T>
    void updateTrack(const QString& id, const T& currentValue,
                     std::function<void(CanvasElement&, const T&)> write, const QUuid& elementId,
                     const ElementListBinding& elements);

    AnimationController& controller_;
};

} // namespace tavrello
