// The kernels a kernel resampler can be given by name, besides the box and the triangle.
//
// Widths are half-widths: Filter is 0 for |x| >= GetWidth (the reach the mapping tables use).
// Each formula below is evaluated in double precision and rounded once to single. A kernel's
// parameters are published properties (Properties, GetProperty, SetProperty): the setter
// keeps a value inside the property's range, ignores a value that is not a number, and tells
// the kernel's observer when the value changes. AssignTo copies them by name.
//
// sinc(x) = sin(pi x) / (pi x), sinc(0) = 1.
//
// | Kernel            | Filter(x)                                         | Parameters (default, range)      | GetWidth
// |
// |-------------------|---------------------------------------------------|----------------------------------|---------------------|
// | TCosineKernel     | (1 + cos(pi x)) / 2                               | none                             | 1 | |
// TSplineKernel     | 2/3 - x^2 + |x|^3/2 on |x| < 1; (2 - |x|)^3 / 6   | none                             | 2 | |
// TCubicKernel      | (a+2)|x|^3 - (a+3)x^2 + 1 on |x| < 1;             | Coeff = a (-0.5, -2 .. 0);       | 2 | | |
// a|x|^3 - 5a x^2 + 8a|x| - 4a on 1 <= |x| < 2      | -0.5 is Catmull-Rom              |                     | |
// TMitchellKernel   | the two-parameter cubic family, see Filter        | B (1/3, 0 .. 1), C (1/3, 0 .. 1) | 2 | |
// TAlbrechtKernel   | sinc(x) w(x / Width), w the minimum four-term     | Width (3, 1 .. 16)               | Width | |
// | cosine sum 0.35875, 0.48829, 0.14128, 0.01168     |                                  |                     | |
// TLanczosKernel    | sinc(x) sinc(x / Width)                           | Width (3, 1 .. 16)               | Width | |
// TGaussianKernel   | exp(-x^2 / (2 Sigma^2)), 0 where it falls below   | Sigma (0.5, 0.1 .. 8)            | Sigma
// sqrt(2 ln 1000)| |                   | 1/1000 of its peak                                | |                     | |
// TBlackmanKernel   | sinc(x) (0.42 + 0.5 cos(pi x/W) + 0.08 cos(2 pi x/W)) | Width = W (3, 1 .. 16)      | Width | |
// THannKernel       | sinc(x) (0.5 + 0.5 cos(pi x / W))                 | Width = W (3, 1 .. 16)           | Width | |
// THammingKernel    | sinc(x) (0.54 + 0.46 cos(pi x / W))               | Width = W (3, 1 .. 16)           | Width | |
// TSinshKernel      | c sin(pi x) / sinh(c pi x), 1 at 0                | Width (3, 1 .. 16),              | Width | |
// |                                                   | Coeff = c (0.5, 0.01 .. 4)       |                     | |
// THermiteKernel    | the Kochanek-Bartels segment, see Filter          | Bias (0, -1 .. 1),               | 1 | | | |
// Tension (0, -1 .. 1)             |                     |
//
// RequiresClamp is true exactly when the kernel, with its current parameters, has negative
// lobes: every windowed sinc and the sinsh kernel wider than 1, the cubic with Coeff other
// than 0, Mitchell with C above 0, and a Hermite segment that dips below 0.
#pragma once

#include "Pix32_Config.h"

#include <array>
#include <span>

#include "Pix32_Resamplers.h"

namespace PIX32_API pix32 {

// A kernel with up to two published numbers, kept inside their ranges.
class TParametricKernel : public TCustomKernel {
 public:
  std::span<const TKernelProperty> Properties() const override { return FProperties; }
  float GetProperty(size_t Index) const override { return FValues.at(Index); }
  void SetProperty(size_t Index, float Value) override;

 protected:
  explicit TParametricKernel(std::span<const TKernelProperty> Properties);
  std::span<const TKernelProperty> FProperties;
  std::array<float, 2> FValues{};
};

#define PIX32_KERNEL_CLASS_BODY(Name)                      \
 public:                                                   \
  const char* ClassName() const override { return #Name; } \
  static TCustomKernelClass ClassRef();                    \
  float Filter(float Value) const override

// (1 + cos(pi x)) / 2 on |x| < 1.
class TCosineKernel : public TCustomKernel {
  PIX32_KERNEL_CLASS_BODY(TCosineKernel);
  float GetWidth() const override { return 1; }
};

// The cubic B-spline: smooth, positive, and blurring.
class TSplineKernel : public TCustomKernel {
  PIX32_KERNEL_CLASS_BODY(TSplineKernel);
  float GetWidth() const override { return 2; }
};

// The interpolating cubic convolution with parameter a = Coeff (Catmull-Rom at -1/2).
class TCubicKernel : public TParametricKernel {
  PIX32_KERNEL_CLASS_BODY(TCubicKernel);
  TCubicKernel();
  float GetWidth() const override { return 2; }
  bool RequiresClamp() const override { return Coeff() != 0; }
  float Coeff() const { return FValues[0]; }
  void SetCoeff(float Value) { SetProperty(0, Value); }
};

// The cubic family of B and C (B = 1, C = 0 is the B-spline, B = 0, C = 1/2 Catmull-Rom):
//   |x| < 1:      ((12 - 9B - 6C)|x|^3 + (-18 + 12B + 6C)x^2 + (6 - 2B)) / 6
//   1 <= |x| < 2: ((-B - 6C)|x|^3 + (6B + 30C)x^2 + (-12B - 48C)|x| + (8B + 24C)) / 6
class TMitchellKernel : public TParametricKernel {
  PIX32_KERNEL_CLASS_BODY(TMitchellKernel);
  TMitchellKernel();
  float GetWidth() const override { return 2; }
  bool RequiresClamp() const override { return C() > 0; }
  float B() const { return FValues[0]; }
  void SetB(float Value) { SetProperty(0, Value); }
  float C() const { return FValues[1]; }
  void SetC(float Value) { SetProperty(1, Value); }
};

// sinc(x) times a window of half-width Width that is 1 at 0; 0 from Width on.
class TWindowedSincKernel : public TParametricKernel {
 public:
  float Filter(float Value) const override;
  float GetWidth() const override { return Width(); }
  bool RequiresClamp() const override { return Width() > 1; }
  float Width() const { return FValues[0]; }
  void SetWidth(float Value) { SetProperty(0, Value); }

 protected:
  TWindowedSincKernel();
  // The window at T = |x| / Width, 0 <= T < 1.
  virtual double Window(double T) const = 0;
};

#define PIX32_WINDOWED_SINC_CLASS(Name)                      \
  class Name : public TWindowedSincKernel {                  \
   public:                                                   \
    const char* ClassName() const override { return #Name; } \
    static TCustomKernelClass ClassRef();                    \
                                                             \
   protected:                                                \
    double Window(double T) const override;                  \
  }

// Window: the minimum four-term cosine sum, sum of a_k cos(k pi T), a = 0.35875, 0.48829,
// 0.14128, 0.01168.
PIX32_WINDOWED_SINC_CLASS(TAlbrechtKernel);
// Window: sinc(T).
PIX32_WINDOWED_SINC_CLASS(TLanczosKernel);
// Window: 0.42 + 0.5 cos(pi T) + 0.08 cos(2 pi T).
PIX32_WINDOWED_SINC_CLASS(TBlackmanKernel);
// Window: 0.5 + 0.5 cos(pi T).
PIX32_WINDOWED_SINC_CLASS(THannKernel);
// Window: 0.54 + 0.46 cos(pi T).
PIX32_WINDOWED_SINC_CLASS(THammingKernel);
#undef PIX32_WINDOWED_SINC_CLASS

// exp(-x^2 / (2 Sigma^2)) while that is at least 1/1000: up to |x| < Sigma sqrt(2 ln 1000).
class TGaussianKernel : public TParametricKernel {
  PIX32_KERNEL_CLASS_BODY(TGaussianKernel);
  TGaussianKernel();
  float GetWidth() const override;
  float Sigma() const { return FValues[0]; }
  void SetSigma(float Value) { SetProperty(0, Value); }
};

// Coeff sin(pi x) / sinh(Coeff pi x) on |x| < Width, 1 at 0: a sinc whose lobes die off
// exponentially.
class TSinshKernel : public TParametricKernel {
  PIX32_KERNEL_CLASS_BODY(TSinshKernel);
  TSinshKernel();
  float GetWidth() const override { return Width(); }
  bool RequiresClamp() const override { return Width() > 1; }
  float Width() const { return FValues[0]; }
  void SetWidth(float Value) { SetProperty(0, Value); }
  float Coeff() const { return FValues[1]; }
  void SetCoeff(float Value) { SetProperty(1, Value); }
};

// The weight of one sample in the Kochanek-Bartels curve through its neighbours, with
// continuity 0, taken over the one segment on each side of the sample (|x| < 1). With
// h00 = 2s^3 - 3s^2 + 1, h10 = s^3 - 2s^2 + s, h01 = -2s^3 + 3s^2, h11 = s^3 - s^2 and the
// tangent shares P = (1 - Tension)(1 + Bias) / 2, Q = (1 - Tension)(1 - Bias) / 2:
//   0 <= x < 1:  h00(x) + (P - Q) h10(x) - P h11(x)        (the sample starts the segment)
//   -1 < x < 0:  h01(s) + Q h10(s) + (P - Q) h11(s), s = 1 + x  (the sample ends it)
// Tension 1 gives the smooth step 2|x|^3 - 3x^2 + 1; Tension 0, Bias 0 the Catmull-Rom tangents
// without the neighbours' own terms, so the weights of a cluster do not add up to 1 by
// themselves (the mapping table corrects the sum). A Bias other than 0 makes it lopsided.
class THermiteKernel : public TParametricKernel {
  PIX32_KERNEL_CLASS_BODY(THermiteKernel);
  THermiteKernel();
  float GetWidth() const override { return 1; }
  bool RequiresClamp() const override;
  float Bias() const { return FValues[0]; }
  void SetBias(float Value) { SetProperty(0, Value); }
  float Tension() const { return FValues[1]; }
  void SetTension(float Value) { SetProperty(1, Value); }
};

#undef PIX32_KERNEL_CLASS_BODY

}  // namespace pix32
