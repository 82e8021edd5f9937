// The calling thread's affinity mask, asked for in a set large enough for any CPU number
// the kernel may give (the fixed cpu_set_t holds 1024).
#include "UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace pix32tool {

int UsableCpuCount() {
  for (int Cpus = 1024; Cpus <= (1 << 20); Cpus *= 2) {
    cpu_set_t* Set = CPU_ALLOC(Cpus);
    if (!Set) break;
    const size_t Size = CPU_ALLOC_SIZE(Cpus);
    const int Result = sched_getaffinity(0, Size, Set);
    const int Count = Result == 0 ? CPU_COUNT_S(Size, Set) : 0;
    const bool TooSmall = Result != 0 && errno == EINVAL;
    CPU_FREE(Set);
    if (Count > 0) return Count;
    if (!TooSmall) break;
  }
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace pix32tool
