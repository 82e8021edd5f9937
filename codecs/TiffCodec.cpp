// TIFF through libtiff's RGBA reader, over the file in memory, with its messages kept by
// the handle rather than printed, and no allocation inside the library larger than the
// largest picture. The pixels are asked for in the file's own orientation, which leaves
// them as stored: turning them is the caller's step, as for EXIF.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "ColorProfile.h"
#include "MoreCodecs.h"

namespace pix32tool {

namespace {

struct TMemoryFile {
  TMemoryFile(const uint8_t* D, size_t S) : Data(D), Size(S) {}
  const uint8_t* Data;
  size_t Size, At = 0;
  bool ShortRead = false;  // a read asked for bytes past the end: the file is cut
  std::string Error;

  static tmsize_t Read(thandle_t H, void* Dst, tmsize_t Length) {
    auto* Self = static_cast<TMemoryFile*>(H);
    const size_t N = std::min(size_t(std::max<tmsize_t>(Length, 0)), Self->Size - std::min(Self->At, Self->Size));
    if (N) std::memcpy(Dst, Self->Data + Self->At, N);
    if (N < size_t(std::max<tmsize_t>(Length, 0))) Self->ShortRead = true;
    Self->At += N;
    return tmsize_t(N);
  }
  static tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
  static toff_t Seek(thandle_t H, toff_t Offset, int Whence) {
    auto* Self = static_cast<TMemoryFile*>(H);
    const toff_t Base = Whence == SEEK_CUR ? Self->At : Whence == SEEK_END ? Self->Size : 0;
    // Past the end is allowed, as for a file; reads there give nothing.
    Self->At = size_t(Base + Offset);
    return Self->At;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t FileSize(thandle_t H) { return static_cast<TMemoryFile*>(H)->Size; }
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}

  static int OnError(TIFF*, void* User, const char*, const char* Format, va_list Args) {
    auto* Self = static_cast<TMemoryFile*>(User);
    if (Self->Error.empty()) {
      char Text[512];
      std::vsnprintf(Text, sizeof Text, Format, Args);
      Self->Error = Text;
    }
    return 1;  // handled: nothing is printed
  }
  static int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
};

struct TTiffClose {
  void operator()(TIFF* Tif) const { TIFFClose(Tif); }
};

[[noreturn]] void Invalid(const std::string& Why) {
  throw EImageError("the file is not a valid TIFF" + (Why.empty() ? std::string() : " (" + Why + ")"));
}

bool ProfileFitsRgbaPixels(uint16_t Photometric) {
  return Photometric == PHOTOMETRIC_RGB || Photometric == PHOTOMETRIC_MINISBLACK ||
         Photometric == PHOTOMETRIC_PALETTE || Photometric == PHOTOMETRIC_YCBCR;
}

// The page's channels as libtiff's reader sees them: grey or a palette when its photometric
// says so, alpha when it has an alpha sample.
TChannels StoredChannels(const TIFFRGBAImage& Image) {
  const bool Alpha = Image.alpha != 0;
  switch (Image.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: return {Alpha ? ckGreyAlpha : ckGrey};
    case PHOTOMETRIC_PALETTE:
      if (!Alpha && Image.bitspersample <= 8) return {ckPalette, 1 << Image.bitspersample, false};
      break;
    default: break;
  }
  return {Alpha ? ckColourAlpha : ckColour};
}

}  // namespace

TDecodedMore DecodeTiff(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate,
                        const TDecodeLimits& Limits) {
  TMemoryFile File{Data, Size};
  const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> Options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
  if (!Options) throw EImageError("out of memory for the TIFF reader");
  TIFFOpenOptionsSetMaxSingleMemAlloc(Options.get(), tmsize_t(MaxPixels * 4));
  TIFFOpenOptionsSetErrorHandlerExtR(Options.get(), &TMemoryFile::OnError, &File);
  TIFFOpenOptionsSetWarningHandlerExtR(Options.get(), &TMemoryFile::OnWarning, &File);
  // "m": no mapping; the reads go through Read.
  const std::unique_ptr<TIFF, TTiffClose> Tif(TIFFClientOpenExt(
      "tiff", "rm", &File, &TMemoryFile::Read, &TMemoryFile::Write, &TMemoryFile::Seek, &TMemoryFile::Close,
      &TMemoryFile::FileSize, &TMemoryFile::Map, &TMemoryFile::Unmap, Options.get()));
  if (!Tif) Invalid(File.Error);

  char Why[1024] = {};
  if (!TIFFRGBAImageOK(Tif.get(), Why))
    throw EImageError(std::string("this kind of TIFF cannot be read (") + Why + ")");
  TIFFRGBAImage Image{};
  if (!TIFFRGBAImageBegin(&Image, Tif.get(), 1, Why)) Invalid(Why);
  const std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> Ending(&Image, TIFFRGBAImageEnd);
  CheckPictureSize(Image.width, Image.height);
  TDecodedMore D;
  D.Width = int(Image.width);
  D.Height = int(Image.height);
  D.Orientation = Image.orientation >= 1 && Image.orientation <= 8 ? Image.orientation : 1;
  Image.req_orientation = Image.orientation;
  D.Channels = StoredChannels(Image);
  uint32_t Count = 0;
  void* Profile = nullptr;
  if (ProfileFitsRgbaPixels(Image.photometric) && TIFFGetField(Tif.get(), TIFFTAG_ICCPROFILE, &Count, &Profile) &&
      Profile)
    D.Icc.assign(static_cast<const uint8_t*>(Profile), static_cast<const uint8_t*>(Profile) + Count);
  // libtiff premultiplies unassociated alpha as it puts the pixels where it made a table for
  // it, (v * a + 127) / 255 for each alpha a and value v, 256 values a row (RGB pictures);
  // a grey picture's colour comes straight. The profile acts on straight colour: with one to
  // apply, a table that gives v back leaves the pixels as the file holds them. Associated
  // alpha gives the file's premultiplied rows.
  const bool Convert = Limits.ToSrgb && !D.Icc.empty();
  const bool Unassociated = Image.alpha == EXTRASAMPLE_UNASSALPHA;
  const bool StraightRows = Unassociated && (Image.UaToAa == nullptr || Convert);
  if (StraightRows && Image.UaToAa != nullptr)
    for (int A = 0; A < 256; ++A)
      for (int V = 0; V < 256; ++V) Image.UaToAa[A * 256 + V] = uint8_t(V);

  // A band is a strip or a row of tiles: each is read once.
  uint32_t Band = 0;
  if (TIFFIsTiled(Tif.get()))
    TIFFGetField(Tif.get(), TIFFTAG_TILELENGTH, &Band);
  else
    TIFFGetFieldDefaulted(Tif.get(), TIFFTAG_ROWSPERSTRIP, &Band);
  Band = std::clamp<uint32_t>(Band, 1, uint32_t(D.Height));

  uint32_t* const Bits = Allocate(D.Width, D.Height);
  int Y = 0;
  for (; Y < D.Height; Y += int(Band)) {
    const uint32_t Rows = std::min<uint32_t>(Band, uint32_t(D.Height - Y));
    Image.row_offset = Y;
    Image.col_offset = 0;
    if (!TIFFRGBAImageGet(&Image, Bits + size_t(Y) * D.Width, uint32_t(D.Width), Rows)) break;
  }
  D.RowsRead = std::min(Y, D.Height);
  // A band that fails with all its bytes at hand holds bad data, not a cut.
  if (D.Truncated() && !File.ShortRead) Invalid(File.Error);
  // libtiff packs R in the low byte. Premultiplied rows hold the file's associated alpha or
  // libtiff's premultiplying: colour above alpha is cut back to it.
  for (int Row = 0; Row < D.RowsRead; ++Row) {
    uint32_t* P = Bits + size_t(Row) * D.Width;
    SwapRedBlueRow(P, size_t(D.Width));
    if (StraightRows) continue;
    for (int X = 0; X < D.Width; ++X) {
      const uint32_t A = P[X] >> 24;
      if (A == 255) continue;
      uint32_t Out = A << 24;
      for (int S = 0; S < 24; S += 8) Out |= std::min((P[X] >> S) & 0xFFu, A) << S;
      P[X] = Out;
    }
  }
  if (Convert) {
    // Premultiplied rows are made straight for the profile and premultiplied again after
    // it: exact where alpha is 0 or 255, and the two steps give back what they were given
    // when the profile is left out.
    for (int Row = 0; !StraightRows && Row < D.RowsRead; ++Row)
      UnpremultiplyRow(Bits + size_t(Row) * D.Width, Bits + size_t(Row) * D.Width, size_t(D.Width));
    ApplyProfileToRows(D, Bits, D.RowsRead, D.Width);
  }
  if (Convert || StraightRows)
    for (int Row = 0; Row < D.RowsRead; ++Row) PremultiplyRow(Bits + size_t(Row) * D.Width, size_t(D.Width));
  D.MoreFrames = !TIFFLastDirectory(Tif.get());
  return D;
}

}  // namespace pix32tool
