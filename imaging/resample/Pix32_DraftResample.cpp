#include "Pix32_DraftResample.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Pix32_Bands.h"
#include "Pix32_Blend.h"
#include "Pix32_KernelResample.h"
#include "Pix32_ResamplersPrims.h"
#include "Pix32_TransferPixels.h"

namespace pix32 {

namespace {

// Destination column X covers source columns [Left + (X - DstLeft) SrcW div DstW,
// Left + (X + 1 - DstLeft) SrcW div DstW), which is never empty while the axis shrinks.
int32_t BlockStart(int32_t I, int32_t S, int32_t D) { return int32_t(int64_t(I) * S / D); }

// The rounded mean V div N of V = Sum + N div 2, by a product with a reciprocal of N instead of
// a division. V / N is a whole number k or at least k + 1/N, and V <= 256 N.
// - N < 65536: M = Ceil(2^40 / N); V M / 2^40 exceeds V / N by less than V / 2^40 <= 256 N /
//   2^40 < 1 / N, so the shift gives k; V M < 2^64.
// - otherwise: in double precision the product is within 2^-44 of V / N (two roundings of
//   relative size 2^-53 on a value below 257), and 2^-26 < 1/N - 2^-44 for N up to DraftMostBlock,
//   so adding it and truncating gives k.
struct TRoundedMean {
  uint32_t N = 0, Half = 0;
  uint64_t M = 0;
  double Reciprocal = 0;
  void SetSize(uint32_t Size) {
    N = Size, Half = Size / 2;
    M = ((uint64_t(1) << 40) + Size - 1) / Size;
    Reciprocal = 1.0 / Size;
  }
  uint32_t operator()(uint32_t Sum) const {
    if (N < 65536) return uint32_t(((uint64_t(Sum) + Half) * M) >> 40);
    return uint32_t((double(Sum) + Half) * Reciprocal + 0x1p-26);
  }
};

// The block averages row by row: the source rows of one destination row are added into
// 16-bit counters per byte (at most 257 rows of 255), the counters of each block of columns
// into 32-bit sums, and the sums divided by the block's size.
void DraftByRows(const TTransferTarget& Dst, const TRect& DstRect, const TRect& Clip, const TTransferSource& Src,
                 const TRect& SrcRect, TDrawMode CombineOp, TBlendMemEx BlendMaster,
                 const TPixelCombineEvent& CombineCallBack, const TKernelRowKernels& K) {
  const int32_t SrcW = SrcRect.Width(), SrcH = SrcRect.Height();
  const int32_t DstW = DstRect.Width(), DstH = DstRect.Height();
  const int32_t ClipW = Clip.Right - Clip.Left;
  std::vector<int32_t> Columns(size_t(ClipW) + 1);
  for (int32_t I = 0; I <= ClipW; ++I) Columns[size_t(I)] = BlockStart(Clip.Left + I - DstRect.Left, SrcW, DstW);
  const int32_t First = Columns.front(), Count = Columns.back() - First;
  std::vector<const uint8_t*> Rows;
  // The route's block means take blocks below 4096 pixels, its small-block means those of at
  // most 257; blocks of four columns and at most 64 rows are averaged straight from the rows,
  // without the counters. The row of means is written out as a resampled row.
  const int64_t MostRows = int64_t(SrcH) / DstH + 1;
  const int64_t MostBlock = (int64_t(SrcW) / DstW + 1) * MostRows;
  const bool Fours = K.AverageRowBlocksOf4 != nullptr && SrcW == 4 * int64_t(DstW) && MostRows <= 64;
  const TAverageBlocks AverageBlocks = Fours                                                 ? nullptr
                                       : K.AverageSmallBlocks != nullptr && MostBlock <= 257 ? K.AverageSmallBlocks
                                       : MostBlock < 4096                                    ? K.AverageBlocks
                                                                                             : nullptr;
  // The counters, with the few columns past the last that the small-block means read.
  std::vector<uint16_t> Acc(Fours ? 0 : (size_t(Count) + DraftSpanReach) * 4);
  std::vector<int32_t> Relative;
  std::vector<TColor32> Means;
  if (Fours) Means.resize(size_t(ClipW));
  if (AverageBlocks != nullptr) {
    for (const int32_t C : Columns) Relative.push_back(C - First);
    Means.resize(size_t(ClipW));
  }
  auto RowOf = [&](int32_t Row) {
    return reinterpret_cast<const uint8_t*>(Src.Bits + intptr_t(SrcRect.Top + Row) * Src.Width + SrcRect.Left + First);
  };
  // The kernels ask for the rows of the next destination row while they sum the present ones,
  // so that memory brings those in meanwhile and they are in the second-level cache when their
  // turn comes. A chunk is as long as some 256 KiB of rows allow (the whole row for most
  // pictures): each row is then read in long runs of addresses.
  const int32_t Chunk = std::clamp(int32_t((256 << 10) / MostRows) / 64 * 64, 4096, 65536);
  std::vector<const uint8_t*> ChunkRows, NextRows;
  for (int32_t Y = Clip.Top; Y < Clip.Bottom; ++Y) {
    const int32_t Y0 = BlockStart(Y - DstRect.Top, SrcH, DstH), Y1 = BlockStart(Y + 1 - DstRect.Top, SrcH, DstH);
    const int32_t Y2 = Y + 1 < Clip.Bottom ? BlockStart(Y + 2 - DstRect.Top, SrcH, DstH) : Y1;
    Rows.clear();
    for (int32_t Row = Y0; Row < Y1; ++Row) Rows.push_back(RowOf(Row));
    // The means of an opaque draw go straight into the destination row.
    PColor32 D = Dst.Bits + intptr_t(Y) * Dst.Width + Clip.Left;
    TColor32* Out = CombineOp == dmOpaque ? D : Means.data();
    ChunkRows.resize(Rows.size());
    for (int32_t B0 = 0; B0 < Count * 4; B0 += Chunk) {
      const int32_t N = std::min(Chunk, Count * 4 - B0);
      for (size_t R = 0; R < Rows.size(); ++R) ChunkRows[R] = Rows[R] + B0;
      NextRows.clear();
      for (int32_t Row = Y1; Row < Y2; ++Row) NextRows.push_back(RowOf(Row) + B0);
      const int32_t NRows = int32_t(Rows.size()), NNext = int32_t(NextRows.size());
      if (Fours)
        K.AverageRowBlocksOf4(ChunkRows.data(), NRows, N / 16, Out + B0 / 16, NextRows.data(), NNext);
      else
        K.SumBytes(ChunkRows.data(), NRows, N, Acc.data() + B0, NextRows.data(), NNext);
    }
    if (AverageBlocks != nullptr) AverageBlocks(Acc.data(), Relative.data(), ClipW, uint32_t(Y1 - Y0), Out);
    if (Fours || AverageBlocks != nullptr) {
      if (Out != D) WriteResampledRow(D, Out, ClipW, Src, CombineOp, CombineCallBack);
      continue;
    }
    TRoundedMean Mean;
    for (int32_t X = 0; X < ClipW; ++X, ++D) {
      const int32_t X0 = Columns[size_t(X)] - First, X1 = Columns[size_t(X) + 1] - First;
      // The four counters of a column as one 64-bit word, split into 32-bit lanes (b, r) and
      // (g, a); no lane passes 255 * MaxBlock < 2^32.
      uint64_t BR = 0, GA = 0;
      for (const uint16_t* C = &Acc[size_t(X0) * 4]; C < &Acc[size_t(X1) * 4]; C += 4) {
        uint64_t V;
        std::memcpy(&V, C, 8);
        BR += V & 0x0000FFFF0000FFFFull;
        GA += (V >> 16) & 0x0000FFFF0000FFFFull;
      }
      const uint32_t N = uint32_t(X1 - X0) * uint32_t(Y1 - Y0);
      if (N != Mean.N) Mean.SetSize(N);
      const TColor32 C = Mean(uint32_t(GA >> 32)) << 24 | Mean(uint32_t(BR >> 32)) << 16 | Mean(uint32_t(GA)) << 8 |
                         Mean(uint32_t(BR));
      WriteResampledPixel(C, *D, Src, CombineOp, BlendMaster, CombineCallBack);
    }
  }
}

}  // namespace

void DraftResample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                   const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  const int32_t SrcW = SrcRect.Width(), SrcH = SrcRect.Height();
  const int32_t DstW = DstRect.Width(), DstH = DstRect.Height();
  TRect Area;
  if (!RectIntersect(Area, DstClip, DstRect) || RectIsEmpty(Area)) return;
  if (CombineOp == dmCustom && !CombineCallBack) CombineOp = dmOpaque;
  const TTransferSource SrcView = TransferSourceOf(Src);
  TBlendMemEx BlendMaster = *ToPixelMasterByMode[SrcView.CombineMode];
  // Rows of more than 257 would overflow the 16-bit counters; a source that is also the
  // destination is read as the line-by-line route reads it, after the pixels written before.
  const TResampleRoute Route = EffectiveResampleRoute();
  const bool ByRows = Route != rrPlain && SrcH / DstH < 257 && Src->Bits() != Dst->Bits();
  ForEachBand(DstRect, DstClip, SrcRect, CombineOp, Src->Bits(), Dst->Bits(), [&](const TRect& Band) {
    TRect Clip;
    if (!RectIntersect(Clip, Band, DstRect) || RectIsEmpty(Clip)) return;
    if (ByRows) {
      DraftByRows(TransferTargetOf(Dst), DstRect, Clip, SrcView, SrcRect, CombineOp, BlendMaster, CombineCallBack,
                  KernelRowKernels(Route));
      return;
    }
    for (int32_t Y = Clip.Top; Y < Clip.Bottom; ++Y) {
      const int32_t Y0 = BlockStart(Y - DstRect.Top, SrcH, DstH), Y1 = BlockStart(Y + 1 - DstRect.Top, SrcH, DstH);
      PColor32 D = Dst->PixelPtr(Clip.Left, Y);
      for (int32_t X = Clip.Left; X < Clip.Right; ++X, ++D) {
        const int32_t X0 = BlockStart(X - DstRect.Left, SrcW, DstW);
        const int32_t X1 = BlockStart(X + 1 - DstRect.Left, SrcW, DstW);
        const TColor32 C =
            AverageBlock(Src->PixelPtr(SrcRect.Left + X0, SrcRect.Top + Y0), Src->Width(), X1 - X0, Y1 - Y0);
        WriteResampledPixel(C, *D, SrcView, CombineOp, BlendMaster, CombineCallBack);
      }
    }
  });
}

}  // namespace pix32
