#include "Options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "HelpText.h"

namespace pix32tool {

namespace {

// The text before the options. help2man makes the paragraphs before "Examples:" the manual
// page's description and the examples its EXAMPLES section (a command, then its meaning
// indented on the next line).
std::string Introduction() {
  return WrapWords("Resizes BMP, PNG, JPEG and WebP pictures as the Pix32 preview program does: one INPUT into "
                   "OUTPUT, or with -o each INPUT into the folder DIR, which is made if it is missing.",
                   HelpWidth) +
         "\n\n" +
         WrapWords("Sizes: WxH exactly (with --fit: inside the box), Wx or xH (the other side from the aspect "
                   "ratio), N% (scaled), WxH^ (covering the box), WxH> (inside the box, never enlarged). Without "
                   "--size the result is 256x256. Formats: bmp, png, jpg (jpeg) and webp, read by content and "
                   "written by the output's extension or --format. '-' is standard input or output.",
                   HelpWidth) +
         "\n\n"
         "Examples:\n"
         "  pix32-resize photo.jpg thumb.png --size 256x\n"
         "                        256 wide, the height from the aspect ratio\n"
         "  pix32-resize icon.png small.webp --size 50% --lossless\n"
         "                        half the size, as lossless WebP\n"
         "  pix32-resize in.bmp out.bmp --size 640x480 --resampler nearest\n"
         "                        exactly 640 x 480, nearest pixels\n"
         "  pix32-resize -o thumbs --size '320x320>' --name '{stem}_{w}x{h}.{ext}' *.jpg\n"
         "                        every JPEG into thumbs/, inside 320 x 320, not enlarged\n"
         "  cat in.png | pix32-resize --format png --size 100x100 - - > out.png\n"
         "                        from standard input to standard output\n";
}

// CLI11's layout with the synopsis above and the descriptions wrapped within HelpWidth.
class THelpFormatter : public CLI::Formatter {
 public:
  THelpFormatter() { column_width(HelpColumn); }
  std::string make_usage(const CLI::App*, std::string) const override { return Synopsis; }
  std::string make_option_desc(const CLI::Option* Option) const override {
    return WrapWords(CLI::Formatter::make_option_desc(Option), HelpWidth - HelpColumn);
  }
};

std::optional<pix32::TRect> ParseRect(const std::string& Text) {
  int V[4] = {};
  size_t At = 0;
  for (int I = 0; I < 4; ++I) {
    const size_t End = I < 3 ? Text.find(',', At) : Text.size();
    if (End == std::string::npos) return std::nullopt;
    const std::string Part = Text.substr(At, End - At);
    char* Stop = nullptr;
    errno = 0;
    const long N = std::strtol(Part.c_str(), &Stop, 10);
    if (Part.empty() || Part[0] == '+' || *Stop != '\0' || errno != 0 || N < INT32_MIN || N > INT32_MAX)
      return std::nullopt;
    V[I] = int(N);
    At = End + 1;
  }
  return pix32::BuildRect(V[0], V[1], V[2], V[3]);
}

}  // namespace

// Returns nothing when the run is done already (help or version printed).
std::optional<TOptions> ParseArguments(int argc, char** argv) {
  TOptions O;
  CLI::App App(Introduction(), ToolName);
  App.formatter(std::make_shared<THelpFormatter>());
  App.set_help_flag("-h,--help", "show this text");
  App.set_version_flag("--version", std::string(ToolName) + " " + PIX32_RESIZE_VERSION, "show the version");
  std::string Size, Rect, Format, Alpha = "premultiplied", BmpAlpha = "premultiplied";
  // The synopsis names the files; the list leaves them out.
  App.add_option("files", O.Files)->group("");
  App.add_option("--size", Size, "target size (default 256x256)")->type_name("SIZE");
  App.add_flag("--fit", O.Fit, "with --size WxH: the largest size inside the box, aspect kept");
  // The resampler options are listed with the kernels below the others (ResamplerHelp).
  std::string Resampler, Kernel, KernelMode, TableSize;
  std::vector<std::string> KernelParams;
  App.add_option("--resampler", Resampler)->group("");
  App.add_option("--kernel", Kernel)->group("");
  App.add_option("--kernel-param", KernelParams)->group("")->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  App.add_option("--kernel-mode", KernelMode)->group("");
  App.add_option("--table-size", TableSize)->group("");
  App.footer("Resampling:\n" + ResamplerHelp());
  App.add_option("--src-rect", Rect, "source rectangle, right and bottom exclusive (default: all)")
      ->type_name("L,T,R,B");
  App.add_option("--format", Format, "format of the output (and of standard input): bmp, png, jpg, webp")
      ->type_name("FORMAT");
  App.add_option("--quality", O.Quality, "JPEG and lossy WebP quality, 1 to 100 (default 90)")->type_name("N");
  App.add_flag("--lossless", O.Lossless, "lossless WebP");
  App.add_option("--alpha", Alpha,
                 "premultiplied (default): reductions average the premultiplied pixels; straight: they treat "
                 "the colours as straight alpha, as the program once did")
      ->type_name("FORM");
  App.add_option("--bmp-alpha", BmpAlpha, "premultiplied (default, as the program) or straight BMP output")
      ->type_name("FORM");
  App.add_option("-o,--output-dir", O.OutputDir, "write every INPUT into DIR (a batch)")->type_name("DIR");
  App.add_option("--name", O.NamePattern, "output names in DIR: {stem}, {ext}, {w}, {h} (default {stem}.{ext})")
      ->type_name("PATTERN");
  App.add_option("-j,--jobs", O.Jobs, "files at the same time (default: the number of cores)")->type_name("N");
  App.add_flag("-q,--quiet", O.Quiet, "no progress bar");
  App.add_flag("--allow-truncated", O.AllowTruncated, "read a file that ends early as far as it goes (a warning)");
  try {
    App.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << App.help();
    return std::nullopt;
  } catch (const CLI::CallForVersion&) {
    std::cout << App.version() << '\n';
    return std::nullopt;
  } catch (const CLI::ParseError& E) {
    throw TUsageError{E.what()};
  }

  if (!Size.empty()) {
    const auto G = ParseGeometry(Size);
    if (!G) throw TUsageError{"malformed size '" + Size + "', expected WxH, Wx, xH, N%, WxH^ or WxH>"};
    O.Size = *G;
  }
  try {
    const auto Take = [&](const char* Name, const std::string& Value) {
      if (!Value.empty()) ParseResamplerOption(Name, Value, O.Resampling);
    };
    Take("--resampler", Resampler);
    Take("--kernel", Kernel);
    for (const std::string& P : KernelParams) ParseResamplerOption("--kernel-param", P, O.Resampling);
    Take("--kernel-mode", KernelMode);
    Take("--table-size", TableSize);
    CreateResampler(O.Resampling);  // every combination is checked before any file is read
  } catch (const EResamplerOption& E) {
    throw TUsageError{E.what()};
  }
  if (!Rect.empty()) {
    O.SrcRect = ParseRect(Rect);
    if (!O.SrcRect) throw TUsageError{"malformed rectangle '" + Rect + "', expected LEFT,TOP,RIGHT,BOTTOM"};
    if (pix32::RectIsEmpty(*O.SrcRect))
      throw TUsageError{"the source rectangle '" + Rect + "' is empty: RIGHT must exceed LEFT and BOTTOM TOP"};
  }
  if (!Format.empty()) {
    O.Format = FormatFromName(Format);
    if (!O.Format) throw TUsageError{"unknown format '" + Format + "', expected " + SupportedFormats()};
  }
  if (O.Quality < 1 || O.Quality > 100) throw TUsageError{"--quality must lie between 1 and 100"};
  if (Alpha != "premultiplied" && Alpha != "straight")
    throw TUsageError{"unknown alpha '" + Alpha + "', expected premultiplied or straight"};
  O.Alpha = Alpha == "straight" ? pix32::acStraight : pix32::acPremultiplied;
  if (BmpAlpha != "premultiplied" && BmpAlpha != "straight")
    throw TUsageError{"unknown BMP alpha '" + BmpAlpha + "', expected premultiplied or straight"};
  O.BmpStraight = BmpAlpha == "straight";
  if (O.Jobs == 0) O.Jobs = std::max(1u, std::thread::hardware_concurrency());

  if (O.OutputDir.empty()) {
    if (O.Files.size() < 2) throw TUsageError{"missing argument: INPUT and OUTPUT are both needed"};
    if (O.Files.size() > 2)
      throw TUsageError{"unexpected argument '" + O.Files[2] + "'; several inputs need -o DIR"};
  } else if (O.Files.empty()) {
    throw TUsageError{"missing argument: no INPUT for the batch"};
  }
  return O;
}

}  // namespace pix32tool
