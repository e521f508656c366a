#pragma once

namespace tavrello {

// The cores this process may run on: those of the calling thread's affinity (a container's
// cpuset, `taskset`, a CI runner's limit), never fewer than one. Every count of threads
// that share the work of one export or one paint (drawing workers, painting bands, encoder
// threads) starts from this number: the machine's count would start threads for cores the
// process may not use, which then only take turns and hold their frames in memory meanwhile.
int usableCores();

} // namespace tavrello
