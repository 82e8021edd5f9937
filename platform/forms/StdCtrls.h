// The standard controls: push button, label, check box and combo box.
#pragma once

#include "../graphics/PublicApi.h"

#include <string>
#include <vector>

#include "Controls.h"

namespace PIX32_API vcl {

// Holds the caption beside the widget's own text, so a change must go through SetCaption to keep
// the two alike.
class TButton : public TControl {
 public:
  explicit TButton(TComponent* AOwner);
  const char* ClassName() const override { return "TButton"; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  const TNotifyEvent& OnClick() const { return FOnClick; }
  // Replaces any earlier handler; with an empty one Click does nothing.
  void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }
  // Runs OnClick, as a press of the button does.
  virtual void Click();
  bool CanFocus() const override { return true; }

  bool ReadProperty(const std::string& Path, const TLayoutValue& Value) override;
  bool ReadEvent(const std::string& Name, const TNotifyEvent& Handler) override;

 private:
  std::string FCaption;
  TNotifyEvent FOnClick;
};

// One line of text.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);
  const char* ClassName() const override { return "TLabel"; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);

 private:
  std::string FCaption;
};

// A check box. OnClick runs when the user toggles it, not when Checked is set.
class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  const char* ClassName() const override { return "TCheckBox"; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool Checked() const;
  void SetChecked(bool Value);
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }
  bool CanFocus() const override { return true; }

 private:
  std::string FCaption;
  TNotifyEvent FOnClick;
};

// A drop-down list to choose one of Items from (the csDropDownList style). ItemIndex is -1
// when nothing is chosen. OnChange runs when the user chooses an item, not when ItemIndex
// or Items are set.
class TComboBox : public TControl {
 public:
  explicit TComboBox(TComponent* AOwner);
  const char* ClassName() const override { return "TComboBox"; }
  const std::vector<std::string>& Items() const { return FItems; }
  // Replaces the items; the first is chosen (none when Value is empty).
  void SetItems(const std::vector<std::string>& Value);
  int ItemIndex() const;
  // -1 or an index out of range chooses nothing.
  void SetItemIndex(int Value);
  // The chosen item's text, or "".
  std::string Text() const;
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  bool CanFocus() const override { return true; }

 private:
  std::vector<std::string> FItems;
  TNotifyEvent FOnChange;
};

}  // namespace vcl
