// The jobs of a run: one for each input, with where its result goes.
#pragma once

#include <string>
#include <vector>

#include "Options.h"

namespace pix32tool {

// One file of the run: where it comes from and where it goes.
struct TJob {
  std::string Input, Output;  // as the user typed them; Output empty: from NamePattern
};

// NamePattern with its fields filled in; Ext, W and H as given.
std::string ExpandName(const std::string& Pattern, const std::string& Input, const std::string& Ext,
                       const std::string& W, const std::string& H);

// True when the last component of Path has an extension (x.gif, not x or .profile).
bool HasExtension(const std::string& Path);

struct TPlan {
  std::vector<TJob> Jobs;
  // With --overwrite, an output replaces an input: every input is read before any output
  // is written.
  bool ReadInputsFirst = false;
};

// The jobs of the run, their outputs checked before anything is read or written: an empty
// output name, outputs that meet in one file and outputs over inputs (CheckOutputPlan) are
// usage errors, the last two unless --overwrite.
TPlan PlanJobs(const TOptions& O);

}  // namespace pix32tool
