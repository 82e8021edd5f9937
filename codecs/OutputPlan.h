// A run's outputs checked before anything is written: no output may be lost to another
// (two inputs mapping to one file, letter case aside where the folder ignores it, or one
// file under two names) and no output may be written over an input (the same device and
// inode). The command-line tool plans its batch with it, and so may any other front end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pix32tool {

struct TPlannedFile {
  std::string Input, Output;  // as the user gave them; "-" is standard input or output
};

enum TPlanIssueKind : unsigned char {
  piEmptyName,   // Output is empty
  piSameOutput,  // Files[First] and Files[Second] go to one file
  piOverInput,   // Files[First]'s output is the input of Files[Second] (maybe itself)
};

struct TPlanIssue {
  TPlanIssueKind Kind;
  size_t First = 0, Second = 0;
  // One sentence naming both files: "'a.jpg' and 'a.png' would both be written to 'out/a.png'".
  std::string Message;
};

// Whether names in the folder Dir match whatever their letter case: a casefolded folder, or
// a FAT, exFAT or NTFS filesystem.
bool FolderIgnoresCase(const std::string& Dir);
using TFolderCaseRule = std::function<bool(const std::string& Dir)>;

// Every issue of the plan, in the order of its files. Outputs that are standard output or an
// existing device or FIFO (written through, never replaced) are not compared.
std::vector<TPlanIssue> CheckOutputPlan(const std::vector<TPlannedFile>& Files,
                                        const TFolderCaseRule& IgnoresCase = FolderIgnoresCase);

}  // namespace pix32tool
