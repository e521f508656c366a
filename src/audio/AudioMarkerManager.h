#pragma once

#include "animation/AnimationController.h"
#include "animation/Color.h"
#include "document/AnimatableProperty.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <vector>

namespace tavrello {

// A labelled beat point on the timeline. Kept in memory only, never in the project file.
struct AudioMarker {
    QUuid id;
    double time = 0.0; // seconds on the timeline
    QString label;
    Color color;

    AudioMarker(double t, QString l, Color c)
        : id(QUuid::createUuid()), time(t), label(std::move(l)), color(c) {}
    friend bool operator==(const AudioMarker&, const AudioMarker&) = default;
};

// The blue markers and their buttons are drawn in.
inline constexpr Color markerBlue() {
    return Color{0.0, 122.0 / 255.0, 1.0, 1.0};
}

// One list of beat markers, always ascending by time (equal times in the order added), and
// their conversion into keyframes of one track of the animation. UI thread only.
class AudioMarkerManager : public QObject {
    Q_OBJECT

public:
    explicit AudioMarkerManager(AnimationController& controller, QObject* parent = nullptr);

    const std::vector<AudioMarker>& markers() const { return markers_; }
    void setMarkers(std::vector<AudioMarker> markers);
    AnimationController* animationController() const { return controller_; }

    void addMarker(double time, const QString& label, Color color);
    void removeMarker(const QUuid& id);
    void clearMarkers();
    // "Marker " followed by the number of markers plus one, in blue, at the time.
    void addNumberedMarker(double time);

    // Adds, at each marker time that is not yet a keyframe time of the track, a keyframe
    // holding the track's value there (or the type's resting value on an empty track).
    // The track must hold the value type the property type names: position points, size
    // sizes, rotation and opacity doubles, colour colours, scale CGFloat lengths, custom
    // point lists. Returns the number added; 0 when the track is missing or of another type.
    int createKeyframesFromMarkers(const QString& trackId, AnimatableProperty::PropertyType type,
                                   EasingFunction easing);
    // One value per marker, in marker order; 0 and nothing added when there are fewer
    // values than markers.
    template <class T>
    int createKeyframesFromMarkersWithValues(const QString& trackId, const std::vector<T>& values,
                                             EasingFunction easing) {
        if (markers_.empty() || !controller_)
            return 0;
        auto track = controller_->getTrack<T>(trackId);
        if (!track || values.size() < markers_.size())
            return 0;
        int count = 0;
        for (std::size_t i = 0; i < markers_.size(); ++i)
            if (track->addKeyframe(Keyframe<T>{markers_[i].time, values[i], easing}))
                ++count;
        return count;
    }

signals:
    void markersChanged();

private:
    std::vector<AudioMarker> markers_;
    QPointer<AnimationController> controller_;
};

} // namespace tavrello
