/*
 * Keeps the list of audio layers and a map of players by layer id, and makes the players follow a
 * time given from outside. Changes to the list go through the add, remove and update methods,
 * which set the levels anew where one layer can affect another and then signal audioLayersChanged.
 * play and seek both end in follow, which decides layer by layer whether to position, start or
 * pause. A layer may have no player, when the factory gave none or after cleanup, and is then
 * passed over. The free functions at the end drive the manager and the animation clock together.
 */
#include "AudioLayerManager.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

namespace tavrello {

Q_LOGGING_CATEGORY(lcAudioLayers, "com.app.Tavrello.AudioLayerManager")

AudioLayerManager::AudioLayerManager(AudioPlayerFactory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)) {}

AudioLayerManager::~AudioLayerManager() {
    for (auto& [id, player] : players_)
        player->pause();
}

AudioPlayer* AudioLayerManager::player(const QUuid& layerId) const {
    auto it = players_.find(layerId);
    return it == players_.end() ? nullptr : it->second.get();
}

bool AudioLayerManager::isDuplicate(const AudioLayer& a, const AudioLayer& b) {
    // The id plays no part: the same file at 2.00 s and 2.05 s is a duplicate even under two ids,
    // while 2.0 s and 2.2 s are two layers.
    return a.assetURL == b.assetURL && std::abs(a.startTime - b.startTime) < 0.1;
}

bool AudioLayerManager::isActiveAt(const AudioLayer& layer, double time) {
    // Both ends count: a layer from 2 s lasting 3 s is active at exactly 2 and exactly 5. A start
    // or duration that is not a number fails the comparisons, so the layer is never active.
    return !layer.isMuted && layer.startTime <= time && time <= layer.startTime + layer.duration;
}

double AudioLayerManager::localTimeAt(const AudioLayer& layer, double time) {
    const double local = time - layer.startTime;
    return local > 0.0 ? local : 0.0; // NaN too becomes 0
}

float AudioLayerManager::playerVolume(const AudioLayer& layer, bool soloInForce) {
    return layer.isAudible(soloInForce) ? AudioPlayer::clampedVolume(layer.volume) : 0.0f;
}

bool AudioLayerManager::isHeardAt(const AudioLayer& layer, double time, bool soloInForce) const {
    return isActiveAt(layer, time) && layer.isAudible(soloInForce);
}

// Whether a layer is heard depends on the solo flags of the whole list, so a change to one layer
// means setting the level of each. Call it after the list has changed, not before.
void AudioLayerManager::applyVolumes() {
    const bool solo = AudioLayer::anySolo(audioLayers_);
    for (const AudioLayer& layer : audioLayers_)
        if (AudioPlayer* p = player(layer.id))
            p->setVolume(playerVolume(layer, solo));
}

bool AudioLayerManager::hasDuplicateOf(const AudioLayer& layer) const {
    return std::any_of(audioLayers_.begin(), audioLayers_.end(),
                       [&](const AudioLayer& existing) { return isDuplicate(layer, existing); });
}

void AudioLayerManager::setAnimationController(AnimationController* controller) {
    animationController_ = controller;
}

// Expects the layer to be in audioLayers_ already, so that its own solo flag counts in the first
// level. When the factory gives nothing, the layer stays in the list without a new player.
void AudioLayerManager::createPlayer(const AudioLayer& layer) {
    std::unique_ptr<AudioPlayer> made = factory_ ? factory_(layer.assetURL) : nullptr;
    if (!made)
        return;
    made->setVolume(playerVolume(layer, AudioLayer::anySolo(audioLayers_)));
    // A player that becomes ready after a mute or volume change takes the layer's level then.
    const QUuid id = layer.id;
    AudioPlayer* raw = made.get();
    // The layer is looked up by id when the player becomes ready, since the copy passed to
    // createPlayer may be out of date by then. raw is the sender, so it is alive whenever this
    // runs.
    connect(raw, &AudioPlayer::statusChanged, this, [this, id, raw](AudioPlayer::Status status) {
        if (status != AudioPlayer::Status::readyToPlay)
            return;
        for (const AudioLayer& l : audioLayers_)
            if (l.id == id) {
                raw->setVolume(playerVolume(l, AudioLayer::anySolo(audioLayers_)));
                return;
            }
    });
    // The assignment below destroys a player already held under this id, so that one is paused
    // first.
    if (auto old = players_.find(layer.id); old != players_.end())
        old->second->pause();
    players_[layer.id] = std::move(made);
}

void AudioLayerManager::addAudioLayer(const AudioLayer& layer) {
    if (hasDuplicateOf(layer)) {
        qCInfo(lcAudioLayers) << "⚠️ AudioLayerManager: Audio layer already exists at this timeline "
                                 "position. Skipping duplicate.";
        return;
    }
    audioLayers_.push_back(layer);
    createPlayer(layer);
    applyVolumes(); // a solo layer silences the others
    emit audioLayersChanged();
}

void AudioLayerManager::removeAudioLayer(const QUuid& id) {
    if (auto it = players_.find(id); it != players_.end()) {
        it->second->pause();
        players_.erase(it);
    }
    // The player went first, so no player is left without its layer. An unknown id removes nothing
    // but still signals and reports.
    std::erase_if(audioLayers_, [&](const AudioLayer& l) { return l.id == id; });
    applyVolumes(); // the last solo layer gone, the others sound again
    emit audioLayersChanged();
    if (onAudioLayerChanged)
        onAudioLayerChanged(QStringLiteral("Remove Audio Layer"));
}

void AudioLayerManager::updateAudioLayer(const AudioLayer& layer) {
    auto it = std::find_if(audioLayers_.begin(), audioLayers_.end(),
                           [&](const AudioLayer& l) { return l.id == layer.id; });
    // An unknown id ends here, before levels, signal and report.
    if (it == audioLayers_.end())
        return;
    *it = layer;
    applyVolumes();
    emit audioLayersChanged();
    if (onAudioLayerChanged)
        onAudioLayerChanged(QStringLiteral("Update Audio Layer"));
}

void AudioLayerManager::removeAllAudioLayers() {
    for (auto& [id, p] : players_)
        p->pause();
    players_.clear();
    // Both containers are empty before the signal, so a listener that reads the manager sees the
    // final state. onAudioLayerChanged is not called here.
    audioLayers_.clear();
    emit audioLayersChanged();
}

bool AudioLayerManager::addAudioLayerToTimeline(const AudioLayer& layer, Project* project,
                                                const std::function<void(const QString&)>& callback) {
    qCInfo(lcAudioLayers).noquote() << "🎵 Adding audio layer to timeline: " + layer.name;
    if (hasDuplicateOf(layer)) {
        qCInfo(lcAudioLayers)
            << "⚠️ Audio layer already exists at this timeline position. Skipping duplicate.";
        return false;
    }
    audioLayers_.push_back(layer);
    createPlayer(layer);
    applyVolumes();
    // The project gets the layer only after the duplicate check has passed; with a null project
    // only the manager holds it.
    if (project)
        project->addAudioLayer(layer);
    qCInfo(lcAudioLayers).noquote() << "✅ Audio layer added successfully. Total audio layers: " +
                                           QString::number(audioLayers_.size());
    emit audioLayersChanged();
    if (callback)
        callback(QStringLiteral("Add Audio Layer"));
    return true;
}

void AudioLayerManager::removeAudioLayerFromTimeline(const AudioLayer& layer, Project* project,
                                                     const std::function<void(const QString&)>& callback) {
    qCInfo(lcAudioLayers).noquote() << "🗑️ Removing audio layer: " + layer.name;
    // This already signals audioLayersChanged and calls onAudioLayerChanged, so both come before
    // the project drops the layer; callback comes after.
    removeAudioLayer(layer.id);
    if (project)
        project->removeAudioLayer(layer.id);
    qCInfo(lcAudioLayers).noquote() << "✅ Audio layer removed. Remaining audio layers: " +
                                           QString::number(audioLayers_.size());
    if (callback)
        callback(QStringLiteral("Remove Audio Layer"));
}

void AudioLayerManager::play() {
    // The clock's play and the timeline's transport both start the layers: a player already
    // running in step goes on, since a seek would drop the sound it has buffered.
    setPlayingValue(true);
    follow(currentTime_);
}

void AudioLayerManager::pause() {
    setPlayingValue(false);
    for (auto& [id, p] : players_)
        p->pause();
}

void AudioLayerManager::seek(double time) {
    // The signal comes only when the time differs, but follow runs either way: a seek to the same
    // time is what starts or pauses players after a layer was updated.
    setCurrentTimeValue(time);
    follow(time);
}

void AudioLayerManager::follow(double time) {
    const bool solo = AudioLayer::anySolo(audioLayers_);
    for (const AudioLayer& layer : audioLayers_) {
        AudioPlayer* p = player(layer.id);
        if (!p)
            continue;
        if (isHeardAt(layer, time, solo)) {
            // While playing, a running player at 3.04 s goes on when the clock asks for 3.00 s,
            // and one at 3.25 s is moved. A player that is not running is positioned each time, so
            // it starts at the right place.
            const double local = localTimeAt(layer, time);
            // The clock seeks every tick while it plays: a player already running within
            // seekTolerance of the clock goes on undisturbed instead of stuttering. Players
            // report the time being heard, so this holds only for a player really off.
            if (!(isPlaying_ && p->isPlaying() && std::abs(p->position() - local) < seekTolerance))
                p->seek(MediaTime::fromSeconds(local));
            if (isPlaying_)
                p->play();
        } else {
            // Reached before the layer's start, past its end, when it is muted and when another
            // layer's solo silences it.
            p->pause();
        }
    }
}

std::vector<AudioLayer> AudioLayerManager::activeAudioLayers(double time) const {
    const bool solo = AudioLayer::anySolo(audioLayers_);
    std::vector<AudioLayer> out;
    std::copy_if(audioLayers_.begin(), audioLayers_.end(), std::back_inserter(out),
                 [&](const AudioLayer& l) { return isHeardAt(l, time, solo); });
    return out;
}

void AudioLayerManager::cleanup() {
    for (auto& [id, p] : players_)
        p->pause();
    players_.clear();
}

void AudioLayerManager::setCurrentTimeValue(double time) {
    if (time == currentTime_)
        return;
    // Stored before the signal, so a slot that reads currentTime() gets the new value. The players
    // are not moved here; seek does that.
    currentTime_ = time;
    emit currentTimeChanged(time);
}

void AudioLayerManager::setPlayingValue(bool playing) {
    if (playing == isPlaying_)
        return;
    isPlaying_ = playing;
    emit isPlayingChanged(playing);
}

// Copies the clock's time and playing state once. No signals are connected and no player is
// started here, so later changes must reach the manager through its own play, pause and seek.
void connectAudioLayerManager(AnimationController& controller, AudioLayerManager& manager) {
    manager.setAnimationController(&controller);
    manager.setCurrentTimeValue(controller.currentTime());
    manager.setPlayingValue(controller.isPlaying());
}

void playWithAudio(AnimationController& controller, AudioLayerManager& manager) {
    // The time must be set before play, which positions the players at the manager's own time.
    manager.setCurrentTimeValue(controller.currentTime());
    manager.play();
    controller.play();
}

void pauseWithAudio(AnimationController& controller, AudioLayerManager& manager) {
    manager.pause();
    controller.pause();
}

void seekWithAudio(AnimationController& controller, double time, AudioLayerManager& manager) {
    // With a duration of 10, time 12 puts the clock at 10 while the manager still gets 12. A time
    // that is not a number passes through std::min and becomes 0 in the test below.
    double clamped = std::min(time, controller.duration());
    if (!(clamped >= 0.0))
        clamped = 0.0;
    controller.setCurrentTimeValue(clamped);
    controller.updateAnimatedProperties();
    // Last, so that the time as given stands in the manager even if a listener of the clock has
    // just sought it to the clamped one.
    manager.seek(time);
}

} // namespace tavrello
