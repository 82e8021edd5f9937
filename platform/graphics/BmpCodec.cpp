#include "graphics/BmpCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/SysUtils.h"

namespace vcl {

namespace {

// Compression codes of the info header.
constexpr uint32_t CompressionRgb = 0;
constexpr uint32_t CompressionRle8 = 1;
constexpr uint32_t CompressionRle4 = 2;
constexpr uint32_t CompressionBitFields = 3;

constexpr size_t FileHeaderSize = 14;
constexpr uint32_t CoreHeaderSize = 12;
constexpr uint32_t InfoHeaderSize = 40;
// Headers of at least this size hold the three colour masks themselves; the alpha mask
// follows from 56 bytes on.
constexpr uint32_t MasksInHeaderSize = 52;
constexpr uint32_t AlphaMaskInHeaderSize = 56;
// The header the encoder writes for an image with an alpha mask, and its colour space.
constexpr uint32_t V4HeaderSize = 108;
constexpr uint32_t ColorSpaceSrgb = 0x73524742;  // "sRGB"

std::atomic<uint64_t> GPixelLimit{MaxBmpPixels};

[[noreturn]] void RaiseInvalidBitmap() { throw EInvalidGraphic(msg::SInvalidBitmap); }
[[noreturn]] void RaiseReadError() { throw EReadError(msg::SReadError); }

uint16_t Read16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t Read32(const uint8_t* P) {
  return uint32_t{P[0]} | (uint32_t{P[1]} << 8) | (uint32_t{P[2]} << 16) | (uint32_t{P[3]} << 24);
}
void Write16(uint8_t* P, uint32_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}
void Write32(uint8_t* P, uint32_t V) {
  Write16(P, V);
  Write16(P + 2, V >> 16);
}

bool IsBitCount(uint32_t BitCount) {
  return BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 16 || BitCount == 24 || BitCount == 32;
}

// Bytes of one row of BitCount-bit pixels, padded to a multiple of 4.
uint64_t RowBytes(uint64_t Width, uint32_t BitCount) { return (Width * BitCount + 31) / 32 * 4; }

TPixelBytes AllocatePixels(uint64_t Bytes) {
  try {
    return TPixelBytes(static_cast<size_t>(Bytes));
  } catch (const std::bad_alloc&) {
    RaiseInvalidBitmap();
  }
}

// Where the decoder takes its bytes from: a buffer, or a file read piece by piece so that
// pixel rows go straight into the image and nothing holds the whole file.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to Count bytes from Offset (< Size()) and returns how many it copied; fewer
  // only where the data ends.
  virtual size_t ReadAt(uint64_t Offset, uint8_t* Dst, size_t Count) = 0;
};

class TMemorySource final : public TByteSource {
 public:
  TMemorySource(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  uint64_t Size() const override { return FSize; }
  size_t ReadAt(uint64_t Offset, uint8_t* Dst, size_t Count) override {
    const size_t N = static_cast<size_t>(std::min<uint64_t>(Count, FSize - Offset));
    std::memcpy(Dst, FData + Offset, N);
    return N;
  }

 private:
  const uint8_t* FData;
  size_t FSize;
};

class TFileSource final : public TByteSource {
 public:
  TFileSource(int Fd, uint64_t Size) : FFd(Fd), FSize(Size) {}
  uint64_t Size() const override { return FSize; }
  size_t ReadAt(uint64_t Offset, uint8_t* Dst, size_t Count) override {
    Count = static_cast<size_t>(std::min<uint64_t>(Count, FSize - Offset));
    size_t Done = 0;
    while (Done < Count) {
      const ssize_t N = ::pread(FFd, Dst + Done, Count - Done, static_cast<off_t>(Offset + Done));
      if (N < 0 && errno == EINTR) continue;
      if (N < 0) RaiseReadError();
      if (N == 0) break;  // the file shrank meanwhile
      Done += static_cast<size_t>(N);
    }
    return Done;
  }

 private:
  int FFd;
  uint64_t FSize;
};

// A pipe or device, read once from the front and never further than asked. The first
// HeadBytes are kept, so that the header reads may go back over them; beyond them each read
// starts at or after the end of the one before (the decoder reads in order), and bytes in
// between are read and dropped. Its size is unknown: reads end where the stream does.
class TStreamSource final : public TByteSource {
 public:
  // Head: the first bytes of the stream, already read from it (at most HeadBytes).
  TStreamSource(int Fd, std::vector<uint8_t> Head) : FFd(Fd), FHead(std::move(Head)) {
    if (FHead.size() > HeadBytes) RaiseReadError();
  }
  uint64_t Size() const override { return std::numeric_limits<uint64_t>::max(); }
  size_t ReadAt(uint64_t Offset, uint8_t* Dst, size_t Count) override {
    size_t Done = 0;
    if (Offset < HeadBytes) {
      const uint64_t End = std::min<uint64_t>(Offset + Count, HeadBytes);
      while (FHead.size() < End) {
        uint8_t Block[4096];
        const size_t N = ReadSome(Block, static_cast<size_t>(std::min<uint64_t>(sizeof Block, End - FHead.size())));
        if (N == 0) break;
        FHead.insert(FHead.end(), Block, Block + N);
      }
      if (Offset >= FHead.size()) return 0;
      Done = static_cast<size_t>(std::min<uint64_t>(End, FHead.size()) - Offset);
      std::memcpy(Dst, FHead.data() + Offset, Done);
      if (Done == Count || FHead.size() < HeadBytes) return Done;
      Offset += Done;
    }
    const uint64_t Position = std::max<uint64_t>(FPosition, FHead.size());
    if (Offset < Position || FHead.size() < HeadBytes) RaiseReadError();  // behind the stream
    for (uint64_t Skip = Offset - Position; Skip > 0;) {
      uint8_t Block[4096];
      const size_t N = ReadSome(Block, static_cast<size_t>(std::min<uint64_t>(sizeof Block, Skip)));
      if (N == 0) return Done;
      Skip -= N;
    }
    FPosition = Offset;
    while (Done < Count) {
      const size_t N = ReadSome(Dst + Done, Count - Done);
      if (N == 0) break;
      Done += N;
      FPosition += N;
    }
    return Done;
  }

 private:
  static constexpr uint64_t HeadBytes = 65536;
  size_t ReadSome(uint8_t* Dst, size_t Count) {
    for (;;) {
      const ssize_t N = ::read(FFd, Dst, Count);
      if (N >= 0) return static_cast<size_t>(N);
      if (errno != EINTR) RaiseReadError();
    }
  }
  int FFd;
  std::vector<uint8_t> FHead;
  uint64_t FPosition = 0;  // of the stream, once past the head
};

// Headers: the bytes must all be there.
void ReadExact(TByteSource& Src, uint64_t Offset, uint8_t* Dst, size_t Count) {
  if (Offset > Src.Size() || Src.Size() - Offset < Count || Src.ReadAt(Offset, Dst, Count) != Count) RaiseReadError();
}

// Sequential bytes of a range of the source, fetched a block at a time.
class TByteReader {
 public:
  TByteReader(TByteSource& Src, uint64_t Offset, uint64_t Length) : FSrc(Src), FPos(Offset), FEnd(Offset + Length) {}
  bool Next(uint8_t& Value) {
    if (FAt == FLen) {
      if (FPos >= FEnd) return false;
      FLen = FSrc.ReadAt(FPos, FBuffer, static_cast<size_t>(std::min<uint64_t>(sizeof FBuffer, FEnd - FPos)));
      FPos += FLen;
      FAt = 0;
      if (FLen == 0) return false;
    }
    Value = FBuffer[FAt++];
    return true;
  }

 private:
  TByteSource& FSrc;
  uint64_t FPos, FEnd;
  size_t FAt = 0, FLen = 0;
  uint8_t FBuffer[16384];
};

// RLE4 / RLE8 into 32-bit B, G, R, 0 rows (RowAt takes top-down row numbers). Runs and
// deltas that leave the image are cut at its edges; pixels the data does not reach are not
// written.
void DecodeRle(TByteReader& In, bool Rle4, const std::vector<uint32_t>& Palette, int Width, int Height,
               const TBmpRowTarget& RowAt) {
  int X = 0, Y = 0;  // Y counts file rows from the bottom
  uint8_t* Row = nullptr;
  int RowY = -1;
  auto Put = [&](uint32_t Index) {
    if (X < Width) {
      const uint32_t C = Index < Palette.size() ? (Palette[Index] & 0x00FFFFFFu) : 0;
      if (RowY != Y) Row = RowAt(Height - 1 - Y), RowY = Y;
      Write32(Row + size_t(X) * 4, C);
      ++X;
    }
  };
  uint8_t Count, Value;
  while (Y < Height && In.Next(Count) && In.Next(Value)) {
    if (Count > 0) {  // a run of Count pixels
      for (int K = 0; K < Count && X < Width; ++K) Put(Rle4 ? ((K & 1) ? (Value & 0x0F) : (Value >> 4)) : Value);
      continue;
    }
    switch (Value) {
      case 0:  // end of line
        X = 0;
        ++Y;
        break;
      case 1:  // end of bitmap
        return;
      case 2: {  // delta: right and up
        uint8_t Dx, Dy;
        if (!In.Next(Dx) || !In.Next(Dy)) return;
        X = std::min(X + Dx, Width);
        Y += Dy;
        break;
      }
      default: {  // absolute: Value literal pixels, padded to a 2-byte boundary
        const int Bytes = Rle4 ? (Value + 1) / 2 : Value;
        uint8_t B = 0;
        for (int K = 0; K < Bytes; ++K) {
          if (!In.Next(B)) return;
          if (Rle4) {
            Put(B >> 4);
            if (2 * K + 1 < Value) Put(B & 0x0F);
          } else {
            Put(B);
          }
        }
        if ((Bytes & 1) && !In.Next(B)) return;
        break;
      }
    }
  }
}

// Decode - headers

TBmpHeaders ReadHeaders(TByteSource& Src) {
  const uint64_t Size = Src.Size();
  uint8_t F[FileHeaderSize];
  ReadExact(Src, 0, F, FileHeaderSize);
  if (F[0] != 'B' || F[1] != 'M') RaiseInvalidBitmap();
  const uint32_t OffBits = Read32(F + 10);

  // Only the fields up to the alpha mask matter; longer headers are skipped whole.
  uint8_t H[AlphaMaskInHeaderSize + 4] = {};
  ReadExact(Src, FileHeaderSize, H, 4);
  const uint32_t HeaderSize = Read32(H);
  TBmpHeaders Result;
  uint32_t BitCount, Compression = CompressionRgb;
  int64_t Width, Height;
  uint32_t Planes, ClrUsed = 0, SizeImage = 0, PaletteEntry;
  if (HeaderSize == CoreHeaderSize) {
    ReadExact(Src, FileHeaderSize, H, CoreHeaderSize);
    Width = Read16(H + 4);
    Height = Read16(H + 6);
    Planes = Read16(H + 8);
    BitCount = Read16(H + 10);
    PaletteEntry = 3;
  } else if (HeaderSize >= InfoHeaderSize) {
    if (Size - FileHeaderSize < HeaderSize) RaiseReadError();
    ReadExact(Src, FileHeaderSize, H, std::min<size_t>(HeaderSize, sizeof H));
    Width = static_cast<int32_t>(Read32(H + 4));
    Height = static_cast<int32_t>(Read32(H + 8));
    Planes = Read16(H + 12);
    BitCount = Read16(H + 14);
    Compression = Read32(H + 16);
    SizeImage = Read32(H + 20);
    ClrUsed = Read32(H + 32);
    PaletteEntry = 4;
  } else {
    RaiseInvalidBitmap();
  }

  if (Planes != 1 || !IsBitCount(BitCount)) RaiseInvalidBitmap();
  switch (Compression) {
    case CompressionRgb: break;
    case CompressionRle8:
      if (BitCount != 8) RaiseInvalidBitmap();
      break;
    case CompressionRle4:
      if (BitCount != 4) RaiseInvalidBitmap();
      break;
    case CompressionBitFields:
      if (BitCount != 16 && BitCount != 32) RaiseInvalidBitmap();
      break;
    default: RaiseInvalidBitmap();
  }
  const bool Rle = Compression == CompressionRle8 || Compression == CompressionRle4;
  const bool TopDown = Height < 0;
  Height = Height < 0 ? -Height : Height;
  // RLE data is bottom-up by definition: a top-down RLE image is not a bitmap.
  if (Width <= 0 || Height == 0 || Width > MaxBmpSide || Height > MaxBmpSide ||
      uint64_t(Width) * uint64_t(Height) > BmpPixelLimit() || (Rle && TopDown))
    RaiseInvalidBitmap();
  Result.Image.Width = static_cast<int>(Width);
  Result.Image.Height = static_cast<int>(Height);
  Result.FileBitCount = static_cast<int>(BitCount);
  Result.Compression = Compression;
  Result.TopDown = TopDown;

  uint64_t Pos = FileHeaderSize + HeaderSize;
  if (BitCount == 16) {
    Result.Image.RedMask = 0x7C00;
    Result.Image.GreenMask = 0x03E0;
    Result.Image.BlueMask = 0x001F;
  } else if (BitCount == 32) {
    Result.Image.RedMask = 0x00FF0000;
    Result.Image.GreenMask = 0x0000FF00;
    Result.Image.BlueMask = 0x000000FF;
  }
  if (Compression == CompressionBitFields) {
    const uint8_t* M = H + InfoHeaderSize;
    if (HeaderSize < MasksInHeaderSize) {  // the masks follow the header
      ReadExact(Src, Pos, H + InfoHeaderSize, 12);
      Pos += 12;
    }
    Result.Image.BitFields = true;
    Result.Image.RedMask = Read32(M);
    Result.Image.GreenMask = Read32(M + 4);
    Result.Image.BlueMask = Read32(M + 8);
    if (HeaderSize >= AlphaMaskInHeaderSize) Result.Image.AlphaMask = Read32(M + 12);
  }

  // Decode - colour table and pixel data

  const uint64_t Colors = HeaderSize != CoreHeaderSize && ClrUsed != 0 ? ClrUsed : (BitCount <= 8 ? 1u << BitCount : 0);
  const uint64_t TableBytes = Colors * PaletteEntry;
  if (Size - Pos < TableBytes) RaiseReadError();
  Result.Image.Palette.resize(static_cast<size_t>(std::min<uint64_t>(Colors, 256)));
  uint8_t Table[256 * 4];
  ReadExact(Src, Pos, Table, Result.Image.Palette.size() * PaletteEntry);
  for (size_t I = 0; I < Result.Image.Palette.size(); ++I) {
    const uint8_t* E = Table + I * PaletteEntry;
    Result.Image.Palette[I] = PaletteEntry == 4 ? Read32(E) : (E[0] | (E[1] << 8) | (uint32_t{E[2]} << 16));
  }
  Pos += TableBytes;

  // Files often leave a gap before their pixels; an offset into the headers or past the
  // end of the file is not believed.
  if (OffBits >= Pos && OffBits < Size) Pos = OffBits;
  const uint64_t FileStride = RowBytes(uint64_t(Width), BitCount);
  // Uncompressed rows (bit fields too) take what the dimensions say, whatever SizeImage
  // claims: writers often put the file's or any size there. Only RLE data has its length
  // from the header.
  const uint64_t Announced = Rle && SizeImage != 0 ? SizeImage : FileStride * uint64_t(Height);
  const uint64_t DataLength = std::min<uint64_t>(Announced, Size - Pos);

  Result.PixelOffset = Pos;
  Result.FileStride = FileStride;
  Result.Announced = Announced;
  Result.Present = DataLength;
  Result.Image.DeviceFormat = Rle;
  Result.Image.BitCount = Rle ? 32 : static_cast<int>(BitCount);
  Result.Image.Stride = Rle ? size_t(Width) * 4 : static_cast<size_t>(FileStride);
  return Result;
}

void ReadPixels(TByteSource& Src, const TBmpHeaders& H, const TBmpRowTarget& RowAt,
                const std::function<void(int Row)>& RowRead = {}) {
  const uint64_t Height = uint64_t(H.Image.Height);
  if (H.Image.DeviceFormat) {
    TByteReader In(Src, H.PixelOffset, H.Present);
    DecodeRle(In, H.Compression == CompressionRle4, H.Image.Palette, H.Image.Width, H.Image.Height, RowAt);
    return;
  }
  for (uint64_t Row = 0, Done = 0; Row < Height && Done < H.Present; ++Row) {
    const size_t Bytes = static_cast<size_t>(std::min(H.FileStride, H.Present - Done));
    const int Dst = static_cast<int>(H.TopDown ? Row : Height - 1 - Row);
    uint8_t* Target = RowAt(Dst);
    const size_t Got = Src.ReadAt(H.PixelOffset + Done, Target, Bytes);
    if (Got < H.FileStride) std::memset(Target + Got, 0, static_cast<size_t>(H.FileStride) - Got);
    if (Got > 0 && RowRead) RowRead(Dst);
    if (Got < Bytes) break;
    Done += Bytes;
  }
}

// The image of H with its pixels, which Read puts into the rows it is given.
TDecodedBmp ReadImage(const TBmpHeaders& H, const std::function<void(const TBmpRowTarget&)>& Read) {
  TDecodedBmp Result = H.Image;
  Result.Pixels = AllocatePixels(uint64_t(Result.Stride) * uint64_t(Result.Height));
  // The memory comes uncleared: what the data does not reach is cleared here, the rest is
  // written once. RLE data skips pixels, so its picture starts cleared.
  if (Result.DeviceFormat) std::fill(Result.Pixels.begin(), Result.Pixels.end(), uint8_t{0});
  std::vector<bool> Reached(size_t(Result.Height), false);
  auto RowStart = [&](int Row) { return Result.Pixels.data() + size_t(Row) * Result.Stride; };
  Read([&](int Row) {
    Reached[size_t(Row)] = true;
    return RowStart(Row);
  });
  for (int Row = 0; Row < Result.Height; ++Row)
    if (!Reached[size_t(Row)]) std::memset(RowStart(Row), 0, Result.Stride);
  if (Result.DeviceFormat) Result.Palette.clear();
  return Result;
}

}  // namespace

uint64_t BmpPixelLimit() { return GPixelLimit.load(std::memory_order_relaxed); }

void SetBmpPixelLimit(uint64_t Pixels) {
  GPixelLimit.store(std::clamp<uint64_t>(Pixels, 1, MaxBmpPixels), std::memory_order_relaxed);
}

TDecodedBmp DecodeBmp(const uint8_t* Data, size_t Size) {
  TMemorySource Src(Data, Size);
  const TBmpHeaders H = ReadHeaders(Src);
  return ReadImage(H, [&](const TBmpRowTarget& RowAt) { ReadPixels(Src, H, RowAt); });
}

// ReadBmpFile / WriteBmpFile

namespace {

std::string SystemErrorText(int Error) { return std::strerror(Error); }

class TFileHandle {
 public:
  explicit TFileHandle(int Fd) : FFd(Fd) {}
  ~TFileHandle() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Fd() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

struct TBmpFileReader::TState {
  explicit TState(int Fd) : File(Fd) {}
  TFileHandle File;
  std::unique_ptr<TByteSource> Source;
  bool Read = false;
};

int OpenForReading(const std::string& FileName, TReadableFile& File) {
  File = {};
  // Without O_NONBLOCK, opening a FIFO would wait for a writer, for ever if none comes.
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (Fd < 0) return errno;
  struct stat Info {};
  int Error = ::fstat(Fd, &Info) != 0 ? errno : 0;
  if (Error == 0 && S_ISDIR(Info.st_mode)) Error = EISDIR;
  if (Error == 0 && !S_ISREG(Info.st_mode)) {
    // A stream is read with waits like any other; a FIFO without a writer ends at once.
    const int Flags = ::fcntl(Fd, F_GETFL);
    if (Flags < 0 || ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK) != 0) Error = errno;
  }
  if (Error != 0) {
    ::close(Fd);
    return Error;
  }
  File.Fd = Fd;
  File.Regular = S_ISREG(Info.st_mode);
  File.Size = File.Regular ? static_cast<uint64_t>(Info.st_size) : 0;
  return 0;
}

TBmpFileReader::TBmpFileReader(const std::string& FileName) {
  TReadableFile File;
  const int Error = OpenForReading(FileName, File);
  FState = std::make_unique<TState>(File.Fd);
  if (Error != 0) throw EFOpenError(Format(msg::SFOpenErrorEx, {ExpandFileName(FileName), SystemErrorText(Error)}));
  if (File.Regular)
    FState->Source = std::make_unique<TFileSource>(File.Fd, File.Size);
  else
    FState->Source = std::make_unique<TStreamSource>(File.Fd, std::vector<uint8_t>{});
  FHeaders = ReadHeaders(*FState->Source);
}

TBmpFileReader::TBmpFileReader(int Fd, std::vector<uint8_t> Head) : FState(std::make_unique<TState>(Fd)) {
  FState->Source = std::make_unique<TStreamSource>(Fd, std::move(Head));
  FHeaders = ReadHeaders(*FState->Source);
}

TBmpFileReader::~TBmpFileReader() = default;

void TBmpFileReader::ReadRows(const TBmpRowTarget& RowAt, const std::function<void(int Row)>& RowRead) {
  if (FState->Read) throw EReadError(msg::SReadError);
  FState->Read = true;
  ReadPixels(*FState->Source, FHeaders, RowAt, RowRead);
}

TDecodedBmp ReadBmpFile(const std::string& FileName) {
  TBmpFileReader Reader(FileName);
  return ReadImage(Reader.Headers(), [&](const TBmpRowTarget& RowAt) { Reader.ReadRows(RowAt); });
}

// Premultiply

// (c * a + 127) div 255 without dividing: for 0 <= x < 65536, x div 255 equals
// (x + 1 + (x shr 8)) shr 8, and c * a + 127 <= 65152.
void PremultiplyBgra32Portable(uint8_t* Pixels, size_t PixelCount) {
  for (size_t I = 0; I < PixelCount; ++I) {
    uint8_t* P = Pixels + I * 4;
    const uint32_t A = P[3];
    for (int C = 0; C < 3; ++C) {
      const uint32_t X = P[C] * A + 127;
      P[C] = static_cast<uint8_t>((X + 1 + (X >> 8)) >> 8);
    }
  }
}

void PremultiplyBgra32(uint8_t* Pixels, size_t PixelCount) {
#if defined(__SSE2__)
  // Four pixels at a time in 16-bit lanes, the same formula as the portable form: every
  // intermediate value stays below 65536. The alpha lanes are put back unchanged.
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Bias = _mm_set1_epi16(127);
  const __m128i One = _mm_set1_epi16(1);
  const __m128i AlphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t I = 0;
  for (; I + 4 <= PixelCount; I += 4) {
    uint8_t* P = Pixels + I * 4;
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    __m128i Lo = _mm_unpacklo_epi8(V, Zero);
    __m128i Hi = _mm_unpackhi_epi8(V, Zero);
    const __m128i ALo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(Lo, 0xFF), 0xFF);
    const __m128i AHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(Hi, 0xFF), 0xFF);
    Lo = _mm_add_epi16(_mm_mullo_epi16(Lo, ALo), Bias);
    Hi = _mm_add_epi16(_mm_mullo_epi16(Hi, AHi), Bias);
    Lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(Lo, One), _mm_srli_epi16(Lo, 8)), 8);
    Hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(Hi, One), _mm_srli_epi16(Hi, 8)), 8);
    const __m128i Colour = _mm_andnot_si128(AlphaBytes, _mm_packus_epi16(Lo, Hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P), _mm_or_si128(Colour, _mm_and_si128(V, AlphaBytes)));
  }
  PremultiplyBgra32Portable(Pixels + I * 4, PixelCount - I);
#else
  PremultiplyBgra32Portable(Pixels, PixelCount);
#endif
}

// EncodeBmp / WriteBmp

std::string BmpSizeRefusal(int64_t Width, int64_t Height) {
  const std::string Size = std::to_string(Width) + " x " + std::to_string(Height);
  const std::string Side = std::to_string(MaxBmpSide);
  if (Width <= 0 || Height <= 0) return Size + " is empty; a BMP holds at least one pixel";
  if (Width > MaxBmpSide) return Size + " is wider than the " + Side + " pixels a BMP of this tool may have";
  if (Height > MaxBmpSide) return Size + " is taller than the " + Side + " pixels a BMP of this tool may have";
  if (uint64_t(Width) * uint64_t(Height) > MaxBmpPixels)
    return Size + " has more than the " + std::to_string(MaxBmpPixels) +
           " pixels (16384 x 16384) a BMP of this tool may hold";
  return {};
}

void WriteBmp(const TDecodedBmp& Layout, const TBmpRowSource& RowAt, const TBmpByteSink& Put) {
  const uint32_t Bits = static_cast<uint32_t>(Layout.BitCount);
  // Only what DecodeBmp reads back is written.
  if (!BmpSizeRefusal(Layout.Width, Layout.Height).empty() || !IsBitCount(Bits) || Layout.Palette.size() > 256)
    RaiseInvalidBitmap();
  const uint64_t Stride = RowBytes(uint64_t(Layout.Width), Bits);
  const bool BitFields = Layout.BitFields && (Bits == 16 || Bits == 32);
  // An alpha mask has no place after a 40-byte header: such an image gets the 108-byte
  // header, which holds all four masks, so that its alpha channel survives the round trip.
  const bool AlphaMaskInHeader = BitFields && Layout.AlphaMask != 0;
  const uint32_t HeaderSize = AlphaMaskInHeader ? V4HeaderSize : InfoHeaderSize;
  size_t Colors = Layout.Palette.size();
  if (Bits <= 8 && Colors == 0) Colors = size_t{1} << Bits;
  const uint32_t ClrUsed = Bits <= 8 && Colors == (size_t{1} << Bits) ? 0 : static_cast<uint32_t>(Colors);
  const uint64_t Offset = FileHeaderSize + HeaderSize + (BitFields && !AlphaMaskInHeader ? 12 : 0) + Colors * 4;
  const uint64_t ImageBytes = Stride * uint64_t(Layout.Height);

  uint8_t Head[FileHeaderSize + V4HeaderSize + 12 + 256 * 4] = {};
  uint8_t* P = Head;
  P[0] = 'B';
  P[1] = 'M';
  Write32(P + 2, static_cast<uint32_t>(Offset + ImageBytes));
  Write32(P + 10, static_cast<uint32_t>(Offset));
  uint8_t* H = P + FileHeaderSize;
  Write32(H, HeaderSize);
  Write32(H + 4, static_cast<uint32_t>(Layout.Width));
  Write32(H + 8, static_cast<uint32_t>(Layout.Height));
  Write16(H + 12, 1);
  Write16(H + 14, Bits);
  Write32(H + 16, BitFields ? CompressionBitFields : CompressionRgb);
  Write32(H + 20, static_cast<uint32_t>(ImageBytes));
  Write32(H + 32, ClrUsed);
  uint8_t* Q = H + InfoHeaderSize;
  if (BitFields) {
    Write32(Q, Layout.RedMask);
    Write32(Q + 4, Layout.GreenMask);
    Write32(Q + 8, Layout.BlueMask);
    Q += 12;
  }
  if (AlphaMaskInHeader) {
    Write32(Q, Layout.AlphaMask);
    Write32(Q + 4, ColorSpaceSrgb);  // the end points and gammas after it stay 0
    Q = H + HeaderSize;
  }
  for (size_t I = 0; I < Layout.Palette.size(); ++I, Q += 4) Write32(Q, Layout.Palette[I]);
  Put(Head, static_cast<size_t>(Offset));
  for (int Row = Layout.Height - 1; Row >= 0; --Row) Put(RowAt(Row), static_cast<size_t>(Stride));
}

namespace {

// Image.Pixels holds Height rows of Stride bytes, each long enough for a row of the file.
void CheckPixelsHeld(const TDecodedBmp& Image) {
  if (Image.Width <= 0 || Image.Height <= 0 || !IsBitCount(static_cast<uint32_t>(Image.BitCount))) RaiseInvalidBitmap();
  if (Image.Stride < RowBytes(uint64_t(Image.Width), static_cast<uint32_t>(Image.BitCount)) ||
      Image.Pixels.size() / Image.Height < Image.Stride)
    RaiseInvalidBitmap();
}

const uint8_t* RowOf(const TDecodedBmp& Image, int Row) { return Image.Pixels.data() + size_t(Row) * Image.Stride; }

// The piece the file writer hands to the system at a time.
constexpr size_t WriteBlockBytes = size_t{1} << 20;

}  // namespace

std::vector<uint8_t> EncodeBmp(const TDecodedBmp& Image) {
  CheckPixelsHeld(Image);
  std::vector<uint8_t> Out;
  WriteBmp(
      Image, [&](int Row) { return RowOf(Image, Row); },
      [&](const uint8_t* Data, size_t Count) {
        if (Out.empty()) {  // the headers come first: the whole size is known from them
          try {
            Out.reserve(Read32(Data + 2));
          } catch (const std::bad_alloc&) {
            RaiseInvalidBitmap();
          }
        }
        Out.insert(Out.end(), Data, Data + Count);
      });
  return Out;
}

void WriteBmpFile(const std::string& FileName, const TDecodedBmp& Layout, const TBmpRowSource& RowAt) {
  // The file is made when the headers come, after WriteBmp has checked them, so that a
  // refused image leaves none.
  std::vector<uint8_t> Buffer;
  std::unique_ptr<TFileHandle> File;
  auto Flush = [&] {
    if (File == nullptr) return;
    for (size_t Done = 0; Done < Buffer.size();) {
      const ssize_t N = ::write(File->Fd(), Buffer.data() + Done, Buffer.size() - Done);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) throw EWriteError(msg::SWriteError);
      Done += static_cast<size_t>(N);
    }
    Buffer.clear();
  };
  WriteBmp(Layout, RowAt, [&](const uint8_t* Data, size_t Count) {
    if (File == nullptr) {
      File = std::make_unique<TFileHandle>(::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
      if (File->Fd() < 0)
        throw EFCreateError(Format(msg::SFCreateErrorEx, {ExpandFileName(FileName), SystemErrorText(errno)}));
      Buffer.reserve(WriteBlockBytes);
    }
    if (Buffer.size() + Count > WriteBlockBytes) Flush();
    Buffer.insert(Buffer.end(), Data, Data + Count);
  });
  Flush();
}

void WriteBmpFile(const std::string& FileName, const TDecodedBmp& Image) {
  CheckPixelsHeld(Image);
  WriteBmpFile(FileName, Image, [&](int Row) { return RowOf(Image, Row); });
}

}  // namespace vcl
