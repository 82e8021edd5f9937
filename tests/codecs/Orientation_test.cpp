// EXIF orientation read from blocks written here in both byte orders, the tag reset to 1,
// hostile blocks refused within their bounds, and the eight turns of a picture.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Exif.h"
#include "Orient.h"

namespace {

using namespace pix32tool;
using TBytes = std::vector<uint8_t>;

struct TEntry {
  uint16_t Tag, Type;
  uint32_t Count, Value;
};

// A TIFF header and one directory of Entries (shorts' values left-aligned in the field, as
// the format stores them), optionally behind "Exif\0\0" as in a JPEG's APP1.
TBytes ExifBlock(bool BigEndian, const std::vector<TEntry>& Entries, bool Prefix = false) {
  TBytes B;
  if (Prefix) B = {'E', 'x', 'i', 'f', 0, 0};
  const auto Put = [&](uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) B.push_back(uint8_t(V >> 8 * (BigEndian ? Bytes - 1 - I : I)));
  };
  B.push_back(BigEndian ? 'M' : 'I');
  B.push_back(BigEndian ? 'M' : 'I');
  Put(42, 2);
  Put(8, 4);
  Put(uint32_t(Entries.size()), 2);
  for (const TEntry& E : Entries) {
    Put(E.Tag, 2);
    Put(E.Type, 2);
    Put(E.Count, 4);
    if (E.Type == 3) {
      Put(E.Value, 2);
      Put(0xBEEF, 2);  // the unused half of the field must survive a reset
    } else {
      Put(E.Value, 4);
    }
  }
  Put(0, 4);  // no next directory
  return B;
}

std::optional<int> Orientation(const TBytes& B) { return ExifOrientation(B.data(), B.size()); }

TEST(Exif, OrientationIsFoundInEitherByteOrderAndResetAlone) {
  for (const bool Big : {false, true})
    for (const bool Prefix : {false, true})
      for (const uint16_t Type : {uint16_t(3), uint16_t(4)})
        for (uint32_t V = 1; V <= 8; ++V) {
          SCOPED_TRACE(std::string(Big ? "MM" : "II") + (Prefix ? " Exif" : "") + " type " + std::to_string(Type) +
                       " value " + std::to_string(V));
          // The tag between others, as cameras write it.
          const TBytes B =
              ExifBlock(Big, {{0x010F, 2, 4, 0x12345678}, {0x0112, Type, 1, V}, {0x8769, 4, 1, 99}}, Prefix);
          EXPECT_EQ(Orientation(B), int(V));
          const TBytes Reset = ExifWithUprightOrientation(B.data(), B.size());
          EXPECT_EQ(Orientation(Reset), 1);
          EXPECT_EQ(Reset,
                    ExifBlock(Big, {{0x010F, 2, 4, 0x12345678}, {0x0112, Type, 1, 1}, {0x8769, 4, 1, 99}}, Prefix));
        }
}

TEST(Exif, MalformedBlocksGiveNoOrientationAndStayUnchanged) {
  const TBytes Good = ExifBlock(false, {{0x0112, 3, 1, 6}});
  ASSERT_EQ(Orientation(Good), 6);
  // Every cut short of the whole entry: the reads stay inside the (exactly sized) copy.
  for (size_t Cut = 0; Cut < 8 + 2 + 12; ++Cut) {
    const TBytes Short(Good.begin(), Good.begin() + Cut);
    EXPECT_EQ(Orientation(Short), std::nullopt) << Cut;
  }
  TBytes FarDirectory = Good;
  FarDirectory[4] = 0xF0, FarDirectory[7] = 0xFF;  // offset past the end, and past 2^31
  // 65535 entries claimed, one held and not the orientation: the walk ends at the block's end.
  TBytes ManyEntries = ExifBlock(false, {{0x010F, 3, 1, 6}});
  ManyEntries[8] = ManyEntries[9] = 0xFF;
  TBytes BadMagic = Good;
  BadMagic[2] = 43;
  TBytes BadOrder = Good;
  BadOrder[1] = 'M';
  const TBytes Cases[] = {FarDirectory,
                          ManyEntries,
                          BadMagic,
                          BadOrder,
                          ExifBlock(true, {{0x0112, 3, 1, 0}}),
                          ExifBlock(true, {{0x0112, 3, 1, 9}}),
                          ExifBlock(false, {{0x0112, 3, 2, 6}}),
                          ExifBlock(false, {{0x0112, 1, 1, 6}}),
                          ExifBlock(false, {{0x010F, 3, 1, 6}})};
  for (size_t I = 0; I < std::size(Cases); ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Orientation(Cases[I]), std::nullopt);
    EXPECT_EQ(ExifWithUprightOrientation(Cases[I].data(), Cases[I].size()), Cases[I]);
  }
}

// --- the turns

struct TPicture {
  int Width, Height;
  std::vector<uint32_t> Pixels;
  TPictureView View() const { return {Pixels.data(), Width, Height, Width}; }
};

TPicture Oriented(const TPictureView& Src, int Orientation) {
  const bool Swap = OrientationSwapsSides(Orientation);
  TPicture Out{Swap ? Src.Height : Src.Width, Swap ? Src.Width : Src.Height, {}};
  Out.Pixels.assign(size_t(Out.Width) * Out.Height, 0);
  OrientPicture(Src, Orientation, Out.Pixels.data(), Out.Width);
  return Out;
}

TEST(Orient, EachOrientationPutsTheStoredPixelsWhereItsDefinitionSays) {
  // Stored:  a b c
  //          d e f
  enum : uint32_t { a = 1, b, c, d, e, f };
  const TPicture Stored{3, 2, {a, b, c, d, e, f}};
  const TPicture Upright[] = {
      {3, 2, {a, b, c, d, e, f}},  // 1
      {3, 2, {c, b, a, f, e, d}},  // 2: stored column 0 on the right
      {3, 2, {f, e, d, c, b, a}},  // 3: stored row 0 at the bottom, column 0 on the right
      {3, 2, {d, e, f, a, b, c}},  // 4: stored row 0 at the bottom
      {2, 3, {a, d, b, e, c, f}},  // 5: stored row 0 on the left, column 0 at the top
      {2, 3, {d, a, e, b, f, c}},  // 6: stored row 0 on the right, column 0 at the top
      {2, 3, {f, c, e, b, d, a}},  // 7: stored row 0 on the right, column 0 at the bottom
      {2, 3, {c, f, b, e, a, d}},  // 8: stored row 0 on the left, column 0 at the bottom
  };
  for (int O = 1; O <= 8; ++O) {
    SCOPED_TRACE(O);
    const TPicture Out = Oriented(Stored.View(), O);
    EXPECT_EQ(Out.Width, Upright[O - 1].Width);
    EXPECT_EQ(Out.Height, Upright[O - 1].Height);
    EXPECT_EQ(Out.Pixels, Upright[O - 1].Pixels);
  }
}

TEST(Orient, TurnsOfALargePictureAcrossTilesUndoExactly) {
  // Sides that are no multiple of the tile, a source stride wider than its rows, and a
  // destination stride wider than its rows (the gap must stay untouched).
  const int W = 203, H = 77, Stride = 211;
  std::vector<uint32_t> Bits(size_t(Stride) * H);
  std::mt19937 Rng(5);
  for (uint32_t& P : Bits) P = Rng();
  const TPictureView Src{Bits.data(), W, H, Stride};
  const int Inverse[] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
  for (int O = 1; O <= 8; ++O) {
    SCOPED_TRACE(O);
    const bool Swap = OrientationSwapsSides(O);
    const int UW = Swap ? H : W, UH = Swap ? W : H, UStride = UW + 3;
    std::vector<uint32_t> Up(size_t(UStride) * UH, 0xDEADBEEF);
    OrientPicture(Src, O, Up.data(), UStride);
    for (int Y = 0; Y < UH; ++Y)
      for (int X = UW; X < UStride; ++X) ASSERT_EQ(Up[size_t(Y) * UStride + X], 0xDEADBEEF);
    const TPicture Back = Oriented({Up.data(), UW, UH, UStride}, Inverse[O]);
    ASSERT_EQ(Back.Width, W);
    for (int Y = 0; Y < H; ++Y)
      ASSERT_TRUE(std::equal(Back.Pixels.begin() + ptrdiff_t(Y) * W, Back.Pixels.begin() + ptrdiff_t(Y + 1) * W,
                             Bits.begin() + ptrdiff_t(Y) * Stride))
          << Y;
  }
}

}  // namespace
