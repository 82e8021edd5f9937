#include "ResizeCall.h"

#include <pybind11/pybind11.h>

#include <condition_variable>
#include <mutex>

#include "Pix32_Threads.h"
#include "Pix32_Transfer.h"
#include "ResamplerOptions.h"

namespace pix32py {

namespace py = pybind11;

namespace {

// The library's thread count is one setting for the process. Calls that want the same count
// run together; a call that wants another waits until those have ended, so that no call
// runs on a count it did not ask for.
class TThreadCountGate {
 public:
  explicit TThreadCountGate(int32_t Count) {
    std::unique_lock Lock(FLock);
    FFree.wait(Lock, [&] { return FRunning == 0 || FCount == Count; });
    if (FCount != Count) pix32::SetResampleThreads(Count);
    FCount = Count;
    ++FRunning;
  }
  ~TThreadCountGate() {
    std::lock_guard Lock(FLock);
    if (--FRunning == 0) FFree.notify_all();
  }
  TThreadCountGate(const TThreadCountGate&) = delete;
  TThreadCountGate& operator=(const TThreadCountGate&) = delete;

 private:
  static inline std::mutex FLock;
  static inline std::condition_variable FFree;
  static inline int32_t FCount = 1;
  static inline int FRunning = 0;
};

// A number as the command line would spell it, exactly: the shortest text that reads back
// as the same double.
std::string NumberText(double Value) { return py::repr(py::float_(Value)).cast<std::string>(); }

}  // namespace

std::unique_ptr<pix32::TCustomResampler> CreateResampler(const TResizeRequest& R) {
  const bool KernelSettings = !R.Kernel.empty() || !R.Params.empty() || !R.Mode.empty() || R.TableSize;
  if (KernelSettings && !R.Resampler.empty() && R.Resampler != "kernel")
    throw py::value_error("kernel, params, mode and table_size belong to resampler='kernel', not '" + R.Resampler +
                          "'");
  try {
    pix32tool::TResamplerOptions O;
    if (!R.Resampler.empty()) pix32tool::ParseResamplerOption("--resampler", R.Resampler, O);
    if (!R.Kernel.empty()) pix32tool::ParseResamplerOption("--kernel", R.Kernel, O);
    for (const auto& [Name, Value] : R.Params) {
      if (Name.empty() || Name.find('=') != std::string::npos)
        throw py::value_error("kernel parameter name '" + Name + "' is not a name");
      pix32tool::ParseResamplerOption("--kernel-param", Name + "=" + NumberText(Value), O);
    }
    if (!R.Mode.empty()) pix32tool::ParseResamplerOption("--kernel-mode", R.Mode, O);
    if (R.TableSize) pix32tool::ParseResamplerOption("--table-size", std::to_string(*R.TableSize), O);
    return pix32tool::CreateResampler(O);
  } catch (const pix32tool::EResamplerOption& E) {
    throw py::value_error(E.what());
  }
}

void ResizeView(const pix32::TPixelView& Src, const pix32::TPixelView& Dst,
                std::unique_ptr<pix32::TCustomResampler> Resampler, pix32::TAlphaConvention Alpha, int32_t Threads) {
  pix32::CheckPixelView(Src, "source");
  pix32::CheckPixelView(Dst, "destination");
  if (Dst.Width == 0 || Dst.Height == 0 || Src.Width == 0 || Src.Height == 0) return;
  pix32::TPixelViewBitmap32 SrcBitmap(Src), DstBitmap(Dst);
  SrcBitmap.SetAlphaConvention(Alpha);
  SrcBitmap.SetResampler(Resampler.release());
  const TThreadCountGate Gate(Threads);
  pix32::TransferStretched(&DstBitmap, DstBitmap.ViewRect(), DstBitmap.ViewRect(), &SrcBitmap, SrcBitmap.ViewRect(),
                           SrcBitmap.Resampler(), pix32::dmOpaque, nullptr);
}

}  // namespace pix32py
