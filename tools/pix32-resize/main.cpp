// pix32-resize: loads a BMP as the preview program loads its source (32-bit pictures are
// premultiplied), resizes it with the program's own resize and writes the result as a
// 32-bit BMP holding the result's bytes unchanged.
//
// Exit status: 0 on success, 1 when the work fails, 2 for a usage error.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Pix32_Startup.h"
#include "OutputFile.h"
#include "ResamplerOptions.h"
#include "ResizeWrapper.h"
#include "graphics/BmpCodec.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace {

constexpr const char* ToolName = "pix32-resize";
constexpr const char* Synopsis =
    "usage: pix32-resize INPUT.bmp OUTPUT.bmp [--size WIDTHxHEIGHT] [--src-rect LEFT,TOP,RIGHT,BOTTOM]\n"
    "                    [--resampler nearest|linear|draft|kernel] [--kernel NAME]\n"
    "                    [--kernel-param NAME=VALUE]... [--kernel-mode MODE] [--table-size N]\n"
    "                    [--alpha premultiplied|straight]\n";
constexpr const char* Details =
    "\n"
    "Resizes INPUT to WIDTHxHEIGHT (default 256x256) and writes OUTPUT as a 32-bit BMP of\n"
    "premultiplied colour with alpha in the fourth byte.\n"
    "\n"
    "  --size WIDTHxHEIGHT      target size in pixels\n"
    "  --src-rect L,T,R,B       source rectangle, right and bottom exclusive; values may be\n"
    "                           negative (default: the whole picture)\n"
    "  --alpha premultiplied    reductions average the premultiplied pixels (default)\n"
    "  --alpha straight         reductions treat the colours as straight alpha, as before\n"
    "  --help                   show this text\n"
    "  --version                show the version\n";

struct TUsageError {
  std::string Message;
};

struct TWorkError {
  std::string Message;
};

struct TOptions {
  std::string Input, Output;
  int Width = 256, Height = 256;
  pix32tool::TResamplerOptions Resampling;
  pix32::TAlphaConvention Alpha = pix32::acPremultiplied;
  std::optional<vcl::TRect> SrcRect;
  bool Help = false, Version = false;
};

// A whole decimal integer, nothing before or after it.
std::optional<int> ParseInt(std::string_view Text, bool AllowNegative) {
  if (Text.empty() || (!AllowNegative && Text.front() == '-') || Text.front() == '+') return std::nullopt;
  int Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End != Text.data() + Text.size()) return std::nullopt;
  return Value;
}

// Text cut at each Separator.
std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> Parts;
  for (size_t Start = 0;;) {
    const size_t At = Text.find(Separator, Start);
    Parts.push_back(Text.substr(Start, At == std::string_view::npos ? std::string_view::npos : At - Start));
    if (At == std::string_view::npos) return Parts;
    Start = At + 1;
  }
}

void ParseSize(std::string_view Text, TOptions& O) {
  const auto Parts = Split(Text, 'x');
  std::optional<int> W, H;
  if (Parts.size() == 2) W = ParseInt(Parts[0], false), H = ParseInt(Parts[1], false);
  if (!W || !H) throw TUsageError{"malformed size '" + std::string(Text) + "', expected WIDTHxHEIGHT"};
  O.Width = *W;
  O.Height = *H;
}

void ParseRect(std::string_view Text, TOptions& O) {
  const auto Parts = Split(Text, ',');
  int V[4] = {};
  bool Ok = Parts.size() == 4;
  for (size_t I = 0; Ok && I < 4; ++I) {
    const auto N = ParseInt(Parts[I], true);
    Ok = N.has_value();
    if (Ok) V[I] = *N;
  }
  if (!Ok) throw TUsageError{"malformed rectangle '" + std::string(Text) + "', expected LEFT,TOP,RIGHT,BOTTOM"};
  O.SrcRect = vcl::Rect(V[0], V[1], V[2], V[3]);
}

void ParseAlpha(std::string_view Text, TOptions& O) {
  if (Text == "premultiplied")
    O.Alpha = pix32::acPremultiplied;
  else if (Text == "straight")
    O.Alpha = pix32::acStraight;
  else
    throw TUsageError{"unknown alpha '" + std::string(Text) + "', expected premultiplied or straight"};
}

TOptions ParseArguments(int argc, char** argv) {
  TOptions O;
  std::vector<std::string> Positional;
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (Arg == "--help") {
      O.Help = true;
      continue;
    }
    if (Arg == "--version") {
      O.Version = true;
      continue;
    }
    if (Arg.size() < 2 || Arg.substr(0, 2) != "--") {
      if (Arg.size() > 1 && Arg.front() == '-') throw TUsageError{"unknown option '" + std::string(Arg) + "'"};
      Positional.emplace_back(Arg);
      continue;
    }
    // --name VALUE or --name=VALUE
    const size_t Equals = Arg.find('=');
    const std::string_view Name = Arg.substr(0, Equals);
    void (*Parse)(std::string_view, TOptions&) = nullptr;
    if (Name == "--size")
      Parse = ParseSize;
    else if (Name == "--src-rect")
      Parse = ParseRect;
    else if (Name == "--alpha")
      Parse = ParseAlpha;
    else if (!pix32tool::IsResamplerOption(Name))
      throw TUsageError{"unknown option '" + std::string(Name) + "'"};
    std::string_view Value;
    if (Equals != std::string_view::npos)
      Value = Arg.substr(Equals + 1);
    else if (I + 1 < argc)
      Value = argv[++I];
    else
      throw TUsageError{"option '" + std::string(Name) + "' needs a value"};
    if (Parse != nullptr)
      Parse(Value, O);
    else
      pix32tool::ParseResamplerOption(Name, Value, O.Resampling);
  }
  if (O.Help || O.Version) return O;
  if (Positional.size() < 2) throw TUsageError{"missing argument: INPUT and OUTPUT are both needed"};
  if (Positional.size() > 2) throw TUsageError{"unexpected argument '" + Positional[2] + "'"};
  O.Input = Positional[0];
  O.Output = Positional[1];
  return O;
}

// Writes the rows of a 32-bit image to Out as a BMP, as they are encoded.
void WriteBmp32(pix32out::TOutputFile& Out, int Width, int Height, const std::function<const uint8_t*(int)>& RowAt) {
  vcl::TDecodedBmp Layout;
  Layout.Width = Width;
  Layout.Height = Height;
  Layout.BitCount = 32;
  vcl::WriteBmp(Layout, RowAt, [&](const uint8_t* Data, size_t Count) { Out.Write(Data, Count); });
}

void Run(const TOptions& O, std::unique_ptr<pix32::TCustomResampler> Resampler) {
  // The target size is checked before anything is read: a BMP this tool writes is one its
  // reader takes back.
  if (const std::string Refusal = vcl::BmpSizeRefusal(O.Width, O.Height); !Refusal.empty())
    throw TWorkError{"cannot write " + O.Output + ": " + Refusal + "; nothing was written"};
  // The destination is checked and its temporary file made before the work starts; until
  // Commit nothing is visible, and on any failure nothing stays.
  pix32out::TOutputFile Out(O.Output);
  vcl::TBitmap Src, Dst;
  Src.SetAlphaFormat(vcl::afDefined);  // a 32-bit picture is premultiplied as it loads
  Src.LoadFromFile(O.Input);
  const vcl::TRect R = O.SrcRect.value_or(vcl::Rect(0, 0, Src.Width(), Src.Height()));
  ResizeBitmapWith(&Src, &Dst, R.Left, R.Top, R.Right, R.Bottom, O.Width, O.Height, std::move(Resampler),
                   O.Alpha);
  WriteBmp32(Out, Dst.Width(), Dst.Height(), [&](int Row) { return static_cast<const uint8_t*>(Dst.ScanLine(Row)); });
  Out.Commit();
}

// One line of standard error: the message with its line breaks folded.
void ReportError(const std::string& Message) {
  std::string Line = Message;
  for (char& C : Line)
    if (C == '\n' || C == '\r') C = ' ';
  std::cerr << ToolName << ": " << Line << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  // The library is started first: the kernel options are checked against its kernel list.
  std::optional<pix32::TPix32Scope> Pix32;
  try {
    Pix32.emplace();
  } catch (const std::exception& E) {
    ReportError(E.what());
    return 1;
  }
  TOptions Options;
  std::unique_ptr<pix32::TCustomResampler> Resampler;
  try {
    Options = ParseArguments(argc, argv);
    if (!Options.Help && !Options.Version) Resampler = pix32tool::CreateResampler(Options.Resampling);
  } catch (const pix32tool::EResamplerOption& E) {
    ReportError(E.what());
    std::cerr << Synopsis << "Try 'pix32-resize --help' for more.\n";
    return 2;
  } catch (const TUsageError& E) {
    ReportError(E.Message);
    std::cerr << Synopsis << "Try 'pix32-resize --help' for more.\n";
    return 2;
  }
  if (Options.Help) {
    std::cout << Synopsis << Details << pix32tool::ResamplerHelp();
    return 0;
  }
  if (Options.Version) {
    std::cout << PIX32_RESIZE_VERSION << '\n';
    return 0;
  }
  try {
    Run(Options, std::move(Resampler));
  } catch (const TWorkError& E) {
    ReportError(E.Message);
    return 1;
  } catch (const std::exception& E) {
    ReportError(E.what());
    return 1;
  }
  return 0;
}
