// The resizes of the tool window's panes, on a thread of their own so that the window stays
// responsive with large pictures. Each pane has one slot: a request replaces the pane's
// request that has not started, and the window drops a finished result whose serial is
// older than the pane's latest request, so a newer request cancels the older.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Pix32_Bitmap.h"
#include "ResizeSettings.h"

struct TResizeResult {
  int Pane = 0;
  uint64_t Serial = 0;
  std::shared_ptr<pix32::TBitmap32> Picture;  // null on an error
  double Milliseconds = 0;                    // the library's resize alone
  std::string Error;
};

// The resize the program does: Src adopts the resampler and the alpha convention, and the
// whole of it is drawn stretched into Dst of the target size, as pix32-resize does.
void ResizeInto(pix32::TBitmap32& Src, pix32::TBitmap32& Dst, const TResizeSettings& S);

class TResizeWorker {
 public:
  // Done runs on the worker's thread.
  using TDone = std::function<void(TResizeResult Result)>;
  TResizeWorker(int PaneCount, TDone Done);
  ~TResizeWorker();  // waits for a resize that runs; pending ones are dropped

  // The source of every pane: each pane resizes its own copy (a resize sets the resampler of
  // its source). Drops the pending requests.
  void SetSource(const pix32::TBitmap32& Source);
  // Returns the request's serial.
  uint64_t Request(int Pane, const TResizeSettings& Settings);

 private:
  struct TSlot {
    std::shared_ptr<pix32::TBitmap32> Source;
    std::optional<TResizeSettings> Pending;
    uint64_t Serial = 0;
  };
  void Run();
  TDone FDone;
  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<TSlot> FSlots;
  uint64_t FNextSerial = 0;
  bool FStopping = false;
  std::thread FThread;
};
