#include "DecodedAudioPlayer.h"

#include "export/CanvasAudioRenderer.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcDecodedPlayer, "com.app.Tavrello.AudioPlayer")

constexpr std::int64_t frameBytes = DecodedAudioPlayer::channels * std::int64_t(sizeof(std::int16_t));

std::int16_t toSample(float value) {
    if (std::isnan(value))
        return 0;
    return std::int16_t(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}
} // namespace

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
    // The sink is fed as it drains, more often than its short buffer empties.
    pumpTimer_.setTimerType(Qt::PreciseTimer);
    pumpTimer_.setInterval(pumpIntervalMs);
    connect(&pumpTimer_, &QTimer::timeout, this, &DecodedAudioPlayer::pump);
    decoding_ = new QFutureWatcher<Samples>(this);
    connect(decoding_, &QFutureWatcher<Samples>::finished, this, &DecodedAudioPlayer::decodeFinished);
    const QString path = url.toLocalFile();
    decoding_->setFuture(QtConcurrent::run([path]() -> Samples {
        AppError error;
        const auto sound = CanvasAudioRenderer::decodeFile(path, &error);
        if (!sound) {
            qCWarning(lcDecodedPlayer).noquote() << "⚠️ " + error.message;
            return nullptr;
        }
        auto interleaved = std::make_shared<std::vector<std::int16_t>>(sound->left.size() * channels);
        for (std::size_t i = 0; i < sound->left.size(); ++i) {
            (*interleaved)[2 * i] = toSample(sound->left[i]);
            (*interleaved)[2 * i + 1] = toSample(sound->right[i]);
        }
        return interleaved;
    }));
}

DecodedAudioPlayer::~DecodedAudioPlayer() {
    reportTimer_.stop();
    stopOutput();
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
    return samples_ ? std::int64_t(samples_->size()) / channels : 0;
}

double DecodedAudioPlayer::duration() const {
    return double(frameCount()) / sampleRate;
}

void DecodedAudioPlayer::startOutput() {
    if (outputRunning_)
        stopOutput();
    silentClock_.start();
    outputRunning_ = true;
    if (device_.isNull() || !samples_)
        return;
    if (!sink_) {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        sink_ = new QAudioSink(device_, format, this);
        sink_->setBufferSize(qsizetype(sampleRate * bufferMs / 1000 * frameBytes));
    }
    cursor_ = std::clamp<std::int64_t>(frame_, 0, frameCount());
    output_ = sink_->start();
    pump();
    pumpTimer_.start();
}

void DecodedAudioPlayer::stopOutput() {
    if (!outputRunning_)
        return;
    outputRunning_ = false;
    pumpTimer_.stop();
    output_ = nullptr;
    // Stopping drops what the sink still holds: a pause is silent at once.
    if (sink_)
        sink_->stop();
}

void DecodedAudioPlayer::pump() {
    if (!output_ || !samples_ || !sink_)
        return;
    // A feed held up for longer than the sink's buffer lasts (a busy UI thread, a loaded
    // machine) leaves the sink without sound for a while. What was due meanwhile is skipped
    // rather than played late: the sound stays on the clock, as the picture does.
    const std::int64_t held = std::max<qsizetype>(0, sink_->bufferSize() - sink_->bytesFree()) / frameBytes;
    const std::int64_t due = frame_ + silentClock_.nsecsElapsed() * sampleRate / 1000000000LL + held;
    if (cursor_ < due - lateFrames)
        cursor_ = std::min(due, frameCount());
    const std::int64_t frames = std::min<std::int64_t>(sink_->bytesFree() / frameBytes,
                                                       std::max<std::int64_t>(0, frameCount() - cursor_));
    if (frames <= 0)
        return;
    scratch_.resize(std::size_t(frames * channels));
    const std::int16_t* in = samples_->data() + cursor_ * channels;
    if (volume_ >= 1.0f)
        std::copy(in, in + frames * channels, scratch_.begin());
    else
        for (std::size_t i = 0; i < scratch_.size(); ++i)
            scratch_[i] = std::int16_t(std::lrint(float(in[i]) * volume_));
    const qint64 written =
        output_->write(reinterpret_cast<const char*>(scratch_.data()), frames * frameBytes);
    if (written > 0)
        cursor_ += written / frameBytes;
}

std::int64_t DecodedAudioPlayer::heardFrame() const {
    if (!playing_)
        return frame_;
    std::int64_t frame = 0;
    if (outputRunning_ && sink_ && sink_->state() != QAudio::StoppedState) {
        // What the feed handed over less what the sink still holds.
        const std::int64_t held =
            std::max<qsizetype>(0, sink_->bufferSize() - sink_->bytesFree()) / frameBytes;
        frame = std::max(frame_, cursor_ - held);
    } else {
        // No output (or the file still being read): the time played since the start.
        frame = frame_ + silentClock_.nsecsElapsed() * sampleRate / 1000000000LL;
    }
    return samples_ ? std::min(frame, std::max(frame_, frameCount())) : frame;
}

void DecodedAudioPlayer::play() {
    if (!playing_) {
        playing_ = true;
        // Clocked from now, also while the file is still being read or cannot be played.
        silentClock_.start();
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
    if (!playing_)
        return;
    silentClock_.start();
    if (samples_)
        startOutput(); // what the sink holds is dropped: the new place is heard next
}

void DecodedAudioPlayer::setVolume(float volume) {
    volume_ = clampedVolume(volume);
}

double DecodedAudioPlayer::position() const {
    return double(playing_ ? heardFrame() : frame_) / sampleRate;
}

} // namespace tavrello
