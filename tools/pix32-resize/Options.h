// The command line of pix32-resize: its options, read and checked before any file is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Geometry.h"
#include "ImageFormat.h"
#include "InputStream.h"
#include "Pix32_Bitmap.h"
#include "ResamplerOptions.h"

namespace pix32tool {

inline constexpr const char* ToolName = "pix32-resize";
// The first lines of --help and of every usage error; help2man takes them for the manual
// page's synopsis.
inline constexpr const char* Synopsis =
    "Usage: pix32-resize [OPTIONS] INPUT OUTPUT\n"
    "  or:  pix32-resize [OPTIONS] -o DIR INPUT...\n";

// The most files at the same time (-j).
inline constexpr unsigned MaxJobs = 1024;

struct TUsageError {
  std::string Message;
};

struct TOptions {
  std::vector<std::string> Files;
  std::string OutputDir, NamePattern = "{stem}.{ext}";
  TGeometry Size = *ParseGeometry("256x256");
  bool Fit = false;
  TResamplerOptions Resampling;
  pix32::TAlphaConvention Alpha = pix32::acPremultiplied;
  std::optional<TRectEdges> SrcRect;
  std::optional<TImageFormat> Format;
  int Quality = 90;
  bool Lossless = false, BmpStraight = false, Quiet = false, AllowTruncated = false, AllowCorrupt = false;
  // The pixels as stored, not turned upright by the file's EXIF orientation.
  bool NoRotate = false;
  // The pixels left in the file's ICC profile, which goes into the output; not converted to sRGB.
  bool KeepProfile = false;
  // EXIF (its orientation reset when the pixels are turned) and XMP written into the output.
  bool KeepMetadata = false;
  // A grey source written grey and a palette source indexed, where the output's format has
  // the form (KeptChannels); else every PNG and JPEG is written in colour.
  bool KeepChannels = true;
  // JPEG decoded in full, not shrunk on load by its DCT scaling before the resample.
  bool Exact = false;
  bool Overwrite = false;
  uint64_t MaxInputSize = DefaultMaxInputSize;
  unsigned Jobs = 0;
};

// Returns nothing when the run is done already (help or version printed).
std::optional<TOptions> ParseArguments(int argc, char** argv);

}  // namespace pix32tool
