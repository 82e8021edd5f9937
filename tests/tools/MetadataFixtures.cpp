#include "MetadataFixtures.h"

#include <lcms2.h>

namespace pix32test {

namespace {

// A profile with sRGB's primaries, red on a tone curve of RedGamma and green and blue on
// one of OtherGamma.
std::vector<uint8_t> RgbProfile(double RedGamma, double OtherGamma) {
  const cmsCIExyY D65{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE Primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* Red = cmsBuildGamma(nullptr, RedGamma);
  cmsToneCurve* Other = cmsBuildGamma(nullptr, OtherGamma);
  cmsToneCurve* Curves[3] = {Red, Other, Other};
  cmsHPROFILE P = cmsCreateRGBProfile(&D65, &Primaries, Curves);
  cmsUInt32Number Size = 0;
  cmsSaveProfileToMem(P, nullptr, &Size);
  std::vector<uint8_t> Bytes(Size);
  cmsSaveProfileToMem(P, Bytes.data(), &Size);
  cmsCloseProfile(P);
  cmsFreeToneCurve(Red);
  cmsFreeToneCurve(Other);
  return Bytes;
}

}  // namespace

std::vector<uint8_t> LinearRgbProfile() { return RgbProfile(1.0, 1.0); }

std::vector<uint8_t> TintedRgbProfile() { return RgbProfile(1.0, 2.2); }

std::vector<uint8_t> ExifWithOrientation(int Orientation) {
  return {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42,
          0,    8,    0,   0,   0,  // header, directory at 8
          1,    0,                  // one entry
          0x12, 0x01, 3,   0,   1, 0, 0,   0,   uint8_t(Orientation),
          0,    0,    0,        // Orientation, SHORT
          0,    0,    0,   0};  // no next directory
}

}  // namespace pix32test
