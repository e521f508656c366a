#pragma once

#include <QString>
#include <optional>

namespace tavrello {

// How many video streams a local media file holds; nothing when it cannot be opened (an
// empty path included). Blocking file work: call it off the UI thread.
std::optional<int> loadVideoTrackCount(const QString& path);

} // namespace tavrello
