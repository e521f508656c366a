#pragma once

namespace tavrello {

class DesignCanvasController;
class TimelineViewPanel;

// Puts the editor's audio into its timeline panel: the audio layers lane (driving the
// editor's AudioLayerManager from the clock, removing layers through the editor) and the
// multi-track panel of the project's audio files with beat markers that become keyframes of
// the selected element. The panel's play, pause and reset drive the layers as well.
void installEditorAudio(DesignCanvasController& controller, TimelineViewPanel& panel);

} // namespace tavrello
