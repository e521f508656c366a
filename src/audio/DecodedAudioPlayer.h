#pragma once

#include "AudioPlayer.h"
#include "SoundStream.h"
#include "export/DecodedAudio.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrello {

// AudioPlayer of one local file, decoded once off the UI thread exactly as the export's mix
// reads it (CanvasAudioRenderer::decodeFile: 48 kHz stereo, a mono file at full level on both
// sides, the one copy every reader of the file shares), then played from memory through a stream of
// its own to the sound server (SoundStream), which asks for sound on a thread of its own, so that a busy
// UI thread (a dialog opening, a long waveform being drawn, an accessibility client) never leaves it
// without sound. The player knows which sample is being heard, so a play starts at once where it is told
// and stays on the animation clock, and what it plays at volume v is what the export mixes at v. Without a
// sound server it is silent but clocked: position follows the time played.
class DecodedAudioPlayer final : public AudioPlayer {
    Q_OBJECT

public:
    static constexpr int sampleRate = DecodedAudio::sampleRate;
    static constexpr int channels = DecodedAudio::channels;

    explicit DecodedAudioPlayer(const QUrl& url, QObject* parent = nullptr);
    ~DecodedAudioPlayer() override;

    void play() override;
    void pause() override;
    void seek(MediaTime time) override;
    void setVolume(float volume) override;
    float volume() const override { return volume_; }
    bool isPlaying() const override { return playing_; }
    double position() const override;
    Status status() const override { return status_; }
    // Whether a sound server answers the player now and has an output to play on.
    bool hasAudioOutput() const { return output_ && output_->hasOutput(); }
    // Seconds of sound in the file, once decoded.
    double duration() const;

    using Samples = std::shared_ptr<const DecodedAudio>;

private:
    void setStatus(Status status);
    void decodeFinished();
    void startOutput();
    void stopOutput();
    std::int64_t frameCount() const;
    std::int64_t heardFrame() const;

    // Made with the player, so that a play never waits for one; nullptr without a sound server.
    std::unique_ptr<SoundStream> output_;
    QFutureWatcher<Samples>* decoding_ = nullptr;
    Samples samples_;
    QTimer reportTimer_;
    QElapsedTimer silentClock_;
    // The frame play starts from; while paused, the position.
    std::int64_t frame_ = 0;
    // Counts plays and seeks, so that what the stream says of an earlier one is not taken.
    std::uint64_t play_ = 0;
    // The latest frame said to be heard in this play.
    mutable std::int64_t heard_ = 0;
    float volume_ = 1.0f;
    bool playing_ = false;
    bool outputRunning_ = false;
    Status status_ = Status::unknown;
};

} // namespace tavrello
