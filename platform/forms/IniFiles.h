// Settings kept between runs, in an INI file of sections of Ident=Value lines.
#pragma once

#include "../graphics/PublicApi.h"

#include <memory>
#include <string>
#include <vector>

class QSettings;

namespace PIX32_API vcl {

// Reads give Default for a missing or unreadable entry. Writes reach the file at UpdateFile
// or when the object ends; its folder is made then.
class TIniFile {
 public:
  explicit TIniFile(const std::string& FileName);
  ~TIniFile();
  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  // The idents of a section, in the file's order.
  std::vector<std::string> ReadSection(const std::string& Section) const;
  void EraseSection(const std::string& Section);
  void UpdateFile();

 private:
  std::string FFileName;
  std::unique_ptr<QSettings> FSettings;
};

}  // namespace vcl
