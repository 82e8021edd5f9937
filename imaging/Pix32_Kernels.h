// The kernels a kernel resampler can be given by name, besides the box and the triangle.
// Widths are half-widths: Filter is 0 for |Value| >= GetWidth.
#pragma once

#include "Pix32_Resamplers.h"

namespace pix32 {

#define PIX32_KERNEL_CLASS(Name, Width, Clamps)                         \
  class Name : public TCustomKernel {                                  \
   public:                                                             \
    const char* ClassName() const override { return #Name; }           \
    static TCustomKernelClass ClassRef();                              \
    float Filter(float Value) const override;                          \
    float GetWidth() const override { return Width; }                  \
    bool RequiresClamp() const override { return Clamps; }             \
  }

// (1 + cos(pi x)) / 2.
PIX32_KERNEL_CLASS(TCosineKernel, 1, false);
// The cubic B-spline: smooth, positive, and blurring.
PIX32_KERNEL_CLASS(TSplineKernel, 2, false);
// The interpolating cubic convolution with a = -1/2.
PIX32_KERNEL_CLASS(TCubicKernel, 2, true);
// The cubic filter with B = C = 1/3.
PIX32_KERNEL_CLASS(TMitchellKernel, 2, true);
// sinc(x) sinc(x / 3).
PIX32_KERNEL_CLASS(TLanczosKernel, 3, true);
// exp(-2 x^2): a Gaussian of standard deviation 1/2, cut at 2.
PIX32_KERNEL_CLASS(TGaussianKernel, 2, false);
// sinc windowed by the Blackman, Hann and Hamming windows of half-width 3.
PIX32_KERNEL_CLASS(TBlackmanKernel, 3, true);
PIX32_KERNEL_CLASS(THannKernel, 3, true);
PIX32_KERNEL_CLASS(THammingKernel, 3, true);
// 2|x|^3 - 3|x|^2 + 1: smooth steps between neighbours.
PIX32_KERNEL_CLASS(THermiteKernel, 1, false);

#undef PIX32_KERNEL_CLASS

}  // namespace pix32
