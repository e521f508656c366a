#include "media/MediaPreviewPlayer.h"

#include "export/VideoFrameReader.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QResizeEvent>
#include <QSlider>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QtConcurrentRun>

namespace tavrello {

namespace {

// The first frame of a movie, upright; null when it cannot be decoded.
QImage firstFrameOf(const QString& path) {
    VideoFrameReader reader;
    if (!reader.open(path, 1))
        return {};
    return reader.frameAt(0.0).value_or(QImage());
}

// The first frame of the movie, shown where the video will play until it first plays: a
// player that has not played yet shows no picture, which left the preview black.
class FirstFrameView : public QLabel {
public:
    explicit FirstFrameView(const QString& path, QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("video-preview-first-frame"));
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        setMinimumSize(1, 1);
        // Decoded on a worker thread: a long movie's first frame may take a moment.
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
            frame_ = watcher->result();
            watcher->deleteLater();
            setProperty("loaded", true);
            showFrame();
        });
        watcher->setFuture(QtConcurrent::run(firstFrameOf, path));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        showFrame();
    }

private:
    void showFrame() {
        if (!frame_.isNull())
            setPixmap(
                QPixmap::fromImage(frame_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    QImage frame_;
};

// The video picture with a play/pause button and a position slider of its own: they drive
// the same player as the browser's buttons without touching the browser's play flag. Until
// the player first plays, the movie's first frame stands in for the picture.
class PreviewVideoView : public QWidget {
public:
    PreviewVideoView(QMediaPlayer* player, QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* pictures = new QStackedLayout;
        auto* video = new QVideoWidget(this);
        video->setObjectName(QStringLiteral("video-preview-surface"));
        const QUrl source = player->source();
        if (source.isLocalFile() && player->playbackState() != QMediaPlayer::PlayingState)
            pictures->addWidget(new FirstFrameView(source.toLocalFile(), this));
        pictures->addWidget(video);
        column->addLayout(pictures, 1);
        player->setVideoOutput(video);
        connect(player, &QMediaPlayer::playbackStateChanged, this,
                [pictures, video](QMediaPlayer::PlaybackState state) {
                    if (state == QMediaPlayer::PlayingState)
                        pictures->setCurrentWidget(video);
                });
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
