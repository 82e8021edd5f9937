#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Pix32_Bitmap.h"
#include "Pix32_Blend.h"
#include "Pix32_Gamma.h"
#include "Pix32_KernelResample.h"
#include "Pix32_Kernels.h"
#include "Pix32_TransferPixels.h"
#include "Pix32_Resamplers.h"
#include "graphics/SysUtils.h"

namespace pix32 {
namespace {

TEST(Resamplers, ClassesAreRegisteredInOrder) {
  ASSERT_NE(ResamplerClassList(), nullptr);
  std::vector<std::string> Names;
  for (int I = 0; I < ResamplerClassList()->Count(); ++I) Names.push_back((*ResamplerClassList())[I].Name);
  EXPECT_EQ(Names,
            (std::vector<std::string>{"TNearestResampler", "TLinearResampler", "TDraftResampler", "TKernelResampler"}));
  ASSERT_NE(KernelClassList(), nullptr);
  ASSERT_NE(KernelClassList()->Find("TLinearKernel"), nullptr);
  EXPECT_EQ(KernelClassList()->Find("tlinearkernel"), nullptr);
  // Each registered class makes an object of its own name.
  for (int I = 0; I < ResamplerClassList()->Count(); ++I) {
    const TCustomResamplerClass& C = (*ResamplerClassList())[I];
    TCustomBitmap32 B;
    C.Create(&B);
    EXPECT_EQ(B.ResamplerClassName(), C.Name);
  }
  for (int I = 0; I < KernelClassList()->Count(); ++I) {
    const TCustomKernelClass& C = (*KernelClassList())[I];
    std::unique_ptr<TCustomKernel> K(C.Create());
    EXPECT_STREQ(K->ClassName(), C.Name);
  }
}

TEST(Resamplers, SampleBoundsFollowTheClipAndAccessMode) {
  TCustomBitmap32 B(10, 10);
  TCustomResampler* R = B.Resampler();
  EXPECT_TRUE(R->HasBounds());
  EXPECT_EQ(R->GetSampleBounds(), (TFloatRect{0, 0, 10, 10}));
  R->SetPixelAccessMode(pamTransparentEdge);
  EXPECT_EQ(R->GetSampleBounds(), (TFloatRect{-1, -1, 11, 11}));
  B.SetClipRect({2, 3, 4, 5});
  EXPECT_EQ(R->GetSampleBounds(), (TFloatRect{1, 2, 5, 6}));
  R->SetPixelAccessMode(pamWrap);
  EXPECT_FALSE(R->HasBounds());
  // The sampler base is unbounded.
  const float Inf = std::numeric_limits<float>::infinity();
  TCustomSampler S;
  EXPECT_FALSE(S.HasBounds());
  EXPECT_EQ(S.GetSampleBounds(), (TFloatRect{-Inf, -Inf, Inf, Inf}));
}

TEST(Resamplers, WidthsAndKernels) {
  TNearestResampler N;
  TLinearResampler L;
  TKernelResampler K;
  EXPECT_EQ(N.Width(), 1);
  EXPECT_EQ(L.Width(), 1);
  EXPECT_EQ(N.PixelAccessMode(), pamSafe);
  EXPECT_EQ(N.Bitmap(), nullptr);
  ASSERT_NE(L.LinearKernel(), nullptr);
  EXPECT_EQ(K.KernelClassName(), "TBoxKernel");
  EXPECT_EQ(K.TableSize(), 32);
  K.SetTableSize(1);
  EXPECT_EQ(K.TableSize(), 2);
  K.SetTableSize(INT32_MAX);
  EXPECT_EQ(K.TableSize(), TKernelResampler::MostTableSize);
  K.SetKernelClassName("TLinearKernel");
  EXPECT_EQ(K.KernelClassName(), "TLinearKernel");
  K.SetKernelClassName("TNoSuchKernel");
  EXPECT_EQ(K.KernelClassName(), "TLinearKernel");
}

TEST(Resamplers, LinearKernelIsTheTriangle) {
  const struct {
    float Value, Expected;
  } Cases[] = {{-2, 0},        {-1, 0},      {-0.75f, 0.25f},      {-0.25f, 0.75f}, {0, 1},
               {0.25f, 0.75f}, {0.5f, 0.5f}, {0.999f, 1 - 0.999f}, {1, 0},          {3, 0}};
  TLinearKernel K;
  for (const auto& C : Cases) EXPECT_EQ(K.Filter(C.Value), C.Expected) << C.Value;
  EXPECT_EQ(K.GetWidth(), 1);
  EXPECT_FALSE(K.RequiresClamp());
}

// The table modes sample the kernel at TableSize points per unit once and read the table:
// the triangle sampled at halves shows which sample each mode takes.
TEST(Resamplers, KernelModesReadTheKernelsTable) {
  TCustomBitmap32 B(2, 2);
  auto* K = new TKernelResampler(&B);
  K->SetKernelClassName("TLinearKernel");
  K->SetTableSize(2);
  const struct {
    TKernelMode Mode;
    float X, Expected;
  } Cases[] = {{kmDynamic, 0.3f, 1 - 0.3f}, {kmTableNearest, 0.3f, 0.5f},   {kmTableNearest, 0.2f, 1},
               {kmTableNearest, 0.25f, 1},  // a tie goes to the even sample
               {kmTableNearest, 0.75f, 0},  {kmTableNearest, -0.7f, 0.5f},  {kmTableNearest, 5, 0},
               {kmTableLinear, 0.3f, 0.7f}, {kmTableLinear, -0.75f, 0.25f}, {kmTableLinear, 0.95f, 0.05f},
               {kmTableLinear, 1.2f, 0},    {kmTableLinear, -1.01f, 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Mode) << " at " << C.X);
    K->SetKernelMode(C.Mode);
    K->PrepareSampling();
    EXPECT_FLOAT_EQ(K->KernelValue(C.X), C.Expected);
  }
  // A parameter that changes the reach makes the table longer at the next preparation.
  K->SetKernelClassName("TGaussianKernel");
  static_cast<TGaussianKernel*>(K->Kernel())->SetSigma(2);
  K->SetTableSize(16);
  K->PrepareSampling();
  EXPECT_NEAR(K->KernelValue(6), std::exp(-4.5), 1e-3);
}

// A kernel of one's own may report any width: the table holds at most MostSamples a side,
// and a width that is not a number gives the one sample at 0.
TEST(Resamplers, KernelTablesOfWidthsWithoutBound) {
  struct TWidthKernel : TCustomKernel {
    float Width;
    explicit TWidthKernel(float W) : Width(W) {}
    float Filter(float Value) const override { return 1 / (1 + Value * Value); }
    float GetWidth() const override { return Width; }
  };
  const struct {
    float Width;
    int32_t N;
  } Cases[] = {{NAN, 0},
               {-3, 0},
               {INFINITY, TKernelTable::MostSamples},
               {1e30f, TKernelTable::MostSamples},
               {1e6f, TKernelTable::MostSamples},
               {1.5f, 3 * 1024}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Width);
    TKernelTable T;
    T.Build(TWidthKernel(C.Width), 2048);
    EXPECT_EQ(T.N, C.N);
    EXPECT_EQ(T.Samples.size(), size_t(C.N) * 2 + 1);
    EXPECT_EQ(T.Linear(0), 1);
    EXPECT_FLOAT_EQ(T.Nearest(C.N / 2048.0f), 1 / (1 + std::pow(C.N / 2048.0f, 2)));
  }
}

// Resample weighs with the kernel as the mode reads it: a fine linear table gives nearly the
// kernel's bytes, a coarse nearest table visibly other ones.
TEST(Resamplers, KernelResampleFollowsTheKernelMode) {
  TCustomBitmap32 Src(41, 29);
  uint32_t Seed = 7;
  for (int I = 0; I < 41 * 29; ++I) Src.Bits()[I] = 0xFF000000u | ((Seed = Seed * 1103515245u + 12345u) >> 8);
  auto Resize = [&Src](TKernelMode Mode, int32_t TableSize) {
    auto* K = new TKernelResampler(&Src);
    K->SetKernelClassName("TLanczosKernel");
    K->SetKernelMode(Mode);
    K->SetTableSize(TableSize);
    TCustomBitmap32 Dst(13, 37);
    Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
    return std::vector<TColor32>(Dst.Bits(), Dst.Bits() + 13 * 37);
  };
  const std::vector<TColor32> Dynamic = Resize(kmDynamic, 32);
  TLanczosKernel Lanczos;
  TCustomBitmap32 Direct(13, 37);
  ResampleWithKernel(&Direct, Direct.BoundsRect(), Direct.BoundsRect(), &Src, Src.BoundsRect(), &Lanczos, dmOpaque,
                     nullptr);
  EXPECT_TRUE(std::equal(Dynamic.begin(), Dynamic.end(), Direct.Bits()));
  int Largest = 0;
  for (const TKernelMode Mode : {kmTableLinear, kmTableNearest}) {
    const std::vector<TColor32> Table = Resize(Mode, 4096);
    for (size_t I = 0; I < Table.size(); ++I)
      for (int Shift = 0; Shift < 32; Shift += 8)
        Largest = std::max(Largest, std::abs(int(Table[I] >> Shift & 0xFF) - int(Dynamic[I] >> Shift & 0xFF)));
  }
  EXPECT_LE(Largest, 1);
  EXPECT_NE(Resize(kmTableNearest, 2), Dynamic);
}

// The draft resampler's block averages on every route: the rounded mean per channel of the
// whole source pixels of each block, for factors of 2 and more (whole and not), clips, every
// draw mode, blocks of more than 257 rows and of more than 65535 pixels. Every third case has
// blocks of one width (the widths a multiple), averaged straight from the rows up to 256 pixels.
TEST(Resamplers, DraftAveragesBlocksAlikeOnEveryRoute) {
  std::mt19937 Rng(19);
  auto Start = [](int32_t I, int32_t S, int32_t D) { return int32_t(int64_t(I) * S / D); };
  const double Factors[] = {2, 2.3, 4, 7.9, 16, 3, 5};
  for (int Case = 0; Case < 90; ++Case) {
    SCOPED_TRACE(Case);
    // Every tenth case has blocks of more than 257 rows, every tenth another blocks of more
    // than 65535 pixels.
    const bool Huge = Case % 10 == 4;
    const int32_t DW = 1 + int32_t(Rng() % (Huge ? 3 : 37)), DH = 1 + int32_t(Rng() % (Huge ? 2 : 9));
    const double FX = Huge ? 300 : Factors[Rng() % 7], FY = Huge ? 250 : Case % 10 == 9 ? 300 : Factors[Rng() % 7];
    const bool OneWidth = Case % 3 == 0;
    const int32_t SW = OneWidth ? DW * std::max(2, int32_t(FX)) : int32_t(DW * FX) + int32_t(Rng() % 3);
    const int32_t SH = int32_t(DH * FY) + int32_t(Rng() % 2);
    TCustomBitmap32 Src(SW + 3, SH + 2);
    for (int32_t I = 0; I < Src.Width() * Src.Height(); ++I) Src.Bits()[I] = Rng();
    Src.SetResampler(new TDraftResampler);
    const TDrawMode Op = Case % 4 == 0 ? TDrawMode(Rng() % 4) : dmOpaque;
    Src.SetDrawMode(Op);
    Src.SetMasterAlpha(Rng() % 256);
    if (Op == dmCustom) Src.SetOnPixelCombine([](TColor32 F, TColor32& B, uint32_t M) { B = (F ^ B) + M; });
    const TRect SrcRect{1, 2, 1 + SW, 2 + SH}, DstRect{0, 0, DW, DH};
    TCustomBitmap32 Background(DW, DH);
    for (int32_t I = 0; I < DW * DH; ++I) Background.Bits()[I] = Rng();
    auto Draw = [&](TResampleRoute Route) {
      TResampleRouteScope Scope(Route);
      TCustomBitmap32 Dst(DW, DH);
      std::copy(Background.Bits(), Background.Bits() + DW * DH, Dst.Bits());
      Dst.Draw(DstRect, SrcRect, &Src);
      return std::vector<TColor32>(Dst.Bits(), Dst.Bits() + DW * DH);
    };
    const std::vector<TColor32> Plain = Draw(rrPlain);
    if (Op == dmOpaque)
      for (int32_t Y = 0; Y < DH; ++Y)
        for (int32_t X = 0; X < DW; ++X) {
          const int32_t X0 = Start(X, SW, DW), X1 = Start(X + 1, SW, DW), Y0 = Start(Y, SH, DH),
                        Y1 = Start(Y + 1, SH, DH);
          const uint64_t N = uint64_t(X1 - X0) * (Y1 - Y0);
          TColor32 Expected = 0;
          for (int Shift = 0; Shift < 32; Shift += 8) {
            uint64_t Sum = 0;
            for (int32_t J = Y0; J < Y1; ++J)
              for (int32_t I = X0; I < X1; ++I) Sum += Src.Pixel(1 + I, 2 + J) >> Shift & 0xFF;
            Expected |= TColor32((Sum + N / 2) / N) << Shift;
          }
          ASSERT_EQ(Plain[size_t(Y * DW + X)], Expected) << X << "," << Y;
        }
    for (const TResampleRoute Route : {rrScalar, rrSSE2, rrSSE41, rrAVX2, rrNEON, rrAVX512}) {
      if (!ResampleRouteRunnable(Route)) continue;
      SCOPED_TRACE(int(Route));
      ASSERT_EQ(Draw(Route), Plain);
    }
  }
}

TEST(Resamplers, AccessModeChangeNotifiesOnlyWhenItDiffers) {
  TCustomBitmap32 B;
  int Changes = 0;
  B.SetOnChange([&](vcl::TObject*) { ++Changes; });
  int OwnChanges = 0;
  B.Resampler()->SetOnChange([&](vcl::TObject*) { ++OwnChanges; });
  B.Resampler()->SetPixelAccessMode(pamSafe);
  EXPECT_EQ(Changes, 0);
  B.Resampler()->SetPixelAccessMode(pamUnsafe);
  EXPECT_EQ(Changes, 1);
  // The resampler's own OnChange is not raised.
  EXPECT_EQ(OwnChanges, 0);
}

TEST(Resamplers, AssignCopiesPublishedProperties) {
  TKernelResampler A, B;
  A.SetPixelAccessMode(pamTransparentEdge);
  A.SetKernelClassName("TLanczosKernel");
  static_cast<TLanczosKernel*>(A.Kernel())->SetWidth(2);
  A.SetKernelMode(kmTableLinear);
  A.SetTableSize(7);
  B.Assign(&A);
  EXPECT_EQ(B.PixelAccessMode(), pamTransparentEdge);
  ASSERT_EQ(B.KernelClassName(), "TLanczosKernel");
  EXPECT_EQ(B.Width(), 2.0f);  // the kernel's parameters come along
  EXPECT_EQ(B.KernelMode(), kmTableLinear);
  EXPECT_EQ(B.TableSize(), 7);
  // Into another resampler class only the properties it has.
  TNearestResampler N;
  N.Assign(&A);
  EXPECT_EQ(N.PixelAccessMode(), pamTransparentEdge);
  // Into something that is not a resampler: the assignment error.
  TCustomBitmap32 Bitmap;
  EXPECT_THROW(Bitmap.Assign(&N), vcl::EConvertError);
}

TEST(Resamplers, ResampleOfAClassWithoutOneIsAnAbstractError) {
  TCustomBitmap32 Src(2, 2), Dst(4, 4);
  TCustomResampler K;
  try {
    K.Resample(&Dst, Dst.BoundsRect(), Dst.BoundsRect(), &Src, Src.BoundsRect(), dmOpaque, nullptr);
    FAIL() << "no exception";
  } catch (const vcl::EAbstractError& E) {
    EXPECT_STREQ(E.what(), vcl::msg::SAbstractError);
  }
}

}  // namespace
}  // namespace pix32

namespace pix32 {
namespace {

// A 4 x 3 bitmap whose pixel (X, Y) holds channels X * 16 + Y (blue), X * 64 (green),
// Y * 100 (red) and 255 - X * 10 (alpha), so every read can be told apart.
class SamplingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    B.SetSize(4, 3);
    for (int Y = 0; Y < 3; ++Y)
      for (int X = 0; X < 4; ++X) B.SetPixel(X, Y, Pix(X, Y));
    B.SetOuterColor(0x11223344u);
  }
  static TColor32 Pix(int X, int Y) {
    return TColor32(255 - X * 10) << 24 | TColor32(Y * 100) << 16 | TColor32(X * 64) << 8 | TColor32(X * 16 + Y);
  }
  TCustomBitmap32 B;
};

TEST_F(SamplingTest, WrappedReadsFollowTheWrapMode) {
  const struct {
    TWrapMode Mode;
    int X, Y, ExpectX, ExpectY;
  } Cases[] = {{wmClamp, -3, 1, 0, 1}, {wmClamp, 9, 5, 3, 2},  {wmRepeat, 4, 3, 0, 0},   {wmRepeat, -1, -1, 3, 2},
               {wmRepeat, 9, 7, 1, 1}, {wmMirror, 4, 3, 3, 2}, {wmMirror, -1, -1, 0, 0}, {wmMirror, 5, 1, 2, 1}};
  for (const auto& C : Cases) {
    B.SetWrapMode(C.Mode);
    EXPECT_EQ(B.PixelW(C.X, C.Y), Pix(C.ExpectX, C.ExpectY)) << int(C.Mode) << ": " << C.X << "," << C.Y;
  }
  // Within a clip rectangle the coordinates fold into the clip.
  B.SetWrapMode(wmRepeat);
  B.SetClipRect({1, 1, 3, 3});
  EXPECT_EQ(B.PixelW(3, 3), Pix(1, 1));
  EXPECT_EQ(B.PixelW(0, 2), Pix(2, 2));
}

TEST_F(SamplingTest, BilinearReads) {
  // Whole positions read the pixel itself, also at the last column and row.
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X) EXPECT_EQ(B.PixelX(X << 16, Y << 16), Pix(X, Y));
  // Halfway between two columns: each channel is the rounded mean.
  TCustomBitmap32 Two(2, 1);
  Two.SetPixel(0, 0, 0x00000000u);
  Two.SetPixel(1, 0, 0xFFFF0402u);
  EXPECT_EQ(Two.PixelX(0x8000, 0), 0x80800201u);
  // A quarter of the way: 255 / 4 = 63.75 rounds to 64.
  EXPECT_EQ(Two.PixelX(0x4000, 0), 0x40400101u);
  // In both directions at once: the mean of four pixels.
  TCustomBitmap32 Four(2, 2);
  Four.SetPixel(0, 0, 0x00000000u);
  Four.SetPixel(1, 0, 0x00000064u);
  Four.SetPixel(0, 1, 0x000000C8u);
  Four.SetPixel(1, 1, 0x0000002Cu);
  EXPECT_EQ(Four.PixelX(0x8000, 0x8000), TColor32((0 + 100 + 200 + 44 + 2) / 4));
  // The wrapped form mixes across the edge into the first column.
  Two.SetWrapMode(wmRepeat);
  EXPECT_EQ(Two.PixelXW(0x18000, 0), 0x80800201u);
  // The safe form mixes the outer colour in beyond the clip, and is the outer colour far out.
  Two.SetOuterColor(0x00000000u);
  EXPECT_EQ(Two.PixelXS(0x18000, 0), 0x80800201u);
  EXPECT_EQ(Two.PixelXS(0x8000, 0), 0x80800201u);
  EXPECT_EQ(Two.PixelXS(-(5 << 16), 0), 0u);
  EXPECT_EQ(B.PixelXS(1 << 16, 2 << 16), Pix(1, 2));
}

TEST_F(SamplingTest, NearestReadersByAccessMode) {
  TNearestResampler* R = new TNearestResampler(&B);
  ASSERT_EQ(B.Resampler(), R);
  B.SetClipRect({1, 0, 3, 3});
  const struct {
    TPixelAccessMode Mode;
    int X, Y;
    TColor32 Expected;
  } Cases[] = {
      {pamUnsafe, 0, 1, Pix(0, 1)},
      {pamSafe, 0, 1, 0x11223344u},
      {pamSafe, 2, 1, Pix(2, 1)},
      {pamWrap, 3, 1, Pix(2, 1)},  // clamped into the clip by the default wrap mode
      {pamTransparentEdge, 2, 2, Pix(2, 2)},
      {pamTransparentEdge, 0, 1, Pix(1, 1) & 0x00FFFFFFu},
      {pamTransparentEdge, 7, -4, Pix(2, 0) & 0x00FFFFFFu},
  };
  for (const auto& C : Cases) {
    R->SetPixelAccessMode(C.Mode);
    R->PrepareSampling();
    EXPECT_EQ(R->GetSampleInt(C.X, C.Y), C.Expected) << int(C.Mode) << ": " << C.X << "," << C.Y;
    R->FinalizeSampling();
  }
  // Fixed positions round with a half going down; float positions round ties to even.
  R->SetPixelAccessMode(pamUnsafe);
  R->PrepareSampling();
  EXPECT_EQ(R->GetSampleFixed(0x18000, 0x8000), Pix(1, 0));
  EXPECT_EQ(R->GetSampleFixed(0x18001, 0x8001), Pix(2, 1));
  EXPECT_EQ(R->GetSampleFloat(2.5f, 0.5f), Pix(2, 0));
  EXPECT_EQ(R->GetSampleFloat(1.5f, 1.5f), Pix(2, 2));
}

TEST_F(SamplingTest, LinearAndKernelSamplers) {
  auto* L = new TLinearResampler(&B);
  L->PrepareSampling();  // pamSafe
  EXPECT_EQ(L->GetSampleFixed(0x18000, 0x10000), B.PixelXS(0x18000, 0x10000));
  EXPECT_EQ(L->GetSampleFloat(1.5f, 1.0f), B.PixelXS(0x18000, 0x10000));
  EXPECT_EQ(L->GetSampleInt(2, 1), Pix(2, 1));
  EXPECT_EQ(L->GetSampleFixed(-(9 << 16), 0), 0x11223344u);
  auto* K = new TKernelResampler(&B);
  K->SetKernelClassName("TLinearKernel");
  K->PrepareSampling();
  EXPECT_EQ(K->GetSampleFloat(2, 1), Pix(2, 1));
  TCustomBitmap32 Two(2, 1);
  Two.SetPixel(0, 0, 0x00000000u);
  Two.SetPixel(1, 0, 0xFFFF0402u);
  auto* K2 = new TKernelResampler(&Two);
  K2->SetKernelClassName("TLinearKernel");
  K2->PrepareSampling();
  EXPECT_EQ(K2->GetSampleFloat(0.5f, 0), 0x80800201u);
}

}  // namespace
}  // namespace pix32

namespace pix32 {
namespace {

TEST(LinearTransparentEdge, FadesTheAlphaBeyondTheClip) {
  TCustomBitmap32 B(3, 3);
  B.Clear(0xFFFFFFFFu);
  B.SetPixel(1, 1, 0xFF204060u);
  auto* L = new TLinearResampler(&B);
  L->SetPixelAccessMode(pamTransparentEdge);
  L->PrepareSampling();
  // Inside (away from the last row and column): the plain bilinear read.
  EXPECT_EQ(L->GetSampleFixed(0x8000, 0x8000), B.PixelX(0x8000, 0x8000));
  // Half a pixel left of the first column, on the first row: the pixels beyond the left and
  // top edges lose their alpha, and the weights come from the gamma table.
  const TColor32 Clear = 0x00FFFFFFu, White = 0xFFFFFFFFu;
  const int32_t W = GammaEncodeTable[0x80 ^ 0xFF], WY = GammaEncodeTable[0xFF];
  EXPECT_EQ(L->GetSampleFixed(-0x8000, 0), LerpPixels(LerpPixels(Clear, Clear, W), LerpPixels(Clear, White, W), WY));
  // More than one pixel outside: 0.
  EXPECT_EQ(L->GetSampleFixed(-0x18000, 0), 0u);
  EXPECT_EQ(L->GetSampleFixed(0, 4 << 16), 0u);
}

TEST(BitmapBlendProc, FollowsTheCombineMode) {
  TCustomBitmap32 B;
  EXPECT_EQ(B.BlendProc(), BlendIntoPixel);
  B.SetCombineMode(cmMerge);
  EXPECT_EQ(B.BlendProc(), MergeIntoPixel);
  B.SetCombineMode(cmBlend);
  EXPECT_EQ(B.BlendProc(), BlendIntoPixel);
}

}  // namespace
}  // namespace pix32
