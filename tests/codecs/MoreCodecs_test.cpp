// The GIF and TIFF readers on files that the tests write with libgif's and libtiff's own
// encoders: pixels, transparency, frames and pages, orientation and profile passed on,
// files cut short, claimed sizes past the limits, and the signatures.
#include <unistd.h>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ColorProfile.h"
#include "MoreCodecs.h"
#include "tools/MetadataFixtures.h"

namespace {

using namespace pix32tool;
using TBytes = std::vector<uint8_t>;
using TPixels = std::vector<uint32_t>;

// What one decode left behind. Pixels and Allocations are written from inside the allocation
// callback, so they hold even when the decoder throws; Result is assigned after it returns and
// keeps its defaults on a throw.
struct TDecodeRun {
  TDecodedMore Result;
  TPixels Pixels;
  // Counts the decoder's calls for a pixel buffer. The refusal tests want 0 here, which shows that
  // the file was turned down before memory was asked for.
  int Allocations = 0;
};

// Into R, so that a decode that throws still shows whether it allocated.
template <typename TFn>
void DecodeInto(TFn Fn, const TBytes& File, TDecodeRun& R) {
  R.Result = Fn(File.data(), File.size(), [&](int W, int H) {
    ++R.Allocations;
    // Zeroed, so rows that the decoder does not reach stay clear instead of holding stray values.
    // The pointer handed out next stays good because nothing resizes Pixels until the decoder is
    // done.
    R.Pixels.assign(size_t(W) * H, 0);
    return R.Pixels.data();
  });
}

// For files that should decode: an exception passes straight through and takes the run with it.
// Tests that look at the allocation count after a refusal call DecodeInto with a run of their own.
template <typename TFn>
TDecodeRun Decode(TFn Fn, const TBytes& File) {
  TDecodeRun R;
  DecodeInto(Fn, File, R);
  return R;
}

// The message of the refusal, or an empty string if the file was accepted. Searching the empty
// string for the expected words gives npos, so a file accepted by mistake fails the caller's
// check. Exceptions of other types are not caught and fail the test.
template <typename TFn>
std::string DecodeError(TFn Fn, const TBytes& File) {
  try {
    Decode(Fn, File);
  } catch (const EImageError& E) {
    return E.what();
  }
  return "";
}

// Decodes File cut at every length short of its end. A cut must either be refused before
// anything is allocated or give whole rows (a multiple of RowStep) equal to Whole's first
// ones. Returns how many cuts gave some rows but not all.
template <typename TFn>
int CountPartialCuts(TFn Fn, const TBytes& File, const TPixels& Whole, int Width, int RowStep) {
  int Partial = 0;
  // Starts with the empty file and stops one byte short of the whole one, so a complete file is
  // never among the cuts.
  for (size_t Cut = 0; Cut < File.size(); ++Cut) {
    // A copy of its own, so that the buffer really ends at the cut instead of having the rest of
    // the file behind it.
    const TBytes Short(File.begin(), File.begin() + Cut);
    TDecodeRun R;
    try {
      DecodeInto(Fn, Short, R);
    } catch (const EImageError& E) {
      EXPECT_EQ(R.Allocations, 0) << Cut << ": " << E.what();
      continue;
    }
    const TDecodedMore& D = R.Result;
    const TPixels& Pixels = R.Pixels;
    EXPECT_LE(D.RowsRead, D.Height) << Cut;
    EXPECT_EQ(D.RowsRead % RowStep, 0) << Cut;
    // A cut that loses no row is not counted, nor is one that gives none: the comparison adds 1
    // just when the result is truncated and has at least one row.
    if (D.Truncated()) Partial += D.RowsRead > 0;
    // Only the rows the decoder claims are compared; what lies below them is left open. The
    // smaller of the two sizes keeps the comparison inside Pixels even if RowsRead claims more
    // than was allocated.
    const size_t Count = std::min(Pixels.size(), size_t(D.RowsRead) * Width);
    EXPECT_TRUE(std::equal(Pixels.begin(), Pixels.begin() + Count, Whole.begin())) << Cut;
  }
  return Partial;
}

// --- GIF

struct TGifFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  std::vector<uint8_t> Indices;        // Width x Height, rows top-down
  std::vector<uint32_t> LocalColours;  // 0xRRGGBB; none: the global table
  // libgif's constant for none is -1, which no 8-bit index equals, so Expected needs no special
  // case for an opaque frame.
  int Transparent = NO_TRANSPARENT_COLOR;
};

// The caller frees the result with GifFreeMapObject. libgif makes maps only for sizes that are
// powers of two and returns null for others, so each colour list here has 8 entries. 0x123456
// becomes red 0x12, green 0x34, blue 0x56.
ColorMapObject* MakeMap(const std::vector<uint32_t>& Colours) {
  std::vector<GifColorType> C(Colours.size());
  for (size_t I = 0; I < C.size(); ++I)
    C[I] = {GifByteType(Colours[I] >> 16), GifByteType(Colours[I] >> 8), GifByteType(Colours[I])};
  return GifMakeMapObject(int(C.size()), C.data());
}

// Builds a GIF in memory: the screen descriptor with the global table, then for each frame its
// optional transparency, descriptor and rows, then the trailer. An empty Frames gives a file with
// no picture. Failed library calls are reported as test failures, not returned.
TBytes GifFile(int ScreenWidth, int ScreenHeight, const std::vector<uint32_t>& Global,
               const std::vector<TGifFrame>& Frames) {
  TBytes Out;
  int Error = 0;
  GifFileType* Gif = EGifOpen(
      &Out,
      [](GifFileType* G, const GifByteType* Data, int Length) {
        auto* Bytes = static_cast<TBytes*>(G->UserData);
        Bytes->insert(Bytes->end(), Data, Data + Length);
        // libgif takes a count other than Length as a failed write.
        return Length;
      },
      &Error);
  EXPECT_NE(Gif, nullptr);
  // Asks for the GIF89a signature, since the graphics control extension that carries transparency
  // belongs to that version.
  EGifSetGifVersion(Gif, true);
  ColorMapObject* GlobalMap = Global.empty() ? nullptr : MakeMap(Global);
  EXPECT_EQ(EGifPutScreenDesc(Gif, ScreenWidth, ScreenHeight, 8, 0, GlobalMap), GIF_OK);
  // The screen descriptor keeps a copy of the map, so ours is freed here; freeing null, when there
  // is no global table, does nothing.
  GifFreeMapObject(GlobalMap);
  for (const TGifFrame& F : Frames) {
    // The extension applies to the image that follows it, so it has to be written before the
    // frame's descriptor.
    if (F.Transparent != NO_TRANSPARENT_COLOR) {
      GraphicsControlBlock Gcb{};
      Gcb.TransparentColor = F.Transparent;
      GifByteType Ext[4];
      const size_t Size = EGifGCBToExtension(&Gcb, Ext);
      EXPECT_EQ(EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, int(Size), Ext), GIF_OK);
    }
    ColorMapObject* Local = F.LocalColours.empty() ? nullptr : MakeMap(F.LocalColours);
    EXPECT_EQ(EGifPutImageDesc(Gif, F.Left, F.Top, F.Width, F.Height, F.Interlaced, Local), GIF_OK);
    GifFreeMapObject(Local);
    // An interlaced frame's rows go to the file pass by pass.
    std::vector<int> Order;
    if (F.Interlaced) {
      // Each pair is a pass's first row and step. A frame of 11 rows is written as 0 8, then 4,
      // then 2 6 10, then 1 3 5 7 9. libgif writes lines in the order given and does not sort them
      // itself.
      for (const auto& [Start, Step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int Y = Start; Y < F.Height; Y += Step) Order.push_back(Y);
    } else {
      for (int Y = 0; Y < F.Height; ++Y) Order.push_back(Y);
    }
    for (const int Y : Order) {
      // A copy of the row, because EGifPutLine takes a pointer it may write through and F is
      // const.
      std::vector<GifPixelType> Line(F.Indices.begin() + Y * F.Width, F.Indices.begin() + (Y + 1) * F.Width);
      EXPECT_EQ(EGifPutLine(Gif, Line.data(), F.Width), GIF_OK);
    }
  }
  // Closing writes the trailer and frees Gif, so Out is complete only after this call.
  EXPECT_EQ(EGifCloseFile(Gif, &Error), GIF_OK);
  return Out;
}

const std::vector<uint32_t> Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0x123456, 0xFEDCBA};

// An opaque frame on the global table whose indices stay within Palette. The factor 5 makes
// neighbours differ and I / W shifts each further row: with W = 4 the first two rows are 0 5 2 7
// and 5 2 7 4.
TGifFrame Frame(int Left, int Top, int W, int H) {
  TGifFrame F;
  F.Left = Left, F.Top = Top, F.Width = W, F.Height = H;
  for (int I = 0; I < W * H; ++I) F.Indices.push_back(uint8_t((I * 5 + I / W) % Palette.size()));
  return F;
}

// The picture a frame gives on a Width x Height screen under the colours Colours.
TPixels Expected(const TGifFrame& F, int Width, int Height, const std::vector<uint32_t>& Colours) {
  // Whatever the frame does not cover stays 0, fully transparent. Width and Height must hold the
  // whole frame at its offset, since the writes below are not clipped: a frame at 3, 2 on a width
  // of 12 starts at element 2 * 12 + 3 = 27.
  TPixels P(size_t(Width) * Height, 0);
  for (int Y = 0; Y < F.Height; ++Y)
    for (int X = 0; X < F.Width; ++X) {
      const uint8_t I = F.Indices[size_t(Y) * F.Width + X];
      P[size_t(F.Top + Y) * Width + F.Left + X] = I == F.Transparent ? 0 : 0xFF000000u | Colours[I];
    }
  return P;
}

// Each case writes one frame and compares the decoded picture with Expected's, along with its
// size, the channels reported, and that nothing is truncated or left to follow.
TEST(GifCodec, TheFirstFrameLandsOnTheScreenWithItsColoursAndTransparency) {
  struct TCase {
    const char* Name;
    int ScreenW, ScreenH;
    TGifFrame F;
    bool Local;
    // The table's 8 entries, one more for the clear screen around a smaller frame.
    TChannels Channels;
  };
  TGifFrame Offset = Frame(3, 2, 7, 5);
  Offset.Transparent = 4;
  TGifFrame Interlaced = Frame(0, 0, 6, 11);
  Interlaced.Interlaced = true;
  TGifFrame Local = Frame(0, 0, 5, 4);
  Local.LocalColours = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112, 0x131415, 0x161718};
  const TCase Cases[] = {
      {"offset with transparency", 12, 9, Offset, false, {ckPalette, 8, true}},
      {"interlaced", 6, 11, Interlaced, false, {ckPalette, 8, false}},
      {"local colour table", 5, 4, Local, true, {ckPalette, 8, false}},
      {"screen smaller than the frame", 2, 2, Frame(1, 1, 4, 3), false, {ckPalette, 9, true}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TDecodeRun R = Decode(DecodeGif, GifFile(C.ScreenW, C.ScreenH, Palette, {C.F}));
    // The picture grows to hold a frame that reaches past the screen: the 4 x 3 frame at 1, 1 on a
    // 2 x 2 screen gives 5 x 4, with the top row and left column clear.
    const int W = std::max(C.ScreenW, C.F.Left + C.F.Width), H = std::max(C.ScreenH, C.F.Top + C.F.Height);
    EXPECT_EQ(R.Result.Width, W);
    EXPECT_EQ(R.Result.Height, H);
    EXPECT_FALSE(R.Result.Truncated());
    EXPECT_FALSE(R.Result.MoreFrames);
    EXPECT_EQ(R.Pixels, Expected(C.F, W, H, C.Local ? C.F.LocalColours : Palette));
    EXPECT_TRUE(R.Result.Channels == C.Channels);
  }
}

TEST(GifCodec, AnAnimationGivesItsFirstFrameAndSaysMoreFollow) {
  const TGifFrame First = Frame(0, 0, 4, 4);
  TGifFrame Second = Frame(1, 1, 2, 2);
  Second.Transparent = 0;
  // Index 3 in all four pixels, none of them transparent. First has 2 7 and 7 4 at those places,
  // so drawing the second frame over it would change each one and fail the comparison.
  Second.Indices.assign(4, 3);
  const TDecodeRun R = Decode(DecodeGif, GifFile(4, 4, Palette, {First, Second}));
  EXPECT_TRUE(R.Result.MoreFrames);
  EXPECT_EQ(R.Pixels, Expected(First, 4, 4, Palette));
}

TEST(GifCodec, AFileCutShortGivesTheWholeRowsBeforeTheCut) {
  for (const bool Interlaced : {false, true}) {
    SCOPED_TRACE(Interlaced ? "interlaced" : "progressive");
    // Varied indices so that the compressed rows take many bytes.
    TGifFrame F = Frame(0, 0, 64, 40);
    F.Interlaced = Interlaced;
    // Stays below 8, the size of Palette, so each index has a colour.
    for (size_t I = 0; I < F.Indices.size(); ++I) F.Indices[I] = uint8_t((I * 7919 / 13) % 8);
    const TBytes File = GifFile(64, 40, Palette, {F});
    const TPixels Whole = Expected(F, 64, 40, Palette);
    const int Partial = CountPartialCuts(DecodeGif, File, Whole, 64, 1);
    // Interlaced rows arrive out of order, row 1 only in the last pass, and the test wants no cut
    // of such a frame to report a part of its rows. Rows stored top-down must give a part for more
    // than 10 cuts.
    if (Interlaced)
      EXPECT_EQ(Partial, 0);
    else
      EXPECT_GT(Partial, 10);
  }
}

TEST(GifCodec, RefusesWhatItCannotOrMustNotRead) {
  // A tiny file with one real pixel that claims the largest screen the format's 16-bit sides
  // allow. The refusal has to rest on the claimed size, before any allocation.
  const TBytes Huge = GifFile(65535, 65535, Palette, {Frame(0, 0, 1, 1)});
  TDecodeRun R;
  try {
    DecodeInto(DecodeGif, Huge, R);
    ADD_FAILURE() << "accepted";
  } catch (const EImageError& E) {
    EXPECT_NE(std::string(E.what()).find("65535x65535 is larger"), std::string::npos) << E.what();
  }
  EXPECT_EQ(R.Allocations, 0);
  // The encoder insists on a colour table: the global one is taken out of its file.
  TBytes NoTable = GifFile(4, 4, Palette, {Frame(0, 0, 2, 2)});
  // Byte 10 holds the flag of the global table in its top bit and the table's size in its low
  // three bits. Palette's 8 entries are stored as 2, since 2 << 2 = 8, so 24 bytes go after the 13
  // bytes of signature and screen descriptor.
  ASSERT_TRUE(NoTable[10] & 0x80);
  NoTable.erase(NoTable.begin() + 13, NoTable.begin() + 13 + 3 * (2 << (NoTable[10] & 7)));
  // With the flag cleared, a reader looks for the image descriptor right after byte 12, which is
  // where the erase moved it.
  NoTable[10] &= 0x7F;
  EXPECT_NE(DecodeError(DecodeGif, NoTable).find("no colour table"), std::string::npos);
  // With no frames, the file has its header and colour table and then goes straight to the
  // trailer.
  EXPECT_NE(DecodeError(DecodeGif, GifFile(4, 4, Palette, {})).find("holds no picture"), std::string::npos);
  EXPECT_NE(DecodeError(DecodeGif, TBytes{'G', 'I', 'F'}).find("not a valid GIF"), std::string::npos);
  // The signature is whole here but the screen descriptor has one byte of its seven, which gives
  // another message than the cut signature above.
  EXPECT_NE(DecodeError(DecodeGif, TBytes{'G', 'I', 'F', '8', '9', 'a', 4}).find("ends inside its headers"),
            std::string::npos);
}

// --- TIFF

struct TTiffPage {
  // One page for TiffFile to write. The defaults describe 8-bit RGB without alpha, so a test sets
  // the size, the samples and whatever differs. Samples counts the alpha sample too.
  int Width = 0, Height = 0;
  uint16_t Samples = 3, Bits = 8, Photometric = PHOTOMETRIC_RGB;
  uint16_t Alpha = 0;  // EXTRASAMPLE_ASSOCALPHA or _UNASSALPHA for a last sample of alpha
  uint16_t Orientation = ORIENTATION_TOPLEFT;
  uint32_t RowsPerStrip = 2;
  uint16_t Compression = COMPRESSION_NONE;
  std::vector<uint16_t> Colormap;  // 3 x 2^Bits entries for a palette page
  TBytes Icc;
  std::vector<uint8_t> Samples8;  // rows of Width x Samples samples (for 16 bits: x 257)
};

// DirectoryFirst: the directory goes before the strips (8-bit samples only), so that a cut
// file still has it.
TBytes TiffFile(const std::vector<TTiffPage>& Pages, bool DirectoryFirst = false) {
  // One name per process: CTest runs the tests of this file side by side.
  const std::string Path = testing::TempDir() + "pix32-more-codecs-" + std::to_string(getpid()) + ".tif";
  TIFF* Tif = TIFFOpen(Path.c_str(), "w");
  EXPECT_NE(Tif, nullptr);
  for (const TTiffPage& P : Pages) {
    // TIFFSetField takes variable arguments and reads each tag's value with a fixed type, so the
    // int sides are cast to the 32 bits it expects.
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, uint32_t(P.Width));
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, uint32_t(P.Height));
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, P.Samples);
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, P.Bits);
    TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, P.Photometric);
    TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(Tif, TIFFTAG_ORIENTATION, P.Orientation);
    TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, P.RowsPerStrip);
    TIFFSetField(Tif, TIFFTAG_COMPRESSION, P.Compression);
    if (P.Alpha) TIFFSetField(Tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &P.Alpha);
    if (!P.Colormap.empty()) {
      const size_t N = P.Colormap.size() / 3;
      // libtiff wants red, green and blue as three separate runs, so a palette of 256 colours has
      // them at 0, 256 and 512.
      TIFFSetField(Tif, TIFFTAG_COLORMAP, P.Colormap.data(), P.Colormap.data() + N, P.Colormap.data() + 2 * N);
    }
    if (!P.Icc.empty()) TIFFSetField(Tif, TIFFTAG_ICCPROFILE, uint32_t(P.Icc.size()), P.Icc.data());
    const size_t RowSamples = size_t(P.Width) * P.Samples;
    if (DirectoryFirst) {
      // The order matters: deferral is asked for before the directory is written, and the
      // directory is then loaded again so that strips can be added to it. Going back to directory
      // 0 means the first page, so this branch is for files of a single page.
      TIFFDeferStrileArrayWriting(Tif);
      TIFFWriteCheck(Tif, 0, "test");
      EXPECT_TRUE(TIFFWriteDirectory(Tif));
      TIFFSetDirectory(Tif, 0);
      for (uint32_t Y = 0; Y < uint32_t(P.Height); Y += P.RowsPerStrip) {
        // The last strip may be shorter: 5 rows in strips of 2 would give 2, 2 and 1.
        const size_t Rows = std::min<size_t>(P.RowsPerStrip, P.Height - Y);
        EXPECT_GT(
            TIFFWriteEncodedStrip(Tif, Y / P.RowsPerStrip, const_cast<uint8_t*>(P.Samples8.data() + Y * RowSamples),
                                  tmsize_t(Rows * RowSamples)),
            0);
      }
      // The offsets and sizes of the strips are known once they are all written, so their arrays
      // come last.
      EXPECT_TRUE(TIFFForceStrileArrayWriting(Tif));
      // The page's directory is already in the file; going on to TIFFWriteDirectory below would be
      // wrong for it.
      continue;
    }
    std::vector<uint16_t> Wide(RowSamples);
    for (int Y = 0; Y < P.Height; ++Y) {
      const uint8_t* Row = P.Samples8.data() + Y * RowSamples;
      void* Line = const_cast<uint8_t*>(Row);
      if (P.Bits == 16) {
        // 257 puts the same value in both bytes, 0x12 becoming 0x1212, and maps 255 to 65535. The
        // top byte is the original sample, so 8-bit and 16-bit pages share their expected pixels.
        for (size_t I = 0; I < RowSamples; ++I) Wide[I] = uint16_t(Row[I] * 257);
        Line = Wide.data();
      }
      EXPECT_EQ(TIFFWriteScanline(Tif, Line, uint32_t(Y), 0), 1);
    }
    // Ends this page and starts an empty one, which is why each round of the loop sets all its
    // tags again.
    EXPECT_TRUE(TIFFWriteDirectory(Tif));
  }
  // Closing flushes what libtiff still holds, so the file is read back after it.
  TIFFClose(Tif);
  std::ifstream In(Path, std::ios::binary);
  TBytes Bytes((std::istreambuf_iterator<char>(In)), {});
  std::remove(Path.c_str());
  return Bytes;
}

// The TIFF reader with the default limits, for the helpers that take a decoder.
TDecodedMore ReadTiff(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate) {
  // A default argument is lost when a function is passed as a value, so DecodeTiff itself could
  // not be called with three arguments through TFn.
  return DecodeTiff(Data, Size, Allocate);
}

// Samples that vary with place and channel.
std::vector<uint8_t> Ramp(int W, int H, int Samples) {
  std::vector<uint8_t> S(size_t(W) * H * Samples);
  for (size_t I = 0; I < S.size(); ++I) S[I] = uint8_t(I * 37 + I / 5);
  return S;
}

// Puts the pixel together as 0xAARRGGBB, which lies in memory as B, G, R, A on a little-endian
// machine. Nothing is masked, so each argument must be at most 255.
uint32_t Bgra(uint32_t R, uint32_t G, uint32_t B, uint32_t A) { return A << 24 | R << 16 | G << 8 | B; }

TEST(TiffCodec, KindsOfPageBecomePremultipliedPixels) {
  const int W = 7, H = 5;
  struct TCase {
    const char* Name;
    TTiffPage Page;
    // The pixel the I-th pixel's samples give.
    uint32_t (*Pixel)(const uint8_t* S, const TTiffPage& P);
    TChannels Channels;
  };
  const auto Rgb = [](const uint8_t* S, const TTiffPage&) { return Bgra(S[0], S[1], S[2], 255); };
  const auto Grey = [](const uint8_t* S, const TTiffPage&) { return Bgra(S[0], S[0], S[0], 255); };
  TTiffPage Base;
  Base.Width = W, Base.Height = H;
  TTiffPage Rgb8 = Base, Rgb16 = Base, Grey8 = Base, Lzw = Base, Palette = Base, Unassoc = Base, Assoc = Base;
  Rgb16.Bits = 16;
  Grey8.Samples = 1, Grey8.Photometric = PHOTOMETRIC_MINISBLACK;
  Lzw.Compression = COMPRESSION_LZW, Lzw.RowsPerStrip = 3;
  Palette.Samples = 1, Palette.Photometric = PHOTOMETRIC_PALETTE;
  // 101 is odd, so the 256 entries of a run all differ, and the factor 257 lets the expected pixel
  // get the 8-bit value back with a shift by 8.
  for (int I = 0; I < 3 * 256; ++I) Palette.Colormap.push_back(uint16_t((I * 101 % 256) * 257));
  Unassoc.Samples = Assoc.Samples = 4;
  Unassoc.Alpha = EXTRASAMPLE_UNASSALPHA;
  Assoc.Alpha = EXTRASAMPLE_ASSOCALPHA;
  TTiffPage GreyA = Base;
  GreyA.Samples = 2, GreyA.Photometric = PHOTOMETRIC_MINISBLACK, GreyA.Alpha = EXTRASAMPLE_UNASSALPHA;
  const auto StraightGrey = [](const uint8_t* S, const TTiffPage&) {
    // Adding 127 before the division rounds to the nearest: grey 74 at alpha 111 gives 8341 / 255
    // = 32.
    const uint32_t G = uint32_t((S[0] * S[1] + 127) / 255);
    return Bgra(G, G, G, S[1]);
  };
  const TCase Cases[] = {
      {"RGB 8-bit", Rgb8, Rgb, {ckColour}},
      {"RGB 16-bit", Rgb16, Rgb, {ckColour}},
      {"grey", Grey8, Grey, {ckGrey}},
      {"LZW in strips of 3", Lzw, Rgb, {ckColour}},
      {"palette",
       Palette,
       [](const uint8_t* S, const TTiffPage& P) {
         return Bgra(P.Colormap[S[0]] >> 8, P.Colormap[256 + S[0]] >> 8, P.Colormap[512 + S[0]] >> 8, 255);
       },
       {ckPalette, 256, false}},
      {"straight alpha",
       Unassoc,
       [](const uint8_t* S, const TTiffPage&) {
         const auto Mul = [&](int C) { return uint32_t((S[C] * S[3] + 127) / 255); };
         return Bgra(Mul(0), Mul(1), Mul(2), S[3]);
       },
       {ckColourAlpha}},
      {"grey, straight alpha", GreyA, StraightGrey, {ckGreyAlpha}},
      {"associated alpha, colour above alpha cut back",
       Assoc,
       [](const uint8_t* S, const TTiffPage&) {
         // Premultiplied colour cannot exceed its alpha. The second pixel of Ramp is 148, 186, 223
         // with alpha 4, so all three colours are cut to 4.
         const auto Cut = [&](int C) { return uint32_t(std::min(S[C], S[3])); };
         return Bgra(Cut(0), Cut(1), Cut(2), S[3]);
       },
       {ckColourAlpha}},
  };
  // A copy of each case, because its samples are filled in here, once the number of samples per
  // pixel is known.
  for (TCase C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Page.Samples8 = Ramp(W, H, C.Page.Samples);
    const TDecodeRun R = Decode(ReadTiff, TiffFile({C.Page}));
    EXPECT_EQ(R.Result.Width, W);
    EXPECT_EQ(R.Result.Height, H);
    EXPECT_FALSE(R.Result.Truncated());
    EXPECT_FALSE(R.Result.MoreFrames);
    EXPECT_EQ(R.Result.Orientation, 1);
    // Stops the test on a wrong size, before the loop below indexes Pixels.
    ASSERT_EQ(R.Pixels.size(), size_t(W) * H);
    EXPECT_TRUE(R.Result.Channels == C.Channels);
    for (int I = 0; I < W * H; ++I)
      ASSERT_EQ(R.Pixels[I], C.Pixel(C.Page.Samples8.data() + I * C.Page.Samples, C.Page)) << I;
  }
}

// The reader reports the orientation but does not apply it: even for the two values that stand for
// a quarter turn, the pixels must match the untagged page.
TEST(TiffCodec, OrientationProfileAndPagesArePassedOnWithThePixelsAsStored) {
  TTiffPage P;
  P.Width = 4, P.Height = 3, P.Samples8 = Ramp(4, 3, 3);
  const TDecodeRun Plain = Decode(ReadTiff, TiffFile({P}));
  for (const uint16_t O :
       {uint16_t(ORIENTATION_BOTRIGHT), uint16_t(ORIENTATION_RIGHTTOP), uint16_t(ORIENTATION_LEFTBOT)}) {
    SCOPED_TRACE(O);
    TTiffPage Turned = P;
    Turned.Orientation = O;
    const TDecodeRun R = Decode(ReadTiff, TiffFile({Turned}));
    EXPECT_EQ(R.Result.Orientation, int(O));
    EXPECT_EQ(R.Pixels, Plain.Pixels);
  }
  TTiffPage WithProfile = P;
  WithProfile.Icc = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The profile is on the first page and not on the second, so getting it back also shows which
  // page was read. Without ToSrgb the pixels must be those of the page without a profile.
  const TDecodeRun R = Decode(ReadTiff, TiffFile({WithProfile, P}));
  EXPECT_EQ(R.Result.Icc, WithProfile.Icc);
  EXPECT_TRUE(R.Result.MoreFrames);
  EXPECT_EQ(R.Pixels, Plain.Pixels);
}

// With ToSrgb a profile that is not sRGB's converts the straight colour of a picture with
// alpha, which keeps its alpha and is premultiplied after: for unassociated alpha the
// file's own straight samples, not libtiff's premultiplied ones made straight again (which
// a steep tone curve would show at low alpha); for associated alpha the straight form of
// the file's pixels. A profile that cannot be read leaves the pixels as without ToSrgb.
TEST(TiffCodec, AProfileConvertsTheStraightColourOfPicturesWithAlpha) {
  const int W = 32, H = 8;  // every alpha once, each with its own colour
  std::vector<uint8_t> Straight(size_t(W) * H * 4);
  for (int I = 0; I < W * H; ++I) {
    // The casts wrap modulo 256. For alpha 91 is odd, so the 256 pixels take each value from 0 to
    // 255 exactly once.
    const uint8_t Rgba[4] = {uint8_t(I * 37 + 11), uint8_t(I * 101 + 3), uint8_t(255 - I * 13), uint8_t(I * 91 % 256)};
    std::copy(Rgba, Rgba + 4, Straight.begin() + I * 4);
  }
  std::vector<uint8_t> Associated = Straight;
  for (size_t I = 0; I < Associated.size(); I += 4)
    for (int C = 0; C < 3; ++C) Associated[I + C] = uint8_t((Straight[I + C] * Straight[I + 3] + 127) / 255);
  const TBytes Icc = pix32test::LinearRgbProfile();
  // B, G, R, A pixels of straight R, G, B, A samples through the profile, premultiplied.
  const auto Converted = [&](TPixels Pixels) {
    // Conversion comes before premultiplying because a tone curve is not linear: applied to colour
    // already scaled by alpha, it would give another result.
    TSrgbConverter::FromProfile(Icc.data(), Icc.size()).ConvertRow(Pixels.data(), Pixels.size());
    PremultiplyRow(Pixels.data(), Pixels.size());
    return Pixels;
  };
  TPixels FromStraight(size_t(W) * H), FromAssociated(size_t(W) * H);
  for (int I = 0; I < W * H; ++I) {
    const uint8_t* S = Straight.data() + I * 4;
    const uint8_t* P = Associated.data() + I * 4;
    FromStraight[I] = Bgra(S[0], S[1], S[2], S[3]);
    FromAssociated[I] = Bgra(P[0], P[1], P[2], P[3]);
  }
  // Goes back to straight colour from the rounded samples, as the reader has to. Colour 100 at
  // alpha 2 is stored as 327 / 255 = 1, which turns back into something near 128, so the
  // associated case needs expected pixels of its own.
  UnpremultiplyRow(FromAssociated.data(), FromAssociated.data(), FromAssociated.size());
  TTiffPage Unassoc;
  Unassoc.Width = W, Unassoc.Height = H, Unassoc.Samples = 4, Unassoc.Alpha = EXTRASAMPLE_UNASSALPHA;
  Unassoc.Samples8 = Straight;
  TTiffPage Unassoc16 = Unassoc, Assoc = Unassoc;
  Unassoc16.Bits = 16;
  Assoc.Alpha = EXTRASAMPLE_ASSOCALPHA, Assoc.Samples8 = Associated;
  struct TCase {
    const char* Name;
    TTiffPage Page;
    TPixels Expected;
  };
  const TCase Cases[] = {{"unassociated alpha", Unassoc, Converted(FromStraight)},
                         {"unassociated alpha, 16 bits", Unassoc16, Converted(FromStraight)},
                         {"associated alpha", Assoc, Converted(FromAssociated)}};
  TDecodeLimits Limits;
  Limits.ToSrgb = true;
  const auto WithLimits = [&](const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate) {
    return DecodeTiff(Data, Size, Allocate, Limits);
  };
  for (TCase C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Page.Icc = Icc;
    const TBytes File = TiffFile({C.Page});
    const TDecodeRun Stored = Decode(ReadTiff, File);
    const TDecodeRun R = Decode(WithLimits, File);
    EXPECT_EQ(R.Result.ProfileIgnored, "");
    ASSERT_EQ(R.Pixels.size(), C.Expected.size());
    for (size_t I = 0; I < R.Pixels.size(); ++I)
      ASSERT_EQ(R.Pixels[I], C.Expected[I]) << I << " of alpha " << (C.Expected[I] >> 24);
    // Makes sure the profile changes this picture at all; otherwise a reader that skipped the
    // conversion could pass.
    EXPECT_NE(R.Pixels, Stored.Pixels);

    // Nine bytes are too short for an ICC header of 128. The decode must still succeed, give a
    // reason in ProfileIgnored and leave the pixels as the plain reader has them.
    C.Page.Icc = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const TBytes Unreadable = TiffFile({C.Page});
    const TDecodeRun Left = Decode(WithLimits, Unreadable);
    EXPECT_NE(Left.Result.ProfileIgnored, "");
    EXPECT_EQ(Left.Pixels, Decode(ReadTiff, Unreadable).Pixels);
  }
}

// Uncompressed strips of 2 rows take 2 * 16 * 3 = 96 bytes each, 960 in all. With the directory
// ahead of them, many cuts fall among the strips and must give an even number of rows.
TEST(TiffCodec, AFileCutShortGivesTheStripsBeforeTheCut) {
  TTiffPage P;
  P.Width = 16, P.Height = 20, P.Samples8 = Ramp(16, 20, 3);
  const TBytes File = TiffFile({P}, true);
  const TDecodeRun Whole = Decode(ReadTiff, File);
  ASSERT_FALSE(Whole.Result.Truncated());
  const int Partial = CountPartialCuts(ReadTiff, File, Whole.Pixels, 16, 2);
  EXPECT_GT(Partial, 100);
}

TEST(TiffCodec, RefusesWhatItCannotOrMustNotRead) {
  TTiffPage Wide;
  Wide.Width = 70000, Wide.Height = 1, Wide.Samples = 1, Wide.Photometric = PHOTOMETRIC_MINISBLACK;
  // The file is complete and small, so the refusal can only come from its width.
  Wide.Samples8.assign(70000, 9);
  TDecodeRun R;
  try {
    DecodeInto(ReadTiff, TiffFile({Wide}), R);
    ADD_FAILURE() << "accepted";
  } catch (const EImageError& E) {
    EXPECT_NE(std::string(E.what()).find("70000x1 is wider"), std::string::npos) << E.what();
  }
  EXPECT_EQ(R.Allocations, 0);
  // The byte order and version are right, but the header stops after 6 of its 8 bytes, inside the
  // offset of the first directory.
  EXPECT_NE(DecodeError(ReadTiff, TBytes{'I', 'I', 42, 0, 1, 2}).find("not a valid TIFF"), std::string::npos);
}

TEST(MoreFormat, SignaturesOfTheReadOnlyFormats) {
  TTiffPage P;
  P.Width = 1, P.Height = 1, P.Samples8 = {1, 2, 3};
  const TBytes Gif = GifFile(1, 1, Palette, {Frame(0, 0, 1, 1)}), Tiff = TiffFile({P});
  EXPECT_EQ(MoreFormatFromContent(Gif.data(), Gif.size()), mfGif);
  EXPECT_EQ(MoreFormatFromContent(Tiff.data(), Tiff.size()), mfTiff);
  // The explicit length 4 keeps the zero byte, at which a plain literal would end or lose its
  // count. Byte 42 is '*' and 43 is '+', the version of BigTIFF. "II*" has no fourth byte and so
  // must not match.
  const std::pair<std::string, std::optional<TMoreFormat>> Cases[] = {{"GIF87a", mfGif},
                                                                      {std::string("MM\0*", 4), mfTiff},
                                                                      {std::string("II+\0", 4), mfTiff},
                                                                      {"GIF88a", {}},
                                                                      {"GIF8", {}},
                                                                      {"II*", {}},
                                                                      {"\x89PNG\r\n", {}},
                                                                      {"BM", {}}};
  for (const auto& [Bytes, Format] : Cases)
    EXPECT_EQ(MoreFormatFromContent(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()), Format) << Bytes;
}

// --- APNG

TBytes SmallPng() {
  // Gathers the encoder's output in memory, however many writes it comes in.
  struct TSink : TByteSink {
    TBytes Bytes;
    void Write(const void* Data, size_t Size) override {
      Bytes.insert(Bytes.end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
    }
  } Sink;
  const TPixels Pixels(6, 0xFF336699u);
  EncodePng({Pixels.data(), 3, 2, 3}, Sink);
  return Sink.Bytes;
}

// Png with an acTL chunk of Frames frames put in at At (33: right after IHDR, where it
// belongs).
TBytes WithAnimation(TBytes Png, uint32_t Frames, size_t At = 33) {
  // Length 8, the type, then two big-endian numbers: the frames and a play count of 0. With its
  // checksum the chunk takes 4 + 4 + 8 + 4 = 20 bytes.
  TBytes Chunk = {0, 0, 0, 8, 'a', 'c', 'T', 'L'};
  for (const uint32_t V : {Frames, 0u})
    for (int S = 24; S >= 0; S -= 8) Chunk.push_back(uint8_t(V >> S));
  // A PNG checksum covers the type and data, 4 + 8 bytes, and leaves out the length, hence the
  // offset of 4.
  const uLong Crc = crc32(0, Chunk.data() + 4, 12);
  for (int S = 24; S >= 0; S -= 8) Chunk.push_back(uint8_t(Crc >> S));
  // 33 is the 8-byte signature plus an IHDR chunk of 4 + 4 + 13 + 4 = 25 bytes.
  Png.insert(Png.begin() + ptrdiff_t(At), Chunk.begin(), Chunk.end());
  return Png;
}

TEST(PngFrames, AnAnimationControlChunkBeforeTheImageDataTellsOfMoreFrames) {
  const TBytes Png = SmallPng(), Animated = WithAnimation(Png, 3);
  // A valid file, which the PNG reader reads as its default image.
  int Width = 0;
  TPixels Pixels;
  DecodePng(Animated.data(), Animated.size(), [&](int W, int H) {
    Width = W;
    Pixels.assign(size_t(W) * H, 0);
    return Pixels.data();
  });
  EXPECT_EQ(Width, 3);
  EXPECT_TRUE(PngHasMoreFrames(Animated.data(), Animated.size()));
  // The chunk alone is not enough: an animation of one frame has nothing to follow the first.
  const TBytes Single = WithAnimation(Png, 1);
  EXPECT_FALSE(PngHasMoreFrames(Single.data(), Single.size()));
  // Before IEND, after the image data, the chunk is out of place and not looked for.
  const TBytes Late = WithAnimation(Png, 3, Png.size() - 12);
  // Late has its chunk 12 bytes from the end, the size of an IEND chunk with no data.
  EXPECT_FALSE(PngHasMoreFrames(Late.data(), Late.size()));
  // A cut anywhere before the chunk's end leaves nothing to tell.
  for (size_t Cut = 0; Cut < 33 + 20; ++Cut) EXPECT_FALSE(PngHasMoreFrames(Animated.data(), Cut)) << Cut;
}

}  // namespace
