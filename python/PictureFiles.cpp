/*
 * Moves pictures between files and numpy arrays. Reading decodes into a bitmap, converts its rows
 * in place to the caller's form and lends the bitmap's own memory to the array. Writing settles
 * the format and refuses unsuitable sizes while the interpreter's lock is held, then releases it,
 * converts into a copy where the form differs, and encodes. Refusals made here of a format or size
 * are ValueErrors; failures of the file or the codec leave as EPictureFile.
 */
#include "PictureFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "ArrayView.h"
#include "ImageCodec.h"
#include "OutputFile.h"
#include "PictureIO.h"
#include "Pix32_Bitmap.h"
#include "graphics/BmpCodec.h"
#include "graphics/SysUtils.h"

namespace pix32py {

namespace {

using namespace pix32tool;

std::string Quote(const std::string& Path) { return "'" + Path + "'"; }

[[noreturn]] void SystemError(const std::string& What, const std::string& Path, int Errno) {
  throw EPictureFile("cannot " + What + " " + Quote(Path) + ": " + std::strerror(Errno), Errno, Path);
}

// The picture at Path, premultiplied B, G, R, A, rows Width pixels long.
std::unique_ptr<pix32::TBitmap32> Decode(const std::string& Path, const TReadOptions& Options) {
  auto Bitmap = std::make_unique<pix32::TBitmap32>();
  TLoadOptions L;
  L.Upright = Options.Upright;
  L.ToSrgb = Options.ToSrgb;
  L.ShrinkTarget = Options.ShrinkTarget;
  try {
    LoadPicture(Path, *Bitmap, L);
  } catch (const ELoadError& E) {
    // SystemError does not return, so the throw below serves the other kinds alone, with Errno
    // left at 0 and Path empty.
    if (E.Kind == lfSystem) SystemError("read", Path, E.Errno);
    throw EPictureFile("cannot read " + Quote(Path) + ": " + E.what());
  }
  return Bitmap;
}

// Between the road's form (premultiplied B, G, R, A) and the caller's, in place.
void ToForm(uint32_t* Row, size_t Count, const TPixelForm& Form) {
  if (Form.Alpha == pix32::acStraight) UnpremultiplyRow(Row, Row, Count);
  if (Form.Order == coRGBA) SwapRedBlueRow(Row, Count);
}
void FromForm(uint32_t* Row, size_t Count, const TPixelForm& Form) {
  // The steps of ToForm in reverse order, so that both alpha conversions see B, G, R, A pixels.
  if (Form.Order == coRGBA) SwapRedBlueRow(Row, Count);
  if (Form.Alpha == pix32::acStraight) PremultiplyRow(Row, Count);
}

void Encode(const std::string& Path, const TPictureView& Picture, TImageFormat Format, const TWriteOptions& O) {
  pix32out::TOutputFile File(Path);
  TSaveOptions S;
  S.Quality = O.Quality;
  S.Lossless = O.Lossless;
  SavePicture(File, Picture, Format, S);
}

}  // namespace

std::optional<TImageFormat> PictureFormat(const std::string& Path) {
  // Comes before the format is looked for, so that a missing or unreadable file raises with its
  // errno, whatever its name suggests.
  if (::access(Path.c_str(), R_OK) != 0) SystemError("read", Path, errno);
  return FormatOfFile(Path);
}

py::array ReadPicture(const std::string& Path, const TPixelForm& Form, const TReadOptions& Options) {
  std::unique_ptr<pix32::TBitmap32> P;
  {
    // Nothing in this block may touch a Python object. An exception from Decode takes the lock
    // back as it unwinds.
    py::gil_scoped_release Unlocked;
    P = Decode(Path, Options);
    auto* Bits = reinterpret_cast<uint32_t*>(P->Bits());
    for (int Y = 0; Y < P->Height(); ++Y) ToForm(Bits + size_t(Y) * size_t(P->Width()), size_t(P->Width()), Form);
  }
  const auto Shape = std::vector<py::ssize_t>{P->Height(), P->Width(), 4};
  auto* Bits = reinterpret_cast<uint8_t*>(P->Bits());
  // The capsule owns the bitmap from here and is the array's base: the pixels are not copied, and
  // the bitmap is deleted when the last array using them goes.
  py::capsule Owner(P.release(), [](void* Held) { delete static_cast<pix32::TBitmap32*>(Held); });
  return py::array_t<uint8_t>(Shape, Bits, Owner);
}

void WritePicture(const std::string& Path, const py::handle& Pixels, const TPixelForm& Form, const TWriteOptions& O) {
  const std::optional<TImageFormat> Format = O.Format ? O.Format : FormatFromExtension(Path);
  if (!Format)
    throw py::value_error("cannot tell the format of " + Quote(Path) + " from its name: give format= (" +
                          SupportedFormats() + ")");
  if (!IsWritable(*Format)) throw py::value_error("cannot write " + Quote(Path) + ": " + ReadOnlyRefusal(*Format));
  // V refers into A, so A has to live until the encoding is done.
  const TArrayPixels A = SourcePixels(Pixels, "picture");
  const pix32::TPixelView& V = A.View;
  if (*Format == ifBmp)
    if (const std::string Refusal = vcl::BmpSizeRefusal(V.Width, V.Height); !Refusal.empty())
      throw py::value_error("cannot write " + Quote(Path) + ": " + Refusal);
  try {
    CheckPictureSize(V.Width, V.Height);
  } catch (const EImageError& E) {
    throw py::value_error("cannot write " + Quote(Path) + ": " + E.what());
  }
  if (V.Width == 0 || V.Height == 0) throw py::value_error("cannot write " + Quote(Path) + ": the picture is empty");
  // Declared after A, so the lock is held again by the time A is destroyed.
  py::gil_scoped_release Unlocked;
  // The encoders take the road's form: another form is converted into a copy first.
  std::vector<uint32_t> Converted;
  // The view's stride is in bytes and the picture's in pixels: 448 bytes become 112.
  TPictureView Picture{static_cast<const uint32_t*>(V.Bits), V.Width, V.Height, V.Stride / 4};
  if (Form.Order != coBGRA || Form.Alpha != pix32::acPremultiplied) {
    Converted.resize(size_t(V.Width) * size_t(V.Height));
    for (int Y = 0; Y < V.Height; ++Y) {
      uint32_t* Row = Converted.data() + size_t(Y) * size_t(V.Width);
      std::memcpy(Row, V.Row(Y), size_t(V.Width) * 4);
      FromForm(Row, size_t(V.Width), Form);
    }
    // The copy is packed, so its stride is the width, whatever the array's was.
    Picture = {Converted.data(), V.Width, V.Height, V.Width};
  }
  try {
    Encode(Path, Picture, *Format, O);
  } catch (const pix32out::TOutputError& E) {
    throw EPictureFile(E.what(), 0, Path);
  } catch (const EImageError& E) {
    throw EPictureFile("cannot write " + Quote(Path) + ": " + E.what());
  }
}

}  // namespace pix32py
