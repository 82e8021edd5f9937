// Priority rules that pretend the processor has a chosen set of instruction sets, for tests
// that check which implementation a registry picks, and the lookup of one implementation.
#pragma once

#include "Pix32_Bindings.h"
#include "Pix32_System.h"

namespace pix32::test {

// The instruction sets PretendPriority believes in.
inline TCPUFeatures GPretendedFeatures;

// PriorityByProcessor with GPretendedFeatures in place of the real processor.
inline int32_t PretendPriority(PFunctionInfo Info) {
  const uint8_t Missing = static_cast<uint8_t>(~GPretendedFeatures.Byte() & Info->CPUFeatures.Byte());
  return Missing != 0 ? UnusablePriority : Info->Priority;
}

// The implementation of FunctionID that Registry binds on a processor with exactly Features.
inline TProc FindFor(const TFunctionRegistry& Registry, int32_t FunctionID, TCPUFeatures Features) {
  GPretendedFeatures = Features;
  return Registry.FindFunction(FunctionID, PretendPriority);
}

// True when this machine can run code that needs Features.
inline bool ProcessorCanRun(TCPUFeatures Features) { return (Features - ProcessorFeatures()).IsEmpty(); }

// Makes PretendPriority the default rule for a scope and rebinds Registry under it; the
// destructor restores the rule and rebinds by the real processor.
class TPretendProcessor {
 public:
  TPretendProcessor(TFunctionRegistry& Registry, TCPUFeatures Features)
      : FRegistry(Registry), FSaved(DefaultPriorityRule) {
    GPretendedFeatures = Features;
    DefaultPriorityRule = PretendPriority;
    FRegistry.RebindAll(true, nullptr);
  }
  ~TPretendProcessor() {
    DefaultPriorityRule = FSaved;
    FRegistry.RebindAll(true, nullptr);
  }
  TPretendProcessor(const TPretendProcessor&) = delete;
  TPretendProcessor& operator=(const TPretendProcessor&) = delete;

 private:
  TFunctionRegistry& FRegistry;
  TFunctionPriority FSaved;
};

}  // namespace pix32::test
