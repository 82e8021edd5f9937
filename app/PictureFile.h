// Picture files of the preview's tool window, read and written by the codecs library's
// LoadPicture and SavePicture, as pix32-resize reads and writes them, with the messages in
// the program's words.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ImageFormat.h"

namespace pix32 {
class TBitmap32;
}

// A picture that cannot be read or written; the message names the file and the cause.
class EPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces Target's pixels with the picture in FileName, upright by its EXIF orientation and
// in sRGB by its ICC profile; on an error Target is left as it was.
void LoadPicture(const std::string& FileName, pix32::TBitmap32& Target);

// Writes Picture (premultiplied) to FileName in Format, whole or not at all: PNG with each
// of Texts as a text chunk, JPEG and lossy WebP with Quality (1 to 100), BMP as 32-bit
// premultiplied pixels, as pix32-resize writes them.
void SavePicture(const std::string& FileName, pix32tool::TImageFormat Format, const pix32::TBitmap32& Picture,
                 int Quality, const std::vector<std::pair<std::string, std::string>>& Texts);
