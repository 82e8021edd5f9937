/*
 * Drives the start-up and shut-down of the library's modules from one constant table.
 * Pix32_Startup walks it forwards and Pix32_Shutdown backwards, skipping null entries, and
 * GStarted makes a repeated call of either do nothing.
 */
#include "Pix32_Startup.h"

#include <iterator>

#include "Pix32_Backends_VCL.h"
#include "Pix32_Bindings.h"
#include "Pix32_Blend.h"
#include "Pix32_BlendASM.h"
#include "Pix32_Gamma.h"
#include "Pix32_LowLevel.h"
#include "Pix32_Math.h"
#include "Pix32_Resamplers.h"
#include "Pix32_System.h"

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
    {"Pix32_BlendSSE2", Pix32_BlendSSE2_Initialization, nullptr},
#endif
    {"Pix32_Blend", Pix32_Blend_Initialization, Pix32_Blend_Finalization},
    {"Pix32_Resamplers", Pix32_Resamplers_Initialization, Pix32_Resamplers_Finalization},
    {"Pix32_Backends_VCL", Pix32_Backends_VCL_Initialization, nullptr},
    {"Pix32", Pix32_Initialization, Pix32_Finalization},
};

// Set after the last initialization and cleared after the last finalization, so Pix32_Started
// still answers false while units are starting and true while they are finalizing.
bool GStarted = false;
}  // namespace

// The count follows the build: 11 rows with PIX32_X86_SIMD, 9 without.
const TUnit* StartupUnits(int& Count) {
  Count = static_cast<int>(std::size(Units));
  return Units;
}

void Pix32_Startup() {
  if (GStarted) return;
  for (const TUnit& U : Units)
    if (U.Initialization != nullptr) U.Initialization();
  GStarted = true;
}

void Pix32_Shutdown() {
  if (!GStarted) return;
  // Backwards, so a unit is finalized before those it was started after: Pix32 goes first and
  // Pix32_Bindings last.
  for (auto U = std::rbegin(Units); U != std::rend(Units); ++U)
    if (U->Finalization != nullptr) U->Finalization();
  GStarted = false;
}

bool Pix32_Started() { return GStarted; }

}  // namespace pix32
