/*
 * Computes the weight of a sample from its distance for a family of resampling kernels, and keeps
 * their adjustable numbers in range. A constant table per parametric kernel seeds FValues in the
 * TParametricKernel constructor; SetProperty later clamps against the same table and reports a
 * real change through Changed. Filter reads the values at call time, so a new one takes effect at
 * once. The windowed sincs share a single Filter, which does the cutoff and asks the subclass for
 * the window alone.
 */
#include "Pix32_Kernels.h"

#include <algorithm>
#include <cmath>

namespace pix32 {

namespace {

constexpr double Pi = 3.14159265358979323846;

double Sinc(double X) {
  if (X == 0) return 1;
  const double P = Pi * X;
  return std::sin(P) / P;
}

template <class T>
TCustomKernel* CreateKernel() {
  return new T();
}

// Entries read name, default, minimum, maximum. An entry's position is the index its accessor uses
// in FValues: for TSinshKernel, Width must stay at 0 and Coeff at 1.
constexpr TKernelProperty CubicProperties[] = {{"Coeff", -0.5f, -2.0f, 0.0f}};
constexpr TKernelProperty MitchellProperties[] = {{"B", 1.0f / 3, 0.0f, 1.0f}, {"C", 1.0f / 3, 0.0f, 1.0f}};
constexpr TKernelProperty WindowedSincProperties[] = {{"Width", 3.0f, 1.0f, 16.0f}};
constexpr TKernelProperty GaussianProperties[] = {{"Sigma", 0.5f, 0.1f, 8.0f}};
constexpr TKernelProperty SinshProperties[] = {{"Width", 3.0f, 1.0f, 16.0f}, {"Coeff", 0.5f, 0.01f, 4.0f}};
constexpr TKernelProperty HermiteProperties[] = {{"Bias", 0.0f, -1.0f, 1.0f}, {"Tension", 0.0f, -1.0f, 1.0f}};

}  // namespace

// ---------------------------------------------------------------------------------------
// Published numbers

TParametricKernel::TParametricKernel(std::span<const TKernelProperty> Properties) : FProperties(Properties) {
  // at throws if a table lists more numbers than the two that FValues holds.
  for (size_t I = 0; I < Properties.size(); ++I) FValues.at(I) = Properties[I].Default;
}

void TParametricKernel::SetProperty(size_t Index, float Value) {
  if (Index >= FProperties.size()) {
    TCustomKernel::SetProperty(Index, Value);  // raises the list error
    return;
  }
  // NaN would pass through std::clamp and differ from the stored value, so it would be kept.
  if (std::isnan(Value)) return;
  Value = std::clamp(Value, FProperties[Index].Min, FProperties[Index].Max);
  // Compared after clamping: with Coeff of TCubicKernel already at 0, setting 3 clamps to 0 and
  // notifies nobody.
  if (Value == FValues[Index]) return;
  FValues[Index] = Value;
  Changed();
}

#define PIX32_KERNEL_CLASSREF(Name) \
  TCustomKernelClass Name::ClassRef() { return {#Name, &CreateKernel<Name>}; }
PIX32_KERNEL_CLASSREF(TCosineKernel)
PIX32_KERNEL_CLASSREF(TSplineKernel)
PIX32_KERNEL_CLASSREF(TCubicKernel)
PIX32_KERNEL_CLASSREF(TMitchellKernel)
PIX32_KERNEL_CLASSREF(TAlbrechtKernel)
PIX32_KERNEL_CLASSREF(TLanczosKernel)
PIX32_KERNEL_CLASSREF(TGaussianKernel)
PIX32_KERNEL_CLASSREF(TBlackmanKernel)
PIX32_KERNEL_CLASSREF(THannKernel)
PIX32_KERNEL_CLASSREF(THammingKernel)
PIX32_KERNEL_CLASSREF(TSinshKernel)
PIX32_KERNEL_CLASSREF(THermiteKernel)
#undef PIX32_KERNEL_CLASSREF

// ---------------------------------------------------------------------------------------
// Fixed shapes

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

// ---------------------------------------------------------------------------------------
// Cubics

TCubicKernel::TCubicKernel() : TParametricKernel(CubicProperties) {}

float TCubicKernel::Filter(float Value) const {
  const double A = Coeff(), X = std::fabs(double(Value));
  // Both pieces are 0 at |x| = 1 and the outer one also at 2, so a position on a pixel returns
  // that pixel. With a = -0.5, x = 1.5 gives -0.0625.
  if (X < 1) return float(((A + 2) * X - (A + 3)) * X * X + 1);
  if (X < 2) return float(((A * X - 5 * A) * X + 8 * A) * X - 4 * A);
  return 0;
}

TMitchellKernel::TMitchellKernel() : TParametricKernel(MitchellProperties) {}

float TMitchellKernel::Filter(float Value) const {
  const double B = this->B(), C = this->C(), X = std::fabs(double(Value));
  if (X < 1) return float(((12 - 9 * B - 6 * C) * X * X * X + (-18 + 12 * B + 6 * C) * X * X + (6 - 2 * B)) / 6);
  if (X < 2)
    return float(((-B - 6 * C) * X * X * X + (6 * B + 30 * C) * X * X + (-12 * B - 48 * C) * X + (8 * B + 24 * C)) / 6);
  return 0;
}

THermiteKernel::THermiteKernel() : TParametricKernel(HermiteProperties) {}

float THermiteKernel::Filter(float Value) const {
  const double X = double(Value);
  if (!(X > -1 && X < 1)) return 0;  // also for a value that is not a number
  const double P = (1 - double(Tension())) * (1 + double(Bias())) / 2;
  const double Q = (1 - double(Tension())) * (1 - double(Bias())) / 2;
  // S runs from 0 to 1 along the segment, X = -0.25 giving 0.75. With the default P = Q = 0.5, X =
  // 0.5 and X = -0.5 both give 0.5 + 0.5 * 0.125 = 0.5625.
  const double S = X >= 0 ? X : 1 + X, S2 = S * S, S3 = S2 * S;
  const double H10 = S3 - 2 * S2 + S, H11 = S3 - S2;
  if (X >= 0) return float(2 * S3 - 3 * S2 + 1 + (P - Q) * H10 - P * H11);
  return float(-2 * S3 + 3 * S2 + Q * H10 + (P - Q) * H11);
}

// The segments are cubics; a dip below 0 shows on a grid of 1/256 (the lobes it can have
// span far more than that).
bool THermiteKernel::RequiresClamp() const {
  for (int I = -255; I < 256; ++I)
    if (Filter(float(I) / 256) < 0) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// Windowed sincs

TWindowedSincKernel::TWindowedSincKernel() : TParametricKernel(WindowedSincProperties) {}

float TWindowedSincKernel::Filter(float Value) const {
  const double X = std::fabs(double(Value)), W = Width();
  // Written negated so that NaN ends here too; past this line X / W is below 1, as Window expects.
  if (!(X < W)) return 0;
  return float(Sinc(X) * Window(X / W));
}

double TAlbrechtKernel::Window(double T) const {
  return 0.35875 + 0.48829 * std::cos(Pi * T) + 0.14128 * std::cos(2 * Pi * T) + 0.01168 * std::cos(3 * Pi * T);
}

double TLanczosKernel::Window(double T) const { return Sinc(T); }

double TBlackmanKernel::Window(double T) const { return 0.42 + 0.5 * std::cos(Pi * T) + 0.08 * std::cos(2 * Pi * T); }

double THannKernel::Window(double T) const { return 0.5 + 0.5 * std::cos(Pi * T); }

// Ends at 0.08 rather than 0 for T = 1; a whole-number Width hides that step because the sinc is 0
// there.
double THammingKernel::Window(double T) const { return 0.54 + 0.46 * std::cos(Pi * T); }

TSinshKernel::TSinshKernel() : TParametricKernel(SinshProperties) {}

float TSinshKernel::Filter(float Value) const {
  const double X = std::fabs(double(Value)), C = Coeff();
  if (!(X < Width())) return 0;
  // sin and sinh are both 0 here. Elsewhere the 0.01 minimum of Coeff keeps the divisor off 0.
  if (X == 0) return 1;
  return float(C * std::sin(Pi * X) / std::sinh(C * Pi * X));
}

// ---------------------------------------------------------------------------------------
// Gaussian

TGaussianKernel::TGaussianKernel() : TParametricKernel(GaussianProperties) {}

float TGaussianKernel::GetWidth() const { return float(double(Sigma()) * std::sqrt(2 * std::log(1000.0))); }

float TGaussianKernel::Filter(float Value) const {
  const double X = std::fabs(double(Value)), S = Sigma();
  // Tests against GetWidth itself, rounding included, so the cutoff and the reach that callers see
  // agree exactly.
  if (!(X < double(GetWidth()))) return 0;
  return float(std::exp(-X * X / (2 * S * S)));
}

}  // namespace pix32
