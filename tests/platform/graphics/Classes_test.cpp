/*
 * Checks string formatting, file name expansion and the refusal of assignments between unrelated
 * persistent classes, with AssignMessage turning each outcome into text that can be compared.
 */
#include <gtest/gtest.h>

#include "graphics/Classes.h"
#include "graphics/SysUtils.h"
#include "support/Environment.h"

namespace {

class TApple : public vcl::TPersistent {
 public:
  const char* ClassName() const override { return "TApple"; }
};

class TPear : public vcl::TPersistent {
 public:
  const char* ClassName() const override { return "TPear"; }
  int Copies = 0;
  // Accepts another TPear and hands anything else, null included, to the base, whose exception
  // names both classes.
  void Assign(vcl::TPersistent* Source) override {
    if (dynamic_cast<TPear*>(Source) != nullptr) {
      ++Copies;
      return;
    }
    vcl::TPersistent::Assign(Source);
  }
};

std::string AssignMessage(vcl::TPersistent& Dest, vcl::TPersistent* Source) {
  try {
    Dest.Assign(Source);
  } catch (const vcl::EConvertError& E) {
    return E.Message();
  }
  return "no error";
}

TEST(Format, ReplacesPlaceholdersInOrder) {
  EXPECT_EQ(vcl::Format("%s を %s に", {"A", "B"}), "A を B に");
  EXPECT_EQ(vcl::Format("100%% %s", {"x"}), "100% x");
  // A placeholder with no argument left becomes empty text.
  EXPECT_EQ(vcl::Format("%s and %s", {"only"}), "only and ");
}

TEST(TPersistent, AssignOfAnUnknownClassNamesBothClasses) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  TApple Apple;
  TPear Pear;
  EXPECT_EQ(AssignMessage(Pear, &Apple), "TApple を TPear に代入することはできません");
  EXPECT_EQ(AssignMessage(Apple, &Pear), "TPear を TApple に代入することはできません");
  // TApple has no Assign of its own, so the base reports a null source as nil.
  EXPECT_EQ(AssignMessage(Apple, nullptr), "nil を TApple に代入することはできません");
  TPear Other;
  EXPECT_EQ(AssignMessage(Pear, &Other), "no error");
  EXPECT_EQ(Pear.Copies, 1);
}

TEST(ExpandFileName, ResolvesAgainstTheCurrentDirectory) {
  const std::string Full = vcl::ExpandFileName("virus detected.bmp");
  ASSERT_FALSE(Full.empty());
  EXPECT_EQ(Full.front(), '/');
  // Searching for the name with its slash keeps the test independent of the directory it runs in.
  EXPECT_NE(Full.find("/virus detected.bmp"), std::string::npos);
  EXPECT_EQ(vcl::ExpandFileName("/a/b/../c.bmp"), "/a/c.bmp");
}

}  // namespace
