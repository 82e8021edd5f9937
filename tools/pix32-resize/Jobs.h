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

// The jobs of the run; a batch whose names would collide is a usage error.
std::vector<TJob> PlanJobs(const TOptions& O);

}  // namespace pix32tool
