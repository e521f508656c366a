#pragma once

#include <QtGlobal>
#include <vector>

namespace tavrello {

// The processes that process has started and that still run (an ended one not yet reaped is
// left out), read from /proc.
std::vector<qint64> runningChildren(qint64 process);

} // namespace tavrello
