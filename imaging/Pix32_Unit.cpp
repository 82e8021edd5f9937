// Start-up and shut-down of module Pix32.
#include "Pix32_Gamma.h"

namespace pix32 {

void Pix32_Initialization() { SetGammaTables(1.6); }

void Pix32_Finalization() {}

}  // namespace pix32
