// Value types shared by the whole library: pixels, 16.16 fixed-point numbers, points and
// rectangles, interface identifiers, and the drawing-setting enumerations.
#pragma once

#include "Pix32_Config.h"

#include <cstdint>
#include <vector>

// The platform colour of graphics/Gdi.h, declared again as the same type so that this header
// needs none of the platform's; Pix32_Types.cpp sees both, so the two cannot drift apart.
namespace vcl {
using TColor = int32_t;
}  // namespace vcl

namespace PIX32_API pix32 {

// Pixels -------------------------------------------------------------------------------

// One pixel, $AARRGGBB. In memory (little-endian) the bytes are blue, green, red, alpha: the
// layout of a 32-bit DIB, so surfaces hold these values as they are.
using TColor32 = uint32_t;
using PColor32 = TColor32*;
using TColor32Array = TColor32[];  // a run whose length only its owner knows
using PColor32Array = TColor32*;
using TArrayOfColor32 = std::vector<TColor32>;

// The opaque pixel of a platform colour ($00BBGGRR, or a system-colour reference, whose
// current colour is looked up). The top byte of a plain colour is dropped: alpha is 255.
TColor32 ColorToColor32(vcl::TColor Value) noexcept;

// Fixed point --------------------------------------------------------------------------

// Signed 16.16 fixed point: the integer divided by 65536.
using TFixed = int32_t;
inline constexpr TFixed FixedOne = 0x10000;

struct TFixedPoint {
  TFixed X = 0;
  TFixed Y = 0;
  constexpr bool operator==(const TFixedPoint&) const = default;
};

struct TFloatPoint {
  float X = 0;
  float Y = 0;
  constexpr bool operator==(const TFloatPoint&) const = default;
};

struct TFixedRect {
  TFixed Left = 0;
  TFixed Top = 0;
  TFixed Right = 0;
  TFixed Bottom = 0;
  constexpr TFixedPoint TopLeft() const { return {Left, Top}; }
  constexpr TFixedPoint BottomRight() const { return {Right, Bottom}; }
  constexpr bool operator==(const TFixedRect&) const = default;
};

struct TFloatRect {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  constexpr TFloatPoint TopLeft() const { return {Left, Top}; }
  constexpr TFloatPoint BottomRight() const { return {Right, Bottom}; }
  constexpr bool operator==(const TFloatRect&) const = default;
};

// Integer rectangle: Left and Top inclusive, Right and Bottom exclusive. Width and height are
// 64-bit: a rectangle from INT32_MIN to INT32_MAX is 2^32 - 1 wide.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  constexpr int64_t Width() const { return int64_t{Right} - Left; }
  constexpr int64_t Height() const { return int64_t{Bottom} - Top; }
  constexpr bool operator==(const TRect&) const = default;
};

// Rounds S * 65536 to the nearest integer, ties to even, and keeps its low 32 bits. A value
// that is NaN or whose product does not fit in 64 bits gives 0.
TFixed FloatToFixed(float S) noexcept;

// I shifted left by 16; values outside -32768 .. 32767 wrap.
constexpr TFixed IntToFixed(int32_t I) noexcept { return static_cast<TFixed>(static_cast<uint32_t>(I) << 16); }

// Rectangle routines -------------------------------------------------------------------

// The rectangle with these four fields, unchanged and unordered.
constexpr TRect BuildRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) noexcept {
  return {Left, Top, Right, Bottom};
}

// Dst := R1 * R2. Rectangles that only touch give True with a zero-width or zero-height Dst;
// only an inverted intersection becomes (0, 0, 0, 0) with False. Dst may be R1 or R2.
bool RectIntersect(TRect& Dst, const TRect& R1, const TRect& R2) noexcept;

constexpr bool RectIsEmpty(const TRect& R) noexcept { return R.Right <= R.Left || R.Bottom <= R.Top; }

constexpr bool RectEquals(const TRect& R1, const TRect& R2) noexcept { return R1 == R2; }

// Adds Dx to Left and Right and Dy to Top and Bottom. A sum beyond the 32-bit range wraps
// around, as two's complement addition does; callers that can meet such sums shift in 64 bits.
constexpr void RectOffset(TRect& R, int32_t Dx, int32_t Dy) noexcept {
  auto Add = [](int32_t A, int32_t B) {
    return static_cast<int32_t>(static_cast<uint32_t>(A) + static_cast<uint32_t>(B));
  };
  R.Left = Add(R.Left, Dx);
  R.Right = Add(R.Right, Dx);
  R.Top = Add(R.Top, Dy);
  R.Bottom = Add(R.Bottom, Dy);
}

// Interfaces ---------------------------------------------------------------------------

// An interface identifier; interfaces of the library are asked for by these.
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  constexpr bool operator==(const TGUID&) const = default;
};

// Interface query results: S_OK when the object implements the interface.
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// Bitmap drawing settings --------------------------------------------------------------

enum TDrawMode : uint8_t { dmOpaque, dmBlend, dmCustom, dmTransparent };
enum TCombineMode : uint8_t { cmBlend, cmMerge };
enum TWrapMode : uint8_t { wmClamp, wmRepeat, wmMirror };
// How a bitmap's colour bytes relate to its alpha, as the kernel resample reads them.
// acStraight: colours independent of alpha; the resample weights colours by alpha where the
// source has partly transparent pixels and divides by the resulting alpha. acPremultiplied:
// colours already multiplied by alpha (at most alpha); every channel is averaged alike and the
// colours are limited to the result's alpha, so the result is premultiplied too. The other
// resampling paths (nearest, bilinear enlargement) treat every channel alike either way.
enum TAlphaConvention : uint8_t { acStraight, acPremultiplied };

}  // namespace pix32
