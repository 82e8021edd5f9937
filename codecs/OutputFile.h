// The way a tool's result reaches its file: whole or not at all, and nothing left behind.
//
// A new or regular destination is written to an unnamed file in the destination's folder
// (O_TMPFILE) and linked into place by Commit, so that the destination is either left as it
// was or replaced whole, and a process killed meanwhile leaves no file anywhere. Where the
// folder's filesystem has no unnamed files, a hidden ".NAME.XXXXXX" beside the destination
// takes its place; SIGINT, SIGTERM and SIGHUP remove it before the process ends (SIGKILL
// cannot be caught: such a file may then stay). SIGXFSZ is ignored, so that a file-size
// limit is a write error ("File too large") like a full disk.
//
// An existing destination that is not a regular file (a character or block device, a FIFO,
// a link to one) is written through and never replaced. A regular destination keeps its
// permission bits (and its owner and group where the process may set them); one the user
// may not write is refused as it is. A replaced file that had other hard links is cut from
// them: the other names keep the old contents.
//
// Every failure is a TOutputError whose message names the destination and the system's
// reason ("cannot write out.bmp: No space left on device").
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pix32out {

class TOutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TOutputFile {
 public:
  // Checks the destination and opens the file the bytes go to; nothing is visible at Path
  // until Commit (except for a destination written through).
  explicit TOutputFile(std::string Path);
  // Without Commit: the bytes are discarded and the destination stays as it was.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Appends Count bytes. Small pieces are gathered in a buffer of BufferBytes.
  void Write(const void* Data, size_t Count);
  // Writes what is buffered, waits until the file's data is on the disk (fdatasync) and puts
  // the file in place. Called once.
  void Commit();

  const std::string& Path() const { return FPath; }
  // True when the destination is a device or FIFO written in place.
  bool WritesThrough() const { return FThrough; }
  // True when the bytes go to a named temporary file (no unnamed files in the folder).
  bool UsesNamedTemp() const { return !FTempName.empty(); }

  static constexpr size_t BufferBytes = size_t{1} << 20;

  // Whether unnamed files are tried at all (the default). Off, every destination gets the
  // named temporary file, as on a filesystem without O_TMPFILE; tests use it.
  static void SetUnnamedFilesAllowed(bool Value);

 private:
  void Flush();
  void WriteAll(const uint8_t* Data, size_t Count);
  [[noreturn]] void Fail(const std::string& What, int Error) const;
  void OpenTemp(const std::string& Dir, const std::string& Name, unsigned Mode);
  void LinkIntoPlace();

  std::string FPath;      // as given, for messages
  std::string FTarget;    // the file to replace: Path with its symbolic links followed
  std::string FTempName;  // the named temporary file, if any
  int FFd = -1;
  int FSlot = -1;  // the signal handler's entry for the named file in use, if any
  bool FThrough = false;
  bool FReplacing = false;  // a regular file exists at FTarget
  bool FCommitted = false;
  std::vector<uint8_t> FBuffer;
};

}  // namespace pix32out
