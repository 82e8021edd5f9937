// The file dialogs and the message dialog.
#pragma once

#include "../graphics/PublicApi.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Controls.h"

namespace PIX32_API vcl {

// A filter as the file dialogs take it: pairs of description and patterns split by "|",
// the patterns of one pair split by ";": "Pictures|*.png;*.bmp|All files|*". Returns the
// pairs as Qt's name filters ("Pictures (*.png *.bmp)").
std::vector<std::string> FilterToNameFilters(const std::string& Filter);

enum TOpenOption : uint8_t { ofAllowMultiSelect = 1, ofFileMustExist = 2, ofOverwritePrompt = 4 };

class TCommonFileDialog : public TComponent {
 public:
  using TComponent::TComponent;
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  const std::vector<std::string>& Files() const { return FFiles; }
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& Value) { FFilter = Value; }
  // 1-based, as the platform counts the filter's pairs.
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int Value) { FFilterIndex = Value; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  // Without an extension the name typed gets this one ("png", no dot).
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
  uint8_t Options() const { return FOptions; }
  void SetOptions(uint8_t Value) { FOptions = Value; }

  // Shows the dialog modally over the active window. True when the user chose: FileName,
  // Files and FilterIndex then say what.
  bool Execute();

 protected:
  virtual bool Saving() const = 0;

 private:
  std::string FFileName, FFilter, FInitialDir, FTitle, FDefaultExt;
  std::vector<std::string> FFiles;
  int FFilterIndex = 1;
  uint8_t FOptions = 0;
};

// Chooses files that exist.
class TOpenDialog : public TCommonFileDialog {
 public:
  using TCommonFileDialog::TCommonFileDialog;
  const char* ClassName() const override { return "TOpenDialog"; }

 protected:
  bool Saving() const override { return false; }
};

// Chooses a file to write; asks before an existing one is replaced.
class TSaveDialog : public TCommonFileDialog {
 public:
  using TCommonFileDialog::TCommonFileDialog;
  const char* ClassName() const override { return "TSaveDialog"; }

 protected:
  bool Saving() const override { return true; }
};

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation };

// A modal message box with an OK button, captioned with the application's title.
void MessageDlg(const std::string& Message, TMsgDlgType DlgType);

// Asks for a line of text in a modal box, Value shown first. True with the text typed in
// Value when the user pressed OK; false leaves Value as it was.
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);

}  // namespace vcl
