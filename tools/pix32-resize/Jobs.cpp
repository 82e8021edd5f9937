/*
 * Decides for each input where its result goes, and refuses names that cannot work. PlanJobs
 * builds the job list and, beside it, a list of input and output names, which CheckOutputPlan
 * judges as a whole. In a batch the output names come from ExpandName. An issue found there ends
 * the run, or with --overwrite may only set ReadInputsFirst.
 */
#include "Jobs.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "OutputPlan.h"

namespace pix32tool {

namespace {

std::string Stem(const std::string& Input) {
  if (Input == "-") return "stdin";
  const std::filesystem::path P(Input);
  return P.stem().string();
}

}  // namespace

std::string ExpandName(const std::string& Pattern, const std::string& Input, const std::string& Ext,
                       const std::string& W, const std::string& H) {
  const std::map<std::string, std::string> Fields = {{"stem", Stem(Input)}, {"ext", Ext}, {"w", W}, {"h", H}};
  std::string Out;
  for (size_t I = 0; I < Pattern.size(); ++I) {
    if (Pattern[I] != '{') {
      Out += Pattern[I];
      continue;
    }
    const size_t End = Pattern.find('}', I);
    // A '{' with no '}' after it ends in the same error as an unknown field.
    const auto Field = End == std::string::npos ? Fields.end() : Fields.find(Pattern.substr(I + 1, End - I - 1));
    if (Field == Fields.end())
      throw TUsageError{"unknown field in --name '" + Pattern + "'; the fields are {stem}, {ext}, {w} and {h}"};
    Out += Field->second;
    I = End;
  }
  return Out;
}

bool HasExtension(const std::string& Path) {
  const std::string Base = std::filesystem::path(Path).filename().string();
  const size_t Dot = Base.find_last_of('.');
  return Dot != std::string::npos && Dot != 0;
}

TPlan PlanJobs(const TOptions& O) {
  const auto CheckFormat = [&](const std::string& Name) {
    // With --format the extension does not matter, and standard output or a bare name has none to
    // judge.
    if (O.Format || Name == "-" || !HasExtension(Name)) return;
    const std::optional<TImageFormat> Format = FormatFromExtension(Name);
    if (!Format)
      throw TUsageError{"cannot tell the format of '" + Name + "' from its extension: the supported ones are " +
                        SupportedFormats() + " (or give --format)"};
    if (!IsWritable(*Format)) throw TUsageError{"cannot write '" + Name + "': " + ReadOnlyRefusal(*Format)};
  };
  TPlan Plan;
  std::vector<TPlannedFile> Files;
  if (O.OutputDir.empty()) {
    // ParseArguments lets exactly two files through when OutputDir is empty; the indexes here rely
    // on it.
    CheckFormat(O.Files[1]);
    Plan.Jobs.push_back({O.Files[0], O.Files[1]});
    Files.push_back({O.Files[0], O.Files[1]});
  } else {
    for (const std::string& In : O.Files) {
      // {ext} is the output's format: --format, else the input's own as it will be read.
      std::optional<TImageFormat> Format = O.Format;
      if (!Format && In != "-") Format = FormatOfFile(In);
      const std::string Ext = Format ? FormatExtension(WritableFormatFor(*Format)) : "?";
      // The result's size is not known yet, so '?' holds its place: with Ext png,
      // {stem}_{w}x{h}.{ext} turns a.png into a_?x?.png.
      const std::string Probe = ExpandName(O.NamePattern, In, Ext, "?", "?");
      if (Probe.find('/') != std::string::npos) throw TUsageError{"--name must give a file name, not a path"};
      // The pattern may name its own extension.
      if (O.NamePattern.find("{ext}") == std::string::npos) CheckFormat(Probe);
      Plan.Jobs.push_back({In, ""});
      Files.push_back({In, (std::filesystem::path(O.OutputDir) / Probe).string()});
    }
  }
  for (const TPlanIssue& Issue : CheckOutputPlan(Files)) {
    // An empty name leaves nothing to write to, so --overwrite does not excuse it.
    if (Issue.Kind == piEmptyName) throw TUsageError{Issue.Message};
    if (!O.Overwrite) throw TUsageError{Issue.Message + "; --overwrite writes it all the same"};
    if (Issue.Kind == piOverInput) Plan.ReadInputsFirst = true;
  }
  return Plan;
}

}  // namespace pix32tool
