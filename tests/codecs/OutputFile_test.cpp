// The output file of the tools: whole or nothing, nothing left behind, special files kept.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OutputFile.h"

namespace {

namespace fs = std::filesystem;
using pix32out::TOutputError;
using pix32out::TOutputFile;

std::string ReadFile(const fs::path& Path) {
  std::ifstream F(Path, std::ios::binary);
  std::ostringstream S;
  S << F.rdbuf();
  return S.str();
}

void WriteFile(const fs::path& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

std::string ErrorOf(const std::function<void()>& Work) {
  try {
    Work();
  } catch (const TOutputError& E) {
    return E.what();
  }
  return "";
}

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = fs::temp_directory_path() / ("pix32-output-" + std::to_string(::getpid())) / Info->name();
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override {
    if (!Mounted.empty()) ::umount2(Mounted.c_str(), MNT_DETACH);
    fs::remove_all(Dir.parent_path());
  }
  std::string At(const std::string& Name) const { return (Dir / Name).string(); }
  std::vector<std::string> Listing() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  static unsigned ModeOf(const std::string& Path) {
    struct stat S {};
    ::stat(Path.c_str(), &S);
    return S.st_mode & 07777;
  }

  fs::path Dir;
  std::string Mounted;
};

// For both kinds of temporary file: nothing is visible before Commit, the destination is
// whole after it, and an abandoned file leaves no trace.
TEST_F(OutputFile, NewAndReplacedDestinations) {
  const mode_t Mask = ::umask(022);
  for (bool Named : {false, true}) {
    SCOPED_TRACE(Named ? "named temporary file" : "unnamed temporary file");
    TOutputFile::SetUnnamedFilesAllowed(!Named);
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    {
      TOutputFile Out(At("new.bmp"));
      EXPECT_EQ(Out.UsesNamedTemp(), Named);
      Out.Write("abc", 3);
      EXPECT_EQ(Listing().size(), Named ? 1u : 0u);
      EXPECT_FALSE(fs::exists(At("new.bmp")));
      Out.Commit();
    }
    EXPECT_EQ(ReadFile(At("new.bmp")), "abc");
    EXPECT_EQ(ModeOf(At("new.bmp")), 0644u);

    // The replaced file keeps its permission bits; the old bytes stay until Commit.
    ::chmod(At("new.bmp").c_str(), 0640);
    {
      TOutputFile Out(At("new.bmp"));
      std::string Big(TOutputFile::BufferBytes + 17, 'x');
      Out.Write(Big.data(), Big.size());
      Out.Write("yz", 2);
      EXPECT_EQ(ReadFile(At("new.bmp")), "abc");
      Out.Commit();
    }
    EXPECT_EQ(ReadFile(At("new.bmp")), std::string(TOutputFile::BufferBytes + 17, 'x') + "yz");
    EXPECT_EQ(ModeOf(At("new.bmp")), 0640u);

    // Abandoned: the destination is as it was and nothing is beside it.
    {
      TOutputFile Out(At("new.bmp"));
      Out.Write("lost", 4);
    }
    { TOutputFile Out(At("other.bmp")); }
    EXPECT_EQ(ReadFile(At("new.bmp")).size(), TOutputFile::BufferBytes + 19);
    EXPECT_EQ(Listing(), std::vector<std::string>{"new.bmp"});
  }
  TOutputFile::SetUnnamedFilesAllowed(true);
  ::umask(Mask);
}

// A link is followed: the file it names is replaced, the link stays. A hard link keeps the
// old contents.
TEST_F(OutputFile, LinksToRegularFiles) {
  WriteFile(At("real.bmp"), "old");
  fs::create_symlink("real.bmp", At("link.bmp"));
  fs::create_hard_link(At("real.bmp"), At("hard.bmp"));
  TOutputFile Out(At("link.bmp"));
  Out.Write("new", 3);
  Out.Commit();
  EXPECT_TRUE(fs::is_symlink(At("link.bmp")));
  EXPECT_EQ(ReadFile(At("real.bmp")), "new");
  EXPECT_EQ(ReadFile(At("hard.bmp")), "old");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"hard.bmp", "link.bmp", "real.bmp"}));
}

TEST_F(OutputFile, RefusalsNameTheFileAndTheReason) {
  fs::create_directory(At("folder"));
  struct TCase {
    std::string Path, Reason;
  };
  const TCase Cases[] = {
      {At("folder"), "Is a directory"},
      {At("none/out.bmp"), "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Path);
    const std::string Message = ErrorOf([&] { TOutputFile Out(C.Path); });
    EXPECT_NE(Message.find(C.Path + ": " + C.Reason), std::string::npos) << Message;
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"folder"});
}

// A 0444 destination in a writable folder is refused, not replaced, for a user who may not
// write it. Root may write anything, so as root the check runs as the user "nobody".
TEST_F(OutputFile, ReadOnlyDestinationIsRefused) {
  WriteFile(At("ro.bmp"), "keep");
  ::chmod(At("ro.bmp").c_str(), 0444);
  ::chmod(Dir.c_str(), 0777);
  if (::geteuid() != 0) {
    const std::string Message = ErrorOf([&] { TOutputFile Out(At("ro.bmp")); });
    EXPECT_NE(Message.find(At("ro.bmp") + ": Permission denied"), std::string::npos) << Message;
  } else {
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      if (::access(Dir.c_str(), W_OK | X_OK) != 0) ::_exit(4);  // a parent folder nobody may not enter
      const std::string Message = ErrorOf([&] { TOutputFile Out(At("ro.bmp")); });
      ::_exit(Message.find(": Permission denied") != std::string::npos ? 0 : 1);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) >= 3) GTEST_SKIP() << "the user nobody cannot reach the scratch folder";
    EXPECT_EQ(WEXITSTATUS(Status), 0);
  }
  EXPECT_EQ(ReadFile(At("ro.bmp")), "keep");
  EXPECT_EQ(ModeOf(At("ro.bmp")), 0444u);
  EXPECT_EQ(Listing(), std::vector<std::string>{"ro.bmp"});
}

// A FIFO is written through: the reader gets the bytes and the FIFO stays one.
TEST_F(OutputFile, FifoIsWrittenThrough) {
  ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0644), 0);
  std::string Received;
  std::thread Reader([&] { Received = ReadFile(At("pipe")); });
  {
    TOutputFile Out(At("pipe"));
    EXPECT_TRUE(Out.WritesThrough());
    Out.Write("through", 7);
    Out.Commit();
  }
  Reader.join();
  EXPECT_EQ(Received, "through");
  EXPECT_TRUE(fs::is_fifo(At("pipe")));
  EXPECT_EQ(Listing(), std::vector<std::string>{"pipe"});
}

// A device node made in the scratch folder (the null device) stays a device node.
TEST_F(OutputFile, DeviceNodeIsWrittenThrough) {
  if (::mknod(At("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
  fs::create_symlink("null", At("link"));
  for (const char* Name : {"null", "link"}) {
    TOutputFile Out(At(Name));
    Out.Write("gone", 4);
    Out.Commit();
  }
  struct stat S {};
  ASSERT_EQ(::stat(At("null").c_str(), &S), 0);
  EXPECT_TRUE(S_ISCHR(S.st_mode));
  EXPECT_EQ(S.st_rdev, makedev(1, 3));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"link", "null"}));
}

// The full device reports a full disk on every write.
TEST_F(OutputFile, WriteErrorNamesTheCause) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::string Message = ErrorOf([] {
    TOutputFile Out("/dev/full");
    Out.Write("x", 1);
    Out.Commit();
  });
  EXPECT_EQ(Message, "cannot write /dev/full: No space left on device");
}

// A small tmpfs that fills up: the message names the file and the cause, and the old
// destination is intact, with nothing beside it.
TEST_F(OutputFile, FullFilesystemKeepsTheOldFile) {
  fs::create_directory(At("small"));
  if (::mount("tmpfs", At("small").c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  Mounted = At("small");
  const std::string Target = At("small/out.bmp");
  WriteFile(Target, "old");
  for (bool Named : {false, true}) {
    TOutputFile::SetUnnamedFilesAllowed(!Named);
    const std::string Message = ErrorOf([&] {
      TOutputFile Out(Target);
      const std::string Block(64 << 10, 'z');
      for (int I = 0; I < 16; ++I) Out.Write(Block.data(), Block.size());
      Out.Commit();
    });
    EXPECT_EQ(Message, "cannot write " + Target + ": No space left on device");
    EXPECT_EQ(ReadFile(Target), "old");
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(At("small"))) Names.push_back(E.path().filename().string());
    EXPECT_EQ(Names, std::vector<std::string>{"out.bmp"});
  }
  TOutputFile::SetUnnamedFilesAllowed(true);
}

// A named temporary file is removed when SIGINT, SIGTERM or SIGHUP ends the process.
TEST_F(OutputFile, SignalsRemoveTheNamedTemporaryFile) {
  for (int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(Signal));
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      TOutputFile::SetUnnamedFilesAllowed(false);
      TOutputFile Out(At("out.bmp"));
      Out.Write("partial", 7);
      if (!Out.UsesNamedTemp() || fs::is_empty(Dir)) ::_exit(3);
      ::raise(Signal);
      ::_exit(4);  // not reached
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "exit " << WEXITSTATUS(Status);
    EXPECT_EQ(WTERMSIG(Status), Signal);
    EXPECT_EQ(Listing(), std::vector<std::string>{});
  }
}

// A file-size limit fails the write in words and leaves nothing, for either temporary file.
TEST_F(OutputFile, FileSizeLimitIsAWriteError) {
  for (const bool Unnamed : {true, false}) {
    SCOPED_TRACE(Unnamed ? "unnamed" : "named");
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      TOutputFile::SetUnnamedFilesAllowed(Unnamed);
      const rlimit Limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0) ::_exit(3);
      try {
        TOutputFile Out(At("out.bmp"));
        const std::vector<char> Bytes(65536, 'x');
        Out.Write(Bytes.data(), Bytes.size());
        Out.Commit();
      } catch (const TOutputError& E) {
        ::_exit(std::string(E.what()) == "cannot write " + At("out.bmp") + ": File too large" ? 0 : 5);
      }
      ::_exit(4);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status)) << "signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(Listing(), std::vector<std::string>{});
  }
}

}  // namespace
