/*
 * Checks resampling kernels as plain functions of distance, without resampling a picture. Kernels
 * are created by name through the registered class list, so most cases are table rows: a name,
 * property values to set, and the expected result. The tests build on each other: registration and
 * order first, then general shape, exact values against formulas written out in double precision,
 * and the clamp flag against sampled values. The last test uses concrete kernel types to cover
 * property ranges, change notification and copying between kernels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Pix32_Kernels.h"
#include "Pix32_Resamplers.h"
#include "graphics/SysUtils.h"

namespace pix32 {
namespace {

constexpr double Pi = 3.14159265358979323846;

// The quotient is 0/0 at X = 0, so its limit, 1, is returned there.
double Sinc(double X) { return X == 0 ? 1 : std::sin(Pi * X) / (Pi * X); }

// Gives the caller ownership of a new kernel with default properties, so values set in one case
// can't leak into the next. An unknown name gives an empty pointer.
std::unique_ptr<TCustomKernel> Make(const std::string& Name) {
  const TCustomKernelClass* Class = KernelClassList()->Find(Name);
  return std::unique_ptr<TCustomKernel>(Class != nullptr ? Class->Create() : nullptr);
}

TEST(Kernels, RegisteredInOrder) {
  ASSERT_NE(KernelClassList(), nullptr);
  std::vector<std::string> Names;
  for (int I = 0; I < KernelClassList()->Count(); ++I) Names.push_back((*KernelClassList())[I].Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"TBoxKernel", "TLinearKernel", "TCosineKernel", "TSplineKernel",
                                             "TCubicKernel", "TMitchellKernel", "TAlbrechtKernel", "TLanczosKernel",
                                             "TGaussianKernel", "TBlackmanKernel", "THannKernel", "THammingKernel",
                                             "TSinshKernel", "THermiteKernel"}));
}

// The shape of each kernel with its defaults: zero from its width on, symmetric, for the
// interpolating ones 1 at 0 and 0 at the other whole numbers, and for some a partition of
// unity (a flat picture stays flat without the mapping's correction).
TEST(Kernels, Shapes) {
  const struct {
    const char* Name;
    float Width;
    bool Interpolating, PartitionOfUnity;
  } Cases[] = {{"TLinearKernel", 1, true, true},    {"TCosineKernel", 1, true, true},
               {"TSplineKernel", 2, false, true},   {"TCubicKernel", 2, true, true},
               {"TMitchellKernel", 2, false, true}, {"TAlbrechtKernel", 3, true, false},
               {"TLanczosKernel", 3, true, false},  {"TGaussianKernel", 1.8584577f, false, false},
               {"TBlackmanKernel", 3, true, false}, {"THannKernel", 3, true, false},
               {"THammingKernel", 3, true, false},  {"TSinshKernel", 3, true, false},
               {"THermiteKernel", 1, true, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto K = Make(C.Name);
    ASSERT_NE(K, nullptr);
    const float W = K->GetWidth();
    EXPECT_NEAR(W, C.Width, 1e-5f);
    // The end of the range is exclusive and the zero must be exact. For the Gaussian this tests a
    // real cut: its curve is still 1/1000 of the peak at W. W comes from the kernel, not the
    // table, so rounding in the table can't move the test point.
    EXPECT_EQ(K->Filter(W), 0.0f);
    EXPECT_EQ(K->Filter(-W), 0.0f);
    EXPECT_EQ(K->Filter(W + 0.5f), 0.0f);
    // Comparisons with NaN are false, so a kernel has to treat a distance that isn't provably
    // inside its width as outside.
    EXPECT_EQ(K->Filter(std::nanf("")), 0.0f);
    for (float X = 0.05f; X < W; X += 0.1f) EXPECT_FLOAT_EQ(K->Filter(X), K->Filter(-X)) << X;
    if (C.Interpolating) {
      EXPECT_NEAR(K->Filter(0), 1.0f, 1e-6f);
      // Stops short of W, which was tested exactly above; a kernel of width 1 has no whole number
      // to test here.
      for (int I = 1; I < W; ++I) EXPECT_NEAR(K->Filter(float(I)), 0.0f, 1e-6f) << I;
    }
    if (C.PartitionOfUnity)
      for (float X = 0; X < 1; X += 0.125f) {
        double Sum = 0;
        // The kernels flagged for this reach at most 2, so -4 to 4 takes in every non-zero term.
        // For the linear kernel at X = 0.25, I = 0 gives 0.75 and I = -1 gives 0.25, together 1.
        for (int I = -4; I <= 4; ++I) Sum += K->Filter(X + float(I));
        EXPECT_NEAR(Sum, 1.0, 1e-5) << X;
      }
  }
}

// Each formula against its definition written out, with defaults and with other parameters.
TEST(Kernels, Formulas) {
  // T is the distance divided by the width. The four coefficients add up to 1 at T = 0, which
  // keeps the peak at 1; at T = 1 they leave only 0.00006.
  auto Window4 = [](double T) {
    return 0.35875 + 0.48829 * std::cos(Pi * T) + 0.14128 * std::cos(2 * Pi * T) + 0.01168 * std::cos(3 * Pi * T);
  };
  // The pieces meet at 0 for any A: at X = 1 both give 0, and at X = 2 the outer one gives 8A -
  // 20A + 16A - 4A = 0. At X = 0.5 the inner piece is 0.5 - A / 8, so the expected 0.5625 below
  // means a default Coeff of -0.5.
  auto Cubic = [](double A, double X) {
    X = std::fabs(X);
    return X < 1   ? (A + 2) * X * X * X - (A + 3) * X * X + 1
           : X < 2 ? A * X * X * X - 5 * A * X * X + 8 * A * X - 4 * A
                   : 0;
  };
  const struct {
    const char* Name;
    // Applied on top of the defaults; properties not named keep their default values.
    std::vector<std::pair<const char*, float>> Set;
    double X, Expected;
  } Cases[] = {
      {"TCosineKernel", {}, 0.25, (1 + std::cos(Pi / 4)) / 2},
      {"TSplineKernel", {}, 0, 2.0 / 3},
      {"TSplineKernel", {}, 1.5, 0.125 / 6},
      {"TCubicKernel", {}, 0.5, 0.5625},
      {"TCubicKernel", {}, 1.5, -0.0625},
      {"TCubicKernel", {{"Coeff", -1}}, 0.7, Cubic(-1, 0.7)},
      {"TCubicKernel", {{"Coeff", -0.75f}}, -1.3, Cubic(-0.75, 1.3)},
      {"TMitchellKernel", {}, 0, 8.0 / 9},
      {"TMitchellKernel", {}, 1, 1.0 / 18},
      // B = 1, C = 0 is the cubic B-spline.
      {"TMitchellKernel", {{"B", 1}, {"C", 0}}, 0.4, 2.0 / 3 - 0.16 + 0.032},
      // B = 0, C = 1/2 is Catmull-Rom.
      {"TMitchellKernel", {{"B", 0}, {"C", 0.5f}}, 1.5, -0.0625},
      {"TAlbrechtKernel", {}, 1.25, Sinc(1.25) * Window4(1.25 / 3)},
      {"TAlbrechtKernel", {{"Width", 4}}, 2.5, Sinc(2.5) * Window4(2.5 / 4)},
      {"TLanczosKernel", {}, 0.5, Sinc(0.5) * Sinc(0.5 / 3)},
      {"TLanczosKernel", {{"Width", 2}}, 1.5, Sinc(1.5) * Sinc(0.75)},
      {"TLanczosKernel", {{"Width", 2}}, 2.5, 0},
      {"TGaussianKernel", {}, 0.5, std::exp(-0.5)},
      {"TGaussianKernel", {{"Sigma", 1}}, 1.5, std::exp(-1.125)},
      {"TGaussianKernel", {{"Sigma", 1}}, 3.7, std::exp(-3.7 * 3.7 / 2)},
      {"TGaussianKernel", {{"Sigma", 1}}, 3.72, 0},  // below 1/1000 of the peak
      {"TBlackmanKernel", {}, 1.5, Sinc(1.5) * (0.42 + 0.5 * std::cos(Pi / 2) + 0.08 * std::cos(Pi))},
      {"THannKernel", {{"Width", 5}}, 2.5, Sinc(2.5) * 0.5},
      {"THammingKernel", {}, 1.5, Sinc(1.5) * 0.54},
      {"TSinshKernel", {}, 1.5, 0.5 * std::sin(1.5 * Pi) / std::sinh(0.75 * Pi)},
      {"TSinshKernel", {{"Coeff", 2}, {"Width", 2}}, 0.3, 2 * std::sin(0.3 * Pi) / std::sinh(0.6 * Pi)},
      {"TSinshKernel", {{"Width", 2}}, 2.5, 0},
      // Kochanek-Bartels: Tension 1 is the smooth step, Tension 0 the Catmull-Rom inner piece.
      {"THermiteKernel", {{"Tension", 1}}, 0.5, 0.5},
      {"THermiteKernel", {{"Tension", 1}}, -0.25, 2 * 0.015625 - 3 * 0.0625 + 1},
      {"THermiteKernel", {}, 0.5, 1.5 * 0.125 - 2.5 * 0.25 + 1},
      // Bias 1: P = 1, Q = 0; at x = 0.5 h10 = 0.125, h11 = -0.125; at x = -0.5 (s = 0.5) h01 = 0.5.
      {"THermiteKernel", {{"Bias", 1}}, 0.5, 0.5 + 0.125 + 0.125},
      {"THermiteKernel", {{"Bias", 1}}, -0.5, 0.5 - 0.125},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " at " + std::to_string(C.X));
    const auto K = Make(C.Name);
    ASSERT_NE(K, nullptr);
    for (const auto& [Name, Value] : C.Set) {
      const int At = K->PropertyIndex(Name);
      // An unknown name gives -1, which would turn into a huge index in the size_t conversion
      // below.
      ASSERT_GE(At, 0) << Name;
      K->SetProperty(size_t(At), Value);
    }
    // The kernel works on floats, so a value such as 0.7 is already rounded on the way in; the
    // tolerance is under two float steps just above 1.
    EXPECT_NEAR(K->Filter(float(C.X)), C.Expected, 2e-7);
  }
}

// RequiresClamp follows the parameters: it holds exactly when some value is below 0.
TEST(Kernels, RequiresClampExactlyWithNegativeLobes) {
  const struct {
    const char* Name;
    std::vector<std::pair<const char*, float>> Set;
    // A negative weight can push a weighted sum outside the range of the source values, which is
    // when clamping matters.
    bool Clamps;
  } Cases[] = {
      {"TBoxKernel", {}, false},
      {"TLinearKernel", {}, false},
      {"TCosineKernel", {}, false},
      {"TSplineKernel", {}, false},
      {"TGaussianKernel", {}, false},
      {"TCubicKernel", {}, true},
      {"TCubicKernel", {{"Coeff", 0}}, false},
      {"TMitchellKernel", {}, true},
      {"TMitchellKernel", {{"C", 0}}, false},
      {"TLanczosKernel", {}, true},
      {"TLanczosKernel", {{"Width", 1}}, false},
      {"TAlbrechtKernel", {}, true},
      {"TBlackmanKernel", {}, true},
      {"THannKernel", {}, true},
      {"THammingKernel", {}, true},
      {"TSinshKernel", {}, true},
      {"TSinshKernel", {{"Width", 1}}, false},
      {"THermiteKernel", {}, false},
      // Within its ranges the Hermite segment stays at or above 0: both ends are left with
      // tangents that point inwards.
      {"THermiteKernel", {{"Tension", -1}, {"Bias", 1}}, false},
      {"THermiteKernel", {{"Bias", -1}}, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto K = Make(C.Name);
    for (const auto& [Name, Value] : C.Set) K->SetProperty(size_t(K->PropertyIndex(Name)), Value);
    bool Negative = false;
    // Both sides are scanned because Bias makes the Hermite kernel asymmetric. The step is a power
    // of two, so whole-number widths are walked without rounding drift, and a lobe one unit wide
    // gets 512 samples.
    for (float X = -K->GetWidth(); X < K->GetWidth(); X += 1.0f / 512) Negative = Negative || K->Filter(X) < 0;
    EXPECT_EQ(Negative, C.Clamps) << "the table of cases is wrong";
    EXPECT_EQ(K->RequiresClamp(), C.Clamps);
  }
}

TEST(Kernels, PropertiesKeepTheirRangesNotifyAndCopyByName) {
  // Counts notifications. Declared before the kernel that points to it, it is destroyed after it.
  struct TObserver : TNotifiablePersistent {
    int Changes = 0;
    void Changed() override { ++Changes; }
  } Observer;
  TLanczosKernel L;
  L.SetObserver(&Observer);
  ASSERT_EQ(L.Properties().size(), 1u);
  EXPECT_STREQ(L.Properties()[0].Name, "Width");
  L.SetWidth(4);
  EXPECT_EQ(L.GetWidth(), 4.0f);
  L.SetWidth(4);  // the same value tells nobody
  L.SetWidth(100);
  EXPECT_EQ(L.Width(), 16.0f);
  // NaN fits no range, so it is ignored and the old value stays.
  L.SetWidth(std::nanf(""));
  EXPECT_EQ(L.Width(), 16.0f);
  L.SetWidth(-3);
  EXPECT_EQ(L.Width(), 1.0f);
  // The changes were 3 to 4, 4 to 16 and 16 to 1. Repeating 4, passing NaN and attaching the
  // observer add nothing.
  EXPECT_EQ(Observer.Changes, 3);
  // Width is the only property, at index 0, so 1 is already past the end; the linear kernel has
  // none, so even 0 throws.
  EXPECT_THROW(L.SetProperty(1, 2), vcl::EListError);
  EXPECT_THROW(TLinearKernel().GetProperty(0), vcl::EListError);
  // Names are matched by case.
  EXPECT_EQ(L.PropertyIndex("width"), -1);

  // Sigma decides the Gaussian's reach.
  TGaussianKernel G;
  G.SetSigma(2);
  // The reach is where exp(-x * x / (2 * Sigma * Sigma)) falls to 1/1000, about 7.434 for Sigma 2.
  EXPECT_NEAR(G.GetWidth(), 2 * std::sqrt(2 * std::log(1000.0)), 1e-5);

  // Assign copies the numbers another kernel has under the same names, and only those.
  TSinshKernel S;
  S.SetWidth(5);
  S.SetCoeff(1.5f);
  THannKernel H;
  H.Assign(&S);
  EXPECT_EQ(H.Width(), 5.0f);
  TCubicKernel C;
  // Matching is by name alone, though Coeff shapes the two kernels differently, and the copied
  // value still passes through the target's own range.
  C.Assign(&S);
  EXPECT_EQ(C.Coeff(), 0.0f);  // 1.5 kept inside -2 .. 0
  TMitchellKernel M;
  M.SetB(0.25f);
  TMitchellKernel M2;
  M2.Assign(&M);
  EXPECT_EQ(M2.B(), 0.25f);
  EXPECT_FLOAT_EQ(M2.C(), 1.0f / 3);
  TLinearKernel Plain;
  H.Assign(&Plain);  // nothing to copy
  EXPECT_EQ(H.Width(), 5.0f);
}

}  // namespace
}  // namespace pix32
