#pragma once

#include <QDateTime>
#include <compare>

namespace tavrello {

// A point in time as stored records keep it: seconds since 2001-01-01 00:00:00 UTC, held
// as the double that is written, so a date read and written again keeps every bit.
struct Date {
    // Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double referenceDateOffset = 978307200.0;

    double secondsSinceReferenceDate = 0.0;

    static Date now();
    static Date fromQDateTime(const QDateTime& time);
    // Invalid for a date beyond what QDateTime can hold.
    QDateTime toQDateTime() const;

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

} // namespace tavrello
