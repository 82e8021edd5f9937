#include "PictureFile.h"

#include <cstring>

#include "OutputFile.h"
#include "PictureIO.h"
#include "Pix32_Bitmap.h"

void LoadPicture(const std::string& FileName, pix32::TBitmap32& Target) {
  pix32::TBitmap32 Read;
  pix32tool::TLoadOptions O;
  O.FormatByName = false;  // a file chosen in the program is a picture by its content
  // Shown as a viewer shows a photo, and as pix32-resize reads it by default: turned upright
  // by its EXIF orientation, its colours converted to sRGB by its ICC profile.
  O.Upright = true;
  O.ToSrgb = true;
  try {
    pix32tool::LoadPicture(FileName, Read, O);
  } catch (const pix32tool::EImageError& E) {
    throw EPictureError("Cannot open \"" + FileName + "\": " + E.what() + ".");
  }
  if (Read.Width() <= 0 || Read.Height() <= 0)
    throw EPictureError("Cannot open \"" + FileName + "\": the picture has no pixels.");
  Target.SetSize(Read.Width(), Read.Height());
  std::memcpy(Target.Bits(), Read.Bits(), size_t(Read.Width()) * size_t(Read.Height()) * 4);
}

void SavePicture(const std::string& FileName, pix32tool::TImageFormat Format, const pix32::TBitmap32& Picture,
                 int Quality, const std::vector<std::pair<std::string, std::string>>& Texts) {
  pix32tool::TSaveOptions S;
  S.Quality = Quality;
  S.BmpStraight = false;
  for (const auto& [K, T] : Texts) S.Texts.push_back({K, T});
  try {
    pix32out::TOutputFile File(FileName);
    pix32tool::SavePicture(File, pix32tool::ViewOf(Picture), Format, S);
  } catch (const pix32out::TOutputError& E) {
    throw EPictureError(std::string(E.what()) + ".");
  } catch (const pix32tool::EImageError& E) {
    throw EPictureError("Cannot save \"" + FileName + "\": " + E.what() + ".");
  }
}
