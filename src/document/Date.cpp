#include "Date.h"

#include <chrono>
#include <cmath>

namespace tavrello {

Date Date::now() {
    using namespace std::chrono;
    const double unixSeconds =
        duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
    return Date{unixSeconds - referenceDateOffset};
}

Date Date::fromQDateTime(const QDateTime& time) {
    return Date{double(time.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset};
}

QDateTime Date::toQDateTime() const {
    const double ms = std::round((secondsSinceReferenceDate + referenceDateOffset) * 1000.0);
    // Stored dates come from files: one outside any calendar gives an invalid time.
    if (!std::isfinite(ms) || std::abs(ms) > 8.64e18)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

} // namespace tavrello
