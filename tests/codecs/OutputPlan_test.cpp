// A batch's plan refused before anything is written: outputs that would meet in one file
// and outputs that are inputs, each issue naming both files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OutputPlan.h"

namespace {

using namespace pix32tool;
namespace fs = std::filesystem;

// Runs a table of plans through CheckOutputPlan against a real folder tree, since the link cases
// depend on what the file system says about two paths, not on their spelling.
TEST(OutputPlan, LostAndOverwrittenFilesAreFoundBeforeWriting) {
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path Root = fs::temp_directory_path() / ("pix32-plan-" + std::to_string(::getpid()));
  // Leftovers under a reused process id would make the link calls below throw, as they refuse an
  // existing name.
  fs::remove_all(Root);
  fs::create_directories(Root / "d");
  fs::create_directories(Root / "out");
  for (const char* Name : {"a.png", "a.jpg", "b.JPG", "b.jpg"}) std::ofstream(Root / "d" / Name) << Name;
  // Two directory entries for one file: neither path resolves to the other, so comparing resolved
  // paths can't show that they are the same.
  fs::create_hard_link(Root / "d" / "a.png", Root / "d" / "also-a.png");
  fs::create_directory_symlink(Root / "out", Root / "out-link");
  const auto P = [&](const char* Rel) { return (Root / Rel).string(); };
  const auto Q = [&](const char* Rel) { return "'" + P(Rel) + "'"; };
  // The case rule is passed in, so the expected issues don't hang on how the host's own temporary
  // folder treats case.
  const auto CaseBlind = [](const std::string&) { return true; };
  const auto CaseKept = [](const std::string&) { return false; };

  struct TCase {
    const char* Name;
    std::vector<TPlannedFile> Files;
    TFolderCaseRule Rule;
    // Exact messages in order; an empty list means the plan is accepted.
    std::vector<std::string> Issues;
  };
  // Nothing is ever created in out, so clashes there are between files that don't exist yet. A
  // clash is reported under the later job's spelling: out/b.png then out/B.png gives out/B.png.
  const TCase Cases[] = {
      {"empty output name", {{P("d/a.png"), ""}}, CaseKept, {"the output name for " + Q("d/a.png") + " is empty"}},
      {"two inputs, one output",
       {{P("d/a.jpg"), P("out/a.png")}, {P("d/a.png"), P("out/a.png")}},
       CaseKept,
       {Q("d/a.jpg") + " and " + Q("d/a.png") + " would both be written to " + Q("out/a.png")}},
      {"names apart by case in a folder that ignores it",
       {{P("d/b.JPG"), P("out/b.png")}, {P("d/b.jpg"), P("out/B.png")}},
       CaseBlind,
       {Q("d/b.JPG") + " and " + Q("d/b.jpg") + " would both be written to " + Q("out/B.png")}},
      {"names apart by case in a folder that keeps it",
       {{P("d/b.JPG"), P("out/b.png")}, {P("d/b.jpg"), P("out/B.png")}},
       CaseKept,
       {}},
      {"one folder under two names",
       {{P("d/a.jpg"), P("out/a.png")}, {P("d/a.png"), P("out-link/a.png")}},
       CaseKept,
       {Q("d/a.jpg") + " and " + Q("d/a.png") + " would both be written to " + Q("out-link/a.png")}},
      {"one existing file under two names",
       {{P("d/b.jpg"), P("d/a.png")}, {P("d/b.JPG"), P("d/also-a.png")}},
       CaseKept,
       {Q("d/b.jpg") + " and " + Q("d/b.JPG") + " would both be written to " + Q("d/also-a.png")}},
      {"an output that is a link to an input",
       {{P("d/a.png"), P("d/also-a.png")}},
       CaseKept,
       {Q("d/also-a.png") + ", the output of " + Q("d/a.png") + ", is that input itself"}},
      {"an output over its own input",
       {{P("d/a.png"), P("d/a.png")}},
       CaseKept,
       {Q("d/a.png") + ", the output of " + Q("d/a.png") + ", is that input itself"}},
      {"an output over another job's input",
       {{P("d/a.jpg"), P("d/a.png")}, {P("d/a.png"), P("out/a.png")}},
       CaseKept,
       {Q("d/a.png") + ", the output of " + Q("d/a.jpg") + ", is the input " + Q("d/a.png")}},
      {"a sound batch", {{P("d/a.jpg"), P("out/a.jpg")}, {P("d/a.png"), P("out/a.png")}}, CaseBlind, {}},
      {"standard input and output", {{"-", "-"}}, CaseKept, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Got;
    for (const TPlanIssue& I : CheckOutputPlan(C.Files, C.Rule)) Got.push_back(I.Message);
    // EXPECT rather than ASSERT lets the remaining cases run and the cleanup below be reached
    // after a mismatch.
    EXPECT_EQ(Got, C.Issues);
  }
  fs::remove_all(Root);
}

}  // namespace
