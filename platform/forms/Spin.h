// The spin edit: a whole number typed or stepped between MinValue and MaxValue.
#pragma once

#include "../graphics/PublicApi.h"

#include "Controls.h"

namespace PIX32_API vcl {

// OnChange runs when the user changes the value, not when Value or the range is set.
class TSpinEdit : public TControl {
 public:
  explicit TSpinEdit(TComponent* AOwner);
  const char* ClassName() const override { return "TSpinEdit"; }
  int MinValue() const;
  int MaxValue() const;
  // Value is kept within the range, which shrinks it if needed.
  void SetRange(int AMinValue, int AMaxValue);
  int Value() const;
  void SetValue(int AValue);
  int Increment() const;
  void SetIncrement(int Value);
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  bool CanFocus() const override { return true; }

 private:
  TNotifyEvent FOnChange;
};

}  // namespace vcl
