#pragma once

#include "KeyframeEditorModel.h"
#include "TimelineGeometry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

namespace tavrello {

class KeyframeEditorView;

// What the panel drives of the audio layers' player, when the editor has one.
struct TimelineAudioTransport {
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void(double)> seek;
};

// The resizable timeline panel below the canvas: a drag handle for its height, play/pause
// and reset, the current time and the editable duration, the audio-tracks section when
// the project has audio layers, and the keyframe editor of the selected element.
//
// The editor owns the state: it hands the panel its selected element (setSelectedElement,
// on every change) and stores what the panel writes back (selectedElementWritten: an
// animated value, to be applied without an undo step or a change mark), the height
// (timelineHeightChanged) and the playing flag (playingChanged).
class TimelineViewPanel : public QWidget {
    Q_OBJECT

public:
    explicit TimelineViewPanel(AnimationController& controller, QWidget* parent = nullptr);
    ~TimelineViewPanel() override;

    KeyframeEditorModel& keyframeEditor() { return *editorModel_; }
    KeyframeEditorView* keyframeEditorView() const { return editorView_; }

    void setSelectedElement(const std::optional<CanvasElement>& element);
    const std::optional<CanvasElement>& selectedElement() const { return editorModel_->selectedElement(); }

    // The editor's audio layers (only their number is shown here) and the player that
    // play, pause and reset drive along with the clock.
    void setAudioLayerCount(int count);
    void setAudioTransport(std::optional<TimelineAudioTransport> transport);
    // The audio layers' lane view, placed in the audio section in place of the section's own
    // heading (the panel owns it then).
    void setAudioLayersView(QWidget* view);
    // What the keyframe editor shows above the end of its first lane: its toolbar, the ruler
    // and the lane.
    static constexpr double keyframeLanesReach = 130;
    // The most of the editor's height the panel takes by itself to show the audio section.
    static constexpr double maxShareForAudio = 0.5;
    // The height at which the audio section and the keyframe lanes below it are in view.
    double heightShowingAudio() const;

    double timelineHeight() const { return timelineHeight_; }
    void setTimelineHeight(double height);
    bool isPlaying() const { return isPlaying_; }
    const TimelinePanelLimits& limits() const { return limits_; }

    void togglePlayback();
    void resetPlayback();
    // Applies a duration text: a finite number above 0 in C-locale syntax; anything else
    // is refused (false) and the duration shown again.
    bool applyDurationText(const QString& text);
    QString accessibilityDescription() const;
    static QString audioTrackCountText(int count);

signals:
    void selectedElementWritten(const CanvasElement& element);
    void timelineHeightChanged(double height);
    void playingChanged(bool playing);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncPlaying();
    void syncTime();
    void syncSelection();
    void syncAudioSection();
    void syncHandle();
    // Back within the limits after a selection change, over 0.3 s.
    void animateHeightTo(double target);
    void growForAudio();

    QPointer<AnimationController> controller_;
    KeyframeEditorModel* editorModel_ = nullptr;
    std::optional<TimelineAudioTransport> audio_;
    int audioLayerCount_ = 0;
    bool audioGrown_ = false;
    bool audioGrowPending_ = false;
    double timelineHeight_ = 200;
    bool isPlaying_ = false;
    TimelinePanelLimits limits_;
    bool isDragging_ = false;
    double dragStartHeight_ = 0;
    double dragStartY_ = 0;

    QWidget* handle_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QToolButton* resetButton_ = nullptr;
    QLabel* currentTimeLabel_ = nullptr;
    QLineEdit* durationField_ = nullptr;
    QWidget* timeDisplay_ = nullptr;
    QWidget* audioSection_ = nullptr;
    QWidget* audioHeader_ = nullptr;
    QScrollArea* editorArea_ = nullptr;
    QLabel* audioCount_ = nullptr;
    QVBoxLayout* audioColumn_ = nullptr;
    QWidget* keyframeSection_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* importHint_ = nullptr;
    KeyframeEditorView* editorView_ = nullptr;
    QVariantAnimation* heightAnimation_ = nullptr;
};

} // namespace tavrello
