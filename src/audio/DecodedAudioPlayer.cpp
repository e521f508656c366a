#include "DecodedAudioPlayer.h"

#include "export/CanvasAudioRenderer.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <pthread.h>
#include <sched.h>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcDecodedPlayer, "com.app.Tavrello.AudioPlayer")

constexpr std::int64_t frameBytes = DecodedAudioPlayer::channels * std::int64_t(sizeof(std::int16_t));

std::int64_t monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// The sink and what feeds it, on the player's feed thread: orders arrive as queued calls, and
// after each feed it leaves, under a lock, which frame the sink was playing at that moment.
class DecodedAudioPlayer::Feed final : public QObject {
public:
    struct Heard {
        std::uint64_t play = 0;   // the play it belongs to
        bool sounding = false;    // false until the sink runs, or once it failed
        std::int64_t frame = 0;   // heard at `at`
        std::int64_t written = 0; // the end of what the sink was given
        std::int64_t at = 0;      // monotonic nanoseconds
    };

    explicit Feed(QAudioDevice device) : device_(std::move(device)) {}

    std::atomic<float> volume{1.0f};

    Heard heard() const {
        const std::lock_guard lock(mutex_);
        return heard_;
    }

    // orderedAt: when the play was asked for, which the sound's clock counts from, however long
    // the sink takes to start.
    void start(Samples samples, std::int64_t frame, std::uint64_t play, std::int64_t orderedAt) {
        stop();
        samples_ = std::move(samples);
        play_ = play;
        start_ = frame;
        orderedAt_ = orderedAt;
        if (!samples_)
            return;
        if (!sink_) {
            // Where the system allows it (a user with a real-time allowance, as audio groups
            // have), the feed runs before ordinary work, as sound servers' own threads do: a
            // loaded machine then never keeps it from the core it needs for a moment every 5 ms.
            // Elsewhere it stays an ordinary thread, covered by the sink's buffer.
            sched_param priority{};
            priority.sched_priority = sched_get_priority_min(SCHED_RR);
            pthread_setschedparam(pthread_self(), SCHED_RR, &priority);
            QAudioFormat format;
            format.setSampleRate(sampleRate);
            format.setChannelCount(channels);
            format.setSampleFormat(QAudioFormat::Int16);
            sink_ = new QAudioSink(device_, format, this);
            sink_->setBufferSize(qsizetype(sampleRate * bufferMs / 1000 * frameBytes));
            // The sink is fed as it drains, more often than its buffer empties.
            timer_ = new QTimer(this);
            timer_->setTimerType(Qt::PreciseTimer);
            timer_->setInterval(pumpIntervalMs);
            connect(timer_, &QTimer::timeout, this, &Feed::pump);
        }
        cursor_ = std::clamp<std::int64_t>(frame, 0, frames());
        output_ = sink_->start();
        pump();
        timer_->start();
        if (!output_) // a sink that would not start: the player runs on its silent clock
            publish();
    }

    void stop() {
        if (timer_)
            timer_->stop();
        output_ = nullptr;
        // Stopping drops what the sink still holds: a pause is silent at once.
        if (sink_)
            sink_->stop();
        const std::lock_guard lock(mutex_);
        heard_.sounding = false;
    }

private:
    std::int64_t frames() const { return samples_ ? samples_->frameCount() : 0; }

    // Writes what the sink has room for, from the cursor, at the volume.
    void pump() {
        if (!output_ || !samples_ || !sink_)
            return;
        // A feed held up for longer than the sink's buffer lasts leaves the sink without sound
        // for a while. What was due meanwhile is skipped rather than played late: the sound
        // stays on the clock, as the picture does. Only a sink that ran dry is behind: one
        // that still holds sound plays on its own clock (which a sound card keeps, a little off
        // the system's), and the place heard is read from it.
        const std::int64_t heldBefore = held();
        const std::int64_t due =
            start_ + (monotonicNanoseconds() - orderedAt_) * sampleRate / 1000000000LL + heldBefore;
        if (heldBefore == 0 && cursor_ < due - lateFrames)
            cursor_ = std::min(due, frames());
        const std::int64_t count = std::min<std::int64_t>(sink_->bytesFree() / frameBytes,
                                                          std::max<std::int64_t>(0, frames() - cursor_));
        if (count > 0) {
            scratch_.resize(std::size_t(count * channels));
            samples_->read(cursor_, count, scratch_.data());
            const float gain = volume.load(std::memory_order_relaxed);
            if (gain < 1.0f)
                for (std::int16_t& sample : scratch_)
                    sample = std::int16_t(std::lrint(float(sample) * gain));
            const qint64 written =
                output_->write(reinterpret_cast<const char*>(scratch_.data()), count * frameBytes);
            if (written > 0)
                cursor_ += written / frameBytes;
        }
        publish();
    }

    // What the feed handed over less what the sink still holds is what is heard now.
    void publish() {
        const bool sounding = output_ && sink_->state() != QAudio::StoppedState;
        const Heard now{play_, sounding, std::max(start_, cursor_ - held()), cursor_, monotonicNanoseconds()};
        const std::lock_guard lock(mutex_);
        heard_ = now;
    }

    std::int64_t held() const {
        return std::max<qsizetype>(0, sink_->bufferSize() - sink_->bytesFree()) / frameBytes;
    }

    QAudioDevice device_;
    QAudioSink* sink_ = nullptr;
    QIODevice* output_ = nullptr;
    QTimer* timer_ = nullptr;
    Samples samples_;
    std::uint64_t play_ = 0;
    std::int64_t start_ = 0;     // the frame this play started from
    std::int64_t cursor_ = 0;    // the next frame written to the sink
    std::int64_t orderedAt_ = 0; // when the play was asked for (monotonic nanoseconds)
    std::vector<std::int16_t> scratch_;
    mutable std::mutex mutex_;
    Heard heard_;
};

DecodedAudioPlayer::DecodedAudioPlayer(const QUrl& url, QObject* parent) : AudioPlayer(parent) {
    reportTimer_.setInterval(timeReportIntervalMs);
    connect(&reportTimer_, &QTimer::timeout, this, [this] { emit timeReported(position()); });
    if (!url.isLocalFile()) {
        // Project files name the files to play: nothing but a local file is opened.
        qCWarning(lcDecodedPlayer).noquote()
            << "⚠️ Not a local audio file, not played: " + url.toDisplayString();
        status_ = Status::failed;
        return;
    }
    device_ = QMediaDevices::defaultAudioOutput();
    decoding_ = new QFutureWatcher<Samples>(this);
    connect(decoding_, &QFutureWatcher<Samples>::finished, this, &DecodedAudioPlayer::decodeFinished);
    const QString path = url.toLocalFile();
    decoding_->setFuture(QtConcurrent::run([path]() -> Samples {
        AppError error;
        Samples sound = CanvasAudioRenderer::decodeFile(path, &error);
        if (!sound)
            qCWarning(lcDecodedPlayer).noquote() << "⚠️ " + error.message;
        return sound;
    }));
}

DecodedAudioPlayer::~DecodedAudioPlayer() {
    reportTimer_.stop();
    if (feed_) {
        // The sink goes on the thread it lives on, before that thread ends.
        QMetaObject::invokeMethod(
            feed_, [feed = feed_] { delete feed; }, Qt::BlockingQueuedConnection);
        feedThread_.quit();
        feedThread_.wait();
    }
}

void DecodedAudioPlayer::setStatus(Status status) {
    if (status == status_)
        return;
    status_ = status;
    emit statusChanged(status);
}

void DecodedAudioPlayer::decodeFinished() {
    samples_ = decoding_->result();
    decoding_->deleteLater();
    decoding_ = nullptr;
    if (!samples_) {
        setStatus(Status::failed);
        return;
    }
    setStatus(Status::readyToPlay);
    // A play asked for while the file was read starts now, where the clock has got to.
    if (playing_) {
        frame_ = heardFrame();
        startOutput();
    }
}

std::int64_t DecodedAudioPlayer::frameCount() const {
    return samples_ ? samples_->frameCount() : 0;
}

double DecodedAudioPlayer::duration() const {
    return double(frameCount()) / sampleRate;
}

void DecodedAudioPlayer::startOutput() {
    silentClock_.start();
    outputRunning_ = true;
    ++play_;
    heard_ = frame_;
    if (device_.isNull() || !samples_)
        return;
    if (!feed_) {
        feedThread_.setObjectName(QStringLiteral("Audio feed"));
        feed_ = new Feed(device_);
        feed_->moveToThread(&feedThread_);
        feedThread_.start();
    }
    feed_->volume.store(volume_);
    QMetaObject::invokeMethod(feed_,
                              [feed = feed_, samples = samples_, frame = frame_, play = play_,
                               at = monotonicNanoseconds()] { feed->start(samples, frame, play, at); });
}

void DecodedAudioPlayer::stopOutput() {
    if (!outputRunning_)
        return;
    outputRunning_ = false;
    if (feed_)
        QMetaObject::invokeMethod(feed_, [feed = feed_] { feed->stop(); });
}

std::int64_t DecodedAudioPlayer::heardFrame() const {
    if (!playing_)
        return frame_;
    std::int64_t frame = 0;
    const Feed::Heard heard = feed_ ? feed_->heard() : Feed::Heard{};
    if (outputRunning_ && heard.play == play_ && heard.sounding) {
        // Where the feed last saw the sink, moved on by the time since, up to what it was given.
        const std::int64_t since = std::max<std::int64_t>(0, monotonicNanoseconds() - heard.at);
        frame = std::min<std::int64_t>(heard.frame + since * sampleRate / 1000000000LL, heard.written);
    } else {
        // No output, the file still being read, a sink still starting (the feed then starts
        // the sound where this clock has got to) or one that failed: the time played since
        // the start.
        frame = frame_ + silentClock_.nsecsElapsed() * sampleRate / 1000000000LL;
    }
    // The feed's view of what the sink holds moves in steps: what is heard never goes back.
    heard_ = std::max({heard_, frame_, frame});
    return samples_ ? std::min(heard_, std::max(frame_, frameCount())) : heard_;
}

void DecodedAudioPlayer::play() {
    if (!playing_) {
        playing_ = true;
        // Clocked from now, also while the file is still being read or cannot be played.
        silentClock_.start();
        heard_ = frame_;
        if (samples_)
            startOutput();
    }
    if (!reportTimer_.isActive())
        reportTimer_.start();
}

void DecodedAudioPlayer::pause() {
    if (playing_)
        frame_ = heardFrame();
    playing_ = false;
    reportTimer_.stop();
    stopOutput();
}

void DecodedAudioPlayer::seek(MediaTime time) {
    frame_ = std::max<std::int64_t>(0, time.valueIn(sampleRate));
    heard_ = frame_;
    if (!playing_)
        return;
    silentClock_.start();
    if (samples_)
        startOutput(); // what the sink holds is dropped: the new place is heard next
}

void DecodedAudioPlayer::setVolume(float volume) {
    volume_ = clampedVolume(volume);
    if (feed_)
        feed_->volume.store(volume_);
}

double DecodedAudioPlayer::position() const {
    return double(playing_ ? heardFrame() : frame_) / sampleRate;
}

} // namespace tavrello
