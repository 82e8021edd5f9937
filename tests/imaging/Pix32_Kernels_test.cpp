#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Pix32_Kernels.h"
#include "Pix32_Resamplers.h"

namespace pix32 {
namespace {

TEST(Kernels, RegisteredInOrder) {
  ASSERT_NE(KernelClassList(), nullptr);
  std::vector<std::string> Names;
  for (int I = 0; I < KernelClassList()->Count(); ++I) Names.push_back((*KernelClassList())[I].Name);
  EXPECT_EQ(Names, (std::vector<std::string>{
                       "TBoxKernel", "TLinearKernel", "TCosineKernel", "TSplineKernel",
                       "TCubicKernel", "TMitchellKernel", "TLanczosKernel", "TGaussianKernel",
                       "TBlackmanKernel", "THannKernel", "THammingKernel", "THermiteKernel"}));
}

// The shape of each kernel: zero from its width on, symmetric, and for the interpolating
// ones 1 at 0 and 0 at the other whole numbers. The piecewise cubics and the triangle also
// sum to 1 over any set of whole-number shifts, so a flat picture stays flat.
TEST(Kernels, Shapes) {
  const struct {
    const char* Name;
    bool Interpolating, PartitionOfUnity;
  } Cases[] = {{"TLinearKernel", true, true},   {"TCosineKernel", true, true},
               {"TSplineKernel", false, true},  {"TCubicKernel", true, true},
               {"TMitchellKernel", false, true}, {"TLanczosKernel", true, false},
               {"TGaussianKernel", false, false}, {"TBlackmanKernel", true, false},
               {"THannKernel", true, false},    {"THammingKernel", true, false},
               {"THermiteKernel", true, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TCustomKernelClass* Class = KernelClassList()->Find(C.Name);
    ASSERT_NE(Class, nullptr);
    std::unique_ptr<TCustomKernel> K(Class->Create());
    const float W = K->GetWidth();
    EXPECT_EQ(K->Filter(W), 0.0f);
    EXPECT_EQ(K->Filter(-W), 0.0f);
    EXPECT_EQ(K->Filter(W + 0.5f), 0.0f);
    for (float X = 0.05f; X < W; X += 0.1f) EXPECT_FLOAT_EQ(K->Filter(X), K->Filter(-X)) << X;
    if (C.Interpolating) {
      EXPECT_NEAR(K->Filter(0), 1.0f, 1e-6f);
      for (int I = 1; I < W; ++I) EXPECT_NEAR(K->Filter(float(I)), 0.0f, 1e-6f) << I;
    }
    if (C.PartitionOfUnity)
      for (float X = 0; X < 1; X += 0.125f) {
        double Sum = 0;
        for (int I = -4; I <= 4; ++I) Sum += K->Filter(X + float(I));
        EXPECT_NEAR(Sum, 1.0, 1e-5) << X;
      }
  }
  // Spot values of the formulas.
  EXPECT_NEAR(TSplineKernel().Filter(0), 2.0f / 3, 1e-6f);
  EXPECT_NEAR(TMitchellKernel().Filter(0), 8.0f / 9, 1e-6f);
  EXPECT_NEAR(TCubicKernel().Filter(0.5f), 0.5625f, 1e-6f);
  EXPECT_NEAR(TCubicKernel().Filter(1.5f), -0.0625f, 1e-6f);
  EXPECT_NEAR(TGaussianKernel().Filter(0.5f), std::exp(-0.5f), 1e-6f);
  EXPECT_NEAR(THermiteKernel().Filter(0.5f), 0.5f, 1e-6f);
}

}  // namespace
}  // namespace pix32
