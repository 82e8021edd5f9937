#include "Pix32_Gamma.h"

#include <cmath>

namespace pix32 {

double GammaValue = 0;
uint8_t GammaEncodeTable[256];
uint8_t GammaDecodeTable[256];

void SetGammaTables(double Gamma) {
  GammaValue = Gamma;
  // The encode exponent is rounded to double before use; everything after that is in long
  // double (80-bit on x86). i / 255 is formed as i times 1/255, which can differ from the
  // quotient in the last place; the table values depend on it.
  const double Exponent = 1.0 / Gamma;
  const long double Inv255 = 1.0L / 255.0L;
  for (int I = 0; I < 256; ++I) {
    const long double X = static_cast<long double>(I) * Inv255;
    const long double Encoded = 255.0L * std::pow(X, static_cast<long double>(Exponent));
    const long double Decoded = 255.0L * std::pow(X, static_cast<long double>(Gamma));
    GammaEncodeTable[I] = static_cast<uint8_t>(std::nearbyint(Encoded));
    GammaDecodeTable[I] = static_cast<uint8_t>(std::nearbyint(Decoded));
  }
}

}  // namespace pix32
