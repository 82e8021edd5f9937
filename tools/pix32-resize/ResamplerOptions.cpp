/*
 * Turns the resampler options into a resampler in two stages. ParseResamplerOption checks each
 * value by itself and keeps it as text in TResamplerOptions; CreateResampler later checks that the
 * values fit together and builds the object. Because nothing is compared across options until
 * then, they may come in any order, a parameter even before its kernel. Kernel names, the error
 * texts that list them and the help are drawn from the library's kernel list, not from a copy kept
 * here.
 */
#include "ResamplerOptions.h"

#include "HelpText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

namespace pix32tool {

namespace {

using namespace pix32;

constexpr const char* Resamplers[][2] = {{"nearest", "TNearestResampler"},
                                         {"linear", "TLinearResampler"},
                                         {"draft", "TDraftResampler"},
                                         {"kernel", "TKernelResampler"}};
// The order is that of TKernelMode: CreateResampler casts the index found here to the enum, so
// moving an entry would select another mode without any error.
constexpr const char* KernelModes[] = {"dynamic", "table-nearest", "table-linear"};
constexpr int32_t MostTableSize = pix32::TKernelResampler::MostTableSize;

std::string Lower(std::string_view Text) {
  std::string S(Text);
  // std::tolower is undefined for negative values other than EOF, which a plain char above 127 can
  // be; hence the cast.
  for (char& C : S) C = char(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

const TKernelClassList& Kernels() {
  if (KernelClassList() == nullptr) throw std::logic_error("the library is not started");
  return *KernelClassList();
}

std::string KernelNames() {
  std::string Names;
  for (int I = 0; I < Kernels().Count(); ++I) Names += (I ? ", " : "") + pix32::KernelShortName(Kernels()[I].Name);
  return Names;
}

// The match is exact, case included: lanczos and TLanczosKernel are found, LANCZOS is not. The
// result points into the library's list; null means no such kernel.
const TCustomKernelClass* FindKernel(std::string_view Name) {
  for (int I = 0; I < Kernels().Count(); ++I)
    if (Name == Kernels()[I].Name || Name == pix32::KernelShortName(Kernels()[I].Name)) return &Kernels()[I];
  return nullptr;
}

// A number written whole in decimal (or with an exponent); nothing before or after it.
bool ParseNumber(std::string_view Text, double& Value) {
  if (Text.empty() || Text.front() == '+') return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // from_chars stops at the first character it cannot use, so the End test is what refuses "3x";
  // it also reads "inf" and "nan", which isfinite refuses.
  return Error == std::errc() && End == Text.data() + Text.size() && std::isfinite(Value);
}

// The stream's default format drops trailing zeros and keeps six digits, so a bound of 0.1 held in
// single precision prints as 0.1, not 0.10000000149.
std::string Number(double V) {
  std::ostringstream S;
  S << V;
  return S.str();
}

std::string PropertyList(const TCustomKernel& K) {
  std::string List;
  for (const TKernelProperty& P : K.Properties())
    List += std::string(List.empty() ? "" : ", ") + P.Name + " (" + Number(P.Min) + " .. " + Number(P.Max) +
            ", default " + Number(P.Default) + ")";
  return List;
}

}  // namespace

bool IsResamplerOption(std::string_view Name) {
  return Name == "--resampler" || Name == "--kernel" || Name == "--kernel-param" || Name == "--kernel-mode" ||
         Name == "--table-size";
}

// A value is stored only after its check, so a throw leaves O as it was. A repeated option
// replaces the earlier one, except --kernel-param, which adds to a list.
void ParseResamplerOption(std::string_view Name, std::string_view Value, TResamplerOptions& O) {
  if (Name == "--resampler") {
    for (const auto& R : Resamplers)
      if (Value == R[0]) {
        O.Resampler = R[0];
        return;
      }
    throw EResamplerOption("unknown resampler '" + std::string(Value) + "', expected nearest, linear, draft or kernel");
  }
  if (Name == "--kernel") {
    const TCustomKernelClass* K = FindKernel(Value);
    if (K == nullptr)
      throw EResamplerOption("unknown kernel '" + std::string(Value) + "', expected one of " + KernelNames());
    // The class name is kept even when the short name was given.
    O.Kernel = K->Name;
    return;
  }
  if (Name == "--kernel-param") {
    // The first '=' splits: "a=b=c" gives the name a and the value "b=c", which CreateResampler
    // then refuses as a number.
    const size_t Equals = Value.find('=');
    if (Equals == std::string_view::npos || Equals == 0)
      throw EResamplerOption("malformed kernel parameter '" + std::string(Value) + "', expected NAME=VALUE");
    O.Params.emplace_back(Value.substr(0, Equals), Value.substr(Equals + 1));
    return;
  }
  if (Name == "--kernel-mode") {
    for (const char* M : KernelModes)
      if (Value == M) {
        O.KernelMode = M;
        return;
      }
    throw EResamplerOption("unknown kernel mode '" + std::string(Value) +
                           "', expected dynamic, table-nearest or table-linear");
  }
  if (Name == "--table-size") {
    double N = 0;
    if (!ParseNumber(Value, N) || N != std::floor(N) || N < 2 || N > MostTableSize)
      throw EResamplerOption("table size '" + std::string(Value) + "' is not a whole number from 2 to " +
                             std::to_string(MostTableSize));
    // Rewritten as plain digits for the std::stoi in CreateResampler: "1e2" passes the check as
    // 100, but stoi would read only its 1. The range check before it keeps the cast within
    // int32_t.
    O.TableSize = std::to_string(int32_t(N));
  }
}

// Each call builds a new resampler, which the caller owns; FinishJob hands it on to the source
// bitmap.
std::unique_ptr<TCustomResampler> CreateResampler(const TResamplerOptions& O) {
  const bool KernelOptions = !O.Kernel.empty() || !O.Params.empty() || !O.KernelMode.empty() || !O.TableSize.empty();
  // With --table-size 64 alone this gives kernel; with --resampler linear beside it, the next
  // check throws.
  const std::string Resampler = !O.Resampler.empty() ? O.Resampler : KernelOptions ? "kernel" : "linear";
  if (KernelOptions && Resampler != "kernel")
    throw EResamplerOption(
        "--kernel, --kernel-param, --kernel-mode and --table-size belong to --resampler kernel, not " + Resampler);
  if (Resampler == "nearest") return std::make_unique<TNearestResampler>();
  if (Resampler == "linear") return std::make_unique<TLinearResampler>();
  if (Resampler == "draft") return std::make_unique<TDraftResampler>();

  auto K = std::make_unique<TKernelResampler>();
  if (!O.Kernel.empty()) K->SetKernelClassName(O.Kernel);
  // Taken after the class is set, since the parameters below are looked up in the chosen kernel.
  // Without --kernel it is the one the resampler starts with.
  TCustomKernel& Kernel = *K->Kernel();
  const std::string Shown = pix32::KernelShortName(Kernel.ClassName());
  // Parameter names match in any case, unlike kernel names. They are applied in the order given,
  // so a repeated one is set last by its last value.
  for (const auto& [Name, Text] : O.Params) {
    int At = -1;
    for (size_t I = 0; I < Kernel.Properties().size(); ++I)
      if (Lower(Name) == Lower(Kernel.Properties()[I].Name)) At = int(I);
    if (At < 0)
      throw EResamplerOption("kernel " + Shown + " has no parameter '" + Name + "'" +
                             (Kernel.Properties().empty() ? ", it has none" : "; it has " + PropertyList(Kernel)));
    const TKernelProperty& P = Kernel.Properties()[size_t(At)];
    // As a double, 0.1 is a little below the float 0.1, so without the rounding a minimum of 0.1
    // would refuse its own value.
    double Value = 0;
    // The bounds are single precision, as the parameter is: 0.1 is their 0.1.
    if (!ParseNumber(Text, Value) || float(Value) < P.Min || float(Value) > P.Max)
      throw EResamplerOption("value '" + Text + "' for " + P.Name + " of kernel " + Shown + " is not a number from " +
                             Number(P.Min) + " to " + Number(P.Max));
    Kernel.SetProperty(size_t(At), float(Value));
  }
  // An empty KernelMode matches no entry and leaves the resampler's own mode.
  for (int32_t M = 0; M < 3; ++M)
    if (O.KernelMode == KernelModes[M]) K->SetKernelMode(TKernelMode(M));
  if (!O.TableSize.empty()) K->SetTableSize(std::stoi(O.TableSize));
  return K;
}

std::string ResamplerHelp() {
  std::string Text =
      HelpEntry("--resampler NAME",
                "nearest, linear (default), draft (block averages when reducing by 2 or more on both axes, else "
                "linear) or kernel") +
      HelpEntry("--kernel NAME", "the kernel resampler's kernel (default box), by short or class name") +
      HelpEntry("--kernel-param NAME=VALUE", "a parameter of that kernel; may be repeated") +
      HelpEntry("--kernel-mode MODE",
                "dynamic (default: the kernel for every weight), table-nearest or table-linear (a table of the "
                "kernel, nearest sample or interpolated)") +
      HelpEntry("--table-size N",
                "samples per unit of the table modes, 2 to " + std::to_string(MostTableSize) + " (default 32)") +
      "\nKernels and their parameters (range, default):\n";
  for (int I = 0; I < Kernels().Count(); ++I) {
    // A kernel is created just to be asked for its width, parameters and defaults, and is freed at
    // the end of each turn.
    const std::unique_ptr<TCustomKernel> K(Kernels()[I].Create());
    std::string Description = std::string(K->ClassName()) + ", width " + Number(K->GetWidth());
    if (!K->Properties().empty()) Description += ": " + PropertyList(*K);
    Text += HelpEntry(pix32::KernelShortName(K->ClassName()), Description, 13);
  }
  return Text;
}

}  // namespace pix32tool
