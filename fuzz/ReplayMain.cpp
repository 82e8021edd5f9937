// Runs a fuzz target's LLVMFuzzerTestOneInput over files without libFuzzer, so that every
// build (GCC included) exercises the targets on their seed corpus, and so that a crash
// found by the fuzzer can be replayed under a debugger.
//   <target>_replay PATH...   (files, or folders searched recursively)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> Files;
  for (int I = 1; I < argc; ++I) {
    const fs::path Path(argv[I]);
    if (fs::is_directory(Path)) {
      for (const auto& Entry : fs::recursive_directory_iterator(Path))
        if (Entry.is_regular_file()) Files.push_back(Entry.path());
    } else if (fs::is_regular_file(Path)) {
      Files.push_back(Path);
    } else {
      std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", argv[I]);
      return 2;
    }
  }
  std::sort(Files.begin(), Files.end());
  if (Files.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  for (const fs::path& File : Files) {
    std::ifstream In(File, std::ios::binary);
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // A copy of exactly the file's size, so that the sanitizers see any read past its end.
    std::vector<uint8_t> Data(Bytes.begin(), Bytes.end());
    const uint8_t* P = Data.empty() ? nullptr : Data.data();
    LLVMFuzzerTestOneInput(P, Data.size());
  }
  std::printf("replay: %zu inputs ran\n", Files.size());
  return 0;
}
