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
#include <functional>
#include <memory>
#include <new>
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

// A file as messages name it.
std::string Shown(const std::string& Input) { return Input == "-" ? std::string("standard input") : "'" + Input + "'"; }

// One line of standard error: the message with its line breaks folded.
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
  TPlan Plan;
  try {
    Options = ParseArguments(argc, argv);
    if (!Options) return 0;
    if (!Options->OutputDir.empty() && std::filesystem::exists(Options->OutputDir) &&
        !std::filesystem::is_directory(Options->OutputDir))
      throw TUsageError{"the output folder '" + Options->OutputDir + "' is a file, not a folder"};
    Plan = PlanJobs(*Options);
  } catch (const TUsageError& E) {
    std::cerr << OneLine(E.Message) << '\n' << Synopsis << "Try 'pix32-resize --help' for more.\n";
    return 2;
  }
  // A batch's folder is made, with its parents, once the command line has proved good.
  if (std::error_code Error;
      !Options->OutputDir.empty() && !std::filesystem::create_directories(Options->OutputDir, Error) && Error) {
    std::cerr << OneLine("cannot make the output folder '" + Options->OutputDir + "': " + Error.message()) << '\n';
    return 1;
  }
  const TOptions& O = *Options;
  const std::vector<TJob>& Jobs = Plan.Jobs;
  const bool Batch = !O.OutputDir.empty();
  TBatchReporter Reporter(stderr, Jobs.size(), Batch && !O.Quiet && IsTerminal(stderr));
  const auto Say = [&](const std::string& Line) { Reporter.Message(OneLine(Line)); };
  // A single picture takes the threads inside the resample (outputs of 1 Mpixel and more);
  // a batch of several takes one file per thread.
  if (Jobs.size() == 1) pix32::SetResampleThreads(static_cast<int32_t>(std::min<unsigned>(O.Jobs, MaxJobs)));
  // Each step of a job reports its own failure in one line.
  const auto Step = [&](size_t I, const std::function<void()>& Do) {
    try {
      Do();
      return true;
    } catch (const TFileError& E) {
      Say(E.Message);
    } catch (const TUsageError& E) {
      Say(E.Message);
    } catch (const std::bad_alloc&) {
      Say("cannot resize " + Shown(Jobs[I].Input) + ": memory ran out");
    } catch (const std::exception& E) {
      Say(Shown(Jobs[I].Input) + ": " + E.what());
    }
    return false;
  };
  size_t Failures = 0;
  if (Plan.ReadInputsFirst) {
    // Outputs replace inputs: every input is read before the first output is written.
    std::vector<std::unique_ptr<TLoadedJob>> Loaded(Jobs.size());
    Failures = RunBatch(Jobs.size(), Batch ? O.Jobs : 1, [&](size_t I) {
      const bool Ok = Step(I, [&] { Loaded[I] = LoadJob(O, Jobs[I], Say); });
      if (!Ok) Reporter.FileDone();
      return Ok;
    });
    Failures += RunBatch(Jobs.size(), Batch ? O.Jobs : 1, [&](size_t I) {
      if (!Loaded[I]) return true;  // counted already
      const bool Ok = Step(I, [&] { FinishJob(O, Jobs[I], *Loaded[I], Say); });
      Loaded[I].reset();
      Reporter.FileDone();
      return Ok;
    });
  } else {
    Failures = RunBatch(Jobs.size(), Batch ? O.Jobs : 1, [&](size_t I) {
      const bool Ok = Step(I, [&] { RunJob(O, Jobs[I], Say); });
      Reporter.FileDone();
      return Ok;
    });
  }
  if (Failures > 0 && Batch)
    Say(Failures == Jobs.size() ? "none of the " + std::to_string(Jobs.size()) + " files was written"
                                : std::to_string(Failures) + " of " + std::to_string(Jobs.size()) +
                                      " files failed; the others were written");
  return Failures > 0 ? 1 : 0;
}
