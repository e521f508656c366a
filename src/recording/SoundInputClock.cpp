#include "recording/SoundInputClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrello {

namespace {

// Deliveries are kept one a tenth of a second (the least delayed of it), for a minute: the
// speed is judged over that minute, so that neither the rhythm of the deliveries nor a few late
// ones move it, while a clock that changes its pace over minutes (warming up) is followed.
constexpr double bucketSeconds = 0.1;
constexpr double speedSeconds = 60.0;
// The speed is judged once the deliveries after the opening's span this long, and nearly one of
// the input's rhythms (an input in bursts is judged from its second burst after the first: the
// few milliseconds a burst may be late say less the further apart they lie, and each later
// judgement spans more of them), and there are this many of them (in tenths of a second of their
// own).
constexpr double judgedSeconds = 0.8;
constexpr double rhythmsJudged = 0.9;
// A pace no clock keeps is told only over this long of deliveries and two of the input's rhythms.
constexpr double unsteadySeconds = 2.0;
constexpr std::size_t judgedDeliveries = 2;
// Where the line lies is judged from this long of the last deliveries (and two of the input's
// rhythms): long enough that one of them came without delay, short enough that the line follows
// an input that lost a few samples.
constexpr double placeSeconds = 10.0;
constexpr double earlyPlaceSeconds = 1.0;
// Until the speed is judged, a take's first sound is placed by the deliveries that end within
// this long (or the input's rhythm) of it.
constexpr double nearSeconds = 0.5;
// A delivery this far below the line is one of the first pieces of a burst still coming in
// (or one after a stop): it judges no speed. A clock 2 % off lies no further off the line of
// the deliveries of a rhythm before.
constexpr double comingSeconds = 0.07;
// The input's rhythm is the longest wait between its deliveries over this long.
constexpr double rhythmSeconds = 8.0;

} // namespace

SoundInputClock::SoundInputClock(int rate) : rate_(rate) {}

double SoundInputClock::lead(const Point& p) const {
    return p.count - rate_ * p.at;
}

void SoundInputClock::add(double arrived, int64_t count, bool mayHaveStopped) {
    // A burst's pieces come one right after the other, its first ones far below the line: only
    // a delivery that came as the input's own pace brought it, near the line, judges the speed
    // at once; a burst is judged once it is whole (settle).
    const std::optional<Line> before = line();
    const bool coming = before && arrived - before->heard(double(count), rate_) > comingSeconds;
    const bool paced = !last_ || arrived - last_->at >= 0.5 * (double(count) - last_->count) / rate_;
    last_ = Point{arrived, double(count)};
    const bool opening = !first_ || arrived < first_->at + bucketSeconds;
    if (opening)
        first_ = Point{first_ ? first_->at : arrived, double(count), true};
    else
        laterRun_ = true;
    const Point p{arrived, double(count), opening};
    // The least delayed delivery of each bucket: an input whose bursts reach its reader in many
    // pieces a few milliseconds apart has its burst's last piece kept.
    if (!points_.empty() &&
        std::floor(points_.back().at / bucketSeconds) == std::floor(arrived / bucketSeconds)) {
        if (lead(p) > lead(points_.back()))
            points_.back() = p;
    } else {
        points_.push_back(p);
        forgetOld(arrived);
    }
    if (!mayHaveStopped && paced && !coming)
        judge();
    else
        unjudged_ = true;
}

void SoundInputClock::mark(double at, int64_t count) {
    if (!first_)
        return;
    const Point p{at, double(count), at < first_->at + bucketSeconds};
    // Kept as the least delayed point of its bucket, which may be one before the last.
    const double bucket = std::floor(at / bucketSeconds);
    auto place = points_.end();
    while (place != points_.begin() && std::floor(std::prev(place)->at / bucketSeconds) > bucket)
        --place;
    if (place != points_.begin() && std::floor(std::prev(place)->at / bucketSeconds) == bucket) {
        Point& kept = *std::prev(place);
        if (lead(p) <= lead(kept))
            return;
        kept = Point{p.at, p.count, kept.opening || p.opening};
    } else {
        points_.insert(place, p);
    }
    unjudged_ = true;
}

void SoundInputClock::settle(bool mayHaveStopped) {
    // The reader calls this as often as it waits: only a delivery not judged yet is news.
    if (!mayHaveStopped && unjudged_)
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
    if (last_ && last_->at >= since)
        last_->count += double(samples);
    judge();
}

void SoundInputClock::reset() {
    points_.clear();
    waits_.clear();
    opened_.reset();
    first_.reset();
    last_.reset();
    laterRun_ = false;
    judged_ = false;
    judgedSpan_ = 0;
    unjudged_ = false;
    unsteady_ = false;
    clockPaced_ = false;
    speed_ = 1.0;
}

bool SoundInputClock::handedLead() const {
    return unsteady_ || (laterRun_ && first_ && opened_ &&
                         first_->count - opened_->count > (rhythm() + bucketSeconds) * rate_ * speed_);
}

double SoundInputClock::rhythm() const {
    double longest = 0;
    for (const Wait& w : waits_)
        longest = std::max(longest, w.seconds);
    // Until more came, a first delivery of more than a moment's sound (a block, or a server's
    // lead) says the next may be as long in coming.
    if (!laterRun_ && first_ && opened_)
        longest = std::max(longest, (first_->count - opened_->count) / rate_);
    return std::min(longest, longestRhythm);
}

// The slope of the line through the least delayed delivery of the first third of the span and
// that of the last third: it runs above every delivery of those thirds, so neither the rhythm of
// the deliveries nor one that came late moves it, and its two deliveries lie at least a third of
// the span apart, so that the few milliseconds of their own delays bend it little. (Which one is
// least delayed depends on the slope: found again until it holds, from the nominal speed.) It is
// followed where the middle third's least delayed delivery agrees: from the first third to the
// middle one the pace is the same as from there to the last, as a clock's is.
//
// Neither the deliveries of the opening (what the server had for the stream as it began comes
// when the stream is ready, not when it was heard; a server's lead comes with it) nor those of a
// burst that is still coming in (it is judged once its last piece came, or the input has been
// quiet since) judge it: either lies below the line by more than a delivery's delay, and over
// the first seconds that bends the slope by a percent.
void SoundInputClock::judge() {
    unjudged_ = false;
    std::vector<Point> points;
    points.reserve(points_.size());
    for (const Point& p : points_)
        if (!p.opening)
            points.push_back(p);
    const double judgedSpan = points.empty() ? 0.0 : points.back().at - points.front().at;
    if (points.size() < judgedDeliveries || judgedSpan < std::max(judgedSeconds, rhythmsJudged * rhythm()))
        return;
    judged_ = true;
    judgedSpan_ = judgedSpan;
    const double third = judgedSpan / 3;
    // Counted against the nominal speed, from the first delivery, so that the numbers stay small.
    const auto x = [&](const Point& p) { return p.at - points.front().at; };
    const auto y = [&](const Point& p) { return lead(p) - lead(points.front()); };
    const auto slopeOf = [&](std::size_t a, std::size_t b) {
        return (y(points[b]) - y(points[a])) / (x(points[b]) - x(points[a]));
    };
    double slope = 0;
    std::size_t early = 0;
    std::size_t middle = 0;
    std::size_t late = points.size() - 1;
    for (int round = 0; round < 8; ++round) {
        std::optional<std::size_t> best[3];
        const auto lift = [&](std::size_t i) { return y(points[i]) - slope * x(points[i]); };
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double at = x(points[i]);
            const bool in[3] = {at <= third, at >= third && at <= 2 * third, at >= 2 * third};
            for (int t = 0; t < 3; ++t)
                if (in[t] && (!best[t] || lift(i) > lift(*best[t])))
                    best[t] = i;
        }
        const bool held = round > 0 && *best[0] == early && *best[2] == late;
        early = *best[0];
        late = *best[2];
        middle = best[1].value_or(early);
        if (held)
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
        clockPaced_ = true;
        return;
    }
    // A pace no clock keeps by more than its deliveries' delays can explain: no clock's at all.
    // Short of that it is only a judgement too early to tell, and the next one may.
    if (steady && std::abs(speed - 1.0) <= largestDrift + 0.03 / third)
        return;
    // Nor over a span so short that one delivery held up in it reads as such a pace.
    if (judgedSpan < unsteadySeconds + 2 * rhythm())
        return;
    unsteady_ = true;
    // No clock's pace: the speed followed stays as it was, and is judged again from the last
    // third on, so that what was no clock's pace is not mixed into the next judgement.
    const double keepFrom = points.front().at + 2 * third;
    while (!points_.empty() && points_.front().at < keepFrom)
        points_.pop_front();
}

SoundInputClock::Line SoundInputClock::lineAbove(std::deque<Point>::const_iterator first,
                                                 std::deque<Point>::const_iterator last) const {
    Line line;
    line.speed = speed_;
    line.origin = first->at - first->count / (rate_ * line.speed);
    for (auto p = first; p != last; ++p)
        line.origin = std::min(line.origin, p->at - p->count / (rate_ * line.speed));
    // A server hands a new stream what was heard since it was opened, and what a burst that
    // began before holds: its first delivery places it. One that handed its sound over ahead of
    // the time (early, not from before: a first delivery of more than the input's rhythm, with
    // others a rhythm later, or a pace no clock keeps) has none of it before the opening.
    if (opened_ && handedLead())
        line.origin = std::max(line.origin, opened_->at - opened_->count / (rate_ * line.speed));
    return line;
}

std::optional<SoundInputClock::Line> SoundInputClock::line(std::optional<double> since) const {
    if (points_.empty())
        return std::nullopt;
    // Until the speed is judged the line runs at the nominal speed, which lies off a drifting
    // clock's the further the older its deliveries: only those of the last second and rhythm
    // place it (the last burst's least delayed piece among them).
    // Once it is judged, from longer: as long as a misjudged speed, over the span it was judged
    // from, leaves the line no further off than the deliveries' own delays did.
    const double recent =
        rhythm() + earlyPlaceSeconds + (judged_ ? std::min(placeSeconds, judgedSpan_ / 3) : 0.0);
    const double from = std::min(points_.back().at, since.value_or(points_.back().at)) - recent;
    // The last delivery is always among them.
    auto first = std::prev(points_.end());
    while (first != points_.begin() && std::prev(first)->at >= from)
        --first;
    return lineAbove(first, points_.end());
}

std::optional<SoundInputClock::Line> SoundInputClock::lineFor(double sample) const {
    if (judged_)
        return line();
    const double reach = (std::max(rhythm(), nearSeconds) + bucketSeconds) * rate_;
    const auto first =
        std::find_if(points_.begin(), points_.end(), [sample](const Point& p) { return p.count > sample; });
    const auto last = std::find_if(first, points_.end(),
                                   [sample, reach](const Point& p) { return p.count - sample > reach; });
    if (first == last)
        return line();
    return lineAbove(first, last);
}

} // namespace tavrello
