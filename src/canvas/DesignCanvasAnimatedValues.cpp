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
        const DocumentSession::ProgrammaticChange programmatic(session_);
        selectedElement_ = next;
    }
    emitElementsChangedSoon();
}

void DesignCanvasController::followTracks(double time) {
    // Whoever registered a track and its callback (a loaded file, the time-0 upkeep, the
    // keyframe editor, a preset), what the canvas shows is what an export of this moment
    // draws: the elements come from the one rule, after every callback has run.
    const TrackSnapshot tracks = session_.animationController().tracks();
    if (tracks.empty())
        return;
    for (const CanvasElement& animated : applyKeyframeTracks(canvasElements(), tracks, time))
        applyAnimatedElement(animated);
}

} // namespace tavrello
