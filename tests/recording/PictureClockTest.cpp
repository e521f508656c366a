#include "recording/PictureClock.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace tavrello;

namespace {

constexpr int64_t second = 1000000;
constexpr int64_t frame = second / 30;

// The steady clock's reading less the wall clock's, at a moment of the steady clock.
using WallClock = std::function<int64_t(int64_t steady)>;

// How an input stamps the picture it takes at a moment of the steady clock: k is the picture's
// number, the first taken at t0.
enum class Stamping { eachByTheWallClock, countedFromTheWallClock, byTheSteadyClock, byItsOwnClock };

int64_t stampOf(Stamping stamping, const WallClock& wallToSteady, int64_t t0, int64_t k, int64_t t) {
    switch (stamping) {
    case Stamping::eachByTheWallClock:
        return t - wallToSteady(t);
    case Stamping::countedFromTheWallClock:
        return t0 - wallToSteady(t0) + k * frame;
    case Stamping::byTheSteadyClock:
        return t;
    case Stamping::byItsOwnClock:
        return t - 123456789;
    }
    return 0;
}

} // namespace

// Pictures taken 30 a second for 20 s, each arriving 5-15 ms after it was taken (the first
// 90 all 80 ms late in one case), while the wall clock runs with the steady clock, is slewed
// against it (a time service or a virtual machine catching up, 0.5 % either way) or set
// forward or back in the middle of the take. Whatever clock the input's stamps read, and
// however it reads it, every picture is placed where it was taken (within a millisecond: the
// wall clock is read as the picture arrives), or at most its delay later, never after it
// arrived.
TEST(PictureClockTest, EveryPictureIsPlacedWhereItWasTakenHoweverTheWallClockMoves) {
    const int64_t start = 5000 * second;
    const int64_t wallToSteady = int64_t(-1797000000) * second;
    struct Case {
        const char* name;
        WallClock wall;
    };
    const Case walls[] = {
        {"a wall clock that runs with the steady clock", [=](int64_t) { return wallToSteady; }},
        {"a wall clock 0.5 % fast", [=](int64_t t) { return wallToSteady - (t - start) / 200; }},
        {"a wall clock 0.5 % slow", [=](int64_t t) { return wallToSteady + (t - start) / 200; }},
        {"a wall clock set 2 s forward",
         [=](int64_t t) { return wallToSteady - (t > start + 7 * second ? 2 * second : 0); }},
        {"a wall clock set 300 ms back",
         [=](int64_t t) { return wallToSteady + (t > start + 7 * second ? 300000 : 0); }},
        {"a wall clock set 3 s back",
         [=](int64_t t) { return wallToSteady + (t > start + 7 * second ? 3 * second : 0); }},
    };
    const std::pair<Stamping, const char*> inputs[] = {
        {Stamping::eachByTheWallClock, "an input that reads the wall clock for each picture"},
        {Stamping::countedFromTheWallClock, "an input that reads the wall clock once and counts"},
        {Stamping::byTheSteadyClock, "an input stamped by the steady clock"},
        {Stamping::byItsOwnClock, "an input with a clock of its own"}};
    for (const bool lateAtFirst : {false, true})
        for (const auto& [stamping, input] : inputs)
            for (const Case& wall : walls) {
                SCOPED_TRACE(std::string(input) + ", " + wall.name +
                             (lateAtFirst ? ", first pictures late" : ""));
                std::mt19937 random(7);
                std::uniform_int_distribution<int64_t> delay(5000, 15000);
                PictureClock clock;
                int worst = 0;
                for (int64_t k = 0; k < 600; ++k) {
                    const int64_t taken = start + k * frame;
                    const int64_t late = delay(random) + (lateAtFirst && k < 90 ? 80000 : 0);
                    const int64_t arrived = taken + late;
                    const int64_t placed = clock.capturedMicros(stampOf(stamping, wall.wall, start, k, taken),
                                                                arrived, wall.wall(arrived));
                    // An input with a clock of its own tells only how late its fastest picture came.
                    const int64_t allowed =
                        stamping == Stamping::byItsOwnClock && lateAtFirst && k < 90 ? 80000 + 15000 : late;
                    if (placed < taken - 1000 || placed > taken + allowed) {
                        ADD_FAILURE() << "picture " << k << " taken at " << (taken - start) / 1000.0
                                      << " ms, placed at " << (placed - start) / 1000.0 << " ms, arrived at "
                                      << (arrived - start) / 1000.0 << " ms";
                        if (++worst == 3)
                            break;
                    }
                }
            }
}
