// Processor feature detection: which of the instruction sets the pixel primitives can use.
#pragma once

#include "Pix32_Config.h"

#include <cstdint>
#include <initializer_list>

namespace PIX32_API pix32 {

// A Pascal-style set over an enumeration with at most eight members: bit n stands for the
// member with ordinal n, so the set fits in one byte.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Members) {
    for (E M : Members) FBits = static_cast<uint8_t>(FBits | Bit(M));
  }
  static constexpr TSet FromByte(uint8_t Bits) {
    TSet S;
    S.FBits = Bits;
    return S;
  }
  constexpr uint8_t Byte() const { return FBits; }
  constexpr bool Contains(E M) const { return (FBits & Bit(M)) != 0; }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr void Include(E M) { FBits = static_cast<uint8_t>(FBits | Bit(M)); }
  constexpr void Exclude(E M) { FBits = static_cast<uint8_t>(FBits & ~Bit(M)); }
  constexpr TSet operator+(TSet Other) const { return FromByte(FBits | Other.FBits); }
  constexpr TSet operator-(TSet Other) const { return FromByte(FBits & ~Other.FBits); }
  constexpr TSet operator*(TSet Other) const { return FromByte(FBits & Other.FBits); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint8_t Bit(E M) { return static_cast<uint8_t>(1u << static_cast<unsigned>(M)); }
  uint8_t FBits = 0;
};

// ciNEON is 64-bit ARM's Advanced SIMD, which every such processor has: it is not read
// through the identification instruction, and only an aarch64 build reports it.
enum TCPUInstructionSet : uint8_t { ciMMX, ciEMMX, ciSSE, ciSSE2, ci3DNow, ci3DNowExt, ciNEON };
using TCPUFeatures = TSet<TCPUInstructionSet>;

// The features an implementation of the SSE2 forms needs in this build: SSE2 on x86; NEON on
// 64-bit ARM, where the same source is compiled onto NEON (see Pix32_Sse2Intrinsics.h).
#if PIX32_NEON
inline constexpr TCPUFeatures Sse2FormFeatures{ciNEON};
#else
inline constexpr TCPUFeatures Sse2FormFeatures{ciSSE2};
#endif

// One CPUID feature bit per instruction set (see ProcessorSupports for where each is read).
inline constexpr uint32_t FeatureMaskTable[6] = {
    0x00800000,  // ciMMX: leaf 1 EDX bit 23
    0x00400000,  // ciEMMX: leaf 0x80000001 EDX bit 22
    0x02000000,  // ciSSE: leaf 1 EDX bit 25
    0x04000000,  // ciSSE2: leaf 1 EDX bit 26
    0x80000000,  // ci3DNow: leaf 0x80000001 EDX bit 31
    0x40000000,  // ci3DNowExt: leaf 0x80000001 EDX bit 30
};

// The raw identification reads. On a processor other than x86 there is no CPUID:
// CpuidAvailable is false and the others return 0. These and the ...For rules below keep no
// state and are safe from any thread.
bool CpuidAvailable();
uint32_t CpuSignature();
uint32_t CpuStandardFeatures();
bool CpuExtendedLeavesAvailable();
uint32_t CpuExtendedFeatures();

// The answers of the identification instruction that the feature rule reads. Tests feed the
// rule with pretend processors through ProcessorSupportsFor.
struct TCpuidReadings {
  bool Available = false;
  uint32_t Signature = 0;
  uint32_t StandardFeatures = 0;
  bool ExtendedLeavesAvailable = false;
  uint32_t ExtendedFeatures = 0;
};
TCpuidReadings ReadCpuid();
bool ProcessorSupportsFor(const TCpuidReadings& Readings, TCPUInstructionSet InstructionSet);

// ProcessorSupports asks the processor at every call, from any thread. DetectProcessorFeatures
// stores the features once in plain variables (start-up calls it) and ProcessorFeatures reads
// them: after start-up from any thread; before it, the first call detects, which two threads
// must not do at once.
bool ProcessorSupports(TCPUInstructionSet InstructionSet);
void DetectProcessorFeatures();
TCPUFeatures ProcessorFeatures();

// The wider instruction sets that the resampling routes may use, asked apart from the six
// sets above, which stay exactly as they are. AVX2 counts only when the operating system saves
// the 256-bit registers (XCR0 bits 1 and 2); wiAVX512 (the F, BW and VL subsets together) only
// with AVX2 and when it also saves the mask and 512-bit registers (XCR0 bits 5, 6 and 7).
enum TWideInstructionSet : uint8_t { wiSSE41, wiAVX2, wiAVX512 };
using TWideFeatures = TSet<TWideInstructionSet>;
struct TWideCpuidReadings {
  uint32_t MaxLeaf = 0;                // leaf 0 EAX
  uint32_t StandardFeaturesEcx = 0;    // leaf 1 ECX: bit 19 SSE4.1, bit 27 OSXSAVE, bit 28 AVX
  uint32_t StructuredFeaturesEbx = 0;  // leaf 7 subleaf 0 EBX: bit 5 AVX2, 16 AVX512F, 30 BW, 31 VL
  uint64_t Xcr0 = 0;                   // read only when OSXSAVE is set
};
TWideCpuidReadings ReadWideCpuid();
TWideFeatures WideFeaturesFor(const TCpuidReadings& Readings, const TWideCpuidReadings& Wide);
// Detected once, on first use (Pix32_System's start-up asks for it); safe from any thread,
// the first use included.
TWideFeatures WideProcessorFeatures();

}  // namespace pix32
