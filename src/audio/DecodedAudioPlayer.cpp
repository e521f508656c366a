#include "DecodedAudioPlayer.h"

#include "export/CanvasAudioRenderer.h"

#include <QLoggingCategory>
#include <QtConcurrentRun>
#include <algorithm>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcDecodedPlayer, "com.app.Tavrello.AudioPlayer")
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
    output_ = SoundStream::open(url.fileName());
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
    if (!output_ || !samples_)
        return;
    output_->setVolume(volume_);
    output_->start(samples_, frame_, play_, SoundStream::monotonicNanoseconds());
}

void DecodedAudioPlayer::stopOutput() {
    if (!outputRunning_)
        return;
    outputRunning_ = false;
    if (output_)
        output_->stop();
}

std::int64_t DecodedAudioPlayer::heardFrame() const {
    if (!playing_)
        return frame_;
    std::int64_t frame = 0;
    const SoundStream::Heard heard = output_ ? output_->heard() : SoundStream::Heard{};
    if (outputRunning_ && heard.play == play_ && heard.sounding) {
        // Where the server was last heard at, moved on by the time since, up to what it was given.
        const std::int64_t since = std::max<std::int64_t>(0, SoundStream::monotonicNanoseconds() - heard.at);
        frame = std::min<std::int64_t>(heard.frame + since * sampleRate / 1000000000LL, heard.written);
    } else {
        // No output, the file still being read, a stream still starting (it then starts the
        // sound where this clock has got to) or one that failed: the time played since the
        // start.
        frame = frame_ + silentClock_.nsecsElapsed() * sampleRate / 1000000000LL;
    }
    // The server's reports of what it holds move in steps: what is heard never goes back.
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
        startOutput(); // what the server holds is dropped: the new place is heard next
}

void DecodedAudioPlayer::setVolume(float volume) {
    volume_ = clampedVolume(volume);
    if (output_)
        output_->setVolume(volume_);
}

double DecodedAudioPlayer::position() const {
    return double(playing_ ? heardFrame() : frame_) / sampleRate;
}

} // namespace tavrello
