#include "UsableCores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace tavrello {

int usableCores() {
    // A set sized for far more processors than any machine has: sched_getaffinity fails
    // with EINVAL when the kernel's mask is larger than the set given.
    for (int processors = 1024; processors <= 1 << 16; processors *= 4) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (!set)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(bytes, set);
        const bool read = sched_getaffinity(0, bytes, set) == 0;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read)
            return std::max(1, count);
    }
    return std::max(1, int(std::thread::hardware_concurrency()));
}

} // namespace tavrello
