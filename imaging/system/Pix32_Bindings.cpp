/*
 * Picks one implementation per function ID at run time and stores its pointer in bound variables.
 * Registries hold candidate entries, each with the processor features it requires and a priority;
 * a rebind asks a priority rule to rate them and writes the winner through each binding. Additions
 * and replacements only mark a registry as stale, so new entries take effect at the next rebind.
 * The registries belong to a global list, created on first use and destroyed by the finalization
 * call.
 */
#include "Pix32_Bindings.h"

#include "graphics/SysUtils.h"
#include "Pix32_Units.h"

namespace pix32 {

// Read at each lookup that passes no rule. Assigning another rule does not mark registries stale,
// so bindings already made need a forced RebindAll to follow it.
TFunctionPriority DefaultPriorityRule = PriorityByProcessor;

namespace {
std::vector<TFunctionRegistry*>* GRegistryList = nullptr;

[[noreturn]] void ListIndexError(int Index) {
  throw vcl::EListError(vcl::Format(vcl::msg::SListIndexError, {std::to_string(Index)}));
}
}  // namespace

TFunctionRegistry::~TFunctionRegistry() { Clear(); }

void TFunctionRegistry::Clear() {
  for (PFunctionInfo Info : FItems) delete Info;
  FItems.clear();
  FBindings.clear();
}

void TFunctionRegistry::Add(int32_t FunctionID, TProc Proc, TCPUFeatures CPUFeatures, int32_t Flags, int32_t Priority) {
  FItems.push_back(new TFunctionInfo{FunctionID, Proc, CPUFeatures, Flags, Priority});
  FNeedRebind = true;
}

TProc TFunctionRegistry::FindFunction(int32_t FunctionID, TFunctionPriority PriorityCallback) const {
  if (PriorityCallback == nullptr) PriorityCallback = DefaultPriorityRule;
  // Lower values win. Starting at UnusablePriority with a strict comparison means an entry rated
  // unusable is never chosen, and null is returned if no other matches.
  int32_t Best = UnusablePriority;
  TProc Result = nullptr;
  // From the last entry down, replacing only on a strictly better value: among equal
  // priorities the entry added last wins.
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
    if ((*It)->FunctionID != FunctionID) continue;
    const int32_t P = PriorityCallback(*It);
    if (P < Best) {
      Best = P;
      Result = (*It)->Proc;
    }
  }
  return Result;
}

// Updates only the first binding with this ID. False means either no such binding or no usable
// entry; in the latter case the variable has been set to null.
bool TFunctionRegistry::Rebind(int32_t FunctionID, TFunctionPriority PriorityCallback) {
  for (const auto& B : FBindings) {
    if (B->FunctionID != FunctionID) continue;
    const TProc P = FindFunction(FunctionID, PriorityCallback);
    B->Store(B->BindVariable, P);
    return P != nullptr;
  }
  return false;
}

void TFunctionRegistry::RebindAll(TFunctionPriority PriorityCallback) {
  // An explicit rule always rebinds, since it may choose differently over unchanged entries.
  if (PriorityCallback == nullptr && !FNeedRebind) return;
  for (const auto& B : FBindings) B->Store(B->BindVariable, FindFunction(B->FunctionID, PriorityCallback));
  FNeedRebind = false;
}

void TFunctionRegistry::RebindAll(bool AForce, TFunctionPriority PriorityCallback) {
  if (AForce) FNeedRebind = true;
  RebindAll(PriorityCallback);
}

PFunctionInfo TFunctionRegistry::Items(int Index) const {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

// Value must come from new, because Clear deletes it.
void TFunctionRegistry::SetItems(int Index, PFunctionInfo Value) {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  FItems[static_cast<size_t>(Index)] = Value;
  FNeedRebind = true;
}

TProc TFunctionRegistry::BoundValue(int BindingIndex) const {
  const auto& B = FBindings.at(static_cast<size_t>(BindingIndex));
  return B->Load(B->BindVariable);
}

int32_t TFunctionRegistry::BindingFunctionID(int BindingIndex) const {
  return FBindings.at(static_cast<size_t>(BindingIndex))->FunctionID;
}

// Usable before the first registry exists and after finalization, when it yields an empty list.
const std::vector<TFunctionRegistry*>& RegistryList() {
  static const std::vector<TFunctionRegistry*> Empty;
  return GRegistryList != nullptr ? *GRegistryList : Empty;
}

TFunctionRegistry* CreateRegistry(const std::string& Name) {
  if (GRegistryList == nullptr) GRegistryList = new std::vector<TFunctionRegistry*>();
  auto* Registry = new TFunctionRegistry();
  Registry->SetName(Name);
  GRegistryList->push_back(Registry);
  return Registry;
}

TFunctionRegistry* FindRegistry(const std::string& Name) {
  for (TFunctionRegistry* R : RegistryList())
    if (R->Name() == Name) return R;
  return nullptr;
}

int32_t PriorityByProcessor(PFunctionInfo Info) {
  // Usable when every required set is present: (not Processor) and Required = 0.
  const uint8_t Missing = static_cast<uint8_t>(~ProcessorFeatures().Byte() & Info->CPUFeatures.Byte());
  return Missing != 0 ? UnusablePriority : Info->Priority;
}

void Pix32_Bindings_Finalization() {
  if (GRegistryList == nullptr) return;
  for (auto It = GRegistryList->rbegin(); It != GRegistryList->rend(); ++It) delete *It;
  delete GRegistryList;
  // Lets a repeated call return at once and a later CreateRegistry start a new list.
  GRegistryList = nullptr;
}

}  // namespace pix32
