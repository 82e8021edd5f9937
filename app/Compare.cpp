/*
 * Measures two bitmaps in one pass over their stored 32-bit pixels and builds an opaque picture of
 * the differences. The largest difference and the squared sum are taken before amplification, so
 * Amplify changes the picture but not the numbers.
 */
#include "Compare.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Pix32_Bitmap.h"

TDifference Compare(const pix32::TBitmap32& A, const pix32::TBitmap32& B, int Amplify) {
  TDifference D;
  // The result then has a null Picture with both numbers 0. The test also keeps Count above zero
  // for the division below.
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.Width() <= 0 || A.Height() <= 0) return D;
  D.Picture = std::make_unique<pix32::TBitmap32>();
  D.Picture->SetSize(A.Width(), A.Height());
  const size_t Count = size_t(A.Width()) * size_t(A.Height());
  const auto* Pa = reinterpret_cast<const uint32_t*>(A.Bits());
  const auto* Pb = reinterpret_cast<const uint32_t*>(B.Bits());
  auto* Out = reinterpret_cast<uint32_t*>(D.Picture->Bits());
  uint64_t SquareSum = 0;
  for (size_t I = 0; I < Count; ++I) {
    uint32_t Shown = 0, Largest = 0;
    for (int Shift = 0; Shift < 32; Shift += 8) {
      const int Diff = std::abs(int(Pa[I] >> Shift & 0xFF) - int(Pb[I] >> Shift & 0xFF));
      SquareSum += uint64_t(Diff * Diff);
      Largest = std::max<uint32_t>(Largest, uint32_t(Diff));
      if (Shift < 24) Shown |= uint32_t(std::min(Diff * Amplify, 255)) << Shift;
    }
    // An alpha difference shows in all three colours, so that it is not lost on an opaque view.
    const uint32_t AlphaDiff =
        std::min<uint32_t>(uint32_t(std::abs(int(Pa[I] >> 24) - int(Pb[I] >> 24))) * uint32_t(Amplify), 255);
    // With Amplify 8 an alpha difference of 5 gives 40: colour bytes below 40 are raised to it,
    // larger ones stay.
    for (int Shift = 0; Shift < 24; Shift += 8)
      if ((Shown >> Shift & 0xFF) < AlphaDiff) Shown = (Shown & ~(0xFFu << Shift)) | AlphaDiff << Shift;
    Out[I] = 0xFF000000u | Shown;
    D.Largest = std::max(D.Largest, int(Largest));
  }
  const double Mse = double(SquareSum) / double(Count * 4);
  D.Psnr = Mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / Mse);
  return D;
}
