// Start-up and shut-down of module Pix32.
#include "Pix32_Bitmap.h"
#include "Pix32_Gamma.h"
#include "graphics/Graphics.h"
#include "Pix32_Units.h"

namespace pix32 {

void Pix32_Initialization() {
  SetGammaTables(1.6);
  ScratchBitmap = new vcl::TBitmap(8, 8);
}

void Pix32_Finalization() {
  delete ScratchBitmap;
  ScratchBitmap = nullptr;
}

}  // namespace pix32
