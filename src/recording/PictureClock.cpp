#include "recording/PictureClock.h"

#include <algorithm>
#include <cstdlib>

namespace tavrello {

namespace {

// A stamp within this of one of the computer's clocks reads that clock.
constexpr int64_t sameClockMicros = 1000000;
// A picture later than this after its own clock's time shows that the clock jumped.
constexpr int64_t clockJumpMicros = 1000000;

} // namespace

void PictureClock::reset() {
    stamps_ = Stamps::unknown;
    offset_.reset();
}

int64_t PictureClock::capturedMicros(int64_t stampMicros, int64_t arrivedMicros, int64_t wallToSteadyMicros) {
    if (stamps_ == Stamps::unknown) {
        if (std::abs(arrivedMicros - stampMicros) <= sameClockMicros) {
            stamps_ = Stamps::steady;
        } else if (std::abs(arrivedMicros - wallToSteadyMicros - stampMicros) <= sameClockMicros) {
            stamps_ = Stamps::wall;
            offset_ = wallToSteadyMicros;
        } else {
            stamps_ = Stamps::own;
        }
    }
    switch (stamps_) {
    case Stamps::steady:
    case Stamps::unknown:
        return stampMicros;
    case Stamps::wall: {
        // The wall clock may be set or slewed against the steady clock while pictures come (a
        // time service correcting it, a virtual machine catching up). An input that reads the
        // wall clock for each picture follows it; one that read it once and counts its pictures
        // from there (a generated source) does not. Read by the wall clock as it is now or as it
        // was when the input began, the stamp gives the right time for one kind and an earlier
        // or a too late one for the other: the later of the two that is not after the picture's
        // arrival is the right one, or within the picture's delay of it.
        const int64_t now = stampMicros + wallToSteadyMicros;
        const int64_t then = stampMicros + *offset_;
        const int64_t later = std::max(now, then), earlier = std::min(now, then);
        return later <= arrivedMicros ? later : std::min(earlier, arrivedMicros);
    }
    case Stamps::own: {
        const int64_t offset = arrivedMicros - stampMicros;
        // A clock that jumped (a source that was held up so long that it started its timeline
        // anew) sets the offset afresh.
        if (!offset_ || offset < *offset_ || offset - *offset_ > clockJumpMicros)
            offset_ = offset;
        return stampMicros + *offset_;
    }
    }
    return stampMicros;
}

} // namespace tavrello
