/*
 * Validates caller-owned pixel memory, lays bitmaps directly on it and resizes one such picture
 * into another. Resize checks both views and the resampler name, builds a source and a destination
 * bitmap, and lets the stretch transfer write straight into the destination's rows. Bottom-up
 * views, and a source whose address range meets the destination's, go through packed vectors that
 * have to live as long as the bitmaps on them. Refusals are raised as EBitmapException.
 */
#include "Pix32_PixelView.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>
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
  // Called here because a virtual call made from the base destructor would no longer reach this
  // override.
  ~TPixelViewBackend() override { ReleaseSurface(); }
  const char* ClassName() const override { return "TPixelViewBackend"; }

 protected:
  // The size is ignored because the memory already exists; whoever sizes the bitmap must keep to
  // what the view holds.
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
  // An empty view passes whatever its Bits and Stride contain, so the checks below can count on at
  // least one pixel.
  if (View.Width == 0 || View.Height == 0) return;
  if (View.Bits == nullptr) Refuse(Role, "no pixel memory");
  if (reinterpret_cast<uintptr_t>(View.Bits) % alignof(TColor32) != 0)
    Refuse(Role, "pixel address is not a multiple of 4 bytes, as 32-bit pixels need");
  if (View.Stride % int32_t(sizeof(TColor32)) != 0)
    Refuse(Role, "stride of " + std::to_string(View.Stride) + " bytes is not a whole number of 32-bit pixels");
  // Widened before negating, since the negated INT32_MIN does not fit in 32 bits. For the last
  // check, a stride of 65536 bytes is 16384 pixels, so 131071 rows pass and 131072 rows, exactly
  // 2^31 pixels, are refused.
  const int64_t Distance = View.Stride < 0 ? -int64_t(View.Stride) : int64_t(View.Stride);
  if (Distance < int64_t(View.Width) * int64_t(sizeof(TColor32)))
    Refuse(Role, "stride of " + std::to_string(View.Stride) + " bytes is smaller than a row of " +
                     std::to_string(View.Width) + " pixels (" + std::to_string(int64_t(View.Width) * 4) + " bytes)");
  // The bitmap over the view counts Stride / 4 pixels per row in 32-bit pixel indices.
  if (Distance / 4 * int64_t(View.Height) > INT32_MAX)
    Refuse(Role, "more than 2^31 - 1 pixels from the first row to the last");
}

TPixelViewBitmap32::TPixelViewBitmap32(const TPixelView& View) : FView(View) {
  CheckPixelView(View, "pixel");
  if (View.Width == 0 || View.Height == 0) return;
  if (View.Stride < 0) Refuse("pixel", "a bitmap needs its rows top-down in memory (a positive stride)");
  // The backend has to be in place before SetSize, so that sizing adopts the caller's memory.
  SetBackend(CreateObject<TPixelViewBackend>(View.Bits));
  // A view 100 pixels wide with a stride of 416 bytes gives a bitmap 104 pixels wide; the clip
  // rectangle then keeps drawing off the 4 padding pixels of each row.
  SetSize(View.Stride / int32_t(sizeof(TColor32)), View.Height);
  SetClipRect(ViewRect());
}

namespace {

// The addresses a view's pixels lie within, whichever way its rows run.
std::pair<uintptr_t, uintptr_t> SpanOf(const TPixelView& View) {
  const auto First = reinterpret_cast<uintptr_t>(View.Bits);
  // Negative for a bottom-up view: 4 x 3 pixels with a stride of -16 give -32, so the span runs
  // from 32 bytes before Bits to 16 bytes after it.
  const int64_t Last = int64_t(View.Height - 1) * View.Stride;
  return {First + std::min<int64_t>(Last, 0), First + std::max<int64_t>(Last, 0) + uintptr_t(View.Width) * 4};
}

bool Overlap(const TPixelView& A, const TPixelView& B) {
  const auto [ABegin, AEnd] = SpanOf(A);
  const auto [BBegin, BEnd] = SpanOf(B);
  // The ends are exclusive, so adjoining buffers do not overlap. Two rectangles side by side in
  // one picture do count as overlapping, which costs a copy but does not change the result.
  return ABegin < BEnd && BBegin < AEnd;
}

// View's pixels in rows top-down and without gaps, in Memory.
TPixelView Packed(const TPixelView& View, std::vector<TColor32>& Memory) {
  // The returned view points into Memory, so the vector must not be resized or destroyed while the
  // view is in use.
  Memory.resize(size_t(View.Width) * size_t(View.Height));
  return {Memory.data(), View.Width, View.Height, View.Width * int32_t(sizeof(TColor32))};
}

void CopyRows(const TPixelView& From, const TPixelView& To) {
  // Going row by row lets the two strides differ in size and sign and leaves the padding
  // untouched.
  for (int32_t Y = 0; Y < From.Height; ++Y) std::memcpy(To.Row(Y), From.Row(Y), size_t(From.Width) * 4);
}

}  // namespace

void Resize(const TPixelView& Src, const TPixelView& Dst, const TResizeOptions& Options) {
  Pix32_EnsureStarted();  // the resampler and kernel names are looked up in the start-up's lists
  CheckPixelView(Src, "source");
  CheckPixelView(Dst, "destination");
  const TResamplerClassList* Resamplers = ResamplerClassList();
  const TCustomResamplerClass* ResamplerClass = Resamplers != nullptr ? Resamplers->Find(Options.Resampler) : nullptr;
  if (ResamplerClass == nullptr) throw EBitmapException("unknown resampler class \"" + Options.Resampler + "\"");
  // The resampler name is already checked here, so an unknown one raises even when there is
  // nothing to write; the kernel name is not looked at in that case.
  if (Dst.Width == 0 || Dst.Height == 0) return;
  if (Src.Width == 0 || Src.Height == 0)
    Refuse("source", "empty (" + std::to_string(Src.Width) + " x " + std::to_string(Src.Height) +
                         "): there are no pixels to resize into the " + std::to_string(Dst.Width) + " x " +
                         std::to_string(Dst.Height) + " destination");

  // The bitmaps need rows top-down, and a source that the destination overwrites must be
  // read before it is: such views go through packed copies.
  std::vector<TColor32> SrcCopy, DstCopy;
  TPixelView From = Src, To = Dst;
  if (Src.Stride < 0 || Overlap(Src, Dst)) {
    From = Packed(Src, SrcCopy);
    CopyRows(Src, From);
  }
  // Dst's old pixels are not copied in, because the opaque transfer covers the whole view.
  if (Dst.Stride < 0) To = Packed(Dst, DstCopy);

  // Declared after the vectors, so the bitmaps are destroyed before the memory they may stand on.
  TPixelViewBitmap32 SrcBitmap(From), DstBitmap(To);
  SrcBitmap.SetAlphaConvention(Options.Alpha);
  TCustomResampler* Resampler = ResamplerClass->Create(&SrcBitmap);  // the bitmap owns it
  if (!Options.Kernel.empty()) {
    // Null for a resampler of another kind; naming a kernel for it is an error instead of being
    // ignored.
    auto* KernelResampler = dynamic_cast<TKernelResampler*>(Resampler);
    const TKernelClassList* Kernels = KernelClassList();
    if (KernelResampler == nullptr)
      throw EBitmapException("resampler class \"" + Options.Resampler + "\" takes no kernel");
    if (Kernels == nullptr || Kernels->Find(Options.Kernel) == nullptr)
      throw EBitmapException("unknown kernel class \"" + Options.Kernel + "\"");
    KernelResampler->SetKernelClassName(Options.Kernel);
  }
  TransferStretched(&DstBitmap, DstBitmap.ViewRect(), DstBitmap.ViewRect(), &SrcBitmap, SrcBitmap.ViewRect(), Resampler,
                    dmOpaque, nullptr);
  // Row 0 of the copy goes to Dst.Bits, the highest row in memory, and the negative stride places
  // the others below it.
  if (Dst.Stride < 0) CopyRows(To, Dst);
}

}  // namespace pix32
