// gen-samples [FOLDER [WIDTHxHEIGHT]]: writes the preview program's two pictures into FOLDER
// (default: the current directory), creating it when needed; the source at WIDTHxHEIGHT
// when given (default 100x80).
#include <cstdio>
#include <exception>
#include <filesystem>

#include "SampleImages.h"

int main(int argc, char** argv) {
  int Width = 100, Height = 80;
  if (argc > 3 || (argc == 3 && (std::sscanf(argv[2], "%dx%d", &Width, &Height) != 2 || Width < 1 || Height < 1 ||
                                 Width > 8192 || Height > 8192))) {
    std::fprintf(stderr, "usage: gen-samples [FOLDER [WIDTHxHEIGHT]]\n");
    return 2;
  }
  const std::string Folder = argc >= 2 ? argv[1] : ".";
  try {
    std::filesystem::create_directories(Folder);
    samples::WriteSamples(Folder, Width, Height);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "gen-samples: %s\n", E.what());
    return 1;
  }
  std::printf("%s/%s\n%s/%s\n", Folder.c_str(), samples::SourceFileName, Folder.c_str(), samples::TextureFileName);
  return 0;
}
