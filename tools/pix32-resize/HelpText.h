// The layout of pix32-resize --help: lines of at most HelpWidth columns, with the
// descriptions of option entries from HelpColumn on, as CLI11 lays out the options it lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pix32tool {

inline constexpr size_t HelpWidth = 80;
inline constexpr size_t HelpColumn = 30;

// Text broken at its spaces into lines of at most Width columns (a longer word keeps a line
// of its own), joined by '\n'; a '\n' of the text stays a break.
std::string WrapWords(std::string_view Text, size_t Width);

// One entry of a list: "  Name", then Description from Column on, wrapped within HelpWidth
// (on the next line when the name reaches Column); ends with '\n'.
std::string HelpEntry(std::string_view Name, std::string_view Description, size_t Column = HelpColumn);

}  // namespace pix32tool
