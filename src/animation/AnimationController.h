#pragma once

#include "KeyframeTrack.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tavrello {

// What a track's value is handed to after every change of time (usually a writer into
// an element's property).
using PropertyUpdateCallback = std::function<void(const AnimatableValue&)>;

// Wraps a typed callback: values of type T are passed on, anything else is ignored.
template <class T> PropertyUpdateCallback makeCallbackAdapter(std::function<void(const T&)> callback) {
    return [callback = std::move(callback)](const AnimatableValue& value) {
        if (const T* typed = std::get_if<T>(&value))
            callback(*typed);
    };
}

// A callback that accepts values of T and does nothing, for tracks without a property.
template <class T> PropertyUpdateCallback emptyCallback() {
    return makeCallbackAdapter<T>([](const T&) {});
}

// The text of a UUID as track ids use it: 36 upper-case characters without braces.
QString uuidText(const QUuid& id);

// The playback clock of one open design and the registry of its keyframe tracks.
// UI thread only. Exports evaluate deep copies (cloneTracks), never the live tracks.
class AnimationController : public QObject {
    Q_OBJECT
    // Direct writes (bindings) change the value and notify, but neither clamp nor push;
    // seek does both.
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTimeValue NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration WRITE setDurationValue NOTIFY durationChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlayingValue NOTIFY isPlayingChanged)

public:
    // Seconds on a monotonic clock; tests inject their own to step time exactly.
    using Clock = std::function<double()>;

    static constexpr double defaultDuration = 5.0;
    static constexpr double tickInterval = 1.0 / 60.0;

    explicit AnimationController(QObject* parent = nullptr, Clock clock = {});
    ~AnimationController() override;

    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    bool isPlaying() const { return isPlaying_; }
    void setCurrentTimeValue(double time);
    void setDurationValue(double duration);
    void setPlayingValue(bool playing);

    // Clock.
    void play();
    void pause();
    void stop();
    void seek(double time);
    void setCurrentTime(double time) { seek(time); }
    void setDuration(double duration);
    // Evaluates every track that has a callback at the current time and pushes the values,
    // then announces animatedPropertiesUpdated.
    void updateAnimatedProperties();
    // One timer tick: advances by the measured time since the last tick, wrapping to 0 at
    // the duration. Public so that tests drive ticks with an injected clock.
    void handleTimerTick();
    bool timerActive() const { return timer_.isActive(); }
    // Milliseconds until the next scheduled tick (as last scheduled).
    int scheduledTickDelayMs() const { return timer_.interval(); }

    // Registry.
    template <class T>
    std::shared_ptr<KeyframeTrack<T>> addTrack(const QString& id, std::function<void(const T&)> callback) {
        auto track = std::make_shared<KeyframeTrack<T>>(id);
        Registration& entry = registry_[id];
        entry.track = track;
        entry.callback = makeCallbackAdapter<T>(std::move(callback));
        return track;
    }

    template <class T> std::shared_ptr<KeyframeTrack<T>> getTrack(const QString& id) const {
        auto it = registry_.find(id);
        if (it == registry_.end() || !it->second.track ||
            it->second.track->valueKind() != ValueKindOf<T>::value)
            return nullptr;
        return std::static_pointer_cast<KeyframeTrack<T>>(it->second.track);
    }

    bool hasTrack(const QString& id) const;
    void removeTrack(const QString& id);
    void clearAllTracks();
    void removeTracksForElement(const QUuid& elementId);

    std::vector<KeyframeProtocol> allKeyframes() const;
    QStringList allTrackIds() const;
    std::vector<double> allKeyframeTimes() const;

    template <class T>
    bool addKeyframe(const QString& id, double time, const T& value, EasingFunction easing) {
        auto track = getTrack<T>(id);
        return track && track->addKeyframe(Keyframe<T>{time, value, easing});
    }
    bool removeKeyframe(const QString& id, double time);

    // Low-level registry access for code that builds tracks itself (the project loader,
    // the time-0 upkeep): stores under id, replacing what was there.
    void setTrack(const QString& id, std::shared_ptr<AnyKeyframeTrack> track);
    void setCallback(const QString& id, PropertyUpdateCallback callback);
    std::shared_ptr<AnyKeyframeTrack> track(const QString& id) const;
    bool hasCallback(const QString& id) const;
    std::size_t trackCount() const;

    // Deep copies of every track, keyed by id, for evaluation off the UI thread.
    std::map<QString, std::shared_ptr<AnyKeyframeTrack>> cloneTracks() const;
    // The registered tracks themselves, keyed by id, for evaluation on the UI thread.
    std::map<QString, std::shared_ptr<AnyKeyframeTrack>> tracks() const;

signals:
    void currentTimeChanged(double time);
    void durationChanged(double duration);
    void isPlayingChanged(bool playing);
    // Every callback has been handed its value for the time: observers that derive whole
    // elements from all their tracks at once do it here.
    void animatedPropertiesUpdated(double time);

private:
    void scheduleNextTick();
    struct Registration {
        std::shared_ptr<AnyKeyframeTrack> track;
        PropertyUpdateCallback callback;
    };

    void eraseIfEmpty(std::map<QString, Registration>::iterator it);

    double currentTime_ = 0.0;
    double duration_ = defaultDuration;
    bool isPlaying_ = false;
    // Ordered by id so that iteration, logging and tests are deterministic.
    std::map<QString, Registration> registry_;
    QTimer timer_;
    std::optional<double> lastUpdateTime_;
    // The 1/60 s tick grid: where it starts and which deadline is scheduled.
    double tickOrigin_ = 0.0;
    long long tickIndex_ = 0;
    Clock clock_;
};

} // namespace tavrello
