// Golden CRCs of numbered resize cases, per pretended processor, and of the kernel cases, for
// every route; and the processor's extended-precision state after a transfer that ran on MMX
// alone.
#include <gtest/gtest.h>

#include "GoldenResize.h"
#include "Pix32_Blend.h"
#include "support/PretendProcessor.h"
#include "ResampleTestKit.h"

#if PIX32_X86_SIMD
#include <mmintrin.h>
#endif

namespace pix32 {
namespace {
using namespace golden;
using namespace testkit;

const std::string GoldenDir = std::string(PIX32_TEST_DATA_DIR) + "/../golden";

class GoldenRoute : public ::testing::TestWithParam<TResampleRoute> {};

TEST_P(GoldenRoute, EveryCaseKeepsItsCrc) {
  const TResampleRoute Route = GetParam();
  PIX32_SKIP_UNLESS_RUNNABLE(Route);
  for (const TFeatureSet& Set : FeatureSets) {
    SCOPED_TRACE(Set.Name);
    if (!CanRun(Set)) {
      std::printf("[ SKIPPED  ] table %s: this processor cannot run it\n", Set.Name);
      continue;
    }
    const std::vector<std::string> Expected = ReadLines(GoldenDir + "/resize-" + Set.Name + ".csv");
    ASSERT_EQ(Expected.size(), size_t(GoldenCaseCount) + 1) << "missing or short table; write it with gen-golden";
    ASSERT_EQ(Expected[0], GoldenHeader);
    TPretendResamplerBindings Bind(Set);
    TResampleRouteScope Scope(Route);
    for (int32_t N = 0; N < GoldenCaseCount; ++N) {
      const TGoldenCase C = GoldenCase(N);
      EXPECT_EQ(GoldenLine(C, Crc32(GoldenResize(C))), Expected[N + 1])
          << "case " << N << ", table " << Set.Name << ", route " << RouteName(Route)
          << "; pictures of every route: build/default/tools/gen-golden/gen-golden --case " << N << " --set "
          << Set.Name << " --bmp /tmp";
    }
  }
}

TEST_P(GoldenRoute, EveryKernelCaseKeepsItsCrc) {
  const TResampleRoute Route = GetParam();
  PIX32_SKIP_UNLESS_RUNNABLE(Route);
  const std::vector<std::string> Expected = ReadLines(GoldenDir + "/resize-kernels.csv");
  ASSERT_EQ(Expected.size(), size_t(KernelCaseCount) + 1) << "missing or short table; write it with gen-golden";
  ASSERT_EQ(Expected[0], KernelCaseHeader);
  TResampleRouteScope Scope(Route);
  for (int32_t N = 0; N < KernelCaseCount; ++N) {
    const TKernelCase C = KernelCase(N);
    EXPECT_EQ(KernelCaseLine(C, Crc32(KernelCaseResize(C))), Expected[N + 1])
        << "kernel case " << N << ", route " << RouteName(Route);
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, GoldenRoute,
                         ::testing::Values(rrPlain, rrScalar, rrSSE2, rrSSE41, rrAVX2, rrNEON, rrAVX512),
                         TRouteNamer());

// On 64-bit ARM the start-up binds the NEON set and the NEON route, and the SSE2 table holds
// unchanged for every case under those bindings: the pixels are those of an x86 processor
// with SSE2.
TEST(GoldenTables, TheNeonSetIsBoundOnArmAndGivesTheSse2Table) {
  if (!PIX32_NEON) GTEST_SKIP() << "no NEON set in this build";
  ASSERT_TRUE(ProcessorFeatures().Contains(ciNEON));
  EXPECT_EQ(EffectiveResampleRoute(), rrNEON);
  auto BoundNeedsSse2Forms = [](TFunctionRegistry& R, int32_t Id, TProc Bound) {
    for (int I = 0; I < R.Count(); ++I)
      if (R.Items(I)->FunctionID == Id && R.Items(I)->Proc == Bound) return R.Items(I)->CPUFeatures == Sse2FormFeatures;
    return false;
  };
  EXPECT_TRUE(BoundNeedsSse2Forms(*ResamplerBindings(), FID_INTERPOLATE2X2, Impl<TInterpolate2x2>(Interpolate2x2)));
  EXPECT_TRUE(BoundNeedsSse2Forms(*ResamplerBindings(), FID_AVERAGEBLOCK, Impl<TAverageBlock>(AverageBlock)));
  EXPECT_TRUE(BoundNeedsSse2Forms(BlendRegistry(), FID_BLENDROW, Impl<TBlendLine>(BlendRow)));
  EXPECT_TRUE(BoundNeedsSse2Forms(BlendRegistry(), FID_LERPPIXELS, Impl<TCombineReg>(LerpPixels)));
  const std::vector<std::string> Expected = ReadLines(GoldenDir + "/resize-sse2.csv");
  ASSERT_EQ(Expected.size(), size_t(GoldenCaseCount) + 1);
  for (int32_t N = 0; N < GoldenCaseCount; ++N) {
    const TGoldenCase C = GoldenCase(N);
    EXPECT_EQ(GoldenLine(C, Crc32(GoldenResize(C))), Expected[N + 1]) << "case " << N;
  }
}

TEST(GoldenTables, MmxAndSse2InterpolationAgree) {
  const std::vector<std::string> Sse2 = ReadLines(GoldenDir + "/resize-sse2.csv");
  ASSERT_EQ(Sse2.size(), size_t(GoldenCaseCount) + 1);
  EXPECT_EQ(ReadLines(GoldenDir + "/resize-mmx.csv"), Sse2);
  // The portable interpolation weighs by 255ths and may differ; the nearest cases and the
  // kernel path use no interpolation and agree with the others.
  const std::vector<std::string> Portable = ReadLines(GoldenDir + "/resize-portable.csv");
  ASSERT_EQ(Portable.size(), Sse2.size());
  for (int32_t N = 0; N < GoldenCaseCount; ++N) {
    const TGoldenCase C = GoldenCase(N);
    const bool Interpolated = C.Linear && C.DstW > C.SrcW && C.DstH > C.SrcH && C.SrcW >= 2 && C.SrcH >= 2;
    if (!Interpolated) {
      EXPECT_EQ(Portable[N + 1], Sse2[N + 1]) << "case " << N;
    }
  }
}

#if PIX32_X86_SIMD
long double ExtendedProduct() {
  volatile long double A = 1.25L, B = 0.5L;
  return A * B;
}

// With only the MMX forms bound, a transfer of each path (enlargement, kernel, nearest) in
// each draw mode leaves the x87 unit usable: its own release ran.
TEST(TransferMmxState, ExtendedArithmeticIsExactAfterAnMmxOnlyTransfer) {
  const TCPUFeatures Mmx{ciMMX, ciEMMX, ciSSE};
  if (!test::ProcessorCanRun(Mmx)) GTEST_SKIP() << "no MMX";
  test::TPretendProcessor Blend(BlendRegistry(), Mmx);
  test::TPretendProcessor Resamplers(*ResamplerBindings(), Mmx);
  TResampleRouteScope Plain(rrPlain);

  // The check sees a missing release: the bound interpolation alone leaves the state dirty.
  TColor32 Block[4] = {0x80FF0000, 0x00112233, 0xFF00FF00, 0x10203040};
  volatile TColor32 Sink = Interpolate2x2(77, 99, Block, Block + 2);
  const bool ExactWithoutRelease = ExtendedProduct() == 0.625L;
  _mm_empty();
  ASSERT_FALSE(ExactWithoutRelease) << "the check cannot see a missing EMMS";
  (void)Sink;

  std::mt19937 Rng(4);
  struct TCase {
    const char* Name;
    int32_t SW, SH, DW, DH;
    bool Linear;
  };
  const TCase Cases[] = {
      {"enlargement", 5, 4, 13, 11, true}, {"kernel", 20, 16, 7, 9, true}, {"nearest", 9, 7, 20, 5, false}};
  for (const TCase& C : Cases)
    for (TDrawMode Op : {dmOpaque, dmBlend, dmTransparent, dmCustom}) {
      SCOPED_TRACE(std::string(C.Name) + " mode " + std::to_string(int(Op)));
      TCustomBitmap32 Src(C.SW, C.SH), Dst(C.DW, C.DH);
      const TImage Pixels = RandomImage(Rng, C.SW, C.SH, apPartial);
      std::copy(Pixels.Pixels.begin(), Pixels.Pixels.end(), Src.Bits());
      if (C.Linear) Src.SetResampler(new TLinearResampler);
      Src.SetDrawMode(Op);
      Src.SetMasterAlpha(200);
      if (Op == dmCustom) Src.SetOnPixelCombine(TestCallBack);
      Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
      ASSERT_EQ(ExtendedProduct(), 0.625L);
    }
}
#endif

}  // namespace
}  // namespace pix32
