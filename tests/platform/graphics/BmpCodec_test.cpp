/*
 * Tests the BMP reader and writer and the alpha premultiplication on bytes in memory, on files and
 * pipes, and on a corpus of sample pictures. Most tests fill a TBmpSpec, let BuildBmp turn it into
 * file bytes, decode these and compare the result through PixelAt with the values put in. RLE
 * pictures come out of the decoder as 32-bit colours in device format, so they are compared with
 * palette colours instead of indices. Tests that compare error texts hold a TJapaneseMessages
 * object while they run. The corpus tests at the end flatten pictures to plain colours, so that
 * different encodings can be compared.
 */
#include "graphics/BmpCodec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "graphics/SysUtils.h"
#include "support/BmpWriter.h"
#include "support/Environment.h"

namespace {

using pix32test::BuildBmp;
using pix32test::TBmpSpec;
using vcl::TDecodedBmp;

// The value of pixel (X, Y) (Y from the top) in the domain the writer takes.
uint32_t PixelAt(const TDecodedBmp& B, int X, int Y) {
  // Rows lie Stride bytes apart, which includes the padding to a multiple of 4: 11 pixels at 24
  // bits take 33 bytes, and the next row begins at byte 36.
  const uint8_t* Row = B.Pixels.data() + size_t(Y) * B.Stride;
  switch (B.BitCount) {
    case 1:
    case 4:
    case 8: {
      // Packed pixels begin at the high bits of a byte. At 4 bits and X = 3, Bit is 12: byte 1 is
      // shifted right by 8 - 4 - 4 = 0 and masked to its low nibble, while X = 2 shifts by 4 and
      // gives the high one. At 8 bits the shift is 0 for each X.
      const int Bit = X * B.BitCount;
      return (Row[Bit / 8] >> (8 - B.BitCount - Bit % 8)) & ((1u << B.BitCount) - 1);
    }
    case 16: return Row[X * 2] | (Row[X * 2 + 1] << 8);
    case 24: return Row[X * 3] | (Row[X * 3 + 1] << 8) | (uint32_t{Row[X * 3 + 2]} << 16);
    // The fourth byte is widened before its shift: as a promoted int, a value of 0x80 or more
    // shifted by 24 would reach the sign bit.
    default: return Row[X * 4] | (Row[X * 4 + 1] << 8) | (Row[X * 4 + 2] << 16) | (uint32_t{Row[X * 4 + 3]} << 24);
  }
}

// An empty vector arrives at the decoder as size 0 with a pointer that may be null, which the
// "empty" error case relies on.
TDecodedBmp Decode(const std::vector<uint8_t>& Bytes) { return vcl::DecodeBmp(Bytes.data(), Bytes.size()); }

// A given seed yields the same values on each run, so a failure can be repeated. Mask keeps the
// values within the pixel depth; a wider one could not read back equal.
std::vector<uint32_t> RandomValues(size_t Count, uint32_t Mask, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  std::vector<uint32_t> V(Count);
  for (uint32_t& X : V) X = Rng() & Mask;
  return V;
}

// With one seed for all sizes, a short table is the beginning of a longer one. The top byte of an
// entry is 0, so comparing tables does not depend on what the reader does with that byte.
std::vector<uint32_t> RandomPalette(size_t Count) { return RandomValues(Count, 0x00FFFFFF, 7); }

// Header variants and depths ------------------------------------------------------------

struct TVariant {
  const char* Name;
  uint32_t HeaderSize;
  uint16_t BitCount;
  uint32_t Compression;
  // Written as a negative height. The 12-byte core header has unsigned sizes, so its variants
  // leave this false.
  bool TopDown;
  size_t PaletteSize;  // entries written
  // Red, green, blue and alpha, copied to the spec by index, so the order matters.
  uint32_t Masks[4];
  // Spare bytes before the pixels, which the reader can skip only by following the pixel offset in
  // the file header.
  uint32_t Gap;
};

// A table may be shorter than the depth allows. With 9 entries at 4 bits, the decoded table must
// have 9 entries too, while the random pixels still go up to 15: an index beyond the table has to
// come back unchanged.
const TVariant Variants[] = {
    {"core 1-bit", 12, 1, pix32test::BmpRgb, false, 2, {}, 0},
    {"core 4-bit", 12, 4, pix32test::BmpRgb, false, 16, {}, 0},
    {"core 8-bit", 12, 8, pix32test::BmpRgb, false, 256, {}, 0},
    {"core 24-bit", 12, 24, pix32test::BmpRgb, false, 0, {}, 0},
    {"info 1-bit", 40, 1, pix32test::BmpRgb, false, 2, {}, 0},
    {"info 4-bit, short table", 40, 4, pix32test::BmpRgb, false, 9, {}, 0},
    {"info 8-bit", 40, 8, pix32test::BmpRgb, false, 256, {}, 0},
    {"info 8-bit top-down", 40, 8, pix32test::BmpRgb, true, 256, {}, 0},
    {"info 8-bit, gap before pixels", 40, 8, pix32test::BmpRgb, false, 20, {}, 100},
    {"info 16-bit 5-5-5", 40, 16, pix32test::BmpRgb, false, 0, {}, 0},
    {"info 16-bit 5-6-5 masks", 40, 16, pix32test::BmpBitFields, false, 0, {0xF800, 0x07E0, 0x001F, 0}, 0},
    {"info 24-bit", 40, 24, pix32test::BmpRgb, false, 0, {}, 0},
    {"info 24-bit top-down with a table", 40, 24, pix32test::BmpRgb, true, 3, {}, 0},
    {"info 32-bit", 40, 32, pix32test::BmpRgb, false, 0, {}, 0},
    {"info 32-bit masks", 40, 32, pix32test::BmpBitFields, true, 0, {0xFF0000, 0xFF00, 0xFF, 0}, 0},
    {"52 32-bit masks inside", 52, 32, pix32test::BmpBitFields, false, 0, {0xFF, 0xFF00, 0xFF0000, 0}, 0},
    {"56 32-bit with alpha mask", 56, 32, pix32test::BmpBitFields, false, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0},
    {"64 8-bit", 64, 8, pix32test::BmpRgb, false, 256, {}, 0},
    {"108 16-bit 4-4-4-4", 108, 16, pix32test::BmpBitFields, false, 0, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0},
    {"124 8-bit", 124, 8, pix32test::BmpRgb, false, 256, {}, 12},
    {"124 32-bit with alpha mask", 124, 32, pix32test::BmpBitFields, true, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0},
};

// The writer takes Pixels from the top row whatever the sign of the height, and the decoder
// returns them that way with a positive Height. One comparison loop therefore serves bottom-up and
// top-down files.
TEST(DecodeBmp, EveryHeaderVariantAndDepthReadsBackItsPixels) {
  const int W = 11, H = 3;  // odd width: every depth has row padding
  for (const TVariant& V : Variants) {
    SCOPED_TRACE(V.Name);
    TBmpSpec S;
    S.HeaderSize = V.HeaderSize;
    S.Width = W;
    S.Height = V.TopDown ? -H : H;
    S.BitCount = V.BitCount;
    S.Compression = V.Compression;
    S.Palette = RandomPalette(V.PaletteSize);
    S.RedMask = V.Masks[0];
    S.GreenMask = V.Masks[1];
    S.BlueMask = V.Masks[2];
    S.AlphaMask = V.Masks[3];
    S.Gap = V.Gap;
    // Shifting a 32-bit 1 by 32 is undefined, so the full depth has its own mask. At 24 bits the
    // other branch gives 0xFFFFFF.
    const uint32_t ValueMask = V.BitCount == 32 ? 0xFFFFFFFFu : (1u << V.BitCount) - 1;
    S.Pixels = RandomValues(W * H, ValueMask, V.HeaderSize + V.BitCount);
    const TDecodedBmp B = Decode(BuildBmp(S));

    EXPECT_EQ(B.Width, W);
    EXPECT_EQ(B.Height, H);
    EXPECT_EQ(B.BitCount, V.BitCount);
    EXPECT_FALSE(B.DeviceFormat);
    EXPECT_EQ(B.Stride % 4, 0u);
    ASSERT_EQ(B.Pixels.size(), B.Stride * H);
    EXPECT_EQ(B.BitFields, V.Compression == pix32test::BmpBitFields);
    // Masks are compared here just for bit-field files, which carry them; those the reader
    // supplies by itself are checked in the next test.
    if (B.BitFields) {
      EXPECT_EQ(B.RedMask, V.Masks[0]);
      EXPECT_EQ(B.GreenMask, V.Masks[1]);
      EXPECT_EQ(B.BlueMask, V.Masks[2]);
      // The header has a field for the alpha mask from 56 bytes on. A 40-byte or 52-byte header
      // cannot hold one, and the decoder must report 0.
      EXPECT_EQ(B.AlphaMask, V.HeaderSize >= 56 ? V.Masks[3] : 0u);
    }
    std::vector<uint32_t> Palette = S.Palette;
    if (V.BitCount <= 8 && Palette.empty()) Palette.assign(size_t{1} << V.BitCount, 0);
    EXPECT_EQ(B.Palette, Palette);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) ASSERT_EQ(PixelAt(B, X, Y), S.Pixels[Y * W + X]) << "pixel " << X << "," << Y;
  }
}

// A file without bit fields has no masks, so the reader must supply them: 5 bits per channel at
// depth 16, where 0x7C00 covers bits 10 to 14, and 8 bits per channel at depth 32. Alpha stays 0
// even at 32 bits, so the fourth byte is not declared to be alpha.
TEST(DecodeBmp, DefaultMasksOfUncompressedDepths) {
  TBmpSpec S;
  S.BitCount = 16;
  S.Pixels = {0};
  TDecodedBmp B = Decode(BuildBmp(S));
  EXPECT_EQ(std::vector<uint32_t>({B.RedMask, B.GreenMask, B.BlueMask, B.AlphaMask}),
            std::vector<uint32_t>({0x7C00, 0x03E0, 0x001F, 0}));
  S.BitCount = 32;
  B = Decode(BuildBmp(S));
  EXPECT_EQ(std::vector<uint32_t>({B.RedMask, B.GreenMask, B.BlueMask, B.AlphaMask}),
            std::vector<uint32_t>({0xFF0000, 0xFF00, 0xFF, 0}));
}

// An unusable offset is no error: the reader falls back to the byte right after the colour table.
// All four cases must therefore give the same pixels.
TEST(DecodeBmp, PixelOffsetIsHonouredOnlyWhenItPointsPastTheTableAndInsideTheFile) {
  TBmpSpec S;
  S.BitCount = 8;
  S.Width = 4;
  S.Height = 1;
  S.Palette = RandomPalette(4);
  S.Pixels = {1, 2, 3, 0};
  struct TCase {
    const char* Name;
    uint32_t Gap;
    std::optional<uint32_t> OffBits;
  };
  // The headers take 14 + 40 bytes, so the four table entries lie at 54 to 69 and the pixels at
  // 70. Offset 58 thus points at the second entry. In the last case the writer puts in the real
  // offset, 70 + 8 = 78.
  const TCase Cases[] = {{"into the colour table", 0, 14 + 40 + 4},
                         {"zero", 0, 0},
                         {"past the end of the file", 0, 100000},
                         {"past a gap", 8, std::nullopt}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    S.Gap = C.Gap;
    S.OffBits = C.OffBits;
    std::vector<uint8_t> Bytes = BuildBmp(S);
    // The junk makes the file longer than its pixels, so a reader that located the pixels by
    // counting back from the end of the file would return 0xEE.
    if (C.Gap == 0) Bytes.insert(Bytes.end(), 4, 0xEE);  // pixels, then trailing junk
    const TDecodedBmp B = Decode(Bytes);
    EXPECT_EQ(std::vector<uint8_t>(B.Pixels.begin(), B.Pixels.begin() + 4), std::vector<uint8_t>({1, 2, 3, 0}));
  }
}

// Frees Bytes bytes of 0xAB, which the next allocation of that size usually gets back: a
// picture whose memory is not cleared where the data does not reach shows them.
void LeaveDirtyMemory(size_t Bytes) {
  std::vector<uint8_t> Junk(Bytes, 0xAB);
  // The empty asm takes the pointer and declares memory as clobbered. The compiler must then
  // assume that the bytes are read, and cannot drop the fill of a vector that is freed right after
  // it.
  asm volatile("" : : "r"(Junk.data()) : "memory");
}

TEST(DecodeBmp, ShortPixelDataIsReadAsFarAsTheFileGoes) {
  TBmpSpec S;
  S.BitCount = 24;
  S.Width = 3;  // 9 bytes + 3 padding per row
  S.Height = 4;
  S.Pixels = RandomValues(12, 0xFFFFFF, 3);
  std::vector<uint8_t> Bytes = BuildBmp(S);
  // Of the 48 pixel bytes, 29 stay: 12 for row 3, 12 for row 2 and 5 for row 1. Rows are stored
  // from the bottom, so a cut at the end of the file loses the top of the picture.
  Bytes.resize(Bytes.size() - 12 - 7);  // the top row is gone, the one below it keeps 5 bytes
  // 48 is the size of the pixel buffer, 4 rows of 12 bytes. This comes right before Decode, since
  // another allocation of that size in between could take the dirty block away.
  LeaveDirtyMemory(48);
  const TDecodedBmp B = Decode(Bytes);
  ASSERT_EQ(B.Pixels.size(), 48u);
  for (int X = 0; X < 3; ++X) {
    EXPECT_EQ(PixelAt(B, X, 0), 0u);
    EXPECT_EQ(PixelAt(B, X, 2), S.Pixels[6 + X]);
    EXPECT_EQ(PixelAt(B, X, 3), S.Pixels[9 + X]);
  }
  EXPECT_EQ(PixelAt(B, 0, 1), S.Pixels[3]);
  // Pixel 1 occupies bytes 3 to 5 of its row, and byte 5 is missing. Blue and green are read,
  // while red must be 0 and not left over from dirty memory.
  EXPECT_EQ(PixelAt(B, 1, 1), S.Pixels[4] & 0xFFFF);  // 5 bytes: one pixel and two channels
  EXPECT_EQ(PixelAt(B, 2, 1), 0u);

  // A bit-field image with a smaller announced size reads the rows its dimensions need.
  TBmpSpec F;
  F.BitCount = 32;
  F.Compression = pix32test::BmpBitFields;
  F.Width = 2;
  F.Height = 1;
  F.Pixels = {0x11223344, 0x55667788};
  // The row needs 8 bytes. A reader that took 4 as the amount to read would lose the second pixel.
  F.SizeImage = 4;
  const std::vector<uint8_t> FBytes = BuildBmp(F);
  LeaveDirtyMemory(8);
  const TDecodedBmp G = Decode(FBytes);
  EXPECT_EQ(PixelAt(G, 0, 0), 0x11223344u);
  EXPECT_EQ(PixelAt(G, 1, 0), 0x55667788u);
}

// RLE ------------------------------------------------------------------------------------

TDecodedBmp DecodeRle(uint32_t Compression, int W, int H, std::vector<uint8_t> Stream) {
  TBmpSpec S;
  S.Compression = Compression;
  S.BitCount = Compression == pix32test::BmpRle8 ? 8 : 4;
  S.Width = W;
  S.Height = H;
  // The last entry has a fourth byte of 0xAB, which must not reach the decoded pixels:
  // ExpectDeviceRows wants 0x123456 for index 4.
  S.Palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xAB123456};
  S.RawPixelData = std::move(Stream);
  const std::vector<uint8_t> Bytes = BuildBmp(S);
  // The decoded picture takes 4 bytes a pixel, whatever the depth of the stream, so this matches
  // its buffer. It follows BuildBmp, whose own allocations could otherwise use up the dirty block.
  LeaveDirtyMemory(size_t(W) * H * 4);
  return Decode(Bytes);
}

// Rows top-down as palette indices ('.' = untouched, i.e. 0 bytes).
void ExpectDeviceRows(const TDecodedBmp& B, const std::vector<std::string>& Rows) {
  // The table of DecodeRle without the fourth bytes, so a digit in Rows is an index into both. The
  // two must be changed together.
  const uint32_t Colors[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456};
  ASSERT_TRUE(B.DeviceFormat);
  ASSERT_EQ(B.BitCount, 32);
  // The height is asserted, not just expected, because the loops below index Rows with it: a
  // decoded height larger than the list would read past its end. The assertion leaves this helper,
  // not the calling test.
  ASSERT_EQ(B.Height, int(Rows.size()));
  ASSERT_EQ(B.Stride, size_t(B.Width) * 4);
  EXPECT_TRUE(B.Palette.empty());
  for (int Y = 0; Y < B.Height; ++Y)
    for (int X = 0; X < B.Width; ++X) {
      const char C = Rows[Y][X];
      // An 'x' marks a pixel that the stream does write, but with an index beyond the table. It
      // must be 0 like an untouched one; the two letters differ only to show where the stream has
      // been.
      const uint32_t Want = C == '.' ? 0 : C == 'x' ? 0 : Colors[C - '0'];
      EXPECT_EQ(PixelAt(B, X, Y), Want) << "pixel " << X << "," << Y;
    }
}

TEST(DecodeBmp, Rle8RunsAbsoluteRunsDeltasAndEnds) {
  const TDecodedBmp B = DecodeRle(pix32test::BmpRle8, 5, 4, {2, 1,              // bottom row: 1 1
                                                             0, 3, 2, 3, 4, 0,  // absolute 2 3 4 (odd: one pad byte)
                                                             0, 0,              // end of line
                                                             0, 2, 1, 1,        // delta right 1, up 1: row 2, x 1
                                                             2, 2, 0, 0,        // 2 2, end of line
                                                             1, 9,              // index beyond the table: 0
                                                             0, 1});            // end of bitmap
  ExpectDeviceRows(B, {"x....", ".22..", ".....", "11234"});
}

// The second byte of a run holds two indices used in turn, high nibble first. Literal pixels are
// packed in pairs, so three of them take 2 bytes and the low nibble of 0x20 is dropped. Padding
// goes by bytes, not by pixels: padding for the odd count of 3 would start the next command one
// byte late.
TEST(DecodeBmp, Rle4AlternatesNibbles) {
  const TDecodedBmp B = DecodeRle(pix32test::BmpRle4, 6, 2,
                                  {5, 0x12,                       // 1 2 1 2 1
                                   0, 0, 0, 3, 0x34, 0x20, 0, 0,  // absolute 3 4 2: two bytes, already even
                                   0, 1});
  ExpectDeviceRows(B, {"342...", "12121."});
}

// Data outside the picture is dropped without an error, and decoding goes on with the next
// command.
TEST(DecodeBmp, RleThatOverrunsTheImageIsCutAtItsEdges) {
  struct TCase {
    const char* Name;
    uint32_t Compression;
    std::vector<uint8_t> Stream;
    std::vector<std::string> Rows;
  };
  // Pixels past the edge do not wrap: a run of 9 in a row of 4 writes 4, and the upper line still
  // begins with the 3. Dropped literals are consumed all the same, or the fifth and sixth would be
  // taken for a command. After the delta of 200 to the right, the run of 2 is lost, and the line
  // end brings x back to 0, so the last 1 lands at the start of the upper line.
  const TCase Cases[] = {
      {"run past the row end", pix32test::BmpRle8, {9, 2, 0, 0, 1, 3, 0, 1}, {"3...", "2222"}},
      {"absolute run past the row end", pix32test::BmpRle8, {0, 6, 1, 2, 3, 4, 1, 2, 0, 1}, {"....", "1234"}},
      {"delta past the top", pix32test::BmpRle8, {1, 1, 0, 2, 0, 9, 1, 2, 0, 1}, {"....", "1..."}},
      {"delta past the right edge", pix32test::BmpRle8, {0, 2, 200, 0, 2, 4, 0, 0, 1, 1}, {"1...", "...."}},
      {"more lines than the image", pix32test::BmpRle8, {1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4}, {"2...", "1..."}},
      {"stream ends inside an absolute run", pix32test::BmpRle8, {0, 4, 1, 2}, {"....", "12.."}},
      {"stream ends without an end marker", pix32test::BmpRle4, {3, 0x12}, {"....", "121."}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectDeviceRows(DecodeRle(C.Compression, 4, 2, C.Stream), C.Rows);
  }
}

// Errors ---------------------------------------------------------------------------------

enum TErrorKind { ekInvalid, ekRead };

// The parts have fixed places that the cuts below build on: 14 bytes of file header, 40 of info
// header, 1024 of colour table, then two rows of 4 bytes from 1078 on, 1086 bytes in all.
TBmpSpec Small8() {
  TBmpSpec S;
  S.BitCount = 8;
  S.Width = 2;
  S.Height = 2;
  S.Palette = RandomPalette(256);
  S.Pixels = {1, 2, 3, 4};
  return S;
}

// A small 8-bit file, changed before it is built, then cut or patched.
struct TErrorCase {
  const char* Name;
  // May be empty. ErrorCaseBytes tests it first, because calling an empty std::function throws.
  std::function<void(TBmpSpec&)> Change;
  TErrorKind Kind;
  // Length to shorten the file to. The default is larger than a file can be, so it leaves the
  // length alone.
  size_t CutTo = SIZE_MAX;
  // Where four bytes are overwritten in the finished file. Since 0 means none, a patch of the
  // signature starts at byte 1.
  size_t PatchAt = 0;  // 0: no patch
  uint32_t PatchValue = 0;
};

// The order is fixed: the change acts on the spec, the patch on the finished bytes, and the cut
// comes last, so that the patch still finds its four bytes inside the file.
std::vector<uint8_t> ErrorCaseBytes(const TErrorCase& C) {
  TBmpSpec S = Small8();
  if (C.Change) C.Change(S);
  std::vector<uint8_t> Bytes = BuildBmp(S);
  // Lowest byte first, as BMP stores its numbers: 0xFFFFFFF0 at offset 14 writes F0 FF FF FF over
  // the size of the info header.
  if (C.PatchAt != 0)
    for (int K = 0; K < 4; ++K) Bytes[C.PatchAt + K] = uint8_t(C.PatchValue >> (8 * K));
  if (C.CutTo < Bytes.size()) Bytes.resize(C.CutTo);
  return Bytes;
}

// Dimensions the image cannot have: the pixel table is left out.
std::function<void(TBmpSpec&)> Size(int W, int H, uint16_t BitCount = 8) {
  // The values are captured by copy, because the returned function is called after Size has ended.
  // The 8 raw bytes take the place of the pixel rows, so a claim of 3,000,000 x 2,000,000 needs no
  // memory to match.
  return [=](TBmpSpec& S) {
    S.Width = W;
    S.Height = H;
    S.BitCount = BitCount;
    S.RawPixelData = std::vector<uint8_t>(8);
  };
}

// The cause decides the kind of error: ekRead if the file ends before its headers, masks or table
// are complete, ekInvalid if a field that was read has a value the reader refuses. A header size
// of 0xFFFFFFF0 is therefore a read error, as the file cannot hold it, while a size of 20 is
// invalid.
TEST(DecodeBmp, BadInputRaisesThePlatformErrors) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  // Cuts are written as the sum of the parts before them: 14 + 40 + 1000 ends 24 bytes short of
  // the 1024-byte table.
  const TErrorCase Cases[] = {
      {"empty", nullptr, ekRead, 0},
      {"file header cut", nullptr, ekRead, 10},
      {"info header size cut", nullptr, ekRead, 16},
      {"info header cut", nullptr, ekRead, 14 + 30},
      {"core header cut", [](TBmpSpec& S) { S.HeaderSize = 12; }, ekRead, 14 + 10},
      {"header size larger than the file", nullptr, ekRead, SIZE_MAX, 14, 0xFFFFFFF0},
      {"colour table cut", nullptr, ekRead, 14 + 40 + 1000},
      {"used colours beyond the file", [](TBmpSpec& S) { S.ClrUsed = 0xFFFFFFFF; }, ekRead},
      {"masks cut",
       [](TBmpSpec& S) {
         // With no table, the three 4-byte masks follow the info header directly. The cut at 14 +
         // 40 + 8 keeps red and green and loses blue.
         S.BitCount = 32;
         S.Compression = pix32test::BmpBitFields;
         S.Palette.clear();
       },
       ekRead, 14 + 40 + 8},
      {"wrong signature", nullptr, ekInvalid, SIZE_MAX, 1, 0x4D41},  // "BAM" and a broken file size
      {"planes 0", [](TBmpSpec& S) { S.Planes = 0; }, ekInvalid},
      {"planes 2", [](TBmpSpec& S) { S.Planes = 2; }, ekInvalid},
      {"header size 20", [](TBmpSpec& S) { S.HeaderSize = 20; }, ekInvalid},
      {"bit count 0", Size(2, 2, 0), ekInvalid},
      {"bit count 2", Size(2, 2, 2), ekInvalid},
      {"bit count 64", Size(2, 2, 64), ekInvalid},
      {"unknown compression", [](TBmpSpec& S) { S.Compression = 4; }, ekInvalid},
      {"RLE8 at 24 bits",
       [](TBmpSpec& S) {
         S.Compression = pix32test::BmpRle8;
         S.BitCount = 24;
         S.Palette.clear();
       },
       ekInvalid},
      {"RLE4 at 8 bits", [](TBmpSpec& S) { S.Compression = pix32test::BmpRle4; }, ekInvalid},
      {"bit fields at 8 bits", [](TBmpSpec& S) { S.Compression = pix32test::BmpBitFields; }, ekInvalid},
      {"top-down RLE",
       [](TBmpSpec& S) {
         // The stream {0, 1} is a plain end of bitmap and valid by itself, so the negative height
         // is what gets this file refused.
         S.Compression = pix32test::BmpRle8;
         S.Height = -2;
         S.RawPixelData = std::vector<uint8_t>{0, 1};
       },
       ekInvalid},
      {"width 0", Size(0, 2), ekInvalid},
      {"width negative", Size(-2, 2), ekInvalid},
      {"height 0", Size(2, 0), ekInvalid},
      {"height -2^31", Size(2, INT32_MIN), ekInvalid},
      {"3,000,000 x 2,000,000", Size(3000000, 2000000), ekInvalid},
      {"side beyond the limit", Size(vcl::MaxBmpSide + 1, 1), ekInvalid},
      {"area beyond the limit", Size(16385, 16384), ekInvalid},
      {"2^31-1 wide at 32 bits", Size(INT32_MAX, 1, 32), ekInvalid},
  };
  for (const TErrorCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<uint8_t> Bytes = ErrorCaseBytes(C);
    if (C.Kind == ekRead) {
      // ADD_FAILURE records the case and lets the loop go on. An exception of a different type is
      // not caught here and fails the test, so the type is checked along with the text.
      try {
        Decode(Bytes);
        ADD_FAILURE() << "no error";
      } catch (const vcl::EReadError& E) {
        EXPECT_EQ(E.Message(), "ストリームからの読み取りエラー");
      }
    } else {
      try {
        Decode(Bytes);
        ADD_FAILURE() << "no error";
      } catch (const vcl::EInvalidGraphic& E) {
        EXPECT_EQ(E.Message(), "ビットマップ画像が無効です");
      }
    }
  }
}

// The picture has the largest width and as many rows as the pixel limit then allows. Its data is
// one byte, 0xA5, which belongs to the bottom row as the first in the file, so it must appear at
// the start of the last row in memory.
TEST(DecodeBmp, LargestAcceptedAreaDecodes) {
  TBmpSpec S;
  S.BitCount = 1;
  S.Width = vcl::MaxBmpSide;
  S.Height = int(vcl::MaxBmpPixels / vcl::MaxBmpSide);
  S.Palette = {0, 0xFFFFFF};
  S.RawPixelData = std::vector<uint8_t>{0xA5};
  const TDecodedBmp B = Decode(BuildBmp(S));
  EXPECT_EQ(B.Width, vcl::MaxBmpSide);
  EXPECT_EQ(B.Height, 4096);
  EXPECT_EQ(B.Pixels[size_t(B.Height - 1) * B.Stride], 0xA5);
}

// Files ----------------------------------------------------------------------------------

TEST(ReadBmpFile, MissingFileRaisesTheOpenErrorWithTheFullPath) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  const std::string Name = "no such picture.bmp";
  try {
    vcl::ReadBmpFile(Name);
    FAIL() << "no error";
  } catch (const vcl::EFOpenError& E) {
    // The comparison is exact: it includes the blank after the system's reason and the expanded
    // path, although a bare name was passed in.
    EXPECT_EQ(E.Message(), "ファイル " + vcl::ExpandFileName(Name) + " は開けません。 " + std::strerror(ENOENT) + " ");
  }
  EXPECT_THROW(vcl::ReadBmpFile(pix32test::TempFilePath("")), vcl::EFOpenError);  // a folder
}

// The file is read in pieces (rows, blocks of RLE data); the result must be the one of the
// whole file in memory, also where the data ends early.
TEST(ReadBmpFile, ReadsWhatDecodeBmpReads) {
  TBmpSpec Plain;
  Plain.BitCount = 32;
  Plain.Width = 3;
  Plain.Height = -5;
  Plain.Pixels = RandomValues(15, 0xFFFFFFFF, 11);

  TBmpSpec Rle;  // 100 rows of 200 literal pixels: longer than one block of the reader
  Rle.BitCount = 8;
  Rle.Compression = pix32test::BmpRle8;
  Rle.Width = 200;
  Rle.Height = 100;
  Rle.Palette = RandomPalette(256);
  std::vector<uint8_t> Stream;
  const std::vector<uint32_t> Indices = RandomValues(200 * 100, 0xFF, 12);
  for (int Y = 0; Y < 100; ++Y) {
    // 200 literals are an even number of bytes, so no pad byte follows; an odd width would need
    // one here. A line takes 2 + 200 + 2 = 204 bytes, and the stream 20,400.
    Stream.insert(Stream.end(), {0, 200});
    for (int X = 0; X < 200; ++X) Stream.push_back(uint8_t(Indices[Y * 200 + X]));
    Stream.insert(Stream.end(), {0, 0});
  }
  Rle.RawPixelData = Stream;

  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
  };
  std::vector<uint8_t> Cut = BuildBmp(Plain);
  // Rows are 12 bytes, so 43 of the 60 pixel bytes stay: three rows and 7 bytes of the fourth. As
  // the file is top-down, the end of the picture is what goes missing.
  Cut.resize(Cut.size() - 17);
  std::vector<uint8_t> RleCut = BuildBmp(Rle);
  // 15,400 bytes of the stream stay: 75 whole lines of 204, then a command for 200 literals with
  // just 98 of them present.
  RleCut.resize(RleCut.size() - 5000);
  const TCase Cases[] = {
      {"32-bit top-down", BuildBmp(Plain)}, {"32-bit cut", Cut}, {"long RLE", BuildBmp(Rle)}, {"long RLE cut", RleCut}};
  const std::string Path = pix32test::TempFilePath("read.bmp");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    pix32test::WriteBytes(Path, C.Bytes);
    const TDecodedBmp F = vcl::ReadBmpFile(Path);
    const TDecodedBmp M = Decode(C.Bytes);
    EXPECT_EQ(F.Width, M.Width);
    EXPECT_EQ(F.BitCount, M.BitCount);
    EXPECT_EQ(F.Pixels, M.Pixels);
  }
  // The long stream decodes completely.
  const TDecodedBmp B = Decode(BuildBmp(Rle));
  // Comparing the two readers with each other would not show a loss they share, so the picture is
  // also checked against its source. The stream starts with the bottom line, hence 99 - Y, and the
  // decoded pixels are colours, hence the palette.
  for (int Y = 0; Y < 100; ++Y)
    for (int X = 0; X < 200; ++X) ASSERT_EQ(PixelAt(B, X, 99 - Y), Rle.Palette[Indices[Y * 200 + X]]) << X << "," << Y;

  std::vector<uint8_t> Short = BuildBmp(Plain);
  // 20 bytes hold the file header and the first 6 bytes of the info header.
  Short.resize(20);
  pix32test::WriteBytes(Path, Short);
  EXPECT_THROW(vcl::ReadBmpFile(Path), vcl::EReadError);
}

// A pipe has no size: the reader takes what it gives, and no more than the headers announce,
// so it returns while the pipe is still open (the test holds a writer end of its own).
TEST(ReadBmpFile, ReadsFromAPipe) {
  TBmpSpec S;
  S.BitCount = 24;
  S.Width = 300;
  S.Height = 100;  // 90 KB: more than one read of the pipe
  S.Pixels = RandomValues(30000, 0xFFFFFF, 13);
  const std::vector<uint8_t> Bytes = BuildBmp(S);
  const std::string Path = pix32test::TempFilePath("pipe.bmp");
  // mkfifo fails when the name exists, for example as a file left by an earlier run.
  std::filesystem::remove(Path);
  ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0) << std::strerror(errno);
  // Opened for reading and writing, the pipe does not wait for a partner on Linux. While this end
  // is open no reader sees an end of file, so one that reads until the end would hang here.
  const int Held = ::open(Path.c_str(), O_RDWR);
  ASSERT_GE(Held, 0);
  // The writer needs a thread of its own: the data is larger than the 64 KiB a Linux pipe holds by
  // default, so writing blocks until the reader has taken some of it.
  std::thread Writer([&] {
    std::vector<uint8_t> More = Bytes;
    More.resize(More.size() + 1000, 0xAB);  // past the announced data: never read
    pix32test::WriteBytes(Path, More);
  });
  TDecodedBmp B;
  // An exception must not leave the test at this point: it would destroy a thread that has not
  // been joined, which ends the whole program. The macro catches it, and join is reached.
  EXPECT_NO_THROW(B = vcl::ReadBmpFile(Path));
  // Held is also a read end, so it is closed after the join. If the last read end went away
  // earlier, writing the 1000 extra bytes would fail with a broken pipe.
  Writer.join();
  ::close(Held);
  EXPECT_EQ(B.Pixels, Decode(Bytes).Pixels);
}

// Streams that are not pictures fail at once: nothing waits for a writer, and a stream that
// does not begin with a BMP signature is refused after its first bytes.
TEST(ReadBmpFile, StreamsThatAreNoPicturesFailAtOnce) {
  const std::string Path = pix32test::TempFilePath("nowriter.bmp");
  std::filesystem::remove(Path);
  ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0) << std::strerror(errno);
  // A plain blocking open for reading waits until a writer appears, and would hang here. The pipe
  // without a writer has to count as data that has ended.
  EXPECT_THROW(vcl::ReadBmpFile(Path), vcl::EReadError);  // a FIFO without a writer
  // The two devices fail for different reasons: /dev/null ends at once, before a header is
  // complete, while /dev/zero never ends, so its refusal must come from the first bytes, which are
  // no signature.
  EXPECT_THROW(vcl::ReadBmpFile("/dev/null"), vcl::EReadError);
  EXPECT_THROW(vcl::ReadBmpFile("/dev/zero"), vcl::EInvalidGraphic);
  EXPECT_THROW(vcl::ReadBmpFile(std::filesystem::temp_directory_path().string()), vcl::EFOpenError);
  std::filesystem::remove(Path);
}

// Premultiply ----------------------------------------------------------------------------

// Both forms against the formula, for every (colour, alpha) pair, cut into odd pieces so
// that the vector loop and its tail both run.
TEST(PremultiplyBgra32, MatchesTheRoundedFormulaForEveryColourAndAlpha) {
  using TForm = void (*)(uint8_t*, size_t);
  const std::pair<const char*, TForm> Forms[] = {{"vector", vcl::PremultiplyBgra32},
                                                 {"portable", vcl::PremultiplyBgra32Portable}};
  for (const auto& [Name, Form] : Forms) {
    SCOPED_TRACE(Name);
    // One pixel for each pair of alpha and colour, at index A * 256 + C.
    std::vector<uint8_t> Px(65536 * 4);
    for (uint32_t A = 0; A < 256; ++A)
      for (uint32_t C = 0; C < 256; ++C) {
        uint8_t* P = &Px[(A * 256 + C) * 4];
        // The three channels differ in how they follow C, so a mix-up between them would show.
        // Each one still passes through all 256 values for a given alpha.
        P[0] = uint8_t(C);
        P[1] = uint8_t(255 - C);
        P[2] = uint8_t(C ^ 0x5A);
        P[3] = uint8_t(A);
      }
    size_t Done = 0;
    for (size_t Piece : {size_t{1}, size_t{3}, size_t{7}, size_t{16}, size_t{5}, size_t{65536}}) {
      // The first five pieces make 1 + 3 + 7 + 16 + 5 = 32 pixels, so the last is cut from 65536
      // to 65504. A piece starts where the one before ended, since a pixel premultiplied twice
      // would come out wrong.
      Piece = std::min(Piece, 65536 - Done);
      Form(Px.data() + Done * 4, Piece);
      Done += Piece;
    }
    for (uint32_t A = 0; A < 256; ++A)
      for (uint32_t C = 0; C < 256; ++C) {
        const uint8_t* P = &Px[(A * 256 + C) * 4];
        // Px was changed in place, so the input values are computed again from C with the same
        // expressions as above.
        const uint32_t In[3] = {C, 255 - C, C ^ 0x5A};
        // Adding 127 before the division rounds to the nearest value: 128 * 127 = 16256 gives
        // 16383 / 255 = 64, where plain division would give 63.
        for (int K = 0; K < 3; ++K) ASSERT_EQ(P[K], (In[K] * A + 127) / 255) << "c=" << In[K] << " a=" << A;
        ASSERT_EQ(P[3], A);
      }
  }
}

// Encode ---------------------------------------------------------------------------------

TEST(EncodeBmp, EveryDepthReadsBackByteForByte) {
  // AlphaMask: read from a 56-byte header; the file written must keep it in a 108-byte one.
  struct TCase {
    const char* Name;
    uint16_t BitCount;
    uint32_t Compression;
    size_t PaletteSize;
    uint32_t AlphaMask;
    // The low byte of the header size in the file written; 40 and 108 both fit in it.
    uint8_t HeaderOut;
  };
  const TCase Cases[] = {{"1-bit", 1, pix32test::BmpRgb, 2, 0, 40},
                         {"4-bit, short table", 4, pix32test::BmpRgb, 5, 0, 40},
                         {"8-bit", 8, pix32test::BmpRgb, 256, 0, 40},
                         {"16-bit", 16, pix32test::BmpRgb, 0, 0, 40},
                         {"16-bit masks", 16, pix32test::BmpBitFields, 0, 0, 40},
                         {"24-bit", 24, pix32test::BmpRgb, 0, 0, 40},
                         {"32-bit with alpha", 32, pix32test::BmpRgb, 0, 0, 40},
                         {"32-bit masks", 32, pix32test::BmpBitFields, 0, 0, 40},
                         {"16-bit masks with alpha", 16, pix32test::BmpBitFields, 0, 0x0001, 108},
                         {"32-bit masks with alpha", 32, pix32test::BmpBitFields, 0, 0x00FF0000, 108}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBmpSpec S;
    // 56 bytes is the smallest header used here that has room for an alpha mask.
    S.HeaderSize = C.AlphaMask != 0 ? 56 : 40;
    S.BitCount = C.BitCount;
    S.Compression = C.Compression;
    S.Width = 7;
    // Top-down on the way in, while the encoder writes bottom-up, so the rows have to be turned
    // over and not just copied through.
    S.Height = -3;
    S.Palette = RandomPalette(C.PaletteSize);
    S.RedMask = 0xF800;
    S.GreenMask = 0x07E0;
    // Alpha mask 0x0001 takes the lowest bit, so blue gives it up. The four masks 0xF800, 0x07E0,
    // 0x001E and 0x0001 then fill 16 bits without overlapping.
    S.BlueMask = C.AlphaMask == 1 ? 0x001E : 0x001F;
    S.AlphaMask = C.AlphaMask;
    S.Pixels = RandomValues(21, C.BitCount == 32 ? 0xFFFFFFFFu : (1u << C.BitCount) - 1, C.BitCount);
    // A is what the encoder gets and B what it made of it, so a difference points to the encoder;
    // the reader is tested against the spec on its own.
    const TDecodedBmp A = Decode(BuildBmp(S));
    const std::vector<uint8_t> File = vcl::EncodeBmp(A);
    const TDecodedBmp B = Decode(File);
    EXPECT_EQ(B.Width, A.Width);
    EXPECT_EQ(B.Height, A.Height);
    EXPECT_EQ(B.BitCount, A.BitCount);
    EXPECT_EQ(B.BitFields, A.BitFields);
    EXPECT_EQ(std::vector<uint32_t>({B.RedMask, B.GreenMask, B.BlueMask}),
              std::vector<uint32_t>({A.RedMask, A.GreenMask, A.BlueMask}));
    EXPECT_EQ(B.AlphaMask, C.AlphaMask);
    EXPECT_EQ(B.Palette, A.Palette);
    EXPECT_EQ(B.Pixels, A.Pixels);
    // A standard file: 40-byte header (or 108 with an alpha mask), positive height (bottom-up),
    // top row stored last.
    EXPECT_EQ(File[14], C.HeaderOut);
    // The height follows the header size and the width, at 14 + 4 + 4 = 22, lowest byte first.
    EXPECT_EQ(File[22] | (File[23] << 8) | (File[24] << 16) | (File[25] << 24), 3);
    // Comparing with the very end of the file also shows that nothing follows the pixel rows.
    EXPECT_TRUE(std::equal(A.Pixels.begin(), A.Pixels.begin() + A.Stride, File.end() - A.Stride));
  }
}

TEST(EncodeBmp, DeviceFormatImagesBecomePlain32BitFiles) {
  // A run of 3 with index 4 gives pixels of 0x123456, so a picture lost on the way would not pass
  // as black. The file written holds these colours, without the run or the table they came from.
  const TDecodedBmp A = DecodeRle(pix32test::BmpRle8, 3, 1, {3, 4, 0, 1});
  const TDecodedBmp B = Decode(vcl::EncodeBmp(A));
  EXPECT_FALSE(B.DeviceFormat);
  EXPECT_EQ(B.BitCount, 32);
  EXPECT_EQ(B.Pixels, A.Pixels);
}

TEST(EncodeBmp, RefusesImagesThatCannotBeWritten) {
  const TDecodedBmp Good = Decode(BuildBmp(Small8()));
  // Each change breaks one thing in a picture of 2 x 2 bytes with a stride of 4 and 8 bytes of
  // pixels: a stride of 1 is less than the 2 bytes of a row, pop_back leaves 7 bytes, and 257
  // colours are more than an 8-bit index can reach.
  const std::pair<const char*, std::function<void(TDecodedBmp&)>> Cases[] = {
      {"width 0", [](TDecodedBmp& B) { B.Width = 0; }},
      {"depth 2", [](TDecodedBmp& B) { B.BitCount = 2; }},
      {"stride shorter than a row", [](TDecodedBmp& B) { B.Stride = 1; }},
      {"pixels shorter than the rows", [](TDecodedBmp& B) { B.Pixels.pop_back(); }},
      {"table of 257 colours", [](TDecodedBmp& B) { B.Palette.resize(257); }},
  };
  for (const auto& [Name, Change] : Cases) {
    SCOPED_TRACE(Name);
    // A fresh copy for each case, so that the changes do not add up.
    TDecodedBmp B = Good;
    Change(B);
    EXPECT_THROW(vcl::EncodeBmp(B), vcl::EInvalidGraphic);
  }
}

TEST(WriteBmpFile, WritesTheFileOrRaisesTheCreateError) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  TDecodedBmp Image = Decode(BuildBmp(Small8()));
  const std::string Path = pix32test::TempFilePath("written.bmp");
  vcl::WriteBmpFile(Path, Image);
  EXPECT_EQ(vcl::ReadBmpFile(Path).Pixels, Image.Pixels);

  // This device can be opened but fails when written to. A picture this small may stay in a
  // stream's buffer until it is flushed or closed, so an error at that point has to be reported
  // too.
  EXPECT_THROW(vcl::WriteBmpFile("/dev/full", Image), vcl::EWriteError);  // a full disk

  // A missing parent folder makes the creation fail with ENOENT for any user, whereas a
  // write-protected one would not stop root.
  const std::string Bad = pix32test::TempFilePath("no such folder") + "/x.bmp";
  try {
    vcl::WriteBmpFile(Bad, Image);
    FAIL() << "no error";
  } catch (const vcl::EFCreateError& E) {
    EXPECT_EQ(E.Message(),
              "ファイル " + vcl::ExpandFileName(Bad) + " を作成できません。 " + std::strerror(ENOENT) + " ");
  }
}

// The conformance corpus --------------------------------------------------------------

std::string CorpusPath(const std::string& Name) { return std::string(PIX32_TEST_DATA_DIR) + "/bmpsuite/" + Name; }

// Every pixel as 0xRRGGBB, through the colour table or the masks (8-bit channels only).
std::vector<uint32_t> ToRgb(const TDecodedBmp& B) {
  // Moves a channel down to bit 0 by the number of zero bits below its mask: 0x112233 with mask
  // 0xFF00 gives 0x2200 >> 8 = 0x22. Mask 0 returns early, as __builtin_ctz is undefined for it.
  // Nothing is scaled, so a 5-bit channel would stay within 0 to 31.
  auto Channel = [](uint32_t V, uint32_t Mask) {
    if (Mask == 0) return 0u;
    return (V & Mask) >> __builtin_ctz(Mask);
  };
  std::vector<uint32_t> Out;
  for (int Y = 0; Y < B.Height; ++Y)
    for (int X = 0; X < B.Width; ++X) {
      const uint32_t V = PixelAt(B, X, Y);
      // An index beyond the table becomes 0xDEAD instead of reading past the vector. Device-format
      // pixels are colours already and skip the masks.
      if (B.BitCount <= 8)
        Out.push_back(V < B.Palette.size() ? B.Palette[V] & 0xFFFFFF : 0xDEAD);
      else if (B.BitCount == 24 || B.DeviceFormat)
        Out.push_back(V & 0xFFFFFF);
      else
        Out.push_back(Channel(V, B.RedMask) << 16 | Channel(V, B.GreenMask) << 8 | Channel(V, B.BlueMask));
    }
  return Out;
}

TEST(BmpSuite, EveryGoodFileReadsWithItsSizeAndDepth) {
  struct TGood {
    const char* Name;
    int Width, Height, BitCount;
    bool DeviceFormat;
  };
  // The two RLE files are listed with 32 bits and device format, since that is what the decoder
  // makes of their 4-bit and 8-bit data.
  const TGood Files[] = {
      {"pal1.bmp", 127, 64, 1, false},        {"pal1bg.bmp", 127, 64, 1, false},
      {"pal1wb.bmp", 127, 64, 1, false},      {"pal4.bmp", 127, 64, 4, false},
      {"pal4gs.bmp", 127, 64, 4, false},      {"pal4rle.bmp", 127, 64, 32, true},
      {"pal8-0.bmp", 127, 64, 8, false},      {"pal8.bmp", 127, 64, 8, false},
      {"pal8gs.bmp", 127, 64, 8, false},      {"pal8nonsquare.bmp", 127, 32, 8, false},
      {"pal8os2.bmp", 127, 64, 8, false},     {"pal8rle.bmp", 127, 64, 32, true},
      {"pal8topdown.bmp", 127, 64, 8, false}, {"pal8v4.bmp", 127, 64, 8, false},
      {"pal8v5.bmp", 127, 64, 8, false},      {"pal8w124.bmp", 124, 61, 8, false},
      {"pal8w125.bmp", 125, 62, 8, false},    {"pal8w126.bmp", 126, 63, 8, false},
      {"rgb16-565.bmp", 127, 64, 16, false},  {"rgb16-565pal.bmp", 127, 64, 16, false},
      {"rgb16.bmp", 127, 64, 16, false},      {"rgb16bfdef.bmp", 127, 64, 16, false},
      {"rgb24.bmp", 127, 64, 24, false},      {"rgb24pal.bmp", 127, 64, 24, false},
      {"rgb32.bmp", 127, 64, 32, false},      {"rgb32bf.bmp", 127, 64, 32, false},
      {"rgb32bfdef.bmp", 127, 64, 32, false},
  };
  // The lookup below catches a file that the table lacks; this count catches a table entry without
  // a file, and an empty folder.
  size_t Listed = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(CorpusPath("g"))) {
    SCOPED_TRACE(Entry.path().string());
    const std::string Name = Entry.path().filename().string();
    const auto It = std::find_if(std::begin(Files), std::end(Files), [&](const TGood& F) { return Name == F.Name; });
    ASSERT_NE(It, std::end(Files)) << "a good file the table does not know";
    ++Listed;
    const TDecodedBmp B = vcl::ReadBmpFile(Entry.path().string());
    EXPECT_EQ(B.Width, It->Width);
    EXPECT_EQ(B.Height, It->Height);
    EXPECT_EQ(B.BitCount, It->BitCount);
    EXPECT_EQ(B.DeviceFormat, It->DeviceFormat);
  }
  EXPECT_EQ(Listed, std::size(Files));
}

// Files that show the same picture in different encodings must give the same colours.
TEST(BmpSuite, EncodingsOfOnePictureAgree) {
  // The first file of a group is the reference for the others. A 16-bit file cannot join a group,
  // because ToRgb does not widen its 5-bit and 6-bit channels to 8 bits.
  const std::vector<std::vector<const char*>> Groups = {
      {"g/pal8.bmp", "g/pal8-0.bmp", "g/pal8os2.bmp", "g/pal8rle.bmp", "g/pal8topdown.bmp", "g/pal8v4.bmp",
       "g/pal8v5.bmp", "q/pal8offs.bmp", "q/pal8os2v2.bmp", "q/pal8oversizepal.bmp"},
      {"g/pal4.bmp", "g/pal4rle.bmp"},
      {"g/rgb24.bmp", "g/rgb24pal.bmp", "g/rgb32.bmp", "g/rgb32bf.bmp", "g/rgb32bfdef.bmp", "q/rgb32h52.bmp",
       "q/rgb32-xbgr.bmp", "q/rgb24largepal.bmp"},
  };
  for (const auto& Group : Groups) {
    const std::vector<uint32_t> First = ToRgb(vcl::ReadBmpFile(CorpusPath(Group[0])));
    for (const char* Name : Group) {
      SCOPED_TRACE(Name);
      const std::vector<uint32_t> Rgb = ToRgb(vcl::ReadBmpFile(CorpusPath(Name)));
      ASSERT_EQ(Rgb.size(), First.size());
      EXPECT_TRUE(Rgb == First);
    }
  }
}

// The fourth byte of a plain 32-bit file is kept as it is; with alpha premultiplied it
// makes rgb32.bmp, whose fourth bytes are all 0, fully transparent.
TEST(BmpSuite, Rgb32KeepsItsZeroFourthBytes) {
  TDecodedBmp B = vcl::ReadBmpFile(CorpusPath("g/rgb32.bmp"));
  bool Colours = false, Alpha = false;
  for (size_t I = 0; I < B.Pixels.size(); I += 4) {
    Colours |= B.Pixels[I] | B.Pixels[I + 1] | B.Pixels[I + 2];
    Alpha |= B.Pixels[I + 3] != 0;
  }
  // Without this check an all-black picture would pass too, as its bytes are 0 before and after
  // premultiplying.
  EXPECT_TRUE(Colours);
  EXPECT_FALSE(Alpha);
  // With alpha 0 the rounded formula gives (C * 0 + 127) / 255 = 0 for each colour.
  vcl::PremultiplyBgra32(B.Pixels.data(), B.Pixels.size() / 4);
  EXPECT_TRUE(std::all_of(B.Pixels.begin(), B.Pixels.end(), [](uint8_t V) { return V == 0; }));
}

// Damaged copies of the good files: every byte of the headers and colour table set to
// values that break them, and random bytes anywhere. Each must read or raise one of the
// reader's two errors; the sanitizer build catches any read or write out of bounds.
TEST(BmpSuite, DamagedGoodFilesNeverCrash) {
  // The fixed seed damages the same bytes on each run, as long as the folder is listed in the same
  // order.
  std::mt19937 Rng(2024);
  int Read = 0, Refused = 0;
  // Counts how a copy ended. An exception of another type is not caught and fails the test, and a
  // picture with the wrong amount of pixel data fails the assertion.
  auto Try = [&](const std::vector<uint8_t>& Bytes) {
    try {
      const TDecodedBmp B = Decode(Bytes);
      ASSERT_EQ(B.Pixels.size(), B.Stride * size_t(B.Height));
      ++Read;
    } catch (const vcl::EInvalidGraphic&) {
      ++Refused;
    } catch (const vcl::EReadError&) {
      ++Refused;
    }
  };
  for (const auto& Entry : std::filesystem::directory_iterator(CorpusPath("g"))) {
    SCOPED_TRACE(Entry.path().string());
    std::ifstream F(Entry.path(), std::ios::binary);
    const std::vector<uint8_t> File((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
    // The file header, the largest info header and 64 bytes more, which are 16 colour table
    // entries when the header has 124 bytes, or fewer bytes if the file is shorter.
    const size_t Head = std::min<size_t>(File.size(), 14 + 124 + 64);
    for (size_t At = 0; At < Head; ++At)
      for (uint8_t V : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
        std::vector<uint8_t> Bytes = File;
        Bytes[At] = V;
        Try(Bytes);
        // The cut also removes the byte just set, so this second try is the undamaged file ending
        // right before At.
        Bytes.resize(At);
        Try(Bytes);
      }
    for (int K = 0; K < 100; ++K) {
      std::vector<uint8_t> Bytes = File;
      for (int N = 0; N < 4; ++N) Bytes[Rng() % Bytes.size()] = uint8_t(Rng());
      Try(Bytes);
    }
  }
  // Both counters have to move: a reader that refused all the copies, or accepted all of them,
  // would fail here.
  EXPECT_GT(Read, 0);
  EXPECT_GT(Refused, 0);
}

// Every bad or questionable file reads or raises one of the reader's two errors. The
// files that are refused are named, so that a change of the reader's rules shows here.
TEST(BmpSuite, BadAndQuestionableFilesReadOrRaiseTheReaderErrors) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  // Keys carry the folder name. A file that is not listed is expected to read, so one that is
  // newly refused fails the test until it is entered here with its error class.
  const std::map<std::string, std::string> Refused = {
      {"b/badbitcount.bmp", "EInvalidGraphic"}, {"b/badpalettesize.bmp", "EReadError"},
      {"b/badplanes.bmp", "EInvalidGraphic"},   {"b/badwidth.bmp", "EInvalidGraphic"},
      {"b/reallybig.bmp", "EInvalidGraphic"},   {"b/rletopdown.bmp", "EInvalidGraphic"},
      {"q/pal1huffmsb.bmp", "EInvalidGraphic"}, {"q/pal2.bmp", "EInvalidGraphic"},
      {"q/pal2color.bmp", "EInvalidGraphic"},   {"q/pal8os2v2-16.bmp", "EInvalidGraphic"},
      {"q/rgb24jpeg.bmp", "EInvalidGraphic"},   {"q/rgb24png.bmp", "EInvalidGraphic"},
      {"q/rgb24rle24.bmp", "EInvalidGraphic"},  {"q/rgba32abf.bmp", "EInvalidGraphic"},
      {"q/rgba64.bmp", "EInvalidGraphic"},
  };
  for (const char* Dir : {"b", "q"})
    for (const auto& Entry : std::filesystem::directory_iterator(CorpusPath(Dir))) {
      const std::string Name = std::string(Dir) + "/" + Entry.path().filename().string();
      SCOPED_TRACE(Name);
      // Stays "read" unless a handler replaces it with the class name of the exception, which is
      // what the map holds.
      std::string Outcome = "read";
      try {
        const TDecodedBmp B = vcl::ReadBmpFile(Entry.path().string());
        EXPECT_EQ(B.Pixels.size(), B.Stride * size_t(B.Height));
      } catch (const vcl::EInvalidGraphic& E) {
        Outcome = E.ClassName();
        EXPECT_EQ(E.Message(), "ビットマップ画像が無効です");
      } catch (const vcl::EReadError& E) {
        Outcome = E.ClassName();
        EXPECT_EQ(E.Message(), "ストリームからの読み取りエラー");
      }
      const auto It = Refused.find(Name);
      EXPECT_EQ(Outcome, It == Refused.end() ? "read" : It->second);
    }
}

}  // namespace
