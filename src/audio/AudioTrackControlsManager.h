#pragma once

#include "AudioLayerManager.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <vector>

namespace tavrello {

// What the track controls act on: the editor's audio layers themselves, one track per layer.
// A track's volume, mute and solo are its layer's, changed through the AudioLayerManager
// (updateAudioLayer), so that what is set is what playback plays, the project file keeps and
// the export mixes, and the layer rows and the track controls never disagree. Play all runs
// the timeline the layers follow. It has no players of its own and keeps no time: the
// layers sound through the manager's players alone.
class AudioTrackControlsManager : public QObject {
    Q_OBJECT

public:
    explicit AudioTrackControlsManager(AudioLayerManager* layers, QObject* parent = nullptr);

    AudioLayerManager* layerManager() const { return layers_; }
    // The tracks: the layers in their order (none without a manager).
    const std::vector<AudioLayer>& tracks() const;
    const AudioLayer* track(const QUuid& id) const;
    // The layers' playing flag.
    bool isPlaying() const;

    // Plays or pauses the timeline with its layers (the layers alone when the manager has
    // no clock).
    void playAll();
    void pauseAll();
    void togglePlayback();
    // Flip or set a layer's field; an id that matches no layer does nothing.
    void toggleSolo(const QUuid& id);
    void toggleMute(const QUuid& id);
    // Sets the layer's volume, clamped to 0 … 1; the same volume again changes nothing.
    void setVolume(const QUuid& id, double volume);

signals:
    // A layer was added, removed or changed.
    void tracksChanged();
    void isPlayingChanged(bool playing);

private:
    template <class Edit> void change(const QUuid& id, Edit edit);

    QPointer<AudioLayerManager> layers_;
};

} // namespace tavrello
