#pragma once

#include <cmath>
#include <cstdint>

namespace tavrello {

// A time as a whole number of units of 1/timescale seconds, so that frame times add up
// exactly. Exports count in units of 1/600 s.
struct MediaTime {
    static constexpr std::int32_t defaultTimescale = 600;

    std::int64_t value = 0;
    std::int32_t timescale = defaultTimescale;

    // The nearest whole number of units (halves away from zero); zero for a time that is
    // not a finite number.
    static MediaTime fromSeconds(double seconds, std::int32_t timescale = defaultTimescale) {
        const double units = seconds * timescale;
        if (!std::isfinite(units) || std::abs(units) >= 9.2e18)
            return MediaTime{0, timescale};
        return MediaTime{std::llround(units), timescale};
    }

    double seconds() const { return double(value) / double(timescale); }
    // This time in units of another timescale, rounded to the nearest unit.
    std::int64_t valueIn(std::int32_t otherTimescale) const {
        if (otherTimescale == timescale)
            return value;
        return std::llround(double(value) * otherTimescale / timescale);
    }

    friend bool operator==(const MediaTime&, const MediaTime&) = default;
};

} // namespace tavrello
