// The CPU count follows the affinity mask, not the CPUs online: the test narrows its own
// thread's mask and puts it back.
#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

#include "UsableCpus.h"

namespace {

using pix32tool::UsableCpuCount;

TEST(UsableCpus, CountsTheCpusOfTheAffinityMask) {
  cpu_set_t Saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof Saved, &Saved), 0);
  EXPECT_EQ(UsableCpuCount(), CPU_COUNT(&Saved));
  std::vector<int> Allowed;
  for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
    if (CPU_ISSET(Cpu, &Saved)) Allowed.push_back(Cpu);
  for (size_t Keep = 1; Keep <= std::min<size_t>(2, Allowed.size()); ++Keep) {
    cpu_set_t Narrow;
    CPU_ZERO(&Narrow);
    for (size_t I = 0; I < Keep; ++I) CPU_SET(Allowed[Allowed.size() - 1 - I], &Narrow);
    ASSERT_EQ(sched_setaffinity(0, sizeof Narrow, &Narrow), 0);
    EXPECT_EQ(UsableCpuCount(), int(Keep));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof Saved, &Saved), 0);
}

}  // namespace
