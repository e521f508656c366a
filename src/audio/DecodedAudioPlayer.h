#pragma once

#include "AudioPlayer.h"
#include "export/DecodedAudio.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrello {

// AudioPlayer of one local file, decoded once off the UI thread exactly as the export's mix
// reads it (CanvasAudioRenderer::decodeFile: 48 kHz stereo, a mono file at full level on both
// sides, the one copy every reader of the file shares), then played from memory through a QAudioSink
// (PulseAudio) with a short buffer. The sink lives on a feed thread of the player's own and is fed there, so
// that a busy UI thread (a dialog opening, a long waveform being drawn, an accessibility client) never leaves
// it without sound. The player knows which sample is being heard, so a play starts at once where it is told
// and stays on the animation clock, and what it plays at volume v is what the export mixes at v. Without an
// audio output it is silent but clocked: position follows the time played.
class DecodedAudioPlayer final : public AudioPlayer {
    Q_OBJECT

public:
    static constexpr int sampleRate = DecodedAudio::sampleRate;
    static constexpr int channels = DecodedAudio::channels;
    // What the sink holds ahead of what is heard: a pause or a seek drops it, so it delays
    // only a change of volume. It covers several of the feed thread's turns, each of which can
    // wait a scheduler slice for a core on a loaded machine.
    static constexpr int bufferMs = 200;
    static constexpr int pumpIntervalMs = 5;
    // How far the feed may fall behind the clock before what it missed is skipped.
    static constexpr std::int64_t lateFrames = sampleRate / 40; // 25 ms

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
    bool hasAudioOutput() const { return !device_.isNull(); }
    // Seconds of sound in the file, once decoded.
    double duration() const;

    using Samples = std::shared_ptr<const DecodedAudio>;
    class Feed;

private:
    void setStatus(Status status);
    void decodeFinished();
    void startOutput();
    void stopOutput();
    std::int64_t frameCount() const;
    std::int64_t heardFrame() const;

    QAudioDevice device_;
    // The feed lives on feedThread_ (started with the first play), owns the sink there and
    // tells which frame is heard; the UI thread only sends it orders.
    QThread feedThread_;
    Feed* feed_ = nullptr;
    QFutureWatcher<Samples>* decoding_ = nullptr;
    Samples samples_;
    QTimer reportTimer_;
    QElapsedTimer silentClock_;
    // The frame play starts from; while paused, the position.
    std::int64_t frame_ = 0;
    // Counts plays and seeks, so that what the feed says of an earlier one is not taken.
    std::uint64_t play_ = 0;
    // The latest frame said to be heard in this play.
    mutable std::int64_t heard_ = 0;
    float volume_ = 1.0f;
    bool playing_ = false;
    bool outputRunning_ = false;
    Status status_ = Status::unknown;
};

} // namespace tavrello
