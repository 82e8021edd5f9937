// Blend primitives: every implementation the processor can run, bound through the registry
// under a rule that pretends the matching processor, against its arithmetic written out
// plainly here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Pix32_Config.h"

#if PIX32_X86_SIMD
#include <mmintrin.h>
#endif

#include "Pix32_Blend.h"
#include "Pix32_Startup.h"

namespace pix32 {
namespace {

// Implementations and pretend processors

// ikSSE2 is the set of the SSE2 forms: SSE2 itself on x86, the same source on NEON on 64-bit ARM.
enum TImplKind { ikPortable, ikX86, ikMMX, ikSSE2 };
// Indexed by TImplKind, so the order must follow the enum.
const char* const KindNames[] = {"Portable", "X86", "MMX", PIX32_NEON ? "NEON" : "SSE2"};
constexpr bool HasSse2Forms = PIX32_X86_SIMD || PIX32_NEON;
// Under an emulator the loops over all 256 weights of the two largest exhaustive tests take
// every fifth weight (0, 5, ..., 255), both ends included.
constexpr uint32_t EmulatedStride = PIX32_TEST_EMULATED ? 5 : 1;

// Sorts a registry entry by its own data. A portable entry is known by its flag alone and a plain
// x86 one by having neither flag nor feature. The other two compare the whole feature set, so an
// entry that asks for one feature more or less does not belong.
bool BelongsTo(const TFunctionInfo& Info, TImplKind Kind) {
  switch (Kind) {
    case ikPortable: return (Info.Flags & FlagPortable) != 0;
    case ikX86: return Info.CPUFeatures.IsEmpty() && (Info.Flags & FlagPortable) == 0;
    case ikMMX: return Info.CPUFeatures == TCPUFeatures{ciMMX};
    case ikSSE2: return Info.CPUFeatures == Sse2FormFeatures;
  }
  return false;
}

// Picks the entry of one implementation family only.
template <TImplKind Kind>
int32_t OnlyKind(PFunctionInfo Info) {
  // UnusablePriority rules an entry out, so a lookup under this rule can find the named family
  // alone, even where the real processor would prefer another.
  return BelongsTo(*Info, Kind) ? Info->Priority : UnusablePriority;
}

// A processor that has the instruction sets of Kind and nothing more; "portable" is a
// processor on which only the portable entries may be chosen.
template <TImplKind Kind>
int32_t Pretend(PFunctionInfo Info) {
  // Stays empty for ikX86. That leaves the entries that ask for no feature, portable ones
  // included, and their priorities decide between them.
  TCPUFeatures Has;
  // The feature test below could not keep plain x86 entries out, since they ask for nothing
  // either, so this case looks at the flag.
  if (Kind == ikPortable) return (Info->Flags & FlagPortable) != 0 ? Info->Priority : UnusablePriority;
  if (Kind == ikMMX) Has = {ciMMX};
  // Adding Sse2FormFeatures puts in whatever the forms of this build ask for, on x86 or on ARM.
  if (Kind == ikSSE2) Has = TCPUFeatures{ciMMX, ciEMMX, ciSSE, ciSSE2} + Sse2FormFeatures;
  // An entry is usable when nothing it asks for is lacking. For ikX86 an MMX entry leaves ciMMX in
  // the difference and is ruled out.
  return (Info->CPUFeatures - Has).IsEmpty() ? Info->Priority : UnusablePriority;
}

// Both arrays are indexed by TImplKind and must keep its order. The first set of rules binds the
// variables as a pretended processor would; the second finds the one entry a test expects to be
// bound.
const TFunctionPriority PretendRules[] = {Pretend<ikPortable>, Pretend<ikX86>, Pretend<ikMMX>, Pretend<ikSSE2>};
const TFunctionPriority OnlyRules[] = {OnlyKind<ikPortable>, OnlyKind<ikX86>, OnlyKind<ikMMX>, OnlyKind<ikSSE2>};

// Pretending a processor does not supply its instructions, so the MMX and SSE2 families also need
// to be built and supported by the real one. The portable and plain x86 families have no
// condition, here or in Implements.
bool Runnable(TImplKind Kind) {
  const TCPUFeatures Has = ProcessorFeatures();
  if (Kind == ikMMX) return PIX32_X86_SIMD && Has.Contains(ciMMX);
  if (Kind == ikSSE2) return HasSse2Forms && (Sse2FormFeatures - Has).IsEmpty();
  return true;
}

// The implementations each id has: P portable, X plain x86, M MMX, S SSE2. The plain-x86
// MergePixels is not built, so id 1 falls to the portable one where SSE2 is missing.
struct TIdMarks {
  int32_t Id;
  const char* Kinds;
};
// Written by hand and compared with the registry entry by entry, so an implementation that is
// added or removed needs its letter changed here as well.
const TIdMarks Marks[] = {{FID_RELEASEMMXSTATE, "PXMS"},
                          {FID_MERGEPIXELS, "PS"},
                          {FID_MERGEINTOPIXEL, "P"},
                          {FID_MERGEROW, "P"},
                          {FID_MERGECOLORINTOROW, "P"},
                          {FID_MERGEPIXELSMASTER, "P"},
                          {FID_MERGEINTOPIXELMASTER, "P"},
                          {FID_MERGEROWMASTER, "P"},
                          {FID_LERPPIXELS, "PXMS"},
                          {FID_LERPINTOPIXEL, "PXMS"},
                          {FID_LERPROW, "PMS"},
                          {FID_BLENDPIXELS, "PXMS"},
                          {FID_BLENDINTOPIXEL, "PXMS"},
                          {FID_BLENDCOLORINTOROW, "PS"},
                          {FID_BLENDROW, "PXMS"},
                          {FID_BLENDPIXELSMASTER, "PXMS"},
                          {FID_BLENDINTOPIXELMASTER, "PXMS"},
                          {FID_BLENDROWMASTER, "PMS"},
                          {FID_BLENDCOLORINTORUN, "PX"}};

bool Implements(int32_t Id, TImplKind Kind) {
  // The enum value indexes the literal: ikMMX is 2 and gives M. The letters must therefore stay in
  // enum order.
  const char Letter = "PXMS"[Kind];
  // A letter for MMX or SSE2 counts only where the build has that code, which lets one table serve
  // the different builds.
  if ((Kind == ikMMX && !PIX32_X86_SIMD) || (Kind == ikSSE2 && !HasSse2Forms)) return false;
  for (const TIdMarks& M : Marks)
    if (M.Id == Id) return std::string(M.Kinds).find(Letter) != std::string::npos;
  return false;
}

// The family bound for Id on a processor of family Kind: the best one it can run.
TImplKind BoundKind(int32_t Id, TImplKind Kind) {
  // Walks down from the best family to the first that implements the id. With SSE2,
  // FID_BLENDCOLORINTORUN has neither S nor M and ends at plain x86; with MMX, FID_MERGEPIXELS
  // ends at portable. Portable needs no check, because every row of Marks has a P.
  for (int K = Kind; K > ikPortable; --K)
    if (Implements(Id, static_cast<TImplKind>(K))) return static_cast<TImplKind>(K);
  return ikPortable;
}

// The arithmetic, written out per channel

uint32_t Ch(TColor32 C, int I) { return (C >> (8 * I)) & 0xFF; }
// Channel 0 is the low byte, blue, and channel 3 is alpha, as in Ch. Values must already fit in 8
// bits: nothing is masked, so a larger one would spill into the channel above.
TColor32 Pack(const uint32_t (&C)[4]) { return C[3] << 24 | C[2] << 16 | C[1] << 8 | C[0]; }
uint32_t Alpha(TColor32 C) { return C >> 24; }
TColor32 Opaque(TColor32 C) { return C | 0xFF000000; }

// The weights add up to 256 but W stops at 255, so X never gets full weight: X = 255, Y = 0, W =
// 255 gives 65153 / 256 = 254. W = 0 does return Y exactly.
uint32_t Mix256(uint32_t X, uint32_t Y, uint32_t W) { return (X * W + Y * (256 - W) + 128) / 256; }
// Doubling the product and adding 255 rounds in whole numbers: A = B = 128 gives 33023 / 510 = 64,
// for a true 64.25.
uint32_t P(uint32_t A, uint32_t B) { return (2 * A * B + 255) / 510; }  // round(A * B / 255), never a tie
// Rounds the two products separately, as opposed to rounding their sum once. The weights add up to
// 255, so W = 0 gives Y and W = 255 gives X exactly.
uint32_t Mix255(uint32_t X, uint32_t Y, uint32_t W) { return P(W, X) + P(255 - W, Y); }
// Divides by 256 although the weights add up to 255, so the ends are inexact: X = 255, Y = 0, W =
// 255 gives 254. Callers therefore return the pixel itself at weights 0 and 255 before they get
// here.
uint32_t MixX86(uint32_t X, uint32_t Y, uint32_t W) { return (X * W + 128) / 256 + (Y * (255 - W) + 128) / 256; }

template <class Kernel>
TColor32 EachChannel(TColor32 X, TColor32 Y, uint32_t W, Kernel K) {
  // Alpha goes through the same kernel as the colours; callers that want an opaque result set the
  // alpha byte afterwards.
  uint32_t C[4];
  for (int I = 0; I < 4; ++I) C[I] = K(Ch(X, I), Ch(Y, I), W);
  return Pack(C);
}
TColor32 Mix256All(TColor32 X, TColor32 Y, uint32_t W) { return EachChannel(X, Y, W, Mix256); }
TColor32 Mix255All(TColor32 X, TColor32 Y, uint32_t W) { return EachChannel(X, Y, W, Mix255); }
TColor32 MixX86All(TColor32 X, TColor32 Y, uint32_t W) { return EachChannel(X, Y, W, MixX86); }

// round(255 * J / I) with ties to even, 255 when J >= I.
uint32_t Ratio(uint32_t I, uint32_t J) {
  // Has to come before the next test, which would answer 255 for I = 0.
  if (I == 0 || J == 0) return 0;
  if (J >= I) return 255;
  const uint32_t N = 255 * J, Q = N / I, R = N % I;
  // Rounds up above a half, and at exactly a half only when Q is odd. I = 10, J = 1 gives 25
  // remainder 5 and becomes 26; I = 10, J = 3 gives 76 remainder 5 and stays 76.
  return 2 * R > I || (2 * R == I && (Q & 1)) ? Q + 1 : Q;
}

// The SIMD forms take no short cut at the ends, so at weight 255 they fall just short of X. The
// other two return the end pixels unchanged.
TColor32 ExpectLerp(TImplKind K, TColor32 X, TColor32 Y, uint32_t W) {
  if (K == ikMMX || K == ikSSE2) return Mix256All(X, Y, W);
  if (W == 0) return Y;
  if (W >= 255) return X;
  return K == ikX86 ? MixX86All(X, Y, W) : Mix255All(X, Y, W);
}

// The into form returns the end pixels in each family. It therefore differs from the value form
// only for MMX and SSE2 at weight 255.
TColor32 ExpectLerpInto(TImplKind K, TColor32 X, TColor32 Y, uint32_t W) {
  if (W == 0) return Y;
  if (W == 255) return X;
  return ExpectLerp(K, X, Y, W);
}

// The SIMD forms mix and set alpha even under a transparent foreground: B = 0x00123456 comes back
// as 0xFF123456, where the other two return it unchanged.
TColor32 ExpectBlend(TImplKind K, TColor32 F, TColor32 B) {
  const uint32_t FA = Alpha(F);
  if (K == ikMMX || K == ikSSE2) return Opaque(Mix256All(F, B, FA));
  if (FA == 0) return B;
  if (FA == 255) return F;
  return Opaque(K == ikX86 ? MixX86All(F, B, FA) : Mix255All(F, B, FA));
}

// Here the two ends are exact for each family, and in between SSE2 alone leaves the result's alpha
// short of opaque.
TColor32 ExpectBlendInto(TImplKind K, TColor32 F, TColor32 B) {
  const uint32_t FA = Alpha(F);
  if (FA == 0) return B;
  if (FA == 255) return F;
  if (K == ikSSE2) return Mix256All(F, B, FA);  // the alpha byte is mixed too
  return ExpectBlend(K, F, B);
}

// SSE2 BlendRow, per pixel.
TColor32 ExpectBlendRowSse2(TColor32 F, TColor32 D) {
  // Signed, because the background's share is subtracted below.
  const int FA = static_cast<int>(Alpha(F));
  uint32_t C[4];
  for (int I = 0; I < 4; ++I) {
    const int Dc = static_cast<int>(Ch(D, I));
    // Alpha adds FA itself, not FA scaled by FA. For 0x80FFFFFF onto 0xFF000000 the colours give
    // 128 and alpha 255 + 128 - 128 = 255, so the row yields 0xFF808080 where the single-pixel
    // form yields 0xC0808080.
    const int Fterm = I == 3 ? FA : (static_cast<int>(Ch(F, I)) * FA + 128) / 256;
    // The clamp is needed: with FA and the background's alpha both 255 the sum is 255 + 255 - 254
    // = 256.
    C[I] = static_cast<uint32_t>(std::clamp(Dc + Fterm - (Dc * FA + 128) / 256, 0, 255));
  }
  return Pack(C);
}

TColor32 ExpectBlendMaster(TImplKind K, TColor32 F, TColor32 B, uint32_t M) {
  const uint32_t FA = Alpha(F);
  if (K == ikPortable) {
    // The portable weight is the rounded product: FA = 10 and M = 250 give 9.8, so 10.
    const uint32_t W = P(M, FA);
    if (W == 0) return B;
    if (W == 255) return F;
    return Opaque(Mix255All(F, B, W));
  }
  // Adding 1 to M makes master 255 keep FA exactly, and the division rounds down: FA = 10, M = 250
  // gives 2510 / 256 = 9, one less than the portable weight.
  const uint32_t W = (FA * (M + 1)) / 256;
  if (W == 0) return B;
  if (K == ikX86) return W == 255 ? F : Opaque(MixX86All(F, B, W));
  // No short cut at weight 255 and no forced alpha, unlike the portable and plain x86 forms.
  return Mix256All(F, B, W);
}

// SIMD BlendRowMaster, per pixel: the weight is ((FA + 1) * M) div 256.
TColor32 ExpectBlendRowMasterSimd(TColor32 F, TColor32 D, uint32_t M) {
  // The 1 is added to the foreground alpha here, not to the master alpha, so FA = 10, M = 250
  // gives 2750 / 256 = 10 where the single-pixel form gets 9.
  const uint32_t W = ((Alpha(F) + 1) * M) / 256;
  return Alpha(F) == 0 || W == 0 ? D : Mix256All(F, D, W);
}

TColor32 ExpectMerge(TImplKind K, TColor32 F, TColor32 B) {
  const uint32_t FA = Alpha(F), BA = Alpha(B);
  // Tested first, so when both pixels are transparent the answer is B, not F.
  if (FA == 0) return B;
  if (FA == 255 || BA == 0) return F;
  uint32_t C[4];
  if (K == ikSSE2) {
    // X is the product of both transparencies, so 65025 - X is 255 times the merged alpha. FA and
    // BA are at least 1 here, which keeps D above zero for the division below.
    const uint32_t X = (255 - FA) * (255 - BA);
    const uint32_t D = static_cast<uint32_t>((32897ull * (65025 - X)) >> 15);
    // A fixed-point quotient of FA over the merged alpha, with 4096 for one. FA = BA = 128 gives X
    // = 16129, D = 49088 and Q = 2734. A white F over a black B then steps by 11154720 / 65536 =
    // 170.
    const int64_t Q = (FA * 1048576 + 4096) / D;
    for (int I = 0; I < 3; ++I) {
      const int64_t Fc = Ch(F, I), Bc = Ch(B, I);
      const int64_t Step = 16 * (Fc - Bc) * Q;
      // Rounds towards minus infinity, as an arithmetic right shift does; plain division would
      // round towards zero. A Step of -1 has to give -1, not 0.
      const int64_t Floor = Step >= 0 ? Step / 65536 : -((-Step + 65535) / 65536);
      C[I] = static_cast<uint32_t>(std::clamp<int64_t>(Bc + Floor, 0, 255));
    }
    // Rounds down where the portable form rounds to nearest: with both alphas 128 this gives 48896
    // / 255 = 191, and the portable form gives 192.
    C[3] = (65025 - X) / 255;
  } else {
    // With both alphas 128, P(127, 127) is 63, Ra is 192 and S is Ratio(192, 128) = 170, so white
    // over black gives 0xC0AAAAAA.
    const uint32_t Ra = 255 - P(255 - FA, 255 - BA);
    const uint32_t S = Ratio(Ra, FA);
    for (int I = 0; I < 3; ++I) C[I] = P(S, Ch(F, I)) + P(255 - S, Ch(B, I));
    C[3] = Ra;
  }
  return Pack(C);
}

// The master alpha only scales the foreground's alpha, with the rounded product in either family;
// the plain merge does the rest. Master 0 makes the foreground transparent, so B comes back.
TColor32 ExpectMergeMaster(TImplKind K, TColor32 F, TColor32 B, uint32_t M) {
  return ExpectMerge(K, (F & 0x00FFFFFF) | P(M, Alpha(F)) << 24, B);
}

std::string Hex(TColor32 C) {
  // Eight digits and the terminator take 9 of the 12 bytes. The row tests compare these strings so
  // that a failure prints pixels in hexadecimal.
  char S[12];
  std::snprintf(S, sizeof S, "%08X", C);
  return S;
}

// Inputs

// Pixel X's channels are distinct bijections of one byte, so sweeping that byte against
// another covers every pair of values in every channel.
TColor32 Spread(uint32_t V) { return Pack({V, 255 - V, (V + 85) & 0xFF, V ^ 0x5A}); }
// Uses other mappings than Spread so that the two pixels do not move in step; V = 0 gives
// 0xFF00A5AA.
TColor32 SpreadOther(uint32_t V) { return Pack({(V + 170) & 0xFF, V ^ 0xA5, V, 255 - V}); }

// Returns 12 fixed colours followed by RandomCount random ones. The seed fully determines the
// list, so a failure repeats on the next run.
std::vector<TColor32> EdgeAndRandomColors(int RandomCount, uint32_t Seed) {
  std::vector<TColor32> Colors = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0x00FFFFFF, 0x80808080, 0x7F7F7F7F,
                                  0x01010101, 0xFEFEFEFE, 0xFF00FF00, 0x00FF00FF, 0x80FF0001, 0x7F00FFFE};
  const uint8_t Edge[] = {0, 1, 127, 128, 254, 255};
  std::mt19937 Rng(Seed);
  for (int I = 0; I < RandomCount; ++I) {
    uint32_t C = Rng();
    // Splice edge values into some channels.
    for (int K = 0; K < 4; ++K)
      if (Rng() % 3 == 0) C = (C & ~(0xFFu << (8 * K))) | uint32_t{Edge[Rng() % 6]} << (8 * K);
    Colors.push_back(C);
  }
  return Colors;
}

// Fixture: the bound variables as on a processor of one family

class BlendImpl : public ::testing::TestWithParam<TImplKind> {
 protected:
  void SetUp() override {
    Kind = GetParam();
    // The skip leaves SetUp before the rule is saved or replaced, so a skipped test touches no
    // binding.
    if (!Runnable(Kind)) GTEST_SKIP() << KindNames[Kind] << ": not built, or not runnable on this processor";
    FSavedRule = DefaultPriorityRule;
    // The rule has to be in place before RebindAll, which chooses by it. Rule and variables are
    // global, so whatever is set here would reach later tests if TearDown did not undo it.
    DefaultPriorityRule = PretendRules[Kind];
    BlendRegistry().RebindAll(true);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a skip in SetUp. FSavedRule is still null then and must
    // not be put back as the rule.
    if (!Runnable(Kind)) return;
    // Comes before the rebinding, while the release procedure of the tested family is still the
    // bound one.
    ReleaseMmxState();
    DefaultPriorityRule = FSavedRule;
    BlendRegistry().RebindAll(true);
  }
  // The family can be lower than Kind, so tests ask per id before they choose the expected
  // arithmetic.
  TImplKind Bound(int32_t Id) const { return BoundKind(Id, Kind); }

  TImplKind Kind = ikPortable;

 private:
  TFunctionPriority FSavedRule = nullptr;
};

// The names become part of the test names, so GoogleTest needs them to be distinct and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllKinds, BlendImpl, ::testing::Values(ikPortable, ikX86, ikMMX, ikSSE2),
                         [](const auto& Info) { return std::string(KindNames[Info.param]); });

// Compares function pointers, so a wrong priority shows even where two implementations would give
// the same pixels.
TEST_P(BlendImpl, BindsTheBestImplementationOfEachId) {
  TFunctionRegistry& R = BlendRegistry();
  for (int I = 0; I < R.BindingCount(); ++I) {
    const int32_t Id = R.BindingFunctionID(I);
    SCOPED_TRACE(Id);
    const TProc Expected = R.FindFunction(Id, OnlyRules[Bound(Id)]);
    // Stops on null, because a missing entry and an unset variable would otherwise compare equal.
    ASSERT_NE(Expected, nullptr) << KindNames[Bound(Id)] << " entry missing";
    EXPECT_EQ(R.BoundValue(I), Expected);
  }
}

// Lerp: exhaustive over both channels and the weight.
TEST_P(BlendImpl, LerpPixelsAndLerpIntoPixelMatchTheirArithmetic) {
  const TImplKind Kv = Bound(FID_LERPPIXELS), Ki = Bound(FID_LERPINTOPIXEL);
  // Each weight takes 256 * 256 pixel pairs, and one pair tests four channels at once, so the full
  // sweep is about 16.8 million rounds.
  for (uint32_t W = 0; W < 256; W += EmulatedStride)
    for (uint32_t X = 0; X < 256; ++X)
      for (uint32_t Y = 0; Y < 256; ++Y) {
        const TColor32 A = Spread(X), B = SpreadOther(Y);
        const TColor32 V = LerpPixels(A, B, static_cast<int32_t>(W));
        TColor32 Into = B;
        LerpIntoPixel(A, Into, static_cast<int32_t>(W));
        // A plain comparison keeps these millions of rounds cheap, and FAIL ends the test at the
        // first mismatch. The expected values use integer arithmetic only, so they can be computed
        // between MMX calls without a release.
        if (V != ExpectLerp(Kv, A, B, W) || Into != ExpectLerpInto(Ki, A, B, W)) {
          // Released before the message is built, so that the reporting code finds a usable x87
          // stack; TearDown would come too late for that.
          ReleaseMmxState();
          FAIL() << "W " << W << ": " << Hex(A) << ", " << Hex(B) << " gives " << Hex(V) << " / " << Hex(Into)
                 << ", expected " << Hex(ExpectLerp(Kv, A, B, W)) << " / " << Hex(ExpectLerpInto(Ki, A, B, W));
        }
      }
}

// Blend: exhaustive over the foreground alpha and both channels.
TEST_P(BlendImpl, BlendPixelsAndBlendIntoPixelMatchTheirArithmetic) {
  const TImplKind Kv = Bound(FID_BLENDPIXELS), Ki = Bound(FID_BLENDINTOPIXEL);
  for (uint32_t FA = 0; FA < 256; FA += EmulatedStride)
    for (uint32_t X = 0; X < 256; ++X)
      for (uint32_t Y = 0; Y < 256; ++Y) {
        // The foreground's alpha is the weight here, so the swept FA replaces the one from Spread.
        // The background's alpha still varies with Y.
        const TColor32 F = (Spread(X) & 0x00FFFFFF) | FA << 24, B = SpreadOther(Y);
        const TColor32 V = BlendPixels(F, B);
        TColor32 Into = B;
        BlendIntoPixel(F, Into);
        if (V != ExpectBlend(Kv, F, B) || Into != ExpectBlendInto(Ki, F, B)) {
          ReleaseMmxState();
          FAIL() << Hex(F) << " over " << Hex(B) << " gives " << Hex(V) << " / " << Hex(Into) << ", expected "
                 << Hex(ExpectBlend(Kv, F, B)) << " / " << Hex(ExpectBlendInto(Ki, F, B));
        }
      }
}

// Master blends: exhaustive over the foreground alpha and the master alpha.
TEST_P(BlendImpl, MasterBlendsMatchTheirArithmetic) {
  const TImplKind Kv = Bound(FID_BLENDPIXELSMASTER), Ki = Bound(FID_BLENDINTOPIXELMASTER);
  const std::vector<TColor32> Colors = EdgeAndRandomColors(20, 1);
  for (uint32_t FA = 0; FA < 256; ++FA)
    for (uint32_t M = 0; M < 256; ++M)
      for (size_t I = 0; I < Colors.size(); ++I) {
        const TColor32 F = (Colors[I] & 0x00FFFFFF) | FA << 24, B = Colors[(I * 7 + 3) % Colors.size()];
        const TColor32 V = BlendPixelsMaster(F, B, M);
        TColor32 Into = B;
        BlendIntoPixelMaster(F, Into, M);
        if (V != ExpectBlendMaster(Kv, F, B, M) || Into != ExpectBlendMaster(Ki, F, B, M)) {
          ReleaseMmxState();
          FAIL() << Hex(F) << " over " << Hex(B) << " M " << M << " gives " << Hex(V) << " / " << Hex(Into)
                 << ", expected " << Hex(ExpectBlendMaster(Kv, F, B, M)) << " / "
                 << Hex(ExpectBlendMaster(Ki, F, B, M));
        }
      }
}

// Merges: exhaustive over both alphas, and over master alphas for the master forms.
TEST_P(BlendImpl, MergesMatchTheirArithmetic) {
  // The remaining merge forms have portable entries only, yet they are held to the family of
  // MergePixels: with SSE2 bound, the into and master forms must follow the SSE2 arithmetic too.
  const TImplKind K = Bound(FID_MERGEPIXELS);
  const std::vector<TColor32> Colors = EdgeAndRandomColors(20, 2);
  for (uint32_t FA = 0; FA < 256; ++FA)
    for (uint32_t BA = 0; BA < 256; ++BA)
      for (size_t I = 0; I < Colors.size(); ++I) {
        const TColor32 F = (Colors[I] & 0x00FFFFFF) | FA << 24;
        const TColor32 B = (Colors[(I * 7 + 3) % Colors.size()] & 0x00FFFFFF) | BA << 24;
        const TColor32 V = MergePixels(F, B);
        TColor32 Into = B;
        MergeIntoPixel(F, Into);
        // No merge has an MMX form, so a failure here needs no release first.
        if (V != ExpectMerge(K, F, B) || Into != V)
          FAIL() << Hex(F) << " onto " << Hex(B) << " gives " << Hex(V) << " / " << Hex(Into) << ", expected "
                 << Hex(ExpectMerge(K, F, B));
      }
  // The four backgrounds have alpha 0, 0x80, 0xFF and 1, so the sweep meets the merge's early
  // returns as well as its general path.
  for (uint32_t FA = 0; FA < 256; ++FA)
    for (uint32_t M = 0; M < 256; ++M)
      for (TColor32 B : {0x00000000u, 0x80402010u, 0xFF123456u, 0x01FFFFFFu}) {
        const TColor32 F = 0x00A0B0C0 | FA << 24;
        const TColor32 V = MergePixelsMaster(F, B, M);
        TColor32 Into = B;
        MergeIntoPixelMaster(F, Into, M);
        if (V != ExpectMergeMaster(K, F, B, M) || Into != V)
          FAIL() << Hex(F) << " onto " << Hex(B) << " M " << M << " gives " << Hex(V) << " / " << Hex(Into)
                 << ", expected " << Hex(ExpectMergeMaster(K, F, B, M));
      }
}

// Row forms against their per-pixel definition

// A row with canary words on both sides, starting at any word offset within 16 bytes.
class TGuardedRow {
 public:
  // A row must not be copied: the copy's store may be aligned differently, and Data() would then
  // no longer point at the copied pixels.
  TGuardedRow(const std::vector<TColor32>& Pixels, int Offset, TColor32 Canary)
      : FCanary(Canary), FOffset(Offset), FCount(static_cast<int>(Pixels.size())) {
    // Has to run before Data(), which works from the store's final address. At most 3 words of
    // alignment, 4 fixed and 3 of offset come before the pixels, so at least 6 of the 16 extra
    // words remain behind them.
    FStore.assign(Pixels.size() + 16, Canary);
    std::copy(Pixels.begin(), Pixels.end(), Data());
  }
  // The 4 words keep one whole 16-byte vector of canaries in front of the row without changing its
  // alignment. FOffset sets that: an offset of 1 starts the row 4 bytes past a 16-byte boundary.
  PColor32 Data() { return FirstAligned() + 4 + FOffset; }
  std::vector<TColor32> Pixels() { return {Data(), Data() + FCount}; }
  bool CanariesIntact() {
    for (TColor32* P = FStore.data(); P < Data(); ++P)
      if (*P != FCanary) return false;
    for (TColor32* P = Data() + FCount; P < FStore.data() + FStore.size(); ++P)
      if (*P != FCanary) return false;
    return true;
  }

 private:
  PColor32 FirstAligned() {
    auto Address = reinterpret_cast<uintptr_t>(FStore.data());
    // An address 4 bytes past a boundary needs 12 more bytes, or 3 words. The outer modulo turns
    // the 16 of an already aligned address into 0.
    return FStore.data() + ((16 - Address % 16) % 16) / 4;
  }
  std::vector<TColor32> FStore;
  TColor32 FCanary;
  int FOffset, FCount;
};

// Runs a row form over rows of every length up to two vector widths plus 3 and every start
// offset within 16 bytes, and checks each pixel against Expect(Src[i], Dst[i]).
template <class RowCall, class PixelRule>
void CheckRows(const char* Name, RowCall Row, PixelRule Expect, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  const std::vector<TColor32> Pool = EdgeAndRandomColors(200, Seed);
  // The source starts at (Offset + Trial) % 4, so the eight trials meet each relative alignment of
  // source and destination twice.
  for (int Count = 0; Count <= 11; ++Count)
    for (int Offset = 0; Offset < 4; ++Offset)
      for (int Trial = 0; Trial < 8; ++Trial) {
        std::vector<TColor32> S(Count), D(Count);
        for (int I = 0; I < Count; ++I) {
          S[I] = Pool[Rng() % Pool.size()];
          D[I] = Pool[Rng() % Pool.size()];
        }
        // Different canaries, so that a write past the end that mixes them is seen.
        TGuardedRow Src(S, (Offset + Trial) % 4, 0xC3A51E77), Dst(D, Offset, 0xDEADBEEF);
        Row(Src.Data(), Dst.Data(), Count);
        // Must run before the vectors and assertions below, which may use floating point.
        ReleaseMmxState();
        const std::vector<TColor32> Got = Dst.Pixels();
        // A failed ASSERT returns from this helper only, so the calling test goes on to its next
        // CheckRows.
        ASSERT_TRUE(Src.CanariesIntact() && Dst.CanariesIntact()) << Name << ": wrote outside the row, count " << Count;
        ASSERT_EQ(Src.Pixels(), S) << Name << ": changed its source";
        for (int I = 0; I < Count; ++I)
          ASSERT_EQ(Hex(Got[I]), Hex(Expect(S[I], D[I])))
              << Name << ", count " << Count << ", offset " << Offset << ", pixel " << I << ": " << Hex(S[I])
              << " onto " << Hex(D[I]);
      }
}

// Holds both ends, where lerps into a pixel are exact, and the values next to them, where they no
// longer are.
const uint32_t RowWeights[] = {0, 1, 9, 10, 127, 128, 200, 254, 255};

TEST_P(BlendImpl, RowFormsMatchTheirPerPixelDefinitions) {
  const TImplKind KBlendRow = Bound(FID_BLENDROW), KInto = Bound(FID_BLENDINTOPIXEL);
  CheckRows(
      "BlendRow", [](const TColor32* S, PColor32 D, int N) { BlendRow(S, D, N); },
      [&](TColor32 F, TColor32 B) {
        // The SSE2 row has arithmetic of its own; its alpha can differ from that of the
        // single-pixel form.
        if (KBlendRow == ikSSE2) return ExpectBlendRowSse2(F, B);
        return ExpectBlendInto(KBlendRow == ikPortable ? KInto : KBlendRow, F, B);
      },
      3);
  CheckRows(
      "MergeRow", [](const TColor32* S, PColor32 D, int N) { MergeRow(S, D, N); },
      [&](TColor32 F, TColor32 B) { return ExpectMerge(Bound(FID_MERGEPIXELS), F, B); }, 4);
  for (uint32_t W : RowWeights) {
    SCOPED_TRACE("weight or master alpha " + std::to_string(W));
    const TImplKind KLerpRow = Bound(FID_LERPROW), KRowMaster = Bound(FID_BLENDROWMASTER);
    CheckRows(
        "LerpRow", [W](const TColor32* S, PColor32 D, int N) { LerpRow(S, D, N, static_cast<int32_t>(W)); },
        [&](TColor32 X, TColor32 Y) {
          // A portable row is judged by the family bound for single pixels. LerpRow has no plain
          // x86 form, so under ikX86 the portable row must give the plain x86 result, not the
          // portable one.
          return ExpectLerpInto(KLerpRow == ikPortable ? Bound(FID_LERPINTOPIXEL) : KLerpRow, X, Y, W);
        },
        5 + W);
    CheckRows(
        "BlendRowMaster", [W](const TColor32* S, PColor32 D, int N) { BlendRowMaster(S, D, N, W); },
        [&](TColor32 F, TColor32 B) {
          // The same holds here: under ikX86 the row is portable but has to match the plain x86
          // master blend.
          if (KRowMaster == ikPortable) return ExpectBlendMaster(Bound(FID_BLENDINTOPIXELMASTER), F, B, W);
          return ExpectBlendRowMasterSimd(F, B, W);
        },
        6 + W);
    CheckRows(
        "MergeRowMaster", [W](const TColor32* S, PColor32 D, int N) { MergeRowMaster(S, D, N, W); },
        [&](TColor32 F, TColor32 B) { return ExpectMergeMaster(Bound(FID_MERGEPIXELS), F, B, W); }, 7 + W);
  }
}

// The colour-into-row forms take the same colour for every pixel; the source row of
// CheckRows only supplies that colour (its first pixel, or the row's own pixel when the row is
// one long).
TEST_P(BlendImpl, ColourIntoRowFormsMatchTheirPerPixelDefinitions) {
  const TImplKind KInto = Bound(FID_BLENDINTOPIXEL);
  // This id has an entry but no bound variable, so the form is fetched from the registry.
  const TBlendLine1 MergeColorIntoRow =
      reinterpret_cast<TBlendLine1>(BlendRegistry().FindFunction(FID_MERGECOLORINTOROW));
  ASSERT_NE(MergeColorIntoRow, nullptr);
  const std::vector<TColor32> Colors = EdgeAndRandomColors(30, 8);
  for (TColor32 F : Colors) {
    SCOPED_TRACE(Hex(F));
    // Builds a rule that ignores the source pixel and blends F. K is captured by value because it
    // is gone once Into returns, while F lasts for the whole loop round.
    auto Into = [&](TImplKind K) { return [&, K](TColor32, TColor32 B) { return ExpectBlendInto(K, F, B); }; };
    // Under ikMMX the row form falls to portable code, judged by the MMX pixel form, while the run
    // form falls to plain x86.
    const TImplKind KRow = Bound(FID_BLENDCOLORINTOROW), KRun = Bound(FID_BLENDCOLORINTORUN);
    CheckRows(
        "BlendColorIntoRow", [F](const TColor32*, PColor32 D, int N) { BlendColorIntoRow(F, D, N); },
        Into(KRow == ikPortable ? KInto : KRow), F);
    CheckRows(
        "BlendColorIntoRun", [F](const TColor32*, PColor32 D, int N) { BlendColorIntoRun(F, D, N); },
        Into(KRun == ikPortable ? KInto : KRun), F + 1);
    CheckRows(
        "MergeColorIntoRow", [&](const TColor32*, PColor32 D, int N) { MergeColorIntoRow(F, D, N); },
        [&](TColor32, TColor32 B) { return ExpectMerge(Bound(FID_MERGEPIXELS), F, B); }, F + 2);
  }
}

// Row forms do nothing for a count of zero or below.
TEST_P(BlendImpl, RowFormsWithNoPositiveCountLeaveTheRow) {
  const std::vector<TColor32> Row = {0x80FF8040, 0xFF102030};
  for (int Count : {0, -1, -7}) {
    // Made afresh for each count, so a stray write is reported against the count that caused it. A
    // negative count taken as unsigned would run far past these two words.
    std::vector<TColor32> D = {0x40203040, 0x00000000};
    BlendRow(Row.data(), D.data(), Count);
    BlendRowMaster(Row.data(), D.data(), Count, 200);
    MergeRow(Row.data(), D.data(), Count);
    MergeRowMaster(Row.data(), D.data(), Count, 200);
    LerpRow(Row.data(), D.data(), Count, 100);
    // At weight 255, as with the opaque colour below, the result is the source itself. A row form
    // may handle that by a copy or fill of its own, which needs the same check of the count.
    LerpRow(Row.data(), D.data(), Count, 255);
    BlendColorIntoRow(0x80FFFFFF, D.data(), Count);
    BlendColorIntoRow(0xFFFFFFFF, D.data(), Count);
    BlendColorIntoRun(0x80FFFFFF, D.data(), Count);
    ReleaseMmxState();
    EXPECT_EQ(D, (std::vector<TColor32>{0x40203040, 0x00000000})) << "count " << Count;
  }
}

// Literal values of the cases the arithmetic singles out, independent of the formulas above.
TEST_P(BlendImpl, SingledOutCases) {
  struct TCase {
    const char* Name;
    TImplKind Kind;  // the family whose binding the case is about
    TColor32 Got, Expected;
  };
  TColor32 Into = 0xFF000000;
  // The colours become (255 * 128 + 128) / 256 = 128 and so does the foreground's share of each
  // family's rounding; what separates the families is the alpha byte.
  BlendIntoPixel(0x80FFFFFF, Into);
  TColor32 IntoMaster = 0xFF000000;
  // W = 10 * 251 / 256 = 9, so the colours give 2423 / 256 = 9 and alpha (90 + 62985 + 128) / 256
  // = 246, or 0xF6.
  BlendIntoPixelMaster(0x0AFFFFFF, IntoMaster, 250);
  TColor32 RowMaster = 0xFF000000;
  // W = 11 * 250 / 256 = 10, which gives colours of 10 and alpha 245, or 0xF5. The temporary array
  // lives until the end of the statement, so its pointer is valid during the call.
  BlendRowMaster(std::array<TColor32, 1>{0x0AFFFFFF}.data(), &RowMaster, 1, 250);
  TColor32 LerpInto = 0x00000000;
  LerpIntoPixel(0xFFFFFFFF, LerpInto, 255);
  TColor32 OpaqueIntoMaster = 0xFF000000, OpaqueRowMaster = 0xFF000000;
  BlendIntoPixelMaster(0xFFC88132, OpaqueIntoMaster, 255);
  BlendRowMaster(std::array<TColor32, 1>{0xFFC88132}.data(), &OpaqueRowMaster, 1, 255);
  // The calls in this table run under the one family now bound, so Got means something only in
  // rows whose Kind is the fixture's. The loop below skips the others.
  const TCase Cases[] = {
      {"white over black", ikSSE2, BlendPixels(0xFFFFFFFF, 0xFF000000), 0xFFFEFEFE},
      {"white over black", ikMMX, BlendPixels(0xFFFFFFFF, 0xFF000000), 0xFFFEFEFE},
      {"white over black", ikX86, BlendPixels(0xFFFFFFFF, 0xFF000000), 0xFFFFFFFF},
      {"white over black", ikPortable, BlendPixels(0xFFFFFFFF, 0xFF000000), 0xFFFFFFFF},
      {"half white into black: alpha mixed", ikSSE2, Into, 0xC0808080},  // Mix256(128, 255, 128) = 192
      {"half white into black: alpha opaque", ikMMX, Into, 0xFF808080},
      {"half white into black: alpha opaque", ikPortable, Into, 0xFF808080},
      {"master 0 leaves the background", ikSSE2, BlendPixelsMaster(0xFFFFFFFF, 0x12345678, 0), 0x12345678},
      {"master 0 leaves the background", ikPortable, BlendPixelsMaster(0xFFFFFFFF, 0x12345678, 0), 0x12345678},
      {"master 255, opaque: still Mix256", ikSSE2, BlendPixelsMaster(0xFFFFFFFF, 0xFF000000, 255), 0xFFFEFEFE},
      {"master 255, opaque: F", ikPortable, BlendPixelsMaster(0xFFFFFFFF, 0xFF000000, 255), 0xFFFFFFFF},
      {"master 255, opaque: F", ikX86, BlendPixelsMaster(0xFFC88132, 0xFF000000, 255), 0xFFC88132},
      {"into-pixel master 255, opaque: F", ikX86, OpaqueIntoMaster, 0xFFC88132},
      {"row master 255, opaque: F", ikX86, OpaqueRowMaster, 0xFFC88132},
      {"into-pixel master uses W = 9", ikSSE2, IntoMaster, 0xF6090909},
      {"row master uses W = 10", ikSSE2, RowMaster, 0xF50A0A0A},
      {"lerp 255 is not exact", ikSSE2, LerpPixels(0xFFFFFFFF, 0x00000000, 255), 0xFEFEFEFE},
      {"lerp into 255 is exact", ikSSE2, LerpInto, 0xFFFFFFFF},
      {"lerp into 255 is exact", ikPortable, LerpInto, 0xFFFFFFFF},
      {"merge onto transparent is F", ikSSE2, MergePixels(0x40123456, 0x00FFFFFF), 0x40123456},
      {"merge onto transparent is F", ikPortable, MergePixels(0x40123456, 0x00FFFFFF), 0x40123456},
  };
  ReleaseMmxState();
  for (const TCase& C : Cases)
    if (C.Kind == Kind) {
      EXPECT_EQ(Hex(C.Got), Hex(C.Expected)) << C.Name;
    }
}

// A merge onto an opaque background is opaque and close to the blend of F over B.
TEST_P(BlendImpl, MergeOntoOpaqueIsOpaqueAndNearTheBlend) {
  for (TColor32 F : EdgeAndRandomColors(300, 9))
    for (TColor32 B : EdgeAndRandomColors(20, 10)) {
      const TColor32 Back = Opaque(B);
      const TColor32 M = MergePixels(F, Back);
      ASSERT_EQ(Alpha(M), 255u) << Hex(F) << " onto " << Hex(Back);
      // On an opaque background the portable form equals Mix255 exactly, because Ratio(255, FA) is
      // FA. The tolerance of 2 leaves room for the approximate quotient of the SSE2 form.
      for (int I = 0; I < 3; ++I)
        ASSERT_NEAR(static_cast<int>(Ch(M, I)), static_cast<int>(Mix255(Ch(F, I), Ch(Back, I), Alpha(F))), 2)
            << Hex(F) << " onto " << Hex(Back);
    }
}

// Bindings, tables and state

TEST(BlendBindings, RegistryHasEveryBindingInIdOrderAndNoneForId4) {
  TFunctionRegistry& R = BlendRegistry();
  EXPECT_EQ(R.Name(), "Pix32_Blend bindings");
  std::vector<int32_t> Ids;
  for (int I = 0; I < R.BindingCount(); ++I) Ids.push_back(R.BindingFunctionID(I));
  std::vector<int32_t> Expected;
  // Nineteen ids with one left out make 18 bindings, expected in ascending order.
  for (int32_t Id = 0; Id <= 18; ++Id)
    if (Id != FID_MERGECOLORINTOROW) Expected.push_back(Id);
  EXPECT_EQ(Ids, Expected);
}

TEST(BlendBindings, EachIdHasExactlyTheImplementationsOfItsFamilies) {
  TFunctionRegistry& R = BlendRegistry();
  // Counts the entries, as opposed to looking one up, so an implementation registered twice fails
  // as well as a missing one.
  for (const TIdMarks& M : Marks)
    for (TImplKind K : {ikPortable, ikX86, ikMMX, ikSSE2}) {
      int Entries = 0;
      for (int I = 0; I < R.Count(); ++I)
        if (R.Items(I)->FunctionID == M.Id && BelongsTo(*R.Items(I), K)) ++Entries;
      EXPECT_EQ(Entries, Implements(M.Id, K) ? 1 : 0) << "id " << M.Id << ", " << KindNames[K];
    }
  for (int I = 0; I < R.Count(); ++I) {
    const TFunctionInfo& Info = *R.Items(I);
    // The last branch takes whatever is left as SSE2, so an entry of no known family is held to
    // that priority.
    const int32_t Priority = BelongsTo(Info, ikPortable) ? PriorityPortable
                             : BelongsTo(Info, ikX86)    ? PriorityX86
                             : BelongsTo(Info, ikMMX)    ? PriorityMmx
                                                         : PrioritySse2;
    EXPECT_EQ(Info.Priority, Priority) << "entry " << I;
    EXPECT_EQ(Info.Flags, BelongsTo(Info, ikPortable) ? FlagPortable : 0) << "entry " << I;
  }
}

// On this machine's processor the default rule binds the SSE2 set, on 64-bit ARM its NEON
// build (plain x86 or portable code where the build leaves them out).
TEST(BlendBindings, DefaultBindingIsTheBestSetOfThisMachine) {
  // Relies on the default rule being in force, which is why the fixture puts the saved rule back
  // and rebinds after each family.
  const TImplKind Best = HasSse2Forms ? ikSSE2 : ikX86;
  if (HasSse2Forms) {
    ASSERT_TRUE((Sse2FormFeatures - ProcessorFeatures()).IsEmpty());
  }
  TFunctionRegistry& R = BlendRegistry();
  for (int I = 0; I < R.BindingCount(); ++I) {
    const int32_t Id = R.BindingFunctionID(I);
    EXPECT_EQ(R.BoundValue(I), R.FindFunction(Id, OnlyRules[BoundKind(Id, Best)])) << "id " << Id;
  }
}

// The tables hold the addresses of the bound variables, not their values, so a rebinding shows
// through them without an update.
TEST(BlendBindings, PerModeTablesReadTheBoundVariables) {
  EXPECT_EQ(ToPixelByMode[cmBlend], &BlendIntoPixel);
  EXPECT_EQ(ToPixelByMode[cmMerge], &MergeIntoPixel);
  EXPECT_EQ(ToPixelMasterByMode[cmBlend], &BlendIntoPixelMaster);
  EXPECT_EQ(ToPixelMasterByMode[cmMerge], &MergeIntoPixelMaster);
  EXPECT_EQ(RowByMode[cmBlend], &BlendRow);
  EXPECT_EQ(RowByMode[cmMerge], &MergeRow);
  EXPECT_EQ(RowMasterByMode[cmBlend], &BlendRowMaster);
  EXPECT_EQ(RowMasterByMode[cmMerge], &MergeRowMaster);
}

TEST(BlendTables, ProductAndRatioTables) {
  ASSERT_NE(ProductTable, nullptr);
  ASSERT_NE(RatioTable, nullptr);
  for (uint32_t I = 0; I < 256; ++I)
    for (uint32_t J = 0; J < 256; ++J) {
      // P and Ratio also supply the expected values of the blend tests; the literals after the
      // loops check the tables without them.
      ASSERT_EQ(ProductTable[I][J], I == 0 || J == 0 ? 0 : P(I, J)) << I << ", " << J;
      ASSERT_EQ(RatioTable[I][J], Ratio(I, J)) << I << ", " << J;
    }
  EXPECT_EQ(RatioTable[2][1], 128);  // 127.5, ties to even
  EXPECT_EQ(RatioTable[6][1], 42);   // 42.5
  EXPECT_EQ(ProductTable[255][255], 255);
  EXPECT_EQ(ProductTable[128][128], 64);
}

TEST(BlendTables, AlphaWordTableWhenTheProcessorHasMmxOrSse2) {
  const TCPUFeatures Has = ProcessorFeatures();
  EXPECT_EQ(MmxInUse, Has.Contains(ciMMX));
  // The table is expected if either instruction set is present, so null is right only when both
  // are missing.
  if (!Has.Contains(ciMMX) && !(Sse2FormFeatures - Has).IsEmpty()) {
    EXPECT_EQ(AlphaWordTable, nullptr);
    return;
  }
  ASSERT_NE(AlphaWordBlock, nullptr);
  const auto Block = reinterpret_cast<uintptr_t>(AlphaWordBlock);
  const auto Table = reinterpret_cast<uintptr_t>(AlphaWordTable);
  EXPECT_EQ(Table % 16, 0u);
  EXPECT_GE(Table, Block);
  // Aligning to 16 bytes moves the table at most 15 bytes into its block.
  EXPECT_LT(Table, Block + 16);
  // The 256 entries of 16 bytes, 4096 in all, must still fit after that shift.
  EXPECT_LE(Table + 256 * 16, Block + AlphaWordBlockSize);
  // Entry 128 has 128 in each lane, the same number that Mix256 adds for rounding.
  EXPECT_EQ(AlphaBias, AlphaWordTable + 128);
  for (uint16_t I = 0; I < 256; ++I)
    for (uint16_t Lane : AlphaWordTable[I].Lanes) ASSERT_EQ(Lane, I);
}

// A second start-up after a shut-down builds a fresh registry with one entry per
// implementation, rather than adding to a freed or an old one.
TEST(BlendStartup, ShutDownFreesTheTablesAndARestartRebuildsThem) {
  // The tables are null from here to the restart, so no blend function is called in between.
  Pix32_Shutdown();
  EXPECT_EQ(FindRegistry("Pix32_Blend bindings"), nullptr);
  EXPECT_EQ(ProductTable, nullptr);
  EXPECT_EQ(RatioTable, nullptr);
  EXPECT_EQ(AlphaWordBlock, nullptr);
  EXPECT_EQ(AlphaWordTable, nullptr);
  Pix32_Startup();
  ASSERT_NE(ProductTable, nullptr);
  EXPECT_EQ(ProductTable[255][128], 128);
  // Adds up the entries Marks expects in this build. A restart that added to an old registry would
  // exceed the sum.
  int Implementations = 0;
  for (const TIdMarks& M : Marks)
    for (TImplKind K : {ikPortable, ikX86, ikMMX, ikSSE2}) Implementations += Implements(M.Id, K) ? 1 : 0;
  EXPECT_EQ(BlendRegistry().Count(), Implementations);
  // Shows that the variables were bound again, not just that the registry was filled.
  EXPECT_EQ(reinterpret_cast<TProc>(BlendRow), BlendRegistry().FindFunction(FID_BLENDROW));
  TColor32 B = 0xFF000000;
  BlendIntoPixel(0x80FFFFFF, B);
  EXPECT_EQ(B, ExpectBlendInto(BoundKind(FID_BLENDINTOPIXEL, HasSse2Forms ? ikSSE2 : ikX86), 0x80FFFFFF, 0xFF000000));
}

#if PIX32_X86_SIMD
// After MMX work the x87 stack is full; until EMMS runs, extended-precision arithmetic
// yields NaN.
long double ExtendedProduct() {
  // Volatile keeps the compiler from working out the product itself, so it is computed at run
  // time. The factors and 0.625 are exact in binary, which makes the comparison with == valid.
  volatile long double A = 1.25L, B = 0.5L;
  return A * B;
}

TEST(BlendMmxState, ReleaseMmxStateRestoresExtendedArithmetic) {
  if (!Runnable(ikMMX)) GTEST_SKIP() << "no MMX";
  TFunctionRegistry& R = BlendRegistry();
  // Taken straight from the registry, so the MMX forms run here whatever is bound, and the bound
  // variables stay as they are.
  const auto Lerp = reinterpret_cast<TCombineReg>(R.FindFunction(FID_LERPPIXELS, OnlyKind<ikMMX>));
  const auto BlendR = reinterpret_cast<TBlendLine>(R.FindFunction(FID_BLENDROW, OnlyKind<ikMMX>));
  const auto Release = reinterpret_cast<TReleaseMmxStateProc>(R.FindFunction(FID_RELEASEMMXSTATE, OnlyKind<ikMMX>));
  ASSERT_TRUE(Lerp && BlendR && Release);

  // Negative control: without EMMS the check fails, so it can catch a missing release.
  volatile TColor32 Sink = Lerp(0x80FF0000, 0x00112233, 77);
  // The result goes into a bool and EMMS runs before the EXPECT, so the assertion code does not
  // meet the full x87 stack.
  const bool ExactWithoutRelease = ExtendedProduct() == 0.625L;
  _mm_empty();
  EXPECT_FALSE(ExactWithoutRelease) << "the check cannot see a missing EMMS";

  Sink = Lerp(0x80FF0000, 0x00112233, 77);
  Release();
  EXPECT_EQ(ExtendedProduct(), 0.625L);
  TColor32 Row[3] = {0x80FF0000, 0x40FFFFFF, 0x10000000};
  TColor32 Dst[3] = {0xFF000000, 0xFF000000, 0xFF000000};
  BlendR(Row, Dst, 3);
  // One release after the whole row is enough, however many pixels it had.
  Release();
  EXPECT_EQ(ExtendedProduct(), 0.625L);
  (void)Sink;
}
#endif

}  // namespace
}  // namespace pix32
