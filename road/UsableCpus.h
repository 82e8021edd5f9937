// How many CPUs this process may run on: the size of its affinity mask (taskset, cgroup
// cpusets, a container's --cpuset-cpus), which can be far fewer than the CPUs online. The
// default number of parallel jobs.
#pragma once

namespace pix32tool {

// At least 1. Where the mask cannot be read, the CPUs the standard library reports.
int UsableCpuCount();

}  // namespace pix32tool
