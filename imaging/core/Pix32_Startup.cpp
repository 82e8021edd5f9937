#include "Pix32_Startup.h"

#include <atomic>
#include <iterator>
#include <mutex>

#include "Pix32_Units.h"

namespace pix32 {

namespace {
// The module order; nothing else decides it. A unit without start-up or shut-down work
// has no row.
const TUnit Units[] = {
    {"Pix32_System", Pix32_System_Initialization, nullptr},
    {"Pix32_Bindings", nullptr, Pix32_Bindings_Finalization},
    {"Pix32_Math", Pix32_Math_Initialization, Pix32_Math_Finalization},
    {"Pix32_LowLevel", Pix32_LowLevel_Initialization, Pix32_LowLevel_Finalization},
    {"Pix32_BlendASM", Pix32_BlendASM_Initialization, nullptr},
#if PIX32_X86_SIMD
    {"Pix32_BlendMMX", Pix32_BlendMMX_Initialization, nullptr},
#endif
#if PIX32_X86_SIMD || PIX32_NEON
    {"Pix32_BlendSSE2", Pix32_BlendSSE2_Initialization, nullptr},
#endif
    {"Pix32_Blend", Pix32_Blend_Initialization, Pix32_Blend_Finalization},
    {"Pix32_Resamplers", Pix32_Resamplers_Initialization, Pix32_Resamplers_Finalization},
    {"Pix32_Backends_VCL", Pix32_Backends_VCL_Initialization, nullptr},
    {"Pix32", Pix32_Initialization, Pix32_Finalization},
};

// GLock orders start-up, shut-down and the scope count; GStarted is also read without it by
// the fast path of Pix32_EnsureStarted. The lock is recursive and GStarting set while the
// units start, so that a unit making an object of the library during its own start-up does
// not start it a second time.
std::recursive_mutex GLock;
std::atomic<bool> GStarted{false};
bool GStarting = false;
int GScopes = 0;
bool GScopesStarted = false;  // the outermost scope found the library stopped

void StartLocked() {
  if (GStarted.load(std::memory_order_relaxed) || GStarting) return;
  GStarting = true;
  struct TDone {
    ~TDone() { GStarting = false; }
  } Done;
  for (const TUnit& U : Units)
    if (U.Initialization != nullptr) U.Initialization();
  GStarted.store(true, std::memory_order_release);
}

void StopLocked() {
  if (!GStarted.load(std::memory_order_relaxed)) return;
  for (auto U = std::rbegin(Units); U != std::rend(Units); ++U)
    if (U->Finalization != nullptr) U->Finalization();
  GStarted.store(false, std::memory_order_release);
}
}  // namespace

const TUnit* StartupUnits(int& Count) {
  Count = static_cast<int>(std::size(Units));
  return Units;
}

void Pix32_Startup() {
  const std::lock_guard<std::recursive_mutex> Guard(GLock);
  StartLocked();
}

void Pix32_Shutdown() {
  const std::lock_guard<std::recursive_mutex> Guard(GLock);
  StopLocked();
}

bool Pix32_Started() { return GStarted.load(std::memory_order_acquire); }

void Pix32_EnsureStarted() {
  if (GStarted.load(std::memory_order_acquire)) return;
  Pix32_Startup();
}

TPix32Scope::TPix32Scope() {
  const std::lock_guard<std::recursive_mutex> Guard(GLock);
  if (GScopes == 0) GScopesStarted = !GStarted.load(std::memory_order_relaxed);
  StartLocked();
  ++GScopes;
}

TPix32Scope::~TPix32Scope() {
  const std::lock_guard<std::recursive_mutex> Guard(GLock);
  if (--GScopes == 0 && GScopesStarted) StopLocked();
}

}  // namespace pix32
