#include "Pix32_StretchLinear.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Pix32_Blend.h"
#include "Pix32_ResamplersPrims.h"

namespace pix32 {

// ---------------------------------------------------------------------------------------
// Position tables

std::vector<TPointRec> BuildLinearMap(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                      int32_t SrcHi, int32_t SrcLast) {
  // Spans and offsets are 64-bit: a destination rectangle may be wider than 2^31 - 1.
  const int64_t SrcW = int64_t{SrcHi} - SrcLo;
  const int64_t DstW = int64_t{DstHi} - DstLo;
  const int64_t ClipW = int64_t{ClipHi} - ClipLo;
  const int64_t D0 = int64_t{ClipLo} - DstLo;
  std::vector<TPointRec> Map(ClipW > 0 ? static_cast<size_t>(ClipW) : 0);
  const int32_t Count = static_cast<int32_t>(Map.size());
  // Scale and positions are single precision; the products and sums before each rounding are
  // extended, as the positions were first computed on the x87 unit.
  float Scale;
  if (MapFullEdges)
    Scale = static_cast<float>(static_cast<long double>(SrcW) / DstW);
  else
    Scale = static_cast<float>(static_cast<long double>(SrcW - 1) / (DstW - 1));
  if (MapFullEdges && Count > 0 && PositionsExactInDouble(Scale, D0, D0 + Count - 1, SrcLo)) {
    // The same positions in double arithmetic, which holds every intermediate value exactly
    // here: each rounding to single then rounds the same exact value as before.
    const double S = Scale, Offset = static_cast<double>(SrcLo) - 0.5, Last = static_cast<float>(SrcLast);
    int32_t I = 0;
#if PIX32_X86_SIMD
    // The AVX2 form counts the offsets in 32-bit lanes.
    if (RunsAVX2Kernels(EffectiveResampleRoute()) && D0 >= INT32_MIN && D0 + Count <= INT32_MAX)
      I = LinearPositionsDouble_AVX2(Map.data(), Count, static_cast<int32_t>(D0), S, Offset, static_cast<float>(Last));
#endif
    for (; I < Count; ++I) {
      float T = static_cast<float>((static_cast<double>(D0 + I) + 0.5) * S + Offset);
      if (T < 0)
        T = 0;
      else if (T > Last)
        T = static_cast<float>(Last);
      const int32_t Pos = static_cast<int32_t>(T);  // T >= 0: truncation is Floor
      // 0 <= Frac * 256 < 256 is exact; adding and taking away 2^52 rounds it half to even.
      const double Scaled = (static_cast<double>(T) - Pos) * 256;
      const double Rounded = (Scaled + 4503599627370496.0) - 4503599627370496.0;
      Map[I].Pos = Pos;
      Map[I].Weight = 256 - static_cast<int32_t>(Rounded);
    }
  } else {
    BuildLinearPositions(Map, Scale, DstLo, ClipLo, SrcLo, SrcLast);
  }
  // Every entry that would need a pixel past SrcHi - 1 takes that pixel whole as its right
  // neighbour. Positions only grow along the table, so the walk stops at the first entry
  // inside. A position can round past SrcHi - 1 itself (onto SrcHi, where the bitmap goes
  // on below the source rectangle and the axis has 2^23 pixels or more).
  for (int32_t I = Count - 1; I >= 0 && Map[I].Pos >= SrcHi - 1; --I) {
    Map[I].Pos = SrcHi - 2;
    Map[I].Weight = 0;
  }
  return Map;
}

namespace {
// The positions the plain way: extended products and sums, rounded to single.
void BuildLinearPositionsExtended(std::vector<TPointRec>& Map, float Scale, int32_t DstLo, int32_t ClipLo,
                                  int32_t SrcLo, int32_t SrcLast) {
  const int32_t ClipW = static_cast<int32_t>(Map.size());
  const int64_t D0 = int64_t{ClipLo} - DstLo;
  for (int32_t I = 0; I < ClipW; ++I) {
    const long double D = static_cast<long double>(D0 + I);
    float T;
    if (MapFullEdges)
      T = static_cast<float>((D + 0.5L) * Scale + (static_cast<long double>(SrcLo) - 0.5L));
    else
      T = static_cast<float>(D * Scale + static_cast<long double>(SrcLo));
    if (T < 0)
      T = 0;
    else if (T > static_cast<float>(SrcLast))
      T = static_cast<float>(SrcLast);
    const int32_t Pos = static_cast<int32_t>(std::floor(T));
    const long double Frac = static_cast<long double>(T) - Pos;
    Map[I].Pos = Pos;
    Map[I].Weight = 256 - static_cast<int32_t>(RoundExtended(Frac * 256));  // ties to even
  }
}
}  // namespace

void BuildLinearPositions(std::vector<TPointRec>& Map, float Scale, int32_t DstLo, int32_t ClipLo, int32_t SrcLo,
                          int32_t SrcLast) {
  BuildLinearPositionsExtended(Map, Scale, DstLo, ClipLo, SrcLo, SrcLast);
}

bool PositionsExactInDouble(float Scale, int64_t DLo, int64_t DHi, int32_t SrcLo) {
#if FLT_EVAL_METHOD == 0
  // (D + 0.5) * Scale and the sum with SrcLo - 0.5 are integer multiples of U, the smaller of
  // half the lowest mantissa bit of Scale and 0.5. Below 2^52 U in size they are exact doubles
  // (and exact extended values too).
  if (!(Scale > 0) || !std::isfinite(Scale)) return false;
  int Exponent;
  std::frexp(Scale, &Exponent);  // Scale = f * 2^Exponent, 24 mantissa bits
  const long double U = std::ldexp(1.0L, std::min(Exponent - 25, -1));
  const long double MostD =
      std::max(std::fabs(static_cast<long double>(DLo)), std::fabs(static_cast<long double>(DHi)));
  const long double Offset = std::fabs(static_cast<long double>(SrcLo) - 0.5L);
  const long double Bound = (MostD + 0.5L) * Scale + Offset;
  return Bound < std::ldexp(U, 52);
#else
  (void)Scale, (void)DLo, (void)DHi, (void)SrcLo;
  return false;
#endif
}

// ---------------------------------------------------------------------------------------
// Row kernels. Two channels at a time in 16-bit fields (masks $00FF00FF): a product is at
// most 255 * 256 and so is the sum of the two, so no field carries into the next.

namespace {
inline TColor32 MixPair(TColor32 X, TColor32 Y, uint32_t W) {
  const uint32_t IW = 256 - W;
  const uint32_t RB = (((X & 0x00FF00FF) * W + (Y & 0x00FF00FF) * IW) >> 8) & 0x00FF00FF;
  const uint32_t AG = ((((X >> 8) & 0x00FF00FF) * W + ((Y >> 8) & 0x00FF00FF) * IW) >> 8) & 0x00FF00FF;
  return RB | AG << 8;
}
}  // namespace

void MixColumns_Scalar(const TColor32* SrcRow, const TPointRec* Map, int32_t Count, TColor32* Out) {
  for (int32_t I = 0; I < Count; ++I) {
    const TColor32* P = SrcRow + Map[I].Pos;
    Out[I] = MixPair(P[0], P[1], static_cast<uint32_t>(Map[I].Weight));
  }
}

void MixRows_Scalar(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out) {
  for (int32_t I = 0; I < Count; ++I) Out[I] = MixPair(Upper[I], Lower[I], WY);
}

TLinearWindows LinearWindows(const std::vector<TPointRec>& Map, int32_t SrcWidth) {
  TLinearWindows T;
  const size_t Groups = Map.size() / 8;
  T.Base.assign(Groups, -1);
  T.Lanes.assign(Groups * 8, 0);
  T.Weights.assign(Groups * 32, 0);
  if (SrcWidth < 8) return T;
  for (size_t G = 0; G < Groups; ++G) {
    const TPointRec* E = Map.data() + G * 8;
    int32_t Lo = E[0].Pos, Hi = Lo;
    for (int32_t I = 1; I < 8; ++I) Lo = std::min(Lo, E[I].Pos), Hi = std::max(Hi, E[I].Pos);
    const int32_t Base = std::min(Lo, SrcWidth - 8);
    if (Hi + 1 - Base > 7) continue;
    T.Base[G] = Base;
    for (int32_t I = 0; I < 8; ++I) {
      T.Lanes[G * 8 + I] = E[I].Pos - Base;
      // Pixels 0, 1, 4, 5 fill the first 16 lanes, 2, 3, 6, 7 the next.
      const int32_t Slot = (I & 1) * 4 + (I >> 2) * 8 + ((I >> 1) & 1) * 16;
      std::fill_n(T.Weights.begin() + static_cast<ptrdiff_t>(G * 32 + Slot), 4, static_cast<int16_t>(E[I].Weight * 2));
    }
  }
  return T;
}

TLinearRowKernels LinearRowKernels(TResampleRoute Route) {
  TLinearRowKernels K{&MixColumns_Scalar, &MixRows_Scalar, nullptr};
#if PIX32_X86_SIMD
  if (Route == rrSSE2 || Route == rrSSE41 || RunsAVX2Kernels(Route)) GetLinearRowKernelsSSE2(K);
  if (RunsAVX2Kernels(Route)) GetLinearRowKernelsAVX2(K);
  if (Route == rrAVX512) GetLinearRowKernelsAVX512(K);
#elif PIX32_NEON
  if (Route == rrNEON) GetLinearRowKernelsSSE2(K);
#else
  (void)Route;
#endif
  return K;
}

// ---------------------------------------------------------------------------------------
// Line-by-line route: one bound Interpolate2x2 per pixel, written at once.

namespace {

void StretchLinearUpPlain(const TTransferTarget& Dst, const TRect& DstClip, const TTransferSource& Src,
                          const std::vector<TPointRec>& ColumnMap, const std::vector<TPointRec>& RowMap,
                          TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  const int32_t ClipW = DstClip.Right - DstClip.Left;
  const int32_t ClipH = DstClip.Bottom - DstClip.Top;
  const TBlendMemEx BlendMaster = *ToPixelMasterByMode[Src.CombineMode];
  PColor32 DstRow = Dst.Bits + DstClip.Left + static_cast<intptr_t>(DstClip.Top) * Dst.Width;
  for (int32_t J = 0; J < ClipH; ++J, DstRow += Dst.Width) {
    const TColor32* SrcRow = Src.Bits + static_cast<intptr_t>(RowMap[J].Pos) * Src.Width;
    const uint32_t WY = static_cast<uint32_t>(RowMap[J].Weight);
    const TColor32* P1 = nullptr;
    const TColor32* P2 = nullptr;
    int32_t LastPos = -1;
    for (int32_t I = 0; I < ClipW; ++I) {
      if (ColumnMap[I].Pos != LastPos) {
        LastPos = ColumnMap[I].Pos;
        P1 = SrcRow + LastPos;
        P2 = P1 + Src.Width;
      }
      const TColor32 C = Interpolate2x2(static_cast<uint32_t>(ColumnMap[I].Weight), WY, P1, P2);
      WriteResampledPixel(C, DstRow[I], Src, CombineOp, BlendMaster, CombineCallBack);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Fast route: the truncating mix split into a horizontal step, done once per source row used,
// and a vertical step per destination row; the bytes equal those of the bound SIMD form.

void StretchLinearUpFast(const TTransferTarget& Dst, const TRect& DstClip, const TTransferSource& Src,
                         const std::vector<TPointRec>& ColumnMap, const std::vector<TPointRec>& RowMap,
                         TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack, const TLinearRowKernels& K,
                         TResampleRoute Route) {
  const int32_t ClipW = DstClip.Right - DstClip.Left;
  const int32_t ClipH = DstClip.Bottom - DstClip.Top;
  // A large opaque output is mixed into the row buffer and streamed out from there.
  const bool Stream = CombineOp == dmOpaque && StreamsOutput(int64_t(ClipW) * ClipH * 4);
  // Two horizontally mixed rows (source rows Pos and Pos + 1) and one output row.
  std::vector<TColor32> Buffer(static_cast<size_t>(ClipW) * 3);
  TColor32* Upper = Buffer.data();
  TColor32* Lower = Upper + ClipW;
  TColor32* Row = Lower + ClipW;
  const bool Windowed = K.MixColumnsWindows != nullptr;
  const TLinearWindows Windows = Windowed ? LinearWindows(ColumnMap, Src.Width) : TLinearWindows{};
  auto MixColumns = [&](const TColor32* SrcRow, TColor32* Out) {
    if (Windowed)
      K.MixColumnsWindows(SrcRow, ColumnMap.data(), Windows, ClipW, Out);
    else
      K.MixColumns(SrcRow, ColumnMap.data(), ClipW, Out);
  };
  // Destination rows of one source pair are mixed together where they take the pixels as
  // they are (opaque) and, when streamed, lie at the same offset from a 64-byte boundary.
  const bool Together = K.MixRowsMany != nullptr && CombineOp == dmOpaque && (!Stream || Dst.Width % 16 == 0);
  int32_t UpperRow = -2;  // the source row Upper holds
  PColor32 DstRow = Dst.Bits + DstClip.Left + static_cast<intptr_t>(DstClip.Top) * Dst.Width;
  for (int32_t J = 0; J < ClipH;) {
    const int32_t Pos = RowMap[J].Pos;
    if (Pos != UpperRow) {
      const TColor32* SrcRow = Src.Bits + static_cast<intptr_t>(Pos) * Src.Width;
      if (Pos == UpperRow + 1) {
        std::swap(Upper, Lower);
      } else {
        MixColumns(SrcRow, Upper);
      }
      MixColumns(SrcRow + Src.Width, Lower);
      UpperRow = Pos;
    }
    if (Together) {
      constexpr int32_t MostRows = 16;
      uint32_t WY[MostRows];
      TColor32* Outs[MostRows];
      int32_t N = 0;
      for (; N < MostRows && J + N < ClipH && RowMap[J + N].Pos == Pos; ++N) {
        WY[N] = static_cast<uint32_t>(RowMap[J + N].Weight);
        Outs[N] = DstRow + static_cast<intptr_t>(N) * Dst.Width;
      }
      K.MixRowsMany(Upper, Lower, WY, Outs, N, ClipW, Stream);
      J += N;
      DstRow += static_cast<intptr_t>(N) * Dst.Width;
      continue;
    }
    const uint32_t WY = static_cast<uint32_t>(RowMap[J].Weight);
    if (Stream && K.MixRowsStream != nullptr) {
      K.MixRowsStream(Upper, Lower, WY, ClipW, DstRow);
    } else if (Stream) {
      K.MixRows(Upper, Lower, WY, ClipW, Row);
      StreamPixels(Row, DstRow, ClipW, Route);
    } else if (CombineOp == dmOpaque) {
      K.MixRows(Upper, Lower, WY, ClipW, DstRow);
    } else {
      K.MixRows(Upper, Lower, WY, ClipW, Row);
      WriteResampledRow(DstRow, Row, ClipW, Src, CombineOp, CombineCallBack);
    }
    ++J;
    DstRow += Dst.Width;
  }
  if (Stream) StreamDone(Route);
}

}  // namespace

void StretchLinearUpPixels(const TTransferTarget& Dst, const TRect& DstRect, const TRect& DstClip,
                           const TTransferSource& Src, const TRect& SrcRect, TDrawMode CombineOp,
                           const TPixelCombineEvent& CombineCallBack) {
  struct TRelease {
    ~TRelease() { ReleaseMmxState(); }
  } Release;
  const std::vector<TPointRec> ColumnMap = BuildLinearMap(DstRect.Left, DstRect.Right, DstClip.Left, DstClip.Right,
                                                          SrcRect.Left, SrcRect.Right, Src.Width - 1);
  const std::vector<TPointRec> RowMap = BuildLinearMap(DstRect.Top, DstRect.Bottom, DstClip.Top, DstClip.Bottom,
                                                       SrcRect.Top, SrcRect.Bottom, Src.Height - 1);
  const TResampleRoute Route = EffectiveResampleRoute();
  // The split mix reproduces the SIMD forms only; a source that is also the destination is
  // read while it is written, which only the pixel-by-pixel order reproduces.
  if (Route == rrPlain || !Interpolate2x2IsTruncatingMix() || Src.Bits == Dst.Bits)
    StretchLinearUpPlain(Dst, DstClip, Src, ColumnMap, RowMap, CombineOp, CombineCallBack);
  else
    StretchLinearUpFast(Dst, DstClip, Src, ColumnMap, RowMap, CombineOp, CombineCallBack, LinearRowKernels(Route),
                        Route);
}

void StretchLinearUp(TCustomBitmap32* Dst, TRect DstRect, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                     TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  StretchLinearUpPixels(TransferTargetOf(Dst), DstRect, DstClip, TransferSourceOf(Src), SrcRect, CombineOp,
                        CombineCallBack);
}

}  // namespace pix32
