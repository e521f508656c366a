#pragma once

#include <QtGlobal>
#include <vector>

namespace tavrello {

// The processes that process has started and that still run (an ended one not yet reaped is
// left out), read from /proc: every process's line is read, a few milliseconds among a few
// hundred, so a window asks it on a worker.
std::vector<qint64> runningChildren(qint64 process);

} // namespace tavrello
