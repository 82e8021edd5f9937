/*
 * Turns a TBmpSpec into the bytes of a BMP file and puts them on disk. BuildBmp takes the pixel
 * data first, raw or packed by PackRows, because the header's size fields depend on it, then joins
 * file header, info header, colour table, gap and pixels. WriteBmp chains TempFilePath, BuildBmp
 * and WriteBytes. Overrides replace header fields only, so the layout itself stays as computed.
 */
#include "support/BmpWriter.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace pix32test {

namespace {

// Low byte first, and bits above 16 are dropped, which Put32 relies on for its first half.
void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Put16(Out, V);
  Put16(Out, V >> 16);
}

std::vector<uint8_t> PackRows(const TBmpSpec& S) {
  const int Rows = S.Height < 0 ? -S.Height : S.Height;
  if (S.Pixels.size() != size_t(S.Width) * size_t(Rows))
    throw std::invalid_argument("BuildBmp: Pixels must hold Width x |Height| values");
  // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, so 3 words or 12
  // bytes.
  const size_t Stride = (size_t(S.Width) * S.BitCount + 31) / 32 * 4;
  std::vector<uint8_t> Out;
  for (int R = 0; R < Rows; ++R) {
    const int Top = S.Height < 0 ? R : Rows - 1 - R;  // file order to table order
    std::vector<uint8_t> Row(Stride, 0);
    for (int X = 0; X < S.Width; ++X) {
      const uint32_t V = S.Pixels[size_t(Top) * S.Width + X];
      switch (S.BitCount) {
        case 1:
        case 2:
        case 4:
        case 8: {
          const size_t Bit = size_t(X) * S.BitCount;
          // The leftmost pixel takes the highest bits: at 4 bits, X = 0 shifts by 4 and X = 1 by
          // 0. Values must fit in BitCount bits, or they spill into a neighbour's.
          Row[Bit / 8] |= static_cast<uint8_t>(V << (8 - S.BitCount - Bit % 8));
          break;
        }
        case 16:
          Row[X * 2] = uint8_t(V);
          Row[X * 2 + 1] = uint8_t(V >> 8);
          break;
        case 24:
          for (int K = 0; K < 3; ++K) Row[X * 3 + K] = uint8_t(V >> (8 * K));
          break;
        case 32:
          for (int K = 0; K < 4; ++K) Row[X * 4 + K] = uint8_t(V >> (8 * K));
          break;
        default: throw std::invalid_argument("BuildBmp: no packing for this bit count");
      }
    }
    Out.insert(Out.end(), Row.begin(), Row.end());
  }
  return Out;
}

}  // namespace

std::vector<uint8_t> BuildBmp(const TBmpSpec& S) {
  const bool Core = S.HeaderSize == 12;
  // Raw data skips PackRows and with it the checks of pixel count and depth.
  const std::vector<uint8_t> Data = S.RawPixelData ? *S.RawPixelData : PackRows(S);
  // A 40-byte header with bit fields and no palette or gap puts the pixels at 14 + 40 + 12 = 66.
  const bool MasksAfter = S.Compression == BmpBitFields && !Core && S.HeaderSize < 52;
  const size_t Entry = Core ? 3 : 4;
  const uint32_t OffBits =
      static_cast<uint32_t>(14 + S.HeaderSize + (MasksAfter ? 12 : 0) + S.Palette.size() * Entry + S.Gap);
  // The depth is tested before the shift, which keeps the shift count small.
  const bool FullTable = S.Palette.empty() || (S.BitCount <= 8 && S.Palette.size() == (1u << S.BitCount));

  std::vector<uint8_t> H;  // the info header
  Put32(H, S.HeaderSize);
  if (Core) {
    Put16(H, static_cast<uint32_t>(S.Width));
    Put16(H, static_cast<uint32_t>(S.Height));
    Put16(H, S.Planes);
    Put16(H, S.BitCount);
  } else {
    Put32(H, static_cast<uint32_t>(S.Width));
    Put32(H, static_cast<uint32_t>(S.Height));
    Put16(H, S.Planes);
    Put16(H, S.BitCount);
    Put32(H, S.Compression);
    Put32(H, S.SizeImage.value_or(static_cast<uint32_t>(Data.size())));
    Put32(H, 2835);  // 72 dpi
    Put32(H, 2835);
    Put32(H, S.ClrUsed.value_or(FullTable ? 0 : static_cast<uint32_t>(S.Palette.size())));
    Put32(H, 0);
    const uint32_t Masks[] = {S.RedMask, S.GreenMask, S.BlueMask, S.AlphaMask};
    // H holds 40 bytes here, so a 52-byte header has room for three masks and a 56-byte one for
    // all four.
    for (int I = 0; I < 4 && H.size() + 4 <= S.HeaderSize; ++I) Put32(H, S.Compression == BmpBitFields ? Masks[I] : 0);
    if (S.HeaderSize >= 108) Put32(H, 0x73524742);  // colour space "sRGB"
    // Must come before the trailing masks, which lie beyond HeaderSize and would be cut off.
    H.resize(S.HeaderSize, 0);
    if (MasksAfter)
      for (int I = 0; I < 3; ++I) Put32(H, Masks[I]);
  }

  std::vector<uint8_t> Out = {'B', 'M'};
  Put32(Out, static_cast<uint32_t>(14 + H.size() + S.Palette.size() * Entry + S.Gap + Data.size()));
  Put32(Out, 0);
  Put32(Out, S.OffBits.value_or(OffBits));
  Out.insert(Out.end(), H.begin(), H.end());
  for (uint32_t C : S.Palette)
    for (size_t K = 0; K < Entry; ++K) Out.push_back(static_cast<uint8_t>(C >> (8 * K)));
  Out.insert(Out.end(), S.Gap, 0xEE);
  Out.insert(Out.end(), Data.begin(), Data.end());
  return Out;
}

std::string TempFilePath(const std::string& Name) {
  // The process id keeps test programs running at the same time out of each other's files.
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("pix32-tests-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  return (Dir / Name).string();
}

void WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream F(Path, std::ios::binary | std::ios::trunc);
  F.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  // Catches a failed open too, since writing to an unopened stream leaves it in a failed state.
  if (!F) throw std::runtime_error("cannot write " + Path);
}

std::string WriteBmp(const std::string& Name, const TBmpSpec& Spec) {
  const std::string Path = TempFilePath(Name);
  WriteBytes(Path, BuildBmp(Spec));
  return Path;
}

}  // namespace pix32test
