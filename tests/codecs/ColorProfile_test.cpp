// Conversion to sRGB under profiles that the tests build with LittleCMS itself: an
// Adobe-RGB-like matrix profile checked against the published matrices, sRGB left alone,
// a linear grey curve, and CMYK with a profile and by the naive rule.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <string>
#include <vector>

#include "ColorProfile.h"
#include "ImageCodec.h"

namespace {

using namespace pix32tool;
using TBytes = std::vector<uint8_t>;

TBytes Saved(cmsHPROFILE P) {
  cmsUInt32Number Size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(P, nullptr, &Size));
  TBytes Bytes(Size);
  EXPECT_TRUE(cmsSaveProfileToMem(P, Bytes.data(), &Size));
  cmsCloseProfile(P);
  return Bytes;
}

constexpr double AdobeGamma = 563.0 / 256;

TBytes AdobeLikeProfile() {
  const cmsCIExyY D65{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE Primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* Gamma = cmsBuildGamma(nullptr, AdobeGamma);
  cmsToneCurve* Curves[3] = {Gamma, Gamma, Gamma};
  const TBytes Bytes = Saved(cmsCreateRGBProfile(&D65, &Primaries, Curves));
  cmsFreeToneCurve(Gamma);
  return Bytes;
}

uint8_t SrgbEncode(double Linear) {
  Linear = std::clamp(Linear, 0.0, 1.0);
  const double V = Linear <= 0.0031308 ? 12.92 * Linear : 1.055 * std::pow(Linear, 1 / 2.4) - 0.055;
  return uint8_t(std::lround(V * 255));
}

// The sRGB form of an Adobe RGB (1998) colour by the published D65 matrices.
uint32_t AdobeToSrgb(uint32_t Bgra) {
  double Lin[3];  // R, G, B
  for (int C = 0; C < 3; ++C) Lin[C] = std::pow(((Bgra >> (16 - 8 * C)) & 0xFF) / 255.0, AdobeGamma);
  const double ToXyz[3][3] = {
      {0.5767309, 0.1855540, 0.1881852}, {0.2973769, 0.6273491, 0.0752741}, {0.0270343, 0.0706872, 0.9911085}};
  const double ToSrgb[3][3] = {
      {3.2404542, -1.5371385, -0.4985314}, {-0.9692660, 1.8760108, 0.0415560}, {0.0556434, -0.2040259, 1.0572252}};
  double Xyz[3], Out[3];
  for (int I = 0; I < 3; ++I) Xyz[I] = ToXyz[I][0] * Lin[0] + ToXyz[I][1] * Lin[1] + ToXyz[I][2] * Lin[2];
  for (int I = 0; I < 3; ++I) Out[I] = ToSrgb[I][0] * Xyz[0] + ToSrgb[I][1] * Xyz[1] + ToSrgb[I][2] * Xyz[2];
  return (Bgra & 0xFF000000u) | uint32_t(SrgbEncode(Out[0])) << 16 | uint32_t(SrgbEncode(Out[1])) << 8 |
         SrgbEncode(Out[2]);
}

int MaxChannelDifference(uint32_t A, uint32_t B) {
  int Max = 0;
  for (int S = 0; S < 32; S += 8) Max = std::max(Max, std::abs(int((A >> S) & 0xFF) - int((B >> S) & 0xFF)));
  return Max;
}

TEST(ColorProfile, AdobeLikeRgbConvertsAsThePublishedMatricesSayAndKeepsAlpha) {
  const TBytes Icc = AdobeLikeProfile();
  TSrgbConverter C = TSrgbConverter::FromProfile(Icc.data(), Icc.size());
  EXPECT_FALSE(C.Identity());
  // B, G, R, A: saturated and middle colours in the sRGB gamut, with alpha of every kind.
  std::vector<uint32_t> Row = {0xFF0000FFu, 0x80808080u, 0x00326496u, 0x10C86432u, 0xFF4080C0u,
                               0x7F1E5AB4u, 0xFFFFFFFFu, 0xFF000000u, 0x01A0B0C0u};
  const std::vector<uint32_t> In = Row;
  C.ConvertRow(Row.data(), Row.size());
  for (size_t I = 0; I < Row.size(); ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Row[I] >> 24, In[I] >> 24);
    EXPECT_LE(MaxChannelDifference(Row[I], AdobeToSrgb(In[I])), 1) << std::hex << Row[I] << " " << AdobeToSrgb(In[I]);
  }
  // Adobe RGB's green lies outside sRGB: the mid green of both spaces differs clearly.
  EXPECT_GT(MaxChannelDifference(Row[5], In[5]), 10);
}

TEST(ColorProfile, AnSrgbProfileLeavesThePixelsAlone) {
  const TBytes Icc = Saved(cmsCreate_sRGBProfile());
  TSrgbConverter C = TSrgbConverter::FromProfile(Icc.data(), Icc.size());
  EXPECT_TRUE(C.Identity());
  std::vector<uint32_t> Row = {0x12345678u, 0xFF0080FFu};
  const std::vector<uint32_t> In = Row;
  C.ConvertRow(Row.data(), Row.size());
  EXPECT_EQ(Row, In);
}

TEST(ColorProfile, LinearGreyBecomesSrgbGrey) {
  cmsToneCurve* Linear = cmsBuildGamma(nullptr, 1.0);
  const TBytes Icc = Saved(cmsCreateGrayProfile(cmsD50_xyY(), Linear));
  cmsFreeToneCurve(Linear);
  TSrgbConverter C = TSrgbConverter::FromProfile(Icc.data(), Icc.size());
  std::vector<uint32_t> Row = {0xFF000000u, 0x80808080u, 0xFFFFFFFFu, 0x40404040u};
  C.ConvertRow(Row.data(), Row.size());
  // Linear 128/255 is sRGB 188; 64/255 is 137.
  const uint32_t Expected[] = {0xFF000000u, 0x80BCBCBCu, 0xFFFFFFFFu, 0x40898989u};
  for (size_t I = 0; I < Row.size(); ++I) EXPECT_LE(MaxChannelDifference(Row[I], Expected[I]), 1) << std::hex << Row[I];
}

// C, M, Y, K bytes of one pixel as libjpeg gives them.
uint32_t Cmyk(uint32_t C, uint32_t M, uint32_t Y, uint32_t K) { return K << 24 | Y << 16 | M << 8 | C; }

// The naive rule and then red and blue swapped: a profile that tells itself apart from the
// naive rule on coloured inks. Built as an output profile whose AToB0 table holds Lab.
TBytes SwappedCmykProfile() {
  cmsHPROFILE P = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(P, 4.3);
  cmsSetDeviceClass(P, cmsSigOutputClass);
  cmsSetColorSpace(P, cmsSigCmykData);
  cmsSetPCS(P, cmsSigLabData);
  cmsHPROFILE Srgb = cmsCreate_sRGBProfile(), Lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM ToLab = cmsCreateTransform(Srgb, TYPE_RGB_DBL, Lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  cmsPipeline* Table = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* Clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(
      Clut,
      [](const cmsUInt16Number In[], cmsUInt16Number Out[], void* Cargo) -> cmsInt32Number {
        const double White = 1 - In[3] / 65535.0;
        const double Rgb[3] = {(1 - In[2] / 65535.0) * White, (1 - In[1] / 65535.0) * White,
                               (1 - In[0] / 65535.0) * White};
        cmsCIELab L;
        cmsDoTransform(static_cast<cmsHTRANSFORM>(Cargo), Rgb, &L, 1);
        cmsFloat2LabEncoded(Out, &L);
        return TRUE;
      },
      ToLab, 0);
  // A lutAtoBType table: curves, the grid, curves (identity curves where nothing is needed).
  cmsPipelineInsertStage(Table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(Table, cmsAT_END, Clut);
  cmsPipelineInsertStage(Table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(P, cmsSigAToB0Tag, Table);
  cmsWriteTag(P, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  const TBytes Bytes = Saved(P);
  cmsPipelineFree(Table);
  cmsDeleteTransform(ToLab);
  cmsCloseProfile(Srgb);
  cmsCloseProfile(Lab);
  return Bytes;
}

TEST(ColorProfile, CmykGoesThroughItsProfileOrTheNaiveRule) {
  // Cyan, magenta, yellow, black, paper, a mixed ink.
  const std::vector<uint32_t> Inks = {Cmyk(255, 0, 0, 0), Cmyk(0, 255, 0, 0), Cmyk(0, 0, 255, 0),
                                      Cmyk(0, 0, 0, 255), Cmyk(0, 0, 0, 0),   Cmyk(40, 120, 200, 30)};
  // A, R, G, B from the high byte down: (255 - ink) * (255 - K) / 255, rounded.
  const std::vector<uint32_t> Naive = {0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u, 0xFF000000u, 0xFFFFFFFFu, 0xFFBE7731u};
  const TBytes Icc = SwappedCmykProfile();
  for (const bool Inverted : {false, true})
    for (const bool WithProfile : {false, true}) {
      SCOPED_TRACE(std::string(Inverted ? "inverted" : "plain") + (WithProfile ? " with profile" : " naive"));
      TSrgbConverter C = WithProfile ? TSrgbConverter::FromCmyk(Icc.data(), Icc.size(), Inverted)
                                     : TSrgbConverter::FromCmyk(nullptr, 0, Inverted);
      EXPECT_EQ(C.Naive(), !WithProfile);
      std::vector<uint32_t> Row = Inks;
      if (Inverted)
        for (uint32_t& P : Row) P = ~P;
      C.ConvertRow(Row.data(), Row.size());
      for (size_t I = 0; I < Row.size(); ++I) {
        uint32_t Expected = Naive[I];
        if (WithProfile) SwapRedBlueRow(&Expected, 1);
        EXPECT_LE(MaxChannelDifference(Row[I], Expected), WithProfile ? 2 : 0)
            << I << ": " << std::hex << Row[I] << " " << Expected;
      }
    }
}

TEST(ColorProfile, ProfilesThatCannotServeAreRefusedInWords) {
  const TBytes Rgb = AdobeLikeProfile(), Cmyk = SwappedCmykProfile();
  TBytes Garbage = Rgb;
  Garbage.resize(60);
  const auto Refused = [](auto Make, const char* Words) {
    try {
      Make();
      ADD_FAILURE() << "accepted";
    } catch (const EImageError& E) {
      EXPECT_NE(std::string(E.what()).find(Words), std::string::npos) << E.what();
    }
  };
  Refused([&] { TSrgbConverter::FromProfile(Garbage.data(), Garbage.size()); }, "cannot be read");
  Refused([&] { TSrgbConverter::FromProfile(Cmyk.data(), Cmyk.size()); }, "neither RGB nor grey");
  Refused([&] { TSrgbConverter::FromCmyk(Rgb.data(), Rgb.size(), false); }, "not for CMYK");
}

}  // namespace
