/*
 * Moves a playback time forward and hands the values of keyframe tracks at that time to their
 * callbacks. play starts a single-shot timer; a tick adds the measured elapsed time, pushes the
 * track values and schedules the next tick, until pause stops the timer and clears the reference
 * time. seek and stop push through the same updateAnimatedProperties. A track and its callback
 * share one registry entry per id, and an entry may hold just one of them, so lookups test for the
 * part they need and not merely for the entry.
 */
#include "AnimationController.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcController, "com.app.Tavrello.AnimationController")

AnimationController::Clock monotonicClock() {
    // Copies of the returned clock share this timer, so they agree on the zero point. Readings
    // count from this call, which makes only their differences meaningful.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return static_cast<double>(timer->nsecsElapsed()) / 1e9; };
}
} // namespace

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

AnimationController::AnimationController(QObject* parent, Clock clock)
    : QObject(parent), clock_(clock ? std::move(clock) : monotonicClock()) {
    timer_.setTimerType(Qt::PreciseTimer);
    // 1/60 s is no whole number of milliseconds: a fixed 17 ms interval ticks 58.8 times a
    // second and repeats a frame every 17 on a 60 Hz display. Each tick is therefore scheduled
    // for its own deadline on a 1/60 s grid that starts with playback (16 or 17 ms apart).
    timer_.setSingleShot(true);
    // The timer is a member: it dies with the controller and never keeps it alive.
    connect(&timer_, &QTimer::timeout, this, &AnimationController::handleTimerTick);
}

AnimationController::~AnimationController() = default;

// Writing the current value again stays silent, which keeps two-way bindings from echoing. The
// member is set before the signal, so a slot that reads it back sees the new value. The next two
// setters work the same way.
void AnimationController::setCurrentTimeValue(double time) {
    if (currentTime_ == time)
        return;
    currentTime_ = time;
    emit currentTimeChanged(currentTime_);
}

void AnimationController::setDurationValue(double duration) {
    if (duration_ == duration)
        return;
    duration_ = duration;
    emit durationChanged(duration_);
}

void AnimationController::setPlayingValue(bool playing) {
    if (isPlaying_ == playing)
        return;
    isPlaying_ = playing;
    emit isPlayingChanged(isPlaying_);
}

// Continues from the current time instead of rewinding. The fresh reference time keeps a pause
// from being counted as elapsed time. Calling this during playback restarts the tick grid.
void AnimationController::play() {
    timer_.stop();
    lastUpdateTime_ = clock_();
    tickOrigin_ = *lastUpdateTime_;
    tickIndex_ = 0;
    setPlayingValue(true);
    scheduleNextTick();
}

void AnimationController::scheduleNextTick() {
    const double now = clock_();
    // After a stall the missed deadlines are skipped, not fired in a burst.
    const auto due = static_cast<long long>(std::floor((now - tickOrigin_) / tickInterval));
    // Moving on by at least one keeps a timer that fires early from getting the same deadline
    // twice. With the origin at 0 and index 1, a tick at 0.110 s gives due 6, so index 7 and a
    // deadline of about 0.1167 s, 7 ms away.
    tickIndex_ = std::max(tickIndex_ + 1, due + 1);
    const double deadline = tickOrigin_ + static_cast<double>(tickIndex_) * tickInterval;
    // Rounds up so that the tick does not come before its deadline. The tiny subtraction keeps
    // floating-point noise from turning an exact 16 ms into 17.
    const auto delayMs = static_cast<int>(std::ceil((deadline - now) * 1000.0 - 1e-6));
    timer_.start(std::max(delayMs, 0));
}

void AnimationController::pause() {
    timer_.stop();
    lastUpdateTime_.reset();
    setPlayingValue(false);
}

void AnimationController::stop() {
    pause();
    setCurrentTimeValue(0.0);
    updateAnimatedProperties();
}

// With a duration of 5, a seek to 7 lands on 5 and one to -1 on 0. The lower bound is applied
// last, so it wins over a negative duration. Values are pushed even if the time stays the same, so
// seeking to the current time refreshes the properties.
void AnimationController::seek(double time) {
    // A time that is not a number would stick; treat it as the start.
    const double t = std::isnan(time) ? 0.0 : std::max(std::min(time, duration_), 0.0);
    setCurrentTimeValue(t);
    updateAnimatedProperties();
}

// Rewinds without pushing values: callbacks learn of the new time at the next tick, seek or
// explicit update.
void AnimationController::setDuration(double duration) {
    setDurationValue(duration);
    setCurrentTimeValue(0.0);
}

void AnimationController::handleTimerTick() {
    // pause clears the reference time, so a tick handled afterwards changes nothing.
    if (!lastUpdateTime_)
        return;
    const double now = clock_();
    const double elapsed = now - *lastUpdateTime_;
    lastUpdateTime_ = now;
    // At 4.99 s of 5 s, a step of 0.02 s gives 5.01 and wraps to 0, not to 0.01. A duration of 0
    // holds the time at 0.
    double next = currentTime_ + elapsed;
    if (next >= duration_)
        next = 0.0; // always loops; the part of the step beyond the end is dropped
    setCurrentTimeValue(next);
    updateAnimatedProperties();
    // Tested last because a slot or callback run above may have paused. The timer fires once per
    // start, so playback goes on only through this call.
    if (isPlaying_)
        scheduleNextTick();
}

void AnimationController::updateAnimatedProperties() {
    const double time = currentTime_;
    // The loop holds an iterator into the registry, so a callback must not remove its own entry
    // while it runs.
    for (auto& [id, entry] : registry_) {
        if (!entry.callback || !entry.track)
            continue;
        // Point-array and string tracks are passed over even when they have a callback; their
        // users have to evaluate them after the signal below.
        switch (entry.track->valueKind()) {
        case ValueKind::pointArray:
        case ValueKind::string:
            continue;
        default:
            break;
        }
        if (auto value = entry.track->anyValueAt(time))
            entry.callback(*value);
    }
    emit animatedPropertiesUpdated(time);
}

bool AnimationController::hasTrack(const QString& id) const {
    auto it = registry_.find(id);
    return it != registry_.end() && it->second.track;
}

// Keeps setTrack and setCallback from leaving entries with neither part, as happens when a null is
// stored under an unused id.
void AnimationController::eraseIfEmpty(std::map<QString, Registration>::iterator it) {
    if (it != registry_.end() && !it->second.track && !it->second.callback)
        registry_.erase(it);
}

// Drops the callback along with the track; setTrack with a null track keeps it.
void AnimationController::removeTrack(const QString& id) {
    registry_.erase(id);
}

void AnimationController::clearAllTracks() {
    std::size_t count = 0;
    for (const auto& [id, entry] : registry_)
        if (entry.track)
            ++count;
    registry_.clear();
    qCInfo(lcController).noquote() << QString("AnimationController DEBUG: Cleared all %1 tracks").arg(count);
}

void AnimationController::removeTracksForElement(const QUuid& elementId) {
    const QString prefix = uuidText(elementId);
    QStringList removed;
    // Ids are sorted, so those starting with the element's UUID lie side by side from lower_bound
    // on and the walk can stop at the first other id. Entries with only a callback are erased too,
    // but are not counted as tracks.
    for (auto it = registry_.lower_bound(prefix); it != registry_.end() && it->first.startsWith(prefix);) {
        if (it->second.track)
            removed << it->first;
        it = registry_.erase(it);
    }
    qCInfo(lcController).noquote()
        << QString("AnimationController: Removed %1 tracks for element: %2").arg(removed.size()).arg(prefix);
    if (!removed.isEmpty())
        qCInfo(lcController).noquote() << "   Removed tracks: " + removed.join(", ");
}

std::vector<KeyframeProtocol> AnimationController::allKeyframes() const {
    std::vector<KeyframeProtocol> out;
    for (const auto& [id, entry] : registry_) {
        if (!entry.track || entry.track->valueKind() == ValueKind::string)
            continue;
        auto keyframes = entry.track->anyKeyframes();
        out.insert(out.end(), std::make_move_iterator(keyframes.begin()),
                   std::make_move_iterator(keyframes.end()));
    }
    return out;
}

QStringList AnimationController::allTrackIds() const {
    QStringList ids;
    for (const auto& [id, entry] : registry_)
        if (entry.track)
            ids << id;
    return ids;
}

std::vector<double> AnimationController::allKeyframeTimes() const {
    std::vector<double> times;
    for (const auto& [id, entry] : registry_) {
        if (!entry.track || entry.track->valueKind() == ValueKind::string)
            continue;
        auto t = entry.track->keyframeTimes();
        times.insert(times.end(), t.begin(), t.end());
    }
    std::sort(times.begin(), times.end());
    // unique drops only neighbours, hence the sort before it. Times 1, 0, 1 become 0, 1, while
    // times that differ by a rounding error both stay.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// Returns false for an unknown id and also for point-array and string tracks, whose keyframes
// cannot be removed this way.
bool AnimationController::removeKeyframe(const QString& id, double time) {
    auto it = registry_.find(id);
    if (it == registry_.end() || !it->second.track)
        return false;
    switch (it->second.track->valueKind()) {
    case ValueKind::pointArray:
    case ValueKind::string:
        return false;
    default:
        return it->second.track->removeKeyframe(time);
    }
}

// Replaces only the track, so a callback already stored under the id goes on serving the new one.
// setCallback likewise leaves the track alone.
void AnimationController::setTrack(const QString& id, std::shared_ptr<AnyKeyframeTrack> track) {
    registry_[id].track = std::move(track);
    eraseIfEmpty(registry_.find(id));
}

void AnimationController::setCallback(const QString& id, PropertyUpdateCallback callback) {
    registry_[id].callback = std::move(callback);
    eraseIfEmpty(registry_.find(id));
}

std::shared_ptr<AnyKeyframeTrack> AnimationController::track(const QString& id) const {
    auto it = registry_.find(id);
    return it == registry_.end() ? nullptr : it->second.track;
}

bool AnimationController::hasCallback(const QString& id) const {
    auto it = registry_.find(id);
    return it != registry_.end() && it->second.callback;
}

std::size_t AnimationController::trackCount() const {
    std::size_t count = 0;
    for (const auto& [id, entry] : registry_)
        if (entry.track)
            ++count;
    return count;
}

std::map<QString, std::shared_ptr<AnyKeyframeTrack>> AnimationController::cloneTracks() const {
    std::map<QString, std::shared_ptr<AnyKeyframeTrack>> copies;
    for (const auto& [id, entry] : registry_)
        if (entry.track)
            copies.emplace(id, entry.track->clone());
    return copies;
}

std::map<QString, std::shared_ptr<AnyKeyframeTrack>> AnimationController::tracks() const {
    std::map<QString, std::shared_ptr<AnyKeyframeTrack>> shared;
    // The source is visited in key order, so each insertion belongs at the end and the hint spares
    // a search.
    for (const auto& [id, entry] : registry_)
        if (entry.track)
            shared.emplace_hint(shared.end(), id, entry.track);
    return shared;
}

} // namespace tavrello
