// The resize road of the program and of pix32-resize: a BMP loaded into a platform bitmap
// with afDefined, then ResizeBitmap with a source rectangle and a target size taken from the
// input. The first 9 bytes are the parameters, the rest is the file. The result must be a
// 32-bit afDefined bitmap of the target size, or empty for a side of 0 or less; a full-source
// copy at the source's own size must give back the loaded 32-bit pixels unchanged.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "Pix32_Startup.h"
#include "ResizeWrapper.h"
#include "graphics/BmpCodec.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace {

constexpr size_t ParameterBytes = 9;

int File() {
  static const int Fd = ::memfd_create("pix32-fuzz-resize.bmp", MFD_CLOEXEC);
  PIX32_FUZZ_CHECK(Fd >= 0);
  return Fd;
}

void Store(const uint8_t* Data, size_t Size) {
  PIX32_FUZZ_CHECK(::ftruncate(File(), 0) == 0);
  for (size_t Done = 0; Done < Size;) {
    const ssize_t N = ::pwrite(File(), Data + Done, Size - Done, off_t(Done));
    PIX32_FUZZ_CHECK(N > 0);
    Done += size_t(N);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > pix32fuzz::MaxInputBytes) return 0;
  static pix32::TPix32Scope Library;
  static const bool Limited = (vcl::SetBmpPixelLimit(pix32fuzz::FuzzBmpPixelLimit), true);
  (void)Limited;
  pix32fuzz::TFuzzInput In(Data, std::min(Size, ParameterBytes));
  const uint8_t Flags = In.Byte();
  const bool ResizeFlag = Flags & 1, WholeSource = Flags & 2, SameSize = Flags & 4;
  const int8_t Dx0 = int8_t(In.Byte()), Dy0 = int8_t(In.Byte()), Dx1 = int8_t(In.Byte()), Dy1 = int8_t(In.Byte());
  int DstCX = int(In.Word() % 400) - 16, DstCY = int(In.Word() % 400) - 16;
  if (Size <= ParameterBytes) return 0;
  Store(Data + ParameterBytes, Size - ParameterBytes);

  vcl::TBitmap SrcBmp, DstBmp;
  SrcBmp.SetAlphaFormat(vcl::afDefined);
  try {
    SrcBmp.LoadFromFile("/proc/self/fd/" + std::to_string(File()));
  } catch (const vcl::EInvalidGraphic&) {
    return 0;
  } catch (const vcl::EReadError&) {
    return 0;
  }
  const int W = SrcBmp.Width(), H = SrcBmp.Height();
  int SrcX = 0, SrcY = 0, SrcCX = W, SrcCY = H;
  if (!WholeSource) SrcX = Dx0, SrcY = Dy0, SrcCX = W + Dx1, SrcCY = H + Dy1;
  if (SameSize) DstCX = SrcCX - SrcX, DstCY = SrcCY - SrcY;
  // Only the target's size is bounded: a copy at the source's size may be as large as it.
  if (int64_t(std::max(DstCX, 0)) * std::max(DstCY, 0) > int64_t(1) << 22) return 0;
  ResizeBitmap(&SrcBmp, &DstBmp, SrcX, SrcY, SrcCX, SrcCY, DstCX, DstCY, ResizeFlag);

  PIX32_FUZZ_CHECK(SrcBmp.AlphaFormat() == vcl::afDefined && DstBmp.AlphaFormat() == vcl::afDefined);
  if (DstCX > 0 && DstCY > 0)
    PIX32_FUZZ_CHECK(DstBmp.Width() == DstCX && DstBmp.Height() == DstCY && DstBmp.PixelFormat() == vcl::pf32bit);
  else
    PIX32_FUZZ_CHECK(DstBmp.Width() == 0 || DstBmp.Height() == 0);
  if (WholeSource && SameSize && SrcBmp.PixelFormat() == vcl::pf32bit)
    for (int Y = 0; Y < H; ++Y)
      PIX32_FUZZ_CHECK(std::memcmp(DstBmp.ScanLine(Y), SrcBmp.ScanLine(Y), size_t(W) * 4) == 0);
  return 0;
}
