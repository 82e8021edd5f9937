// The batch runner's bookkeeping and the progress line.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Batch.h"

namespace {

using namespace pix32tool;

TEST(Batch, EveryJobRunsOnceAndFailuresAreCounted) {
  for (const unsigned Threads : {1u, 3u, 16u}) {
    SCOPED_TRACE(Threads);
    std::vector<std::atomic<int>> Runs(100);
    const size_t Failures = RunBatch(Runs.size(), Threads, [&](size_t I) {
      ++Runs[I];
      if (I % 10 == 3) throw std::runtime_error("broken");
      return I % 10 != 7;
    });
    EXPECT_EQ(Failures, 20u);
    for (size_t I = 0; I < Runs.size(); ++I) ASSERT_EQ(Runs[I], 1) << I;
  }
  EXPECT_EQ(RunBatch(0, 4, [](size_t) { return false; }), 0u);
}

TEST(Batch, JobsRunAtTheSameTimeWhenThreadsAreGiven) {
  // Four jobs that each wait for all four to have started: only a pool of four finishes.
  std::atomic<int> Started{0};
  const size_t Failures = RunBatch(4, 4, [&](size_t) {
    ++Started;
    while (Started < 4) std::this_thread::yield();
    return true;
  });
  EXPECT_EQ(Failures, 0u);
}

TEST(Batch, ProgressLine) {
  EXPECT_EQ(FormatProgress(0, 200, 0, 60), "[" + std::string(40, '.') + "] 0/200 files");
  EXPECT_EQ(FormatProgress(50, 200, 10, 79),
            "[##########..............................] 50/200 files  5.0 files/s  0:30 left");
  EXPECT_EQ(FormatProgress(200, 200, 100, 79), "[" + std::string(39, '#') + "] 200/200 files  2.0 files/s  0:00 left");
  const std::string Slow = FormatProgress(1, 1000, 1, 79);
  EXPECT_EQ(Slow.substr(Slow.find(']')), "] 1/1000 files  1.0 files/s  16:39 left");
  EXPECT_EQ(FormatProgress(3, 4, 1, 20), "3/4 files  3.0 files");  // no room for a bar
}

}  // namespace
