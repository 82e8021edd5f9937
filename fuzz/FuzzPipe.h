// The fuzz input as a stream: a pipe whose writer thread sends the bytes and closes its
// end, so that a reader sees what it would on standard input. The reader may stop early;
// the rest is drained when the pipe goes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <thread>

#include "FuzzInput.h"

namespace pix32fuzz {

class TFuzzPipe {
 public:
  TFuzzPipe(const uint8_t* Data, size_t Size) {
    PIX32_FUZZ_CHECK(::pipe(FFd) == 0);
    FWriter = std::thread([this, Data, Size] {
      for (size_t Done = 0; Done < Size;) {
        const ssize_t N = ::write(FFd[1], Data + Done, Size - Done);
        if (N < 0 && errno == EINTR) continue;  // libFuzzer's timer
        if (N <= 0) break;
        Done += size_t(N);
      }
      ::close(FFd[1]);
    });
  }
  ~TFuzzPipe() {
    if (FFd[0] >= 0) {
      char Block[65536];
      for (ssize_t N; (N = ::read(FFd[0], Block, sizeof Block)) != 0;)
        if (N < 0 && errno != EINTR) break;
      ::close(FFd[0]);
    }
    FWriter.join();
  }
  TFuzzPipe(const TFuzzPipe&) = delete;
  TFuzzPipe& operator=(const TFuzzPipe&) = delete;
  int ReadEnd() const { return FFd[0]; }
  // The read end passes to an owner that closes it; the pipe still drains nothing then.
  int TakeReadEnd() {
    const int Fd = FFd[0];
    FFd[0] = -1;
    return Fd;
  }

 private:
  int FFd[2] = {-1, -1};
  std::thread FWriter;
};

}  // namespace pix32fuzz
