/*
 * Puts a QSpinBox behind the control and keeps the number, range and step in that widget alone.
 * User changes reach OnChange through valueChanged, while the setters for value and range block
 * the signal until they return. Without a widget, setters do nothing and getters give fixed
 * defaults.
 */
#include "forms/Spin.h"

#include <QSpinBox>

#include "forms/Events.h"

namespace vcl {

namespace {
QSpinBox* Box(QWidget* W) { return static_cast<QSpinBox*>(W); }
}  // namespace

TSpinEdit::TSpinEdit(TComponent* AOwner) : TControl(AOwner, new QSpinBox) {
  QSpinBox* B = Box(Widget());
  B->setFocusPolicy(Qt::StrongFocus);
  B->setRange(0, 100);
  // Typing commits on Enter or on leaving the box, not at each key.
  B->setKeyboardTracking(false);
  QObject::connect(B, &QSpinBox::valueChanged, [this] {
    RunEvent(this, [this] {
      if (FOnChange) FOnChange(this);
    });
  });
}

int TSpinEdit::MinValue() const { return Widget() ? Box(Widget())->minimum() : 0; }
int TSpinEdit::MaxValue() const { return Widget() ? Box(Widget())->maximum() : 0; }
int TSpinEdit::Value() const { return Widget() ? Box(Widget())->value() : 0; }
int TSpinEdit::Increment() const { return Widget() ? Box(Widget())->singleStep() : 1; }

void TSpinEdit::SetRange(int AMinValue, int AMaxValue) {
  if (!Widget()) return;
  const QSignalBlocker Quiet(Widget());
  Box(Widget())->setRange(AMinValue, AMaxValue);
}

void TSpinEdit::SetValue(int AValue) {
  if (!Widget()) return;
  const QSignalBlocker Quiet(Widget());
  // QSpinBox clamps to the current range, so set the range first: with 0 to 100, 150 becomes 100
  // and a later, wider range does not bring it back.
  Box(Widget())->setValue(AValue);
}

void TSpinEdit::SetIncrement(int Value) {
  if (Widget()) Box(Widget())->setSingleStep(Value);
}

}  // namespace vcl
