#include "InputStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "ImageCodec.h"

namespace pix32tool {

namespace {

uint32_t Big32(const uint8_t* P) { return uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | P[3]; }
uint32_t Big16(const uint8_t* P) { return uint32_t{P[0]} << 8 | P[1]; }
uint32_t Little32(const uint8_t* P) {
  return uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16 | uint32_t{P[3]} << 24;
}

std::string MiB(uint64_t Bytes) { return std::to_string((Bytes + (1 << 20) - 1) >> 20) + " MiB"; }

// The bytes read so far, and more on request: exactly as many as asked, so that nothing is
// taken from the stream before it is needed, and never more than the ceiling.
class TStreamBytes {
 public:
  TStreamBytes(int Fd, uint64_t MaxBytes) : FFd(Fd), FMax(MaxBytes) {}
  // Reads until Bytes holds Count bytes or the stream ends; true when it holds them.
  // Throws once the stream holds more than the ceiling and Count asks for it.
  bool Fill(uint64_t Count) {
    const uint64_t Wanted = std::min(Count, FMax + 1);
    while (FEnded == false && Bytes.size() < Wanted) {
      const size_t Have = Bytes.size();
      const size_t Want = static_cast<size_t>(std::min<uint64_t>(Wanted - Have, 1 << 20));
      Grow(Have + Want);
      const ssize_t N = ::read(FFd, Bytes.data() + Have, Want);
      const int Error = errno;
      Bytes.resize(Have + static_cast<size_t>(std::max<ssize_t>(N, 0)));
      if (N == 0) FEnded = true;
      if (N < 0 && Error != EINTR) throw EImageError(std::strerror(Error));
    }
    CheckCeiling();
    return Bytes.size() >= Count;
  }
  // Reads at most Count more bytes: what the stream has at hand, waiting only for the first;
  // returns how many (0 once it has ended).
  size_t Some(size_t Count) {
    const size_t Have = Bytes.size();
    Count = static_cast<size_t>(std::min<uint64_t>(Count, FMax + 1 - std::min<uint64_t>(Have, FMax)));
    Grow(Have + Count);
    ssize_t N;
    while ((N = ::read(FFd, Bytes.data() + Have, Count)) < 0 && errno == EINTR) {
    }
    const int Error = errno;
    Bytes.resize(Have + static_cast<size_t>(std::max<ssize_t>(N, 0)));
    if (N < 0) throw EImageError(std::strerror(Error));
    if (N == 0) FEnded = true;
    CheckCeiling();
    return static_cast<size_t>(std::max<ssize_t>(N, 0));
  }
  std::vector<uint8_t> Bytes;

 private:
  // Room for Size bytes, the capacity doubling but never past the ceiling: a stream near it
  // holds one buffer of the ceiling's size, not twice that.
  void Grow(size_t Size) {
    if (Size > Bytes.capacity())
      Bytes.reserve(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(Size, Bytes.capacity() * 2), FMax + 1)));
    Bytes.resize(Size);
  }
  void CheckCeiling() const {
    if (Bytes.size() > FMax) throw EImageError(InputCeilingRefusal(FMax));
  }
  int FFd;
  uint64_t FMax;
  bool FEnded = false;
};

// Chunk by chunk up to IEND.
void ReadPng(TStreamBytes& S) {
  if (!S.Fill(33) || std::memcmp(S.Bytes.data() + 12, "IHDR", 4) != 0 || Big32(S.Bytes.data() + 8) != 13) return;
  const uint8_t* H = S.Bytes.data() + 16;
  const uint32_t Width = Big32(H), Height = Big32(H + 4);
  CheckPictureSize(Width, Height);
  const uint64_t Limit = MaxPngBytes(Width, Height, H[8], H[9], H[12] != 0);
  for (uint64_t At = 33; S.Fill(At + 8);) {
    const uint64_t End = At + 12 + Big32(S.Bytes.data() + At);
    const bool Last = std::memcmp(S.Bytes.data() + At + 4, "IEND", 4) == 0;
    if (End > Limit)
      throw EImageError("its chunks run past the " + MiB(Limit) + " that a " + std::to_string(Width) + "x" +
                        std::to_string(Height) + " PNG can take");
    if (!S.Fill(End) || Last) return;
    At = End;
  }
}

// Up to the length of the RIFF header.
void ReadWebp(TStreamBytes& S) {
  if (!S.Fill(12)) return;
  const uint64_t Size = Little32(S.Bytes.data() + 4);
  S.Fill(8 + Size + (Size & 1));
}

// Marker by marker; the entropy-coded data after each start of scan runs to the next marker
// (a 0xFF byte that is not followed by 0 or a restart code), read a block at a time.
void ReadJpeg(TStreamBytes& S) {
  uint64_t Limit = MaxJpegPreamble;
  bool Frame = false;
  auto Check = [&](uint64_t End) {
    if (End <= Limit) return;
    throw EImageError(Frame ? "its data runs past the " + MiB(Limit) + " that its frame can take"
                            : "no frame header in its first " + MiB(Limit));
  };
  for (uint64_t At = 2;;) {
    if (!S.Fill(At + 2) || S.Bytes[At] != 0xFF) return;  // the decoder tells what is wrong
    const uint8_t Marker = S.Bytes[At + 1];
    if (Marker == 0xFF) {  // fill byte
      ++At;
      continue;
    }
    if (Marker == 0xD9) return;                                  // end of image
    if (Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD8)) {  // no length
      At += 2;
      continue;
    }
    if (!S.Fill(At + 4)) return;
    const uint64_t End = At + 2 + Big16(S.Bytes.data() + At + 2);
    Check(End);
    if (!S.Fill(End)) return;
    const bool StartOfFrame = Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC;
    if (StartOfFrame && !Frame && End - At >= 10) {
      const uint8_t* F = S.Bytes.data() + At + 4;
      const uint32_t Height = Big16(F + 1), Width = Big16(F + 3);
      // A height of 0 comes later in the data; the tool's largest picture bounds it.
      CheckPictureSize(Width, std::max<uint32_t>(Height, 1));
      Frame = true;
      Limit =
          End + MaxJpegBytes(Width, Height != 0 ? Height : uint32_t(MaxPixels / std::max<uint32_t>(Width, 1)), F[5]);
    }
    At = End;
    if (Marker != 0xDA) continue;
    for (;; ++At) {  // the scan's data
      if (At + 1 >= S.Bytes.size()) {
        Check(S.Bytes.size() + 1);
        if (S.Some(static_cast<size_t>(std::min<uint64_t>(65536, Limit + 1 - S.Bytes.size()))) == 0) return;
        if (At + 1 >= S.Bytes.size()) continue;
      }
      const uint8_t Next = S.Bytes[At + 1];
      if (S.Bytes[At] == 0xFF && Next != 0 && !(Next >= 0xD0 && Next <= 0xD7) && Next != 0xFF) break;
    }
    // At is the next marker; a JPEG's end leaves the bytes after it unread only when the
    // last block stopped there.
    if (S.Bytes[At + 1] == 0xD9) {
      S.Bytes.resize(At + 2);
      return;
    }
  }
}

}  // namespace

std::string InputCeilingRefusal(uint64_t MaxBytes) {
  // The ceiling as it was most likely given: in whole GiB, MiB or KiB, else in bytes.
  std::string Size = std::to_string(MaxBytes) + " bytes";
  for (const auto& [Shift, Unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}})
    if (MaxBytes >= (uint64_t{1} << Shift) && MaxBytes % (uint64_t{1} << Shift) == 0) {
      Size = std::to_string(MaxBytes >> Shift) + Unit;
      break;
    }
  return "it runs past the " + Size + " an input may take";
}

uint64_t MaxPngBytes(uint32_t Width, uint32_t Height, int BitDepth, int ColourType, bool Interlaced) {
  static const int Channels[7] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t Bits = uint64_t(ColourType >= 0 && ColourType <= 6 ? std::max(Channels[ColourType], 1) : 4) *
                        uint64_t(std::clamp(BitDepth, 1, 16));
  const auto Rows = [&](uint64_t W, uint64_t H) { return W == 0 || H == 0 ? 0 : H * (1 + (W * Bits + 7) / 8); };
  uint64_t Raw = 0;
  if (!Interlaced) {
    Raw = Rows(Width, Height);
  } else {
    static const int Pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& P : Pass) {
      const auto Count = [](uint64_t N, int From, int Step) {
        return N > uint64_t(From) ? (N - From + Step - 1) / Step : 0;
      };
      Raw += Rows(Count(Width, P[0], P[2]), Count(Height, P[1], P[3]));
    }
  }
  return Raw + 5 * ((Raw + 65534) / 65535) + 6 + (uint64_t{64} << 20);
}

uint64_t MaxJpegBytes(uint32_t Width, uint32_t Height, int Components) {
  const uint64_t Blocks = ((uint64_t(Width) + 15) / 16 * 16) * ((uint64_t(Height) + 15) / 16 * 16);
  return (uint64_t{64} << 20) + Blocks * uint64_t(std::max(Components, 1)) * 16;
}

TStreamPicture ReadStreamPicture(int Fd, uint64_t MaxBytes) {
  TStreamBytes S(Fd, std::max<uint64_t>(MaxBytes, 12));
  S.Fill(12);
  TStreamPicture Result;
  Result.Format = FormatFromContent(S.Bytes.data(), S.Bytes.size());
  if (Result.Format == ifPng) ReadPng(S);
  if (Result.Format == ifWebp) ReadWebp(S);
  if (Result.Format == ifJpeg) ReadJpeg(S);
  // GIF and TIFF say nowhere up front how long they are: read to the end, under the ceiling.
  if (Result.Format == ifGif || Result.Format == ifTiff) S.Fill(UINT64_MAX);
  Result.Bytes = std::move(S.Bytes);
  return Result;
}

}  // namespace pix32tool
