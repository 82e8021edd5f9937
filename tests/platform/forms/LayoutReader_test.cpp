/*
 * Feeds layout text to ParseLayout and checks the tree of objects, properties and children it
 * returns, in stored order. Malformed text must raise EParserError with the line where the trouble
 * was found.
 */
#include "forms/LayoutReader.h"

#include <gtest/gtest.h>

#include "forms/FormsConsts.h"
#include "support/Environment.h"

namespace vcl {
namespace {

TEST(LayoutReader, ReadsObjectsPropertiesAndEveryValueKind) {
  const TLayoutObject Root = ParseLayout(
      "object Form1: TForm1\n"
      "  Left = -510\n"
      "  Caption = 'It''s'#32'a '#12354'x'\n"
      "  Font.Style = [fsBold, fsItalic]\n"
      "  Empty = []\n"
      "  Position = poMainFormCenter\n"
      "  object Button1: TButton\n"
      "    OnClick = Button1Click\n"
      "  end\n"
      "  object Image1: TImage\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(Root.Name, "Form1");
  EXPECT_EQ(Root.ClassName, "TForm1");
  ASSERT_EQ(Root.Properties.size(), 5u);
  EXPECT_EQ(Root.Properties[0].first, "Left");
  EXPECT_EQ(Root.Properties[0].second.Kind, TLayoutValue::lvInteger);
  EXPECT_EQ(Root.Properties[0].second.Integer, -510);
  EXPECT_EQ(Root.Properties[1].second.Kind, TLayoutValue::lvString);
  // Adjacent quoted pieces and # codes join into one string: a doubled quote stands for one quote,
  // #32 is a blank, and the result is UTF-8.
  EXPECT_EQ(Root.Properties[1].second.Text, "It's a \xE3\x81\x82x");  // #12354 is U+3042
  EXPECT_EQ(Root.Properties[2].first, "Font.Style");
  EXPECT_EQ(Root.Properties[2].second.Items, (std::vector<std::string>{"fsBold", "fsItalic"}));
  // Empty brackets are a set without items, not a missing value.
  EXPECT_EQ(Root.Properties[3].second.Kind, TLayoutValue::lvSet);
  EXPECT_TRUE(Root.Properties[3].second.Items.empty());
  EXPECT_EQ(Root.Properties[4].second.Kind, TLayoutValue::lvIdent);
  EXPECT_EQ(Root.Properties[4].second.Text, "poMainFormCenter");
  ASSERT_EQ(Root.Children.size(), 2u);
  EXPECT_EQ(Root.Children[0].Name, "Button1");
  EXPECT_EQ(Root.Children[0].Line, 7);
  // The parser keeps a handler's name as plain text, without looking for a method.
  EXPECT_EQ(Root.Children[0].Properties[0].second.Text, "Button1Click");
  EXPECT_EQ(Root.Children[1].ClassName, "TImage");
}

TEST(LayoutReader, MalformedTextNamesTheLine) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  struct TCase {
    const char* Name;
    const char* Text;
    const char* Line;
  };
  const TCase Cases[] = {
      {"no end", "object A: TA\n  X = 1\n", "3"},
      {"missing colon", "object A TA\nend\n", "1"},
      {"missing equals", "object A: TA\n  X 1\nend\n", "2"},
      {"unterminated string", "object A: TA\n  X = 'abc\nend\n", "2"},
      {"two values on a line", "object A: TA\n  X = 1 2\nend\n", "2"},
      {"bad set", "object A: TA\n\n  S = [a b]\nend\n", "3"},
      {"text after the root", "object A: TA\nend\nobject B: TB\nend\n", "3"},
      {"number out of range", "object A: TA\n  X = 99999999999\nend\n", "2"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    try {
      ParseLayout(C.Text);
      ADD_FAILURE() << "no error";
    } catch (const EParserError& E) {
      // The bracket before and the blank after the number make it match whole: "(3 " is not found
      // in "(13 " or "(30 ".
      EXPECT_NE(E.Message().find(std::string("(") + C.Line + " "), std::string::npos) << E.Message();
    }
  }
}

}  // namespace
}  // namespace vcl
