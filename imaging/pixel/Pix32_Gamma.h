// The gamma tables of the library and the start-up of module Pix32, which builds them.
#pragma once

#include "Pix32_Config.h"

#include <cstdint>

namespace PIX32_API pix32 {

// The gamma the tables were last built for.
extern double GammaValue;
// Encode: round(255 * (i / 255) ^ (1 / Gamma)); decode: round(255 * (i / 255) ^ Gamma).
extern uint8_t GammaEncodeTable[256];
extern uint8_t GammaDecodeTable[256];

// Rebuilds both tables for Gamma (> 0), in extended precision with ties to even. Start-up
// builds them for 1.6. They are rewritten in place without a lock, and the linear resampler's
// transparent edge reads them: call it only while no other thread draws.
void SetGammaTables(double Gamma);

}  // namespace pix32
