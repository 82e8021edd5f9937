// Bad inputs that the BMP format invites and that the fuzzers drove at, beyond the error
// table of the reader's own tests: each is refused with the platform's error and its exact
// text, or read as far as the file goes, and none allocates more than the image it is taken
// to be (within the reader's pixel limit).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics/BmpCodec.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"
#include "support/BmpWriter.h"
#include "support/Environment.h"

namespace {

using pix32test::BuildBmp;
using pix32test::TBmpSpec;

enum TOutcome { oRead, oInvalid, oReadError };

const char* OutcomeName(TOutcome O) { return O == oRead ? "read" : O == oInvalid ? "EInvalidGraphic" : "EReadError"; }

// Decodes Bytes and names what happened; an error must carry the platform's exact text.
TOutcome Outcome(const std::vector<uint8_t>& Bytes, vcl::TDecodedBmp* Result = nullptr) {
  const pix32test::TJapaneseMessages Japanese;
  try {
    vcl::TDecodedBmp B = vcl::DecodeBmp(Bytes.data(), Bytes.size());
    EXPECT_EQ(B.Pixels.size(), B.Stride * size_t(B.Height));
    if (Result != nullptr) *Result = std::move(B);
    return oRead;
  } catch (const vcl::EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "ビットマップ画像が無効です");
    return oInvalid;
  } catch (const vcl::EReadError& E) {
    EXPECT_EQ(E.Message(), "ストリームからの読み取りエラー");
    return oReadError;
  }
}

// A header-only file claiming a W x H image; the pixel data is a few bytes.
std::vector<uint8_t> Claiming(int W, int H, uint16_t BitCount, uint32_t HeaderSize = 40) {
  TBmpSpec S;
  S.HeaderSize = HeaderSize;
  S.Width = W;
  S.Height = H;
  S.BitCount = BitCount;
  if (BitCount <= 8) S.Palette = {0, 0xFFFFFF};
  S.RawPixelData = std::vector<uint8_t>(16, 0x5A);
  return BuildBmp(S);
}

TEST(BmpBadInput, SizesOverflowingThirtyTwoAndSixtyFourBitsAreRefused) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    TOutcome Want;
  };
  const TCase Cases[] = {
      {"core header width 0", Claiming(0, 4, 8, 12), oInvalid},
      {"core header height 0", Claiming(4, 0, 8, 12), oInvalid},
      // Core sizes are unsigned 16-bit: 65535 x 65535 is far beyond the pixel limit.
      {"core header 65535 x 65535", Claiming(65535, 65535, 24, 12), oInvalid},
      {"width x 32 bits past 2^32 bits per row", Claiming(1 << 27, 1, 32), oInvalid},
      {"(2^31 - 1)^2 x 32 bits past 2^64", Claiming(INT32_MAX, INT32_MAX, 32), oInvalid},
      {"(2^31 - 1) x -(2^31 - 1) top-down", Claiming(INT32_MAX, -INT32_MAX, 32), oInvalid},
      {"2^31 bytes of 32-bit pixels (32768 x 16384)", Claiming(32768, 16384, 32), oInvalid},
      {"2^31 bytes of 24-bit rows (65536 x 10923)", Claiming(65536, 10923, 24), oInvalid},
      {"2^28 + 2^16 pixels at 1 bit, each side within the limit", Claiming(65536, 4097, 1), oInvalid},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_STREQ(OutcomeName(Outcome(C.Bytes)), OutcomeName(C.Want));
  }
}

// A file that claims 2^31 bytes of pixels in its image size, or an image at the pixel limit,
// takes only what the picture needs and reads what the file holds.
TEST(BmpBadInput, ClaimedPixelBytesBeyondTheFileAreReadAsFarAsTheFileGoes) {
  TBmpSpec S;
  S.BitCount = 32;
  S.Compression = pix32test::BmpBitFields;
  S.RedMask = 0xFF0000, S.GreenMask = 0xFF00, S.BlueMask = 0xFF;
  S.Width = 2;
  S.Height = 2;
  S.Pixels = {1, 2, 3, 4};
  S.SizeImage = 0x80000000u;
  vcl::TDecodedBmp B;
  ASSERT_EQ(Outcome(BuildBmp(S), &B), oRead);
  EXPECT_EQ(B.Pixels.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(B.Pixels.begin(), B.Pixels.begin() + 4), std::vector<uint8_t>({1, 0, 0, 0}));

  S.Compression = pix32test::BmpRgb;  // the claimed size only counts for compressed data
  ASSERT_EQ(Outcome(BuildBmp(S), &B), oRead);
  EXPECT_EQ(B.Pixels.size(), 16u);

  TBmpSpec R;  // an RLE stream that claims 2^31 bytes and ends after one run
  R.BitCount = 8;
  R.Compression = pix32test::BmpRle8;
  R.Width = 3;
  R.Height = 2;
  R.Palette = {0, 0x0000FF};
  R.RawPixelData = std::vector<uint8_t>{3, 1};
  R.SizeImage = 0x80000000u;
  ASSERT_EQ(Outcome(BuildBmp(R), &B), oRead);
  EXPECT_EQ(B.Pixels.size(), 24u);
}

// Whether a file holds its pixels is judged by the rows its dimensions need: the header's
// image size, often wrong in files that read well, counts only for RLE data.
TEST(BmpBadInput, UncompressedFilesAreJudgedByTheirRowsNotTheirImageSize) {
  struct TCase {
    const char* Name;
    uint32_t Compression;
    std::optional<uint32_t> SizeImage;
    bool Cut;  // the last row's bytes left out
    bool Truncated;
  };
  const TCase Cases[] = {
      {"bit fields claiming 2 GiB", pix32test::BmpBitFields, 0x80000000u, false, false},
      {"plain rows claiming 2 GiB", pix32test::BmpRgb, 0x80000000u, false, false},
      {"bit fields claiming 4 bytes", pix32test::BmpBitFields, 4u, false, false},
      {"bit fields cut, claiming 4 bytes", pix32test::BmpBitFields, 4u, true, true},
      {"plain rows cut", pix32test::BmpRgb, std::nullopt, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBmpSpec S;
    S.BitCount = 32;
    S.Compression = C.Compression;
    S.RedMask = 0xFF0000, S.GreenMask = 0xFF00, S.BlueMask = 0xFF;
    S.Width = 1;
    S.Height = 2;
    S.Pixels = {1, 2};
    S.SizeImage = C.SizeImage;
    std::vector<uint8_t> Bytes = BuildBmp(S);
    if (C.Cut) Bytes.resize(Bytes.size() - 4);
    const std::string Path = pix32test::TempFilePath("size-image.bmp");
    pix32test::WriteBytes(Path, Bytes);
    const vcl::TBmpFileReader Reader(Path);
    EXPECT_EQ(Reader.Headers().Truncated(), C.Truncated);
    EXPECT_EQ(Reader.Headers().Announced, 8u);
  }
}

TEST(BmpBadInput, ColourTablesLongerThan256EntriesOrThanTheFile) {
  // 300 entries that the file holds: the first 256 are kept and the pixels follow the whole
  // table.
  TBmpSpec S;
  S.BitCount = 8;
  S.Width = 2;
  S.Height = 1;
  for (uint32_t I = 0; I < 300; ++I) S.Palette.push_back(I * 0x010203u);
  S.Pixels = {255, 7};
  vcl::TDecodedBmp B;
  ASSERT_EQ(Outcome(BuildBmp(S), &B), oRead);
  ASSERT_EQ(B.Palette.size(), 256u);
  EXPECT_EQ(B.Palette[255], 255 * 0x010203u);
  EXPECT_EQ(B.Pixels[0], 255);
  EXPECT_EQ(B.Pixels[1], 7);

  struct TCase {
    const char* Name;
    uint16_t BitCount;
    uint32_t ClrUsed;
    size_t Entries;
    TOutcome Want;
  };
  const TCase Cases[] = {
      {"24-bit with 1000 entries in the file", 24, 1000, 1000, oRead},
      {"24-bit claiming 1000, holding 3", 24, 1000, 3, oReadError},
      {"1-bit claiming 2^31 entries", 1, 0x80000000u, 2, oReadError},
      {"4-bit claiming 2^32 - 1 entries", 4, 0xFFFFFFFFu, 16, oReadError},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBmpSpec T;
    T.BitCount = C.BitCount;
    T.Width = 1;
    T.Height = 1;
    T.Palette.assign(C.Entries, 0x123456);
    T.ClrUsed = C.ClrUsed;
    T.RawPixelData = std::vector<uint8_t>(4, 0);
    EXPECT_STREQ(OutcomeName(Outcome(BuildBmp(T))), OutcomeName(C.Want));
  }
}

// Every cut inside the headers, the masks or the colour table is a read error; a cut at the
// first pixel byte or later reads, with the missing pixels 0.
TEST(BmpBadInput, FilesCutAtEveryHeaderBoundaryAndInside) {
  struct TCase {
    const char* Name;
    uint32_t HeaderSize;
    uint16_t BitCount;
    uint32_t Compression;
    size_t Palette;
  };
  const TCase Cases[] = {
      {"core 8-bit", 12, 8, pix32test::BmpRgb, 256},
      {"info 4-bit, short table", 40, 4, pix32test::BmpRgb, 5},
      {"info 16-bit, masks after the header", 40, 16, pix32test::BmpBitFields, 0},
      {"52 32-bit, masks inside", 52, 32, pix32test::BmpBitFields, 0},
      {"108 24-bit", 108, 24, pix32test::BmpRgb, 0},
      {"124 8-bit", 124, 8, pix32test::BmpRgb, 256},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBmpSpec S;
    S.HeaderSize = C.HeaderSize;
    S.BitCount = C.BitCount;
    S.Compression = C.Compression;
    S.RedMask = 0xF800, S.GreenMask = 0x07E0, S.BlueMask = 0x001F;
    S.Width = 3;
    S.Height = 2;
    S.Palette.assign(C.Palette, 0xABCDEF);
    S.Pixels.assign(6, 1);
    const std::vector<uint8_t> Whole = BuildBmp(S);
    const size_t PixelsAt = Whole.size() - 2 * ((3 * C.BitCount + 31) / 32 * 4);
    for (size_t Cut = 0; Cut < Whole.size(); ++Cut) {
      const std::vector<uint8_t> Part(Whole.begin(), Whole.begin() + Cut);
      vcl::TDecodedBmp B;
      const TOutcome Got = Outcome(Part, &B);
      ASSERT_STREQ(OutcomeName(Got), OutcomeName(Cut < PixelsAt ? oReadError : oRead)) << "cut at " << Cut;
      if (Got == oRead) {
        EXPECT_EQ(B.Width, 3);
        EXPECT_EQ(B.Height, 2);
        // The bottom row comes first in the file: with no pixel bytes at all, the image is 0.
        if (Cut == PixelsAt) {
          for (uint8_t V : B.Pixels) ASSERT_EQ(V, 0);
        }
      }
    }
  }
}

// Bit-field masks of zero give channels of 0, through the reader and the platform bitmap.
TEST(BmpBadInput, ZeroBitFieldMasksGiveBlack) {
  for (uint16_t Bits : {16, 32}) {
    SCOPED_TRACE(Bits);
    TBmpSpec S;
    S.BitCount = Bits;
    S.Compression = pix32test::BmpBitFields;
    S.Width = 3;
    S.Height = 1;
    S.Pixels = {0xFFFF, 0x1234, 0x8001};
    vcl::TDecodedBmp D;
    ASSERT_EQ(Outcome(BuildBmp(S), &D), oRead);
    EXPECT_TRUE(D.BitFields);
    EXPECT_EQ(D.RedMask | D.GreenMask | D.BlueMask | D.AlphaMask, 0u);

    const std::string Path = pix32test::WriteBmp("zero-masks-" + std::to_string(Bits) + ".bmp", S);
    vcl::TBitmap B;
    B.SetAlphaFormat(vcl::afDefined);
    B.LoadFromFile(Path);
    B.SetPixelFormat(vcl::pf32bit);
    const auto* Row = static_cast<const uint8_t*>(B.ScanLine(0));
    for (int X = 0; X < 3; ++X)
      for (int K = 0; K < 3; ++K) EXPECT_EQ(Row[X * 4 + K], 0) << "pixel " << X << " byte " << K;
  }
}

// A lowered pixel limit refuses what lies above it, accepts what is at it, and can never be
// raised above the shipped one.
TEST(BmpBadInput, PixelLimitCanBeLoweredButNotRaised) {
  struct TRestore {
    ~TRestore() { vcl::SetBmpPixelLimit(vcl::MaxBmpPixels); }
  } Restore;
  vcl::SetBmpPixelLimit(64);
  EXPECT_EQ(vcl::BmpPixelLimit(), 64u);
  EXPECT_EQ(Outcome(Claiming(8, 8, 1)), oRead);
  EXPECT_EQ(Outcome(Claiming(8, 9, 1)), oInvalid);
  EXPECT_EQ(Outcome(Claiming(65, 1, 1)), oInvalid);
  vcl::SetBmpPixelLimit(0);
  EXPECT_EQ(vcl::BmpPixelLimit(), 1u);
  vcl::SetBmpPixelLimit(UINT64_MAX);
  EXPECT_EQ(vcl::BmpPixelLimit(), vcl::MaxBmpPixels);
  EXPECT_EQ(Outcome(Claiming(16385, 16384, 1)), oInvalid);
}

}  // namespace
