#pragma once

#include "EasingFunction.h"
#include "Interpolatable.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrello {

// Two times closer than this are the same time for removal, lookup and the value cache
// (adding refuses only an exactly equal time).
inline constexpr double keyframeTimeTolerance = 0.001;

template <class T> struct Keyframe {
    double time = 0.0;
    T value{};
    // The curve of the segment that starts here and runs to the next keyframe.
    EasingFunction easingFunction;
};

// A keyframe of any value type, for code that handles all tracks together.
struct KeyframeProtocol {
    double time = 0.0;
    EasingFunction easingFunction;
    AnimatableValue anyValue;
};

// The type-erased face of a KeyframeTrack, as the controller's registry holds it.
class AnyKeyframeTrack {
public:
    explicit AnyKeyframeTrack(QString id) : id_(std::move(id)) {}
    virtual ~AnyKeyframeTrack() = default;
    AnyKeyframeTrack(const AnyKeyframeTrack&) = default;
    AnyKeyframeTrack& operator=(const AnyKeyframeTrack&) = delete;

    const QString& id() const { return id_; }
    virtual ValueKind valueKind() const = 0;
    virtual std::size_t keyframeCount() const = 0;
    virtual bool removeKeyframe(double time) = 0;
    virtual void invalidateCache() = 0;
    virtual std::optional<AnimatableValue> anyValueAt(double time) = 0;
    virtual std::vector<KeyframeProtocol> anyKeyframes() const = 0;
    virtual std::vector<double> keyframeTimes() const = 0;
    // A deep copy with empty caches: what an export evaluates off the UI thread.
    virtual std::shared_ptr<AnyKeyframeTrack> clone() const = 0;

private:
    QString id_;
};

// The keyframes of one animated property, sorted by time, with the value at any time.
// Not thread-safe: even evaluation writes the caches, so one thread at a time.
template <class T> class KeyframeTrack final : public AnyKeyframeTrack {
public:
    using Value = T;
    using IndexPair = std::pair<std::size_t, std::size_t>;

    // The index cache is a small direct-mapped table: playback asks for a new time every
    // tick, so an unbounded map would grow until the next edit, and a node per lookup costs
    // more than the search it saves. Results never depend on what it still holds.
    static constexpr std::size_t maxCachedLookups = 16;

    explicit KeyframeTrack(QString id) : AnyKeyframeTrack(std::move(id)) {}

    ValueKind valueKind() const override { return ValueKindOf<T>::value; }
    std::size_t keyframeCount() const override { return keyframes_.size(); }

    const std::vector<Keyframe<T>>& allKeyframes() const { return keyframes_; }
    const std::vector<Keyframe<T>>& keyframes() const { return keyframes_; }

    // Inserts the keyframe in time order; false (nothing changes) when a keyframe has
    // exactly the same time, or when the time is not a finite number (it has no place in
    // the order).
    bool addKeyframe(const Keyframe<T>& keyframe) {
        if (!std::isfinite(keyframe.time))
            return false;
        for (const auto& k : keyframes_)
            if (k.time == keyframe.time)
                return false;
        // Insert after any equal-or-earlier time: the same order a stable sort gives.
        auto at = std::upper_bound(keyframes_.begin(), keyframes_.end(), keyframe.time,
                                   [](double t, const Keyframe<T>& k) { return t < k.time; });
        keyframes_.insert(at, keyframe);
        invalidateCache();
        return true;
    }

    // Removes every keyframe within the tolerance of time; true when any went.
    bool removeKeyframe(double time) override {
        const auto before = keyframes_.size();
        std::erase_if(keyframes_, [time](const Keyframe<T>& k) {
            return std::abs(k.time - time) < keyframeTimeTolerance;
        });
        if (keyframes_.size() == before)
            return false;
        invalidateCache();
        return true;
    }

    void invalidateCache() override {
        for (auto& slot : cachedKeyframeIndices_)
            slot.valid = false;
        lastEvaluatedTime_.reset();
        lastEvaluatedValue_.reset();
    }

    // The indices of the keyframes enclosing time (equal when time is on or outside a
    // keyframe); nothing for an empty track.
    std::optional<IndexPair> findKeyframeIndices(double time) {
        // A time that is not a number is never remembered: it equals no key.
        const bool cacheable = !std::isnan(time);
        CacheSlot& slot = cachedKeyframeIndices_[slotFor(time)];
        if (cacheable && slot.valid && slot.time == time)
            return slot.indices;
        const std::size_t n = keyframes_.size();
        if (n == 0)
            return std::nullopt;
        IndexPair result = search(time);
        if (cacheable)
            slot = CacheSlot{time, result, true};
        return result;
    }

    // The property's value at time: the first value before the first keyframe, the last
    // after the last, the eased blend in between; nothing for an empty track.
    std::optional<T> valueAt(double time) {
        if (keyframes_.empty())
            return std::nullopt;
        if (lastEvaluatedTime_ && lastEvaluatedValue_ &&
            std::abs(time - *lastEvaluatedTime_) < keyframeTimeTolerance)
            return lastEvaluatedValue_;
        const auto [i, j] = *findKeyframeIndices(time);
        T value;
        if (i == j) {
            value = keyframes_[i].value;
        } else {
            const Keyframe<T>& k0 = keyframes_[i];
            const Keyframe<T>& k1 = keyframes_[j];
            const double progress = (time - k0.time) / (k1.time - k0.time);
            value = interpolate(k0.value, k1.value, k0.easingFunction.apply(progress));
        }
        lastEvaluatedTime_ = time;
        lastEvaluatedValue_ = value;
        return value;
    }

    std::optional<AnimatableValue> anyValueAt(double time) override {
        if (auto v = valueAt(time))
            return AnimatableValue(std::move(*v));
        return std::nullopt;
    }

    std::vector<KeyframeProtocol> anyKeyframes() const override {
        std::vector<KeyframeProtocol> out;
        out.reserve(keyframes_.size());
        for (const auto& k : keyframes_)
            out.push_back(KeyframeProtocol{k.time, k.easingFunction, AnimatableValue(k.value)});
        return out;
    }

    std::vector<double> keyframeTimes() const override {
        std::vector<double> out;
        out.reserve(keyframes_.size());
        for (const auto& k : keyframes_)
            out.push_back(k.time);
        return out;
    }

    std::shared_ptr<AnyKeyframeTrack> clone() const override {
        auto copy = std::make_shared<KeyframeTrack<T>>(id());
        copy->keyframes_ = keyframes_;
        return copy;
    }

    std::size_t cachedLookupCount() const {
        return std::size_t(std::count_if(cachedKeyframeIndices_.begin(), cachedKeyframeIndices_.end(),
                                         [](const CacheSlot& s) { return s.valid; }));
    }

private:
    struct CacheSlot {
        double time = 0.0;
        IndexPair indices{0, 0};
        bool valid = false;
    };

    static std::size_t slotFor(double time) {
        const double t = time == 0.0 ? 0.0 : time; // -0 and 0 share a slot, as they are equal
        std::uint64_t bits;
        std::memcpy(&bits, &t, sizeof bits);
        bits ^= bits >> 29;
        bits *= 0xbf58476d1ce4e5b9ULL;
        bits ^= bits >> 32;
        return std::size_t(bits % maxCachedLookups);
    }

    IndexPair search(double t) const {
        const std::size_t n = keyframes_.size();
        if (t <= keyframes_.front().time)
            return {0, 0};
        if (t >= keyframes_.back().time)
            return {n - 1, n - 1};
        std::ptrdiff_t lo = 0;
        std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(n) - 1;
        while (lo <= hi) {
            const std::ptrdiff_t mid = (lo + hi) / 2;
            const double tm = keyframes_[mid].time;
            if (std::abs(tm - t) < keyframeTimeTolerance)
                return {std::size_t(mid), std::size_t(mid)};
            if (tm < t) {
                if (mid < std::ptrdiff_t(n) - 1 && t < keyframes_[mid + 1].time)
                    return {std::size_t(mid), std::size_t(mid + 1)};
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        // Only a time that is not a number gets here.
        return {std::size_t(std::max<std::ptrdiff_t>(lo - 1, 0)), std::size_t(lo)};
    }

    std::vector<Keyframe<T>> keyframes_;
    std::array<CacheSlot, maxCachedLookups> cachedKeyframeIndices_{};
    std::optional<double> lastEvaluatedTime_;
    std::optional<T> lastEvaluatedValue_;
};

} // namespace tavrello
