// Writes the seed corpus of the fuzz targets, made with the project's own BMP writer:
//   pix32_fuzz_seeds OUTDIR [BMPDIR...]
// OUTDIR/bmp      every header size, depth and compression the reader takes, bottom-up and
//                 top-down, with short tables, gaps, bit masks (zero ones too), RLE streams
//                 with deltas and runs past the edges, and files cut short;
// OUTDIR/transfer random parameter blocks of several lengths for the transfer target, and
//                 blocks with rectangles at the ends of the 32-bit range;
// OUTDIR/resize   the resize road's parameters (whole source or a cut one, same size, larger
//                 and smaller targets, either resampler) before the BMP seeds and the files
//                 of the BMPDIR folders;
// OUTDIR/png, jpeg, webp  pictures of several sizes, opaque and not, from the codecs'
//                 encoders, whole and cut short;
// OUTDIR/geometry sizes and rectangles as the command line spells them, after the source's
//                 sides.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ImageCodec.h"
#include "support/BmpWriter.h"

namespace {

using pix32test::TBmpSpec;

std::filesystem::path GOut;
int GCount = 0;

void Write(const std::filesystem::path& Dir, const std::string& Name, const std::vector<uint8_t>& Bytes) {
  pix32test::WriteBytes((Dir / Name).string(), Bytes);
  ++GCount;
}

std::vector<uint32_t> Random(size_t Count, uint32_t Mask, std::mt19937& Rng) {
  std::vector<uint32_t> V(Count);
  for (uint32_t& X : V) X = Rng() & Mask;
  return V;
}

void WriteBmpSeeds(const std::filesystem::path& Dir) {
  std::mt19937 Rng(11);
  struct TMasks {
    const char* Name;
    uint32_t R, G, B, A;
  };
  const TMasks Masks16[] = {{"565", 0xF800, 0x07E0, 0x001F, 0},
                            {"4444", 0x0F00, 0x00F0, 0x000F, 0xF000},
                            {"zero", 0, 0, 0, 0},
                            {"overlap", 0xFFFF, 0x00FF, 0x0001, 0}};
  const TMasks Masks32[] = {{"8888", 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                            {"xbgr", 0xFF, 0xFF00, 0xFF0000, 0},
                            {"zero", 0, 0, 0, 0},
                            {"10-10-10", 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}};
  for (uint32_t Header : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
    for (uint16_t Bits : {1, 4, 8, 16, 24, 32}) {
      if (Header == 12 && (Bits == 16 || Bits == 32)) continue;
      for (bool TopDown : {false, true}) {
        const std::string Base = "h" + std::to_string(Header) + "-" + std::to_string(Bits) + (TopDown ? "-td" : "");
        TBmpSpec S;
        S.HeaderSize = Header;
        S.Width = 5 + Bits % 3;
        S.Height = TopDown ? -3 : 3;
        S.BitCount = Bits;
        if (Bits <= 8) S.Palette = Random(Header == 12 ? (size_t{1} << Bits) : 2 + Bits, 0xFFFFFFFF, Rng);
        const uint32_t ValueMask = Bits == 32 ? 0xFFFFFFFFu : (1u << Bits) - 1;
        S.Pixels = Random(size_t(S.Width) * 3, ValueMask, Rng);
        Write(Dir, Base + ".bmp", pix32test::BuildBmp(S));
        if (Bits == 16 || Bits == 32) {
          for (const TMasks& M : Bits == 16 ? Masks16 : Masks32) {
            TBmpSpec F = S;
            F.Compression = pix32test::BmpBitFields;
            F.RedMask = M.R, F.GreenMask = M.G, F.BlueMask = M.B, F.AlphaMask = M.A;
            Write(Dir, Base + "-bf-" + M.Name + ".bmp", pix32test::BuildBmp(F));
          }
        }
        if (Header != 12 && !TopDown) {
          TBmpSpec G = S;  // a gap before the pixels, and the last row cut
          G.Gap = 6;
          std::vector<uint8_t> Bytes = pix32test::BuildBmp(G);
          Bytes.resize(Bytes.size() - 3);
          Write(Dir, Base + "-gap-cut.bmp", Bytes);
        }
      }
    }
  // RLE: runs, absolute runs, deltas, ends, and streams that leave the image.
  const std::vector<std::vector<uint8_t>> Rle8 = {{2, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 1, 1, 2, 2, 0, 0, 1, 9, 0, 1},
                                                  {9, 2, 0, 0, 1, 3, 0, 1},
                                                  {0, 2, 200, 0, 2, 4, 0, 0, 1, 1},
                                                  {1, 1, 0, 2, 0, 9, 1, 2, 0, 1},
                                                  {0, 6, 1, 2, 3, 4, 1, 2, 0, 1},
                                                  {0, 4, 1, 2}};
  const std::vector<std::vector<uint8_t>> Rle4 = {
      {5, 0x12, 0, 0, 0, 3, 0x34, 0x20, 0, 0, 0, 1}, {3, 0x12}, {0, 9, 0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0, 1}};
  int K = 0;
  auto WriteRle = [&](uint32_t Compression, int Width, int Height, const std::vector<uint8_t>& Stream) {
    TBmpSpec S;
    S.Compression = Compression, S.Width = Width, S.Height = Height;
    S.BitCount = Compression == pix32test::BmpRle8 ? 8 : 4;
    S.Palette = Random(size_t{1} << S.BitCount, 0xFFFFFF, Rng);
    S.RawPixelData = Stream;
    Write(Dir, "rle" + std::to_string(S.BitCount) + "-" + std::to_string(K++) + ".bmp", pix32test::BuildBmp(S));
  };
  for (const auto& Stream : Rle8) WriteRle(pix32test::BmpRle8, 5, 4, Stream);
  for (const auto& Stream : Rle4) WriteRle(pix32test::BmpRle4, 6, 2, Stream);
  // A 32-bit picture with straight alpha: the one the program loads premultiplied.
  TBmpSpec A;
  A.BitCount = 32, A.Width = 16, A.Height = 16;
  A.Pixels = Random(256, 0xFFFFFFFF, Rng);
  Write(Dir, "alpha32-16x16.bmp", pix32test::BuildBmp(A));
}

// One parameter block of the transfer target, in the order it reads them: rectangles of any
// 32-bit value, every resampler (the kernel one with its linear kernel), the pixels left to
// the target's own fill.
struct TTransferSeed {
  uint8_t DstW, DstH, SrcW, SrcH;
  int32_t DstRect[4], SrcRect[4];
};

std::vector<uint8_t> TransferParameters(const TTransferSeed& S, uint8_t Resampler, uint8_t DrawMode) {
  std::vector<uint8_t> B;
  auto Long = [&B](int32_t V) {
    for (int I = 0; I < 4; ++I) B.push_back(uint8_t(uint32_t(V) >> (8 * I)));
  };
  B.push_back(0);  // flags: two bitmaps, drawn, not measured
  B.push_back(7);  // rectangles over the whole 32-bit range
  B.insert(B.end(), {S.DstW, S.DstH, S.SrcW, S.SrcH, DrawMode, 0, 0, 200});
  Long(0);                                               // outer colour
  B.insert(B.end(), {Resampler, 1});                     // pamSafe
  if (Resampler == 3) B.insert(B.end(), {1, 0, 1, 30});  // linear kernel, dynamic, table of 32
  B.push_back(1);                                        // a combine callback
  for (int32_t V : S.DstRect) Long(V);
  for (int32_t V : {0, 0, 32, 32}) Long(V);  // the clip: the whole destination
  for (int32_t V : S.SrcRect) Long(V);
  return B;
}

void WriteTransferSeeds(const std::filesystem::path& Dir) {
  std::mt19937 Rng(23);
  for (int I = 0; I < 48; ++I) {
    std::vector<uint8_t> Bytes(size_t(24 + (I % 6) * 500));
    for (uint8_t& B : Bytes) B = uint8_t(Rng());
    Write(Dir, "params-" + std::to_string(I), Bytes);
  }
  // Rectangles at the ends of the 32-bit range, and destinations of 2^24 pixels and more
  // (17039294) on one axis of which only the last pixel lands on the bitmap.
  constexpr int32_t Min = INT32_MIN, Max = INT32_MAX, Long = 17039294;
  const TTransferSeed Extremes[] = {{8, 1, 32, 32, {Min, 0, Max, 1}, {0, 16, 32, 17}},
                                    {1, 8, 32, 32, {0, Min, 1, Max}, {16, 0, 17, 32}},
                                    {8, 8, 32, 32, {Min, Min, Max, Max}, {0, 0, 32, 32}},
                                    {1, 1, 1, 32, {0, 1 - Long, 1, 1}, {0, 0, 1, 32}},
                                    {1, 1, 32, 1, {1 - Long, 0, 1, 1}, {0, 0, 32, 1}},
                                    {2, 2, 4, 32, {0, 1 - Long, 2, 2}, {0, 0, 4, 31}},
                                    {16, 16, 16, 16, {0, 0, 16, 16}, {Min, 0, Max, 16}},
                                    {16, 16, 16, 16, {Max - 5, Max - 5, Max, Max}, {Min + 1, Min + 1, 16, 16}},
                                    {8, 8, 8, 8, {Min, 2, Min + 6, 6}, {0, 0, 8, 8}}};
  int K = 0;
  for (const TTransferSeed& S : Extremes)
    for (uint8_t Resampler = 0; Resampler < 4; ++Resampler, ++K)
      Write(Dir, "extreme-" + std::to_string(K), TransferParameters(S, Resampler, uint8_t(K % 4)));
}

void WriteResizeSeeds(const std::filesystem::path& Dir, const std::vector<std::filesystem::path>& Files) {
  // Flags (bit 0 linear, bit 1 whole source, bit 2 same size), four edge offsets, target size.
  const std::vector<std::vector<uint8_t>> Parameters = {
      {3, 0, 0, 0, 0, 0, 1, 0, 1},          // linear, enlarged to 240 x 240
      {2, 0, 0, 0, 0, 20, 0, 20, 0},        // nearest, reduced to 4 x 4
      {7, 0, 0, 0, 0, 0, 0, 0, 0},          // linear, the source's own size
      {1, 0xFE, 3, 0xFD, 2, 60, 0, 40, 0},  // a cut source reaching outside, 44 x 24
      {5, 1, 1, 0xFF, 0xFF, 0, 0, 0, 0}};   // a cut source at its own size
  int K = 0;
  for (const std::filesystem::path& File : Files) {
    std::ifstream In(File, std::ios::binary);
    const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> Seed = Parameters[size_t(K) % Parameters.size()];
    Seed.insert(Seed.end(), Bytes.begin(), Bytes.end());
    Write(Dir, "resize-" + std::to_string(K++), Seed);
  }
}

// Encoder bytes gathered in memory.
struct TSeedSink : pix32tool::TByteSink {
  std::vector<uint8_t> Bytes;
  void Write(const void* Data, size_t Size) override {
    Bytes.insert(Bytes.end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
  }
};

void WriteCodecSeeds(const std::filesystem::path& Out) {
  std::mt19937 Rng(28);
  struct TSize {
    int W, H;
    bool Opaque;
  };
  const TSize Sizes[] = {{1, 1, true}, {7, 5, false}, {33, 17, true}, {64, 48, false}};
  int K = 0;
  for (const TSize& S : Sizes) {
    // Smooth premultiplied pixels with a little noise, so that every coder has work to do.
    std::vector<uint32_t> Pixels(size_t(S.W) * S.H);
    for (int Y = 0; Y < S.H; ++Y)
      for (int X = 0; X < S.W; ++X) {
        const uint32_t A = S.Opaque ? 255 : (X * 255 / S.W + Rng() % 8) & 0xFF;
        const uint32_t C = (Y * 255 / S.H + Rng() % 16) % (A + 1);
        Pixels[size_t(Y) * S.W + X] = A << 24 | C << 16 | (A - C) << 8 | C / 2;
      }
    const pix32tool::TPictureView View{Pixels.data(), S.W, S.H, S.W};
    const auto Seed = [&](const char* Format, void (*Encode)(const pix32tool::TPictureView&, pix32tool::TByteSink&)) {
      TSeedSink Sink;
      Encode(View, Sink);
      const std::string Name = std::string(Format) + "-" + std::to_string(K);
      Write(Out / Format, Name, Sink.Bytes);
      Sink.Bytes.resize(Sink.Bytes.size() * 2 / 3);
      Write(Out / Format, Name + "-cut", Sink.Bytes);
    };
    Seed("png", [](const pix32tool::TPictureView& V, pix32tool::TByteSink& S) { pix32tool::EncodePng(V, S); });
    Seed("jpeg", [](const pix32tool::TPictureView& V, pix32tool::TByteSink& S) { pix32tool::EncodeJpeg(V, 80, S); });
    Seed("webp",
         [](const pix32tool::TPictureView& V, pix32tool::TByteSink& S) { pix32tool::EncodeWebp(V, 80, false, S); });
    ++K;
    Seed("webp",
         [](const pix32tool::TPictureView& V, pix32tool::TByteSink& S) { pix32tool::EncodeWebp(V, 0, true, S); });
    ++K;
  }
}

void WriteGeometrySeeds(const std::filesystem::path& Dir) {
  // The source's sides (two little-endian words, less one) and the fit flag come first.
  const char* Texts[] = {"256x256",
                         "50%",
                         "12.5%",
                         "x100",
                         "100x",
                         "320x320>",
                         "320x320^",
                         "0x0",
                         "99999999999999999999x1",
                         "1x99999999999999999999",
                         "-5x5",
                         "100.000001%",
                         "",
                         "x",
                         "0,0,10,10",
                         "-2147483648,-2147483648,2147483647,2147483647",
                         "1,2,3",
                         "0,0,2147483648,1"};
  int K = 0;
  for (const char* Text : Texts) {
    std::string Seed = {char(K * 37), char(K), char(0xFF), char(K * 3), char(K & 1)};
    Seed += Text;
    Write(Dir, "geometry-" + std::to_string(K++), std::vector<uint8_t>(Seed.begin(), Seed.end()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [BMPDIR...]\n", argv[0]);
    return 2;
  }
  GOut = argv[1];
  for (const char* Sub : {"bmp", "transfer", "resize", "png", "jpeg", "webp", "geometry"})
    std::filesystem::create_directories(GOut / Sub);
  WriteBmpSeeds(GOut / "bmp");
  WriteCodecSeeds(GOut);
  WriteGeometrySeeds(GOut / "geometry");
  WriteTransferSeeds(GOut / "transfer");
  std::vector<std::filesystem::path> Files;
  for (const auto& Entry : std::filesystem::directory_iterator(GOut / "bmp")) Files.push_back(Entry.path());
  for (int I = 2; I < argc; ++I)
    for (const auto& Entry : std::filesystem::directory_iterator(argv[I]))
      if (Entry.is_regular_file()) Files.push_back(Entry.path());
  std::sort(Files.begin(), Files.end());
  WriteResizeSeeds(GOut / "resize", Files);
  std::printf("seeds: %d files in %s\n", GCount, argv[1]);
  return 0;
}
