#include "UsableCores.h"

#include <QThread>
#include <algorithm>

namespace tavrello {

int usableCores() {
    // Qt counts the calling thread's affinity (sched_getaffinity), not the machine's cores.
    return std::max(1, QThread::idealThreadCount());
}

} // namespace tavrello
