/*
 * Runs the file, message and input dialogs for real and checks what they hand back to the caller.
 * The file and input dialogs block inside a modal loop, so each answer is queued on a zero-delay
 * timer beforehand and runs once the dialog is the active modal widget. Message boxes are observed
 * through a probe instead. Queuing after the blocking call would leave the test waiting for a
 * user.
 */
#include "forms/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "forms/Forms.h"
#include "support/MessageBoxProbe.h"

namespace vcl {
namespace {

// The filter string alternates names and patterns. Semicolons between patterns become spaces, and
// a last name without a pattern is dropped.
TEST(FileDialogs, FiltersBecomeQtNameFilters) {
  struct TCase {
    const char* Filter;
    std::vector<std::string> Expected;
  };
  const TCase Cases[] = {
      {"", {}},
      {"PNG|*.png", {"PNG (*.png)"}},
      {"Pictures|*.png;*.jpg;*.bmp|All files|*", {"Pictures (*.png *.jpg *.bmp)", "All files (*)"}},
      {"Odd|*.a|Unpaired", {"Odd (*.a)"}},
  };
  for (const TCase& C : Cases) EXPECT_EQ(FilterToNameFilters(C.Filter), C.Expected) << C.Filter;
}

// Answers the next file dialog: types Name into its file-name box and accepts, or cancels.
void Answer(const QString& Name) {
  QTimer::singleShot(0, [Name] {
    auto* D = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(D, nullptr);
    // An empty name stands for cancelling.
    if (Name.isEmpty()) return D->reject();
    D->findChild<QLineEdit*>("fileNameEdit")->setText(Name);
    // Called by name through the meta-object, since accept() is protected in QFileDialog.
    QMetaObject::invokeMethod(D, "accept");
  });
}

TEST(FileDialogs, ExecuteGivesTheChosenFilesOrFalse) {
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "pix32-dialogs-test";
  std::filesystem::create_directories(Dir);
  // An open dialog accepts only files that exist. The name typed for saving, c, is not created, so
  // no question about overwriting can come up.
  for (const char* N : {"a.png", "b.png"}) std::ofstream(Dir / N) << "x";
  struct TCase {
    const char* Name;
    bool Save;
    QString Typed;
    bool Chosen;
    std::vector<std::string> Files;
  };
  const std::string D = Dir.string();
  const TCase Cases[] = {
      {"open one", false, "a.png", true, {D + "/a.png"}},
      {"open two", false, "\"a.png\" \"b.png\"", true, {D + "/a.png", D + "/b.png"}},
      {"cancelled", false, "", false, {}},
      {"save gets the default extension", true, "c", true, {D + "/c.png"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TCommonFileDialog> Dialog;
    if (C.Save)
      Dialog = std::make_unique<TSaveDialog>(nullptr);
    else
      Dialog = std::make_unique<TOpenDialog>(nullptr);
    Dialog->SetInitialDir(D);
    Dialog->SetFilter("PNG|*.png|All files|*");
    Dialog->SetDefaultExt("png");
    Dialog->SetOptions(ofAllowMultiSelect);
    Answer(C.Typed);
    EXPECT_EQ(Dialog->Execute(), C.Chosen);
    // After a cancel only the return value is checked.
    if (!C.Chosen) continue;
    EXPECT_EQ(Dialog->Files(), C.Files);
    EXPECT_EQ(Dialog->FileName(), C.Files.front());
    // Filter positions count from 1.
    EXPECT_EQ(Dialog->FilterIndex(), 1);
  }
  std::filesystem::remove_all(Dir);
}

TEST(MessageDialog, ShowsTheTextWithTheIconOfItsKind) {
  struct TCase {
    TMsgDlgType Type;
    QMessageBox::Icon Icon;
  };
  for (const TCase C : {TCase{mtError, QMessageBox::Critical}, TCase{mtWarning, QMessageBox::Warning},
                        TCase{mtInformation, QMessageBox::Information}}) {
    // A fresh probe for each kind, so that one round's box can't pass for the next one's.
    TMessageBoxProbe Probe;
    MessageDlg("Cannot open \"x.png\": the file is empty.", C.Type);
    ASSERT_TRUE(Probe.Seen().Shown);
    EXPECT_EQ(Probe.Seen().Text, "Cannot open \"x.png\": the file is empty.");
    EXPECT_EQ(Probe.Seen().Caption, Application->Title());
    EXPECT_EQ(Probe.Seen().Icon, C.Icon);
    EXPECT_TRUE(Probe.Seen().HasOk);
  }
}

}  // namespace
}  // namespace vcl

namespace vcl {
namespace {

TEST(InputQuery, OkGivesTheTextAndCancelKeepsTheValue) {
  for (const bool Ok : {true, false}) {
    QTimer::singleShot(0, [Ok] {
      auto* D = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(D, nullptr);
      EXPECT_EQ(D->labelText(), "Quality");
      EXPECT_EQ(D->textValue(), "90");
      // The text is edited in both rounds. Cancelling must therefore discard a real change to
      // leave "90" in Value.
      D->setTextValue("75");
      QMetaObject::invokeMethod(D, Ok ? "accept" : "reject");
    });
    std::string Value = "90";
    EXPECT_EQ(InputQuery("Save", "Quality", Value), Ok);
    EXPECT_EQ(Value, Ok ? "75" : "90");
  }
}

}  // namespace
}  // namespace vcl
