// The AVX-512 kernels against the scalar ones on random rows and tables. They run twice: built
// on SIMDe's portable forms of the intrinsics (every x86 processor, so that the arithmetic is
// checked where the processor lacks AVX-512), and as the library binds them where it has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Pix32_KernelResample.h"
#include "Pix32_StretchLinear.h"
#include "ResampleTestKit.h"

namespace pix32 {
namespace {

using namespace testkit;

struct TAvx512Kernels {
  const char* Name;
  bool Available;
  TKernelRowKernels Rows;
  TLinearRowKernels Linear;
};

// The kernels of one build on top of the scalar ones, so that every member the AVX-512 form
// does not replace is the plain reference.
TAvx512Kernels Emulated() {
  TAvx512Kernels K{"emulated", false, KernelRowKernels(rrScalar), LinearRowKernels(rrScalar)};
#if defined(PIX32_TEST_AVX512_EMULATED)
  GetKernelRowKernelsAVX512Emulated(K.Rows);
  GetLinearRowKernelsAVX512Emulated(K.Linear);
  K.Available = true;
#endif
  return K;
}

TAvx512Kernels Native() {
  return {"native", ResampleRouteRunnable(rrAVX512), KernelRowKernels(rrAVX512), LinearRowKernels(rrAVX512)};
}

class Avx512Kernels : public ::testing::TestWithParam<TAvx512Kernels (*)()> {
 protected:
  void SetUp() override {
    K = GetParam()();
    if (!K.Available) GTEST_SKIP() << K.Name << ": not in this build or processor";
  }
  TAvx512Kernels K;
};

// Lengths around the sixteen-pixel step, the eight-pixel and scalar tails, and a long row.
const int32_t Lengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 47, 48, 49, 63, 64, 65, 100, 517};

// The vertical-pass kernels on rows around the step lengths and up to 140 rows (past the
// quarter kernel's 128).
TEST_P(Avx512Kernels, RowSumsMatchTheScalarKernels) {
  ASSERT_NE(K.Rows.SumRowsQuarter, nullptr);
  std::mt19937 Rng(71);
  for (int Case = 0; Case < 240; ++Case) {
    SCOPED_TRACE(Case);
    const int32_t NRows = 1 + int32_t(Rng() % (Case % 20 == 0 ? 140 : 9));
    ASSERT_NO_FATAL_FAILURE(ExpectRowKernelsMatch(KernelRowKernels(rrScalar), K.Rows, Rng, NRows,
                                                  Lengths[Case % std::size(Lengths)], Case % 3 == 0));
  }
}

TEST_P(Avx512Kernels, TwoRowSumsMatchTheScalarKernels) {
  ExpectTwoRowKernelsMatch(KernelRowKernels(rrScalar), K.Rows, 75);
}

TEST_P(Avx512Kernels, ColumnsFirstKernelsMatchTheScalarOnes) { ExpectColumnsFirstKernelsMatch(K.Rows, 76); }
TEST_P(Avx512Kernels, DraftKernelsMatchPlainSumsAndMeans) { ExpectDraftKernelsMatch(K.Rows, 77); }

// The sums of one column entry: alpha sums of transparent, partial and opaque columns as the
// vertical pass leaves them (weights summing to 256), colour sums up to 255 / 4 of the alpha
// sum; now and then any 32-bit values.
void RandomEntrySums(std::mt19937& Rng, int32_t* S) {
  if (Rng() % 8 == 0) {
    for (int C = 0; C < 4; ++C) S[C] = int32_t(Rng());
    return;
  }
  const uint32_t Kind = Rng() % 3;
  const int32_t A = Kind == 0 ? 0 : Kind == 1 ? 255 : int32_t(Rng() % 256);
  S[3] = A * 256;
  for (int C = 0; C < 3; ++C) S[C] = int32_t(Rng() % 256) * S[3] / 4;
}

enum TLayout { lPairs, lWindow, lSpan };

// Destination pixel i reads the L consecutive columns from First[i] with weights W[i * L + k].
// The same entries in the layout asked for, and in the pair layout of the scalar kernel.
struct TColumnCase {
  int32_t L, Count;
  std::vector<int32_t> First, W;
};

void WriteLayout(const TColumnCase& C, TLayout Layout, std::vector<int32_t>& Offsets, std::vector<int32_t>& Weights) {
  const int32_t L = C.L, Pairs = (C.Count + 1) / 2;
  auto Pixel = [&](int32_t I) { return std::min(I, C.Count - 1); };
  Offsets.clear();
  Weights.clear();
  if (Layout == lPairs) {
    Offsets.resize(size_t(Pairs) * L * 2);
    Weights.resize(Offsets.size() * 4);
    for (int32_t P = 0; P < Pairs; ++P)
      for (int32_t J = 0; J < 2; ++J)
        for (int32_t E = 0; E < L; ++E) {
          const size_t At = size_t(P * L + E) * 2 + J;
          Offsets[At] = (C.First[Pixel(P * 2 + J)] + E) * 4;
          std::fill_n(Weights.begin() + ptrdiff_t(At * 4), 4, C.W[Pixel(P * 2 + J) * L + E]);
        }
  } else if (Layout == lWindow) {
    Offsets.resize(size_t(Pairs) * 2);
    Weights.resize(size_t(Pairs) * L * 8);
    for (int32_t P = 0; P < Pairs; ++P)
      for (int32_t J = 0; J < 2; ++J) {
        const int32_t I = Pixel(P * 2 + J);
        Offsets[P * 2 + J] = C.First[I] * 4;
        int32_t* W = Weights.data() + size_t(P) * L * 8;
        for (int32_t E = 0; E < L; ++E) std::fill_n(E < 2 ? W + J * 8 + E * 4 : W + 16 + J * 4, 4, C.W[I * L + E]);
      }
  } else {
    const int32_t Even = Pairs * 2;
    Offsets.resize(size_t(Even));
    Weights.resize(size_t(Even) * L * 4);
    for (int32_t I = 0; I < Even; ++I) {
      Offsets[I] = C.First[Pixel(I)] * 4;
      for (int32_t E = 0; E < L; ++E)
        std::fill_n(Weights.begin() + ptrdiff_t((I * L + E) * 4), 4, C.W[Pixel(I) * L + E]);
    }
  }
}

// The horizontal pass of every layout, length and conversion: weights mostly of a real kernel's
// size and sign, now and then of the whole 16-bit range.
TEST_P(Avx512Kernels, ColumnSumsMatchTheScalarKernel) {
  std::mt19937 Rng(72);
  const struct {
    TLayout Layout;
    int32_t L;
  } Cases[] = {{lPairs, 1},  {lPairs, 2}, {lPairs, 3}, {lPairs, 5}, {lWindow, 2},
               {lWindow, 3}, {lSpan, 4},  {lSpan, 6},  {lSpan, 8},  {lSpan, 10}};
  for (const auto& LC : Cases)
    for (int32_t Count : Lengths)
      for (TSumsConversion Conversion : {scWrap, scClamp, scClampPartial, scPremultiplied}) {
        SCOPED_TRACE(::testing::Message() << "layout " << LC.Layout << ", L " << LC.L << ", " << Count
                                          << " pixels, conversion " << int(Conversion));
        const int32_t Columns = Count + LC.L + 3;
        std::vector<int32_t> RowSums(size_t(Columns) * 4);
        for (int32_t X = 0; X < Columns; ++X) RandomEntrySums(Rng, RowSums.data() + X * 4);
        TColumnCase C{LC.L, Count, std::vector<int32_t>(static_cast<size_t>(Count)),
                      std::vector<int32_t>(size_t(Count) * LC.L)};
        const bool Wide = Rng() % 6 == 0;
        for (int32_t I = 0; I < Count; ++I) {
          C.First[I] = int32_t(Rng() % uint32_t(Columns - LC.L + 1));
          for (int32_t E = 0; E < LC.L; ++E)
            C.W[I * LC.L + E] = Wide ? int32_t(Rng() % 65535) - 32767 : int32_t(Rng() % 400) - 72;
        }
        std::vector<int32_t> Offsets, Weights, PairOffsets, PairWeights;
        WriteLayout(C, LC.Layout, Offsets, Weights);
        WriteLayout(C, lPairs, PairOffsets, PairWeights);
        std::vector<TColor32> Want(size_t(Count) + 1, 0x12345678), Got = Want;
        SumColumns_Scalar(RowSums.data(), PairOffsets.data(), PairWeights.data(), LC.L, Count, Conversion, Want.data());
        const TSumColumns Kernel = LC.Layout == lPairs    ? K.Rows.SumColumns
                                   : LC.Layout == lWindow ? K.Rows.SumColumnsWindow
                                                          : K.Rows.SumColumnsSpan;
        ASSERT_NE(Kernel, nullptr);
        Kernel(RowSums.data(), Offsets.data(), Weights.data(), LC.L, Count, Conversion, Got.data());
        ASSERT_EQ(Got, Want);
      }
}

// Each pixel one entry of weight 1: the route's conversion of exactly these sums.
void ExpectConversionAsScalar(const TKernelRowKernels& K, const std::vector<int32_t>& Sums, TSumsConversion C) {
  const int32_t Count = int32_t(Sums.size() / 4);
  std::vector<int32_t> Offsets(static_cast<size_t>(Count + 1)), Weights(static_cast<size_t>(Count + 1) * 4, 1);
  for (int32_t I = 0; I < Count; ++I) Offsets[I] = I * 4;
  Offsets[Count] = (Count - 1) * 4;
  std::vector<TColor32> Want(static_cast<size_t>(Count)), Got(static_cast<size_t>(Count));
  SumColumns_Scalar(Sums.data(), Offsets.data(), Weights.data(), 1, Count, C, Want.data());
  K.SumColumns(Sums.data(), Offsets.data(), Weights.data(), 1, Count, C, Got.data());
  for (int32_t I = 0; I < Count; ++I)
    ASSERT_EQ(Got[I], Want[I]) << "conversion " << int(C) << ", sums " << Sums[I * 4] << " " << Sums[I * 4 + 1] << " "
                               << Sums[I * 4 + 2] << " " << Sums[I * 4 + 3];
}

// The division-free conversion of alpha-weighted sums for every rounded alpha A and every
// M = (sum + 8191 * A) shr 14 that sums below 255 / 4 of the alpha sum reach: the lowest and
// highest sum of each M and one inside. Then every conversion of any sums, many of them on
// the edges of the rounding, the limits and the range where the quotient times 4 wraps.
TEST_P(Avx512Kernels, ConversionsOfSums) {
  for (int32_t A = 1; A <= 255; ++A) {
    SCOPED_TRACE(A);
    const int64_t MostSum = 255 * (65536 * int64_t(A) + 32767) / 4;
    std::vector<int32_t> Sums;
    for (int64_t M = 0; M * 16384 - 8191 * A <= MostSum; ++M) {
      const int64_t Low = std::max<int64_t>(0, M * 16384 - 8191 * A);
      Sums.insert(Sums.end(), {int32_t(Low), int32_t(Low + 16383), int32_t(Low + 8191), A << 16});
    }
    ASSERT_NO_FATAL_FAILURE(ExpectConversionAsScalar(K.Rows, Sums, scClampPartial));
  }
  std::mt19937 Rng(74);
  const int32_t Edges[] = {0,          1,        0x7FFF,     0x8000,   0x17FFF, 0x18000, 0x807FFF,
                           0x808000,   0xFF0000, 0xFF7FFF,   0xFF8000, -1,      -0x8000, INT32_MIN,
                           INT32_MAX,  0x10000,  0x20000,    0x30000,  0x38000, 1 << 29, (1 << 29) - 1,
                           -(1 << 29), 1 << 30,  -(1 << 30), 3 << 29};
  std::vector<int32_t> Sums;
  for (int I = 0; I < 20000; ++I)
    for (int C = 0; C < 4; ++C) Sums.push_back(Rng() % 3 != 0 ? Edges[Rng() % std::size(Edges)] : int32_t(Rng()));
  for (TSumsConversion C : {scWrap, scClamp, scPremultiplied, scClampPartial})
    ASSERT_NO_FATAL_FAILURE(ExpectConversionAsScalar(K.Rows, Sums, C));
}

// The enlargement's row mixes into one and into several rows, stored and streamed, against the
// scalar mix; the streamed rows start at one offset from a 64-byte boundary, as the caller
// keeps them.
TEST_P(Avx512Kernels, RowMixesMatchTheScalarMix) {
  std::mt19937 Rng(73);
  auto Channel = [&] { return Rng() % 4 == 0 ? (Rng() % 2) * 255 : Rng() & 0xFF; };
  for (int Case = 0; Case < 120; ++Case) {
    const int32_t Count = Lengths[Case % std::size(Lengths)], NOut = 1 + int32_t(Rng() % 11);
    const int32_t Shift = int32_t(Rng() % 16);
    SCOPED_TRACE(::testing::Message() << Count << " pixels into " << NOut << " rows, offset " << Shift);
    std::vector<TColor32> Upper(static_cast<size_t>(Count)), Lower(static_cast<size_t>(Count));
    for (size_t I = 0; I < Upper.size(); ++I) {
      Upper[I] = Channel() | Channel() << 8 | Channel() << 16 | Channel() << 24;
      Lower[I] = Channel() | Channel() << 8 | Channel() << 16 | Channel() << 24;
    }
    std::vector<uint32_t> WY(static_cast<size_t>(NOut));
    for (uint32_t& W : WY) W = Rng() % 4 == 0 ? (Rng() % 2) * 256 : Rng() % 257;
    const int32_t Stride = (Count + Shift + 15) / 16 * 16 + 16;
    struct alignas(64) TLine {
      TColor32 P[16];
    };
    std::vector<TLine> Block(size_t(Stride) * NOut / 16 + 1);
    std::vector<TColor32*> Outs(static_cast<size_t>(NOut));
    for (int32_t R = 0; R < NOut; ++R) Outs[R] = Block[0].P + R * Stride + Shift;
    std::vector<TColor32> Want(static_cast<size_t>(Count));
    for (const bool Stream : {false, true}) {
      std::fill_n(Block[0].P, Block.size() * 16, 0xA5A5A5A5u);
      K.Linear.MixRowsMany(Upper.data(), Lower.data(), WY.data(), Outs.data(), NOut, Count, Stream);
      for (int32_t R = 0; R < NOut; ++R) {
        MixRows_Scalar(Upper.data(), Lower.data(), WY[R], Count, Want.data());
        ASSERT_TRUE(std::equal(Want.begin(), Want.end(), Outs[R])) << "row " << R << ", stream " << Stream;
        ASSERT_EQ(Outs[R][Count], 0xA5A5A5A5u) << "row " << R << " written past its end";
      }
      (Stream ? K.Linear.MixRowsStream : K.Linear.MixRows)(Upper.data(), Lower.data(), WY[0], Count, Outs[0]);
      MixRows_Scalar(Upper.data(), Lower.data(), WY[0], Count, Want.data());
      ASSERT_TRUE(std::equal(Want.begin(), Want.end(), Outs[0])) << "one row, stream " << Stream;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, Avx512Kernels, ::testing::Values(&Emulated, &Native),
                         [](const ::testing::TestParamInfo<TAvx512Kernels (*)()>& Info) {
                           return std::string(Info.param == &Emulated ? "emulated" : "native");
                         });

}  // namespace
}  // namespace pix32
