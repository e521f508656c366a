#pragma once

#include "AudioMarkerManager.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;

namespace tavrello {

// What the file lane keeps of the form between openings.
struct KeyframeGenerationChoice {
    std::optional<QString> trackId;
    AnimatableProperty::PropertyType propertyType = AnimatableProperty::PropertyType::position();
};

// "Create Keyframes from Markers": pick a track of the animation, the kind of property it
// animates and an interpolation; every marker becomes a keyframe of that track, and the
// result is shown for 3 seconds.
class KeyframeGenerationOptions : public QWidget {
    Q_OBJECT

public:
    static constexpr int feedbackMilliseconds = 3000;

    KeyframeGenerationOptions(AnimationController& controller, AudioMarkerManager& markers,
                              KeyframeGenerationChoice& choice, QWidget* parent = nullptr);

    void createKeyframes();
    void cancel();
    QString feedbackMessage() const { return feedbackMessage_; }
    bool showingFeedback() const { return showingFeedback_; }
    EasingFunction keyframeInterpolation() const { return interpolation_; }
    // How long the message shown stays (0 when none is shown).
    int feedbackRemainingMs() const { return feedbackTimer_.isActive() ? feedbackTimer_.remainingTime() : 0; }
    // Refills the track menu from the registry.
    void reloadTracks();

    // Told the number of keyframes made (at least 1).
    std::function<void(int)> onKeyframesCreated;
    // Runs the creation (create) of keyframes on the track as the document keeps a keyframe
    // edit: one undo step and the change mark when it changed the track. Without it the
    // keyframes are made directly.
    std::function<void(const QString& trackId, const std::function<void()>& create)> runEdit;

    static const std::vector<std::pair<QString, AnimatableProperty::PropertyType>>& propertyTypeSegments();
    static const std::vector<std::pair<QString, EasingFunction>>& interpolationSegments();

private:
    void sync();

    QPointer<AnimationController> controller_;
    QPointer<AudioMarkerManager> markers_;
    KeyframeGenerationChoice& choice_;
    EasingFunction interpolation_ = EasingFunction::linear();
    QString feedbackMessage_;
    bool showingFeedback_ = false;
    // One timer: each press restarts it, so a later message is shown its full 3 seconds.
    QTimer feedbackTimer_;

    QComboBox* trackMenu_ = nullptr;
    QButtonGroup* typeGroup_ = nullptr;
    QButtonGroup* easingGroup_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QLabel* feedback_ = nullptr;
};

} // namespace tavrello
