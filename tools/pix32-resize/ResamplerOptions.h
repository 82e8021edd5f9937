// The resampler options of pix32-resize: which resampler, and for the kernel resampler its
// kernel, the kernel's parameters, the kernel mode and the table size. Kernels are named by
// their class name or by its short form (TLanczosKernel: lanczos), as the library's kernel
// list has them, so the library must be started before these are parsed.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Pix32_Resamplers.h"

namespace pix32tool {

// A usage error: the message names what is wrong and what would be valid.
struct EResamplerOption : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TResamplerOptions {
  std::string Resampler;                                    // nearest, linear, draft or kernel; empty: not given
  std::string Kernel;                                       // a kernel's class name; empty: not given
  std::vector<std::pair<std::string, std::string>> Params;  // NAME, VALUE as given
  std::string KernelMode;                                   // as given; empty: not given
  std::string TableSize;                                    // as given; empty: not given
};

// True for --resampler, --kernel, --kernel-param, --kernel-mode and --table-size.
bool IsResamplerOption(std::string_view Name);
// Takes one of those with its value. Raises EResamplerOption for a bad value.
void ParseResamplerOption(std::string_view Name, std::string_view Value, TResamplerOptions& O);

// The resampler the options ask for (the linear one when none is named; the kernel options
// imply the kernel resampler). Raises EResamplerOption for a combination or value that does
// not fit: kernel options with another resampler, a parameter the kernel lacks, a value out
// of its range.
std::unique_ptr<pix32::TCustomResampler> CreateResampler(const TResamplerOptions& O);

// The option lines of --help, with every kernel, its parameters, their defaults and ranges.
std::string ResamplerHelp();

}  // namespace pix32tool
