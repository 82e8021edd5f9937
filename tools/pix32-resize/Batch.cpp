/*
 * Hands out job indexes to a group of threads through one shared atomic counter, and shows how far
 * the batch has come. FormatProgress only builds the text of the bar; TBatchReporter draws it
 * after a carriage return and with no line break, so that the next drawing lands on the same line.
 * Its public methods take FLock, and DrawBar and ClearBar count on their caller holding it, as the
 * mutex is not recursive.
 */
#include "Batch.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

namespace pix32tool {

size_t RunBatch(size_t Count, unsigned Threads, const std::function<bool(size_t)>& Job) {
  std::atomic<size_t> Next{0}, Failures{0};
  const auto Work = [&] {
    for (size_t I; (I = Next.fetch_add(1)) < Count;) {
      bool Ok = false;
      // An exception that left a pool thread would end the whole process, so it becomes a failure
      // here.
      try {
        Ok = Job(I);
      } catch (...) {
        Ok = false;
      }
      if (!Ok) ++Failures;
    }
  };
  // The caller is one of the N, so the pool starts N - 1 threads: 8 threads for 3 files give N = 3
  // and a pool of 2.
  const size_t N = std::max<size_t>(1, std::min<size_t>(Threads, Count));
  {
    std::vector<std::jthread> Pool;
    // Where the system gives fewer threads than asked, the ones it gave do the work.
    for (size_t T = 1; T < N; ++T) {
      try {
        Pool.emplace_back(Work);
      } catch (const std::system_error&) {
        break;
      }
    }
    Work();  // the calling thread takes its share
  }
  // The pool's block has closed and each jthread joined as it was destroyed, so the count is
  // final.
  return Failures;
}

std::string FormatProgress(size_t Done, size_t Total, double Seconds, size_t Width) {
  char Tail[96];
  if (Done > 0 && Seconds > 0) {
    const double Rate = double(Done) / Seconds;
    // 40 of 100 files in 3.2 seconds make 12.5 a second; the other 60 take 4.8, shown as 0:05.
    const long Left = std::lround(double(Total - std::min(Done, Total)) / Rate);
    std::snprintf(Tail, sizeof Tail, " %zu/%zu files  %.1f files/s  %ld:%02ld left", Done, Total, Rate, Left / 60,
                  Left % 60);
  } else {
    std::snprintf(Tail, sizeof Tail, " %zu/%zu files", Done, Total);
  }
  const std::string T(Tail);
  // The bar takes what the text leaves, between 10 and 40 columns; none on a narrow screen.
  const size_t Room = Width > T.size() + 2 ? Width - T.size() - 2 : 0;
  if (Room < 10) return T.substr(1, std::min(T.size() - 1, Width));
  const size_t BarWidth = std::min<size_t>(Room, 40);
  const size_t Filled = Total ? BarWidth * std::min(Done, Total) / Total : BarWidth;
  return "[" + std::string(Filled, '#') + std::string(BarWidth - Filled, '.') + "]" + T;
}

bool IsTerminal(std::FILE* Stream) { return isatty(fileno(Stream)) != 0; }

namespace {

size_t TerminalWidth(std::FILE* Stream) {
  winsize Size{};
  // One column stays free so that a full line does not wrap.
  if (ioctl(fileno(Stream), TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0) return Size.ws_col - 1;
  return 79;
}

}  // namespace

TBatchReporter::TBatchReporter(std::FILE* Stream, size_t Total, bool Enabled)
    : FStream(Stream), FTotal(Total), FEnabled(Enabled), FStart(std::chrono::steady_clock::now()) {
  std::lock_guard<std::mutex> Guard(FLock);
  DrawBar();
}

TBatchReporter::~TBatchReporter() {
  std::lock_guard<std::mutex> Guard(FLock);
  ClearBar();
}

void TBatchReporter::Message(const std::string& Line) {
  std::lock_guard<std::mutex> Guard(FLock);
  ClearBar();
  std::fputs((Line + "\n").c_str(), FStream);
  DrawBar();
}

void TBatchReporter::FileDone() {
  std::lock_guard<std::mutex> Guard(FLock);
  ++FDone;
  DrawBar();
}

void TBatchReporter::DrawBar() {
  if (!FEnabled) return;
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
  std::fputs(("\r" + FormatProgress(FDone, FTotal, Seconds, TerminalWidth(FStream)) + "\x1b[K").c_str(), FStream);
  std::fflush(FStream);
  FBarShown = true;
}

void TBatchReporter::ClearBar() {
  if (!FBarShown) return;
  std::fputs("\r\x1b[K", FStream);
  std::fflush(FStream);
  FBarShown = false;
}

}  // namespace pix32tool
