/*
 * Wraps a QSettings in INI format, naming each entry by the path Section/Ident. Values are written
 * as text and the typed reads parse that text, so a number or flag edited by hand is read the same
 * way. A write changes the QSettings at once, so a later read sees it even before UpdateFile.
 */
#include "forms/IniFiles.h"

#include <QSettings>

namespace vcl {

namespace {
QString Key(const std::string& Section, const std::string& Ident) {
  return QString::fromStdString(Section) + "/" + QString::fromStdString(Ident);
}
}  // namespace

TIniFile::TIniFile(const std::string& FileName)
    : FFileName(FileName),
      FSettings(std::make_unique<QSettings>(QString::fromStdString(FileName), QSettings::IniFormat)) {}

// Defined here because unique_ptr needs the complete QSettings to delete it, and the header only
// declares that class.
TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  const QVariant V = FSettings->value(Key(Section, Ident));
  // An entry that is present but empty gives an empty string, not Default.
  return V.isValid() ? V.toString().toStdString() : Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  FSettings->setValue(Key(Section, Ident), QString::fromStdString(Value));
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
  bool Ok = false;
  // Text such as 12x, or a number too large for int, fails as a whole and gives Default.
  const int V = FSettings->value(Key(Section, Ident)).toString().toInt(&Ok);
  return Ok ? V : Default;
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  FSettings->setValue(Key(Section, Ident), QString::number(Value));
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  const QString V = FSettings->value(Key(Section, Ident)).toString();
  if (V == "1" || V.compare("true", Qt::CaseInsensitive) == 0) return true;
  if (V == "0" || V.compare("false", Qt::CaseInsensitive) == 0) return false;
  // Other text, such as yes, counts as unreadable.
  return Default;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  FSettings->setValue(Key(Section, Ident), Value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const {
  std::vector<std::string> Idents;
  FSettings->beginGroup(QString::fromStdString(Section));
  for (const QString& K : FSettings->childKeys()) Idents.push_back(K.toStdString());
  // Must match beginGroup, or later keys would gain the section as a prefix.
  FSettings->endGroup();
  return Idents;
}

void TIniFile::EraseSection(const std::string& Section) { FSettings->remove(QString::fromStdString(Section)); }

void TIniFile::UpdateFile() { FSettings->sync(); }

}  // namespace vcl
