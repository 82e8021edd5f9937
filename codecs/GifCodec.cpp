// GIF through libgif's record-by-record reader, never its whole-file one, so that only the
// first frame is decoded however many the file holds: its lines go through a 256-entry
// table of finished pixels (the colour table, opaque; the transparent index clear; indices
// past the table opaque black).
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MoreCodecs.h"

namespace pix32tool {

namespace {

// The library names a cut file by whatever it was reading (no screen descriptor, wrong
// record, ...), so the cut is known by a read that came up short.
struct TMemoryInput {
  const uint8_t* Data;
  size_t Size, At = 0;
  bool ShortRead = false;
  static int Read(GifFileType* Gif, GifByteType* Dst, int Length) {
    auto* Self = static_cast<TMemoryInput*>(Gif->UserData);
    const size_t Wanted = size_t(std::max(Length, 0)), N = std::min(Wanted, Self->Size - Self->At);
    if (N) std::memcpy(Dst, Self->Data + Self->At, N);
    Self->At += N;
    Self->ShortRead |= N < Wanted;
    return int(N);
  }
};

struct TGifClose {
  void operator()(GifFileType* Gif) const { DGifCloseFile(Gif, nullptr); }
};
using TGifPtr = std::unique_ptr<GifFileType, TGifClose>;

[[noreturn]] void Invalid(int Error) {
  const char* Text = GifErrorString(Error);
  throw EImageError(std::string("the file is not a valid GIF (") + (Text ? Text : "unknown error") + ")");
}

[[noreturn]] void Failed(const GifFileType* Gif) {
  if (static_cast<const TMemoryInput*>(Gif->UserData)->ShortRead)
    throw EImageError("the GIF file ends before its first frame is read");
  Invalid(Gif->Error);
}

// Skips the blocks of an extension; for a graphic control block, records its transparent
// colour (which belongs to the image that follows). False when the file fails.
bool ReadExtension(GifFileType* Gif, int& Transparent) {
  int Code = 0;
  GifByteType* Block = nullptr;
  if (DGifGetExtension(Gif, &Code, &Block) == GIF_ERROR) return false;
  if (Code == GRAPHICS_EXT_FUNC_CODE && Block) {
    GraphicsControlBlock Gcb{};
    if (DGifExtensionToGCB(Block[0], Block + 1, &Gcb) == GIF_OK) Transparent = Gcb.TransparentColor;
  }
  while (Block)
    if (DGifGetExtensionNext(Gif, &Block) == GIF_ERROR) return false;
  return true;
}

// The frame's row Line of its file order: interlaced frames store every 8th row from 0,
// then every 8th from 4, every 4th from 2, every 2nd from 1.
int FrameRow(int Line, int Height, bool Interlaced) {
  if (!Interlaced) return Line;
  const int Starts[] = {0, 4, 2, 1}, Steps[] = {8, 8, 4, 2};
  for (int Pass = 0; Pass < 4; ++Pass) {
    const int Rows = Height > Starts[Pass] ? (Height - Starts[Pass] + Steps[Pass] - 1) / Steps[Pass] : 0;
    if (Line < Rows) return Starts[Pass] + Line * Steps[Pass];
    Line -= Rows;
  }
  return Height;  // not reached for Line < Height
}

}  // namespace

TDecodedMore DecodeGif(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate) {
  TMemoryInput Input{Data, Size};
  int Error = 0;
  const TGifPtr Gif(DGifOpen(&Input, &TMemoryInput::Read, &Error));
  if (!Gif) {
    if (Input.ShortRead && Size >= 6) throw EImageError("the GIF file ends inside its headers");
    Invalid(Error);
  }
  int Transparent = NO_TRANSPARENT_COLOR;
  GifRecordType Record = UNDEFINED_RECORD_TYPE;
  for (;;) {
    if (DGifGetRecordType(Gif.get(), &Record) == GIF_ERROR) Failed(Gif.get());
    if (Record == IMAGE_DESC_RECORD_TYPE) break;
    if (Record == TERMINATE_RECORD_TYPE) throw EImageError("the GIF file holds no picture");
    if (Record == EXTENSION_RECORD_TYPE && !ReadExtension(Gif.get(), Transparent)) Failed(Gif.get());
  }
  if (DGifGetImageDesc(Gif.get()) == GIF_ERROR) Failed(Gif.get());
  const GifImageDesc& Frame = Gif->Image;
  const ColorMapObject* Map = Frame.ColorMap ? Frame.ColorMap : Gif->SColorMap;
  if (!Map) throw EImageError("the GIF frame has no colour table");
  CheckPictureSize(Frame.Width, Frame.Height);
  TDecodedMore D;
  D.Width = std::max<int>(Gif->SWidth, Frame.Left + Frame.Width);
  D.Height = std::max<int>(Gif->SHeight, Frame.Top + Frame.Height);
  CheckPictureSize(D.Width, D.Height);

  std::array<uint32_t, 256> Pixel;
  Pixel.fill(0xFF000000u);
  for (int I = 0; I < std::min(Map->ColorCount, 256); ++I) {
    const GifColorType& C = Map->Colors[I];
    Pixel[I] = 0xFF000000u | uint32_t(C.Red) << 16 | uint32_t(C.Green) << 8 | C.Blue;
  }
  if (Transparent >= 0 && Transparent < 256) Pixel[Transparent] = 0;
  // The table's entries; the screen around a smaller frame is one clear colour more, unless
  // the table has a transparent entry already.
  const int Entries = std::clamp(Map->ColorCount, 1, 256);
  const bool ClearIndex = Transparent >= 0 && Transparent < Entries;
  const bool Uncovered = Frame.Left > 0 || Frame.Top > 0 || Frame.Width < D.Width || Frame.Height < D.Height;
  D.Channels = {ckPalette, std::min(256, Entries + (Uncovered && !ClearIndex ? 1 : 0)), ClearIndex || Uncovered};

  uint32_t* const Bits = Allocate(D.Width, D.Height);
  std::vector<GifPixelType> Line(size_t(Frame.Width));
  int Lines = 0;
  for (; Lines < Frame.Height; ++Lines) {
    if (DGifGetLine(Gif.get(), Line.data(), Frame.Width) == GIF_ERROR) break;
    uint32_t* Row = Bits + size_t(Frame.Top + FrameRow(Lines, Frame.Height, Frame.Interlace)) * D.Width + Frame.Left;
    for (int X = 0; X < Frame.Width; ++X) Row[X] = Pixel[Line[X]];
  }
  if (Lines < Frame.Height) {
    if (!Input.ShortRead) Invalid(Gif->Error);
    // The rows above the frame are whole (transparent); an interlaced frame has holes.
    D.RowsRead = Frame.Interlace ? 0 : Frame.Top + Lines;
    return D;
  }
  D.RowsRead = D.Height;
  // What follows the first frame only says whether another comes; a fault there costs
  // nothing of the frame already read.
  int Ignored = NO_TRANSPARENT_COLOR;
  while (DGifGetRecordType(Gif.get(), &Record) == GIF_OK) {
    if (Record == IMAGE_DESC_RECORD_TYPE) {
      D.MoreFrames = true;
      break;
    }
    if (Record != EXTENSION_RECORD_TYPE || !ReadExtension(Gif.get(), Ignored)) break;
  }
  return D;
}

}  // namespace pix32tool
