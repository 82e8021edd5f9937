/*
 * Runs modal Qt dialogs for choosing files, showing a message and asking for a line of text.
 * Execute builds a new dialog from the stored fields on each call, with the filter translated by
 * FilterToNameFilters, and writes the choice back into those fields, so the next call starts from
 * it. Cancelling leaves them unchanged.
 */
#include "forms/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "forms/Forms.h"

namespace vcl {

namespace {

// Empty parts are kept, and there is at least one part: "a|" gives "a" and "", and empty text
// gives one empty string.
std::vector<std::string> Split(const std::string& Text, char By) {
  std::vector<std::string> Parts;
  size_t At = 0;
  for (size_t End; (End = Text.find(By, At)) != std::string::npos; At = End + 1)
    Parts.push_back(Text.substr(At, End - At));
  Parts.push_back(Text.substr(At));
  return Parts;
}

}  // namespace

std::vector<std::string> FilterToNameFilters(const std::string& Filter) {
  std::vector<std::string> Result;
  if (Filter.empty()) return Result;
  const std::vector<std::string> Parts = Split(Filter, '|');
  // Steps over whole pairs, so a last description without patterns is dropped: "Pictures|*.png|All
  // files" yields just "Pictures (*.png)".
  for (size_t I = 0; I + 1 < Parts.size(); I += 2) {
    std::string Patterns;
    for (const std::string& P : Split(Parts[I + 1], ';')) Patterns += (Patterns.empty() ? "" : " ") + P;
    Result.push_back(Parts[I] + " (" + Patterns + ")");
  }
  return Result;
}

bool TCommonFileDialog::Execute() {
  QFileDialog Dialog(QApplication::activeWindow(), QString::fromStdString(FTitle), QString::fromStdString(FInitialDir));
  // Qt's own dialog, the same on every desktop (and under a test's X server).
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setAcceptMode(Saving() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  Dialog.setFileMode(Saving()                          ? QFileDialog::AnyFile
                     : (FOptions & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
  // With Options 0 a save dialog accepts an existing name without asking; ofOverwritePrompt turns
  // the question on.
  Dialog.setOption(QFileDialog::DontConfirmOverwrite, Saving() && !(FOptions & ofOverwritePrompt));
  QStringList Filters;
  for (const std::string& F : FilterToNameFilters(FFilter)) Filters << QString::fromStdString(F);
  if (!Filters.isEmpty()) {
    Dialog.setNameFilters(Filters);
    // FFilterIndex counts from 1 and the list from 0. An index outside the list, such as 0 or 5
    // with two pairs, selects the first filter.
    Dialog.selectNameFilter(Filters.value(FFilterIndex - 1, Filters.front()));
  }
  if (!FDefaultExt.empty()) Dialog.setDefaultSuffix(QString::fromStdString(FDefaultExt));
  if (!FFileName.empty()) Dialog.selectFile(QString::fromStdString(FFileName));
  if (Dialog.exec() != QDialog::Accepted) return false;
  FFiles.clear();
  for (const QString& F : Dialog.selectedFiles()) FFiles.push_back(F.toStdString());
  if (FFiles.empty()) return false;
  FFileName = FFiles.front();
  // Back to counting from 1. Without filters indexOf gives -1, which becomes 0 and is then raised
  // to 1.
  FFilterIndex = int(Filters.indexOf(Dialog.selectedNameFilter())) + 1;
  if (FFilterIndex < 1) FFilterIndex = 1;
  return true;
}

void MessageDlg(const std::string& Message, TMsgDlgType DlgType) {
  const QMessageBox::Icon Icon = DlgType == mtError     ? QMessageBox::Critical
                                 : DlgType == mtWarning ? QMessageBox::Warning
                                                        : QMessageBox::Information;
  // Application may still be null here, which leaves the caption empty.
  const std::string Caption = Application ? Application->Title() : "";
  QMessageBox Box(Icon, QString::fromStdString(Caption), QString::fromStdString(Message), QMessageBox::Ok,
                  QApplication::activeWindow());
  Box.exec();
}

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  QInputDialog Dialog(QApplication::activeWindow());
  Dialog.setWindowTitle(QString::fromStdString(Caption));
  Dialog.setLabelText(QString::fromStdString(Prompt));
  Dialog.setTextValue(QString::fromStdString(Value));
  if (Dialog.exec() != QDialog::Accepted) return false;
  Value = Dialog.textValue().toStdString();
  return true;
}

}  // namespace vcl
