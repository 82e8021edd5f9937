/*
 * Checks how the locale variables pick the language of the message texts, and that formatted and
 * plain messages follow that choice. The variables are set per case, and the messages are built
 * while they hold.
 */
#include "graphics/SysUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "support/Environment.h"

namespace {

using pix32test::TEnvironment;

TEST(ResourceStrings, JapaneseUnderAJapaneseLocaleAndEnglishOtherwise) {
  struct TCase {
    const char *All, *Messages, *Lang;
    bool Japanese;
  };
  // LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty value passes to the next. So C
  // in LC_ALL gives English although the other two are Japanese.
  const TCase Cases[] = {
      {"", "", "", false},
      {"", "", "en_GB.UTF-8", false},
      {"", "", "ja_JP.UTF-8", true},
      {"", "ja_JP.UTF-8", "en_US.UTF-8", true},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", false},
      {"ja", "", "C", true},
      {"", "", "C.UTF-8", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.All) + "/" + C.Messages + "/" + C.Lang);
    TEnvironment All("LC_ALL", C.All), Messages("LC_MESSAGES", C.Messages), Lang("LANG", C.Lang);
    EXPECT_EQ(vcl::MessagesInJapanese(), C.Japanese);
    const std::string Open = vcl::Format(vcl::msg::SFOpenErrorEx, {"/home/u/a.bmp", "No such file or directory"});
    EXPECT_EQ(Open, C.Japanese ? "ファイル /home/u/a.bmp は開けません。 No such file or directory "
                               : "Cannot open file /home/u/a.bmp. No such file or directory");
    const vcl::EReadError E(vcl::msg::SReadError);
    EXPECT_EQ(E.Message(), C.Japanese ? "ストリームからの読み取りエラー" : "Stream read error");
    EXPECT_TRUE(E.Message() == vcl::msg::SReadError);
  }
}

}  // namespace
