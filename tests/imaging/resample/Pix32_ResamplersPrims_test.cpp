// The resampler primitives: every implementation against the arithmetic it states, and the
// registry's choice on pretend processors.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Pix32_Config.h"

#if PIX32_X86_SIMD
#include <mmintrin.h>
#endif

#include "Pix32_Blend.h"
#include "Pix32_ResamplersPrims.h"
#include "Pix32_System.h"
#include "support/PretendProcessor.h"

namespace pix32 {
namespace {

// Fetches each implementation of the two primitives from the library's registry by function and
// exact feature set, calls it directly, and compares the result with scalar arithmetic worked out
// here. Forms that are absent or that the running processor lacks features for are passed over.
// The portable interpolation is checked with the blend registry set to several feature sets in
// turn, since its result depends on the bound LerpPixels. The last test swaps the global priority
// rule, rebinds the registry for each pretend processor, and finally rebinds under the saved rule,
// because the bound pointers are shared by the whole program.
TFunctionRegistry& Registry() { return *ResamplerBindings(); }  // made by the library's start-up

// The entry of FunctionID that needs exactly Features, or nil.
TProc FindEntry(int32_t FunctionID, TCPUFeatures Features) {
  TFunctionRegistry& R = Registry();
  // Features must be equal, not merely contained: asking for {ciMMX} does not find an entry that
  // needs {ciMMX, ciSSE}.
  for (int I = 0; I < R.Count(); ++I)
    if (R.Items(I)->FunctionID == FunctionID && R.Items(I)->CPUFeatures == Features) return R.Items(I)->Proc;
  return nullptr;
}

// Set difference: what the form needs minus what the processor has must leave nothing. The empty
// set of a portable form therefore passes on every processor.
bool Runnable(TCPUFeatures Features) { return (Features - ProcessorFeatures()).IsEmpty(); }

uint32_t Channel(TColor32 C, int Shift) { return (C >> Shift) & 0xFF; }

// WX is the share of the left pixel and WY that of the upper row, out of 256. Both stages drop
// their fraction, so 255 and 0 mixed at 128 give 32640 >> 8 = 127, not 128. A weight of 256
// returns its pixel exactly, since 255 * 256 >> 8 = 255.
TColor32 ExpectedTruncatingMix(uint32_t WX, uint32_t WY, const TColor32* P1, const TColor32* P2) {
  TColor32 Result = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const uint32_t Top = (Channel(P1[0], Shift) * WX + Channel(P1[1], Shift) * (256 - WX)) >> 8;
    const uint32_t Bottom = (Channel(P2[0], Shift) * WX + Channel(P2[1], Shift) * (256 - WX)) >> 8;
    Result |= ((Top * WY + Bottom * (256 - WY)) >> 8) << Shift;
  }
  return Result;
}

// Colours spliced from the edge channel values and random ones.
std::vector<TColor32> EdgeAndRandomColors(std::mt19937& Rng, int RandomCount) {
  const uint8_t Edges[] = {0, 1, 127, 128, 254, 255};
  std::vector<TColor32> Colors = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0x00FFFFFF, 0x80808080, 0x7F7F7F7F};
  for (int I = 0; I < RandomCount; ++I) {
    TColor32 C = 0;
    // Each channel is drawn separately: about a third come from the edge list, so extreme and
    // ordinary values meet within one colour.
    for (int Shift = 0; Shift < 32; Shift += 8)
      C |= static_cast<TColor32>(Rng() % 3 == 0 ? Edges[Rng() % 6] : Rng() & 0xFF) << Shift;
    Colors.push_back(C);
  }
  return Colors;
}

// MMX registers share storage with the x87 floating-point stack, so the state must be cleared
// after a form that may use MMX and before other code does x87 arithmetic.
void EndMmx() {
#if PIX32_X86_SIMD
  _mm_empty();
#endif
}

struct TImplCase {
  const char* Name;
  TCPUFeatures Features;
};
const TImplCase SimdInterpolators[] = {{"MMX", {ciMMX, ciSSE}}, {"SSE2", Sse2FormFeatures}};

TEST(Interpolate2x2, SimdFormsMatchTheTruncatingMix) {
  std::mt19937 Rng(7);
  const std::vector<TColor32> Colors = EdgeAndRandomColors(Rng, 60);
  const uint32_t Weights[] = {0, 1, 64, 127, 128, 129, 192, 255, 256};
  std::string Skipped;
  for (const TImplCase& C : SimdInterpolators) {
    SCOPED_TRACE(C.Name);
    const auto Fn = reinterpret_cast<TInterpolate2x2>(FindEntry(FID_INTERPOLATE2X2, C.Features));
    if (Fn == nullptr || !Runnable(C.Features)) {
      // The name is only noted here, because GTEST_SKIP returns from the test at once and would
      // leave the remaining forms unchecked.
      Skipped += std::string(" ") + C.Name;
      continue;
    }
    for (int N = 0; N < 20000; ++N) {
      const TColor32 P1[2] = {Colors[Rng() % Colors.size()], Colors[Rng() % Colors.size()]};
      const TColor32 P2[2] = {Colors[Rng() % Colors.size()], Colors[Rng() % Colors.size()]};
      // The remainder by 257 keeps 256, the whole weight, in the range. The other rounds take
      // listed weights, so the ends and the middle come up often.
      const uint32_t WX = N % 3 == 0 ? Rng() % 257 : Weights[Rng() % 9];
      const uint32_t WY = N % 5 == 0 ? Rng() % 257 : Weights[Rng() % 9];
      const TColor32 Got = Fn(WX, WY, P1, P2);
      EndMmx();
      ASSERT_EQ(Got, ExpectedTruncatingMix(WX, WY, P1, P2)) << "WX " << WX << " WY " << WY;
    }
  }
  if (!Skipped.empty()) GTEST_SKIP() << "not registered, or not runnable here:" << Skipped;
}

TEST(Interpolate2x2, HalfwayBetweenTransparentRedAndOpaqueBlue) {
  // Alpha is mixed like the colours: nothing is weighted by alpha.
  const TColor32 Upper[2] = {0x00FF0000, 0xFF0000FF};
  // Alpha, red and blue each mix 255 with 0 at one half, giving 127 = 0x7F; WY = 256 then takes
  // the upper row unchanged.
  EXPECT_EQ(ExpectedTruncatingMix(128, 256, Upper, Upper), 0x7F7F007Fu);
  // The bound form may be the portable one, which mixes through LerpPixels and need not give these
  // truncated bytes.
  if (Interpolate2x2IsTruncatingMix()) {
    EXPECT_EQ(Interpolate2x2(128, 256, Upper, Upper), 0x7F7F007Fu);
    ReleaseMmxState();
  }
}

// LerpPixels on every channel where X and Y differ; a channel on which they agree is kept.
TColor32 LerpKeepingEqualModel(TColor32 X, TColor32 Y, int32_t W) {
  TColor32 R = 0;
  const TColor32 Mixed = LerpPixels(X, Y, W);
  // A zero byte in X ^ Y marks an agreeing channel, which is taken from X whatever the mix holds
  // there.
  for (int Shift = 0; Shift < 32; Shift += 8)
    R |= ((((X ^ Y) >> Shift) & 0xFF) == 0 ? X : Mixed) & (TColor32{0xFF} << Shift);
  return R;
}

// The portable form's three mixes through the bound LerpPixels, under every binding of it:
// random blocks, and blocks whose pixels agree on some channels, which must come out as they
// are (an opaque block stays opaque).
TEST(Interpolate2x2, PortableFormMixesThroughLerpPixelsKeepingAgreeingChannels) {
  const auto Fn = reinterpret_cast<TInterpolate2x2>(FindEntry(FID_INTERPOLATE2X2, {}));
  ASSERT_NE(Fn, nullptr);
  const TCPUFeatures Bindings[] = {{}, {ciMMX}, Sse2FormFeatures};
  for (const TCPUFeatures& Features : Bindings) {
    if (!Runnable(Features)) continue;
    test::TPretendProcessor Blend(BlendRegistry(), Features);
    // Seeded anew for each binding, so all of them see the same blocks.
    std::mt19937 Rng(11);
    const std::vector<TColor32> Colors = EdgeAndRandomColors(Rng, 30);
    for (int N = 0; N < 5000; ++N) {
      TColor32 P1[2] = {Colors[Rng() % Colors.size()], Colors[Rng() % Colors.size()]};
      TColor32 P2[2] = {Colors[Rng() % Colors.size()], Colors[Rng() % Colors.size()]};
      // Half the blocks share some channels among all four pixels.
      TColor32 Shared = 0;
      // One random bit per byte, widened to a full byte without carries: 0x00010001 * 0xFF =
      // 0x00FF00FF.
      if (N % 2 == 0) Shared = (Rng() & 0x01010101u) * 0xFF;
      // P1[0] comes first and is rewritten with its own value, so the later pixels copy its
      // original channels.
      for (TColor32* P : {&P1[0], &P1[1], &P2[0], &P2[1]}) *P = (*P & ~Shared) | (P1[0] & Shared);
      const uint32_t WX = Rng() % 257, WY = Rng() % 257;
      // The model gives LerpPixels weights up to 255, so 256 is expected to act like 255.
      const int32_t LX = static_cast<int32_t>(WX > 255 ? 255 : WX), LY = static_cast<int32_t>(WY > 255 ? 255 : WY);
      const TColor32 Expected =
          LerpKeepingEqualModel(LerpKeepingEqualModel(P1[0], P1[1], LX), LerpKeepingEqualModel(P2[0], P2[1], LX), LY);
      const TColor32 Got = Fn(WX, WY, P1, P2);
      ReleaseMmxState();
      ASSERT_EQ(Got, Expected) << "WX " << WX << " WY " << WY;
      // Checked apart from the model, so a fault common to both sides would still show on the
      // shared channels.
      ASSERT_EQ(Got & Shared, P1[0] & Shared) << "WX " << WX << " WY " << WY;
    }
  }
}

TEST(AverageBlock, EveryFormMatchesTheRoundedChannelMean) {
  const TImplCase Forms[] = {{"portable", {}}, {"MMX", {ciMMX}}, {"SSE2", Sse2FormFeatures}};
  std::mt19937 Rng(3);
  const int32_t Stride = 23;
  std::vector<TColor32> Pixels(Stride * 17);
  for (TColor32& P : Pixels) P = Rng();
  std::string Skipped;
  for (const TImplCase& C : Forms) {
    SCOPED_TRACE(C.Name);
    const auto Fn = reinterpret_cast<TAverageBlock>(FindEntry(FID_AVERAGEBLOCK, C.Features));
    if (Fn == nullptr || !Runnable(C.Features)) {
      Skipped += std::string(" ") + C.Name;
      continue;
    }
    // Widths 1, 4, 7, ... 22 leave every remainder modulo 4 and stay below the stride, so a wrong
    // row step or a misread row tail changes the mean.
    for (int32_t W = 1; W <= Stride; W += 3)
      for (int32_t H = 1; H <= 17; H += 4) {
        uint32_t Sum[4] = {};
        for (int32_t Y = 0; Y < H; ++Y)
          for (int32_t X = 0; X < W; ++X)
            for (int K = 0; K < 4; ++K) Sum[K] += Channel(Pixels[Y * Stride + X], K * 8);
        const uint32_t N = static_cast<uint32_t>(W * H);
        TColor32 Expected = 0;
        // Adding N / 2 rounds halves up: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
        for (int K = 0; K < 4; ++K) Expected |= ((Sum[K] + N / 2) / N) << (K * 8);
        const TColor32 Got = Fn(Pixels.data(), Stride, W, H);
        EndMmx();
        ASSERT_EQ(Got, Expected) << W << " x " << H;
      }
    // Blocks near the largest size (one row read again at stride 0): 255 * N + N div 2 passes
    // 2^32 from N = 16810048 on, which the rounding must not wrap.
    const std::vector<TColor32> Row(4103, 0xFF80FF01u);
    // 4103 * 4097 = 16809991 pixels still fit with the rounding term; 4103 and 4105 rows do not,
    // though the plain channel sums stay below 2^32.
    for (int32_t H : {4097, 4103, 4105}) {
      const TColor32 Got = Fn(Row.data(), 0, 4103, H);
      EndMmx();
      ASSERT_EQ(Got, 0xFF80FF01u) << H;
    }
  }
  if (!Skipped.empty()) GTEST_SKIP() << "not registered, or not runnable here:" << Skipped;
}

// The registry binds by the processor rule; the pretend processors show each choice.
TCPUFeatures GPretend;
// The rule is a plain function pointer without a context argument, so the pretended features reach
// it through GPretend.
int32_t PretendRule(PFunctionInfo Info) {
  return (Info->CPUFeatures - GPretend).IsEmpty() ? Info->Priority : UnusablePriority;
}

TEST(ResamplerBindings, OrderAndChoiceOnPretendProcessors) {
  TFunctionRegistry& R = Registry();
  EXPECT_EQ(R.Name(), "Pix32_Resamplers bindings");
  struct TEntry {
    int32_t Id;
    TCPUFeatures Features;
  };
  std::vector<TEntry> Expected = {{FID_AVERAGEBLOCK, {}}, {FID_INTERPOLATE2X2, {}}};
#if PIX32_X86_SIMD
  Expected.insert(Expected.end(), {{FID_AVERAGEBLOCK, {ciMMX}},
                                   {FID_AVERAGEBLOCK, {ciSSE2}},
                                   {FID_INTERPOLATE2X2, {ciMMX, ciSSE}},
                                   {FID_INTERPOLATE2X2, {ciSSE2}}});
#elif PIX32_NEON
  Expected.insert(Expected.end(), {{FID_AVERAGEBLOCK, {ciNEON}}, {FID_INTERPOLATE2X2, {ciNEON}}});
#endif
  // Must stop the test on a mismatch, as the loop below indexes Expected by registry position.
  ASSERT_EQ(R.Count(), static_cast<int>(Expected.size()));
  for (int I = 0; I < R.Count(); ++I) {
    EXPECT_EQ(R.Items(I)->FunctionID, Expected[I].Id) << I;
    EXPECT_EQ(R.Items(I)->CPUFeatures, Expected[I].Features) << I;
    // With equal priorities the rule does not rank usable entries. On the SSE2 processor the
    // portable, MMX and SSE2 averages all rate 0, and the choices below expect the one registered
    // last.
    EXPECT_EQ(R.Items(I)->Priority, 0) << I;
    EXPECT_EQ(R.Items(I)->Flags, 0) << I;
  }

  struct TChoice {
    const char* Name;
    TCPUFeatures Processor, Average, Interpolate;
  };
  // On MMX alone the interpolation stays portable, because its MMX form also needs SSE.
  const TChoice Choices[] = {
    {"none", {}, {}, {}},
#if PIX32_X86_SIMD
    {"MMX only", {ciMMX}, {ciMMX}, {}},
    {"MMX and SSE", {ciMMX, ciEMMX, ciSSE}, {ciMMX}, {ciMMX, ciSSE}},
    {"SSE2", {ciMMX, ciEMMX, ciSSE, ciSSE2}, {ciSSE2}, {ciSSE2}},
#elif PIX32_NEON
    {"NEON", {ciNEON}, {ciNEON}, {ciNEON}},
#endif
  };
  const TFunctionPriority Saved = DefaultPriorityRule;
  for (const TChoice& C : Choices) {
    SCOPED_TRACE(C.Name);
    GPretend = C.Processor;
    // Replaced only around the rebind and restored before the expectations. The bound pointers are
    // compared but not called, so forms this processor cannot run may be chosen.
    DefaultPriorityRule = &PretendRule;
    R.RebindAll(true, nullptr);
    DefaultPriorityRule = Saved;
    EXPECT_EQ(reinterpret_cast<TProc>(AverageBlock), FindEntry(FID_AVERAGEBLOCK, C.Average));
    EXPECT_EQ(reinterpret_cast<TProc>(Interpolate2x2), FindEntry(FID_INTERPOLATE2X2, C.Interpolate));
  }
  // Binds by the real processor again, so that later callers do not run a form picked for a
  // pretend one.
  R.RebindAll(true, nullptr);
  if ((PIX32_X86_SIMD || PIX32_NEON) && (Sse2FormFeatures - ProcessorFeatures()).IsEmpty()) {
    EXPECT_EQ(reinterpret_cast<TProc>(Interpolate2x2), FindEntry(FID_INTERPOLATE2X2, Sse2FormFeatures));
  }
}

}  // namespace
}  // namespace pix32
