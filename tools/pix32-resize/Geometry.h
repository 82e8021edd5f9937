// Target sizes as image tools spell them, and the size they give for a source of a given
// size:
//   WxH    exactly W x H (with Fit: the largest size inside the box, aspect kept)
//   Wx     width W, the height from the aspect ratio (rounded, at least 1); xH the same way;
//          N alone is Wx
//   N%     both sides scaled by N percent (N may have decimals: 12.5%)
//   WxH^   the smallest size that covers the box, aspect kept
//   WxH>   the largest size inside the box, aspect kept, but never larger than the source;
//          Wx> and xH> bound one side only
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pix32tool {

enum TGeometryKind : uint8_t { gkExact, gkWidth, gkHeight, gkPercent, gkCover, gkShrinkInside };

struct TGeometry {
  TGeometryKind Kind = gkExact;
  int64_t Width = 0, Height = 0;  // the numbers given; 0 where the kind has none
  // For gkPercent: the percentage as PercentNum / PercentDen (12.5% is 125 / 10).
  int64_t PercentNum = 0, PercentDen = 1;
};

// Nothing when Text is malformed or a number is 0.
std::optional<TGeometry> ParseGeometry(std::string_view Text);

struct TTargetSize {
  int64_t Width = 0, Height = 0;
};

// The size for a SrcWidth x SrcHeight source (both at least 1). Fit turns a plain WxH into
// the largest size inside the box. The result may exceed the tool's limits, which the
// caller checks.
TTargetSize TargetSize(const TGeometry& G, int64_t SrcWidth, int64_t SrcHeight, bool Fit);

// A rectangle of the source as LEFT,TOP,RIGHT,BOTTOM, right and bottom exclusive: four whole
// numbers of 32 bits, a '-' allowed and nothing else. Its sides are measured in 64 bits, as
// the edges may lie anywhere in their range: -2^31 to 2^31 - 1 is 2^32 - 1 wide.
struct TRectEdges {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int64_t Width() const { return int64_t{Right} - Left; }
  int64_t Height() const { return int64_t{Bottom} - Top; }
  bool Empty() const { return Width() <= 0 || Height() <= 0; }
};

// Nothing when Text is malformed or a number leaves 32 bits.
std::optional<TRectEdges> ParseRect(std::string_view Text);

}  // namespace pix32tool
