// TBitmap::LoadFromFile on the bytes as a file, once with AlphaFormat afIgnored and once with
// afDefined. Either both loads fail with the reader's errors or both give the image DecodeBmp
// gives: its size, and for a plain 32-bit image its pixels, premultiplied under afDefined.
// The loaded bitmap is then drawn, as the program draws it, onto a small 32-bit canvas and
// stretched onto another, and converted to 32 bits.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "graphics/BmpCodec.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace {

// The input as a file without touching the disk: a memory file reached by its /proc path.
class TMemoryFile {
 public:
  TMemoryFile() : FFd(::memfd_create("pix32-fuzz.bmp", MFD_CLOEXEC)) {
    PIX32_FUZZ_CHECK(FFd >= 0);
    FPath = "/proc/self/fd/" + std::to_string(FFd);
  }
  const std::string& Path() const { return FPath; }
  void Store(const uint8_t* Data, size_t Size) {
    PIX32_FUZZ_CHECK(::ftruncate(FFd, 0) == 0);
    for (size_t Done = 0; Done < Size;) {
      const ssize_t N = ::pwrite(FFd, Data + Done, Size - Done, off_t(Done));
      PIX32_FUZZ_CHECK(N > 0);
      Done += size_t(N);
    }
  }

 private:
  int FFd;
  std::string FPath;
};

bool IsReaderError(const vcl::Exception& E) {
  return (dynamic_cast<const vcl::EInvalidGraphic*>(&E) != nullptr && E.Message() == vcl::msg::SInvalidBitmap) ||
         (dynamic_cast<const vcl::EReadError*>(&E) != nullptr && E.Message() == vcl::msg::SReadError);
}

void DrawAround(vcl::TBitmap& B) {
  vcl::TBitmap Target(8, 8);
  Target.SetPixelFormat(vcl::pf32bit);
  Target.Canvas()->Draw(-1, -1, &B);
  Target.Canvas()->StretchDraw({1, 1, 7, 6}, &B);
  B.SetPixelFormat(vcl::pf32bit);
  PIX32_FUZZ_CHECK(B.PixelFormat() == vcl::pf32bit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > pix32fuzz::MaxInputBytes) return 0;
  static const bool Limited = (vcl::SetBmpPixelLimit(pix32fuzz::FuzzBmpPixelLimit), true);
  (void)Limited;
  static TMemoryFile File;
  File.Store(Data, Size);

  bool Decoded = true;
  vcl::TDecodedBmp D;
  try {
    D = vcl::DecodeBmp(Data, Size);
  } catch (const vcl::Exception& E) {
    PIX32_FUZZ_CHECK(IsReaderError(E));
    Decoded = false;
  }

  for (vcl::TAlphaFormat Format : {vcl::afIgnored, vcl::afDefined}) {
    vcl::TBitmap B;
    B.SetAlphaFormat(Format);
    try {
      B.LoadFromFile(File.Path());
    } catch (const vcl::Exception& E) {
      PIX32_FUZZ_CHECK(!Decoded && IsReaderError(E));
      continue;
    }
    PIX32_FUZZ_CHECK(Decoded);
    PIX32_FUZZ_CHECK(B.Width() == D.Width && B.Height() == D.Height && B.AlphaFormat() == Format);
    // Other 32-bit masks with alpha are widened to B, G, R, A bytes; only these keep the file's.
    const bool BgraMasks = D.RedMask == 0xFF0000 && D.GreenMask == 0xFF00 && D.BlueMask == 0xFF &&
                           (D.AlphaMask == 0 || D.AlphaMask == 0xFF000000);
    if (B.PixelFormat() == vcl::pf32bit && !D.DeviceFormat && BgraMasks) {
      vcl::TPixelBytes Want = D.Pixels;
      if (Format == vcl::afDefined) vcl::PremultiplyBgra32Portable(Want.data(), size_t(D.Width) * D.Height);
      for (int Y = 0; Y < D.Height; ++Y)
        PIX32_FUZZ_CHECK(std::memcmp(B.ScanLine(Y), Want.data() + size_t(Y) * D.Stride, size_t(D.Width) * 4) == 0);
    }
    DrawAround(B);
  }
  return 0;
}
