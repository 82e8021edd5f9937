#include "Pix32_StretchNearest.h"

#include <algorithm>
#include <cmath>

#include "Pix32_Blend.h"
#include "Pix32_LowLevel.h"
#include "graphics/SysUtils.h"

namespace pix32 {

namespace {

// The scale is single precision and binding (14 onto 20 gives 0.699999988, so destination
// pixel 10 takes source pixel 6); the product and the sum are extended. Spans and offsets are
// 64-bit: a destination rectangle may be wider than 2^31 - 1.
float NearestScale(int64_t SrcW, int64_t DstW) {
  if (MapFullEdges) return static_cast<float>(static_cast<long double>(SrcW) / DstW);
  return static_cast<float>(static_cast<long double>(SrcW - 1) / (DstW - 1));
}

// The source pixel of destination offset D, limited to SrcLo .. SrcHi - 1: the rounded scale
// can carry the last offsets of a destination of 2^24 pixels or more one pixel past the end.
inline int32_t NearestPosition(int64_t D, float Scale, int32_t SrcLo, int32_t SrcHi) {
  const long double T = static_cast<long double>(D) * Scale + SrcLo;
  const int64_t P = MapFullEdges ? TruncExtended(T) : RoundExtended(T);  // Round: ties to even
  return static_cast<int32_t>(std::clamp<int64_t>(P, SrcLo, int64_t{SrcHi} - 1));
}

// The middle source pixel, rounded down, for a destination one pixel wide.
inline int32_t MiddlePosition(int32_t SrcLo, int32_t SrcHi) {
  return static_cast<int32_t>((int64_t{SrcLo} + SrcHi - 1) / 2);
}

}  // namespace

std::vector<int32_t> BuildNearestMap(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                     int32_t SrcHi) {
  const int64_t DstW = int64_t{DstHi} - DstLo;
  const int64_t ClipW = int64_t{ClipHi} - ClipLo;
  std::vector<int32_t> Map(ClipW > 0 ? static_cast<size_t>(ClipW) : 0);
  if (Map.empty()) return Map;
  if (DstW > 1) {
    const float Scale = NearestScale(int64_t{SrcHi} - SrcLo, DstW);
    const int64_t D0 = int64_t{ClipLo} - DstLo;
    for (size_t I = 0; I < Map.size(); ++I) Map[I] = NearestPosition(D0 + static_cast<int64_t>(I), Scale, SrcLo, SrcHi);
  } else {
    Map[0] = MiddlePosition(SrcLo, SrcHi);
  }
  return Map;
}

void StretchByNearestPixels(const TTransferTarget& Dst, const TRect& DstRect, TRect DstClip, const TTransferSource& Src,
                            const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  RectIntersect(DstClip, DstClip, TRect{0, 0, Dst.Width, Dst.Height});
  RectIntersect(DstClip, DstClip, DstRect);
  if (RectIsEmpty(DstClip)) return;
  if (SrcRect.Left < 0 || SrcRect.Top < 0 || SrcRect.Right > Src.Width || SrcRect.Bottom > Src.Height)
    throw vcl::Exception(SInvalidSrcRect);
  struct TRelease {
    ~TRelease() { ReleaseMmxState(); }
  } Release;

  const int64_t SrcW = SrcRect.Width(), SrcH = SrcRect.Height();
  const int64_t DstW = DstRect.Width(), DstH = DstRect.Height();
  // The clip lies inside the destination bitmap.
  const int32_t ClipW = DstClip.Right - DstClip.Left, ClipH = DstClip.Bottom - DstClip.Top;
  if (SrcW == DstW && SrcH == DstH) {
    CombineBlockPixels(Dst, DstClip, Src, SrcRect.Left + DstClip.Left - DstRect.Left,
                       SrcRect.Top + DstClip.Top - DstRect.Top, CombineOp, CombineCallBack);
    return;
  }
  const std::vector<int32_t> ColumnMap =
      BuildNearestMap(DstRect.Left, DstRect.Right, DstClip.Left, DstClip.Right, SrcRect.Left, SrcRect.Right);
  const float ScaleY = DstH > 1 ? NearestScale(SrcH, DstH) : 0;
  const int64_t RowOffset = int64_t{DstClip.Top} - DstRect.Top;
  auto SourceRowOf = [&](int32_t J) {
    if (DstH > 1) return NearestPosition(RowOffset + J, ScaleY, SrcRect.Top, SrcRect.Bottom);
    return MiddlePosition(SrcRect.Top, SrcRect.Bottom);
  };
  const TResampleRoute Route = EffectiveResampleRoute();
  // A source that is also the destination is read while it is written, which only the
  // pixel-by-pixel order reproduces.
  const bool Plain = Route == rrPlain || Src.Bits == Dst.Bits;

  PColor32 DstRow = Dst.Bits + DstClip.Left + static_cast<intptr_t>(DstClip.Top) * Dst.Width;
  int32_t PreviousRow = -1;
  // Gathers four at a time; the loads are independent of each other.
  auto Gather = [&ColumnMap, ClipW, Route, &Src](const TColor32* SrcLine, PColor32 Out) {
    const int32_t* Map = ColumnMap.data();
#if PIX32_X86_SIMD
    if (RunsAVX2Kernels(Route)) return GatherRow_AVX2(SrcLine, Map, ClipW, Src.Width, Out);
#else
    (void)Route;
    (void)Src;
#endif
    int32_t I = 0;
    for (; I + 4 <= ClipW; I += 4) {
      const TColor32 C0 = SrcLine[Map[I]], C1 = SrcLine[Map[I + 1]];
      const TColor32 C2 = SrcLine[Map[I + 2]], C3 = SrcLine[Map[I + 3]];
      Out[I] = C0;
      Out[I + 1] = C1;
      Out[I + 2] = C2;
      Out[I + 3] = C3;
    }
    for (; I < ClipW; ++I) Out[I] = SrcLine[Map[I]];
  };
  if (CombineOp == dmOpaque && !Plain && StreamsOutput(int64_t(ClipW) * ClipH * 4)) {
    // A large output: each source row is gathered once into a row buffer, and every
    // destination row is streamed out of it past the caches.
    std::vector<TColor32> Row(static_cast<size_t>(ClipW));
    for (int32_t J = 0; J < ClipH; ++J, DstRow += Dst.Width) {
      const int32_t SourceRow = SourceRowOf(J);
      const TColor32* SrcLine = Src.Bits + static_cast<intptr_t>(SourceRow) * Src.Width;
#if PIX32_X86_SIMD
      // The destination rows of one source row are written while it is gathered; all of them
      // where the rows keep the stores' 64-byte alignment, else the first.
      if (RunsAVX2Kernels(Route) && SourceRow != PreviousRow) {
        int32_t Rows = 1;
        if (Dst.Width % 16 == 0)
          while (J + Rows < ClipH && SourceRowOf(J + Rows) == SourceRow) ++Rows;
        GatherRow_AVX2(SrcLine, ColumnMap.data(), ClipW, Src.Width, Row.data(), DstRow, Rows, Dst.Width);
        J += Rows - 1;
        DstRow += static_cast<intptr_t>(Rows - 1) * Dst.Width;
        PreviousRow = SourceRow;
        continue;
      }
#endif
      if (SourceRow != PreviousRow) Gather(SrcLine, Row.data());
      StreamPixels(Row.data(), DstRow, ClipW, Route);
      PreviousRow = SourceRow;
    }
    StreamDone(Route);
    return;
  }
  if (CombineOp == dmOpaque) {
    for (int32_t J = 0; J < ClipH; ++J, DstRow += Dst.Width) {
      const int32_t SourceRow = SourceRowOf(J);
      if (SourceRow != PreviousRow) {
        const TColor32* SrcLine = Src.Bits + static_cast<intptr_t>(SourceRow) * Src.Width;
        if (Plain) {
          for (int32_t I = 0; I < ClipW; ++I) DstRow[I] = SrcLine[ColumnMap[I]];
        } else {
          Gather(SrcLine, DstRow);
        }
      } else {
        Copy32(DstRow - Dst.Width, DstRow, ClipW);
      }
      PreviousRow = SourceRow;
    }
    return;
  }

  std::vector<TColor32> Buffer(static_cast<size_t>(ClipW));
  TBlendLine BlendLine = nullptr;
  TBlendLineEx BlendLineMaster = nullptr;
  if (Src.MasterAlpha >= 255)
    BlendLine = *RowByMode[Src.CombineMode];
  else
    BlendLineMaster = *RowMasterByMode[Src.CombineMode];
  for (int32_t J = 0; J < ClipH; ++J, DstRow += Dst.Width) {
    if (DstH > 1) ReleaseMmxState();
    const int32_t SourceRow = SourceRowOf(J);
    if (SourceRow != PreviousRow) {
      const TColor32* SrcLine = Src.Bits + static_cast<intptr_t>(SourceRow) * Src.Width;
      for (int32_t I = 0; I < ClipW; ++I) Buffer[I] = SrcLine[ColumnMap[I]];
      PreviousRow = SourceRow;
    }
    switch (CombineOp) {
      case dmBlend:
        if (BlendLine != nullptr)
          BlendLine(Buffer.data(), DstRow, ClipW);
        else
          BlendLineMaster(Buffer.data(), DstRow, ClipW, Src.MasterAlpha);
        break;
      case dmTransparent:
        for (int32_t I = 0; I < ClipW; ++I)
          if (Buffer[I] != Src.OuterColor) DstRow[I] = Buffer[I];
        break;
      default:
        for (int32_t I = 0; I < ClipW; ++I) CombineCallBack(Buffer[I], DstRow[I], Src.MasterAlpha);
        break;
    }
  }
}

void StretchByNearest(TCustomBitmap32* Dst, TRect DstRect, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                      TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  StretchByNearestPixels(TransferTargetOf(Dst), DstRect, DstClip, TransferSourceOf(Src), SrcRect, CombineOp,
                         CombineCallBack);
}

}  // namespace pix32
