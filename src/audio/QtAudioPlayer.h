#pragma once

#include "AudioPlayer.h"

#include <QTimer>
#include <optional>

class QMediaPlayer;
class QAudioOutput;

namespace tavrello {

// AudioPlayer over QMediaPlayer. Only local files are given to the media player; anything
// else fails at once. An audio output is attached only when the system has one: without it
// the player stays silent, and the time reports and states still follow play and pause.
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT

public:
    explicit QtAudioPlayer(const QUrl& url, QObject* parent = nullptr);
    ~QtAudioPlayer() override;

    void play() override;
    void pause() override;
    void seek(MediaTime time) override;
    void setVolume(float volume) override;
    float volume() const override { return volume_; }
    bool isPlaying() const override { return playing_; }
    double position() const override;
    Status status() const override { return status_; }
    bool hasAudioOutput() const { return output_ != nullptr; }

private:
    void setStatus(Status status);
    void mediaStatusChanged();

    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    QTimer reportTimer_;
    float volume_ = 1.0f;
    bool playing_ = false;
    Status status_ = Status::unknown;
    // A seek asked for before the media is loaded, applied once it is.
    std::optional<std::int64_t> pendingPositionMs_;
};

} // namespace tavrello
