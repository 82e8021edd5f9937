/*
 * Turns the command line into a TOptions, or prints the help or the version and returns nothing.
 * CLI11 splits the arguments: flags and plain values go straight into the result, while values
 * with a form of their own are held as text until the parse is over. They are then checked one
 * after another, and the first mistake ends the run as a TUsageError. The number of files comes
 * last, because what is right depends on whether an output folder was given. Introduction and
 * THelpFormatter shape the help text only.
 */
#include "Options.h"

#include "UsableCpus.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "HelpText.h"

namespace pix32tool {

namespace {

// The text before the options. help2man makes the paragraphs before "Examples:" the manual
// page's description and the examples its EXAMPLES section (a command, then its meaning
// indented on the next line).
std::string Introduction() {
  // Only the two paragraphs go through WrapWords. The examples are broken by hand, since wrapping
  // drops the spaces at the start of a line and would lose their indentation.
  return WrapWords(
             "Resizes BMP, PNG, JPEG and WebP pictures as the Pix32 preview program does: one INPUT into "
             "OUTPUT, or with -o each INPUT into the folder DIR, which is made if it is missing.",
             HelpWidth) +
         "\n\n" +
         WrapWords(
             "Sizes: WxH exactly (with --fit: inside the box), Wx or xH (the other side from the aspect "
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
  // Both arguments are ignored: the fixed Synopsis stands in for the usage line CLI11 would build
  // from the options.
  std::string make_usage(const CLI::App*, std::string) const override { return Synopsis; }
  std::string make_option_desc(const CLI::Option* Option) const override {
    // The names take the first 30 of the 80 columns, so 50 are left for a description.
    return WrapWords(CLI::Formatter::make_option_desc(Option), HelpWidth - HelpColumn);
  }
  // A flag's negated name without the value it stores ("--no-keep-channels", not
  // "--no-keep-channels{false}").
  std::string make_option_name(const CLI::Option* Option, bool Positional) const override {
    std::string Name = CLI::Formatter::make_option_name(Option, Positional);
    // Each pass cuts one {...} group out of the name. An opening brace that is never closed must
    // leave the loop, as the search would otherwise find it again without end.
    for (size_t Open; (Open = Name.find('{')) != std::string::npos;) {
      const size_t Close = Name.find('}', Open);
      if (Close == std::string::npos) break;
      Name.erase(Open, Close - Open + 1);
    }
    return Name;
  }
};

// A whole number, with Units a K, M or G suffix of 2^10, 2^20 or 2^30; at most 2^50.
std::optional<uint64_t> ParseByteCount(const std::string& Text, bool Units) {
  uint64_t Scale = 1;
  std::string_view Digits(Text);
  if (Units && !Digits.empty()) {
    // toupper is undefined for a negative char, hence the cast; it also lets a small k, m or g
    // count as the suffix.
    const char Suffix = char(std::toupper(static_cast<unsigned char>(Digits.back())));
    const int Shift = Suffix == 'K' ? 10 : Suffix == 'M' ? 20 : Suffix == 'G' ? 30 : 0;
    if (Shift > 0) Digits.remove_suffix(1), Scale = uint64_t{1} << Shift;
  }
  uint64_t N = 0;
  const auto [Stop, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), N);
  // from_chars stops at the first character that is no digit, so 12x fails on Stop, and a lone K
  // leaves no digits at all. The limit is divided by Scale because multiplying N first could
  // overflow: with G, N may be at most 2^50 / 2^30 = 1048576.
  if (Digits.empty() || Error != std::errc() || Stop != Digits.data() + Digits.size() ||
      N > (uint64_t{1} << 50) / Scale)
    return std::nullopt;
  return N * Scale;
}

}  // namespace

// Returns nothing when the run is done already (help or version printed).
std::optional<TOptions> ParseArguments(int argc, char** argv) {
  TOptions O;
  CLI::App App(Introduction(), ToolName);
  App.formatter(std::make_shared<THelpFormatter>());
  App.set_help_flag("-h,--help", "show this text");
  App.set_version_flag("--version", std::string(ToolName) + " " + PIX32_RESIZE_VERSION, "show the version");
  // The two alpha forms start with their default words, so the checks after the parse need no case
  // for an option that was not given. The other texts start empty, which there means not given.
  std::string Size, Rect, Format, Alpha = "premultiplied", BmpAlpha = "premultiplied";
  // The synopsis names the files; the list leaves them out.
  App.add_option("files", O.Files)->group("");
  App.add_option("--size", Size, "target size (default 256x256)")->type_name("SIZE");
  App.add_flag("--fit", O.Fit, "with --size WxH: the largest size inside the box, aspect kept");
  // The resampler options are listed with the kernels below the others (ResamplerHelp).
  std::string Resampler, Kernel, KernelMode, TableSize;
  std::vector<std::string> KernelParams;
  // An empty group keeps an option out of CLI11's list, but it is still parsed.
  App.add_option("--resampler", Resampler)->group("");
  App.add_option("--kernel", Kernel)->group("");
  // A vector option would by default take all the values that follow it, file names included. One
  // value for each use, with all uses kept, lets the option be repeated and leaves the files
  // alone.
  App.add_option("--kernel-param", KernelParams)
      ->group("")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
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
  // Giving this option also changes what the plain arguments mean: each of them is then an input,
  // and none is the output.
  App.add_option("-o,--output-dir", O.OutputDir, "write every INPUT into DIR (a batch)")->type_name("DIR");
  App.add_option("--name", O.NamePattern, "output names in DIR: {stem}, {ext}, {w}, {h} (default {stem}.{ext})")
      ->type_name("PATTERN");
  // Both numbers are read as text, so that ParseByteCount decides what is well formed and the
  // messages can quote what was typed.
  std::string Jobs, MaxInput;
  App.add_option(
         "-j,--jobs", Jobs,
         "files at the same time, 1 to " + std::to_string(MaxJobs) + " (default: the CPUs this process may use)")
      ->type_name("N");
  App.add_flag("-q,--quiet", O.Quiet, "no progress bar");
  App.add_flag("--no-rotate", O.NoRotate,
               "keep the stored pixels; by default a picture is turned upright by its EXIF orientation, "
               "and the size applies to the upright picture");
  App.add_flag("--keep-profile", O.KeepProfile,
               "leave the colours in the file's ICC profile and write the profile into a PNG, JPEG or WebP; "
               "by default they are converted to sRGB (perceptual intent)");
  App.add_flag("--keep-metadata", O.KeepMetadata,
               "write the input's EXIF (orientation set upright when the picture was turned) and XMP into a "
               "PNG, JPEG or WebP output; by default they are left out");
  // The name after '!' stores false into the same field. CLI11 shows that value in braces, which
  // make_option_name takes out again.
  App.add_flag("--keep-channels,!--no-keep-channels", O.KeepChannels,
               "on by default: a grey input (while its pixels stay grey) is written as grey PNG or JPEG, a "
               "palette input (GIF, indexed PNG, TIFF or BMP) as an indexed PNG of at most its entries, its "
               "colours reduced when the resize made more; --no-keep-channels writes colour. WebP, which has no "
               "grey or indexed form, and BMP are written in colour either way");
  App.add_flag("--exact", O.Exact,
               "decode a JPEG in full before the resize; by default one reduced to half or less on both axes "
               "is decoded at 1/2, 1/4 or 1/8 first, which is faster but gives other bytes");
  App.add_flag("--allow-truncated", O.AllowTruncated, "read a file that ends early as far as it goes (a warning)");
  App.add_flag("--allow-corrupt", O.AllowCorrupt,
               "read a file whose data is damaged as its library repairs it (a warning)");
  App.add_option("--max-input-size", MaxInput,
                 "the most bytes a PNG, JPEG or WebP input may take, with K, M or G (default 1G)")
      ->type_name("BYTES");
  App.add_flag("--overwrite", O.Overwrite,
               "write even where outputs meet in one file or replace an input (the inputs are read first)");
  try {
    // CLI11 reports the help and version flags as exceptions derived from ParseError, so their
    // handlers must stand before the one for ParseError, or asking for help would end as a usage
    // error.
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
  // An option given an empty value is a mistake, not a wish for its default.
  const std::pair<const char*, const std::string*> Texts[] = {
      {"--size", &Size},           {"--src-rect", &Rect},      {"--format", &Format},
      {"--alpha", &Alpha},         {"--bmp-alpha", &BmpAlpha}, {"--output-dir", &O.OutputDir},
      {"--name", &O.NamePattern},  {"--jobs", &Jobs},          {"--max-input-size", &MaxInput},
      {"--resampler", &Resampler}, {"--kernel", &Kernel},      {"--kernel-mode", &KernelMode},
      {"--table-size", &TableSize}};
  // The count is what tells --size "" from no --size at all; the text is empty in both cases, and
  // the code below would quietly use the default.
  for (const auto& [Name, Value] : Texts)
    if (App.count(Name) > 0 && Value->empty()) throw TUsageError{"the value of " + std::string(Name) + " is empty"};
  // These values form a list, so they cannot sit in the table above; one empty value among several
  // is refused too.
  for (const std::string& P : KernelParams)
    if (P.empty()) throw TUsageError{"the value of --kernel-param is empty"};

  if (!Size.empty()) {
    const auto G = ParseGeometry(Size);
    if (!G) throw TUsageError{"malformed size '" + Size + "', expected WxH, Wx (or W), xH, N%, WxH^ or WxH>"};
    O.Size = *G;
  }
  // Of the size forms, ParseGeometry gives gkExact to a plain WxH alone. The text is tested as
  // well, so --fit without --size is refused instead of acting on the default size.
  if (O.Fit && (Size.empty() || O.Size.Kind != gkExact))
    throw TUsageError{"--fit applies to --size WxH only: the other forms keep the aspect themselves"};
  try {
    // Take passes over options that were not given; ones given with an empty value have been
    // refused by now.
    const auto Take = [&](const char* Name, const std::string& Value) {
      if (!Value.empty()) ParseResamplerOption(Name, Value, O.Resampling);
    };
    // The options are applied in this order however they were typed, so the parameters follow the
    // kernel; among themselves the parameters keep the order of the command line.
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
    // Edges that meet or cross make an empty rectangle: 10,0,5,20 is 5 - 10 = -5 wide and is
    // refused.
    if (O.SrcRect->Empty())
      throw TUsageError{"the source rectangle '" + Rect + "' is empty: RIGHT must exceed LEFT and BOTTOM TOP"};
  }
  if (!Format.empty()) {
    O.Format = FormatFromName(Format);
    if (!O.Format) throw TUsageError{"unknown format '" + Format + "', expected " + SupportedFormats()};
    // A known format may still be one that can only be read, which gets a message of its own.
    if (!IsWritable(*O.Format)) throw TUsageError{"--format " + Format + ": " + ReadOnlyRefusal(*O.Format)};
  }
  // CLI11 has only made sure that this is a number; the range is checked here.
  if (O.Quality < 1 || O.Quality > 100) throw TUsageError{"--quality must lie between 1 and 100"};
  if (Alpha != "premultiplied" && Alpha != "straight")
    throw TUsageError{"unknown alpha '" + Alpha + "', expected premultiplied or straight"};
  // Just the two accepted words get this far, so whatever is not straight is premultiplied.
  O.Alpha = Alpha == "straight" ? pix32::acStraight : pix32::acPremultiplied;
  if (BmpAlpha != "premultiplied" && BmpAlpha != "straight")
    throw TUsageError{"unknown BMP alpha '" + BmpAlpha + "', expected premultiplied or straight"};
  O.BmpStraight = BmpAlpha == "straight";
  if (!Jobs.empty()) {
    // No units here, so 4K is refused. The number can be as large as 2^50, so it must be held
    // against MaxJobs before it is narrowed to unsigned, where 2^32 + 1 would become 1.
    const auto N = ParseByteCount(Jobs, false);
    if (!N || *N > MaxJobs)  // 0 keeps the default
      throw TUsageError{"--jobs " + Jobs + " is not a number of files from 1 to " + std::to_string(MaxJobs)};
    O.Jobs = unsigned(*N);
  }
  // The CPU count is brought into the same range as a typed number, so at least one job runs and a
  // large machine does not pass MaxJobs.
  if (O.Jobs == 0) O.Jobs = std::clamp(unsigned(UsableCpuCount()), 1u, MaxJobs);
  if (!MaxInput.empty()) {
    // With units, 2M is 2 * 2^20 = 2097152 bytes. Zero is refused here, unlike for --jobs.
    const auto N = ParseByteCount(MaxInput, true);
    if (!N || *N == 0)
      throw TUsageError{"--max-input-size " + MaxInput + " is not a size in bytes (a whole number, with K, M or G)"};
    O.MaxInputSize = *N;
  }

  // PlanJobs takes the first file as input and the second as output when there is no folder, so
  // exactly two must be left here; a batch needs at least one.
  if (O.OutputDir.empty()) {
    if (O.Files.size() < 2) throw TUsageError{"missing argument: INPUT and OUTPUT are both needed"};
    if (O.Files.size() > 2) throw TUsageError{"unexpected argument '" + O.Files[2] + "'; several inputs need -o DIR"};
  } else if (O.Files.empty()) {
    throw TUsageError{"missing argument: no INPUT for the batch"};
  }
  return O;
}

}  // namespace pix32tool
