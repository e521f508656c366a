#pragma once

#include "AudioLaneGeometry.h"
#include "AudioLayerManager.h"
#include "Waveform.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavrello {

// The "Audio Layers" section: a header with the number of layers, then one row per layer of
// the editor's AudioLayerManager (visibility, mute, name, duration, delete) with, for a
// visible layer, a 40-point lane showing where the layer lies, its waveform and the
// playhead. It ties the manager to the clock: every change of the clock's time seeks the
// manager, every change of the playing flag plays or pauses it.
class AudioLayerTimelineView : public QWidget {
    Q_OBJECT

public:
    AudioLayerTimelineView(AudioLayerManager& manager, AnimationController& controller, double scale,
                           double offset, QWidget* parent = nullptr);

    void setScale(double scale);
    void setOffset(double offset);
    AudioLaneMapping mapping() const;
    const std::optional<QUuid>& selectedLayerId() const { return selectedLayerId_; }
    bool showingLayerControls() const { return showingLayerControls_; }
    QString headerCountText() const;

    // The block of a layer in a lane of the width: x and width, at least 2 points wide;
    // nothing when the mapping places nothing.
    static std::optional<QRectF> blockRect(const AudioLayer& layer, const AudioLaneMapping& mapping,
                                           double width);
    // The layer's waveform in its 40-point lane of the width, from the peaks of its file
    // (which last duration seconds): a bar 1 point wide every 2 points of the layer's block
    // inside the lane, centred on the lane's middle, as tall as the loudest peak of the
    // file's time under it (a peak of 1 fills the block's 36 points). The file's time f lies
    // at the timeline time startTime + f, up to the layer's duration. A silent stretch has
    // no bar; nothing when the mapping or the peaks place nothing.
    static std::vector<QRectF> waveformBars(const AudioLayer& layer, const std::vector<float>& peaks,
                                            double duration, const AudioLaneMapping& mapping, double width);
    // The peaks read from a layer's file, once read (with an error when it could not be).
    const WaveformResult* waveformOf(const QUrl& url) const;

    void toggleSelection(const QUuid& id);
    // A button of the screen that places the view, in the header before the chevron (the
    // view takes it).
    void addHeaderButton(QWidget* button);

    // The delete button's action; without one the layer is removed from the manager only.
    std::function<void(const AudioLayer&)> onRemoveLayer;

private:
    void rebuild();
    void refreshLanes();
    // Reads the file's peaks on a worker thread, once per file.
    void loadWaveform(const QUrl& url);

    QPointer<AudioLayerManager> manager_;
    QPointer<AnimationController> controller_;
    double scale_;
    double offset_;
    std::optional<QUuid> selectedLayerId_;
    bool showingLayerControls_ = false;
    // By local file path: the peaks read, and the reads still running.
    std::map<QString, WaveformResult> waveforms_;
    std::map<QString, WaveformLoader*> waveformLoaders_;

    QHBoxLayout* headerRow_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QToolButton* chevron_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

} // namespace tavrello
