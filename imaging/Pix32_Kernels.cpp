/*
 * Turns the distance from a kernel's centre into a weight and supplies the records by which the
 * kernels are created by name. Each Filter folds the sign away first, so the weights are even in
 * Value, then works in double and narrows to float at the end. Beyond the half-width 0 comes from
 * an explicit test, because the formulas do not stay at 0 there. No state is kept between calls.
 */
#include "Pix32_Kernels.h"

#include <cmath>

namespace pix32 {

namespace {

constexpr double Pi = 3.14159265358979323846;

double Sinc(double X) {
  // The quotient would be 0 / 0 at the centre, where the limit is 1.
  if (X == 0) return 1;
  const double P = Pi * X;
  return std::sin(P) / P;
}

// sinc(x) times a cosine window w(x) = A0 + A1 cos(pi x / W) + A2 cos(2 pi x / W) on |x| < W.
float WindowedSinc(float Value, double W, double A0, double A1, double A2) {
  const double X = std::fabs(double(Value));
  if (X >= W) return 0;
  const double T = Pi * X / W;
  return float(Sinc(X) * (A0 + A1 * std::cos(T) + A2 * std::cos(2 * T)));
}

template <class T>
TCustomKernel* CreateKernel() {
  return new T();
}

}  // namespace

// Stringizing Name gives the record the same text that ClassName returns, so a kernel can be
// looked up by the name it reports.
#define PIX32_KERNEL_CLASSREF(Name) \
  TCustomKernelClass Name::ClassRef() { return {#Name, &CreateKernel<Name>}; }
PIX32_KERNEL_CLASSREF(TCosineKernel)
PIX32_KERNEL_CLASSREF(TSplineKernel)
PIX32_KERNEL_CLASSREF(TCubicKernel)
PIX32_KERNEL_CLASSREF(TMitchellKernel)
PIX32_KERNEL_CLASSREF(TLanczosKernel)
PIX32_KERNEL_CLASSREF(TGaussianKernel)
PIX32_KERNEL_CLASSREF(TBlackmanKernel)
PIX32_KERNEL_CLASSREF(THannKernel)
PIX32_KERNEL_CLASSREF(THammingKernel)
PIX32_KERNEL_CLASSREF(THermiteKernel)
#undef PIX32_KERNEL_CLASSREF

float TCosineKernel::Filter(float Value) const {
  const double X = std::fabs(double(Value));
  return X < 1 ? float((1 + std::cos(Pi * X)) / 2) : 0.0f;
}

float TSplineKernel::Filter(float Value) const {
  const double X = std::fabs(double(Value));
  if (X < 1) return float(2.0 / 3 - X * X + X * X * X / 2);
  if (X < 2) return float((2 - X) * (2 - X) * (2 - X) / 6);
  return 0;
}

float TCubicKernel::Filter(float Value) const {
  const double A = -0.5, X = std::fabs(double(Value));
  if (X < 1) return float(((A + 2) * X - (A + 3)) * X * X + 1);
  if (X < 2) return float(((A * X - 5 * A) * X + 8 * A) * X - 4 * A);
  return 0;
}

float TMitchellKernel::Filter(float Value) const {
  const double B = 1.0 / 3, C = 1.0 / 3, X = std::fabs(double(Value));
  // The two pieces meet at X = 1, where both give 1/18. At 0 the value is 8/9, so even a sample
  // exactly on a pixel mixes in its neighbours: 8/9 + 2 * 1/18 = 1.
  if (X < 1)
    return float(((12 - 9 * B - 6 * C) * X * X * X + (-18 + 12 * B + 6 * C) * X * X +
                  (6 - 2 * B)) / 6);
  if (X < 2)
    return float(((-B - 6 * C) * X * X * X + (6 * B + 30 * C) * X * X +
                  (-12 * B - 48 * C) * X + (8 * B + 24 * C)) / 6);
  return 0;
}

float TLanczosKernel::Filter(float Value) const {
  const double X = std::fabs(double(Value));
  return X < 3 ? float(Sinc(X) * Sinc(X / 3)) : 0.0f;
}

float TGaussianKernel::Filter(float Value) const {
  const double X = std::fabs(double(Value));
  return X < 2 ? float(std::exp(-2 * X * X)) : 0.0f;
}

float TBlackmanKernel::Filter(float Value) const {
  // The window is 1 at the centre and 0.42 - 0.5 + 0.08 = 0 at the edge.
  return WindowedSinc(Value, 3, 0.42, 0.5, 0.08);
}

float THannKernel::Filter(float Value) const { return WindowedSinc(Value, 3, 0.5, 0.5, 0); }

float THammingKernel::Filter(float Value) const {
  return WindowedSinc(Value, 3, 0.54, 0.46, 0);
}

float THermiteKernel::Filter(float Value) const {
  const double X = std::fabs(double(Value));
  return X < 1 ? float((2 * X - 3) * X * X + 1) : 0.0f;
}

}  // namespace pix32
