// The text form of a stored window layout and its parser.
//
//   object Form1: TForm1
//     Caption = 'Form1'
//     Font.Height = -11
//     Font.Style = []
//     object Button1: TButton
//       OnClick = Button1Click
//     end
//   end
//
// Values are integers, quoted strings ('it''s', with #nnn character codes between the
// quoted pieces), identifiers (True, clBtnFace, poMainFormCenter, method names) and sets.
#pragma once

#include "../graphics/PublicApi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace PIX32_API vcl {

struct TLayoutValue {
  enum TKind { lvInteger, lvString, lvIdent, lvSet };
  TKind Kind = lvInteger;
  int64_t Integer = 0;
  std::string Text;                // the string (UTF-8) or the identifier
  std::vector<std::string> Items;  // the members of a set
};

struct TLayoutObject {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<std::pair<std::string, TLayoutValue>> Properties;  // in stored order
  std::vector<TLayoutObject> Children;                           // in creation order
};

// Parses one root object; a malformed text raises EParserError naming the line.
TLayoutObject ParseLayout(std::string_view Text);

}  // namespace vcl
