#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace tavrello {

// What a sound input's deliveries tell of its clock. A microphone's delivery hands over the
// samples heard up to a moment no later than its arrival: one that comes late (a reader held up
// on a busy machine, an input that hands its sound over in blocks: a busy sound server,
// Bluetooth, USB, PipeWire with a large quantum) lies further below the input's line of samples
// against time, never above it. So the line runs above the deliveries and as close to them as it
// can: the least delayed ones carry it, whatever rhythm the input delivers in.
//
// Its slope, the input's speed against the steady clock, is judged over the last minute of
// deliveries after those of the opening (most of a second of them, and for an input in bursts
// two bursts after its first), each burst once it is whole, and followed only where it is no
// further off than a real device's clock can be: a sound server that hands a new stream seconds
// of sound at once and then less than the time's until it has caught up shows a pace no clock
// keeps, and the sound keeps its own pitch; such an input is followed from then on only where
// its pace holds across the span. Where the line lies is judged from the last seconds of
// deliveries; a server that handed its sound over ahead of the time has it never before the
// input was opened.
//
// Times are seconds on the steady clock, from any origin; samples are counted at the input's
// nominal rate, since it began.
class SoundInputClock {
public:
    // How far a real device's clock can be off (a clock 1 % fast or slow is still followed).
    static constexpr double largestDrift = 0.02;
    static constexpr double longestRhythm = 3.0;

    explicit SoundInputClock(int rate);

    // The input was opened at `at`, when `count` samples had been taken (of inputs before it).
    void opened(double at, int64_t count);
    // A delivery that arrived at `arrived` and ends at sample `count` (the silences put in for the
    // input's stops counted). `mayHaveStopped`: it, or one before it, lacks samples against the
    // line and it is not known yet whether the input stopped there (its later deliveries then
    // stay as far below the line) or only handed its sound over late (they come back to it): until
    // that is known its deliveries judge no speed, since a stop would read as a pace no clock
    // keeps.
    void add(double arrived, int64_t count, bool mayHaveStopped = false);
    // The input's server had its samples up to `count` by `at` (it says so on its own clock): a
    // point as a delivery's, without the delay of the thread that reads the input.
    void mark(double at, int64_t count);
    // No delivery came for a while (longer than a burst's pieces lie apart): the last burst is
    // whole, and judges the clock too.
    void settle(bool mayHaveStopped = false);
    // The wait before the delivery that arrived at `arrived` is one of the input's rhythm (it did
    // not stop before it).
    void noteRhythm(double arrived, double wait);
    // `samples` of silence were put in for a stop before the delivery that arrived at `since`: the
    // deliveries from there on count them.
    void shift(double since, int64_t samples);
    // A new input: its clock is learnt anew.
    void reset();

    struct Line {
        double speed = 1;  // the samples the input gives a second, over its nominal rate
        double origin = 0; // when its sample 0 was heard
        double heard(double sample, int rate) const { return origin + sample / (rate * speed); }
    };
    // The line as judged so far: at the nominal speed until the deliveries span long enough to
    // judge it. Nothing before the first delivery. Where it lies is judged from the last seconds
    // of deliveries, or from the seconds before `since` on (a delivery that came late while it is
    // not known whether the input stopped before it: the deliveries before that keep their say
    // however long it takes to know).
    std::optional<Line> line(std::optional<double> since = std::nullopt) const;
    // The line placed for the sound from input sample `sample` on (the first sound of a take):
    // once the speed is judged, line(); until then by the deliveries that end within a rhythm of
    // that sample (half a second at least), since at the nominal speed a drifting clock's
    // deliveries lie off its line by a percent or two of how far their samples are from it.
    std::optional<Line> lineFor(double sample) const;
    // Whether the deliveries span long enough to judge the input's speed.
    bool judged() const { return judged_; }
    // Whether it is known whether the input keeps a clock's pace (followed) or not (a server
    // that handed its sound over ahead of the time).
    bool paceKnown() const { return clockPaced_ || unsteady_; }
    // The longest wait between deliveries lately (an input that delivers in blocks waits a block's
    // length), at most longestRhythm.
    double rhythm() const;

private:
    struct Point {
        double at = 0;
        double count = 0;
        bool opening = false; // came with the first delivery
    };
    struct Wait {
        double at = 0;
        double seconds = 0;
    };
    double lead(const Point& p) const;
    // The line at the speed followed that runs above the deliveries [first, last) (not
    // empty), touching the least delayed one.
    Line lineAbove(std::deque<Point>::const_iterator first, std::deque<Point>::const_iterator last) const;
    // Whether the input's server handed it sound ahead of the time: a pace no clock keeps, or
    // a first delivery of more than the input's rhythm (known once a later delivery came).
    bool handedLead() const;
    void judge();
    void forgetOld(double now);

    int rate_;
    // One delivery a bucket of time (the least delayed one), over the last minute.
    std::deque<Point> points_;
    std::deque<Wait> waits_;
    std::optional<Point> opened_;
    // The first delivery (with those that came within a bucket's time of it): a burst holds no
    // more than one of the input's rhythms of sound, a server's lead may.
    std::optional<Point> first_;
    std::optional<Point> last_; // the last delivery
    bool laterRun_ = false;     // a delivery came after the first ones
    bool unjudged_ = false;     // a delivery came that has not judged the speed yet

    bool judged_ = false;
    double judgedSpan_ = 0;   // how long the deliveries the speed was last judged from spanned
    double speed_ = 1.0;      // the speed followed: the last one judged that a clock can keep
    bool unsteady_ = false;   // it showed a pace no clock keeps
    bool clockPaced_ = false; // a clock's pace was judged and is followed
};

} // namespace tavrello
