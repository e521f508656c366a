#pragma once

#include "AudioPlayer.h"
#include "document/MediaAsset.h"

#include <QObject>
#include <QUuid>
#include <memory>
#include <vector>

namespace tavrello {

// One playable file of the track controls: its own player, a volume, mute and solo.
class AudioTrackState : public QObject {
    Q_OBJECT

public:
    AudioTrackState(const QUuid& id, QString name, QUrl url, const AudioPlayerFactory& factory,
                    QObject* parent = nullptr);
    // Stops the player before letting it go.
    ~AudioTrackState() override;

    const QUuid id;
    const QString name;
    const QUrl url;

    double volume() const { return volume_; }
    bool isMuted() const { return isMuted_; }
    bool isSolo() const { return isSolo_; }
    AudioPlayer* player() const { return player_.get(); }

    void play(double time);
    void pause();
    void seek(double time);
    // Stores the volume, clamped to 0 … 1, and applies it unless muted.
    void setVolume(double volume);
    void updateVolume();
    void toggleMute();
    void toggleSolo();

signals:
    void changed();

private:
    std::unique_ptr<AudioPlayer> player_;
    double volume_ = 1.0;
    bool isMuted_ = false;
    bool isSolo_ = false;
};

// Several files played side by side with one start time and playing flag; starting them
// follows the solo rule (when any track is solo only solo tracks play).
class AudioTrackControlsManager : public QObject {
    Q_OBJECT

public:
    explicit AudioTrackControlsManager(AudioPlayerFactory factory = qtAudioPlayerFactory(),
                                       QObject* parent = nullptr);

    const std::vector<std::shared_ptr<AudioTrackState>>& trackStates() const { return trackStates_; }
    AudioTrackState* track(const QUuid& id) const;
    double currentTime() const { return currentTime_; }
    bool isPlaying() const { return isPlaying_; }

    void addTrack(const MediaAsset& asset);
    void removeTrack(const QUuid& id);
    void playAll();
    void pauseAll();
    void seekAll(double time);
    void togglePlayback();
    void toggleSolo(const QUuid& id);
    void toggleMute(const QUuid& id);
    void setVolume(const QUuid& id, double volume);

signals:
    void tracksChanged();
    void isPlayingChanged(bool playing);
    void currentTimeChanged(double time);

private:
    void setPlaying(bool playing);

    AudioPlayerFactory factory_;
    std::vector<std::shared_ptr<AudioTrackState>> trackStates_;
    double currentTime_ = 0.0;
    bool isPlaying_ = false;
};

} // namespace tavrello
