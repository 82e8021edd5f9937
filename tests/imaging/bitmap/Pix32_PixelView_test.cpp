// Resizing caller memory: views with padded rows and views inside larger pictures give the
// bytes of the bitmap objects' road and touch nothing outside the view; views that cannot
// be what they say are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Pix32_PixelView.h"
#include "Pix32_Resamplers.h"

namespace pix32 {
namespace {

constexpr TColor32 Sentinel = 0x5A5A5A5Au;

// A picture of Width x Height pixels with PadPixels more per row, held in exactly the
// memory it needs, so that a read or write past it reaches memory the sanitizers watch.
// A source needs the padding of its last row too; a destination only the pixels of its
// last row.
struct TPaddedPicture {
  int32_t Width, Height, RowPixels;
  std::vector<TColor32> Memory;
  TPaddedPicture(int32_t W, int32_t H, int32_t PadPixels, TColor32 Fill, bool PaddedLastRow = false)
      : Width(W),
        Height(H),
        RowPixels(W + PadPixels),
        Memory(size_t(RowPixels) * (H - 1) + (PaddedLastRow ? RowPixels : W), Fill) {}
  TPixelView View(int32_t X = 0, int32_t Y = 0, int32_t W = -1, int32_t H = -1) {
    return {Memory.data() + Y * RowPixels + X, W < 0 ? Width : W, H < 0 ? Height : H,
            RowPixels * int32_t(sizeof(TColor32))};
  }
  TColor32& At(int32_t X, int32_t Y) { return Memory[size_t(Y) * RowPixels + X]; }
};

struct TCase {
  const char* Resampler;
  const char* Kernel;
  int32_t SrcW, SrcH, DstW, DstH;
  TAlphaConvention Alpha = acStraight;
};

// The reference: the same pixels in tight bitmaps, drawn with the same resampler.
std::vector<TColor32> BitmapRoad(const TCase& C, TPaddedPicture& Src) {
  TCustomBitmap32 SrcBitmap(C.SrcW, C.SrcH), DstBitmap(C.DstW, C.DstH);
  for (int32_t Y = 0; Y < C.SrcH; ++Y)
    for (int32_t X = 0; X < C.SrcW; ++X) SrcBitmap.SetPixel(X, Y, Src.At(X, Y));
  SrcBitmap.SetResamplerClassName(C.Resampler);
  SrcBitmap.SetAlphaConvention(C.Alpha);
  if (*C.Kernel != 0) dynamic_cast<TKernelResampler*>(SrcBitmap.Resampler())->SetKernelClassName(C.Kernel);
  DstBitmap.Draw(DstBitmap.BoundsRect(), SrcBitmap.BoundsRect(), &SrcBitmap);
  return std::vector<TColor32>(DstBitmap.Bits(), DstBitmap.Bits() + size_t(C.DstW) * C.DstH);
}

TEST(PixelView, ResizeMatchesTheBitmapRoadAndStaysInsideTheViews) {
  const TCase Cases[] = {
      {"TNearestResampler", "", 13, 9, 40, 31},
      {"TNearestResampler", "", 40, 31, 13, 9},
      {"TLinearResampler", "", 13, 9, 40, 31},
      {"TLinearResampler", "", 40, 31, 13, 9},
      {"TLinearResampler", "", 30, 7, 11, 20},
      {"TDraftResampler", "", 64, 48, 15, 11},
      {"TKernelResampler", "", 37, 23, 12, 50},
      {"TKernelResampler", "TLanczosKernel", 37, 23, 12, 50},
      {"TKernelResampler", "TMitchellKernel", 9, 9, 33, 17},
      {"TKernelResampler", "TCubicKernel", 50, 40, 17, 13},
      {"TKernelResampler", "", 37, 23, 12, 10, acPremultiplied},
      {"TKernelResampler", "TLanczosKernel", 20, 30, 7, 9, acPremultiplied},
  };
  std::mt19937 Rng(18);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Resampler) + " " + C.Kernel + " " + std::to_string(C.SrcW) + "x" +
                 std::to_string(C.SrcH) + " to " + std::to_string(C.DstW) + "x" + std::to_string(C.DstH) +
                 (C.Alpha == acPremultiplied ? " premultiplied" : " straight"));
    // Source: random pixels (premultiplied ones for that convention), random padding.
    TPaddedPicture Src(C.SrcW, C.SrcH, 3, 0, true);
    for (TColor32& P : Src.Memory) {
      P = Rng();
      if (C.Alpha == acPremultiplied) {
        const uint32_t A = P >> 24;
        P = A << 24 | ((P >> 16 & 0xFF) * A / 255) << 16 | ((P >> 8 & 0xFF) * A / 255) << 8 | (P & 0xFF) * A / 255;
      }
    }
    // Destination: a view at (5, 2) inside a larger picture filled with a sentinel.
    TPaddedPicture Dst(C.DstW + 9, C.DstH + 4, 0, Sentinel);
    Resize(Src.View(), Dst.View(5, 2, C.DstW, C.DstH), {C.Resampler, C.Kernel, C.Alpha});

    const std::vector<TColor32> Expected = BitmapRoad(C, Src);
    int32_t Wrong = 0, Outside = 0;
    for (int32_t Y = 0; Y < Dst.Height; ++Y)
      for (int32_t X = 0; X < Dst.Width; ++X) {
        const bool Inside = X >= 5 && X < 5 + C.DstW && Y >= 2 && Y < 2 + C.DstH;
        if (Inside && Dst.At(X, Y) != Expected[size_t(Y - 2) * C.DstW + (X - 5)]) ++Wrong;
        if (!Inside && Dst.At(X, Y) != Sentinel) ++Outside;
      }
    EXPECT_EQ(Wrong, 0);
    EXPECT_EQ(Outside, 0);
  }
}

TEST(PixelView, ABitmapOnAViewDrawsOnTheCallersMemory) {
  TPaddedPicture Memory(6, 4, 2, Sentinel);
  {
    TPixelViewBitmap32 Bitmap(Memory.View());
    EXPECT_EQ(Bitmap.ViewRect(), TRect(0, 0, 6, 4));
    EXPECT_EQ(Bitmap.Bits(), Memory.Memory.data());  // no copy
    EXPECT_EQ(Bitmap.Pixel(1, 1), Sentinel);         // and nothing cleared
    TCustomBitmap32 Red(2, 2);
    Red.Clear(0xFFFF0000u);
    Bitmap.Draw(4, 3, &Red);  // half of it outside the view: cut at the view's edge
  }
  EXPECT_EQ(Memory.At(4, 3), 0xFFFF0000u);
  EXPECT_EQ(Memory.At(5, 3), 0xFFFF0000u);
  EXPECT_EQ(Memory.At(3, 3), Sentinel);
  EXPECT_EQ(Memory.At(6, 2), Sentinel);  // the padding of the row above
}

TEST(PixelView, ImpossibleViewsAndUnknownNamesAreRefused) {
  std::vector<TColor32> Memory(64, 0);
  struct TRefusal {
    TPixelView Src, Dst;
    TResizeOptions Options;
    const char* Message;
  };
  const TPixelView Good{Memory.data(), 4, 4, 16};
  const TRefusal Refusals[] = {
      {{Memory.data(), 4, 4, 12},
       Good,
       {},
       "source view: stride of 12 bytes is smaller than a row of 4 pixels (16 bytes)"},
      {Good, {Memory.data(), 4, 4, 8}, {}, "destination view: stride of 8 bytes is smaller than a row"},
      {{Memory.data(), 4, 4, 18}, Good, {}, "source view: stride of 18 bytes is not a whole number of 32-bit pixels"},
      {{Memory.data() + 12, 4, 4, -12}, Good, {}, "source view: stride of -12 bytes is smaller than a row"},
      {{reinterpret_cast<uint8_t*>(Memory.data()) + 2, 2, 2, 16},
       Good,
       {},
       "source view: pixel address is not a multiple of 4 bytes"},
      {Good,
       {reinterpret_cast<uint8_t*>(Memory.data()) + 1, 2, 2, 16},
       {},
       "destination view: pixel address is not a multiple"},
      {{nullptr, 0, 0, 0},
       Good,
       {},
       "source view: empty (0 x 0): there are no pixels to resize into the 4 x 4 destination"},
      {{nullptr, 4, 4, 16}, Good, {}, "source view: no pixel memory"},
      {{Memory.data(), -1, 4, 16}, Good, {}, "source view: negative size -1 x 4"},
      {Good, Good, {"TNoSuchResampler", ""}, "unknown resampler class \"TNoSuchResampler\""},
      {Good, Good, {"TLinearResampler", "TLanczosKernel"}, "resampler class \"TLinearResampler\" takes no kernel"},
      {Good, Good, {"TKernelResampler", "TNoSuchKernel"}, "unknown kernel class \"TNoSuchKernel\""},
  };
  for (const TRefusal& R : Refusals) {
    SCOPED_TRACE(R.Message);
    try {
      Resize(R.Src, R.Dst, R.Options);
      ADD_FAILURE() << "accepted";
    } catch (const EBitmapException& E) {
      EXPECT_NE(std::string(E.what()).find(R.Message), std::string::npos) << E.what();
    }
  }
  EXPECT_THROW(TPixelViewBitmap32({Memory.data(), 5, 2, 16}), EBitmapException);
}

TEST(PixelView, AnEmptyDestinationIsLeftAsItIs) {
  std::vector<TColor32> Memory(16, Sentinel);
  Resize({Memory.data(), 4, 4, 16}, {nullptr, 0, 7, 0});
  Resize({Memory.data(), 4, 4, 16}, {Memory.data(), 4, 0, 16});
  EXPECT_EQ(Memory, std::vector<TColor32>(16, Sentinel));
}

// Bottom-up rows and a destination that overlaps its source give the bytes of the same
// pixels resized between separate top-down views.
TEST(PixelView, BottomUpAndOverlappingViewsGiveThePlainResult) {
  const int32_t W = 23, H = 17, DW = 11, DH = 9;
  std::mt19937 Rng(5);
  std::vector<TColor32> Pixels(size_t(W) * H);
  for (TColor32& P : Pixels) P = Rng() | 0xFF000000u;
  std::vector<TColor32> Expected(size_t(DW) * DH);
  Resize({Pixels.data(), W, H, W * 4}, {Expected.data(), DW, DH, DW * 4});
  // Rows of Picture (W wide, tight) laid bottom-up into Memory: the view of its top row.
  const auto BottomUp = [](const std::vector<TColor32>& Picture, int32_t Width, std::vector<TColor32>& Memory) {
    const int32_t Rows = int32_t(Picture.size() / Width);
    Memory.resize(Picture.size());
    for (int32_t Y = 0; Y < Rows; ++Y)
      std::copy_n(&Picture[size_t(Y) * Width], Width, &Memory[size_t(Rows - 1 - Y) * Width]);
    return TPixelView{&Memory[size_t(Rows - 1) * Width], Width, Rows, -Width * 4};
  };
  const auto Read = [](const TPixelView& View) {
    std::vector<TColor32> Out;
    for (int32_t Y = 0; Y < View.Height; ++Y) Out.insert(Out.end(), View.Row(Y), View.Row(Y) + View.Width);
    return Out;
  };
  struct TCase {
    const char* Name;
    bool SrcUp, DstUp, InPlace;
  };
  const TCase Cases[] = {
      {"bottom-up source", true, false, false},  {"bottom-up destination", false, true, false},
      {"both bottom-up", true, true, false},     {"in place", false, false, true},
      {"in place, bottom-up", true, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<TColor32> SrcMemory = Pixels, DstMemory(size_t(DW) * DH, Sentinel);
    const TPixelView Src = C.SrcUp ? BottomUp(Pixels, W, SrcMemory) : TPixelView{SrcMemory.data(), W, H, W * 4};
    TPixelView Dst = C.DstUp ? BottomUp(DstMemory, DW, DstMemory) : TPixelView{DstMemory.data(), DW, DH, DW * 4};
    if (C.InPlace) Dst = {Src.Bits, DW, DH, Src.Stride};  // the result over the source's first rows
    Resize(Src, Dst);
    EXPECT_EQ(Read(Dst), Expected);
  }
}

}  // namespace
}  // namespace pix32
