#include "recording/SoundInputClock.h"

#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {

// Deliveries are kept one a tenth of a second (the least delayed of it), for a minute: the
// speed is judged over that minute, so that neither the rhythm of the deliveries nor a few late
// ones move it, while a clock that changes its pace over minutes (warming up) is followed.
constexpr double bucketSeconds = 0.1;
constexpr double speedSeconds = 60.0;
// The speed is judged once the deliveries span this long and two of the input's rhythms more
// (the few milliseconds a delivery of a block may be late say less the further apart they lie),
// and there are this many of them (in tenths of a second of their own).
constexpr double judgedSeconds = 2.0;
constexpr std::size_t judgedDeliveries = 3;
// Where the line lies is judged from this long of the last deliveries (and two of the input's
// rhythms): long enough that one of them came without delay, short enough that the line follows
// an input that lost a few samples.
constexpr double placeSeconds = 10.0;
// The input's rhythm is the longest wait between its deliveries over this long.
constexpr double rhythmSeconds = 8.0;

} // namespace

SoundInputClock::SoundInputClock(int rate) : rate_(rate) {}

double SoundInputClock::lead(const Point& p) const {
    return p.count - rate_ * p.at;
}

double SoundInputClock::lacking(const Point& before, const Point& p) const {
    return (before.count + rate_ * speed_ * (p.at - before.at) - p.count) / (rate_ * speed_);
}

void SoundInputClock::noteStep(const Point& p) {
    if (points_.empty())
        return;
    if (!step_) {
        const double lacks = lacking(points_.back(), p);
        if (lacks >= stepSeconds)
            step_ = Step{p.at, lacks, points_.back()};
        return;
    }
    // Back on the line: only the delivery after the step came late.
    if (lacking(step_->before, p) < stepSeconds) {
        step_.reset();
        return;
    }
    // Not settled as a stop for longer than it and two of the input's rhythms take to tell:
    // the input goes on from there.
    if (p.at - step_->since > step_->seconds + 2 * rhythm() + 2.0)
        step_.reset();
}

void SoundInputClock::add(double arrived, int64_t count) {
    const Point p{arrived, double(count)};
    noteStep(p);
    if (!points_.empty() &&
        std::floor(points_.back().at / bucketSeconds) == std::floor(arrived / bucketSeconds)) {
        if (lead(p) > lead(points_.back()))
            points_.back() = p;
        return;
    }
    points_.push_back(p);
    forgetOld(arrived);
    judge();
}

void SoundInputClock::opened(double at, int64_t count) {
    opened_ = Point{at, double(count)};
}

void SoundInputClock::noteRhythm(double arrived, double wait) {
    waits_.push_back({arrived, wait});
    forgetOld(arrived);
}

void SoundInputClock::forgetOld(double now) {
    while (!points_.empty() && points_.front().at < now - speedSeconds)
        points_.pop_front();
    while (!waits_.empty() && waits_.front().at < now - rhythmSeconds)
        waits_.pop_front();
}

void SoundInputClock::shift(double since, int64_t samples) {
    for (Point& p : points_)
        if (p.at >= since)
            p.count += double(samples);
    step_.reset();
    judge();
}

void SoundInputClock::reset() {
    points_.clear();
    waits_.clear();
    opened_.reset();
    judged_ = false;
    unsteady_ = false;
    step_.reset();
    speed_ = 1.0;
}

double SoundInputClock::rhythm() const {
    double longest = 0;
    for (const Wait& w : waits_)
        longest = std::max(longest, w.seconds);
    return std::min(longest, longestRhythm);
}

double SoundInputClock::span() const {
    return points_.empty() ? 0.0 : points_.back().at - points_.front().at;
}

// The slope of the line through the least delayed delivery of the first third of the span and
// that of the last third: it runs above every delivery of those thirds, so neither the rhythm of
// the deliveries nor one that came late moves it, and its two deliveries lie at least a third of
// the span apart, so that the few milliseconds of their own delays bend it little. (Which one is
// least delayed depends on the slope: found again until it holds, from the nominal speed.) It is
// followed where the middle third's least delayed delivery agrees: from the first third to the
// middle one the pace is the same as from there to the last, as a clock's is.
void SoundInputClock::judge() {
    if (step_ || points_.size() < judgedDeliveries || span() < judgedSeconds + 2 * rhythm())
        return;
    judged_ = true;
    const double third = span() / 3;
    // Counted against the nominal speed, from the first delivery, so that the numbers stay small.
    const auto x = [this](const Point& p) { return p.at - points_.front().at; };
    const auto y = [this](const Point& p) { return lead(p) - lead(points_.front()); };
    const auto slopeOf = [&](std::size_t a, std::size_t b) {
        return (y(points_[b]) - y(points_[a])) / (x(points_[b]) - x(points_[a]));
    };
    double slope = 0;
    std::size_t early = 0;
    std::size_t middle = 0;
    std::size_t late = points_.size() - 1;
    for (int round = 0; round < 8; ++round) {
        std::optional<std::size_t> best[3];
        const auto lift = [&](std::size_t i) { return y(points_[i]) - slope * x(points_[i]); };
        for (std::size_t i = 0; i < points_.size(); ++i) {
            const double at = x(points_[i]);
            const bool in[3] = {at <= third, at >= third && at <= 2 * third, at >= 2 * third};
            for (int t = 0; t < 3; ++t)
                if (in[t] && (!best[t] || lift(i) > lift(*best[t])))
                    best[t] = i;
        }
        const bool settled = round > 0 && *best[0] == early && *best[2] == late;
        early = *best[0];
        late = *best[2];
        middle = best[1].value_or(early);
        if (settled)
            break;
        slope = slopeOf(early, late);
    }
    const double speed = 1.0 + slope / rate_;
    // An input that showed a pace no clock keeps (a server catching up on sound it handed over
    // ahead) is followed only where its two halves agree, so that a span that holds the end of
    // its catching up is not taken for a clock: a little, and the delays of a few tens of
    // milliseconds that their deliveries may have had over a third of the span.
    const double agreement = 0.002 + 0.03 / third;
    const bool steady = !unsteady_ || middle == early || middle == late ||
                        std::abs(slopeOf(early, middle) - slopeOf(middle, late)) / rate_ <= agreement;
    const bool clockPace = std::abs(speed - 1.0) <= largestDrift;
    if (steady && clockPace) {
        speed_ = speed;
        return;
    }
    // A pace no clock keeps by more than its deliveries' delays can explain: no clock's at all.
    // Short of that it is only a judgement too early to tell, and the next one may.
    if (steady && std::abs(speed - 1.0) <= largestDrift + 0.03 / third)
        return;
    unsteady_ = true;
    // No clock's pace: the speed followed stays as it was, and is judged again from the last
    // third on, so that what was no clock's pace is not mixed into the next judgement.
    const double keepFrom = points_.front().at + 2 * third;
    while (!points_.empty() && points_.front().at < keepFrom)
        points_.pop_front();
}

std::optional<SoundInputClock::Line> SoundInputClock::line(std::optional<double> since) const {
    if (points_.empty())
        return std::nullopt;
    Line line;
    line.speed = speed_;
    const double recent = std::max(placeSeconds, 2 * rhythm() + 0.5);
    const double from = std::min(points_.back().at, since.value_or(points_.back().at)) - recent;
    // The line runs above every recent delivery, touching the least delayed one.
    bool any = false;
    for (auto p = points_.rbegin(); p != points_.rend() && p->at >= from; ++p) {
        const double origin = p->at - p->count / (rate_ * line.speed);
        line.origin = any ? std::min(line.origin, origin) : origin;
        any = true;
    }
    // No sample was heard before the input was opened (a server that hands over sound ahead
    // of the time gives it early, not from before).
    if (opened_)
        line.origin = std::max(line.origin, opened_->at - opened_->count / (rate_ * line.speed));
    return line;
}

} // namespace tavrello
