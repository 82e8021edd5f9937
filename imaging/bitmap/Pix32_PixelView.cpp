#include "Pix32_PixelView.h"

#include <climits>
#include <string>

#include "Pix32_Resamplers.h"
#include "Pix32_Startup.h"

namespace pix32 {

namespace {

// A surface on memory the caller owns: sizing it points the bitmap at that memory, which is
// neither cleared nor freed.
class TPixelViewBackend : public TCustomBackend {
 public:
  explicit TPixelViewBackend(void* Bits) : FViewBits(static_cast<PColor32Array>(Bits)) {}
  ~TPixelViewBackend() override { ReleaseSurface(); }
  const char* ClassName() const override { return "TPixelViewBackend"; }

 protected:
  void AllocateSurface(int32_t, int32_t, bool) override { FBits = FViewBits; }
  void ReleaseSurface() override { FBits = nullptr; }

 private:
  PColor32Array FViewBits;
};

[[noreturn]] void Refuse(const char* Role, const std::string& Reason) {
  throw EBitmapException(std::string(Role) + " view: " + Reason);
}

}  // namespace

void CheckPixelView(const TPixelView& View, const char* Role) {
  if (View.Width < 0 || View.Height < 0)
    Refuse(Role, "negative size " + std::to_string(View.Width) + " x " + std::to_string(View.Height));
  if (View.Width == 0 || View.Height == 0) return;
  if (View.Bits == nullptr) Refuse(Role, "no pixel memory");
  if (View.Stride % int32_t(sizeof(TColor32)) != 0)
    Refuse(Role, "stride of " + std::to_string(View.Stride) + " bytes is not a whole number of 32-bit pixels");
  if (int64_t(View.Stride) < int64_t(View.Width) * int64_t(sizeof(TColor32)))
    Refuse(Role, "stride of " + std::to_string(View.Stride) + " bytes is smaller than a row of " +
                     std::to_string(View.Width) + " pixels (" + std::to_string(int64_t(View.Width) * 4) + " bytes)");
  // The bitmap over the view counts Stride / 4 pixels per row in 32-bit pixel indices.
  if (int64_t(View.Stride / 4) * int64_t(View.Height) > INT32_MAX)
    Refuse(Role, "more than 2^31 - 1 pixels from the first row to the last");
}

TPixelViewBitmap32::TPixelViewBitmap32(const TPixelView& View) : FView(View) {
  CheckPixelView(View, "pixel");
  if (View.Width == 0 || View.Height == 0) return;
  SetBackend(CreateObject<TPixelViewBackend>(View.Bits));
  SetSize(View.Stride / int32_t(sizeof(TColor32)), View.Height);
  SetClipRect(ViewRect());
}

void Resize(const TPixelView& Src, const TPixelView& Dst, const TResizeOptions& Options) {
  Pix32_EnsureStarted();  // the resampler and kernel names are looked up in the start-up's lists
  CheckPixelView(Src, "source");
  CheckPixelView(Dst, "destination");
  const TResamplerClassList* Resamplers = ResamplerClassList();
  const TCustomResamplerClass* ResamplerClass = Resamplers != nullptr ? Resamplers->Find(Options.Resampler) : nullptr;
  if (ResamplerClass == nullptr) throw EBitmapException("unknown resampler class \"" + Options.Resampler + "\"");
  if (Dst.Width == 0 || Dst.Height == 0 || Src.Width == 0 || Src.Height == 0) return;

  TPixelViewBitmap32 SrcBitmap(Src), DstBitmap(Dst);
  SrcBitmap.SetAlphaConvention(Options.Alpha);
  TCustomResampler* Resampler = ResamplerClass->Create(&SrcBitmap);  // the bitmap owns it
  if (!Options.Kernel.empty()) {
    auto* KernelResampler = dynamic_cast<TKernelResampler*>(Resampler);
    const TKernelClassList* Kernels = KernelClassList();
    if (KernelResampler == nullptr)
      throw EBitmapException("resampler class \"" + Options.Resampler + "\" takes no kernel");
    if (Kernels == nullptr || Kernels->Find(Options.Kernel) == nullptr)
      throw EBitmapException("unknown kernel class \"" + Options.Kernel + "\"");
    KernelResampler->SetKernelClassName(Options.Kernel);
  }
  TransferStretched(&DstBitmap, DstBitmap.ViewRect(), DstBitmap.ViewRect(), &SrcBitmap, SrcBitmap.ViewRect(),
                    Resampler, dmOpaque, nullptr);
}

}  // namespace pix32
