// A plain, independent model of the stretched transfer and the three resampling routines it
// leads to, written step by step for the cross-checks in Pix32_TransferModel_test.cpp.
//
// Nothing here calls the library's transfer or resampler code. The only library functions it
// uses are the bound pixel primitives (blend, merge and lerp), which have their own tests.
// Each floating-point step is held in the precision the routine is defined with: float where a
// value is stored as single, long double where a product or sum is evaluated in extended
// precision. Round is rintl (ties to even in the default rounding mode); Trunc, Floor and
// Ceil are truncl, floorl and ceill.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Pix32_Bitmap.h"
#include "Pix32_Blend.h"
#include "Pix32_Types.h"

namespace pix32::model {

// A bitmap reduced to what the routines read and write. At() checks its coordinates, so a
// model step that strays outside the pixels throws instead of reading garbage.
struct TImage {
  int32_t W = 0;
  int32_t H = 0;
  // Rows lie one after another without padding, so pixel (X, Y) is P[Y * W + X]. The up-stretch
  // relies on this when it steps by W to reach the row below.
  std::vector<TColor32> P;

  TImage() = default;
  TImage(int32_t AW, int32_t AH, TColor32 Fill = 0) : W(AW), H(AH), P(size_t(AW) * size_t(AH), Fill) {}
  bool Empty() const { return W == 0 || H == 0; }
  size_t Index(int32_t X, int32_t Y) const {
    if (X < 0 || Y < 0 || X >= W || Y >= H) throw std::out_of_range("model pixel outside the image");
    return size_t(Y) * size_t(W) + size_t(X);
  }
  TColor32& At(int32_t X, int32_t Y) { return P[Index(X, Y)]; }
  TColor32 At(int32_t X, int32_t Y) const { return P[Index(X, Y)]; }
  // The pixel Offset places after (X, Y) in memory, as a pointer step would reach it.
  TColor32 After(int32_t X, int32_t Y, int32_t Offset) const {
    // Only the whole buffer bounds the step, not the row. In an image 4 wide, one step from (3, 0)
    // gives index 4, which is pixel (0, 1). Computing in 64 bits keeps the product from
    // overflowing before the check.
    const int64_t I = int64_t(Y) * W + X + Offset;
    if (I < 0 || I >= int64_t(P.size())) throw std::out_of_range("model read past the pixels");
    return P[size_t(I)];
  }
};

// The settings of the source bitmap that the routines read.
struct TSourceSettings {
  TCombineMode CombineMode = cmBlend;
  // Runs from 0 to 255 in the blend paths: 0 makes a dmBlend transfer draw nothing, and from 255
  // up CombineRow uses the row primitive that takes no master alpha. dmCustom hands the value to
  // the callback unchanged.
  uint32_t MasterAlpha = 255;
  // dmTransparent skips a pixel only when all 32 bits equal this, alpha included.
  TColor32 OuterColor = 0;
  TPixelCombineEvent OnPixelCombine;  // the CombineCallBack
  // Within this model only ResampleWithKernel reads it, to choose between plain summing and
  // alpha-weighted summing.
  TAlphaConvention AlphaConvention = acStraight;
};

enum TModelResampler : uint8_t { mrNearest, mrLinear };

// Which Interpolate2x2 arithmetic is bound: the truncating 16-bit mix of the MMX and SSE2
// forms, or the portable LerpPixels form.
enum TInterpolation : uint8_t { ipTruncating, ipLerp };

// One source index with its share in 1/256 units. The up-stretch stores the share of the left or
// upper pixel and leaves the rest to its neighbour; a kernel cluster lists each contributing pixel
// with its own share.
struct TPoint2 {
  int32_t Pos;
  int32_t Weight;
  bool operator==(const TPoint2&) const = default;
};
using TCluster = std::vector<TPoint2>;
using TMappingTable = std::vector<TCluster>;

// Rectangles that don't meet give an inverted result, not a zero one: columns 0 to 10 and 20 to 30
// yield Left 20 and Right 10. IsEmpty counts that as empty, so callers must test with it before
// taking a width.
inline TRect Intersect(const TRect& A, const TRect& B) {
  return {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
}
inline bool IsEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

inline uint32_t Channel(TColor32 C, int Shift) { return (C >> Shift) & 0xFF; }
inline uint8_t AlphaOf(TColor32 C) { return uint8_t(C >> 24); }

// ---------------------------------------------------------------------------------------
// Block combine

// One row of the block and nearest routines: Src over Dst in a draw mode.
inline void CombineRow(const std::vector<TColor32>& Src, std::vector<TColor32>& Dst, TDrawMode Op,
                       const TSourceSettings& S);

// CombineRow onto Width pixels of Dst from (X, Y). A callback that raises leaves the pixels
// before it written, as a write in place does.
inline void CombineRowAt(const std::vector<TColor32>& Src, TImage& Dst, int32_t X, int32_t Y, TDrawMode Op,
                         const TSourceSettings& S) {
  // Loading the whole row first means a row that leaves the image throws here, before any pixel
  // has changed.
  std::vector<TColor32> Row(Src.size());
  for (size_t I = 0; I < Src.size(); ++I) Row[I] = Dst.At(X + int32_t(I), Y);
  // Used on both the normal and the throwing path. After a throw, Row holds results up to the
  // failing pixel and untouched values behind it, so storing all of it gives the same picture as
  // writing in place.
  auto Store = [&] {
    for (size_t I = 0; I < Src.size(); ++I) Dst.At(X + int32_t(I), Y) = Row[I];
  };
  try {
    CombineRow(Src, Row, Op, S);
  } catch (...) {
    Store();
    throw;
  }
  Store();
}

inline void CombineRow(const std::vector<TColor32>& Src, std::vector<TColor32>& Dst, TDrawMode Op,
                       const TSourceSettings& S) {
  const int32_t W = int32_t(Src.size());
  switch (Op) {
    case dmOpaque: Dst = Src; break;
    case dmBlend:
      if (S.MasterAlpha >= 255)
        (*RowByMode[S.CombineMode])(Src.data(), Dst.data(), W);
      else
        (*RowMasterByMode[S.CombineMode])(Src.data(), Dst.data(), W, S.MasterAlpha);
      break;
    case dmTransparent:
      for (size_t I = 0; I < Src.size(); ++I)
        if (Src[I] != S.OuterColor) Dst[I] = Src[I];
      break;
    default:
      // The callback changes the destination pixel through its reference. It has to be set by now:
      // TransferBlock, TransferStretched and ResampleWithKernel turn dmCustom without a callback
      // into dmOpaque, while this function, CombineBlock and StretchByNearest don't check.
      for (size_t I = 0; I < Src.size(); ++I) S.OnPixelCombine(Src[I], Dst[I], S.MasterAlpha);
      break;
  }
}

// DstRect must already be clipped and non-empty, since a negative width would turn into a huge
// vector size. (SrcX, SrcY) is the source pixel that lands on its top left corner. Each source row
// is copied out before its destination row is written.
inline void CombineBlock(TImage& Dst, const TRect& DstRect, const TImage& Src, int32_t SrcX, int32_t SrcY, TDrawMode Op,
                         const TSourceSettings& S) {
  const int32_t W = DstRect.Right - DstRect.Left;
  for (int32_t Y = DstRect.Top; Y < DstRect.Bottom; ++Y) {
    const int32_t SY = SrcY + (Y - DstRect.Top);
    std::vector<TColor32> SrcRow(static_cast<size_t>(W));
    for (int32_t I = 0; I < W; ++I) SrcRow[size_t(I)] = Src.At(SrcX + I, SY);
    CombineRowAt(SrcRow, Dst, DstRect.Left, Y, Op, S);
  }
}

// One resampled pixel C written in a draw mode; BlendMaster is the master-alpha into-pixel
// blend the routine picked for dmBlend.
inline void WritePixel(TColor32 C, TColor32& B, TDrawMode Op, const TSourceSettings& S, TBlendMemEx BlendMaster) {
  switch (Op) {
    case dmOpaque: B = C; break;
    // The master form is used even at MasterAlpha 255, unlike in CombineRow, which switches to the
    // plain row primitive there.
    case dmBlend: BlendMaster(C, B, S.MasterAlpha); break;
    case dmTransparent:
      if (C != S.OuterColor) B = C;
      break;
    default: S.OnPixelCombine(C, B, S.MasterAlpha); break;
  }
}

// ---------------------------------------------------------------------------------------
// Linear up-stretch

inline TColor32 Interpolate2x2(TInterpolation Kind, uint32_t WX, uint32_t WY, TColor32 UL, TColor32 UR, TColor32 LL,
                               TColor32 LR) {
  if (Kind == ipLerp) {
    // The axis maps hand out weights up to 256, one more than an 8-bit weight can hold, so a full
    // weight becomes 255 here.
    WX = std::min<uint32_t>(WX, 255);
    WY = std::min<uint32_t>(WY, 255);
    // The bound LerpPixels on every channel where the two pixels differ; an equal channel stays.
    auto Lerp = [](TColor32 X, TColor32 Y, uint32_t W) {
      const TColor32 Mixed = LerpPixels(X, Y, int32_t(W));
      TColor32 R = 0;
      // Taking equal channels from X keeps flat areas exact, whatever rounding LerpPixels applies.
      for (int Shift = 0; Shift < 32; Shift += 8)
        R |= (Channel(X, Shift) == Channel(Y, Shift) ? X : Mixed) & (TColor32{0xFF} << Shift);
      return R;
    };
    return Lerp(Lerp(UL, UR, WX), Lerp(LL, LR, WX), WY);
  }
  TColor32 R = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    // Both passes drop the fraction. With UL 255, the other three 0 and both weights 128, Top is
    // 32640 >> 8 = 127 and the result 16256 >> 8 = 63, where the exact value is 63.75. Four equal
    // channels come back unchanged because the weights add up to 256.
    const uint32_t Top = (Channel(UL, Shift) * WX + Channel(UR, Shift) * (256 - WX)) >> 8;
    const uint32_t Bottom = (Channel(LL, Shift) * WX + Channel(LR, Shift) * (256 - WX)) >> 8;
    R |= ((Top * WY + Bottom * (256 - WY)) >> 8) << Shift;
  }
  return R;
}

// One axis of the up-stretch: (Pos, Weight of the left or upper pixel) per clipped pixel.
inline std::vector<TPoint2> LinearUpAxis(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                         int32_t SrcHi, int32_t BitmapSize, bool FullEdges) {
  const int32_t SrcW = SrcHi - SrcLo, DstW = DstHi - DstLo, ClipW = ClipHi - ClipLo;
  // Source pixels per destination pixel, rounded to single once before use. The second form
  // divides by DstW - 1, so it needs at least two destination pixels; TakesLinearUp guarantees
  // that.
  const float Scale = FullEdges ? float((long double)SrcW / (long double)DstW)
                                : float((long double)(SrcW - 1) / (long double)(DstW - 1));
  std::vector<TPoint2> Map(static_cast<size_t>(ClipW));
  for (int32_t I = 0; I < ClipW; ++I) {
    const long double D = (long double)(I + ClipLo - DstLo);
    // With FullEdges pixel centres are mapped. Stretching 2 pixels to 4 from SrcLo 0 gives Scale
    // 0.5 and T = -0.25, 0.25, 0.75 and 1.25. Without it the first and last pixels of both sides
    // coincide.
    float T = FullEdges ? float((D + 0.5L) * (long double)Scale + ((long double)SrcLo - 0.5L))
                        : float(D * (long double)Scale + (long double)SrcLo);
    // The limits are those of the bitmap, not of the source rectangle. With SrcLo = 4 and Scale
    // 0.5 the first T is 3.75, which stays as it is and mixes in pixel 3 from outside the
    // rectangle.
    if (T < 0)
      T = 0;
    else if (T > float(BitmapSize - 1))
      T = float(BitmapSize - 1);
    const long double Frac = (long double)T - truncl((long double)T);
    // T = 0.25 becomes {0, 192} and T = 0.75 becomes {0, 64}. A fraction just under 1 can round to
    // 256, leaving weight 0, which puts everything on the right pixel.
    Map[size_t(I)] = {int32_t(floorl(T)), 256 - int32_t(rintl(Frac * 256.0L))};
  }
  // The last source pixel has no right neighbour in the rectangle, so it is expressed as the right
  // half of the pair before it, with weight 0 on the left. In the 2 to 4 example with a bitmap 2
  // wide, the last T is clamped to 1 and {1, 256} becomes {0, 0}. This needs a source at least 2
  // pixels long, and it keeps the steps to the next column and row inside the image.
  for (int32_t I = ClipW - 1; I >= 0 && Map[size_t(I)].Pos == SrcHi - 1; --I) Map[size_t(I)] = {SrcHi - 2, 0};
  return Map;
}

inline void StretchLinearUp(TImage& Dst, const TRect& DstRect, const TRect& DstClip, const TImage& Src,
                            const TRect& SrcRect, TDrawMode Op, const TSourceSettings& S, TInterpolation Kind,
                            bool FullEdges = true) {
  const auto Columns = LinearUpAxis(DstRect.Left, DstRect.Right, DstClip.Left, DstClip.Right, SrcRect.Left,
                                    SrcRect.Right, Src.W, FullEdges);
  const auto Rows = LinearUpAxis(DstRect.Top, DstRect.Bottom, DstClip.Top, DstClip.Bottom, SrcRect.Top, SrcRect.Bottom,
                                 Src.H, FullEdges);
  // Looked up once for any draw mode, though WritePixel uses it only for dmBlend.
  const TBlendMemEx BlendMaster = *ToPixelMasterByMode[S.CombineMode];
  for (size_t J = 0; J < Rows.size(); ++J) {
    const int32_t SY = Rows[J].Pos;
    const uint32_t WY = uint32_t(Rows[J].Weight);
    for (size_t I = 0; I < Columns.size(); ++I) {
      const int32_t SX = Columns[I].Pos;
      // P1 and P1 + 1, P2 = P1 + Src.W and P2 + 1: plain pointer steps.
      const TColor32 C = Interpolate2x2(Kind, uint32_t(Columns[I].Weight), WY, Src.After(SX, SY, 0),
                                        Src.After(SX, SY, 1), Src.After(SX, SY, Src.W), Src.After(SX, SY, Src.W + 1));
      WritePixel(C, Dst.At(DstClip.Left + int32_t(I), DstClip.Top + int32_t(J)), Op, S, BlendMaster);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Kernel resample with the linear kernel

inline float LinearFilter(float Value) {
  // A triangle that peaks at 1 for 0 and falls to 0 at -1 and 1.
  if (Value < -1.0f) return 0.0f;
  if (Value < 0.0f) return 1.0f + Value;
  if (Value < 1.0f) return 1.0f - Value;
  return 0.0f;
}

// Builds one cluster per clipped destination pixel, listing the source pixels it draws on. The
// weights of each cluster add up to 256, which the sums in ResampleWithKernel depend on for their
// range. Only a source of length 0 or an empty clip gives an empty table.
inline TMappingTable ComputeMappingTable(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                         int32_t SrcHi, bool FullEdges = true) {
  const int32_t SrcW = SrcHi - SrcLo, DstW = DstHi - DstLo, ClipW = ClipHi - ClipLo;
  if (SrcW == 0) return {};
  if (SrcW == 1) return TMappingTable(size_t(ClipW), TCluster{{SrcLo, 256}});
  TMappingTable Result(size_t(std::max(ClipW, 0)));
  if (ClipW <= 0) return Result;
  // Destination per source, the inverse of the ratio in LinearUpAxis; it is turned over below once
  // it has told reduction from enlargement.
  float Scale = FullEdges ? float((long double)DstW / (long double)SrcW)
                          : float((long double)(DstW - 1) / (long double)(SrcW - 1));
  float Reach = 1.0f;  // the linear kernel's width
  // Reached when a longer source shrinks to a single pixel without FullEdges, as DstW - 1 is then
  // 0. Inverting Scale would divide by zero, so the pixel takes the middle of the source whole:
  // index 2 for a source from 0 to 5.
  if (Scale == 0) {
    if (Result.size() != 1) throw std::logic_error("Scale 0 with more than one cluster");
    Result[0] = {{(SrcLo + SrcHi) / 2, 256}};
    return Result;
  }
  const bool Reduction = Scale < 1;
  float Factor = 0;
  if (Reduction) {
    // Reducing 8 pixels to 4 gives Factor 0.5, Scale 2 and Reach 2: the kernel is widened to cover
    // every source pixel that falls into the smaller one, and Factor scales the weights back down.
    Factor = Scale;
    Scale = float(1.0L / (long double)Scale);
    Reach = float((long double)Reach * (long double)Scale);
  } else {
    Scale = float(1.0L / (long double)Scale);
  }
  for (int32_t I = 0; I < ClipW; ++I) {
    const long double D = (long double)I - DstLo + ClipLo;
    const float Middle = FullEdges ? float((D + 0.5L) * (long double)Scale + ((long double)SrcLo - 0.5L))
                                   : float(D * (long double)Scale + (long double)SrcLo);
    const int32_t Left = int32_t(floorl((long double)Middle - (long double)Reach));
    const int32_t Right = int32_t(ceill((long double)Middle + (long double)Reach));
    // Starts at minus the wanted total, so after the loop it holds how far the rounded weights are
    // above or below 256.
    int32_t Excess = -256;
    TCluster& Cluster = Result[size_t(I)];
    for (int32_t J = Left; J <= Right; ++J) {
      // Source pixel J covers half a pixel to each side of X0. X1 and X2 are that span cut off at
      // the kernel's reach, and the filter is sampled at its middle X3 and multiplied by its
      // length. For 8 to 4 the first Middle is 0.5, and J from -1 to 2 gets weights 32, 96, 96 and
      // 32.
      const float X0 = float((long double)J - (long double)Middle);
      const float X1 = float(std::max((long double)X0 - 0.5L, -(long double)Reach));
      const float X2 = float(std::min((long double)X0 + 0.5L, (long double)Reach));
      const float X3 = float(((long double)X1 + (long double)X2) * 0.5L);
      long double Raw;
      if (Reduction) {
        const float Arg = float((long double)X3 * (long double)Factor);
        Raw = (long double)LinearFilter(Arg) * 256.0L * ((long double)X2 - (long double)X1) * (long double)Factor;
      } else {
        Raw = (long double)LinearFilter(X3) * 256.0L * ((long double)X2 - (long double)X1);
      }
      const int32_t W = int32_t(rintl(Raw));
      if (W != 0) {
        Excess += W;
        // Positions beyond the source rectangle repeat its edge pixel, so a position may occur
        // twice in a cluster: the weights 32 and 96 of the example both land on pixel 0. They stay
        // separate entries.
        Cluster.push_back({std::clamp(J, SrcLo, SrcHi - 1), W});
      }
    }
    // In a very strong reduction every weight can round to 0. At 1000 to 1 the peak is 256 / 1000,
    // about 0.26, so the pixel under Middle is taken whole instead.
    if (Reduction && Cluster.empty()) {
      Cluster.push_back({int32_t(floorf(Middle)), 256});  // final: no Excess correction
      continue;
    }
    // The source pixel nearest to Middle is at most half a pixel away and so weighs at least 128
    // when enlarging; an empty cluster would mean broken arithmetic above.
    if (Cluster.empty()) throw std::logic_error("empty cluster when enlarging");
    // The middle entry absorbs the rounding error. Enlarging 2 to 4, the second pixel gets 8, 192
    // and 72, which is 272; Excess is 16 and the middle weight drops to 176, for a total of 256.
    if (Excess != 0) Cluster[(Cluster.size() - 1) / 2].Weight -= Excess;
  }
  return Result;
}

inline void ResampleWithKernel(TImage& Dst, const TRect& DstRect, const TRect& DstClip, const TImage& Src,
                               const TRect& SrcRect, TDrawMode Op, const TSourceSettings& S, bool FullEdges = true) {
  // TransferStretched makes the same two checks, but they are repeated so that the routine can
  // also be called directly.
  if (Op == dmCustom && !S.OnPixelCombine) Op = dmOpaque;
  if (Op == dmBlend && S.MasterAlpha == 0) return;
  const TBlendMemEx BlendMaster = *ToPixelMasterByMode[S.CombineMode];
  const TMappingTable Columns = ComputeMappingTable(DstRect.Left, DstRect.Right, DstClip.Left, DstClip.Right,
                                                    SrcRect.Left, SrcRect.Right, FullEdges);
  const TMappingTable Rows = ComputeMappingTable(DstRect.Top, DstRect.Bottom, DstClip.Top, DstClip.Bottom, SrcRect.Top,
                                                 SrcRect.Bottom, FullEdges);
  // The front() and back() calls below need at least one cluster on each axis.
  if (Columns.empty() || Rows.empty()) return;

  // Premultiplied: every channel summed alike, no scan and no alpha test.
  const bool Premultiplied = S.AlphaConvention == acPremultiplied;
  // The scan covers the whole bitmap, not just SrcRect, so one half-transparent pixel outside the
  // rectangle also switches every result to the alpha-weighted arithmetic.
  bool PartialAlpha = false;
  for (TColor32 C : Src.P)
    if (!Premultiplied && AlphaOf(C) != 0 && AlphaOf(C) != 255) {
      PartialAlpha = true;
      break;
    }
  const bool ClampResults = PartialAlpha;  // the linear kernel needs no clamp

  // The range of columns that the vertical pass has to sum. Taking it from the first and last
  // cluster relies on positions not falling from one cluster to the next.
  const int32_t FirstColumn = Columns.front().front().Pos;
  const int32_t LastColumn = Columns.back().back().Pos;
  // One source column summed over the row cluster. With weights totalling 256, an unweighted
  // channel reaches 255 * 256 here and 0xFF0000 after the horizontal pass, which is the upper
  // limit used in Convert.
  struct TSum {
    int32_t B, G, R, A;
  };
  std::vector<TSum> RowSums(size_t(LastColumn - FirstColumn + 1));

  auto Term = [&](TColor32 Pixel, int32_t RowWeight, int Shift) -> int32_t {
    const int32_t C = int32_t(Channel(Pixel, Shift));
    // Colour is weighted by its alpha, so faint pixels count less. The division by 4 keeps the
    // total within 32 bits: 255 * 255 * 65536 is about 4.26 billion, a quarter of it about 1.07
    // billion. Convert multiplies by 4 again.
    if (PartialAlpha) return (C * (RowWeight * int32_t(AlphaOf(Pixel)))) / 4;
    return C * RowWeight;
  };
  auto Convert = [&](int32_t SumB, int32_t SumG, int32_t SumR, int32_t SumA) -> TColor32 {
    if (Premultiplied) {
      // Brings a 16-bit fraction back to 0..255, rounding to nearest with an exact half going
      // down. Colours are then capped at A, as a premultiplied channel can't exceed its alpha.
      auto Rounded = [](int32_t Sum) { return uint32_t(std::clamp(Sum, 0, 0xFF0000) + 0x7FFF) >> 16; };
      const uint32_t A = Rounded(SumA);
      auto Ch = [&](int32_t Sum) { return std::min(Rounded(Sum), A); };
      return (A << 24) | (Ch(SumR) << 16) | (Ch(SumG) << 8) | Ch(SumB);
    }
    if (ClampResults) {
      SumA = std::clamp(SumA, 0, 0xFF0000);
      const int32_t A = int32_t(uint32_t(SumA + 0x7FFF) >> 16);
      // Nothing visible remains, and the division by A below would fail.
      if (A == 0) return 0;
      auto Ch = [&](int32_t Sum) -> uint32_t {
        // Undoes the alpha weighting. A flat area of channel 200 and alpha 128 sums to 419430400
        // with A = 128; divided by A and multiplied by 4 that is 13107200, which rounds to 200.
        if (PartialAlpha) return uint32_t(std::clamp((Sum / A) * 4, 0, 0xFF0000) + 0x7FFF) >> 16;
        return uint32_t(std::clamp(Sum, 0, 0xFF0000) + 0x7FFF) >> 16;
      };
      const uint32_t Alpha = PartialAlpha ? uint32_t(A) : 255u;
      return (Alpha << 24) | (Ch(SumR) << 16) | (Ch(SumG) << 8) | Ch(SumB);
    }
    // Here each source alpha is 0 or 255, and A only decides between an empty and an opaque
    // result. With half the weight on transparent pixels A is 127, and the pixel still gets alpha
    // 255.
    const uint32_t A = (uint32_t(SumA) + 0x7FFFu) >> 16;
    if (A == 0) return 0;
    auto Ch = [](int32_t Sum) -> uint32_t { return ((uint32_t(Sum) + 0x7FFFu) >> 16) & 0xFF; };
    return 0xFF000000u | (Ch(SumR) << 16) | (Ch(SumG) << 8) | Ch(SumB);
  };

  for (int32_t Y = DstClip.Top; Y < DstClip.Bottom; ++Y) {
    const TCluster& RowCluster = Rows[size_t(Y - DstClip.Top)];
    auto AddRow = [&](const TPoint2& Entry, bool First) {
      for (int32_t X = FirstColumn; X <= LastColumn; ++X) {
        const TColor32 P = Src.At(X, Entry.Pos);
        TSum& E = RowSums[size_t(X - FirstColumn)];
        // Cleared before the transparent-pixel test, because the skip would otherwise leave the
        // previous row's sums in place.
        if (First) E = {0, 0, 0, 0};
        if (AlphaOf(P) == 0 && !Premultiplied) continue;
        E.B += Term(P, Entry.Weight, 0);
        E.G += Term(P, Entry.Weight, 8);
        E.R += Term(P, Entry.Weight, 16);
        E.A += Entry.Weight * int32_t(AlphaOf(P));
      }
    };
    AddRow(RowCluster[0], true);
    // Entry 0 must go first since it resets the sums; the others may follow in any order, as they
    // are integer additions. A cluster with one entry skips the loop.
    for (size_t K = RowCluster.size() - 1; K >= 1; --K) AddRow(RowCluster[K], false);

    for (int32_t X = DstClip.Left; X < DstClip.Right; ++X) {
      const TCluster& ColumnCluster = Columns[size_t(X - DstClip.Left)];
      int32_t SumB = 0, SumG = 0, SumR = 0, SumA = 0;
      for (size_t K = ColumnCluster.size(); K-- > 0;) {
        const TSum& E = RowSums[size_t(ColumnCluster[K].Pos - FirstColumn)];
        if (E.A == 0 && !Premultiplied) continue;
        SumB += E.B * ColumnCluster[K].Weight;
        SumG += E.G * ColumnCluster[K].Weight;
        SumR += E.R * ColumnCluster[K].Weight;
        SumA += E.A * ColumnCluster[K].Weight;
      }
      WritePixel(Convert(SumB, SumG, SumR, SumA), Dst.At(X, Y), Op, S, BlendMaster);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Nearest stretch

inline int32_t NearestIndex(int32_t D, int32_t DstW, int32_t SrcLo, int32_t SrcHi, bool FullEdges) {
  const int32_t SrcW = SrcHi - SrcLo;
  // A single destination pixel shows the middle of the source, the left one of two for even
  // lengths: 0 to 4 gives 1. It also keeps zero out of both divisors below.
  if (DstW <= 1) return (SrcLo + SrcHi - 1) / 2;
  if (FullEdges) {
    // Truncation picks the source pixel that the left edge falls in: 3 pixels stretched to 5 give
    // indices 0, 0, 1, 1, 2.
    const float Scale = float((long double)SrcW / (long double)DstW);
    return int32_t(truncl((long double)D * (long double)Scale + (long double)SrcLo));
  }
  // End pixels coincide and the position is rounded instead. For 3 to 5 the positions 0, 0.5, 1,
  // 1.5 and 2 give 0, 0, 1, 2, 2, as ties go to the even index.
  const float Scale = float((long double)(SrcW - 1) / (long double)(DstW - 1));
  return int32_t(rintl((long double)D * (long double)Scale + (long double)SrcLo));
}

inline void StretchByNearest(TImage& Dst, const TRect& DstRect, TRect DstClip, const TImage& Src, const TRect& SrcRect,
                             TDrawMode Op, const TSourceSettings& S, bool FullEdges = true) {
  DstClip = Intersect(Intersect(DstClip, TRect{0, 0, Dst.W, Dst.H}), DstRect);
  // Tested before the source rectangle, so a call with nothing to draw returns quietly even when
  // SrcRect leaves the bitmap.
  if (IsEmpty(DstClip)) return;
  if (SrcRect.Left < 0 || SrcRect.Top < 0 || SrcRect.Right > Src.W || SrcRect.Bottom > Src.H)
    throw std::runtime_error("Invalid SrcRect");
  const int32_t SrcW = SrcRect.Right - SrcRect.Left, SrcH = SrcRect.Bottom - SrcRect.Top;
  const int32_t DstW = DstRect.Right - DstRect.Left, DstH = DstRect.Bottom - DstRect.Top;
  const int32_t ClipW = DstClip.Right - DstClip.Left, ClipH = DstClip.Bottom - DstClip.Top;
  if (SrcW == DstW && SrcH == DstH) {
    CombineBlock(Dst, DstClip, Src, SrcRect.Left + DstClip.Left - DstRect.Left, SrcRect.Top + DstClip.Top - DstRect.Top,
                 Op, S);
    return;
  }
  // Columns are the same for every row, so their floating-point work is done once, before any
  // pixel primitive runs.
  std::vector<int32_t> ColumnMap(static_cast<size_t>(ClipW));
  for (int32_t I = 0; I < ClipW; ++I)
    ColumnMap[size_t(I)] = NearestIndex(I + DstClip.Left - DstRect.Left, DstW, SrcRect.Left, SrcRect.Right, FullEdges);
  std::vector<TColor32> Buffer(static_cast<size_t>(ClipW));
  for (int32_t J = 0; J < ClipH; ++J) {
    // The row position is floating-point work after the previous row's primitive.
    if (Op != dmOpaque && DstH > 1) ReleaseMmxState();
    const int32_t SourceRow = NearestIndex(J + DstClip.Top - DstRect.Top, DstH, SrcRect.Top, SrcRect.Bottom, FullEdges);
    for (int32_t I = 0; I < ClipW; ++I) Buffer[size_t(I)] = Src.At(ColumnMap[size_t(I)], SourceRow);
    CombineRowAt(Buffer, Dst, DstClip.Left, DstClip.Top + J, Op, S);
  }
}

// ---------------------------------------------------------------------------------------
// The block transfer

// The area the destination is told of, or nothing.
inline std::optional<TRect> TransferBlock(TImage& Dst, int32_t DstX, int32_t DstY, TRect DstClip, const TImage& Src,
                                          TRect SrcRect, TDrawMode Op, const TSourceSettings& S, bool Measuring) {
  if (Dst.Empty() || Src.Empty() || (Op == dmBlend && S.MasterAlpha == 0)) return std::nullopt;
  // Kept from before the clipping, because (DstX, DstY) belongs to the original corner. With
  // SrcRect.Left = -3 and DstX = 10, clipping moves Left to 0 and the area starts at 0 + 10 + 3 =
  // 13; going back, 13 - 3 - 10 gives source column 0.
  const int32_t SrcX = SrcRect.Left, SrcY = SrcRect.Top;
  DstClip = Intersect(DstClip, TRect{0, 0, Dst.W, Dst.H});
  SrcRect = Intersect(SrcRect, TRect{0, 0, Src.W, Src.H});
  const TRect Area = Intersect(TRect{SrcRect.Left + DstX - SrcX, SrcRect.Top + DstY - SrcY, SrcRect.Right + DstX - SrcX,
                                     SrcRect.Bottom + DstY - SrcY},
                               DstClip);
  if (IsEmpty(Area)) return std::nullopt;
  if (!Measuring) {
    if (Op == dmCustom && !S.OnPixelCombine) Op = dmOpaque;
    // The destructor also runs when a callback throws. MMX registers share storage with the x87
    // stack, so floating-point code after the transfer needs them released on every way out.
    struct TRelease {
      ~TRelease() { ReleaseMmxState(); }
    } Release;
    CombineBlock(Dst, Area, Src, Area.Left + SrcX - DstX, Area.Top + SrcY - DstY, Op, S);
  }
  return Area;
}

// ---------------------------------------------------------------------------------------
// The stretched transfer

// The linear resampler's choice: the up-stretch only when both axes strictly grow and the
// source is at least 2 x 2. The source sizes are single-precision; an integer destination size
// meets them in extended precision, so it is never rounded.
inline bool TakesLinearUp(const TRect& DstRect, const TRect& SrcRect) {
  const float SrcW = float(SrcRect.Right - SrcRect.Left), SrcH = float(SrcRect.Bottom - SrcRect.Top);
  const int32_t DstW = DstRect.Right - DstRect.Left, DstH = DstRect.Bottom - DstRect.Top;
  return (long double)DstW > SrcW && (long double)DstH > SrcH && SrcW > 1 && SrcH > 1;
}

// The area the destination is told of, or nothing when the call ends without notification.
inline std::optional<TRect> TransferStretched(TImage& Dst, TRect DstRect, TRect DstClip, const TImage& Src,
                                              TRect SrcRect, TModelResampler Resampler, TDrawMode Op,
                                              const TSourceSettings& S, bool Measuring, TInterpolation Kind,
                                              bool FullEdges = true) {
  const bool NothingToDraw = IsEmpty(DstRect);  // however the cut-back below moves it
  // An empty source rectangle skips the cut-back, which would divide by its size; it is turned
  // away further down.
  if (SrcRect.Right > SrcRect.Left && SrcRect.Bottom > SrcRect.Top &&
      (SrcRect.Left < 0 || SrcRect.Right > Src.W || SrcRect.Top < 0 || SrcRect.Bottom > Src.H)) {
    // Both ratios come from the uncut rectangles. Computing one after an edge has moved would
    // change the scale of the picture.
    const float WidthRatio =
        float((long double)(DstRect.Right - DstRect.Left) / (long double)(SrcRect.Right - SrcRect.Left));
    const float HeightRatio =
        float((long double)(DstRect.Bottom - DstRect.Top) / (long double)(SrcRect.Bottom - SrcRect.Top));
    if (SrcRect.Left < 0) {
      // The near edges round up and the far edges round down. For a source from -1 to 3 over a
      // bitmap 2 wide, stretched onto 0 to 10, the ratio is 2.5: Left moves by 3, Right by 2,
      // leaving source 0 to 2 on destination 3 to 8.
      DstRect.Left += int32_t(ceill((long double)(-SrcRect.Left) * (long double)WidthRatio));
      SrcRect.Left = 0;
    }
    if (SrcRect.Top < 0) {
      DstRect.Top += int32_t(ceill((long double)(-SrcRect.Top) * (long double)HeightRatio));
      SrcRect.Top = 0;
    }
    if (SrcRect.Right > Src.W) {
      DstRect.Right -= int32_t(floorl((long double)(SrcRect.Right - Src.W) * (long double)WidthRatio));
      SrcRect.Right = Src.W;
    }
    if (SrcRect.Bottom > Src.H) {
      DstRect.Bottom -= int32_t(floorl((long double)(SrcRect.Bottom - Src.H) * (long double)HeightRatio));
      SrcRect.Bottom = Src.H;
    }
  }
  if (Src.Empty() || Dst.Empty() || (Op == dmBlend && S.MasterAlpha == 0) || IsEmpty(SrcRect)) return std::nullopt;
  // Measuring answers before clipping, so it reports the cut-back rectangle even where the clip
  // would leave nothing to draw.
  if (Measuring) return DstRect;
  DstClip = Intersect(Intersect(DstClip, TRect{0, 0, Dst.W, Dst.H}), DstRect);
  if (NothingToDraw || IsEmpty(DstClip)) return std::nullopt;
  if (Op == dmCustom && !S.OnPixelCombine) Op = dmOpaque;
  // The first match below decides: equal sizes are a plain block combine whatever the resampler,
  // then comes nearest, then the linear up-stretch, and every other linear case, such as growth on
  // one axis only, goes to the kernel.
  const int32_t SrcW = SrcRect.Right - SrcRect.Left, SrcH = SrcRect.Bottom - SrcRect.Top;
  const int32_t DstW = DstRect.Right - DstRect.Left, DstH = DstRect.Bottom - DstRect.Top;
  struct TRelease {
    ~TRelease() { ReleaseMmxState(); }
  } Release;
  if (SrcW == DstW && SrcH == DstH)
    CombineBlock(Dst, DstClip, Src, SrcRect.Left + DstClip.Left - DstRect.Left, SrcRect.Top + DstClip.Top - DstRect.Top,
                 Op, S);
  else if (Resampler == mrNearest)
    StretchByNearest(Dst, DstRect, DstClip, Src, SrcRect, Op, S, FullEdges);
  else if (TakesLinearUp(DstRect, SrcRect))
    StretchLinearUp(Dst, DstRect, DstClip, Src, SrcRect, Op, S, Kind, FullEdges);
  else
    ResampleWithKernel(Dst, DstRect, DstClip, Src, SrcRect, Op, S, FullEdges);
  // The whole cut-back rectangle, not its clipped part, whereas TransferBlock returns the clipped
  // area.
  return DstRect;
}

}  // namespace pix32::model
