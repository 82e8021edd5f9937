#include "Pix32_KernelResample.h"

#include <algorithm>
#include <vector>

#include "Pix32_AlphaScan.h"
#include "Pix32_Bands.h"
#include "Pix32_Blend.h"
#include "Pix32_KernelPasses.h"

namespace pix32 {

// ---------------------------------------------------------------------------------------
// Route and arithmetic

namespace {

// Checks the pixels of the source that the clusters do not read: the rows no row cluster
// names, and in the others the columns outside FirstColumn .. LastColumn, the range the column
// clusters use. Parts threads take a share of the rows each, as the scan does.
void CheckUnreadPixels(const TTransferSource& Src, int32_t FirstColumn, int32_t LastColumn,
                       const TClusterTable& RowTable, int32_t Parts, TAlphaGuess& Guess) {
  std::vector<int32_t> Read;
  Read.reserve(RowTable.Entries.size());
  for (const TPointRec& E : RowTable.Entries) Read.push_back(E.Pos);
  std::sort(Read.begin(), Read.end());
  Read.erase(std::unique(Read.begin(), Read.end()), Read.end());
  const int64_t Height = Src.Height;
  ForEachPart(Parts, [&](int32_t Part) {
    const int32_t From = static_cast<int32_t>(Height * Part / Parts),
                  To = static_cast<int32_t>(Height * (Part + 1) / Parts);
    auto Next = std::lower_bound(Read.begin(), Read.end(), From);
    for (int32_t Y = From; Y < To && !Guess.Wrong(); ++Y) {
      const TColor32* Row = Src.Bits + static_cast<intptr_t>(Y) * Src.Width;
      if (Next == Read.end() || *Next != Y) {
        Guess.Check(Row, static_cast<size_t>(Src.Width));
        continue;
      }
      ++Next;
      Guess.Check(Row, static_cast<size_t>(FirstColumn));
      Guess.Check(Row + LastColumn + 1, static_cast<size_t>(Src.Width - LastColumn - 1));
    }
  });
}

}  // namespace

void ResampleWithKernelPixels(const TTransferTarget& Dst, const TRect& DstRect, const TRect& DstClip,
                              const TTransferSource& Src, const TRect& SrcRect, const TKernelShape& Kernel,
                              TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  if (CombineOp == dmCustom && !CombineCallBack) CombineOp = dmOpaque;
  if (CombineOp == dmBlend && Src.MasterAlpha == 0) return;
  struct TRelease {
    bool Needed;
    ~TRelease() {
      if (Needed) ReleaseMmxState();
    }
  } Release{CombineOp == dmBlend || CombineOp == dmCustom};

  const TResampleRoute Route = EffectiveResampleRoute();
  const TKernelRowKernels RowKernels = KernelRowKernels(Route);
  // The tables of the whole clip; a band's rows are its own, since a destination row's
  // cluster does not depend on the clip.
  TClusterTable ColumnTable = ComputeClusterTable(DstRect.Left, DstRect.Right, DstClip.Left, DstClip.Right,
                                                  SrcRect.Left, SrcRect.Right, Kernel);
  const TClusterTable RowTable = ComputeClusterTable(DstRect.Top, DstRect.Bottom, DstClip.Top, DstClip.Bottom,
                                                     SrcRect.Top, SrcRect.Bottom, Kernel);
  if (ColumnTable.empty() || RowTable.empty()) return;
  const bool FastRoute =
      Route != rrPlain && Src.Bits != Dst.Bits && WeightsFitFastRoute(ColumnTable) && WeightsFitFastRoute(RowTable);
  // The fast route reads the column table only in its own layout, made here once for all bands.
  TColumnPass Pass;
  if (FastRoute) {
    Pass = ColumnPass(ColumnTable, RowTable, RowKernels, Src.AlphaConvention == acPremultiplied);
    ColumnTable = {};
  }
  auto Draw = [&](TSumsConversion Conversion, const TKernelRowKernels& K, TAlphaGuess* Guess) {
    if (FastRoute) TakeColumns(Pass, RowTable, Conversion, K);
    ForEachBand(DstRect, DstClip, SrcRect, CombineOp, Src.Bits, Dst.Bits, [&](const TRect& Band) {
      const bool Whole = Band == DstClip;
      const TClusterTable BandRows = Whole ? TClusterTable{}
                                           : ComputeClusterTable(DstRect.Top, DstRect.Bottom, Band.Top, Band.Bottom,
                                                                 SrcRect.Top, SrcRect.Bottom, Kernel);
      const TClusterTable& Rows = Whole ? RowTable : BandRows;
      if (FastRoute)
        ResampleFast(Dst, Band, Src, Pass, Rows, Conversion, CombineOp, CombineCallBack, K, Route, Guess);
      else
        ResamplePlain(Dst, Band, Src, ColumnTable, Rows, Conversion, CombineOp, CombineCallBack);
    });
  };
  if (Src.AlphaConvention == acPremultiplied) return Draw(scPremultiplied, RowKernels, nullptr);

  // Straight alpha: a partly transparent pixel anywhere in the source bitmap switches to the
  // alpha-weighted arithmetic. Without alpha 0 in the source, the opaque arithmetic leaves out
  // no pixel, and the row kernels that add every pixel give its sums without the test.
  const TSumsConversion OpaqueConversion = Kernel.RequiresClamp ? scClamp : scWrap;
  TKernelRowKernels OpaqueKernels = RowKernels;
  OpaqueKernels.SumRowsOpaque = RowKernels.SumRowsPremultiplied;
  OpaqueKernels.SumRowsOpaqueTwo = RowKernels.SumRowsPremultipliedTwo;
  OpaqueKernels.SumRowsOpaquePlanes = RowKernels.SumRowsPremultipliedPlanes;
  OpaqueKernels.SumRowsOpaqueTwoPlanes = RowKernels.SumRowsPremultipliedTwoPlanes;
  OpaqueKernels.SumRowsOpaqueWords = RowKernels.SumRowsPremultipliedWords;
  OpaqueKernels.SumRowsOpaqueTwoWords = RowKernels.SumRowsPremultipliedTwoWords;
  const int32_t Parts = BandsOf(DstRect, DstClip, SrcRect, CombineOp, Src.Bits, Dst.Bits);
  // A straight-alpha source drawn with dmOpaque is first resampled on a guess of its alpha
  // class, the class of its first and last rows where they have no partial alpha: opaque (the
  // opaque arithmetic without the test for alpha 0) or binary (the opaque arithmetic with it).
  // The fast route checks each source row while it is in the cache after the first step that
  // reads it, so that an opaque or binary source (what most photographs and cut-outs are) is
  // read from memory once instead of twice. A band that finds an alpha outside the class
  // disproves the guess, the others stop at their next row, and the call draws again after the
  // scan; dmOpaque writes the clip without reading it, so nothing of the first pass remains.
  const size_t Width = static_cast<size_t>(Src.Width);
  const TAlphaKind Edges = CombineOp == dmOpaque && FastRoute
                               ? std::max(AlphaKind(Src.Bits, Width),
                                          AlphaKind(Src.Bits + (static_cast<size_t>(Src.Height) - 1) * Width, Width))
                               : akPartial;
  if (Edges != akPartial) {
    TAlphaGuess Guess(Edges);
    Draw(OpaqueConversion, Edges == akOpaque ? OpaqueKernels : RowKernels, &Guess);
    if (!Guess.Wrong())
      CheckUnreadPixels(Src, Pass.FirstColumn, Pass.FirstColumn + Pass.Columns - 1, RowTable, Parts, Guess);
    if (!Guess.Wrong()) return;
  }
  // The scan is made once for all bands, on as many threads as there are bands.
  const TAlphaKind Kind = AlphaKind(Src.Bits, Width * static_cast<size_t>(Src.Height), Parts);
  if (Kind == akOpaque) return Draw(OpaqueConversion, OpaqueKernels, nullptr);
  Draw(Kind == akPartial ? scClampPartial : OpaqueConversion, RowKernels, nullptr);
}

namespace {
TKernelShape ShapeOf(TCustomKernel* Kernel) {
  return {Kernel->GetWidth(), [Kernel](float Value) { return Kernel->Filter(Value); }, Kernel->RequiresClamp()};
}
}  // namespace

TMappingTable ComputeMappingTable(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                  int32_t SrcHi, TCustomKernel* Kernel) {
  return ComputeMappingTable(DstLo, DstHi, ClipLo, ClipHi, SrcLo, SrcHi, ShapeOf(Kernel));
}

void ResampleWithKernel(TCustomBitmap32* Dst, TRect DstRect, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                        TCustomKernel* Kernel, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  ResampleWithKernelPixels(TransferTargetOf(Dst), DstRect, DstClip, TransferSourceOf(Src), SrcRect, ShapeOf(Kernel),
                           CombineOp, CombineCallBack);
}

// ---------------------------------------------------------------------------------------
// Vertical-pass kernels, scalar

// Opaque and premultiplied sums: 32-bit products that wrap alike signed or unsigned, so
// negative weights need nothing else. Alpha-weighted sums: |W * a| < 2^23, so every product
// c * W * a fits 32 bits signed, and its div 4 truncates towards 0.
namespace {
// c * W and a * W per column; SkipTransparent leaves out the pixels of alpha 0.
template <bool SkipTransparent>
void SumRowsUnweighted(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From, int32_t Count,
                       int32_t* RowSums) {
  for (int32_t X = From, *E = RowSums + From * 4; X < Count; ++X, E += 4) {
    uint32_t B = 0, G = 0, R = 0, A = 0;
    for (int32_t K = 0; K < NRows; ++K) {
      const TColor32 S = Rows[K][X];
      if (SkipTransparent && (S >> 24) == 0) continue;
      const uint32_t W = static_cast<uint32_t>(Weights[K]);
      B += (S & 0xFF) * W;
      G += ((S >> 8) & 0xFF) * W;
      R += ((S >> 16) & 0xFF) * W;
      A += (S >> 24) * W;
    }
    E[0] = static_cast<int32_t>(B);
    E[1] = static_cast<int32_t>(G);
    E[2] = static_cast<int32_t>(R);
    E[3] = static_cast<int32_t>(A);
  }
}
}  // namespace

void SumRowsOpaque_Scalar(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                          int32_t* RowSums) {
  SumRowsOpaque_From(Rows, Weights, NRows, 0, Count, RowSums);
}

void SumRowsOpaque_From(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From, int32_t Count,
                        int32_t* RowSums) {
  SumRowsUnweighted<true>(Rows, Weights, NRows, From, Count, RowSums);
}

void SumRowsPremultiplied_Scalar(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                                 int32_t* RowSums) {
  SumRowsPremultiplied_From(Rows, Weights, NRows, 0, Count, RowSums);
}

void SumRowsPremultiplied_From(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From,
                               int32_t Count, int32_t* RowSums) {
  SumRowsUnweighted<false>(Rows, Weights, NRows, From, Count, RowSums);
}

void SumRowsWeighted_Scalar(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            int32_t* RowSums) {
  SumRowsWeighted_From(Rows, Weights, NRows, 0, Count, RowSums);
}

void SumRowsWeighted_From(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From,
                          int32_t Count, int32_t* RowSums) {
  for (int32_t X = From, *E = RowSums + From * 4; X < Count; ++X, E += 4) {
    uint32_t B = 0, G = 0, R = 0, A = 0;
    for (int32_t K = 0; K < NRows; ++K) {
      const TColor32 S = Rows[K][X];
      const int32_t W = Weights[K] * static_cast<int32_t>(S >> 24);
      // |c * W| < 2^31; the division truncates as the line-by-line route's does.
      auto Term = [W](TColor32 C) { return static_cast<uint32_t>(static_cast<int32_t>(C & 0xFF) * W / 4); };
      B += Term(S);
      G += Term(S >> 8);
      R += Term(S >> 16);
      A += static_cast<uint32_t>(W);
    }
    E[0] = static_cast<int32_t>(B);
    E[1] = static_cast<int32_t>(G);
    E[2] = static_cast<int32_t>(R);
    E[3] = static_cast<int32_t>(A);
  }
}

void SumColumns_Scalar(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                       TSumsConversion Conversion, TColor32* Out) {
  for (int32_t I = 0; I < Count; ++I) {
    const size_t Base = static_cast<size_t>(I / 2) * L * 2 + (I & 1);
    uint32_t SumB = 0, SumG = 0, SumR = 0, SumA = 0;
    for (int32_t K = 0; K < L; ++K) {
      const int32_t* S = RowSums + Offsets[Base + K * 2];
      const uint32_t W = static_cast<uint32_t>(Weights[(Base + K * 2) * 4]);
      SumB += static_cast<uint32_t>(S[0]) * W;
      SumG += static_cast<uint32_t>(S[1]) * W;
      SumR += static_cast<uint32_t>(S[2]) * W;
      SumA += static_cast<uint32_t>(S[3]) * W;
    }
    Out[I] = ConvertSums(static_cast<int32_t>(SumB), static_cast<int32_t>(SumG), static_cast<int32_t>(SumR),
                         static_cast<int32_t>(SumA), Conversion);
  }
}

void ReduceRow_Scalar(const TColor32* Row, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                      int32_t* Reduced) {
  for (int32_t I = 0; I < Count; ++I, Reduced += 4) {
    const TColor32* S = Row + Offsets[I];
    const int32_t* W = Weights + static_cast<size_t>(I) * L * 2;
    uint32_t Sums[4] = {0, 0, 0, 0};
    for (int32_t K = 0; K < L; ++K) {
      // Entry K's weight is word K & 1 of pair K div 2.
      const uint32_t Pair = static_cast<uint32_t>(W[(K / 2) * 4]);
      const uint32_t Weight = static_cast<uint32_t>(static_cast<int16_t>(Pair >> ((K & 1) * 16)));
      for (int32_t C = 0; C < 4; ++C) Sums[C] += ((S[K] >> (C * 8)) & 0xFF) * Weight;
    }
    for (int32_t C = 0; C < 4; ++C) Reduced[C] = static_cast<int32_t>(Sums[C]);
  }
}

void SumReduced_From(const int32_t* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From, int32_t Count,
                     TSumsConversion Conversion, TColor32* Out) {
  for (int32_t I = From; I < Count; ++I) {
    uint32_t Sums[4] = {0, 0, 0, 0};
    for (int32_t K = 0; K < NRows; ++K)
      for (int32_t C = 0; C < 4; ++C)
        Sums[C] += static_cast<uint32_t>(Rows[K][I * 4 + C]) * static_cast<uint32_t>(Weights[K]);
    Out[I] = ConvertSums(static_cast<int32_t>(Sums[0]), static_cast<int32_t>(Sums[1]), static_cast<int32_t>(Sums[2]),
                         static_cast<int32_t>(Sums[3]), Conversion);
  }
}

void SumReduced_Scalar(const int32_t* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                       TSumsConversion Conversion, TColor32* Out) {
  SumReduced_From(Rows, Weights, NRows, 0, Count, Conversion, Out);
}

void SumBytes_From(const uint8_t* const* Rows, int32_t NRows, int32_t From, int32_t Count, uint16_t* Acc) {
  for (int32_t I = From; I < Count; ++I) {
    uint32_t Sum = 0;
    for (int32_t K = 0; K < NRows; ++K) Sum += Rows[K][I];
    Acc[I] = static_cast<uint16_t>(Sum);
  }
}

namespace {
void SumBytes_Scalar(const uint8_t* const* Rows, int32_t NRows, int32_t Count, uint16_t* Acc,
                     const uint8_t* const* Ahead, int32_t NAhead) {
  SumBytes_From(Rows, NRows, 0, Count, Acc);
  for (int32_t K = 0; K < NAhead; ++K)
    for (int32_t I = 0; I < Count; I += 64) __builtin_prefetch(Ahead[K] + I, 0, 2);
}
}  // namespace

TKernelRowKernels KernelRowKernels(TResampleRoute Route) {
  TKernelRowKernels K{&SumRowsOpaque_Scalar, &SumRowsWeighted_Scalar, &SumRowsPremultiplied_Scalar, &SumColumns_Scalar,
                      &SumBytes_Scalar};
#if PIX32_X86_SIMD
  if (Route == rrSSE2 || Route == rrSSE41 || RunsAVX2Kernels(Route)) GetKernelRowKernelsSSE2(K);
  if (Route == rrSSE41) GetKernelRowKernelsSSE41(K);
  if (RunsAVX2Kernels(Route)) GetKernelRowKernelsAVX2(K);
  if (Route == rrAVX512) GetKernelRowKernelsAVX512(K);
#elif PIX32_NEON
  if (Route == rrNEON) GetKernelRowKernelsSSE2(K);
#else
  (void)Route;
#endif
  return K;
}

}  // namespace pix32
