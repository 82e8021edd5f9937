// The push button.
#pragma once

#include "../graphics/PublicApi.h"

#include <string>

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
  // UTF-8, since SetCaption converts it with QString::fromStdString.
  std::string FCaption;
  TNotifyEvent FOnClick;
};

}  // namespace vcl
