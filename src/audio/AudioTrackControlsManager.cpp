#include "AudioTrackControlsManager.h"

#include <algorithm>

namespace tavrello {

AudioTrackControlsManager::AudioTrackControlsManager(AudioLayerManager* layers, QObject* parent)
    : QObject(parent), layers_(layers) {
    if (!layers)
        return;
    connect(layers, &AudioLayerManager::audioLayersChanged, this, &AudioTrackControlsManager::tracksChanged);
    connect(layers, &AudioLayerManager::isPlayingChanged, this, &AudioTrackControlsManager::isPlayingChanged);
}

const std::vector<AudioLayer>& AudioTrackControlsManager::tracks() const {
    static const std::vector<AudioLayer> none;
    return layers_ ? layers_->audioLayers() : none;
}

const AudioLayer* AudioTrackControlsManager::track(const QUuid& id) const {
    for (const AudioLayer& layer : tracks())
        if (layer.id == id)
            return &layer;
    return nullptr;
}

bool AudioTrackControlsManager::isPlaying() const {
    return layers_ && layers_->isPlaying();
}

void AudioTrackControlsManager::playAll() {
    if (!layers_)
        return;
    // The clock drives the layers (and the canvas); the layers play through their own
    // players, never through a second set.
    if (AnimationController* clock = layers_->animationController())
        playWithAudio(*clock, *layers_);
    else
        layers_->play();
}

void AudioTrackControlsManager::pauseAll() {
    if (!layers_)
        return;
    if (AnimationController* clock = layers_->animationController())
        pauseWithAudio(*clock, *layers_);
    else
        layers_->pause();
}

void AudioTrackControlsManager::togglePlayback() {
    if (isPlaying())
        pauseAll();
    else
        playAll();
}

template <class Edit> void AudioTrackControlsManager::change(const QUuid& id, Edit edit) {
    const AudioLayer* layer = track(id);
    if (!layer)
        return;
    AudioLayer changed = *layer;
    if (!edit(changed))
        return;
    // Through the manager: heard at once, and reported to the editor, which saves it.
    layers_->updateAudioLayer(changed);
}

void AudioTrackControlsManager::toggleSolo(const QUuid& id) {
    change(id, [](AudioLayer& l) {
        l.isSolo = !l.isSolo;
        return true;
    });
}

void AudioTrackControlsManager::toggleMute(const QUuid& id) {
    change(id, [](AudioLayer& l) {
        l.isMuted = !l.isMuted;
        return true;
    });
}

void AudioTrackControlsManager::setVolume(const QUuid& id, double volume) {
    // Kept as the double the file stores (a float would write 0.6 as 0.6000000238…).
    const double clamped = volume > 0.0 ? std::min(volume, 1.0) : 0.0; // NaN too becomes 0
    change(id, [clamped](AudioLayer& l) {
        if (l.volume == clamped)
            return false;
        l.volume = clamped;
        return true;
    });
}

} // namespace tavrello
