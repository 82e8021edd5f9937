/*
 * Writes strings, a number and a flag through one TIniFile, lets that object end so that the file
 * is written, and reads them back through new objects, so the values have really passed through
 * the disk. The same file then serves to check the defaults and the erasing of a section.
 */
#include "forms/IniFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vcl {
namespace {

TEST(IniFile, ValuesSurviveTheFileAndBadOnesGiveTheDefault) {
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "pix32-ini-test";
  // Clears what an interrupted run may have left, and makes sure that the folders have to be
  // created by the write.
  std::filesystem::remove_all(Dir);
  const std::string Name = (Dir / "sub" / "a.ini").string();
  {
    TIniFile Ini(Name);
    Ini.WriteString("Pane A", "Kernel", "TLanczosKernel");
    Ini.WriteInteger("Pane A", "TableSize", -40);
    Ini.WriteBool("View", "Grid", true);
    Ini.WriteString("Recent", "File1", "/home/u/a b.png");
    Ini.WriteString("Recent", "File2", "/home/u/c.png");
    Ini.WriteString("View", "Zoom", "eight");
  }  // written as the object ends, its folder made
  ASSERT_TRUE(std::filesystem::exists(Name));
  TIniFile Ini(Name);
  struct TCase {
    const char *Section, *Ident;
    std::string Expected;  // what ReadString, ReadInteger or ReadBool gives, as text
    char Kind;
  };
  // Grid exists under View but not under Nowhere, so its "0" there is the default false and shows
  // that the section counts in the lookup.
  const TCase Cases[] = {
      {"Pane A", "Kernel", "TLanczosKernel", 's'},
      {"Pane A", "TableSize", "-40", 'i'},
      {"View", "Grid", "1", 'b'},
      {"View", "Zoom", "7", 'i'},  // not a number: the default
      {"View", "Missing", "fallback", 's'},
      {"Nowhere", "Grid", "0", 'b'},
      {"Recent", "File1", "/home/u/a b.png", 's'},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Section) + "/" + C.Ident);
    const std::string Read = C.Kind == 's'   ? Ini.ReadString(C.Section, C.Ident, "fallback")
                             : C.Kind == 'i' ? std::to_string(Ini.ReadInteger(C.Section, C.Ident, 7))
                                             : (Ini.ReadBool(C.Section, C.Ident, false) ? "1" : "0");
    EXPECT_EQ(Read, C.Expected);
  }
  EXPECT_EQ(Ini.ReadSection("Recent"), (std::vector<std::string>{"File1", "File2"}));
  Ini.EraseSection("Recent");
  // Writes the erasure out while Ini is still alive; the objects below open the file afresh and
  // would otherwise still find the section.
  Ini.UpdateFile();
  EXPECT_TRUE(TIniFile(Name).ReadSection("Recent").empty());
  EXPECT_EQ(TIniFile(Name).ReadString("Pane A", "Kernel", ""), "TLanczosKernel");
  std::filesystem::remove_all(Dir);
}

}  // namespace
}  // namespace vcl
