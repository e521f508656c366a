#pragma once

#include "audio/AudioTimelineView.h"
#include "audio/AudioTrackSelector.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <map>

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tavrello {

class AudioLayerTimelineView;
class DesignCanvasController;
class MultiTrackAudioTimelineView;
class TimelineViewPanel;

// The editor's one audio section of the timeline panel, under one heading, "Audio Layers":
// - the audio layers' rows and lanes (driving the editor's AudioLayerManager from the clock,
//   removing layers through the editor);
// - the file lane of each layer chosen in "Marker Lanes" (the first layer's at first): its
//   waveform where the layer lies on the timeline, beat markers tapped along with the file's
//   own playback, and the keyframes-from-markers form, whose keyframes are a keyframe edit of
//   the document (one undo step, the change mark);
// - while "Audio Files" is on, the panel of the project's audio files with the quick
//   keyframe menu for the selected element and the track controls.
// The timeline panel's play, pause and reset drive the layers as well. While no sound server
// answers, a line above the lanes says why nothing is heard.
class EditorAudioSection : public QWidget {
    Q_OBJECT

public:
    EditorAudioSection(DesignCanvasController& controller, TimelineViewPanel& panel);

    AudioLayerTimelineView* layersView() const { return layers_; }
    MultiTrackAudioTimelineView* audioFilesPanel() const { return audioFiles_; }

    // The layers whose file lane is shown (their ids; those of layers no longer there stay,
    // as the checklist leaves them).
    const QSet<QUuid>& chosenLayers() const { return chosen_; }
    void setLayerChosen(const QUuid& layerId, bool chosen);
    // The file lane of a layer, while the layer is chosen.
    AudioTimelineView* fileLane(const QUuid& layerId) const;
    // Opens the checklist of the layers under its button; the open one, else nothing.
    AudioTrackSelector* showLaneChooser();
    AudioTrackSelector* laneChooser() const { return chooser_; }

    bool showsAudioFiles() const { return showAudioFiles_; }
    void setShowAudioFiles(bool show);

private:
    void sync();
    void syncFileLanes();
    void syncAudioFiles();
    void showSoundProblem();

    DesignCanvasController& c_;
    TimelineViewPanel& panel_;
    AudioLayerTimelineView* layers_ = nullptr;
    QLabel* soundProblem_ = nullptr;
    QToolButton* chooserButton_ = nullptr;
    QToolButton* audioFilesButton_ = nullptr;
    QVBoxLayout* fileLanes_ = nullptr;
    std::map<QUuid, QPointer<AudioTimelineView>> lanes_;
    QSet<QUuid> chosen_;
    bool hadLayers_ = false;
    QPointer<QWidget> chooserPopup_;
    QPointer<AudioTrackSelector> chooser_;
    QFrame* audioFilesLine_ = nullptr;
    MultiTrackAudioTimelineView* audioFiles_ = nullptr;
    bool showAudioFiles_ = false;
};

// Places the section in the editor's timeline panel (which owns it then).
EditorAudioSection* installEditorAudio(DesignCanvasController& controller, TimelineViewPanel& panel);

} // namespace tavrello
