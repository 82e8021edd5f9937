#include "SampleImages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace samples {
namespace {

constexpr int SourceWidth = 100, SourceHeight = 80;
constexpr int TextureWidth = 40, TextureHeight = 30;

struct TRgba {
  double R, G, B, A;  // straight colour 0..1, alpha 0..1
};

// Porter-Duff "over" on straight colour.
TRgba Over(const TRgba& F, const TRgba& B) {
  const double A = F.A + B.A * (1 - F.A);
  if (A <= 0) return {0, 0, 0, 0};
  auto Mix = [&](double Fc, double Bc) { return (Fc * F.A + Bc * B.A * (1 - F.A)) / A; };
  return {Mix(F.R, B.R), Mix(F.G, B.G), Mix(F.B, B.B), A};
}

double Clamp01(double V) { return std::clamp(V, 0.0, 1.0); }

double Distance(double X0, double Y0, double X1, double Y1) { return std::hypot(X1 - X0, Y1 - Y0); }

// Distance from (X, Y) to the segment (X0, Y0)-(X1, Y1).
double SegmentDistance(double X, double Y, double X0, double Y0, double X1, double Y1) {
  const double Dx = X1 - X0, Dy = Y1 - Y0;
  const double T = Clamp01(((X - X0) * Dx + (Y - Y0) * Dy) / (Dx * Dx + Dy * Dy));
  return Distance(X, Y, X0 + T * Dx, Y0 + T * Dy);
}

// The germ at one point, sampled without anti-aliasing.
TRgba GermAt(double X, double Y) {
  constexpr double Cx = 50, Cy = 40, Body = 22;
  constexpr double Pi = 3.14159265358979323846;
  const double R = Distance(X, Y, Cx, Cy);
  TRgba C = {0, 0, 0, 0};
  // A half-transparent halo that fades outwards.
  if (R < Body + 14) C = Over({0.55, 1.0, 0.35, 0.45 * Clamp01((Body + 14 - R) / 10)}, C);
  // Eight spikes with round tips.
  for (int I = 0; I < 8; ++I) {
    const double Angle = I * Pi / 4 + Pi / 8;
    const double Tx = Cx + std::cos(Angle) * (Body + 12), Ty = Cy + std::sin(Angle) * (Body + 12);
    if (SegmentDistance(X, Y, Cx, Cy, Tx, Ty) < 2.2) C = Over({0.10, 0.45, 0.12, 1}, C);
    if (Distance(X, Y, Tx, Ty) < 4.2) C = Over({0.85, 0.15, 0.20, 1}, C);
  }
  // The body: shaded from top-left, with a darker rim.
  if (R < Body) {
    const double Light = Clamp01(1.1 - Distance(X, Y, Cx - 8, Cy - 8) / (Body * 1.6));
    TRgba B = {0.15 + 0.35 * Light, 0.55 + 0.4 * Light, 0.15 + 0.25 * Light, 1};
    if (R > Body - 2.5) B = {0.08, 0.35, 0.10, 1};
    C = Over(B, C);
    // Three translucent spots.
    const double Spots[3][3] = {{42, 33, 4.5}, {58, 45, 5.5}, {47, 50, 3.5}};
    for (const auto& S : Spots)
      if (Distance(X, Y, S[0], S[1]) < S[2]) C = Over({0.95, 0.9, 0.2, 0.6}, C);
  }
  return C;
}

uint8_t ToByte(double V) { return uint8_t(std::lround(Clamp01(V) * 255)); }

// Small deterministic noise in -1..1 for the texture's grain.
double Noise(int X, int Y) {
  uint32_t H = uint32_t(X) * 374761393u + uint32_t(Y) * 668265263u;
  H = (H ^ (H >> 13)) * 1274126177u;
  return double((H ^ (H >> 16)) & 0xFFFF) / 32767.5 - 1;
}

}  // namespace

vcl::TDecodedBmp MakeSourceImage() { return MakeSourceImage(SourceWidth, SourceHeight); }

vcl::TDecodedBmp MakeSourceImage(int Width, int Height) {
  vcl::TDecodedBmp Image;
  Image.Width = Width;
  Image.Height = Height;
  Image.BitCount = 32;
  Image.RedMask = 0x00FF0000;
  Image.GreenMask = 0x0000FF00;
  Image.BlueMask = 0x000000FF;
  Image.Stride = size_t(Width) * 4;
  Image.Pixels.assign(Image.Stride * Height, 0);
  // The germ is drawn in the frame of the 100 x 80 picture; at that size Scale is 1 and the
  // offsets 0, so the samples there are exactly those of the first drawing.
  const double Scale = std::min(double(Width) / SourceWidth, double(Height) / SourceHeight);
  const double OffsetX = (Width - SourceWidth * Scale) / 2, OffsetY = (Height - SourceHeight * Scale) / 2;
  constexpr int N = 4;  // N x N samples per pixel give the soft edges
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      // Average premultiplied samples, then store straight colour.
      double R = 0, G = 0, B = 0, A = 0;
      for (int Sy = 0; Sy < N; ++Sy)
        for (int Sx = 0; Sx < N; ++Sx) {
          const TRgba C = GermAt((X + (Sx + 0.5) / N - OffsetX) / Scale, (Y + (Sy + 0.5) / N - OffsetY) / Scale);
          R += C.R * C.A;
          G += C.G * C.A;
          B += C.B * C.A;
          A += C.A;
        }
      uint8_t* P = &Image.Pixels[size_t(Y) * Image.Stride + size_t(X) * 4];
      const uint8_t Alpha = ToByte(A / (N * N));
      if (Alpha == 0) continue;  // the background stays 0, colour included
      P[0] = ToByte(B / A);
      P[1] = ToByte(G / A);
      P[2] = ToByte(R / A);
      P[3] = Alpha;
    }
  return Image;
}

vcl::TDecodedBmp MakeTextureImage() {
  vcl::TDecodedBmp Image;
  Image.Width = TextureWidth;
  Image.Height = TextureHeight;
  Image.BitCount = 24;
  Image.Stride = (size_t(TextureWidth) * 3 + 3) & ~size_t(3);
  Image.Pixels.assign(Image.Stride * TextureHeight, 0);
  // Bricks 20 x 15 with a 2-pixel mortar joint, every other row shifted by half a brick;
  // the image holds whole bricks, so it tiles without seams.
  for (int Y = 0; Y < TextureHeight; ++Y)
    for (int X = 0; X < TextureWidth; ++X) {
      const int Row = Y / 15;
      const int Bx = (X + (Row % 2) * 10) % 20, By = Y % 15;
      const bool Mortar = Bx < 2 || By < 2;
      const double Grain = Noise(X, Y) * 0.06;
      double R, G, B;
      if (Mortar) {
        R = 0.78 + Grain;
        G = 0.76 + Grain;
        B = 0.70 + Grain;
      } else {
        const double Shade = 0.08 * (((X + (Row % 2) * 10) / 20 + Row) % 2);
        R = 0.62 - Shade + Grain;
        G = 0.30 - Shade / 2 + Grain;
        B = 0.22 - Shade / 2 + Grain;
      }
      uint8_t* P = &Image.Pixels[size_t(Y) * Image.Stride + size_t(X) * 3];
      P[0] = ToByte(B);
      P[1] = ToByte(G);
      P[2] = ToByte(R);
    }
  return Image;
}

void WriteSamples(const std::string& Folder) { WriteSamples(Folder, SourceWidth, SourceHeight); }

void WriteSamples(const std::string& Folder, int Width, int Height) {
  const std::string Prefix = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
  vcl::WriteBmpFile(Prefix + SourceFileName, MakeSourceImage(Width, Height));
  vcl::WriteBmpFile(Prefix + TextureFileName, MakeTextureImage());
}

}  // namespace samples
