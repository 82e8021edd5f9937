#include "Jobs.h"

#include <filesystem>
#include <map>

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

std::vector<TJob> PlanJobs(const TOptions& O) {
  const auto CheckFormat = [&](const std::string& Name) {
    if (!O.Format && Name != "-" && HasExtension(Name) && !FormatFromExtension(Name))
      throw TUsageError{"cannot tell the format of '" + Name + "' from its extension: the supported ones are " +
                        SupportedFormats() + " (or give --format)"};
  };
  if (O.OutputDir.empty()) {
    CheckFormat(O.Files[1]);
    return {{O.Files[0], O.Files[1]}};
  }
  std::vector<TJob> Jobs;
  std::map<std::string, std::string> Seen;  // name with unknown sizes -> input
  for (const std::string& In : O.Files) {
    const std::string Ext = std::filesystem::path(In).extension().string();
    const std::string Probe = ExpandName(O.NamePattern, In, Ext, "?", "?");
    if (Probe.find('/') != std::string::npos) throw TUsageError{"--name must give a file name, not a path"};
    // The pattern may name its own extension; {ext} is the output format's.
    if (O.NamePattern.find("{ext}") == std::string::npos) CheckFormat(Probe);
    const auto [It, Fresh] = Seen.emplace(Probe, In);
    if (!Fresh) throw TUsageError{"inputs '" + It->second + "' and '" + In + "' would both be written as '" + Probe + "'"};
    Jobs.push_back({In, ""});
  }
  return Jobs;
}

}  // namespace pix32tool
