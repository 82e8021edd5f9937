// The function registry: binds each numbered pixel primitive to the best implementation the
// processor can run. A bound primitive is a plain function-pointer variable; after binding,
// a call costs one indirect jump and no feature test.
#pragma once

#include "Pix32_Config.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Pix32_System.h"
#include "graphics/Classes.h"

namespace PIX32_API pix32 {

using TProc = void (*)();  // an untyped code pointer, as the registry stores it

// Turns a typed implementation into the registry's untyped pointer. Giving the bound
// variable's type explicitly (Impl<TBlendReg>(&F)) makes a signature mismatch a compile error.
// Internal linkage: an instance made in a file with instruction-set flags must never be
// merged by the linker with the instances of files that run everywhere.
template <class Fn>
static TProc Impl(Fn Proc) {
  static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>);
  return reinterpret_cast<TProc>(Proc);
}

struct TFunctionInfo {
  int32_t FunctionID;
  TProc Proc;
  TCPUFeatures CPUFeatures;
  int32_t Flags;
  int32_t Priority;
};
using PFunctionInfo = TFunctionInfo*;

// The effective priority of an implementation on this machine; lower is better.
using TFunctionPriority = int32_t (*)(PFunctionInfo Info);

inline constexpr int32_t UnusablePriority = std::numeric_limits<int32_t>::max();
inline constexpr int32_t PriorityPortable = 0;
inline constexpr int32_t PriorityX86 = -256;
inline constexpr int32_t PriorityMmx = -512;
inline constexpr int32_t PrioritySse2 = -768;
inline constexpr int32_t FlagPortable = 1;

// Nothing in a registry is locked, and the bound variables are read without a lock by every
// call: add, change items or rebind only while no other thread calls the primitives (start-up
// does all of it under its lock).
class TFunctionRegistry : public vcl::TPersistent {
 public:
  TFunctionRegistry() = default;
  ~TFunctionRegistry() override;
  const char* ClassName() const override { return "TFunctionRegistry"; }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }

  void Clear();
  void Add(int32_t FunctionID, TProc Proc, TCPUFeatures CPUFeatures = {}, int32_t Flags = 0,
           int32_t Priority = PriorityPortable);

  // Registers the variable that FunctionID's chosen implementation is stored into.
  template <class Fn>
  void RegisterBinding(int32_t FunctionID, Fn* BindVariable) {
    static_assert(std::is_function_v<std::remove_pointer_t<Fn>>);
    FBindings.push_back(std::make_unique<TBindingEntry>(TBindingEntry{
        FunctionID, BindVariable,
        [](void* Variable, TProc P) { *static_cast<Fn*>(Variable) = reinterpret_cast<Fn>(P); },
        [](const void* Variable) { return reinterpret_cast<TProc>(*static_cast<const Fn*>(Variable)); }}));
    FNeedRebind = true;
  }

  // The implementation with the lowest effective priority under PriorityCallback (nil: the
  // current DefaultPriorityRule); among equals the one added last; nil when none is usable.
  TProc FindFunction(int32_t FunctionID, TFunctionPriority PriorityCallback = nullptr) const;
  // Rebinds the first binding of FunctionID; false when it has none or nothing is usable.
  bool Rebind(int32_t FunctionID, TFunctionPriority PriorityCallback = nullptr);
  // Rebinds every variable, unless no rule is given and nothing changed since the last time.
  void RebindAll(TFunctionPriority PriorityCallback = nullptr);
  void RebindAll(bool AForce, TFunctionPriority PriorityCallback = nullptr);

  int Count() const { return static_cast<int>(FItems.size()); }
  PFunctionInfo Items(int Index) const;           // EListError outside 0 .. Count - 1
  void SetItems(int Index, PFunctionInfo Value);  // the replaced record is not freed
  int BindingCount() const { return static_cast<int>(FBindings.size()); }
  bool NeedRebind() const { return FNeedRebind; }
  // The value a binding's variable holds now (for inspection by tests and tools).
  TProc BoundValue(int BindingIndex) const;
  int32_t BindingFunctionID(int BindingIndex) const;

 private:
  struct TBindingEntry {
    int32_t FunctionID;
    void* BindVariable;
    void (*Store)(void* Variable, TProc P);
    TProc (*Load)(const void* Variable);
  };

  std::string FName;
  std::vector<PFunctionInfo> FItems;  // owned, in order of registration
  std::vector<std::unique_ptr<TBindingEntry>> FBindings;
  bool FNeedRebind = false;
};

// Every registry made by CreateRegistry, in order of creation; freed at shut-down. The list
// is not locked: create registries only while no other thread lists or finds one.
const std::vector<TFunctionRegistry*>& RegistryList();
TFunctionRegistry* CreateRegistry(const std::string& Name);
TFunctionRegistry* FindRegistry(const std::string& Name);  // nil when no registry has Name

int32_t PriorityByProcessor(PFunctionInfo Info);
// The rule of lookups and rebinds without one of their own; a plain variable: change it only
// while no other thread rebinds.
extern TFunctionPriority DefaultPriorityRule;

}  // namespace pix32
