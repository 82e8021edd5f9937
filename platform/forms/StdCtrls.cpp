/*
 * Implements each control over one Qt widget made in its constructor. User actions come in as Qt
 * signals and run the stored handler through RunEvent; changes made from code do not. Captions and
 * combo items are also kept in the object, so they can be read without the widget, whereas the
 * checked state and the chosen index live in the widget only.
 */
#include "forms/StdCtrls.h"

#include <QPushButton>

#include "forms/Events.h"

namespace vcl {

TButton::TButton(TComponent* AOwner) : TControl(AOwner, new QPushButton) {
  auto* Button = static_cast<QPushButton*>(Widget());
  Button->setFocusPolicy(Qt::StrongFocus);
  // Otherwise Enter in a dialog could press this button while another control has the focus.
  Button->setAutoDefault(false);
  // Goes through the virtual Click, so an override also sees presses by the user.
  QObject::connect(Button, &QPushButton::clicked, [this] { RunEvent(this, [this] { Click(); }); });
}

void TButton::SetCaption(const std::string& Value) {
  FCaption = Value;
  if (Widget()) static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(Value));
}

void TButton::Click() {
  if (FOnClick) FOnClick(this);
}

// Returns true once the property is taken; other paths are left to TControl, whose answer is
// passed on.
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

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace vcl {

// TLabel -------------------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, new QLabel) {}

void TLabel::SetCaption(const std::string& Value) {
  FCaption = Value;
  if (Widget()) static_cast<QLabel*>(Widget())->setText(QString::fromStdString(Value));
}

// TCheckBox ----------------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner) : TControl(AOwner, new QCheckBox) {
  auto* Box = static_cast<QCheckBox*>(Widget());
  Box->setFocusPolicy(Qt::StrongFocus);
  // clicked comes after the box has changed, so OnClick reads the new state from Checked; unlike
  // toggled, it is not emitted by setChecked.
  QObject::connect(Box, &QCheckBox::clicked, [this] {
    RunEvent(this, [this] {
      if (FOnClick) FOnClick(this);
    });
  });
}

void TCheckBox::SetCaption(const std::string& Value) {
  FCaption = Value;
  if (Widget()) static_cast<QCheckBox*>(Widget())->setText(QString::fromStdString(Value));
}

bool TCheckBox::Checked() const { return Widget() && static_cast<QCheckBox*>(Widget())->isChecked(); }

void TCheckBox::SetChecked(bool Value) {
  if (Widget()) static_cast<QCheckBox*>(Widget())->setChecked(Value);
}

// TComboBox ----------------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* AOwner) : TControl(AOwner, new QComboBox) {
  auto* Box = static_cast<QComboBox*>(Widget());
  Box->setFocusPolicy(Qt::StrongFocus);
  Box->setEditable(false);
  // activated is the user's choice only; setting the index from code stays quiet.
  QObject::connect(Box, &QComboBox::activated, [this] {
    // Choosing the item that is already current runs OnChange too.
    RunEvent(this, [this] {
      if (FOnChange) FOnChange(this);
    });
  });
}

void TComboBox::SetItems(const std::vector<std::string>& Value) {
  // Stored before the widget check, so Items is right even without a widget.
  FItems = Value;
  auto* Box = static_cast<QComboBox*>(Widget());
  if (!Box) return;
  // Clearing and refilling moves the current index several times; none of those steps should be
  // signalled.
  const QSignalBlocker Quiet(Box);
  Box->clear();
  for (const std::string& S : Value) Box->addItem(QString::fromStdString(S));
  Box->setCurrentIndex(Value.empty() ? -1 : 0);
}

int TComboBox::ItemIndex() const { return Widget() ? static_cast<QComboBox*>(Widget())->currentIndex() : -1; }

void TComboBox::SetItemIndex(int Value) {
  if (!Widget()) return;
  const QSignalBlocker Quiet(Widget());
  // With three items, 2 is chosen, while 3 and -5 both become -1.
  static_cast<QComboBox*>(Widget())->setCurrentIndex(Value >= 0 && Value < int(FItems.size()) ? Value : -1);
}

std::string TComboBox::Text() const {
  const int I = ItemIndex();
  // The index fits FItems because SetItems fills the list and the widget together, in the same
  // order.
  return I >= 0 ? FItems[size_t(I)] : std::string();
}

}  // namespace vcl
