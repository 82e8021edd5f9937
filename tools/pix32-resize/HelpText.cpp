/*
 * Wraps help text greedily at word ends and sets it in two columns: HelpEntry pads the name to
 * Column, wraps the description to the width that is left and indents each line that follows.
 */
#include "HelpText.h"

#include <algorithm>

namespace pix32tool {

std::string WrapWords(std::string_view Text, size_t Width) {
  std::string Out;
  size_t LineStart = 0;  // in Out
  size_t At = 0;
  while (At <= Text.size()) {
    const size_t End = std::min(Text.find_first_of(" \n", At), Text.size());
    const std::string_view Word = Text.substr(At, End - At);
    if (!Word.empty()) {
      const bool Fresh = Out.size() == LineStart;
      // The 1 is the joining space: at Width 10, words of 5 and 4 letters make 5 + 1 + 4 = 10 and
      // still share a line.
      if (!Fresh && Out.size() - LineStart + 1 + Word.size() > Width) {
        Out += '\n';
        LineStart = Out.size();
      } else if (!Fresh) {
        Out += ' ';
      }
      Out += Word;
    }
    if (End < Text.size() && Text[End] == '\n') {
      Out += '\n';
      LineStart = Out.size();
    }
    At = End + 1;
  }
  return Out;
}

std::string HelpEntry(std::string_view Name, std::string_view Description, size_t Column) {
  std::string Out = "  " + std::string(Name);
  if (Out.size() >= Column)
    Out += '\n' + std::string(Column, ' ');
  else
    Out.resize(Column, ' ');
  for (const char C : WrapWords(Description, HelpWidth - Column)) {
    Out += C;
    if (C == '\n') Out += std::string(Column, ' ');
  }
  return Out + '\n';
}

}  // namespace pix32tool
