#pragma once

#include "AudioTrackControlsManager.h"

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace tavrello {

// Per-track controls: play/pause all, then one row per audio asset with solo, mute and a
// volume slider. Follows its parent's current time and playing flag after it is shown
// (setCurrentTime, setPlaying) and reports its own playing changes (playingChanged).
class AudioTrackControlsView : public QWidget {
    Q_OBJECT

public:
    AudioTrackControlsView(const std::vector<MediaAsset>& assets,
                           AudioPlayerFactory factory = qtAudioPlayerFactory(), QWidget* parent = nullptr);

    AudioTrackControlsManager& manager() { return *manager_; }
    // The parent's current time changed.
    void setCurrentTime(double time);
    // The parent's playing flag changed.
    void setPlaying(bool playing);
    void togglePlayAll();

signals:
    void playingChanged(bool playing);

private:
    void rebuild();

    AudioTrackControlsManager* manager_ = nullptr;
    QToolButton* playAll_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

} // namespace tavrello
