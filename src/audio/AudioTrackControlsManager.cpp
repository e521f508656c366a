#include "AudioTrackControlsManager.h"

#include <algorithm>

namespace tavrello {

AudioTrackState::AudioTrackState(const QUuid& trackId, QString trackName, QUrl trackUrl,
                                 const AudioPlayerFactory& factory, QObject* parent)
    : QObject(parent), id(trackId), name(std::move(trackName)), url(std::move(trackUrl)) {
    player_ = factory ? factory(url) : nullptr;
    if (!player_)
        return;
    updateVolume();
    // Reported on this object's thread: a player that becomes ready takes the level in force.
    connect(player_.get(), &AudioPlayer::statusChanged, this, [this](AudioPlayer::Status status) {
        if (status == AudioPlayer::Status::readyToPlay)
            updateVolume();
    });
}

AudioTrackState::~AudioTrackState() {
    if (player_)
        player_->pause();
}

void AudioTrackState::play(double time) {
    if (!player_)
        return;
    player_->seek(MediaTime::fromSeconds(time));
    player_->play();
}

void AudioTrackState::pause() {
    if (player_)
        player_->pause();
}

void AudioTrackState::seek(double time) {
    if (player_)
        player_->seek(MediaTime::fromSeconds(time));
}

void AudioTrackState::setVolume(double volume) {
    volume_ = AudioPlayer::clampedVolume(volume);
    updateVolume();
    emit changed();
}

void AudioTrackState::updateVolume() {
    if (player_)
        player_->setVolume(isMuted_ ? 0.0f : float(volume_));
}

void AudioTrackState::toggleMute() {
    isMuted_ = !isMuted_;
    updateVolume();
    emit changed();
}

void AudioTrackState::toggleSolo() {
    isSolo_ = !isSolo_;
    emit changed();
}

AudioTrackControlsManager::AudioTrackControlsManager(AudioPlayerFactory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)) {}

AudioTrackState* AudioTrackControlsManager::track(const QUuid& id) const {
    for (const auto& t : trackStates_)
        if (t->id == id)
            return t.get();
    return nullptr;
}

void AudioTrackControlsManager::addTrack(const MediaAsset& asset) {
    if (track(asset.id))
        return;
    trackStates_.push_back(std::make_shared<AudioTrackState>(asset.id, asset.name, asset.url, factory_));
    emit tracksChanged();
}

void AudioTrackControlsManager::removeTrack(const QUuid& id) {
    const auto before = trackStates_.size();
    std::erase_if(trackStates_, [&](const auto& t) { return t->id == id; });
    if (trackStates_.size() != before)
        emit tracksChanged();
}

void AudioTrackControlsManager::playAll() {
    const bool anySolo =
        std::any_of(trackStates_.begin(), trackStates_.end(), [](const auto& t) { return t->isSolo(); });
    for (const auto& t : trackStates_) {
        if (anySolo) {
            if (t->isSolo())
                t->play(currentTime_);
            else
                t->pause();
        } else if (!t->isMuted()) {
            t->play(currentTime_);
        }
    }
    setPlaying(true);
}

void AudioTrackControlsManager::pauseAll() {
    for (const auto& t : trackStates_)
        t->pause();
    setPlaying(false);
}

void AudioTrackControlsManager::seekAll(double time) {
    currentTime_ = time;
    for (const auto& t : trackStates_)
        t->seek(time);
    emit currentTimeChanged(time);
}

void AudioTrackControlsManager::togglePlayback() {
    if (isPlaying_)
        pauseAll();
    else
        playAll();
}

void AudioTrackControlsManager::toggleSolo(const QUuid& id) {
    AudioTrackState* t = track(id);
    if (!t)
        return;
    t->toggleSolo();
    if (isPlaying_) {
        pauseAll();
        playAll();
    }
}

void AudioTrackControlsManager::toggleMute(const QUuid& id) {
    if (AudioTrackState* t = track(id))
        t->toggleMute();
}

void AudioTrackControlsManager::setVolume(const QUuid& id, double volume) {
    if (AudioTrackState* t = track(id))
        t->setVolume(volume);
}

void AudioTrackControlsManager::setPlaying(bool playing) {
    if (playing == isPlaying_)
        return;
    isPlaying_ = playing;
    emit isPlayingChanged(playing);
}

} // namespace tavrello
