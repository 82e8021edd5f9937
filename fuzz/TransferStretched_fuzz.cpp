// TransferStretched on small bitmaps with sizes, rectangles, draw and combine modes, master
// alpha, outer colour and resampler (with its kernel, the kernel's parameters, its mode and
// table size) taken from the input. The transfer may write only inside DstClip, the
// destination's bounds and DstRect, never changes the source, writes nothing in measuring
// mode, refuses nil bitmaps with its messages, and gives the same bytes on every route of the
// resampling routines and with 2 or 4 threads (every output split into bands).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "Pix32_Bitmap.h"
#include "Pix32_Kernels.h"
#include "Pix32_Resamplers.h"
#include "Pix32_Startup.h"
#include "Pix32_Threads.h"
#include "Pix32_Transfer.h"
#include "Pix32_TransferPixels.h"

namespace {

using namespace pix32;
using pix32fuzz::TFuzzInput;

int32_t Coordinate(TFuzzInput& In, uint32_t Range) {
  switch (Range) {
    case 0: return int8_t(In.Byte());
    case 1: return int16_t(In.Word());
    default: return int32_t(In.Long());  // anything, up to the extremes of the type
  }
}

TRect Rect(TFuzzInput& In, uint32_t Range) {
  TRect R;
  R.Left = Coordinate(In, Range);
  R.Top = Coordinate(In, Range);
  R.Right = Coordinate(In, Range);
  R.Bottom = Coordinate(In, Range);
  return R;
}

bool Inside(const TRect& R, int X, int Y) { return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom; }

void FillFrom(TCustomBitmap32& B, TFuzzInput& In, uint32_t Seed) {
  const size_t N = size_t(B.Width()) * size_t(B.Height());
  for (size_t I = 0; I < N; ++I) B.Bits()[I] = In.RestSize() > 0 ? In.Long() : Seed * uint32_t(I + 1) * 2654435761u;
}

void SetUpResampler(TCustomBitmap32& Src, TFuzzInput& In) {
  const TResamplerClassList* Resamplers = ResamplerClassList();
  PIX32_FUZZ_CHECK(Resamplers != nullptr && Resamplers->Count() > 0);
  const TCustomResamplerClass& Class = (*Resamplers)[int(In.Below(uint32_t(Resamplers->Count())))];
  TCustomResampler* R = Class.Create(&Src);  // the bitmap owns it from here
  R->SetPixelAccessMode(TPixelAccessMode(In.Below(4)));
  if (auto* K = dynamic_cast<TKernelResampler*>(R)) {
    const TKernelClassList* Kernels = KernelClassList();
    if (Kernels != nullptr && Kernels->Count() > 0)
      K->SetKernel((*Kernels)[int(In.Below(uint32_t(Kernels->Count())))].Create());
    // Each parameter anywhere in its range, or now and then outside it or not a number
    // (the setters keep it within).
    TCustomKernel* Kernel = K->Kernel();
    const auto Properties = Kernel->Properties();
    for (size_t I = 0; I < Properties.size(); ++I) {
      if (!In.Flag()) continue;
      const TKernelProperty& P = Properties[I];
      const uint8_t B = In.Byte();
      const float Value = B == 255 ? NAN : B >= 250 ? P.Max + float(B - 249) : P.Min + (P.Max - P.Min) * float(B) / 249;
      Kernel->SetProperty(I, Value);
    }
    K->SetKernelMode(TKernelMode(In.Below(3)));
    K->SetTableSize(In.Below(16) == 0 ? int32_t(In.Long()) : 2 + int32_t(In.Below(64)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 4096) return 0;  // the bitmaps are at most 32 x 32
  static TPix32Scope Library;
  TFuzzInput In(Data, Size);

  const uint8_t Flags = In.Byte();
  const uint32_t Range = In.Below(8) == 7 ? 2 : In.Below(2);
  const bool SameBitmap = (Flags & 0x01) != 0;
  const bool Measuring = (Flags & 0x02) != 0;
  const int NilCase = (Flags >> 2) & 0x0F;  // 1: no destination, 2: no source, 3: neither

  auto Dst = std::make_unique<TCustomBitmap32>();
  auto SrcOwned = std::make_unique<TCustomBitmap32>();
  Dst->SetSize(int32_t(In.Below(33)), int32_t(In.Below(33)));
  TCustomBitmap32* Src = SameBitmap ? Dst.get() : SrcOwned.get();
  if (!SameBitmap) Src->SetSize(int32_t(In.Below(33)), int32_t(In.Below(33)));

  Src->SetDrawMode(TDrawMode(In.Below(4)));
  Src->SetCombineMode(TCombineMode(In.Below(2)));
  Src->SetWrapMode(TWrapMode(In.Below(3)));
  Src->SetMasterAlpha(In.Byte());
  Src->SetOuterColor(In.Long());
  Src->SetAlphaConvention(TAlphaConvention((Flags >> 6) & 1));
  SetUpResampler(*Src, In);
  if (In.Flag()) Src->SetOnPixelCombine([](TColor32 F, TColor32& B, uint32_t M) { B = (F ^ B) + M; });

  const TRect DstRect = Rect(In, Range);
  const TRect DstClip = Rect(In, Range);
  const TRect SrcRect = Rect(In, Range);
  FillFrom(*Src, In, 1);
  if (!SameBitmap) FillFrom(*Dst, In, 2);
  const std::vector<TColor32> DstBefore(Dst->Bits(), Dst->Bits() + size_t(Dst->Width()) * Dst->Height());
  const std::vector<TColor32> SrcBefore(Src->Bits(), Src->Bits() + size_t(Src->Width()) * Src->Height());

  if (NilCase >= 1 && NilCase <= 3) {
    try {
      TransferStretched(NilCase & 1 ? nullptr : Dst.get(), DstRect, DstClip, NilCase & 2 ? nullptr : Src, SrcRect,
                        Src->Resampler(), Src->DrawMode(), Src->OnPixelCombine());
      PIX32_FUZZ_CHECK(!"a nil bitmap was accepted");
    } catch (const EBitmapException& E) {
      PIX32_FUZZ_CHECK(E.Message() == (NilCase & 1 ? SDstNil : SSrcNil));
    }
    return 0;
  }

  if (Measuring) Dst->BeginMeasuring([](vcl::TObject*, const TRect&, uint32_t) {});
  TransferStretched(Dst.get(), DstRect, DstClip, Src, SrcRect, Src->Resampler(), Src->DrawMode(),
                    Src->OnPixelCombine());
  if (Measuring) Dst->EndMeasuring();

  if (SameBitmap) return 0;
  for (size_t I = 0; I < SrcBefore.size(); ++I) PIX32_FUZZ_CHECK(Src->Bits()[I] == SrcBefore[I]);

  // Every route of the resampling routines, split into bands, gives the bytes of the fastest
  // one on one thread. A NEON build takes its route in the SSE2 route's place.
  const TResampleRoute Routes[] = {rrPlain, rrScalar, PIX32_NEON ? rrNEON : rrSSE2, rrSSE41, rrAVX2, rrAVX512};
  const TResampleRoute Route = Routes[In.Below(6)];
  if (!Measuring && ResampleRouteRunnable(Route)) {
    TCustomBitmap32 Again(Dst->Width(), Dst->Height());
    std::copy(DstBefore.begin(), DstBefore.end(), Again.Bits());
    {
      TResampleRouteScope Scope(Route);
      TResampleThreadsScope Threads(In.Flag() ? 4 : 2, 0);
      TransferStretched(&Again, DstRect, DstClip, Src, SrcRect, Src->Resampler(), Src->DrawMode(),
                        Src->OnPixelCombine());
    }
    for (size_t I = 0; I < DstBefore.size(); ++I) PIX32_FUZZ_CHECK(Again.Bits()[I] == Dst->Bits()[I]);
  }
  for (int Y = 0; Y < Dst->Height(); ++Y)
    for (int X = 0; X < Dst->Width(); ++X) {
      const bool Writable = !Measuring && Inside(DstClip, X, Y) && Inside(DstRect, X, Y);
      if (!Writable) PIX32_FUZZ_CHECK(Dst->Pixel(X, Y) == DstBefore[size_t(Y) * Dst->Width() + X]);
    }
  return 0;
}
