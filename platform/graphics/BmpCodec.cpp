#include "graphics/BmpCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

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
  return BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 16 || BitCount == 24 ||
         BitCount == 32;
}

// Bytes of one row of BitCount-bit pixels, padded to a multiple of 4.
uint64_t RowBytes(uint64_t Width, uint32_t BitCount) { return (Width * BitCount + 31) / 32 * 4; }

std::vector<uint8_t> AllocatePixels(uint64_t Bytes) {
  try {
    return std::vector<uint8_t>(static_cast<size_t>(Bytes));
  } catch (const std::bad_alloc&) {
    RaiseInvalidBitmap();
  }
}

// What the headers say, after validation.
struct TLayout {
  int Width = 0;
  int Height = 0;  // absolute
  bool TopDown = false;
  uint32_t BitCount = 0;
  uint32_t Compression = CompressionRgb;
  uint64_t PixelOffset = 0;  // where the pixel data starts, <= Size
  uint64_t DataLength = 0;   // pixel bytes to read, already cut to what the file holds
};

// RLE4 / RLE8 into 32-bit B, G, R, 0 rows (Out is top-down, Stride = Width * 4). Runs and
// deltas that leave the image are cut at its edges; data that ends early leaves the rest 0.
void DecodeRle(const uint8_t* Src, size_t Length, bool Rle4, const std::vector<uint32_t>& Palette,
               int Width, int Height, uint8_t* Out) {
  const size_t Stride = size_t(Width) * 4;
  int X = 0, Y = 0;  // Y counts file rows from the bottom
  auto Put = [&](uint32_t Index) {
    if (X < Width) {
      const uint32_t C = Index < Palette.size() ? (Palette[Index] & 0x00FFFFFFu) : 0;
      Write32(Out + size_t(Height - 1 - Y) * Stride + size_t(X) * 4, C);
      ++X;
    }
  };
  size_t I = 0;
  while (I + 2 <= Length && Y < Height) {
    const uint8_t Count = Src[I], Value = Src[I + 1];
    I += 2;
    if (Count > 0) {  // a run of Count pixels
      for (int K = 0; K < Count && X < Width; ++K)
        Put(Rle4 ? ((K & 1) ? (Value & 0x0F) : (Value >> 4)) : Value);
      continue;
    }
    switch (Value) {
      case 0:  // end of line
        X = 0;
        ++Y;
        break;
      case 1:  // end of bitmap
        return;
      case 2:  // delta: right and up
        if (I + 2 > Length) return;
        X = std::min(X + Src[I], Width);
        Y += Src[I + 1];
        I += 2;
        break;
      default: {  // absolute: Value literal pixels, padded to a 2-byte boundary
        const size_t Bytes = Rle4 ? (size_t(Value) + 1) / 2 : Value;
        const size_t Avail = std::min(Bytes, Length - I);
        for (int K = 0; K < Value; ++K) {
          const size_t B = Rle4 ? size_t(K) / 2 : size_t(K);
          if (B >= Avail) return;
          Put(Rle4 ? ((K & 1) ? (Src[I + B] & 0x0F) : (Src[I + B] >> 4)) : Src[I + B]);
        }
        I += Bytes + (Bytes & 1);
        break;
      }
    }
  }
}

}  // namespace

// DecodeBmp - headers

TDecodedBmp DecodeBmp(const uint8_t* Data, size_t Size) {
  if (Size < FileHeaderSize) RaiseReadError();
  if (Data[0] != 'B' || Data[1] != 'M') RaiseInvalidBitmap();
  const uint32_t OffBits = Read32(Data + 10);

  if (Size < FileHeaderSize + 4) RaiseReadError();
  const uint8_t* H = Data + FileHeaderSize;
  const uint32_t HeaderSize = Read32(H);
  TDecodedBmp Result;
  TLayout L;
  int64_t Width, Height;
  uint32_t Planes, ClrUsed = 0, SizeImage = 0, PaletteEntry;
  if (HeaderSize == CoreHeaderSize) {
    if (Size < FileHeaderSize + CoreHeaderSize) RaiseReadError();
    Width = Read16(H + 4);
    Height = Read16(H + 6);
    Planes = Read16(H + 8);
    L.BitCount = Read16(H + 10);
    PaletteEntry = 3;
  } else if (HeaderSize >= InfoHeaderSize) {
    if (Size - FileHeaderSize < HeaderSize) RaiseReadError();
    Width = static_cast<int32_t>(Read32(H + 4));
    Height = static_cast<int32_t>(Read32(H + 8));
    Planes = Read16(H + 12);
    L.BitCount = Read16(H + 14);
    L.Compression = Read32(H + 16);
    SizeImage = Read32(H + 20);
    ClrUsed = Read32(H + 32);
    PaletteEntry = 4;
  } else {
    RaiseInvalidBitmap();
  }

  if (Planes != 1 || !IsBitCount(L.BitCount)) RaiseInvalidBitmap();
  switch (L.Compression) {
    case CompressionRgb: break;
    case CompressionRle8: if (L.BitCount != 8) RaiseInvalidBitmap(); break;
    case CompressionRle4: if (L.BitCount != 4) RaiseInvalidBitmap(); break;
    case CompressionBitFields: if (L.BitCount != 16 && L.BitCount != 32) RaiseInvalidBitmap(); break;
    default: RaiseInvalidBitmap();
  }
  const bool Rle = L.Compression == CompressionRle8 || L.Compression == CompressionRle4;
  L.TopDown = Height < 0;
  Height = Height < 0 ? -Height : Height;
  // RLE data is bottom-up by definition: a top-down RLE image is not a bitmap.
  if (Width <= 0 || Height == 0 || Width > MaxBmpSide || Height > MaxBmpSide ||
      uint64_t(Width) * uint64_t(Height) > MaxBmpPixels || (Rle && L.TopDown))
    RaiseInvalidBitmap();
  L.Width = static_cast<int>(Width);
  L.Height = static_cast<int>(Height);

  uint64_t Pos = FileHeaderSize + HeaderSize;
  if (L.BitCount == 16) {
    Result.RedMask = 0x7C00;
    Result.GreenMask = 0x03E0;
    Result.BlueMask = 0x001F;
  } else if (L.BitCount == 32) {
    Result.RedMask = 0x00FF0000;
    Result.GreenMask = 0x0000FF00;
    Result.BlueMask = 0x000000FF;
  }
  if (L.Compression == CompressionBitFields) {
    const uint8_t* M = H + InfoHeaderSize;
    if (HeaderSize < MasksInHeaderSize) {  // the masks follow the header
      if (Size - Pos < 12) RaiseReadError();
      M = Data + Pos;
      Pos += 12;
    }
    Result.BitFields = true;
    Result.RedMask = Read32(M);
    Result.GreenMask = Read32(M + 4);
    Result.BlueMask = Read32(M + 8);
    if (HeaderSize >= AlphaMaskInHeaderSize) Result.AlphaMask = Read32(M + 12);
  }

  // DecodeBmp - colour table and pixel data

  const uint64_t Colors =
      HeaderSize != CoreHeaderSize && ClrUsed != 0 ? ClrUsed : (L.BitCount <= 8 ? 1u << L.BitCount : 0);
  const uint64_t TableBytes = Colors * PaletteEntry;
  if (Size - Pos < TableBytes) RaiseReadError();
  Result.Palette.resize(static_cast<size_t>(std::min<uint64_t>(Colors, 256)));
  for (size_t I = 0; I < Result.Palette.size(); ++I) {
    const uint8_t* E = Data + Pos + I * PaletteEntry;
    Result.Palette[I] = PaletteEntry == 4 ? Read32(E) : (E[0] | (E[1] << 8) | (uint32_t{E[2]} << 16));
  }
  Pos += TableBytes;

  // Files often leave a gap before their pixels; an offset into the headers or past the
  // end of the file is not believed.
  if (OffBits >= Pos && OffBits < Size) Pos = OffBits;
  L.PixelOffset = Pos;
  const uint64_t FileStride = RowBytes(uint64_t(L.Width), L.BitCount);
  const uint64_t Announced =
      SizeImage == 0 || L.Compression == CompressionRgb ? FileStride * uint64_t(L.Height) : SizeImage;
  L.DataLength = std::min<uint64_t>(Announced, Size - Pos);
  const uint8_t* Src = Data + L.PixelOffset;

  Result.Width = L.Width;
  Result.Height = L.Height;
  if (Rle) {
    Result.BitCount = 32;
    Result.DeviceFormat = true;
    Result.Stride = size_t(L.Width) * 4;
    Result.Pixels = AllocatePixels(uint64_t(Result.Stride) * uint64_t(L.Height));
    DecodeRle(Src, static_cast<size_t>(L.DataLength), L.Compression == CompressionRle4,
              Result.Palette, L.Width, L.Height, Result.Pixels.data());
    Result.Palette.clear();
    return Result;
  }

  Result.BitCount = static_cast<int>(L.BitCount);
  Result.Stride = static_cast<size_t>(FileStride);
  Result.Pixels = AllocatePixels(FileStride * uint64_t(L.Height));
  for (uint64_t Row = 0, Done = 0; Row < uint64_t(L.Height) && Done < L.DataLength; ++Row) {
    const uint64_t Bytes = std::min(FileStride, L.DataLength - Done);
    const uint64_t Dst = L.TopDown ? Row : uint64_t(L.Height) - 1 - Row;
    std::memcpy(Result.Pixels.data() + Dst * FileStride, Src + Done, static_cast<size_t>(Bytes));
    Done += Bytes;
  }
  return Result;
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

TDecodedBmp ReadBmpFile(const std::string& FileName) {
  TFileHandle File(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat Info {};
  int Error = File.Fd() < 0 ? errno : 0;
  if (Error == 0 && ::fstat(File.Fd(), &Info) != 0) Error = errno;
  if (Error == 0 && S_ISDIR(Info.st_mode)) Error = EISDIR;
  if (Error != 0)
    throw EFOpenError(Format(msg::SFOpenErrorEx, {ExpandFileName(FileName), SystemErrorText(Error)}));

  std::vector<uint8_t> Data;
  try {
    Data.resize(S_ISREG(Info.st_mode) ? static_cast<size_t>(Info.st_size) : 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(msg::SOutOfMemory);
  }
  size_t Got = 0;
  for (;;) {
    if (Got == Data.size()) {
      if (S_ISREG(Info.st_mode)) break;  // the size fstat gave; a file growing meanwhile is cut
      Data.resize(Data.size() + 65536);
    }
    const ssize_t N = ::read(File.Fd(), Data.data() + Got, Data.size() - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) RaiseReadError();
    if (N == 0) break;
    Got += static_cast<size_t>(N);
  }
  Data.resize(Got);
  return DecodeBmp(Data.data(), Data.size());
}

void PremultiplyBgra32(uint8_t* Pixels, size_t PixelCount) {
  // (c * a + 127) div 255 without dividing: for 0 <= x < 65536, x div 255 equals
  // (x + 1 + (x shr 8)) shr 8.
  for (size_t I = 0; I < PixelCount; ++I) {
    uint8_t* P = Pixels + I * 4;
    const uint32_t A = P[3];
    for (int C = 0; C < 3; ++C) {
      const uint32_t X = P[C] * A + 127;
      P[C] = static_cast<uint8_t>((X + 1 + (X >> 8)) >> 8);
    }
  }
}

// EncodeBmp

std::vector<uint8_t> EncodeBmp(const TDecodedBmp& Image) {
  const uint32_t Bits = static_cast<uint32_t>(Image.BitCount);
  if (Image.Width <= 0 || Image.Height <= 0 || !IsBitCount(Bits) || Image.Palette.size() > 256)
    RaiseInvalidBitmap();
  const uint64_t Stride = RowBytes(uint64_t(Image.Width), Bits);
  if (Image.Stride < Stride || Image.Pixels.size() / Image.Height < Image.Stride) RaiseInvalidBitmap();
  const bool BitFields = Image.BitFields && (Bits == 16 || Bits == 32);
  size_t Colors = Image.Palette.size();
  if (Bits <= 8 && Colors == 0) Colors = size_t{1} << Bits;
  const uint32_t ClrUsed = Bits <= 8 && Colors == (size_t{1} << Bits) ? 0 : static_cast<uint32_t>(Colors);
  const uint64_t Offset = FileHeaderSize + InfoHeaderSize + (BitFields ? 12 : 0) + Colors * 4;
  const uint64_t ImageBytes = Stride * uint64_t(Image.Height);
  if (Offset + ImageBytes > 0xFFFFFFFFu) RaiseInvalidBitmap();

  std::vector<uint8_t> Out = AllocatePixels(Offset + ImageBytes);
  uint8_t* P = Out.data();
  P[0] = 'B';
  P[1] = 'M';
  Write32(P + 2, static_cast<uint32_t>(Out.size()));
  Write32(P + 10, static_cast<uint32_t>(Offset));
  uint8_t* H = P + FileHeaderSize;
  Write32(H, InfoHeaderSize);
  Write32(H + 4, static_cast<uint32_t>(Image.Width));
  Write32(H + 8, static_cast<uint32_t>(Image.Height));
  Write16(H + 12, 1);
  Write16(H + 14, Bits);
  Write32(H + 16, BitFields ? CompressionBitFields : CompressionRgb);
  Write32(H + 20, static_cast<uint32_t>(ImageBytes));
  Write32(H + 32, ClrUsed);
  uint8_t* Q = H + InfoHeaderSize;
  if (BitFields) {
    Write32(Q, Image.RedMask);
    Write32(Q + 4, Image.GreenMask);
    Write32(Q + 8, Image.BlueMask);
    Q += 12;
  }
  for (size_t I = 0; I < Image.Palette.size(); ++I, Q += 4) Write32(Q, Image.Palette[I]);
  Q = P + Offset;
  for (int Row = Image.Height - 1; Row >= 0; --Row, Q += Stride)
    std::memcpy(Q, Image.Pixels.data() + size_t(Row) * Image.Stride, static_cast<size_t>(Stride));
  return Out;
}

void WriteBmpFile(const std::string& FileName, const TDecodedBmp& Image) {
  const std::vector<uint8_t> Data = EncodeBmp(Image);
  TFileHandle File(::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (File.Fd() < 0)
    throw EFCreateError(Format(msg::SFCreateErrorEx, {ExpandFileName(FileName), SystemErrorText(errno)}));
  for (size_t Done = 0; Done < Data.size();) {
    const ssize_t N = ::write(File.Fd(), Data.data() + Done, Data.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) throw EWriteError(msg::SWriteError);
    Done += static_cast<size_t>(N);
  }
}

}  // namespace vcl
