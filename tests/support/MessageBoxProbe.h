// Reads the next message box that opens, then closes it with its OK button, so that a
// test can run code that shows a modal box and look at what the box said.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <string>

struct TMessageBoxSeen {
  bool Shown = false;
  std::string Caption;
  std::string Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  int ButtonCount = 0;
  bool HasOk = false;
};

class TMessageBoxProbe {
 public:
  // Starts watching; the first modal message box seen is read and closed.
  TMessageBoxProbe() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  const TMessageBoxSeen& Seen() const { return FSeen; }

 private:
  void Poll() {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box || FSeen.Shown) return;
    FSeen.Shown = true;
    FSeen.Caption = Box->windowTitle().toStdString();
    FSeen.Text = Box->text().toStdString();
    FSeen.Icon = Box->icon();
    FSeen.ButtonCount = int(Box->buttons().size());
    QAbstractButton* Ok = Box->button(QMessageBox::Ok);
    FSeen.HasOk = Ok != nullptr;
    FTimer.stop();
    if (Ok)
      Ok->click();
    else
      Box->reject();
  }

  QTimer FTimer;
  TMessageBoxSeen FSeen;
};
