#include "RunFile.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "Exif.h"
#include "Geometry.h"
#include "ImageCodec.h"
#include "ImageFormat.h"
#include "OutputFile.h"
#include "PictureIO.h"
#include "Pix32_Bitmap.h"
#include "Pix32_Resamplers.h"
#include "ResamplerOptions.h"
#include "graphics/BmpCodec.h"

namespace pix32tool {

namespace {

std::string Quote(const std::string& Path) { return "'" + (Path == "-" ? std::string("standard input") : Path) + "'"; }

// Loads Input into Src as premultiplied pixels, upright and in sRGB unless O says not. A
// failure names the option that would read the file, where one would.
TLoadedInfo Load(const TOptions& O, const std::string& Input, pix32::TBitmap32& Src,
                 const std::function<void(const std::string&)>& Warn) {
  TLoadOptions L;
  L.MaxInputSize = O.MaxInputSize;
  L.AllowCorrupt = O.AllowCorrupt;
  L.AllowTruncated = O.AllowTruncated;
  L.Upright = !O.NoRotate;
  L.ToSrgb = !O.KeepProfile;
  // A same-size run copies the file's straight pixels: premultiplied and back would lose
  // the colour under low alpha.
  if (!O.SrcRect)
    L.StraightFor = [&O](int64_t W, int64_t H) {
      const TTargetSize S = TargetSize(O.Size, W, H, O.Fit);
      return S.Width == W && S.Height == H;
    };
  // A source rectangle is in the full picture's pixels: it takes the full decode.
  if (!O.Exact && !O.SrcRect)
    L.ShrinkTarget = [&O](int64_t W, int64_t H) {
      const TTargetSize S = TargetSize(O.Size, W, H, O.Fit);
      return std::pair{S.Width, S.Height};
    };
  try {
    return LoadPicture(Input, Src, L,
                       [&](const std::string& Words) { Warn("warning: " + Quote(Input) + ": " + Words); });
  } catch (const ELoadError& E) {
    const char* Hint = E.Kind == lfCeiling     ? " (--max-input-size)"
                       : E.Kind == lfCorrupt   ? " (--allow-corrupt reads it as its library repairs it)"
                       : E.Kind == lfTruncated ? " (--allow-truncated reads it as far as it goes)"
                                               : "";
    throw TFileError{"cannot read " + Quote(Input) + ": " + E.what() + Hint};
  }
}

// --- writing

// Why a Width x Height result cannot be written in Format, or "" when it can.
std::string SizeRefusal(TImageFormat Format, int64_t Width, int64_t Height) {
  if (Format == ifBmp)
    if (std::string Refusal = vcl::BmpSizeRefusal(Width, Height); !Refusal.empty()) return Refusal;
  try {
    CheckPictureSize(Width, Height);
  } catch (const EImageError& E) {
    return E.what();
  }
  return "";
}

void Save(const TOptions& O, TImageFormat Format, const TPictureView& Picture, const TLoadedJob& Loaded,
          pix32out::TOutputFile* File) {
  const std::string Shown = File ? "'" + File->Path() + "'" : "standard output";
  TSaveOptions S;
  S.Quality = O.Quality;
  S.Lossless = O.Lossless;
  S.BmpStraight = O.BmpStraight;
  S.Meta = Loaded.Meta;
  if (O.KeepChannels) S.Channels = KeptChannels(Loaded.Channels, Format, Picture);
  try {
    if (File) {
      SavePicture(*File, Picture, Format, S);
    } else {
      TFdSink Stdout(STDOUT_FILENO);
      EncodePicture(Picture, Format, S, Stdout);
      Stdout.Flush();
    }
  } catch (const pix32out::TOutputError& E) {
    throw TFileError{E.what()};
  } catch (const EImageError& E) {
    throw TFileError{"cannot write " + Shown + ": " + E.what()};
  }
}

// --- one file

// Resizes SrcRect of Src into Dst as the program's resize does: the chosen resampler on the
// source, a target of the given size, one stretched draw.
void Resize(pix32::TBitmap32& Src, pix32::TBitmap32& Dst, const pix32::TRect& SrcRect, int W, int H,
            std::unique_ptr<pix32::TCustomResampler> Resampler, pix32::TAlphaConvention Alpha) {
  if (Resampler) Src.SetResampler(Resampler.release());  // frees the nearest one
  Src.SetAlphaConvention(Alpha);
  SetSizeOrThrow(Dst, W, H);
  Dst.Draw(pix32::BuildRect(0, 0, W, H), SrcRect, &Src);
}

// The output's format: --format, else the name's extension. Standard output, and a device
// or FIFO named without an extension, take the input's format (PNG for one only read); any
// other name must tell it.
TImageFormat OutputFormat(const TOptions& O, const std::string& Output, TImageFormat InFormat) {
  std::optional<TImageFormat> F = O.Format ? O.Format : FormatFromExtension(Output);
  if (!F) {
    std::error_code Error;
    const auto Status = std::filesystem::status(Output, Error);
    const bool Special = !Error && std::filesystem::exists(Status) && !std::filesystem::is_regular_file(Status) &&
                         !std::filesystem::is_directory(Status);
    if (Output != "-" && !(Special && !HasExtension(Output)))
      throw TFileError{"cannot write '" + Output +
                       "': " + (HasExtension(Output) ? "its extension names" : "its name has no extension naming") +
                       " a supported format (" + SupportedFormats() + "); give one or --format"};
    F = WritableFormatFor(InFormat);
  }
  if (!IsWritable(*F)) throw TFileError{"cannot write '" + Output + "': " + ReadOnlyRefusal(*F)};
  return *F;
}

}  // namespace

std::unique_ptr<TLoadedJob> LoadJob(const TOptions& O, const TJob& Job,
                                    const std::function<void(const std::string&)>& Warn, TPixelStore* Sources) {
  // A size known without the source is checked before anything is read or made.
  const bool FixedSize = O.Size.Kind == gkExact && !O.Fit;
  if (FixedSize && !Job.Output.empty()) {
    const std::string Refusal = SizeRefusal(OutputFormat(O, Job.Output, ifBmp), O.Size.Width, O.Size.Height);
    if (!Refusal.empty())
      throw TFileError{"cannot write " + Quote(Job.Output) + ": " + Refusal + "; nothing was written"};
  }
  auto Loaded = std::make_unique<TLoadedJob>();
  if (Sources) UseStore(Loaded->Src, *Sources);
  TLoadedInfo Info = Load(O, Job.Input, Loaded->Src, Warn);
  Loaded->Format = Info.Format;
  Loaded->Straight = Info.Straight;
  Loaded->FullWidth = Info.FullWidth;
  Loaded->FullHeight = Info.FullHeight;
  Loaded->Meta.Icc = std::move(Info.Meta.Icc);
  Loaded->Channels = Info.Channels;
  if (O.KeepMetadata) {
    const std::vector<uint8_t>& Exif = Info.Meta.Exif;
    const bool Turned = !O.NoRotate && Info.Orientation != 1;
    Loaded->Meta.Exif = Turned ? ExifWithUprightOrientation(Exif.data(), Exif.size()) : Exif;
    Loaded->Meta.Xmp = std::move(Info.Meta.Xmp);
  }
  return Loaded;
}

void FinishJob(const TOptions& O, const TJob& Job, TLoadedJob& Loaded,
               const std::function<void(const std::string&)>& Warn, TPixelStore* Results) {
  pix32::TBitmap32& Src = Loaded.Src;
  const TImageFormat InFormat = Loaded.Format;
  pix32::TBitmap32 Dst;
  if (Results) UseStore(Dst, *Results);
  const pix32::TRect Whole = pix32::BuildRect(0, 0, Src.Width(), Src.Height());
  // The rectangle's sides are measured in 64 bits: its edges may lie anywhere in 32.
  const TRectEdges Edges = O.SrcRect.value_or(TRectEdges{0, 0, Src.Width(), Src.Height()});
  const pix32::TRect R = pix32::BuildRect(Edges.Left, Edges.Top, Edges.Right, Edges.Bottom);
  if (O.SrcRect) {
    pix32::TRect Inside{};
    pix32::RectIntersect(Inside, R, Whole);
    const std::string Where = pix32::RectIsEmpty(Inside) ? "wholly" : "partly";
    if (!pix32::RectEquals(Inside, R))
      Warn("warning: " + Quote(Job.Input) + ": the source rectangle lies " + Where + " outside the " +
           std::to_string(Src.Width()) + "x" + std::to_string(Src.Height()) + " picture");
  }
  // The size is the full picture's, however small shrink-on-load decoded it.
  const TTargetSize Size = O.SrcRect ? TargetSize(O.Size, Edges.Width(), Edges.Height(), O.Fit)
                                     : TargetSize(O.Size, Loaded.FullWidth, Loaded.FullHeight, O.Fit);

  std::string Output = Job.Output;
  if (Output.empty())
    Output = (std::filesystem::path(O.OutputDir) /
              ExpandName(O.NamePattern, Job.Input, FormatExtension(O.Format.value_or(WritableFormatFor(InFormat))),
                         std::to_string(Size.Width), std::to_string(Size.Height)))
                 .string();
  const TImageFormat OutFormat = OutputFormat(O, Output, InFormat);
  if (const std::string Refusal = SizeRefusal(OutFormat, Size.Width, Size.Height); !Refusal.empty())
    throw TFileError{"cannot resize " + Quote(Job.Input) + ": " + Refusal + "; nothing was written"};

  // The destination is checked and its file opened before the resize; until Commit nothing
  // is visible, and on any failure nothing stays.
  std::optional<pix32out::TOutputFile> File;
  try {
    if (Output != "-") File.emplace(Output);
  } catch (const pix32out::TOutputError& E) {
    throw TFileError{E.what()};
  }
  const TMetadata& Meta = Loaded.Meta;
  if (OutFormat == ifBmp && !(Meta.Icc.empty() && Meta.Exif.empty() && Meta.Xmp.empty()))
    Warn("warning: " + Quote(Job.Input) +
         ": a bmp output holds no ICC profile, EXIF or XMP; they are left out (--keep-profile, --keep-metadata)");
  if (Loaded.Straight) {
    // Straight pixels go out as they are where nothing is resized and the format keeps
    // straight alpha; anywhere else they take the premultiplied road.
    if (Size.Width == Src.Width() && Size.Height == Src.Height() && (OutFormat == ifPng || OutFormat == ifWebp)) {
      TPictureView View = ViewOf(Src);
      View.Straight = true;
      Save(O, OutFormat, View, Loaded, File ? &*File : nullptr);
      return;
    }
    for (int Y = 0; Y < Src.Height(); ++Y)
      PremultiplyRow(reinterpret_cast<uint32_t*>(Src.ScanLine(Y)), size_t(Src.Width()));
  }
  try {
    Resize(Src, Dst, R, int(Size.Width), int(Size.Height), CreateResampler(O.Resampling), O.Alpha);
  } catch (const std::bad_alloc&) {
    throw TFileError{"cannot resize " + Quote(Job.Input) + ": " + MemoryRanOut("the", Size.Width, Size.Height) +
                     " of the result"};
  }
  Save(O, OutFormat, ViewOf(Dst), Loaded, File ? &*File : nullptr);
}

void RunJob(const TOptions& O, const TJob& Job, const std::function<void(const std::string&)>& Warn) {
  // Each thread of a batch keeps a block for the sources and one for the results; the
  // bitmaps on them end with this call, before the thread does.
  thread_local TPixelStore Sources, Results;
  FinishJob(O, Job, *LoadJob(O, Job, Warn, &Sources), Warn, &Results);
}

}  // namespace pix32tool
