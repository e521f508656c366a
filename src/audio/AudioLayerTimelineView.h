#pragma once

#include "AudioLaneGeometry.h"
#include "AudioLayerManager.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavrello {

// The "Audio Layers" section: a header with the number of layers, then one row per layer of
// the editor's AudioLayerManager (visibility, mute, name, duration, delete) with, for a
// visible layer, a 40-point lane showing where the layer lies and the playhead. It ties the
// manager to the clock: every change of the clock's time seeks the manager, every change of
// the playing flag plays or pauses it.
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

    // Bar heights of the placeholder pattern of a layer: fixed per layer and bar, so the
    // pattern stays the same from one redraw to the next.
    static double barHeight(const QUuid& layerId, int index);
    // The block of a layer in a lane of the width: x and width, at least 2 points wide;
    // nothing when the mapping places nothing.
    static std::optional<QRectF> blockRect(const AudioLayer& layer, const AudioLaneMapping& mapping,
                                           double width);
    static int barCount(double blockWidth);

    void toggleSelection(const QUuid& id);

    // The delete button's action; without one the layer is removed from the manager only.
    std::function<void(const AudioLayer&)> onRemoveLayer;

private:
    void rebuild();
    void refreshLanes();

    QPointer<AudioLayerManager> manager_;
    QPointer<AnimationController> controller_;
    double scale_;
    double offset_;
    std::optional<QUuid> selectedLayerId_;
    bool showingLayerControls_ = false;

    QLabel* countLabel_ = nullptr;
    QToolButton* chevron_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

} // namespace tavrello
