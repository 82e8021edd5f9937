/*
 * Goes over a batch twice before a byte is written. The first pass records the device and inode of
 * the inputs that exist; the second takes the outputs in order and tests each against earlier
 * outputs, by folded path and then by inode, and against the recorded inputs. Conflicts come back
 * as a list, so the caller decides what to do with them.
 */
#include "OutputPlan.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

namespace pix32tool {

namespace {

namespace fs = std::filesystem;

using TFileId = std::pair<dev_t, ino_t>;

constexpr long NtfsMagic = 0x5346544e;  // "NTFS", of both Linux drivers

// Identity on disk. stat follows symbolic links, so a link and its target compare equal; an empty
// path, "-" or a file that cannot be stat'ed has no identity.
std::optional<TFileId> IdOf(const std::string& Path) {
  struct stat S {};
  if (Path.empty() || Path == "-" || ::stat(Path.c_str(), &S) != 0) return std::nullopt;
  return TFileId{S.st_dev, S.st_ino};
}

std::string Quoted(const std::string& Path) { return "'" + Path + "'"; }

// The output's name as the folder sees it: the folder with its links followed, the name
// folded where the folder ignores case.
std::string NameKey(const std::string& Output, const TFolderCaseRule& IgnoresCase) {
  const fs::path Path(Output);
  std::error_code Error;
  // weakly_canonical also accepts folders that do not exist yet, so outputs into a folder still to
  // be created can be compared. The last name is not resolved here; the inode test covers links.
  fs::path Folder = fs::weakly_canonical(Path.has_parent_path() ? Path.parent_path() : fs::path("."), Error);
  if (Error) Folder = fs::absolute(Path.parent_path(), Error);
  std::string Name = Path.filename().string();
  // With such a folder "out/A.PNG" and "out/a.png" both get a key ending in "out/a.png".
  if (IgnoresCase(Folder.string()))
    for (char& C : Name) C = char(std::tolower(static_cast<unsigned char>(C)));
  return (Folder / Name).string();
}

}  // namespace

bool FolderIgnoresCase(const std::string& Dir) {
  struct statfs Fs {};
  if (::statfs(Dir.c_str(), &Fs) == 0 &&
      (Fs.f_type == MSDOS_SUPER_MAGIC || Fs.f_type == EXFAT_SUPER_MAGIC || Fs.f_type == NtfsMagic))
    return true;
  const int Fd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened counts as telling case apart.
  if (Fd < 0) return false;
  long Flags = 0;
  const bool Folded = ::ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0 && (Flags & FS_CASEFOLD_FL) != 0;
  ::close(Fd);
  return Folded;
}

std::vector<TPlanIssue> CheckOutputPlan(const std::vector<TPlannedFile>& Files, const TFolderCaseRule& IgnoresCase) {
  std::vector<TPlanIssue> Issues;
  std::map<TFileId, size_t> Inputs;
  // emplace keeps the first index, so an input listed twice is reported by its first place.
  for (size_t I = 0; I < Files.size(); ++I)
    if (const auto Id = IdOf(Files[I].Input)) Inputs.emplace(*Id, I);
  std::map<std::string, size_t> Names;
  std::map<TFileId, size_t> Existing;
  for (size_t I = 0; I < Files.size(); ++I) {
    const TPlannedFile& F = Files[I];
    if (F.Output.empty()) {
      Issues.push_back({piEmptyName, I, I, "the output name for " + Quoted(F.Input) + " is empty"});
      continue;
    }
    if (F.Output == "-") continue;
    struct stat S {};
    const bool Exists = ::stat(F.Output.c_str(), &S) == 0;
    if (Exists && !S_ISREG(S.st_mode)) continue;  // a device or FIFO, written through
    const auto Id = Exists ? std::optional<TFileId>(TFileId{S.st_dev, S.st_ino}) : std::nullopt;
    std::optional<size_t> Other;
    // The first file keeps the name: three files with one output give the pairs (0, 1) and (0, 2).
    if (const auto [It, Fresh] = Names.emplace(NameKey(F.Output, IgnoresCase), I); !Fresh) Other = It->second;
    // Tried only when the names differ, so that one clash gives one issue; it finds hard links and
    // symbolic links to the same file.
    if (Id && !Other)
      if (const auto [It, Fresh] = Existing.emplace(*Id, I); !Fresh) Other = It->second;
    if (Other)
      Issues.push_back(
          {piSameOutput, *Other, I,
           Quoted(Files[*Other].Input) + " and " + Quoted(F.Input) + " would both be written to " + Quoted(F.Output)});
    // Independent of the test above: one file can raise both issues.
    if (const auto It = Id ? Inputs.find(*Id) : Inputs.end(); It != Inputs.end())
      Issues.push_back({piOverInput, I, It->second,
                        It->second == I
                            ? Quoted(F.Output) + ", the output of " + Quoted(F.Input) + ", is that input itself"
                            : Quoted(F.Output) + ", the output of " + Quoted(F.Input) + ", is the input " +
                                  Quoted(Files[It->second].Input)});
  }
  return Issues;
}

}  // namespace pix32tool
