// The eight orientations as one rule: each upright pixel (X, Y) comes from the stored pixel
// at a start corner plus X times one step plus Y times another, the steps being a stored
// row or column, forwards or backwards. The turns that swap sides walk the stored picture
// across its rows, so they go in tiles whose source rows stay in the cache.
#include "Orient.h"

#include <algorithm>

namespace pix32tool {

bool OrientationSwapsSides(int Orientation) { return Orientation >= 5 && Orientation <= 8; }

namespace {

// In pixels of the stored picture: where upright (0, 0) comes from, and how far one step
// right and one step down in the upright picture move there.
struct TWalk {
  ptrdiff_t Start, StepX, StepY;
};

TWalk WalkOf(const TPictureView& Src, int Orientation) {
  const ptrdiff_t Right = Src.Width - 1, Bottom = (Src.Height - 1) * Src.Stride, Row = Src.Stride;
  switch (Orientation) {
    case 2: return {Right, -1, Row};
    case 3: return {Bottom + Right, -1, -Row};
    case 4: return {Bottom, 1, -Row};
    case 5: return {0, Row, 1};
    case 6: return {Bottom, -Row, 1};
    case 7: return {Bottom + Right, -Row, -1};
    case 8: return {Right, Row, -1};
    default: return {0, 1, Row};
  }
}

constexpr int Tile = 64;

}  // namespace

void OrientPicture(const TPictureView& Src, int Orientation, uint32_t* Dst, ptrdiff_t DstStride) {
  const bool Swap = OrientationSwapsSides(Orientation);
  const int Width = Swap ? Src.Height : Src.Width, Height = Swap ? Src.Width : Src.Height;
  const TWalk W = WalkOf(Src, Orientation);
  const uint32_t* const Origin = Src.Bits + W.Start;
  const int TileSide = Swap ? Tile : std::max(Width, 1);
  for (int Y0 = 0; Y0 < Height; Y0 += Tile)
    for (int X0 = 0; X0 < Width; X0 += TileSide) {
      const int Y1 = std::min(Height, Y0 + Tile), X1 = std::min(Width, X0 + TileSide);
      for (int Y = Y0; Y < Y1; ++Y) {
        const uint32_t* From = Origin + Y * W.StepY + X0 * W.StepX;
        uint32_t* To = Dst + Y * DstStride;
        for (int X = X0; X < X1; ++X, From += W.StepX) To[X] = *From;
      }
    }
}

}  // namespace pix32tool
