#pragma once

#include <cstdint>
#include <optional>

namespace tavrello {

// When a capture input's picture was taken, on the steady clock, from the time stamped on it.
// Which clock the stamps read is known from the first picture: most camera drivers stamp by
// the steady clock itself, FFmpeg's own sources by the wall clock, and a few inputs by a clock
// of their own. Stamps go onto the steady clock exactly, however late every picture of the
// input's first moments came on a busy machine.
class PictureClock {
public:
    // stampMicros: the picture's stamp; arrivedMicros: the steady clock as it arrived;
    // wallToSteadyMicros: the steady clock's reading less the wall clock's, both read then.
    int64_t capturedMicros(int64_t stampMicros, int64_t arrivedMicros, int64_t wallToSteadyMicros);
    // A new input: its clock is learnt again.
    void reset();

private:
    enum class Stamps { unknown, steady, wall, own };
    Stamps stamps_ = Stamps::unknown;
    // wall: the wall clock on the steady clock when the input began; own: the input's clock on
    // the steady clock, set by the picture that came with the least delay (pictures only ever
    // come late, never early). Microseconds to add to a stamp.
    std::optional<int64_t> offset_;
};

} // namespace tavrello
