#include "canvas/DesignCanvasController.h"

#include "export/ElementState.h"

namespace tavrello {

void DesignCanvasController::applyAnimatedElement(const CanvasElement& animated) {
    CanvasElement* target = mutableElement(animated.id);
    if (!target || !animated.hasFiniteValues())
        return;
    // The sender's copy may be older than the editor's for the fields it does not animate
    // (a name or a text typed meanwhile): only the animated fields are taken from it.
    CanvasElement next = *target;
    next.position = animated.position;
    next.size = animated.size;
    next.rotation = animated.rotation;
    next.color = animated.color;
    next.opacity = animated.opacity;
    next.fontSize = animated.fontSize;
    next.scale = animated.scale;
    if (next == *target)
        return;
    *target = next;
    // A value pushed by the animation is no edit of the user's: no undo step, no change
    // mark, no time-0 upkeep. The selected copy follows at once; the views are told once
    // per event-loop turn, however many tracks write in one clock step.
    if (selectedElementId_ == animated.id) {
        const bool was = isProgrammaticChange_;
        isProgrammaticChange_ = true;
        selectedElement_ = next;
        isProgrammaticChange_ = was;
    }
    emitElementsChangedSoon();
}

void DesignCanvasController::followTracks(double time) {
    // Whoever registered a track and its callback (a loaded file, the time-0 upkeep, the
    // keyframe editor, a preset), what the canvas shows is what an export of this moment
    // draws: the elements come from the one rule, after every callback has run.
    const TrackSnapshot tracks = animationController_->tracks();
    if (tracks.empty())
        return;
    for (const CanvasElement& animated : applyKeyframeTracks(canvasElements_, tracks, time))
        applyAnimatedElement(animated);
}

std::vector<CanvasElement> DesignCanvasController::elementsAtRest() const {
    std::vector<CanvasElement> rested = canvasElements_;
    for (CanvasElement& e : rested) {
        const QString uuid = uuidText(e.id);
        // Only a keyframe exactly at 0 defines the resting value: it is the one the time-0
        // upkeep keeps equal to the element, and would overwrite with an animated value.
        auto atZero = [&](const QString& suffix, auto& field, auto tag) {
            using T = decltype(tag);
            if (const auto track = animationController_->getTrack<T>(uuid + suffix))
                for (const Keyframe<T>& k : track->keyframes())
                    if (k.time == 0.0) {
                        field = k.value;
                        return;
                    }
        };
        atZero(QStringLiteral("_position"), e.position, QPointF());
        atZero(QStringLiteral("_size"), e.size, QSizeF());
        atZero(QStringLiteral("_rotation"), e.rotation, double());
        atZero(QStringLiteral("_color"), e.color, Color());
        atZero(QStringLiteral("_opacity"), e.opacity, double());
        if (const auto track = animationController_->getTrack<CGFloat>(uuid + QStringLiteral("_fontSize")))
            for (const Keyframe<CGFloat>& k : track->keyframes())
                if (k.time == 0.0)
                    e.fontSize = k.value.value;
    }
    return rested;
}

} // namespace tavrello
