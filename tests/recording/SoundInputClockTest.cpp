#include "recording/SoundInputClock.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>

using namespace tavrello;

namespace {

constexpr int rate = 48000;

// A microphone whose clock runs at `speed` against the steady clock, heard from time 5.0 on,
// that hands over its sound every `block` seconds once the block's last sample is heard, each
// delivery late by a random delay (a few milliseconds, and now and then a held-up reader). A
// block may reach the reader in pieces of `piece` seconds 50 µs apart, as a sound
// server's input read in its fragments hands a burst over.
struct Microphone {
    double speed = 1.0;
    double block = 0.01;
    double piece = 0; // the whole block at once
    double usualDelay = 0.003;
    double heldUpDelay = 0.08; // one delivery in twenty
    double start = 5.0;
    // How much later the first delivery comes (a stream's first read waits for it to start).
    double firstDelay = 0;
    std::mt19937 random{7};
    std::optional<double> lastArrival;
    // Looks at the clock after each delivery.
    std::function<void(const SoundInputClock&)> watch;

    // Feeds `seconds` of deliveries into the clock; returns when the last sample was heard.
    // `mayHaveStopped`: as the writer tells the clock while a stop is not known to be one.
    double feed(SoundInputClock& clock, double seconds, int64_t& count, double& heard,
                bool mayHaveStopped = false) {
        std::uniform_real_distribution<double> usual(0.0, usualDelay);
        std::uniform_int_distribution<int> oneIn(0, 19);
        const double until = heard + seconds;
        while (heard + block <= until + 1e-9) {
            heard += block;
            const int64_t end = std::llround((heard - start) * rate * speed);
            const int64_t pieceSamples = piece > 0 ? std::llround(piece * rate) : end - count;
            double arrived = heard + usual(random) + (oneIn(random) == 0 ? heldUpDelay : 0.0);
            if (!lastArrival)
                arrived += firstDelay;
            while (count < end) {
                count = std::min(end, count + pieceSamples);
                clock.add(arrived, count, mayHaveStopped);
                if (watch)
                    watch(clock);
                if (lastArrival)
                    clock.noteRhythm(arrived, arrived - *lastArrival);
                lastArrival = arrived;
                arrived += 0.00005;
            }
            // The writer hears of a burst's end as its reader waits for the next.
            if (piece > 0)
                clock.settle(mayHaveStopped);
        }
        return heard;
    }
};

} // namespace

// Whatever rhythm a microphone delivers in (10 ms blocks, 0.5 s or 2 s bursts) and however its
// clock runs (exact, 1 % fast or slow), the clock judged from its deliveries has its speed
// within 0.3 % once judged (whenever it is looked at: while a burst's pieces come in too) and
// within 0.05 % after a minute, and places its samples no further from the moment they were
// heard than its deliveries' usual delay: a delivery held up, a late burst, or a first one that
// came late as the stream started, bends neither.
TEST(SoundInputClock, JudgesTheSpeedAndPlaceOfAnyRhythmAndClock) {
    struct Case {
        const char* name;
        double speed;
        double block;
        double usualDelay;
        double piece = 0;
        double firstDelay = 0;
    };
    // Delays as measured beside two busy processes and two encoders a core.
    const Case cases[] = {
        {"paced, exact", 1.0, 0.01, 0.003},
        {"paced, 1 % fast", 1.01, 0.01, 0.003},
        {"paced, 1 % slow", 0.99, 0.01, 0.003},
        {"0.5 s bursts, exact", 1.0, 0.5, 0.01},
        {"0.5 s bursts, 1 % fast", 1.01, 0.5, 0.01},
        {"2 s bursts, exact", 1.0, 2.0, 0.01},
        {"2 s bursts, 1 % slow", 0.99, 2.0, 0.01},
        {"0.5 s bursts in 20 ms pieces, 1 % slow", 0.99, 0.5, 0.01, 0.02},
        {"2 s bursts in 20 ms pieces, 1 % fast", 1.01, 2.0, 0.01, 0.02},
        {"2 s bursts in 20 ms pieces, exact, the first 25 ms late", 1.0, 2.0, 0.01, 0.02, 0.025}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundInputClock clock(rate);
        Microphone mic;
        mic.speed = c.speed;
        mic.block = c.block;
        mic.usualDelay = c.usualDelay;
        mic.piece = c.piece;
        mic.firstDelay = c.firstDelay;
        mic.watch = [&](const SoundInputClock& judging) {
            if (judging.judged()) {
                EXPECT_NEAR(judging.line()->speed, c.speed, 0.003);
            }
        };
        int64_t count = 0;
        double heard = mic.start;
        double last = 0;
        // Not judged before its deliveries after the first span most of a second, and two of its
        // bursts after the first.
        while (!clock.judged()) {
            mic.feed(clock, c.block, count, heard);
            last = heard;
        }
        EXPECT_GE(last - mic.start, std::max(0.8, 2 * c.block) - 1e-9);
        EXPECT_NEAR(clock.rhythm(), c.block, c.usualDelay + 0.085);
        auto expectOnTheClock = [&](double speedTolerance) {
            const SoundInputClock::Line line = *clock.line();
            EXPECT_NEAR(line.speed, c.speed, speedTolerance) << "after " << heard - mic.start << " s";
            // The last sample delivered, and one of a second before, placed where they were heard.
            EXPECT_NEAR(line.heard(double(count), rate), heard, c.usualDelay + 0.001);
            EXPECT_NEAR(line.heard(double(count) - rate * c.speed, rate), heard - 1.0, c.usualDelay + 0.001);
        };
        expectOnTheClock(0.003);
        mic.feed(clock, 20.0, count, heard);
        mic.watch = nullptr;
        mic.feed(clock, 40.0, count, heard);
        expectOnTheClock(0.0005);
    }
}

// A take's first sound goes through a second after its first delivery, often before the speed is
// judged: it is placed by the deliveries nearest it, no further from where it was heard than a
// percent of a rhythm (of half a second at least) and their delay, where the nominal speed through
// the last second of deliveries would place a 1 % fast clock's in bursts of 0.5 s 15 ms early.
TEST(SoundInputClock, PlacesATakesFirstSoundByTheDeliveriesNearestIt) {
    struct Case {
        const char* name;
        double speed;
        double block;
        double piece = 0;
    };
    const Case cases[] = {{"paced, 1 % fast", 1.01, 0.01},
                          {"paced, 1 % slow", 0.99, 0.01},
                          {"0.5 s bursts, 1 % fast", 1.01, 0.5},
                          {"0.5 s bursts, 1 % slow", 0.99, 0.5},
                          {"0.5 s bursts in 20 ms pieces, 1 % fast", 1.01, 0.5, 0.02},
                          {"2 s bursts, 1 % fast", 1.01, 2.0},
                          {"2 s bursts, 1 % slow", 0.99, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundInputClock clock(rate);
        clock.opened(5.0, 0);
        Microphone mic;
        mic.speed = c.speed;
        mic.block = c.block;
        mic.piece = c.piece;
        mic.heldUpDelay = 0;
        int64_t count = 0;
        double heard = mic.start;
        // Let through a second after the first delivery.
        mic.feed(clock, c.block + 1.0, count, heard);
        const double off = std::abs(1.0 - c.speed) * (std::max(c.block, 0.5) + 0.1);
        EXPECT_NEAR(clock.lineFor(0)->heard(0, rate), mic.start, off + mic.usualDelay + 0.001);
    }
}

// On a busy machine the thread that reads the input comes to a burst late, and to its pieces one
// after the other (the first 15 ms after the burst was heard, the last 24 ms after that): what
// the sound server says it had, on its own clock, places the sound where it was heard, the first
// burst's too, where the pieces alone put it 39 ms late.
TEST(SoundInputClock, WhatTheServerHadPlacesASoundItsReaderCameToLate) {
    SoundInputClock clock(rate);
    clock.opened(4.9, 0);
    const double start = 5.0;
    int64_t count = 0;
    std::optional<double> last;
    for (int burst = 1; burst <= 10; ++burst) {
        const double heard = start + 2.0 * burst;
        const int64_t end = std::llround(2.0 * burst * rate);
        const int pieces = 100;
        for (int piece = 1; piece <= pieces; ++piece) {
            const double arrived = heard + 0.015 + 0.024 * piece / pieces;
            count = (end - std::llround(2.0 * rate)) + std::llround(2.0 * rate) * piece / pieces;
            clock.add(arrived, count);
            if (last)
                clock.noteRhythm(arrived, arrived - *last);
            last = arrived;
            // The answer to the question the reader asked as the first piece came.
            if (piece == 1)
                clock.mark(heard + 0.001, end);
        }
        clock.settle();
        if (burst == 1) {
            EXPECT_NEAR(clock.lineFor(0)->heard(0, rate), start, 0.003);
        }
    }
    const SoundInputClock::Line line = *clock.line();
    EXPECT_NEAR(line.speed, 1.0, 0.0005);
    EXPECT_NEAR(line.heard(double(count), rate), start + 20.0, 0.003);
}

// What no real clock does is not followed: a pace 5 % off, or a sound server that hands a new
// stream two seconds of sound at once and then 3.7 % less than the time's until it has caught up
// (PulseAudio's sine source, whose sound holds its tone exactly): its sound keeps its own pitch
// (within 0.3 % as the last of the catching up leaves the minute judged), from the moment the
// input was opened, as the deliveries come early and then on time.
TEST(SoundInputClock, FollowsOnlyWhatARealClockDoes) {
    for (const double speed : {0.95, 1.05}) {
        SoundInputClock clock(rate);
        Microphone mic;
        mic.speed = speed;
        int64_t count = 0;
        double heard = mic.start;
        mic.feed(clock, 10.0, count, heard);
        EXPECT_TRUE(clock.judged());
        EXPECT_DOUBLE_EQ(clock.line()->speed, 1.0) << speed;
    }
    // Two seconds of sound at once as the stream opens, then fragments of 20 ms that bring 3.7 %
    // less until the lead is gone (54 s later), then the time's; and the same with the lead
    // arriving a fragment later. No sample of it stands before the opening.
    for (const double firstAfter : {0.0, 0.02}) {
        SoundInputClock clock(rate);
        const double opened = 5.0;
        clock.opened(opened, 0);
        double lead = 2.0;
        std::optional<double> last;
        int checked = 0;
        for (double at = opened + firstAfter; at < opened + 120.0; at += 0.02) {
            clock.add(at, std::llround((at - opened + lead) * rate));
            if (last)
                clock.noteRhythm(at, at - *last);
            last = at;
            lead = std::max(0.0, lead - 0.02 * 0.037);
            // Checked as its sound would be let through: after the first second, once its first
            // deliveries told it was handed over ahead.
            if (at - opened < 1.0 || ++checked % 50 != 0)
                continue;
            const SoundInputClock::Line line = *clock.line();
            EXPECT_NEAR(line.speed, 1.0, 0.003) << "at " << at - opened << " s";
            EXPECT_NEAR(line.heard(0, rate), opened, 0.001) << "at " << at - opened << " s";
        }
    }
}

// A microphone that stops for 0.3 s: its deliveries after the stop lie 0.3 s below its line
// (their samples seem heard that much before they came) while the deliveries before keep their
// say; once the silence is counted in, they lie on it again, and its speed was never bent.
TEST(SoundInputClock, AStopIsSeenAndOnceCountedLeavesTheLineWhereItWas) {
    SoundInputClock clock(rate);
    Microphone mic;
    mic.speed = 1.01;
    int64_t count = 0;
    double heard = mic.start;
    mic.feed(clock, 10.0, count, heard);
    const double stoppedAt = heard;
    // 0.3 s without sound, then it goes on where it was.
    const int64_t before = count;
    mic.start += 0.3;
    heard += 0.3;
    mic.feed(clock, 0.5, count, heard, true);
    const double firstAfter = stoppedAt + 0.3 + 0.01;
    const SoundInputClock::Line seen = *clock.line(firstAfter);
    EXPECT_NEAR(heard - seen.heard(double(count), rate), 0.3, 0.005);
    // The silence counted in.
    clock.shift(firstAfter - 0.005, std::llround(0.3 * rate * 1.01));
    mic.start -= 0.3;
    mic.feed(clock, 5.0, count, heard);
    const SoundInputClock::Line line = *clock.line();
    EXPECT_NEAR(line.speed, 1.01, 0.0005);
    EXPECT_NEAR(line.heard(double(count), rate), heard, 0.005);
    EXPECT_NEAR(line.heard(double(before), rate), stoppedAt, 0.005);
}
