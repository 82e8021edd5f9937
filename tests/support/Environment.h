// Environment variables set for a scope, and the locale of the platform's messages that the
// suites checking its texts ask for themselves, whatever locale the tests are run under.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace pix32test {

// Sets an environment variable for a scope; an empty value unsets it. The old value comes
// back at the end of the scope.
class TEnvironment {
 public:
  TEnvironment(const char* Name, const char* Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    Set(Value);
  }
  ~TEnvironment() { Set(FOld ? FOld->c_str() : ""); }
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

 private:
  void Set(const char* Value) {
    if (*Value)
      setenv(FName, Value, 1);
    else
      unsetenv(FName);
  }
  const char* FName;
  std::optional<std::string> FOld;
};

// The platform's messages in Japanese for a scope: LC_ALL unset (it would rule over the
// others) and LC_MESSAGES=ja_JP.UTF-8. The texts are chosen each time one is taken, so a
// test that compares them holds this while it makes them; a child process started meanwhile
// inherits it.
class TJapaneseMessages {
 public:
  TJapaneseMessages() = default;

 private:
  TEnvironment FAll{"LC_ALL", ""};
  TEnvironment FMessages{"LC_MESSAGES", "ja_JP.UTF-8"};
};

}  // namespace pix32test
