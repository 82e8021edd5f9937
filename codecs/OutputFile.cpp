#include "OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

namespace pix32out {

namespace {

// Named temporary files in use, for the signal handler. A slot's name is written before its
// flag is set and the flag cleared before the name is reused, so the handler only reads
// whole names.
constexpr int SlotCount = 16;
char GSlotNames[SlotCount][PATH_MAX];
std::atomic<bool> GSlotUsed[SlotCount];
std::mutex GSlotLock;  // between threads taking and giving back slots; never in the handler

std::atomic<bool> GUnnamedFilesAllowed{true};

constexpr int CleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Threads inside a TSignalsHeld section. A signal sent to the process goes to a thread that
// does not block it, so the handler may run in another thread while one is between making a
// name and registering it (or renaming it away): it waits for those sections to end.
std::atomic<int> GHeldSections{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RemoveTempFilesAndDie(int Signal) {
  while (GHeldSections.load(std::memory_order_acquire) > 0) {
    const timespec Pause{0, 1000000};
    ::nanosleep(&Pause, nullptr);
  }
  for (int I = 0; I < SlotCount; ++I)
    if (GSlotUsed[I].load(std::memory_order_acquire)) ::unlink(GSlotNames[I]);
  // The default action then ends the process as the signal would have.
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);
}

// Installs the handler on each signal whose action is still the default one: a signal the
// process ignores (nohup) stays ignored, and a handler of the program's own is kept.
void InstallHandlerOnce() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    for (int S : CleanedSignals) {
      struct sigaction Old {};
      if (::sigaction(S, nullptr, &Old) != 0 || Old.sa_handler != SIG_DFL || (Old.sa_flags & SA_SIGINFO)) continue;
      struct sigaction New {};
      New.sa_handler = RemoveTempFilesAndDie;
      sigemptyset(&New.sa_mask);
      for (int T : CleanedSignals) sigaddset(&New.sa_mask, T);
      ::sigaction(S, &New, nullptr);
    }
  });
}

// Past a file-size limit a write then fails with EFBIG, which the output reports and cleans
// up like any other write error, instead of SIGXFSZ ending the process without a word. A
// handler of the program's own is kept.
void IgnoreFileSizeSignalOnce() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    struct sigaction Old {};
    if (::sigaction(SIGXFSZ, nullptr, &Old) == 0 && Old.sa_handler == SIG_DFL && !(Old.sa_flags & SA_SIGINFO))
      ::signal(SIGXFSZ, SIG_IGN);
  });
}

// The cleaned signals held back from this thread for the lifetime of the object, and the
// handler kept waiting in any other thread, so that a temporary name is never made or
// renamed without being known to the handler. The handler is installed first: a signal
// that other threads do not block would otherwise end the process by its default action
// while this thread holds a name the handler has not heard of.
class TSignalsHeld {
 public:
  TSignalsHeld() {
    InstallHandlerOnce();
    sigset_t Set;
    sigemptyset(&Set);
    for (int S : CleanedSignals) sigaddset(&Set, S);
    ::pthread_sigmask(SIG_BLOCK, &Set, &FOld);
    GHeldSections.fetch_add(1, std::memory_order_acq_rel);
  }
  ~TSignalsHeld() {
    GHeldSections.fetch_sub(1, std::memory_order_acq_rel);
    ::pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t FOld;
};

int TakeSlot(const std::string& Name) {
  if (Name.size() >= PATH_MAX) return -1;
  InstallHandlerOnce();
  std::lock_guard<std::mutex> Guard(GSlotLock);
  for (int I = 0; I < SlotCount; ++I) {
    if (GSlotUsed[I].load(std::memory_order_relaxed)) continue;
    std::memcpy(GSlotNames[I], Name.c_str(), Name.size() + 1);
    GSlotUsed[I].store(true, std::memory_order_release);
    return I;
  }
  return -1;
}

void GiveBackSlot(int& Slot) {
  if (Slot < 0) return;
  GSlotUsed[Slot].store(false, std::memory_order_release);
  Slot = -1;
}

// ".NAME.XXXXXX" in Dir with six random letters; mkstemp's pattern.
std::string HiddenPattern(const std::string& Dir, const std::string& Name) {
  return (std::filesystem::path(Dir) / ("." + Name + ".XXXXXX")).string();
}

std::string HiddenRandomName(const std::string& Dir, const std::string& Name) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 Random{std::random_device{}()};
  std::string Text = HiddenPattern(Dir, Name);
  for (size_t I = Text.size() - 6; I < Text.size(); ++I) Text[I] = Letters[Random() % (sizeof Letters - 1)];
  return Text;
}

unsigned UsualMode() {
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return 0666 & ~Mask;
}

// O_TMPFILE needs a link from the descriptor to a name; /proc/self/fd gives one without
// special privileges.
bool LinkDescriptor(int Fd, const std::string& To) {
  if (::linkat(Fd, "", AT_FDCWD, To.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT && errno != EPERM && errno != EACCES) return false;
  const std::string Proc = "/proc/self/fd/" + std::to_string(Fd);
  return ::linkat(AT_FDCWD, Proc.c_str(), AT_FDCWD, To.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

TOutputFile::TOutputFile(std::string Path) : FPath(std::move(Path)), FTarget(FPath) {
  namespace fs = std::filesystem;
  IgnoreFileSizeSignalOnce();
  if (FPath.empty()) Fail("cannot write", ENOENT);
  struct stat Info {};
  if (::stat(FPath.c_str(), &Info) == 0) {
    if (S_ISDIR(Info.st_mode)) Fail("cannot write", EISDIR);
    if (!S_ISREG(Info.st_mode)) {
      // A device or FIFO is the reader's, not ours to replace: the bytes go through it.
      FFd = ::open(FPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (FFd < 0) Fail("cannot write", errno);
      FThrough = true;
      FBuffer.reserve(BufferBytes);
      return;
    }
    if (::faccessat(AT_FDCWD, FPath.c_str(), W_OK, AT_EACCESS) != 0) Fail("cannot write", errno);
    std::error_code Error;
    const fs::path Real = fs::canonical(FPath, Error);
    if (!Error) FTarget = Real.string();
    FReplacing = true;
  } else if (errno != ENOENT) {
    Fail("cannot write", errno);
  }
  const fs::path Target(FTarget);
  const std::string Dir = Target.has_parent_path() ? Target.parent_path().string() : std::string(".");
  const std::string Name = Target.filename().string();
  if (Name.empty()) Fail("cannot write", EISDIR);
  OpenTemp(Dir, Name, UsualMode());
  if (FReplacing) {
    // The new file takes the old one's owner, group and permission bits; an owner the
    // process may not give is left as the process's own. The bits go last, since a change
    // of owner clears set-user-ID.
    if (::fchown(FFd, Info.st_uid, Info.st_gid) != 0) (void)::fchown(FFd, static_cast<uid_t>(-1), Info.st_gid);
    (void)::fchmod(FFd, Info.st_mode & 07777);
  }
  FBuffer.reserve(BufferBytes);
}

void TOutputFile::SetUnnamedFilesAllowed(bool Value) { GUnnamedFilesAllowed.store(Value); }

void TOutputFile::OpenTemp(const std::string& Dir, const std::string& Name, unsigned Mode) {
  if (GUnnamedFilesAllowed.load()) {
    FFd = ::open(Dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, Mode);
    // Without a way to link the descriptor later, the unnamed file is of no use.
    if (FFd >= 0 && ::access("/proc/self/fd", X_OK) == 0) return;
    if (FFd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      Fail("cannot create a file beside", errno);
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }
  TSignalsHeld Held;
  std::string Temp = HiddenPattern(Dir, Name);
  FFd = ::mkostemp(Temp.data(), O_CLOEXEC);
  if (FFd < 0) Fail("cannot create a file beside", errno);
  FTempName = Temp;
  FSlot = TakeSlot(FTempName);
  (void)::fchmod(FFd, Mode);  // mkstemp makes the file private
}

TOutputFile::~TOutputFile() {
  if (FFd >= 0) ::close(FFd);
  if (!FCommitted && !FTempName.empty()) {
    TSignalsHeld Held;
    ::unlink(FTempName.c_str());
    GiveBackSlot(FSlot);
  }
}

void TOutputFile::Fail(const std::string& What, int Error) const {
  throw TOutputError(What + " " + FPath + ": " + std::strerror(Error));
}

void TOutputFile::WriteAll(const uint8_t* Data, size_t Count) {
  while (Count > 0) {
    const ssize_t N = ::write(FFd, Data, Count);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Fail("cannot write", errno);
    if (N == 0) Fail("cannot write", EIO);
    Data += N;
    Count -= static_cast<size_t>(N);
  }
}

void TOutputFile::Flush() {
  WriteAll(FBuffer.data(), FBuffer.size());
  FBuffer.clear();
}

void TOutputFile::Write(const void* Data, size_t Count) {
  if (FCommitted) throw std::logic_error("TOutputFile::Write after Commit");
  const auto* P = static_cast<const uint8_t*>(Data);
  if (FBuffer.size() + Count <= BufferBytes) {
    FBuffer.insert(FBuffer.end(), P, P + Count);
    return;
  }
  Flush();
  if (Count >= BufferBytes)
    WriteAll(P, Count);
  else
    FBuffer.assign(P, P + Count);
}

void TOutputFile::LinkIntoPlace() {
  const std::filesystem::path Target(FTarget);
  const std::string Dir = Target.has_parent_path() ? Target.parent_path().string() : std::string(".");
  const std::string Name = Target.filename().string();
  TSignalsHeld Held;
  if (!FTempName.empty()) {
    if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) Fail("cannot write", errno);
    GiveBackSlot(FSlot);
    return;
  }
  // A new destination is linked straight in; an existing one is replaced by a rename from
  // a name that lives only for the two calls, with the cleaned signals held back.
  if (!FReplacing) {
    if (LinkDescriptor(FFd, FTarget)) return;
    if (errno != EEXIST) Fail("cannot write", errno);
  }
  for (int Attempt = 0;; ++Attempt) {
    std::string Temp = HiddenRandomName(Dir, Name);
    if (!LinkDescriptor(FFd, Temp)) {
      if (errno == EEXIST && Attempt < 100) continue;
      Fail("cannot write", errno);
    }
    FTempName = std::move(Temp);
    FSlot = TakeSlot(FTempName);
    break;
  }
  if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) {
    const int Error = errno;
    ::unlink(FTempName.c_str());
    GiveBackSlot(FSlot);
    FTempName.clear();
    Fail("cannot write", Error);
  }
  GiveBackSlot(FSlot);
}

void TOutputFile::Commit() {
  if (FCommitted) throw std::logic_error("TOutputFile::Commit twice");
  Flush();
  // The bytes reach the disk before the name points at them: after a crash the destination
  // is the old file or the whole new one, never a new name over missing data. A file
  // system that cannot sync (EINVAL) is taken as it is.
  if (!FThrough && ::fdatasync(FFd) != 0 && errno != EINVAL && errno != EROFS) Fail("cannot write", errno);
  if (!FThrough) LinkIntoPlace();
  FCommitted = true;
  const int Fd = FFd;
  FFd = -1;
  if (::close(Fd) != 0 && FThrough) Fail("cannot write", errno);
}

}  // namespace pix32out
