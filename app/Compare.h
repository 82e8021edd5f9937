// The difference of two results of the same size: per pixel the absolute difference of each
// byte (B, G, R, A as stored, premultiplied), amplified for the eye, and the largest
// difference and the PSNR over all bytes.
#pragma once

#include <memory>

namespace pix32 {
class TBitmap32;
}

struct TDifference {
  std::unique_ptr<pix32::TBitmap32> Picture;  // opaque: |a - b| * Amplify, capped at 255
  int Largest = 0;                            // 0 .. 255
  double Psnr = 0;                            // in dB; infinite when the two are equal
};

// Null Picture when the sizes differ.
TDifference Compare(const pix32::TBitmap32& A, const pix32::TBitmap32& B, int Amplify);
