/*
 * Builds message texts from patterns and expands file names to full paths, with no state kept
 * between calls.
 */
#include "graphics/SysUtils.h"

#include <filesystem>

namespace vcl {

std::string Format(std::string_view Pattern, std::initializer_list<std::string_view> Args) {
  std::string Result;
  Result.reserve(Pattern.size() + 32);
  auto Arg = Args.begin();
  for (size_t I = 0; I < Pattern.size(); ++I) {
    if (Pattern[I] == '%' && I + 1 < Pattern.size()) {
      if (Pattern[I + 1] == 's') {
        // With the arguments used up, "%s" yields nothing: "a%sb" without arguments gives "ab".
        if (Arg != Args.end()) Result.append(*Arg++);
        ++I;
        continue;
      }
      if (Pattern[I + 1] == '%') {
        Result.push_back('%');
        ++I;
        continue;
      }
    }
    Result.push_back(Pattern[I]);
  }
  return Result;
}

std::string ExpandFileName(const std::string& FileName) {
  std::error_code Error;
  std::filesystem::path Path = std::filesystem::absolute(FileName, Error);
  // On a failure the name comes back as given, unfolded.
  if (Error) return FileName;
  return Path.lexically_normal().string();
}

}  // namespace vcl
