// The run of one file: its picture read, resized and written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImageCodec.h"
#include "Jobs.h"
#include "Options.h"
#include "Pix32_Bitmap.h"
#include "PixelStore.h"

namespace pix32tool {

// A failure of one file: the whole message, path included.
struct TFileError {
  std::string Message;
};

// Reads Job's input, resizes it as O says and writes the result; Warn takes the warnings.
// Throws TFileError with the whole message of a failure. The source and result pixels are
// in memory that the calling thread keeps for its next job (PixelStore.h).
void RunJob(const TOptions& O, const TJob& Job, const std::function<void(const std::string&)>& Warn);

// The same in two steps, so that a run can read every input before it writes any output:
// LoadJob reads the input (after the checks that need no picture), FinishJob resizes and
// writes it.
struct TLoadedJob {
  pix32::TBitmap32 Src;
  TImageFormat Format = ifBmp;
  // Src holds straight pixels, for a copy at the same size (else premultiplied).
  bool Straight = false;
  // The upright picture's sides before shrink-on-load, which Src may be smaller than.
  int64_t FullWidth = 0, FullHeight = 0;
  // What goes into the output beside the pixels: with --keep-profile the ICC profile the
  // pixels are in, with --keep-metadata the EXIF block (its orientation upright when the
  // pixels were turned) and the XMP packet.
  TMetadata Meta;
  // The channels the input file stores, which --keep-channels keeps.
  TChannels Channels;
};
// With a store, Src and the result take their pixels from it (it must outlive them);
// without, each has memory of its own.
std::unique_ptr<TLoadedJob> LoadJob(const TOptions& O, const TJob& Job,
                                    const std::function<void(const std::string&)>& Warn,
                                    TPixelStore* Sources = nullptr);
void FinishJob(const TOptions& O, const TJob& Job, TLoadedJob& Loaded,
               const std::function<void(const std::string&)>& Warn, TPixelStore* Results = nullptr);

}  // namespace pix32tool
