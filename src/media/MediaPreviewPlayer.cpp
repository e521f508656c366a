#include "media/MediaPreviewPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace tavrello {

namespace {

// The video picture with a play/pause button and a position slider of its own: they drive
// the same player as the browser's buttons without touching the browser's play flag.
class PreviewVideoView : public QWidget {
public:
    PreviewVideoView(QMediaPlayer* player, QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* video = new QVideoWidget(this);
        video->setObjectName(QStringLiteral("video-preview-surface"));
        column->addWidget(video, 1);
        player->setVideoOutput(video);
        auto* controls = new QHBoxLayout;
        auto* toggle = new QToolButton(this);
        toggle->setObjectName(QStringLiteral("video-preview-transport"));
        toggle->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        toggle->setAutoRaise(true);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("video-preview-position"));
        controls->addWidget(toggle);
        controls->addWidget(slider, 1);
        column->addLayout(controls);
        QPointer<QMediaPlayer> guard(player);
        connect(toggle, &QToolButton::clicked, this, [guard] {
            if (!guard)
                return;
            if (guard->playbackState() == QMediaPlayer::PlayingState)
                guard->pause();
            else
                guard->play();
        });
        connect(player, &QMediaPlayer::playbackStateChanged, toggle,
                [toggle](QMediaPlayer::PlaybackState state) {
                    toggle->setIcon(toggle->style()->standardIcon(
                        state == QMediaPlayer::PlayingState ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
                });
        connect(player, &QMediaPlayer::durationChanged, slider,
                [slider](qint64 duration) { slider->setRange(0, int(std::min<qint64>(duration, INT_MAX))); });
        connect(player, &QMediaPlayer::positionChanged, slider, [slider](qint64 position) {
            if (!slider->isSliderDown())
                slider->setValue(int(std::min<qint64>(position, INT_MAX)));
        });
        connect(slider, &QSlider::sliderMoved, this, [guard](int position) {
            if (guard)
                guard->setPosition(position);
        });
    }
};

class QtMediaPreviewPlayer final : public MediaPreviewPlayer {
public:
    explicit QtMediaPreviewPlayer(const QUrl& url) {
        player_ = new QMediaPlayer(this);
        // Without an output device the player stays silent but still runs.
        if (!QMediaDevices::audioOutputs().isEmpty()) {
            auto* output = new QAudioOutput(this);
            player_->setAudioOutput(output);
        }
        connect(
            player_, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia)
                    emit playedToEnd();
            },
            Qt::QueuedConnection);
        // Project files name the files previewed: nothing but a local file is opened.
        if (url.isLocalFile())
            player_->setSource(url);
    }
    ~QtMediaPreviewPlayer() override { player_->stop(); }

    void play() override { player_->play(); }
    void pause() override { player_->pause(); }
    void seekToStart() override { player_->setPosition(0); }
    QWidget* createVideoView(QWidget* parent) override { return new PreviewVideoView(player_, parent); }

private:
    QMediaPlayer* player_ = nullptr;
};

} // namespace

MediaPreviewPlayerFactory qtMediaPreviewPlayerFactory() {
    return [](const QUrl& url) -> std::unique_ptr<MediaPreviewPlayer> {
        return std::make_unique<QtMediaPreviewPlayer>(url);
    };
}

} // namespace tavrello
