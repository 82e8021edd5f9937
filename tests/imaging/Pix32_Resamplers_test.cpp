/*
 * Checks the resampler and kernel classes through their public interface: class lists, sample
 * bounds, property assignment, change notification and the abstract error from Resample. Some
 * resamplers belong to a bitmap and are reached through it, so that clip and change effects can be
 * seen; others stand alone with no bitmap. The tests share no local state, but those that look
 * classes up by name need the class lists filled beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Pix32_Bitmap.h"
#include "Pix32_Resamplers.h"
#include "graphics/SysUtils.h"

namespace pix32 {
namespace {

TEST(Resamplers, ClassesAreRegisteredInOrder) {
  ASSERT_NE(ResamplerClassList(), nullptr);
  std::vector<std::string> Names;
  for (int I = 0; I < ResamplerClassList()->Count(); ++I)
    Names.push_back((*ResamplerClassList())[I].Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"TNearestResampler", "TLinearResampler",
                                             "TDraftResampler", "TKernelResampler"}));
  ASSERT_NE(KernelClassList(), nullptr);
  ASSERT_NE(KernelClassList()->Find("TLinearKernel"), nullptr);
  // The lookup is case-sensitive: the same letters in lower case find nothing.
  EXPECT_EQ(KernelClassList()->Find("tlinearkernel"), nullptr);
  // Each registered class makes an object of its own name.
  for (int I = 0; I < ResamplerClassList()->Count(); ++I) {
    const TCustomResamplerClass& C = (*ResamplerClassList())[I];
    TCustomBitmap32 B;
    // The result is not kept: creating a resampler with a bitmap installs it there, so the
    // bitmap's own report of the class name proves which one was made.
    C.Create(&B);
    EXPECT_EQ(B.ResamplerClassName(), C.Name);
  }
  for (int I = 0; I < KernelClassList()->Count(); ++I) {
    const TCustomKernelClass& C = (*KernelClassList())[I];
    // A kernel is created without an owner, so the test has to free it.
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
  // Transparent-edge mode widens the clip by one pixel on each side, so 0..10 becomes -1..11, and
  // the clip {2, 3, 4, 5} below becomes {1, 2, 5, 6}.
  EXPECT_EQ(R->GetSampleBounds(), (TFloatRect{-1, -1, 11, 11}));
  B.SetClipRect({2, 3, 4, 5});
  EXPECT_EQ(R->GetSampleBounds(), (TFloatRect{1, 2, 5, 6}));
  R->SetPixelAccessMode(pamWrap);
  // Wrapping removes the bounds even though the narrower clip is still set.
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
  // Two entries are the minimum, so a request for 1 is raised to 2.
  EXPECT_EQ(K.TableSize(), 2);
  K.SetKernelClassName("TLinearKernel");
  EXPECT_EQ(K.KernelClassName(), "TLinearKernel");
  K.SetKernelClassName("TNoSuchKernel");
  // An unknown name is ignored without an exception and the current kernel stays.
  EXPECT_EQ(K.KernelClassName(), "TLinearKernel");
}

TEST(Resamplers, LinearKernelIsTheTriangle) {
  // Expected values are 1 - |Value|, or 0 from 1 on. They are compared exactly, so 0.999f needs 1
  // - 0.999f, which rounds differently from a literal 0.001f.
  const struct {
    float Value, Expected;
  } Cases[] = {{-2, 0},      {-1, 0},    {-0.75f, 0.25f}, {-0.25f, 0.75f}, {0, 1},
               {0.25f, 0.75f}, {0.5f, 0.5f}, {0.999f, 1 - 0.999f}, {1, 0},  {3, 0}};
  TLinearKernel K;
  for (const auto& C : Cases) EXPECT_EQ(K.Filter(C.Value), C.Expected) << C.Value;
  EXPECT_EQ(K.GetWidth(), 1);
  EXPECT_FALSE(K.RequiresClamp());
}

TEST(Resamplers, AccessModeChangeNotifiesOnlyWhenItDiffers) {
  TCustomBitmap32 B;
  int Changes = 0;
  B.SetOnChange([&](vcl::TObject*) { ++Changes; });
  int OwnChanges = 0;
  B.Resampler()->SetOnChange([&](vcl::TObject*) { ++OwnChanges; });
  // This mode is already in force, so setting it again must stay silent.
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
  A.SetKernelClassName("TLinearKernel");
  A.SetKernelMode(kmTableLinear);
  // Each value set here differs from a new resampler's default (7 against 32), so a property left
  // out of the copy would show.
  A.SetTableSize(7);
  B.Assign(&A);
  EXPECT_EQ(B.PixelAccessMode(), pamTransparentEdge);
  EXPECT_EQ(B.KernelClassName(), "TLinearKernel");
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
  TKernelResampler K;
  // The exception is caught by hand because its message is compared as well as its type.
  try {
    K.Resample(&Dst, Dst.BoundsRect(), Dst.BoundsRect(), &Src, Src.BoundsRect(), dmOpaque,
               nullptr);
    FAIL() << "no exception";
  } catch (const vcl::EAbstractError& E) {
    EXPECT_STREQ(E.what(), vcl::msg::SAbstractError);
  }
}

}  // namespace
}  // namespace pix32
