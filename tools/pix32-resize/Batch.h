// Running the files of a batch on several threads, and the progress bar that shows it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace pix32tool {

// Runs Job(0) .. Job(Count - 1), each once, on min(Threads, Count) threads (at least one),
// taking the jobs in order as threads come free. Job returns whether it succeeded; an
// exception from it counts as a failure. Returns the number of failures.
size_t RunBatch(size_t Count, unsigned Threads, const std::function<bool(size_t Index)>& Job);

// One line of progress of Width columns at most, for example
//   "[########............]  40/100 files  12.5 files/s  0:05 left"
// Seconds is the time since the batch began; the rate and the time left are left out until
// a file is done.
std::string FormatProgress(size_t Done, size_t Total, double Seconds, size_t Width);

// Messages of the batch and, where Enabled, a progress bar on the last line of Stream:
// a message clears the bar, is written on its own line, and the bar is drawn again under
// it. Safe to use from several threads.
class TBatchReporter {
 public:
  TBatchReporter(std::FILE* Stream, size_t Total, bool Enabled);
  ~TBatchReporter();  // clears the bar
  // A line of its own (no line break at its end needed).
  void Message(const std::string& Line);
  // One more file done (either way).
  void FileDone();

 private:
  void DrawBar();
  void ClearBar();
  std::mutex FLock;
  std::FILE* FStream;
  size_t FTotal, FDone = 0;
  bool FEnabled, FBarShown = false;
  std::chrono::steady_clock::time_point FStart;
};

// True when Stream is a terminal.
bool IsTerminal(std::FILE* Stream);

}  // namespace pix32tool
