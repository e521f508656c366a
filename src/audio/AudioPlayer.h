#pragma once

#include "export/MediaTime.h"

#include <QObject>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

namespace tavrello {

// One audio file's player: exact seeks, play, pause, volume and a time report every 0.01 s
// while it plays. Lives on the UI thread and reports there.
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    enum class Status { unknown, readyToPlay, failed };
    static constexpr int timeReportIntervalMs = 10;

    using QObject::QObject;
    ~AudioPlayer() override = default;

    virtual void play() = 0;
    virtual void pause() = 0;
    // Positions the player exactly at the time (units of 1/600 s, no tolerance either side);
    // a playing player
    // goes on from there.
    virtual void seek(MediaTime time) = 0;
    // 0 … 1; other values are clamped, a value that is not a number is 0.
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    virtual bool isPlaying() const = 0;
    // Seconds into the file of the sound being heard now (not merely handed to the output),
    // so that whoever keeps the player on a clock compares like with like.
    virtual double position() const = 0;
    virtual Status status() const = 0;

    static float clampedVolume(double volume);

signals:
    void timeReported(double seconds);
    void statusChanged(tavrello::AudioPlayer::Status status);
};

// Makes the player of one file. The default (DecodedAudioPlayer) decodes the file as the
// export's mix does and plays it through a stream to the sound server; tests hand in fakes.
using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>(const QUrl& url)>;
AudioPlayerFactory qtAudioPlayerFactory();

} // namespace tavrello
