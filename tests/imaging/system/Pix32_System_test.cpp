/*
 * Checks how raw CPUID readings become sets of usable instruction sets. Invented readings go
 * through ProcessorSupportsFor and WideFeaturesFor, so the rules can be tested for processors
 * other than the one running the test. The functions that report on the real machine are then
 * compared with the same rules applied to its own readings. The wide set builds on the basic
 * readings and also asks which registers the operating system saves.
 */
#include <gtest/gtest.h>

#include "Pix32_System.h"

namespace pix32 {
namespace {

// The family sits in bits 8 to 11 of the processor signature, so family 6 is 6 << 8.
constexpr uint32_t kFamily6 = 0x00000600, kFamily5 = 0x00000500, kFamily4 = 0x00000400;
constexpr uint32_t kMMX = 1u << 23, kSSE = 1u << 25, kSSE2 = 1u << 26;
// These bits belong to the extended feature leaf, a different register from the three above, and
// count only when the extended leaves exist.
constexpr uint32_t kAmdEMMX = 1u << 22, k3DNow = 1u << 31, k3DNowExt = 1u << 30;

// Asks the rule about one member at a time and collects the answers, so a whole set can be
// compared as one byte. NEON is not asked for, since CPUID does not report it.
TCPUFeatures FeaturesOf(const TCpuidReadings& R) {
  TCPUFeatures F;
  for (int I = ciMMX; I <= ci3DNowExt; ++I)
    if (ProcessorSupportsFor(R, static_cast<TCPUInstructionSet>(I))) F.Include(static_cast<TCPUInstructionSet>(I));
  return F;
}

struct TProcessorCase {
  const char* Name;
  // In order: whether CPUID exists, the signature, the standard feature bits, whether extended
  // leaves exist, and the extended feature bits.
  TCpuidReadings Readings;
  uint8_t Expected;  // the set's byte: bit n for ordinal n
};

// From the lowest bit the expected byte holds MMX, extended MMX, SSE, SSE2 and the two 3DNow sets.
// MMX with SSE gives 0b000111 because SSE brings extended MMX along. In the last case 0x0FF00400
// has 4 in bits 8 to 11, so it is refused like any family 4 processor, whatever the higher bits
// say.
const TProcessorCase Cases[] = {
    {"no CPUID", {false, kFamily6, kMMX | kSSE | kSSE2, true, k3DNow}, 0},
    {"family 4 with CPUID reports nothing", {true, kFamily4, kMMX | kSSE | kSSE2, true, kAmdEMMX}, 0},
    {"MMX only", {true, kFamily5, kMMX, false, 0}, 0b000001},
    {"SSE implies extended MMX without the AMD bit", {true, kFamily6, kMMX | kSSE, false, 0}, 0b000111},
    {"SSE2 processor", {true, kFamily6, kMMX | kSSE | kSSE2, true, 0}, 0b001111},
    {"AMD extended MMX and 3DNow", {true, kFamily6, kMMX, true, kAmdEMMX | k3DNow | k3DNowExt}, 0b110011},
    {"extended bits ignored without extended leaves", {true, kFamily6, kMMX, false, kAmdEMMX | k3DNow}, 0b000001},
    {"only bits 8-11 are the family: extended family with family 4", {true, 0x0FF00400, kMMX, false, 0}, 0},
};

TEST(ProcessorSupports, FollowsTheFeatureRule) {
  for (const TProcessorCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FeaturesOf(C.Readings).Byte(), C.Expected);
  }
}

TEST(ProcessorFeatures, MatchesTheDetectionOnThisMachine) {
#if defined(__aarch64__)
  // No identification instruction; NEON is part of every 64-bit ARM processor.
  EXPECT_EQ(ProcessorFeatures(), FeaturesOf(ReadCpuid()) + TCPUFeatures{ciNEON});
  EXPECT_FALSE(CpuidAvailable());
#else
  EXPECT_EQ(ProcessorFeatures(), FeaturesOf(ReadCpuid()));
#endif
#if PIX32_X86 && defined(__x86_64__)
  // Every x86-64 processor has CPUID, MMX, SSE and SSE2.
  EXPECT_TRUE(CpuidAvailable());
  EXPECT_TRUE(ProcessorFeatures().Contains(ciSSE2));
  // Follows from SSE through the rule tested above, with or without the AMD bit.
  EXPECT_TRUE(ProcessorFeatures().Contains(ciEMMX));
#endif
}

// The byte has bit n set for ordinal n, so MMX and SSE give 1 + 4 = 5. Rules that mask one set
// against another on Byte() depend on this layout.
TEST(TCPUFeatures, IsOneBytePerMember) {
  EXPECT_EQ(TCPUFeatures({ciMMX}).Byte(), 1);
  EXPECT_EQ(TCPUFeatures({ciSSE}).Byte(), 4);
  EXPECT_EQ(TCPUFeatures({ciMMX, ciSSE}).Byte(), 5);
  EXPECT_EQ(TCPUFeatures({ciSSE2}).Byte(), 8);
  static_assert(sizeof(TCPUFeatures) == 1);
}

}  // namespace
}  // namespace pix32

namespace pix32 {
namespace {

TEST(WideFeatures, NeedTheInstructionBitsAndTheSavedRegisters) {
  const TCpuidReadings Sse2{true, 0x00000600, (1u << 23) | (1u << 25) | (1u << 26), true, 0};
  // Differs from Sse2 in bit 26 only. Without it not even SSE4.1 is reported, although its own bit
  // is set.
  const TCpuidReadings NoSse2{true, 0x00000600, (1u << 23) | (1u << 25), true, 0};
  constexpr uint32_t kSse41 = 1u << 19, kOsxsave = 1u << 27, kAvx = 1u << 28, kAvx2 = 1u << 5;
  constexpr uint32_t kAvx512 = 1u << 16 | 1u << 30 | 1u << 31;  // F, BW, VL
  constexpr uint32_t kLeaf1 = kSse41 | kOsxsave | kAvx;
  struct TCase {
    const char* Name;
    TCpuidReadings Base;
    // In order: the highest leaf, the leaf 1 bits, the leaf 7 bits, and the mask of register
    // states the system saves.
    TWideCpuidReadings Wide;
    uint8_t Expected;  // bit 0 SSE4.1, bit 1 AVX2, bit 2 AVX-512
  };
  // In the saved-state mask bits 1 and 2 stand for XMM and YMM, and bits 5, 6 and 7 for the mask
  // registers, the upper halves of ZMM0-15 and ZMM16-31. 0x7 is enough for AVX2 and 0x3 is not.
  // AVX-512 needs 0xE7; 0xC7, 0xA7 and 0x67 each clear one of the three upper bits and fall back
  // to AVX2. The last case shows that AVX-512 is not reported without AVX2 either.
  const TCase Cases[] = {
      {"all bits, registers saved", Sse2, {7, kSse41 | kOsxsave | kAvx, kAvx2, 0x7}, 0b11},
      {"AVX2 bit but the system saves no YMM state", Sse2, {7, kSse41 | kOsxsave | kAvx, kAvx2, 0x3}, 0b01},
      {"AVX2 bit without OSXSAVE", Sse2, {7, kSse41 | kAvx, kAvx2, 0x7}, 0b01},
      {"AVX2 bit without the AVX bit", Sse2, {7, kSse41 | kOsxsave, kAvx2, 0x7}, 0b01},
      {"leaf 7 beyond the highest leaf", Sse2, {6, kSse41 | kOsxsave | kAvx, kAvx2, 0x7}, 0b01},
      {"SSE4.1 only", Sse2, {7, kSse41, 0, 0}, 0b01},
      {"nothing without SSE2", NoSse2, {7, kSse41 | kOsxsave | kAvx, kAvx2, 0x7}, 0},
      {"AVX-512, all its registers saved", Sse2, {7, kLeaf1, kAvx2 | kAvx512, 0xE7}, 0b111},
      {"AVX-512, the system saves no mask registers", Sse2, {7, kLeaf1, kAvx2 | kAvx512, 0xC7}, 0b011},
      {"AVX-512, the system saves no upper 256 bits of ZMM0-15", Sse2, {7, kLeaf1, kAvx2 | kAvx512, 0xA7}, 0b011},
      {"AVX-512, the system saves no ZMM16-31", Sse2, {7, kLeaf1, kAvx2 | kAvx512, 0x67}, 0b011},
      {"AVX-512 without VL", Sse2, {7, kLeaf1, kAvx2 | (kAvx512 & ~(1u << 31)), 0xE7}, 0b011},
      {"AVX-512 without BW", Sse2, {7, kLeaf1, kAvx2 | (kAvx512 & ~(1u << 30)), 0xE7}, 0b011},
      {"AVX-512 without F", Sse2, {7, kLeaf1, kAvx2 | (kAvx512 & ~(1u << 16)), 0xE7}, 0b011},
      {"AVX-512 bits without AVX2", Sse2, {7, kLeaf1, kAvx512, 0xE7}, 0b001},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(WideFeaturesFor(C.Base, C.Wide).Byte(), C.Expected);
  }
  // Ties the machine's reported set to the rule, whatever this processor offers.
  EXPECT_EQ(WideProcessorFeatures(), WideFeaturesFor(ReadCpuid(), ReadWideCpuid()));
}

}  // namespace
}  // namespace pix32
