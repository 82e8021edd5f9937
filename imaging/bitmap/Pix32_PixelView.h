// Resizing pixels the caller owns: a view of 32-bit pixels in caller memory (address, size
// and the distance between rows in bytes), bitmaps drawn straight on such memory, and a
// one-call resize from one view into another through any registered resampler.
#pragma once

#include "Pix32_Config.h"

#include <cstdint>
#include <string>

#include "Pix32_Bitmap.h"
#include "Pix32_Transfer.h"

namespace PIX32_API pix32 {

// Width x Height 32-bit pixels (B, G, R, A in memory, as TColor32) whose row Y starts
// Y * Stride bytes after Bits, which is 4-byte aligned. Rows may be padded (|Stride| above
// Width * 4) or lie inside a larger picture; a negative Stride is a bottom-up buffer, Bits
// pointing at the top row, the last in memory. The view owns nothing. A view that is read (a source) must have readable
// memory for Height whole strides, the padding of its last row included: the fast routes
// load whole blocks of a row, and the padding lies inside the row they see. Only the
// view's own pixels affect a result, and nothing outside them is ever written.
struct TPixelView {
  void* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;  // bytes from one row to the next

  PColor32 Row(int32_t Y) const {
    return reinterpret_cast<PColor32>(static_cast<uint8_t*>(Bits) + int64_t(Y) * Stride);
  }
};

// Raises EBitmapException with the reason when View cannot be read or written as it says:
// no memory for a non-empty view, an address that is not 4-byte aligned, a negative size, a
// stride that is not a whole number of pixels or is shorter than a row, or a picture too
// large for the library's pixel counts.
void CheckPixelView(const TPixelView& View, const char* Role);

// A bitmap whose surface is the memory of a view: drawing on it writes the caller's pixels,
// drawing it reads them, and nothing is copied or cleared. The bitmap is Stride / 4 pixels
// wide, so that its rows are the view's rows; ViewRect is the part that belongs to the view,
// and it is the bitmap's clip rectangle at first. The view's memory must outlive the bitmap,
// and its rows must run top-down (a positive stride).
class TPixelViewBitmap32 : public TCustomBitmap32 {
 public:
  explicit TPixelViewBitmap32(const TPixelView& View);
  const char* ClassName() const override { return "TPixelViewBitmap32"; }
  TRect ViewRect() const { return {0, 0, FView.Width, FView.Height}; }
  const TPixelView& View() const { return FView; }

 private:
  TPixelView FView;
};

struct TResizeOptions {
  // A registered resampler class (ResamplerClassList): TNearestResampler,
  // TLinearResampler, TDraftResampler, TKernelResampler, ...
  std::string Resampler = "TLinearResampler";
  // For TKernelResampler, a registered kernel class (KernelClassList); empty keeps the
  // resampler's own.
  std::string Kernel;
  // How the source's colours relate to its alpha (see TAlphaConvention): the kernel
  // resample's arithmetic follows it; premultiplied sources give premultiplied results.
  TAlphaConvention Alpha = acStraight;
};

// Resizes the whole of Src into the whole of Dst with Options' resampler, written opaquely
// (dmOpaque): the bytes are those of drawing a bitmap of Src's pixels, with Options' alpha
// convention, into a bitmap of Dst's size with the same resampler. Src and Dst may overlap
// (one buffer resized in place): Src is then copied first, as is a bottom-up Src, and a
// bottom-up Dst is written through a copy, each a picture's worth of memory more. An empty
// Dst is left as it is. Raises EBitmapException for a view that CheckPixelView refuses, for
// an empty Src with a non-empty Dst, or for an unknown resampler or kernel name.
void Resize(const TPixelView& Src, const TPixelView& Dst, const TResizeOptions& Options = {});

}  // namespace pix32
