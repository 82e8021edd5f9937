/*
 * Writes the two sample pictures into an empty temporary folder, reads them back through the BMP
 * codec and checks the pixels. The source picture is checked by counting its alpha classes, the
 * texture by comparing it byte for byte with a freshly drawn one.
 */
#include "SampleImages.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace samples {
namespace {

TEST(SampleImages, WrittenFilesReadBackAsTheProgramNeedsThem) {
  const auto Folder = std::filesystem::path(::testing::TempDir()) / "samples_test";
  // Files left by an earlier run would let the reads below succeed even if nothing were written.
  std::filesystem::remove_all(Folder);
  std::filesystem::create_directories(Folder);
  WriteSamples(Folder.string());

  const vcl::TDecodedBmp Source = vcl::ReadBmpFile((Folder / SourceFileName).string());
  EXPECT_EQ(Source.BitCount, 32);
  EXPECT_LT(Source.Width, 128);
  EXPECT_LT(Source.Height, 128);
  int Transparent = 0, Partial = 0, Opaque = 0, Straight = 0;
  for (int Y = 0; Y < Source.Height; ++Y)
    for (int X = 0; X < Source.Width; ++X) {
      const uint8_t* P = &Source.Pixels[size_t(Y) * Source.Stride + size_t(X) * 4];
      const bool Border = X == 0 || Y == 0 || X == Source.Width - 1 || Y == Source.Height - 1;
      if (P[3] == 0) {
        ++Transparent;
        EXPECT_EQ(P[0] | P[1] | P[2], 0) << X << "," << Y;
      } else if (P[3] == 255) {
        ++Opaque;
      } else {
        ++Partial;
        // Straight alpha: some colour byte above the alpha, impossible once premultiplied.
        if (P[0] > P[3] || P[1] > P[3] || P[2] > P[3]) ++Straight;
      }
      // The halo ends 36 units from the centre (50, 40), so it spans y = 4 to 76 and leaves the
      // border rows clear.
      if (Border) {
        EXPECT_EQ(P[3], 0) << "the edge is background: " << X << "," << Y;
      }
    }
  EXPECT_GT(Transparent, 0);
  EXPECT_GT(Opaque, 0);
  EXPECT_GT(Partial, 200) << "soft edges and a half-transparent halo";
  EXPECT_GT(Straight, 0);

  const vcl::TDecodedBmp Texture = vcl::ReadBmpFile((Folder / TextureFileName).string());
  EXPECT_EQ(Texture.BitCount, 24);
  // Sides that do not divide the boxes' sizes, so that the repetition shows.
  EXPECT_NE(128 % Texture.Width, 0);
  // With the 40 x 30 texture the remainders are 128 % 40 = 8 and 256 % 30 = 16.
  EXPECT_NE(256 % Texture.Height, 0);
  EXPECT_EQ(MakeTextureImage().Pixels, Texture.Pixels);
}

}  // namespace
}  // namespace samples
