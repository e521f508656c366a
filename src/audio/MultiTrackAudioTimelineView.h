#pragma once

#include "AudioLaneGeometry.h"
#include "AudioLayerManager.h"
#include "AudioPlayer.h"
#include "document/MediaAsset.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace tavrello {

class AudioTrackControlsView;

// The "Audio Files" panel: one lane per chosen audio asset (waveform, beat markers and the
// playhead on one time scale; a press moves the playhead), a menu of which assets get a
// lane, the track controls of the editor's audio layers (volume, mute and solo of the layers
// themselves, given by setAudioLayerManager), a marker button and a menu that turns the
// markers into keyframes of the selected element's own tracks.
class MultiTrackAudioTimelineView : public QWidget {
    Q_OBJECT

public:
    // The quick keyframe items, in menu order.
    enum class QuickProperty { position, scale, rotation, opacity };

    MultiTrackAudioTimelineView(AnimationController& controller, double scale, double offset,
                                std::vector<MediaAsset> assets, AudioMarkerManager* markers = nullptr,
                                AudioPlayerFactory factory = qtAudioPlayerFactory(),
                                QWidget* parent = nullptr);

    // New arguments from the timeline panel: the selection, the switch and the markers stay;
    // a new audio asset joins the track menu switched off, unless the panel had no audio
    // asset before (it was not in place then), when every one gets a lane.
    void setAudioAssets(std::vector<MediaAsset> assets);
    void setScale(double scale);
    void setOffset(double offset);
    void setPlaying(bool playing);
    bool isPlaying() const { return isPlaying_; }
    // The layers the track controls act on (the editor's); without them the controls are
    // empty. Open controls are made again for new layers.
    void setAudioLayerManager(AudioLayerManager* layers);
    AudioLayerManager* audioLayerManager() const { return layerManager_; }
    // The element whose tracks the quick items fill; nothing disables them.
    void setSelectedElementId(std::optional<QUuid> id);

    const std::vector<MediaAsset>& audioAssets() const { return audioAssets_; }
    const QSet<QUuid>& selectedAudioTracks() const { return selectedAudioTracks_; }
    void setTrackSelected(const QUuid& id, bool selected);
    void selectAll();
    void deselectAll();
    bool showAudioControls() const { return showAudioControls_; }
    void setShowAudioControls(bool show);
    AudioMarkerManager& markerManager() { return *markers_; }
    AudioTrackControlsView* trackControls() const { return controls_; }
    AudioLaneMapping mapping() const;

    void addMarkerAtCurrentTime();
    // The track a quick item fills: the selected element's id followed by the property's
    // suffix ("Scale": "_fontSize" for a text, "_size" for any other element); nothing
    // without a selected element.
    std::optional<QString> quickTrackId(QuickProperty property) const;
    // Adds keyframes at the markers on that track; the number added (0 when nothing is).
    int createQuickKeyframes(QuickProperty property);
    void deleteAllMarkers();

    QMenu* trackMenu() const { return trackMenu_; }
    QMenu* keyframesMenu() const { return keyframesMenu_; }
    QToolButton* keyframesButton() const { return keyframesButton_; }

    // Told before a quick item adds keyframes (for the undo history).
    std::function<void()> onWillCreateKeyframes;
    // Told the number of keyframes a quick item made (at least 1).
    std::function<void(int)> onKeyframesCreated;

signals:
    void playingChanged(bool playing);

private:
    void rebuildLanes();
    void rebuildTrackMenu();
    void syncHeader();
    // The overlays (playhead, markers), and with refreshWaveforms the waveforms too: the
    // time scale changed.
    void refreshLanes();
    void refreshWaveforms();

    QPointer<AnimationController> controller_;
    double scale_;
    double offset_;
    bool isPlaying_ = false;
    std::vector<MediaAsset> audioAssets_;
    QSet<QUuid> selectedAudioTracks_;
    bool showAudioControls_ = false;
    QPointer<AudioMarkerManager> markers_;
    QPointer<AudioLayerManager> layerManager_;
    AudioPlayerFactory factory_;
    std::optional<QUuid> selectedElementId_;

    QMenu* trackMenu_ = nullptr;
    QToolButton* controlsButton_ = nullptr;
    QToolButton* keyframesButton_ = nullptr;
    QMenu* keyframesMenu_ = nullptr;
    std::vector<QAction*> quickActions_;
    QWidget* emptyState_ = nullptr;
    QWidget* trackArea_ = nullptr;
    QVBoxLayout* lanes_ = nullptr;
    QVBoxLayout* areaColumn_ = nullptr;
    AudioTrackControlsView* controls_ = nullptr;
};

} // namespace tavrello
