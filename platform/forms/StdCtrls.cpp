/*
 * Backs the button control with a QPushButton: its clicked signal runs Click, which calls the
 * stored handler, while layout values and handlers arrive by name and go on to TControl when the
 * name is not matched here.
 */
#include "forms/StdCtrls.h"

#include <QPushButton>

#include "forms/Forms.h"

namespace vcl {

TButton::TButton(TComponent* AOwner) : TControl(AOwner, new QPushButton) {
  auto* Button = static_cast<QPushButton*>(Widget());
  Button->setFocusPolicy(Qt::StrongFocus);
  // Qt makes push buttons in a QDialog auto-default, which lets Enter press them; this turns that
  // off.
  Button->setAutoDefault(false);
  // An exception must not cross Qt's event loop: the application's default handling
  // shows it here, and the loop goes on.
  QObject::connect(Button, &QPushButton::clicked, [this] {
    try {
      Click();
    } catch (...) {
      if (Application) Application->HandleException(this);
    }
  });
}

void TButton::SetCaption(const std::string& Value) {
  FCaption = Value;
  // Without a widget the text is still kept in FCaption.
  if (Widget()) static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(Value));
}

void TButton::Click() {
  if (FOnClick) FOnClick(this);
}

bool TButton::ReadProperty(const std::string& Path, const TLayoutValue& Value) {
  if (Path == "Caption") {
    SetCaption(ReadString(Value));
    return true;
  }
  return TControl::ReadProperty(Path, Value);
}

bool TButton::ReadEvent(const std::string& Name, const TNotifyEvent& Handler) {
  if (Name == "OnClick") {
    SetOnClick(Handler);
    return true;
  }
  return TControl::ReadEvent(Name, Handler);
}

}  // namespace vcl
