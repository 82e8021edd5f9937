/*
 * Checks the row fills and their run-time binding, the word copy, the index clamping and wrapping
 * functions, and 16.16 fixed-point arithmetic. The fill tests reach an implementation by its
 * position in the shared registry, and skip it when the build or the processor lacks it. Fills are
 * run on guarded rows, so a store outside the requested words shows up as well as a wrong value.
 * The arithmetic tests are mostly tables of worked cases, with the wrap functions also compared
 * against slow periodic definitions over many values.
 */
#include "Pix32_LowLevel.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#if PIX32_X86_SIMD && defined(__MMX__)
#include <mmintrin.h>
#endif

#include "graphics/SysUtils.h"
#include "support/GuardedRow.h"
#include "support/PretendProcessor.h"
#include "Pix32_PixelForms.h"

namespace pix32 {
namespace {

using test::FindFor;
using test::ProcessorCanRun;
using test::TGuardedRow;

// The fills; fkSSE2 is the SSE2 form, built onto NEON on 64-bit ARM.
enum TFillKind { fkPortable, fkStringStore, fkMMX, fkSSE2 };
// Both arrays are indexed by TFillKind, so their order must follow the enum. An empty feature set
// means the fill has no processor requirement.
const char* const FillNames[] = {"portable", "string store", "MMX", "SSE2"};
const TCPUFeatures FillFeatures[] = {{}, {}, {ciMMX}, Sse2FormFeatures};

TFunctionRegistry& Registry() { return *LowLevelRegistry(); }

// The fills this build registers, in registration order.
std::vector<TFillKind> BuiltFills() {
  if (PIX32_X86_SIMD) return {fkPortable, fkStringStore, fkMMX, fkSSE2};
  if (PIX32_NEON) return {fkPortable, fkStringStore, fkSSE2};
  return {fkPortable, fkStringStore};
}

// The registered fill of Kind, or nil when this build does not carry it.
TFill32Proc FillOf(TFillKind Kind) {
  // The position in BuiltFills doubles as the registry index, which is not always the enum value:
  // on NEON, fkSSE2 is 3 in the enum but entry 2 in the registry. The test against Count keeps the
  // lookup inside the registry if fewer fills were registered than expected.
  const std::vector<TFillKind> Built = BuiltFills();
  for (size_t I = 0; I < Built.size() && static_cast<int>(I) < Registry().Count(); ++I)
    if (Built[I] == Kind) return reinterpret_cast<TFill32Proc>(Registry().Items(static_cast<int>(I))->Proc);
  return nullptr;
}

// Registration and binding -------------------------------------------------------------

TEST(Fill32Binding, FourFillsRegisteredInOrderWithEqualPriority) {
  const std::vector<TFillKind> Built = BuiltFills();
  // A fatal check, because the loop below indexes Built by registry position and would read past
  // its end if the registry held more entries.
  ASSERT_EQ(Registry().Count(), static_cast<int>(Built.size()));
  EXPECT_EQ(Registry().Name(), "Pix32_LowLevel bindings");
  for (int I = 0; I < Registry().Count(); ++I) {
    SCOPED_TRACE(FillNames[Built[I]]);
    const PFunctionInfo Info = Registry().Items(I);
    EXPECT_EQ(Info->FunctionID, FID_FILLLONGWORD);
    EXPECT_EQ(Info->CPUFeatures, FillFeatures[Built[I]]);
    EXPECT_EQ(Info->Flags, 0);
    EXPECT_EQ(Info->Priority, PriorityPortable);
  }
}

TEST(Fill32Binding, LastRunnableEntryIsChosen) {
  // Since the priorities are equal, registration order decides: the last entry whose features the
  // processor has wins. With MMX alone on x86, the SSE2 entry is ruled out and MMX, entry 2, beats
  // the string store, entry 1. With no features, the string store still beats the portable fill at
  // entry 0.
  struct TCase {
    const char* Name;
    TCPUFeatures Processor;
    TFillKind Expected;
  };
  const TCase Cases[] = {
      {"SSE2 processor", {ciMMX, ciEMMX, ciSSE, ciSSE2}, PIX32_X86_SIMD ? fkSSE2 : fkStringStore},
      {"MMX only", {ciMMX}, PIX32_X86_SIMD ? fkMMX : fkStringStore},
      {"SSE2 without MMX", {ciSSE2}, PIX32_X86_SIMD ? fkSSE2 : fkStringStore},
      {"NEON", {ciNEON}, PIX32_NEON ? fkSSE2 : fkStringStore},
      {"nothing", {}, fkStringStore},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FindFor(Registry(), FID_FILLLONGWORD, C.Processor), Impl<TFill32Proc>(FillOf(C.Expected)));
    // The line above tests the lookup by itself; this one tests that the Fill32 pointer callers
    // use follows it while Pretend is in scope.
    test::TPretendProcessor Pretend(Registry(), C.Processor);
    EXPECT_EQ(Fill32, FillOf(C.Expected));
  }
  // The portable fill loses to the string store whatever the processor has.
  for (int Bits = 0; Bits < 128; ++Bits)
    EXPECT_NE(FindFor(Registry(), FID_FILLLONGWORD, TCPUFeatures::FromByte(static_cast<uint8_t>(Bits))),
              Registry().Items(fkPortable)->Proc);
}

TEST(Fill32Binding, StartUpBoundTheFillByTheRealProcessor) {
  ASSERT_NE(Fill32, nullptr);
  // Compares the bound pointer with a fresh lookup for the real processor. When this runs after
  // the pretend-processor cases, it also needs them to have put the real binding back.
  EXPECT_EQ(Impl<TFill32Proc>(Fill32), Registry().FindFunction(FID_FILLLONGWORD, PriorityByProcessor));
  // The set difference is empty when the processor has every feature the SSE2 form asks for. The
  // last registered fill must then be the bound one.
  if ((PIX32_X86_SIMD || PIX32_NEON) && (Sse2FormFeatures - ProcessorFeatures()).IsEmpty()) {
    EXPECT_EQ(Fill32, FillOf(fkSSE2));
  }
}

// Each fill ----------------------------------------------------------------------------

class Fill32Impl : public ::testing::TestWithParam<TFillKind> {
 protected:
  // Gives nullptr for a fill that is not built or that needs instructions this processor lacks.
  // Callers must test for that before calling, since running such a fill could stop the whole test
  // program with an illegal instruction.
  TFill32Proc Runnable() {
    const TFill32Proc F = FillOf(GetParam());
    if (F == nullptr || !ProcessorCanRun(FillFeatures[GetParam()])) return nullptr;
    return F;
  }
};

TEST_P(Fill32Impl, StoresExactlyCountWords) {
  const TFill32Proc Fill = Runnable();
  if (Fill == nullptr) GTEST_SKIP() << FillNames[GetParam()] << ": not built or not runnable here";
  // Negative and zero counts must store nothing. The values from 31 to 36 lie around the 32-word
  // point where the SSE2 form starts to split its work, and the small ones cover odd words left
  // over after pairs or groups of four. The four offsets place the row at each word position
  // within a 16-byte block.
  const int Counts[] = {-100, -1, 0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 32, 33, 34, 35, 36, 63, 64, 67, 1000};
  for (int Offset = 0; Offset < 16; Offset += 4) {
    for (int Count : Counts) {
      SCOPED_TRACE("offset " + std::to_string(Offset) + ", count " + std::to_string(Count));
      TGuardedRow Row(Count, Offset);
      Fill(Row.Row(), Count, 0x80FF0102u);
      for (int I = 0; I < Count; ++I) ASSERT_EQ(Row.Word(I), 0x80FF0102u) << "word " << I;
      ASSERT_TRUE(Row.CanariesIntact());
    }
  }
}

// All four kinds are instantiated in every build, and those that cannot run report a skip. The
// names are spelled again here because a parameterised test name may not contain the space in
// "string store".
INSTANTIATE_TEST_SUITE_P(Pix32LowLevel, Fill32Impl, ::testing::Values(fkPortable, fkStringStore, fkMMX, fkSSE2),
                         [](const auto& Info) {
                           return std::string(Info.param == fkStringStore ? "StringStore"
                                              : Info.param == fkPortable  ? "Portable"
                                              : Info.param == fkMMX       ? "MMX"
                                                                          : "SSE2");
                         });

TEST(Fill32SSE2, SplitsAtTheSixteenByteBoundary) {
  struct TCase {
    const char* Name;
    uintptr_t Address;
    int32_t Count;
    TFillSplit Expected;
  };
  // In a split, Head + 4 * Blocks + Tail equals Count. For 0x1004 and 33 words, 3 head words reach
  // 0x1010, 7 blocks take 28 of the remaining 30, and 2 are left as tail. An aligned address still
  // gets 4 head words, not 0. Without a split the whole count goes to Tail, with a negative count
  // taken as 0.
  const TCase Cases[] = {
      {"aligned, 32 words: four single words first", 0x1000, 32, {true, 4, 7, 0}},
      {"4 past a boundary, 33 words", 0x1004, 33, {true, 3, 7, 2}},
      {"4 past a boundary, 31 words: short, no split", 0x1004, 31, {false, 0, 0, 31}},
      {"8 past, 40 words", 0x1008, 40, {true, 2, 9, 2}},
      {"12 past, 32 words", 0x100C, 32, {true, 1, 7, 3}},
      {"aligned, 35 words", 0x1000, 35, {true, 4, 7, 3}},
      {"below 32 words", 0x1000, 31, {false, 0, 0, 31}},
      {"off a 4-byte boundary", 0x1002, 100, {false, 0, 0, 100}},
      {"nothing to store", 0x1000, 0, {false, 0, 0, 0}},
      {"negative count", 0x1000, -5, {false, 0, 0, 0}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TFillSplit S = SplitSse2Fill(C.Address, C.Count);
    EXPECT_EQ(S.Vector, C.Expected.Vector);
    EXPECT_EQ(S.Head, C.Expected.Head);
    EXPECT_EQ(S.Blocks, C.Expected.Blocks);
    EXPECT_EQ(S.Tail, C.Expected.Tail);
  }
}

TEST(Fill32SSE2, DestinationOffAFourByteBoundary) {
  const TFill32Proc Fill = FillOf(fkSSE2);
  if (Fill == nullptr || !ProcessorCanRun(Sse2FormFeatures)) GTEST_SKIP() << "SSE2 fill not built or not runnable here";
  // None of these offsets is a multiple of 4, so storing single words can never bring the address
  // to a 16-byte boundary. The fill must then handle the full count without aligned blocks, even
  // at 32 words and above.
  for (int Offset : {1, 2, 3, 5, 14}) {
    for (int Count : {1, 31, 32, 100}) {
      SCOPED_TRACE("offset " + std::to_string(Offset) + ", count " + std::to_string(Count));
      TGuardedRow Row(Count, Offset);
      Fill(Row.Row(), Count, 0xDEADBEEFu);
      for (int I = 0; I < Count; ++I) ASSERT_EQ(Row.Word(I), 0xDEADBEEFu) << "word " << I;
      ASSERT_TRUE(Row.CanariesIntact());
    }
  }
}

TEST(Fill32SSE2, LongRunsStoredPastTheCache) {
  const TFill32Proc Fill = FillOf(fkSSE2);
  if (Fill == nullptr || !ProcessorCanRun(Sse2FormFeatures)) GTEST_SKIP() << "SSE2 fill not built or not runnable here";
  // Above 8 MiB of blocks the fill streams its stores; the contents must not change.
  for (int Offset : {0, 4, 12}) {
    // 8 MiB is 2097152 words; the extra 7 + Offset words leave room for the head and tail around
    // the blocks. At offset 12 the split is 1 head word, 524292 blocks and 2 tail words.
    const int Count = (8 << 20) / 4 + 7 + Offset;
    SCOPED_TRACE(Offset);
    TGuardedRow Row(Count, Offset);
    Fill(Row.Row(), Count, 0x01020304u);
    // Mismatches are counted so that a broken fill gives one failure message instead of up to two
    // million.
    int Wrong = 0;
    for (int I = 0; I < Count; ++I) Wrong += Row.Word(I) != 0x01020304u;
    EXPECT_EQ(Wrong, 0);
    EXPECT_TRUE(Row.CanariesIntact());
  }
}

#if PIX32_X86_SIMD && defined(__MMX__)
// The x87 tag word: 0xFFFF when every register is empty, as EMMS leaves it; any MMX
// instruction marks all eight registers valid.
uint16_t X87TagWord() {
  // Matches the 28-byte environment that fnstenv stores in 32-bit mode format: each of the first
  // three 16-bit registers sits in a 32-bit slot, which puts the tag word at byte 8. The members
  // between them only keep that spacing.
  struct {
    uint16_t Control, R1, Status, R2, Tag, R3;
    uint32_t Rest[4];
  } Env;
  asm volatile("fnstenv %0" : "=m"(Env));
  asm volatile("fldcw %0" : : "m"(Env.Control));  // fnstenv masks the exceptions
  return Env.Tag;
}

TEST(Fill32MMX, ReleasesTheMmxStateOnlyWhenItUsedIt) {
  const TFill32Proc Fill = FillOf(fkMMX);
  if (!ProcessorCanRun({ciMMX})) GTEST_SKIP() << "MMX not runnable here";
  uint32_t Words[8] = {};

  // Start with all registers empty, so that a tag word other than 0xFFFF after the fill can be put
  // down to the fill.
  _mm_empty();
  Fill(Words, 2, 7);
  EXPECT_EQ(X87TagWord(), 0xFFFF) << "a pair store must end with EMMS";
  // The sum needs all 64 significand bits of the extended format, and volatile keeps it from being
  // computed at compile time. If the fill left the registers marked as in use, loading these
  // values would overflow the x87 stack and give a NaN.
  volatile long double A = 1.0L, B = 0x1p-63L;
  EXPECT_EQ(A + B, 1.0L + 0x1p-63L) << "extended arithmetic after the fill";

  // Make the MMX state live, then fill one word: that takes no MMX path and no EMMS.
  asm volatile("movd %0, %%mm0" : : "r"(1) : "mm0");
  Fill(Words, 1, 9);
  EXPECT_NE(X87TagWord(), 0xFFFF) << "a single word must not execute EMMS";
  // Release the state made live above before any later floating-point code needs the x87
  // registers.
  _mm_empty();
  EXPECT_EQ(Words[0], 9u);
  // Still 7 from the pair store, which shows that the one-word fill left its neighbour alone.
  EXPECT_EQ(Words[1], 7u);
}
#endif

// Copy ---------------------------------------------------------------------------------

TEST(Pix32LowLevel, Copy32IsAscendingWordByWord) {
  // The overlapping cases fix the copy order, which a memmove would not keep. With the destination
  // two words after the source, word 2 takes 1 from word 0, and word 4 then reads that new 1 from
  // word 2, so the pair 1, 2 repeats along the row.
  struct TCase {
    const char* Name;
    int SrcAt, DstAt, Count;
    std::vector<uint32_t> Expected;
  };
  // A row of 8 words 1..8; the copy works inside it.
  const TCase Cases[] = {
      {"same place", 0, 0, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"no count", 0, 4, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"negative count", 0, 4, -3, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"apart", 0, 4, 4, {1, 2, 3, 4, 1, 2, 3, 4}},
      {"dest one after source repeats the first word", 0, 1, 7, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"dest two after source repeats a pair", 0, 2, 6, {1, 2, 1, 2, 1, 2, 1, 2}},
      {"dest before source", 2, 0, 6, {3, 4, 5, 6, 7, 8, 7, 8}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TGuardedRow Row(8, 0);
    for (int I = 0; I < 8; ++I) Row.SetWord(I, static_cast<uint32_t>(I + 1));
    Copy32(Row.Row() + C.SrcAt, Row.Row() + C.DstAt, C.Count);
    for (int I = 0; I < 8; ++I) EXPECT_EQ(Row.Word(I), C.Expected[I]) << "word " << I;
    EXPECT_TRUE(Row.CanariesIntact());
  }
  // A long run between separate buffers (the vectorised road).
  std::vector<uint32_t> Src(1027), Dst(1029, 0);
  // The odd multiplier gives each source word a different value, so a shifted or repeated block is
  // noticed. Dst has one spare word at each end, and both must still be 0 after the copy.
  for (size_t I = 0; I < Src.size(); ++I) Src[I] = static_cast<uint32_t>(I * 2654435761u);
  Copy32(Src.data(), Dst.data() + 1, 1027);
  EXPECT_EQ(Dst[0], 0u);
  EXPECT_EQ(std::vector<uint32_t>(Dst.begin() + 1, Dst.end() - 1), Src);
  EXPECT_EQ(Dst.back(), 0u);
}

// Clamp and wrap -----------------------------------------------------------------------

TEST(Pix32LowLevel, ClampAndWrapValues) {
  struct TCase {
    const char* Name;
    TWrapProcEx Fn;
    int32_t Value, Min, Max, Expected;
  };
  // An inverted range shows the order of tests in ClampValue: 5 in 10..0 is above Max and gives 0,
  // while -5 is not above Max but is below Min and gives 10. ClampUnordered accepts the bounds
  // either way round. WrapIndex repeats with the range length, so -11 over 0..9 becomes -11 + 20 =
  // 9.
  const TCase Cases[] = {
      {"ClampValue inside", ClampValue, 5, 0, 9, 5},
      {"ClampValue below", ClampValue, -3, 0, 9, 0},
      {"ClampValue above", ClampValue, 12, 0, 9, 9},
      {"ClampValue tests Max first", ClampValue, 5, 10, 0, 0},
      {"ClampValue below both when inverted", ClampValue, -5, 10, 0, 10},
      {"ClampUnordered", ClampUnordered, 5, 10, 0, 5},
      {"ClampUnordered above", ClampUnordered, 15, 10, 0, 10},
      {"ClampUnordered below", ClampUnordered, -2, 10, 0, 0},
      {"WrapIndex -1", WrapIndex, -1, 0, 9, 9},
      {"WrapIndex -10", WrapIndex, -10, 0, 9, 0},
      {"WrapIndex -11", WrapIndex, -11, 0, 9, 9},
      {"WrapIndex 10", WrapIndex, 10, 0, 9, 0},
      {"WrapIndex 25", WrapIndex, 25, 0, 9, 5},
      {"WrapIndex offset range", WrapIndex, 2, 5, 7, 5},
      {"MirrorIndex -1", MirrorIndex, -1, 0, 9, 0},
      {"MirrorIndex 10", MirrorIndex, 10, 0, 9, 9},
      {"MirrorIndex 19", MirrorIndex, 19, 0, 9, 0},
      {"MirrorIndex 20", MirrorIndex, 20, 0, 9, 0},
      {"MirrorIndex offset range", MirrorIndex, 4, 5, 7, 5},
      {"WrapIndexPow2", WrapIndexPow2, -1, 0, 255, 255},
      {"MirrorIndexPow2", MirrorIndexPow2, 256, 0, 255, 255},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Fn(C.Value, C.Min, C.Max), C.Expected);
  }
  // The reflection repeats the edge value: -12 .. -1 over 0 .. 9.
  const int32_t Mirrored[] = {8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  for (int32_t V = -12; V <= -1; ++V) EXPECT_EQ(MirrorIndex(V, 0, 9), Mirrored[V + 12]) << V;
}

// Mathematical modulo, for the reference forms below.
int32_t Mod(int64_t A, int64_t N) { return static_cast<int32_t>(((A % N) + N) % N); }

TEST(Pix32LowLevel, WrapFormsMatchTheirPeriodicDefinitions) {
  struct TRange {
    int32_t Min, Max;
  };
  const TRange Ranges[] = {{0, 0}, {0, 1}, {0, 9}, {3, 10}, {-4, 2}, {0, 255}, {100, 131}, {-7, -7}};
  for (const TRange& R : Ranges) {
    const int32_t N = R.Max - R.Min + 1;
    // The power-of-two forms are compared just where they apply: a length that is a power of two
    // and a Min that is not negative. The range -7..-7 has length 1 but is left out for its
    // negative Min.
    const bool Pow2 = R.Min >= 0 && (N & (N - 1)) == 0;
    for (int32_t V = -700; V <= 700; ++V) {
      SCOPED_TRACE("range " + std::to_string(R.Min) + ".." + std::to_string(R.Max) + ", value " + std::to_string(V));
      const int32_t Repeat = R.Min + Mod(int64_t(V) - R.Min, N);
      const int32_t T = Mod(int64_t(V) - R.Min, 2 * int64_t(N));  // position in a period of 2N
      // The first half of the period runs upwards and the second half back down. Over 0..9, value
      // 10 has T = 10 and gives 9 - 0 = 9, so the edge value appears twice in a row.
      const int32_t Mirror = T < N ? R.Min + T : R.Max - (T - N);
      ASSERT_EQ(WrapIndex(V, R.Min, R.Max), Repeat);
      ASSERT_EQ(MirrorIndex(V, R.Min, R.Max), Mirror);
      if (Pow2) {
        ASSERT_EQ(WrapIndexPow2(V, R.Min, R.Max), Repeat);
        ASSERT_EQ(MirrorIndexPow2(V, R.Min, R.Max), Mirror);
      }
    }
  }
}

TEST(Pix32LowLevel, DivRemAndItsFaults) {
  struct TCase {
    int32_t A, B, Q, R;
  };
  // The quotient is cut towards zero and the remainder takes the sign of A, so that A = Q * B + R:
  // -7 by 2 gives -3 and -1.
  const TCase Cases[] = {{7, 2, 3, 1},
                         {-7, 2, -3, -1},
                         {7, -2, -3, 1},
                         {-7, -2, 3, -1},
                         {0, 5, 0, 0},
                         {INT32_MIN, 1, INT32_MIN, 0},
                         {INT32_MAX, -1, -INT32_MAX, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.A) + " divrem " + std::to_string(C.B));
    // No case expects 99, so a remainder that was never written is caught.
    int32_t R = 99;
    EXPECT_EQ(DivRem(C.A, C.B, R), C.Q);
    EXPECT_EQ(R, C.R);
  }
  int32_t R;
  try {
    DivRem(1, 0, R);
    FAIL() << "division by 0 did not raise";
  } catch (const vcl::EDivByZero& E) {
    EXPECT_EQ(E.Message(), vcl::msg::SDivByZero);
  }
  // The true quotient is 2147483648, one more than a 32-bit signed integer can hold.
  EXPECT_THROW(DivRem(INT32_MIN, -1, R), vcl::EIntOverflow);
  // An empty range (Max = Min - 1) has no values to wrap into.
  EXPECT_THROW(WrapIndex(3, 5, 4), vcl::EDivByZero);
  EXPECT_THROW(MirrorIndex(3, 5, 4), vcl::EDivByZero);
}

TEST(Pix32LowLevel, SelectWrapProc) {
  EXPECT_EQ(SelectWrapProc(wmClamp), &ClampValue);
  EXPECT_EQ(SelectWrapProc(wmRepeat), &WrapIndex);
  EXPECT_EQ(SelectWrapProc(wmMirror), &MirrorIndex);
  // A mode value outside the three named ones falls back to clamping.
  EXPECT_EQ(SelectWrapProc(static_cast<TWrapMode>(7)), &ClampValue);

  struct TCase {
    const char* Name;
    TWrapMode Mode;
    int32_t Min, Max;
    TWrapProcEx Expected;
  };
  // The power-of-two forms need a Min of at least 0 and a length that is a power of two, but Min
  // itself need not be aligned, as 3..10 shows. The range 5..4 has length 0, which passes the
  // usual N & (N - 1) test and so must be turned away separately. Clamping has no special form.
  const TCase Cases[] = {
      {"repeat over 256", wmRepeat, 0, 255, WrapIndexPow2},
      {"repeat over 255", wmRepeat, 0, 254, WrapIndex},
      {"repeat over 256 from -1", wmRepeat, -1, 254, WrapIndex},
      {"repeat over 8 from 3", wmRepeat, 3, 10, WrapIndexPow2},
      {"mirror over 1", wmMirror, 0, 0, MirrorIndexPow2},
      {"mirror over 64", wmMirror, 64, 127, MirrorIndexPow2},
      {"mirror over 3", wmMirror, 0, 2, MirrorIndex},
      {"mirror, inverted range", wmMirror, 5, 4, MirrorIndex},
      {"clamp over 256", wmClamp, 0, 255, ClampValue},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(SelectWrapProcForRange(C.Mode, C.Min, C.Max), C.Expected);
  }
}

// Fixed point --------------------------------------------------------------------------

TEST(Pix32LowLevel, FixedToInt) {
  struct TCase {
    TFixed A;
    int32_t Floor, Ceil, Round;
  };
  // The results agree with adding 0xFFFF for the ceiling, or 0x7FFF for rounding, and then
  // shifting right by 16. For 0.5 the rounding sum is 0xFFFF, which gives 0; for 0x18001 it is
  // 0x20000, which gives 2.
  const TCase Cases[] = {
      {0, 0, 0, 0},
      {0x8000, 0, 1, 0},     // 0.5: an exact half rounds down
      {0x18000, 1, 2, 1},    // 1.5
      {-0x8000, -1, 0, -1},  // -0.5
      {0x10000, 1, 1, 1},
      {0x18001, 1, 2, 2},
      {-1, -1, 0, 0},
      {1, 0, 1, 0},
      {-0x10000, -1, -1, -1},
      {INT32_MIN, -32768, -32768, -32768},
      {INT32_MAX, 32767, -32768, -32768},  // the addition wraps in 32 bits
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.A);
    EXPECT_EQ(FixedFloorToInt(C.A), C.Floor);
    EXPECT_EQ(FixedCeilToInt(C.A), C.Ceil);
    EXPECT_EQ(FixedRoundToInt(C.A), C.Round);
  }
}

TEST(Pix32LowLevel, FixedProductAndQuotient) {
  struct TCase {
    TFixed A, B, Product;
  };
  // The product keeps 64 bits before dropping the low 16, and it rounds down: -1 times 1 gives -1,
  // while 1 times 1 gives 0.
  const TCase Products[] = {
      {0x10000, 0x10000, 0x10000},
      {0x8000, 0x8000, 0x4000},
      {-0x10000, 0x18000, -0x18000},
      {-1, 1, -1},
      {1, 1, 0},
      {0x30000, -0x20000, -0x60000},
      {INT32_MAX, INT32_MAX, -65536},  // bits 16..47 of 0x3FFFFFFF00000001
  };
  for (const TCase& C : Products) {
    SCOPED_TRACE(std::to_string(C.A) + " * " + std::to_string(C.B));
    EXPECT_EQ(FixedProduct(C.A, C.B), C.Product);
  }

  // Here the Product member holds the expected quotient. Unlike the product, the quotient is cut
  // towards zero: -65536 / 3 gives -21845, not -21846.
  const TCase Quotients[] = {
      {0x10000, 0x20000, 0x8000},
      {1, 3, 21845},
      {-1, 3, -21845},
      {0x30000, -0x20000, -0x18000},
      {INT32_MAX, 0x10000, INT32_MAX},
      {INT32_MIN, 0x10000, INT32_MIN},
  };
  for (const TCase& C : Quotients) {
    SCOPED_TRACE(std::to_string(C.A) + " / " + std::to_string(C.B));
    EXPECT_EQ(FixedQuotient(C.A, C.B), C.Product);
  }
  try {
    FixedQuotient(0x10000, 0);
    FAIL() << "division by 0 did not raise";
  } catch (const vcl::EDivByZero& E) {
    EXPECT_EQ(E.Message(), vcl::msg::SDivByZero);
  }
  try {
    FixedQuotient(0x10000, 1);  // 65536.0 / (1/65536) does not fit
    FAIL() << "an out-of-range quotient did not raise";
  } catch (const vcl::EIntOverflow& E) {
    EXPECT_EQ(E.Message(), vcl::msg::SIntOverflow);
  }
  // -32768.0 divided by -1.0 is 32768.0, just past the largest 16.16 value.
  EXPECT_THROW(FixedQuotient(INT32_MIN, -0x10000), vcl::EIntOverflow);
}

}  // namespace
}  // namespace pix32
