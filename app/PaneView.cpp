/*
 * Maps pane pixels back to picture pixels and paints each from the background, the grid or the
 * picture. PaneGeometry fixes scale and origin; RenderPane and PicturePixelAt then apply the same
 * inverse at the pane pixel's centre, so the pixel reported for a point is the one drawn there.
 */
#include "PaneView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Pix32_Bitmap.h"
#include "graphics/Graphics.h"

TPaneGeometry PaneGeometry(int PaneW, int PaneH, int PicW, int PicH, const TPaneView& View) {
  TPaneGeometry G;
  if (PicW <= 0 || PicH <= 0) return G;
  // A 600 x 300 picture in a 300 x 200 pane fits at min(0.5, 0.667) = 0.5, and a centre of 0.5
  // puts its origin at (0, 25).
  G.Scale = View.Zoom > 0 ? View.Zoom : std::min(double(PaneW) / PicW, double(PaneH) / PicH);
  // Whole pane pixels, so that every picture pixel of a zoom covers the same square.
  G.OriginX = std::floor(PaneW / 2.0 - View.CenterX * PicW * G.Scale);
  G.OriginY = std::floor(PaneH / 2.0 - View.CenterY * PicH * G.Scale);
  return G;
}

bool PicturePixelAt(const TPaneGeometry& G, int PicW, int PicH, int X, int Y, int& PicX, int& PicY) {
  // Floor comes before the range test: a point just left of the picture gives -1 and is refused,
  // where a plain cast would give 0.
  const double Px = std::floor((X + 0.5 - G.OriginX) / G.Scale), Py = std::floor((Y + 0.5 - G.OriginY) / G.Scale);
  if (Px < 0 || Py < 0 || Px >= PicW || Py >= PicH) return false;
  PicX = int(Px);
  PicY = int(Py);
  return true;
}

uint32_t BackgroundAt(TBackground Background, int X, int Y) {
  switch (Background) {
    case bgBlack: return 0x000000;
    case bgWhite: return 0xFFFFFF;
    case bgChecker: return ((X / 8 + Y / 8) & 1) ? 0xCCCCCC : 0xFFFFFF;
    case bgTexture: break;
  }
  // Bricks of 20 x 10 with a 1-pixel mortar, every other row shifted by half a brick.
  const int Row = Y / 10, Bx = (X + (Row & 1) * 10) % 20, By = Y % 10;
  if (Bx == 0 || By == 0) return 0xC8C0B0;
  const uint32_t Shade = uint32_t((X / 20 * 7 + Row * 13) % 3) * 8;
  return (0xA0 + Shade) << 16 | (0x58 + Shade / 2) << 8 | 0x48;
}

void RenderPane(const pix32::TBitmap32* Picture, vcl::TBitmap& Target, const TPaneView& View) {
  const int W = Target.Width(), H = Target.Height();
  const int PicW = Picture ? Picture->Width() : 0, PicH = Picture ? Picture->Height() : 0;
  const TPaneGeometry G = PaneGeometry(W, H, PicW, PicH, View);
  const bool Grid = View.Zoom >= GridZoom;
  // The column mapping is the same for every row, so it is worked out once; -1 marks a column
  // outside the picture.
  std::vector<int> Column(size_t(std::max(W, 0)), -1);
  for (int X = 0; X < W; ++X) {
    const double F = std::floor((X + 0.5 - G.OriginX) / G.Scale);
    Column[size_t(X)] = PicW > 0 && F >= 0 && F < PicW ? int(F) : -1;
  }
  for (int Y = 0; Y < H; ++Y) {
    auto* Row = static_cast<uint32_t*>(Target.ScanLine(Y));
    const double Fy = std::floor((Y + 0.5 - G.OriginY) / G.Scale);
    const int Py = PicW > 0 && Fy >= 0 && Fy < PicH ? int(Fy) : -1;
    const uint32_t* Src = Py >= 0 ? reinterpret_cast<const uint32_t*>(Picture->ScanLine(Py)) : nullptr;
    // Grid is tested first, because Zoom is 0 for a fitted view and the remainder would divide by
    // zero.
    const bool GridRow = Grid && Py >= 0 && int(std::floor(Y - G.OriginY)) % View.Zoom == 0;
    for (int X = 0; X < W; ++X) {
      const uint32_t Back = BackgroundAt(View.Background, X, Y);
      const int Px = Column[size_t(X)];
      if (!Src || Px < 0) {
        Row[X] = Back;
        continue;
      }
      // The first row and column of each picture pixel turn grey, which leaves 7 x 7 of its 8 x 8
      // square at zoom 8.
      if (Grid && (GridRow || int(std::floor(X - G.OriginX)) % View.Zoom == 0)) {
        Row[X] = 0x808080;
        continue;
      }
      // Premultiplied colour over the background: c + b (255 - a) / 255.
      const uint32_t P = Src[Px], A = P >> 24, Keep = 255 - A;
      uint32_t Out = 0;
      for (int Shift = 0; Shift < 24; Shift += 8) {
        // Adding 127 rounds the division. The cap keeps a colour byte larger than its alpha from
        // carrying into the next byte.
        const uint32_t C = (P >> Shift & 0xFF) + ((Back >> Shift & 0xFF) * Keep + 127) / 255;
        Out |= std::min<uint32_t>(C, 255) << Shift;
      }
      Row[X] = Out;
    }
  }
}
