// Picture files for the Python module: read into a numpy array and written from one with the
// codecs library (PNG, JPEG, WebP) and the platform's BMP reader and writer, pixels as the
// resize road holds them (premultiplied B, G, R, A), converted to the caller's channel order
// and alpha convention at the array's side. Files are written through pix32out::TOutputFile:
// whole or not at all.
#pragma once

#include <pybind11/numpy.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "ImageFormat.h"
#include "Pix32_Types.h"

namespace pix32py {

namespace py = pybind11;

// A file that cannot be read or written, raised in Python as OSError: Errno set for a
// system error (ENOENT gives FileNotFoundError), 0 for a picture or codec error.
struct EPictureFile : std::runtime_error {
  EPictureFile(const std::string& Message, int Errno = 0, std::string Path = "")
      : std::runtime_error(Message), Errno(Errno), Path(std::move(Path)) {}
  int Errno;
  std::string Path;
};

enum TChannelOrder { coRGBA, coBGRA };

struct TPixelForm {
  TChannelOrder Order = coRGBA;
  pix32::TAlphaConvention Alpha = pix32::acPremultiplied;
};

// How a picture is read, as pix32-resize reads it by default: turned upright by its EXIF
// orientation, and its colours converted to sRGB by its ICC profile.
struct TReadOptions {
  bool Upright = true;
  bool ToSrgb = true;
  // Shrink-on-load: given the upright picture's full sides, the size it is to be resized
  // to; a JPEG is then decoded at the smallest DCT scale that still reaches it on both axes
  // (TLoadOptions::ShrinkTarget). Called without the interpreter's lock. None: the full decode.
  std::function<std::pair<int64_t, int64_t>(int64_t Width, int64_t Height)> ShrinkTarget;
};

// The picture at Path as a Height x Width x 4 uint8 array of the given form. Files hold
// straight alpha: the premultiplied form is the road's (c * a + 127) div 255.
py::array ReadPicture(const std::string& Path, const TPixelForm& Form, const TReadOptions& Options);

struct TWriteOptions {
  std::optional<pix32tool::TImageFormat> Format;  // none: from Path's extension
  int Quality = 90;
  bool Lossless = false;
};

// Pixels (an array of the given form) into Path, in the format of Options or of Path's
// extension. Every format holds straight alpha, 32-bit BMP included.
void WritePicture(const std::string& Path, const py::handle& Pixels, const TPixelForm& Form,
                  const TWriteOptions& Options);

// The format of the picture at Path by its first bytes, else by its extension; none when
// neither tells one.
std::optional<pix32tool::TImageFormat> PictureFormat(const std::string& Path);

}  // namespace pix32py
