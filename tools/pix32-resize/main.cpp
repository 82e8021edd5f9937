// pix32-resize: resizes BMP, PNG, JPEG and WebP pictures with the preview program's own
// resize, one file or a batch of them on several threads.
//
// In memory every picture is premultiplied 32-bit B, G, R, A, as on the program's road.
// BMP files are read by the platform's BMP reader straight into the 32-bit source (32-bit
// pixels premultiplied as they load, as the program's loader does) and written as 32-bit
// BMPs of the result's bytes; PNG, JPEG and WebP hold straight alpha and are converted at
// the file boundary.
//
// Exit status: 0 on success, 1 when any file fails, 2 for a usage error.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Batch.h"
#include "Jobs.h"
#include "Options.h"
#include "Pix32_Startup.h"
#include "Pix32_Threads.h"
#include "RunFile.h"

namespace {

using namespace pix32tool;

std::string OneLine(const std::string& Message) {
  std::string Line = std::string(ToolName) + ": " + Message;
  for (char& C : Line)
    if (C == '\n' || C == '\r') C = ' ';
  return Line;
}

}  // namespace

int main(int argc, char** argv) {
  // The library is started first: the kernel options are checked against its kernel list.
  std::optional<pix32::TPix32Scope> Pix32;
  try {
    Pix32.emplace();
  } catch (const std::exception& E) {
    std::cerr << OneLine(E.what()) << '\n';
    return 1;
  }
  std::optional<TOptions> Options;
  std::vector<TJob> Jobs;
  try {
    Options = ParseArguments(argc, argv);
    if (!Options) return 0;
    Jobs = PlanJobs(*Options);
    if (!Options->OutputDir.empty() && std::filesystem::exists(Options->OutputDir) &&
        !std::filesystem::is_directory(Options->OutputDir))
      throw TUsageError{"the output folder '" + Options->OutputDir + "' is not a folder"};
  } catch (const TUsageError& E) {
    std::cerr << OneLine(E.Message) << '\n' << Synopsis << "Try 'pix32-resize --help' for more.\n";
    return 2;
  }
  // A batch's folder is made, with its parents, once the command line has proved good.
  if (std::error_code Error; !Options->OutputDir.empty() &&
                             !std::filesystem::create_directories(Options->OutputDir, Error) && Error) {
    std::cerr << OneLine("cannot make the output folder '" + Options->OutputDir + "': " + Error.message()) << '\n';
    return 1;
  }
  const TOptions& O = *Options;
  const bool Batch = !O.OutputDir.empty();
  TBatchReporter Reporter(stderr, Jobs.size(), Batch && !O.Quiet && IsTerminal(stderr));
  const auto Say = [&](const std::string& Line) { Reporter.Message(OneLine(Line)); };
  // A single picture takes the threads inside the resample (outputs of 1 Mpixel and more);
  // a batch of several takes one file per thread.
  if (Jobs.size() == 1) pix32::SetResampleThreads(static_cast<int32_t>(std::min<unsigned>(O.Jobs, 1024)));
  const size_t Failures = RunBatch(Jobs.size(), Batch ? O.Jobs : 1, [&](size_t I) {
    bool Ok = false;
    try {
      RunJob(O, Jobs[I], Say);
      Ok = true;
    } catch (const TFileError& E) {
      Say(E.Message);
    } catch (const TUsageError& E) {
      Say(E.Message);
    } catch (const std::exception& E) {
      Say((Jobs[I].Input == "-" ? std::string("standard input") : "'" + Jobs[I].Input + "'") + ": " + E.what());
    }
    Reporter.FileDone();
    return Ok;
  });
  if (Failures > 0 && Batch)
    Say(std::to_string(Failures) + " of " + std::to_string(Jobs.size()) + " files failed; the others were written");
  return Failures > 0 ? 1 : 0;
}
