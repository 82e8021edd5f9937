/*
 * Builds an RGB profile in memory, with one gamma 1.0 curve shared by all three channels.
 */
#include "ColourFixtures.h"

#include <lcms2.h>

namespace pix32test {

std::vector<uint8_t> LinearRgbProfile() {
  const cmsCIExyY D65{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE Primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* Linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* Curves[3] = {Linear, Linear, Linear};
  cmsHPROFILE P = cmsCreateRGBProfile(&D65, &Primaries, Curves);
  cmsUInt32Number Size = 0;
  // Without a buffer this only reports the size needed; the second call fills the bytes.
  cmsSaveProfileToMem(P, nullptr, &Size);
  std::vector<uint8_t> Bytes(Size);
  cmsSaveProfileToMem(P, Bytes.data(), &Size);
  cmsCloseProfile(P);
  cmsFreeToneCurve(Linear);
  return Bytes;
}

}  // namespace pix32test
