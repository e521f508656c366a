/*
 * Supplies the list, label and hash of output sizes, with the label's suffix chosen by the case
 * and not by the numbers: a custom 1920 by 1080 reads "1920x1080 (Custom)".
 */
#include "Resolution.h"

#include <functional>

namespace tavrello {

const std::vector<Resolution>& Resolution::allCases() {
    static const std::vector<Resolution> cases{hd540p(), hd720p(), hd1080p(), uhd4K()};
    return cases;
}

QString Resolution::displayName() const {
    const QString size = QStringLiteral("%1x%2").arg(width_).arg(height_);
    switch (kind_) {
    case Case::hd540p:
        return size + QStringLiteral(" (540p)");
    case Case::hd720p:
        return size + QStringLiteral(" (720p)");
    case Case::hd1080p:
        return size + QStringLiteral(" (1080p)");
    case Case::uhd4K:
        return size + QStringLiteral(" (4K)");
    case Case::custom:
        break;
    }
    return size + QStringLiteral(" (Custom)");
}

// Covers the same three fields as operator==, so equal sizes hash alike. A field compared there
// must not be left out here if that changes.
std::size_t Resolution::hash() const {
    std::size_t h = std::hash<int>()(int(kind_));
    h ^= std::hash<std::int64_t>()(width_) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::int64_t>()(height_) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

} // namespace tavrello
