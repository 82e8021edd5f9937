#include "Pix32_Types.h"

#include <cmath>

#include "graphics/Gdi.h"

namespace pix32 {

TColor32 ColorToColor32(vcl::TColor Value) noexcept {
  uint32_t V = static_cast<uint32_t>(Value);
  if (Value < 0) V = vcl::GetSysColor(static_cast<int>(V & 0xFF));
  const uint32_t Red = V & 0xFF, Green = (V >> 8) & 0xFF, Blue = (V >> 16) & 0xFF;
  return 0xFF000000u | (Red << 16) | (Green << 8) | Blue;
}

TFixed FloatToFixed(float S) noexcept {
  // float * 65536 is exact in double (a power-of-two scale), so the only rounding is the
  // conversion to an integer, done in the current mode: to nearest, ties to even.
  const double Product = static_cast<double>(S) * 65536.0;
  if (!(std::fabs(Product) < 9223372036854775808.0)) return 0;
  const long long Whole = std::llrint(Product);
  return static_cast<TFixed>(static_cast<uint32_t>(static_cast<unsigned long long>(Whole)));
}

bool RectIntersect(TRect& Dst, const TRect& R1, const TRect& R2) noexcept {
  // Both sources are read in full before Dst is written: Dst may be either of them.
  const int32_t Left = R1.Left > R2.Left ? R1.Left : R2.Left;
  const int32_t Right = R1.Right < R2.Right ? R1.Right : R2.Right;
  const int32_t Top = R1.Top > R2.Top ? R1.Top : R2.Top;
  const int32_t Bottom = R1.Bottom < R2.Bottom ? R1.Bottom : R2.Bottom;
  const bool Result = Right >= Left && Bottom >= Top;
  Dst = Result ? TRect{Left, Top, Right, Bottom} : TRect{};
  return Result;
}

}  // namespace pix32
