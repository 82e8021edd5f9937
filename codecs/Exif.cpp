// The Orientation entry of an EXIF block's first image directory, found by bounds-checked
// reads of the TIFF structure: header (byte order, 42, directory offset), then the
// directory's 12-byte entries (tag, type, count, value or offset).
#include "Exif.h"

#include <algorithm>
#include <cstring>

namespace pix32tool {

namespace {

constexpr uint16_t OrientationTag = 0x0112;
constexpr uint16_t TypeShort = 3, TypeLong = 4;
constexpr char ExifPrefix[] = "Exif\0\0";
constexpr size_t ExifPrefixSize = sizeof ExifPrefix - 1;

struct TOrientationEntry {
  size_t ValueAt = 0;  // offset of the value in the block
  uint16_t Type = TypeShort;
  bool BigEndian = false;
  uint32_t Value = 0;
};

class TReader {
 public:
  TReader(const uint8_t* Data, size_t Size, bool BigEndian) : FData(Data), FSize(Size), FBigEndian(BigEndian) {}
  bool Fits(size_t At, size_t Count) const { return At <= FSize && Count <= FSize - At; }
  uint16_t U16(size_t At) const {
    return FBigEndian ? uint16_t(FData[At] << 8 | FData[At + 1]) : uint16_t(FData[At + 1] << 8 | FData[At]);
  }
  uint32_t U32(size_t At) const {
    return FBigEndian ? uint32_t(U16(At)) << 16 | U16(At + 2) : uint32_t(U16(At + 2)) << 16 | U16(At);
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  bool FBigEndian;
};

std::optional<TOrientationEntry> FindOrientation(const uint8_t* Data, size_t Size) {
  size_t Base = 0;
  if (Size >= ExifPrefixSize && std::memcmp(Data, ExifPrefix, ExifPrefixSize) == 0) Base = ExifPrefixSize;
  // Offsets in the TIFF structure count from its header.
  const uint8_t* Tiff = Data + Base;
  const size_t TiffSize = Size - Base;
  if (TiffSize < 8) return std::nullopt;
  TOrientationEntry Entry;
  if (Tiff[0] == 'M' && Tiff[1] == 'M')
    Entry.BigEndian = true;
  else if (!(Tiff[0] == 'I' && Tiff[1] == 'I'))
    return std::nullopt;
  const TReader R(Tiff, TiffSize, Entry.BigEndian);
  if (R.U16(2) != 42) return std::nullopt;
  const size_t Directory = R.U32(4);
  if (!R.Fits(Directory, 2)) return std::nullopt;
  const size_t Count = R.U16(Directory);
  for (size_t I = 0; I < Count; ++I) {
    const size_t At = Directory + 2 + I * 12;
    if (!R.Fits(At, 12)) return std::nullopt;
    if (R.U16(At) != OrientationTag) continue;
    Entry.Type = R.U16(At + 2);
    if (R.U32(At + 4) != 1) return std::nullopt;
    Entry.ValueAt = Base + At + 8;
    if (Entry.Type == TypeShort)
      Entry.Value = R.U16(At + 8);
    else if (Entry.Type == TypeLong)
      Entry.Value = R.U32(At + 8);
    else
      return std::nullopt;
    if (Entry.Value < 1 || Entry.Value > 8) return std::nullopt;
    return Entry;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> ExifOrientation(const uint8_t* Data, size_t Size) {
  const auto Entry = FindOrientation(Data, Size);
  if (!Entry) return std::nullopt;
  return int(Entry->Value);
}

std::vector<uint8_t> ExifWithUprightOrientation(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> Copy(Data, Data + Size);
  if (const auto Entry = FindOrientation(Data, Size)) {
    // 1 in the entry's own type and byte order; a short's unused bytes of the 4-byte field
    // stay as they were.
    const size_t Width = Entry->Type == TypeShort ? 2 : 4;
    uint8_t* Value = Copy.data() + Entry->ValueAt;
    std::memset(Value, 0, Width);
    Value[Entry->BigEndian ? Width - 1 : 0] = 1;
  }
  return Copy;
}

std::vector<uint8_t> ExifWithoutSignature(const std::vector<uint8_t>& Block) {
  static constexpr uint8_t Signature[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (Block.size() >= 6 && std::equal(Signature, Signature + 6, Block.begin()))
    return std::vector<uint8_t>(Block.begin() + 6, Block.end());
  return Block;
}

}  // namespace pix32tool
