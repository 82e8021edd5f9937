// The preview program's command line: pix32-preview [FILE...], --help, --version.
#pragma once

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// A command line the program does not take; the message says what is wrong.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// With --help or --version anywhere before "--", writes the text to Out and returns the exit
// status; otherwise nothing. Read before the window system starts, so that both work
// without a display.
std::optional<int> InfoOption(int Argc, char** Argv, std::ostream& Out);

// The files to open, in order; "--" ends the options. The window system's own options are
// taken out before this is read. Raises EUsageError for an unknown option.
std::vector<std::string> FileArguments(int Argc, char** Argv);

std::string UsageText();
std::string VersionText();
