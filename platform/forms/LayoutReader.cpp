/*
 * Turns the text of a stored layout into a tree of objects, properties and typed values. A
 * recursive-descent parser moves one position through the text: Object reads a header line, then
 * properties and nested objects until "end", and Value picks the kind of value from its first
 * character. Newlines are passed only by SkipBlanks, which keeps the line count used in error
 * messages. The first error raises EParserError and no partial tree is returned.
 */
#include "forms/LayoutReader.h"

#include <cctype>

#include "forms/FormsConsts.h"

namespace vcl {
namespace {

// C must be at most 0x10FFFF, which String checks before calling. For example, 0x3042 takes the
// three-byte branch and gives E3 81 82.
void AppendUtf8(std::string& S, uint32_t C) {
  if (C < 0x80) {
    S += char(C);
  } else if (C < 0x800) {
    S += char(0xC0 | (C >> 6));
    S += char(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    S += char(0xE0 | (C >> 12));
    S += char(0x80 | ((C >> 6) & 0x3F));
    S += char(0x80 | (C & 0x3F));
  } else {
    S += char(0xF0 | (C >> 18));
    S += char(0x80 | ((C >> 12) & 0x3F));
    S += char(0x80 | ((C >> 6) & 0x3F));
    S += char(0x80 | (C & 0x3F));
  }
}

// The cast matters because isalpha is undefined for negative char values, which bytes of UTF-8
// text can be.
bool IsIdentStart(char C) { return std::isalpha(static_cast<unsigned char>(C)) || C == '_'; }
bool IsIdentChar(char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; }

class TParser {
 public:
  explicit TParser(std::string_view Text) : FText(Text) {}

  TLayoutObject Root() {
    SkipBlanks();
    TLayoutObject Obj = Object();
    SkipBlanks();
    if (FPos < FText.size()) Error("unexpected text after the root object");
    return Obj;
  }

 private:
  [[noreturn]] void Error(const std::string& What) const {
    throw EParserError(Format(msg::SParseError, {What, std::to_string(FLine)}));
  }

  void SkipBlanks() {
    while (FPos < FText.size()) {
      char C = FText[FPos];
      if (C == '\n') {
        ++FLine;
        ++FPos;
      } else if (C == ' ' || C == '\t' || C == '\r') {
        ++FPos;
      } else {
        break;
      }
    }
  }

  // Skips blanks on the current line only: a value ends at the end of its line.
  void SkipSpaces() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\r')) ++FPos;
  }

  bool AtChar(char C) const { return FPos < FText.size() && FText[FPos] == C; }

  std::string Ident() {
    if (FPos >= FText.size() || !IsIdentStart(FText[FPos])) Error("identifier expected");
    size_t Start = FPos;
    while (FPos < FText.size() && IsIdentChar(FText[FPos])) ++FPos;
    return std::string(FText.substr(Start, FPos - Start));
  }

  // A property name: identifiers joined by dots.
  std::string PropertyPath() {
    std::string Path = Ident();
    while (AtChar('.')) {
      ++FPos;
      Path += '.';
      Path += Ident();
    }
    return Path;
  }

  // Leaves the newline in place for SkipBlanks, so that the line is counted.
  void ExpectLineEnd() {
    SkipSpaces();
    if (FPos < FText.size() && FText[FPos] != '\n') Error("end of line expected");
  }

  TLayoutObject Object() {
    TLayoutObject Obj;
    Obj.Line = FLine;
    if (Ident() != "object") Error("'object' expected");
    SkipSpaces();
    Obj.Name = Ident();
    SkipSpaces();
    if (!AtChar(':')) Error("':' expected");
    ++FPos;
    SkipSpaces();
    Obj.ClassName = Ident();
    ExpectLineEnd();
    for (;;) {
      SkipBlanks();
      if (FPos >= FText.size()) Error("'end' expected");
      // The word is read ahead only to tell the cases apart; the position then goes back so that
      // Object or PropertyPath reads it again. As a result "end" and "object" cannot be property
      // names.
      size_t Mark = FPos;
      std::string Word = Ident();
      if (Word == "end") {
        ExpectLineEnd();
        return Obj;
      }
      if (Word == "object") {
        FPos = Mark;
        Obj.Children.push_back(Object());
        continue;
      }
      FPos = Mark;
      std::string Path = PropertyPath();
      SkipSpaces();
      if (!AtChar('=')) Error("'=' expected");
      ++FPos;
      SkipSpaces();
      Obj.Properties.emplace_back(std::move(Path), Value());
      ExpectLineEnd();
    }
  }

  TLayoutValue Value() {
    TLayoutValue V;
    if (FPos >= FText.size()) Error("value expected");
    char C = FText[FPos];
    if (C == '\'' || C == '#') {
      V.Kind = TLayoutValue::lvString;
      V.Text = String();
    } else if (C == '[') {
      V.Kind = TLayoutValue::lvSet;
      ++FPos;
      SkipSpaces();
      // A set must close on its own line, since SkipSpaces stops at a newline and Ident then
      // fails. "[]" gives no items, and a comma before the "]" is accepted.
      while (!AtChar(']')) {
        V.Items.push_back(Ident());
        SkipSpaces();
        if (AtChar(',')) {
          ++FPos;
          SkipSpaces();
        } else if (!AtChar(']')) {
          Error("',' or ']' expected");
        }
      }
      ++FPos;
    } else if (C == '-' || C == '+' || std::isdigit(static_cast<unsigned char>(C))) {
      V.Kind = TLayoutValue::lvInteger;
      V.Integer = Integer();
    } else if (IsIdentStart(C)) {
      V.Kind = TLayoutValue::lvIdent;
      V.Text = Ident();
    } else {
      Error("value expected");
    }
    return V;
  }

  int64_t Integer() {
    bool Negative = false;
    if (AtChar('-') || AtChar('+')) Negative = FText[FPos++] == '-';
    if (FPos >= FText.size() || !std::isdigit(static_cast<unsigned char>(FText[FPos]))) Error("number expected");
    int64_t N = 0;
    while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
      N = N * 10 + (FText[FPos++] - '0');
      // Checked after each digit, so N never comes near the int64_t limit. The largest magnitude
      // accepted is 4294967295, with either sign.
      if (N > int64_t(0xFFFFFFFF)) Error("number out of range");
    }
    return Negative ? -N : N;
  }

  // Joins adjacent quoted pieces and # codes into one UTF-8 string: 'a'#13#10'b' gives a, CR, LF,
  // b. A doubled quote inside a piece stands for one quote, so 'Don''t' gives Don't.
  std::string String() {
    std::string S;
    for (;;) {
      if (AtChar('\'')) {
        ++FPos;
        for (;;) {
          if (FPos >= FText.size() || FText[FPos] == '\n') Error("unterminated string");
          if (FText[FPos] == '\'') {
            if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
              S += '\'';
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          S += FText[FPos++];
        }
      } else if (AtChar('#')) {
        ++FPos;
        int64_t Code = Integer();
        // Integer also accepts a sign, so a negative code has to be refused here.
        if (Code < 0 || Code > 0x10FFFF) Error("character code out of range");
        AppendUtf8(S, uint32_t(Code));
      } else {
        return S;
      }
    }
  }

  std::string_view FText;
  size_t FPos = 0;
  int FLine = 1;
};

}  // namespace

TLayoutObject ParseLayout(std::string_view Text) { return TParser(Text).Root(); }

}  // namespace vcl
