#include "AudioPlayer.h"

#include "QtAudioPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <algorithm>
#include <cmath>

namespace tavrello {

Q_LOGGING_CATEGORY(lcAudioPlayer, "com.app.Tavrello.AudioPlayer")

float AudioPlayer::clampedVolume(double volume) {
    if (!(volume > 0.0))
        return 0.0f;
    return volume >= 1.0 ? 1.0f : float(volume);
}

QtAudioPlayer::QtAudioPlayer(const QUrl& url, QObject* parent) : AudioPlayer(parent) {
    reportTimer_.setInterval(timeReportIntervalMs);
    connect(&reportTimer_, &QTimer::timeout, this, [this] { emit timeReported(position()); });
    if (!url.isLocalFile()) {
        // Project files name the files to play: nothing but a local file is opened.
        qCWarning(lcAudioPlayer).noquote()
            << "⚠️ Not a local audio file, not played: " + url.toDisplayString();
        status_ = Status::failed;
        return;
    }
    player_ = new QMediaPlayer(this);
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        output_ = new QAudioOutput(this);
        output_->setVolume(volume_);
        player_->setAudioOutput(output_);
    }
    // Queued onto this object's (the UI) thread whatever thread the backend reports on.
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &QtAudioPlayer::mediaStatusChanged,
            Qt::QueuedConnection);
    connect(
        player_, &QMediaPlayer::errorOccurred, this, [this] { setStatus(Status::failed); },
        Qt::QueuedConnection);
    player_->setSource(url);
}

QtAudioPlayer::~QtAudioPlayer() {
    reportTimer_.stop();
    if (player_)
        player_->stop();
}

void QtAudioPlayer::setStatus(Status status) {
    if (status == status_)
        return;
    status_ = status;
    emit statusChanged(status);
}

void QtAudioPlayer::mediaStatusChanged() {
    if (!player_)
        return;
    switch (player_->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::EndOfMedia:
        if (pendingPositionMs_) {
            player_->setPosition(*pendingPositionMs_);
            pendingPositionMs_.reset();
        }
        setStatus(Status::readyToPlay);
        break;
    case QMediaPlayer::InvalidMedia:
        setStatus(Status::failed);
        break;
    default:
        break;
    }
}

void QtAudioPlayer::play() {
    playing_ = true;
    if (player_)
        player_->play();
    if (!reportTimer_.isActive())
        reportTimer_.start();
}

void QtAudioPlayer::pause() {
    playing_ = false;
    reportTimer_.stop();
    if (player_)
        player_->pause();
}

void QtAudioPlayer::seek(MediaTime time) {
    const std::int64_t ms = std::max<std::int64_t>(0, time.valueIn(1000));
    if (!player_)
        return;
    if (status_ != Status::readyToPlay)
        pendingPositionMs_ = ms;
    player_->setPosition(ms);
}

void QtAudioPlayer::setVolume(float volume) {
    volume_ = clampedVolume(volume);
    if (output_)
        output_->setVolume(volume_);
}

double QtAudioPlayer::position() const {
    if (pendingPositionMs_)
        return double(*pendingPositionMs_) / 1000.0;
    return player_ ? double(player_->position()) / 1000.0 : 0.0;
}

AudioPlayerFactory qtAudioPlayerFactory() {
    return
        [](const QUrl& url) -> std::unique_ptr<AudioPlayer> { return std::make_unique<QtAudioPlayer>(url); };
}

} // namespace tavrello
