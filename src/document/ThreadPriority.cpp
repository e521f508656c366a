/*
 * Asks the system for round-robin real-time scheduling of the calling thread and reports whether
 * it agreed.
 */
#include "document/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace tavrello {

bool runBeforeOrdinaryWork() {
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_RR);
    return pthread_setschedparam(pthread_self(), SCHED_RR, &priority) == 0;
}

} // namespace tavrello
