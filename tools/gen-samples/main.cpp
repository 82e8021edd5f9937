// gen-samples [FOLDER]: writes the preview program's two pictures into FOLDER (default:
// the current directory), creating it when needed.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "SampleImages.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: gen-samples [FOLDER]\n");
    return 2;
  }
  const std::string Folder = argc == 2 ? argv[1] : ".";
  try {
    std::filesystem::create_directories(Folder);
    samples::WriteSamples(Folder);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "gen-samples: %s\n", E.what());
    return 1;
  }
  std::printf("%s/%s\n%s/%s\n", Folder.c_str(), samples::SourceFileName, Folder.c_str(), samples::TextureFileName);
  return 0;
}
