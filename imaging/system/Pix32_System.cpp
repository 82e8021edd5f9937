// Compiled without instruction-set flags: the detection itself must run on any x86.
#include "Pix32_System.h"
#include "Pix32_Units.h"

#if PIX32_X86
#include <cpuid.h>
#endif

namespace pix32 {

namespace {
// Plain, unlocked variables: DetectProcessorFeatures fills them, and ProcessorFeatures trusts
// GFeatures only once GFeaturesDetected is true.
TCPUFeatures GFeatures;
bool GFeaturesDetected = false;

enum TCpuidRegister { RegEax, RegEdx };

// One register of the identification instruction's answer for Leaf; 0 where there is none.
uint32_t CpuidRegister([[maybe_unused]] uint32_t Leaf, [[maybe_unused]] TCpuidRegister Register) {
#if PIX32_X86
  uint32_t A = 0, B = 0, C = 0, D = 0;
  __cpuid(Leaf, A, B, C, D);
  return Register == RegEax ? A : D;
#else
  return 0;
#endif
}
}  // namespace

bool CpuidAvailable() {
  // Flip bit 21 of the flags register; the instruction exists when the change sticks.
#if PIX32_X86 && defined(__x86_64__)
  uint64_t Before, After;
  // Before keeps the original flags and After the toggled copy, then what the processor kept of
  // it. The last push and pop put the original flags back.
  __asm__ volatile(
      // Step over the red zone first: the pushes must not overwrite the caller's locals.
      "subq $128, %%rsp\n\t"
      "pushfq\n\tpopq %0\n\tmovq %0, %1\n\txorq $0x200000, %1\n\tpushq %1\n\tpopfq\n\t"
      "pushfq\n\tpopq %1\n\tpushq %0\n\tpopfq\n\t"
      "addq $128, %%rsp"
      : "=&r"(Before), "=&r"(After)
      :
      : "cc");
  return ((Before ^ After) & 0x200000) != 0;
#elif PIX32_X86
  uint32_t Before, After;
  // The 32-bit ABI has no red zone, so the stack pointer needs no adjustment here.
  __asm__ volatile(
      "pushfl\n\tpopl %0\n\tmovl %0, %1\n\txorl $0x200000, %1\n\tpushl %1\n\tpopfl\n\t"
      "pushfl\n\tpopl %1\n\tpushl %0\n\tpopfl"
      : "=&r"(Before), "=&r"(After)
      :
      : "cc");
  return ((Before ^ After) & 0x200000) != 0;
#else
  return false;
#endif
}

uint32_t CpuSignature() { return CpuidRegister(1, RegEax); }

uint32_t CpuStandardFeatures() { return CpuidRegister(1, RegEdx); }

// Leaf 0x80000000 answers with the highest extended leaf. The comparison is strict because leaf
// 0x80000001 must exist: 0x80000008 passes, 0x80000000 itself does not.
bool CpuExtendedLeavesAvailable() { return CpuidRegister(0x80000000u, RegEax) > 0x80000000u; }

uint32_t CpuExtendedFeatures() { return CpuidRegister(0x80000001u, RegEdx); }

TCpuidReadings ReadCpuid() {
  TCpuidReadings R;
  R.Available = CpuidAvailable();
  // Without the instruction no leaf may be asked, so the other fields keep their zeros.
  if (!R.Available) return R;
  R.Signature = CpuSignature();
  R.StandardFeatures = CpuStandardFeatures();
  R.ExtendedLeavesAvailable = CpuExtendedLeavesAvailable();
  if (R.ExtendedLeavesAvailable) R.ExtendedFeatures = CpuExtendedFeatures();
  return R;
}

bool ProcessorSupportsFor(const TCpuidReadings& R, TCPUInstructionSet InstructionSet) {
  // ciNEON, ordinal 6, must stop here: FeatureMaskTable has only six entries.
  if (!R.Available || InstructionSet > ci3DNowExt) return false;
  // Bits 8 to 11 hold the base family: signature 0x000306A9 gives 6. The extended family field is
  // not added, which cannot matter for a lower limit of 5.
  const uint32_t Family = (R.Signature >> 8) & 0xF;
  if (Family < 5) return false;
  const uint32_t Mask = FeatureMaskTable[InstructionSet];
  switch (InstructionSet) {
    case ciEMMX:
      // Every SSE processor has the extended MMX instructions, whatever the AMD bit says.
      if ((R.StandardFeatures & FeatureMaskTable[ciSSE]) != 0) return true;
      // Reached only without SSE, where the extended leaf alone decides.
      return R.ExtendedLeavesAvailable && (R.ExtendedFeatures & Mask) != 0;
    case ci3DNow:
    case ci3DNowExt: return R.ExtendedLeavesAvailable && (R.ExtendedFeatures & Mask) != 0;
    default: return (R.StandardFeatures & Mask) != 0;
  }
}

bool ProcessorSupports(TCPUInstructionSet InstructionSet) { return ProcessorSupportsFor(ReadCpuid(), InstructionSet); }

void DetectProcessorFeatures() {
  if (GFeaturesDetected) return;
  const TCpuidReadings R = ReadCpuid();
  GFeatures = TCPUFeatures();
  // Stops before ciNEON, which has no CPUID bit. Off x86 the readings are unavailable, so the loop
  // adds nothing.
  for (int I = ciMMX; I <= ci3DNowExt; ++I) {
    const auto Member = static_cast<TCPUInstructionSet>(I);
    if (ProcessorSupportsFor(R, Member)) GFeatures.Include(Member);
  }
#if defined(__aarch64__)
  GFeatures.Include(ciNEON);
#endif
  // Set last, once the set is complete; later calls return at the top.
  GFeaturesDetected = true;
}

TCPUFeatures ProcessorFeatures() {
  if (!GFeaturesDetected) DetectProcessorFeatures();
  return GFeatures;
}

TWideCpuidReadings ReadWideCpuid() {
  TWideCpuidReadings W;
#if PIX32_X86
  if (!CpuidAvailable()) return W;
  uint32_t A = 0, B = 0, C = 0, D = 0;
  __cpuid(0, A, B, C, D);
  W.MaxLeaf = A;
  if (W.MaxLeaf >= 1) {
    __cpuid(1, A, B, C, D);
    W.StandardFeaturesEcx = C;
  }
  // A leaf above the maximum can return unrelated data, so each is asked only when MaxLeaf covers
  // it.
  if (W.MaxLeaf >= 7) {
    __cpuid_count(7, 0, A, B, C, D);
    W.StructuredFeaturesEbx = B;
  }
  // xgetbv raises an invalid-opcode fault unless OSXSAVE is set. Otherwise Xcr0 stays 0 and rules
  // out both AVX sets below.
  if ((W.StandardFeaturesEcx & (1u << 27)) != 0) {
    uint32_t Lo = 0, Hi = 0;
    __asm__ volatile("xgetbv" : "=a"(Lo), "=d"(Hi) : "c"(0));
    W.Xcr0 = static_cast<uint64_t>(Hi) << 32 | Lo;
  }
#endif
  return W;
}

TWideFeatures WideFeaturesFor(const TCpuidReadings& R, const TWideCpuidReadings& W) {
  TWideFeatures F;
  // The wider sets build on SSE2; without it (or without CPUID) none of them is used.
  if (!ProcessorSupportsFor(R, ciSSE2) || W.MaxLeaf < 1) return F;
  if ((W.StandardFeaturesEcx & (1u << 19)) != 0) F.Include(wiSSE41);
  // Both state bits must be set: Xcr0 of 0x7 passes, while 0x3 leaves only 0x2 after the mask and
  // fails.
  const bool OsSavesYmm = (W.StandardFeaturesEcx & (1u << 27)) != 0 && (W.Xcr0 & 0x6) == 0x6;
  if (F.Contains(wiSSE41) && OsSavesYmm && (W.StandardFeaturesEcx & (1u << 28)) != 0 && W.MaxLeaf >= 7 &&
      (W.StructuredFeaturesEbx & (1u << 5)) != 0)
    F.Include(wiAVX2);
  constexpr uint32_t Avx512Bits = 1u << 16 | 1u << 30 | 1u << 31;  // F, BW, VL
  // 0xE6 joins bits 1 and 2 with 5, 6 and 7, so Xcr0 of 0xE7 passes, while 0x07 allows AVX2 but
  // not AVX-512.
  if (F.Contains(wiAVX2) && (W.Xcr0 & 0xE6) == 0xE6 && (W.StructuredFeaturesEbx & Avx512Bits) == Avx512Bits)
    F.Include(wiAVX512);
  return F;
}

TWideFeatures WideProcessorFeatures() {
  // A function-local static: the language runs its initializer once, and concurrent first callers
  // wait for it.
  static const TWideFeatures Features = WideFeaturesFor(ReadCpuid(), ReadWideCpuid());
  return Features;
}

void Pix32_System_Initialization() {
  DetectProcessorFeatures();
  // The result is dropped; the call only fills the static ahead of the first real use.
  WideProcessorFeatures();
}

}  // namespace pix32
