/*
 * Builds message texts, file names for messages and the choice of message language, keeping no
 * state, so a changed locale variable counts at the next call.
 */
#include "graphics/SysUtils.h"

#include <cstdlib>
#include <filesystem>

namespace vcl {

std::string Format(std::string_view Pattern, std::initializer_list<std::string_view> Args) {
  std::string Result;
  Result.reserve(Pattern.size() + 32);
  auto Arg = Args.begin();
  for (size_t I = 0; I < Pattern.size(); ++I) {
    if (Pattern[I] == '%' && I + 1 < Pattern.size()) {
      if (Pattern[I + 1] == 's') {
        // With too few arguments the placeholder still vanishes: "%s: %s" with just "x" gives "x:
        // ".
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
  if (Error) return FileName;
  return Path.lexically_normal().string();
}

}  // namespace vcl

namespace vcl {

bool MessagesInJapanese() {
  for (const char* Name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* Value = std::getenv(Name);
    // The first non-empty variable settles it: LC_ALL=C gives English even with LANG=ja_JP.
    if (Value && *Value) return std::string_view(Value).substr(0, 2) == "ja";
  }
  return false;
}

}  // namespace vcl
