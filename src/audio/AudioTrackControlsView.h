#pragma once

#include "AudioTrackControlsManager.h"

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace tavrello {

// Per-track controls of the editor's audio layers: play/pause all (the timeline), then one
// row per layer with solo, mute and a volume slider, or an empty state without layers. Every
// control changes the layer itself (AudioTrackControlsManager), and each row shows the
// layer's state as it is, whatever changed it (the layer rows, undo, a reopened file).
class AudioTrackControlsView : public QWidget {
    Q_OBJECT

public:
    explicit AudioTrackControlsView(AudioLayerManager* layers, QWidget* parent = nullptr);

    AudioTrackControlsManager& manager() { return *manager_; }
    void togglePlayAll();

private:
    struct Row {
        QUuid id;
        QLabel* name = nullptr;
        QToolButton* solo = nullptr;
        QToolButton* mute = nullptr;
        QSlider* volume = nullptr;
        QLabel* percent = nullptr;
    };

    // The layers changed: rows are made again when layers came or went (or moved), else
    // only their state is shown anew, so that a slider being dragged stays under the pointer.
    void followTracks();
    void rebuild();
    void syncRow(const Row& row) const;
    void syncPlaying(bool playing);

    AudioTrackControlsManager* manager_ = nullptr;
    QToolButton* playAll_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<Row> rowWidgets_;
};

} // namespace tavrello
