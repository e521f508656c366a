#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

namespace tavrello {

// The player behind the media browser's preview of one video, camera recording or audio
// file: made for the file without starting, played, paused and put back to the start; it
// says when playback reached the end. Lives on the UI thread.
class MediaPreviewPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaPreviewPlayer() override = default;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekToStart() = 0;
    // The picture of a video with the player's own transport controls, owned by parent;
    // nothing for a player without pictures.
    virtual QWidget* createVideoView(QWidget* parent) = 0;

signals:
    void playedToEnd();
};

// Makes the preview player of a file. The default plays through Qt Multimedia; tests hand in
// fakes.
using MediaPreviewPlayerFactory = std::function<std::unique_ptr<MediaPreviewPlayer>(const QUrl& url)>;
MediaPreviewPlayerFactory qtMediaPreviewPlayerFactory();

} // namespace tavrello
