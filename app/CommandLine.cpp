/*
 * Reads the argument vector twice over: InfoOption for a text to print, FileArguments for the
 * files to open. Both skip element 0 and stop at the first "--". InfoOption passes over words it
 * does not know, while FileArguments raises for any option, so InfoOption has to run first for
 * --help to be answered.
 */
#include "CommandLine.h"

#include <string_view>

std::string UsageText() {
  return "usage: pix32-preview [FILE...]\n"
         "\n"
         "Without files the demo window opens. With files the tool window opens the first\n"
         "and lists the others: it shows the picture resized by two sets of settings side\n"
         "by side and their difference. BMP, PNG, JPEG and WebP files are read.\n"
         "\n"
         "  -h, --help     show this text\n"
         "      --version  show the version\n";
}

std::string VersionText() { return std::string("pix32-preview ") + PIX32_PREVIEW_VERSION + "\n"; }

std::optional<int> InfoOption(int Argc, char** Argv, std::ostream& Out) {
  for (int I = 1; I < Argc; ++I) {
    const std::string_view A = Argv[I];
    if (A == "--") break;
    if (A == "--help" || A == "-h") {
      Out << UsageText();
      return 0;
    }
    if (A == "--version") {
      Out << VersionText();
      return 0;
    }
  }
  return std::nullopt;
}

std::vector<std::string> FileArguments(int Argc, char** Argv) {
  std::vector<std::string> Files;
  bool Options = true;
  for (int I = 1; I < Argc; ++I) {
    const std::string A = Argv[I];
    // The first "--" is dropped and a second one becomes a file name. A lone "-" is a file too,
    // since its size is 1.
    if (Options && A == "--") {
      Options = false;
    } else if (Options && A.size() > 1 && A[0] == '-') {
      throw EUsageError("unknown option '" + A + "' (pix32-preview --help shows the usage)");
    } else {
      Files.push_back(A);
    }
  }
  return Files;
}
