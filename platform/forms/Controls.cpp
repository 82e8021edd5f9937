#include "forms/Controls.h"

#include <QWidget>
#include <algorithm>
#include <cctype>

#include "forms/FormsConsts.h"
#include "graphics/Gdi.h"

namespace vcl {

// TComponent ---------------------------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (FOwner) {
    auto& List = FOwner->FComponents;
    List.erase(std::remove(List.begin(), List.end(), this), List.end());
  }
}

void TComponent::DestroyComponents() {
  // Each destructor takes its component out of FComponents.
  while (!FComponents.empty()) delete FComponents.back();
}

bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  for (TComponent* C : FComponents)
    if (!AName.empty() && SameText(C->Name(), AName)) return C;
  return nullptr;
}

bool TComponent::ReadProperty(const std::string&, const TLayoutValue&) { return false; }
bool TComponent::ReadEvent(const std::string&, const TNotifyEvent&) { return false; }

// Layout values ------------------------------------------------------------------------------

namespace {
[[noreturn]] void InvalidValue() { throw EReadError(msg::SInvalidPropertyValue); }
}  // namespace

int ReadInteger(const TLayoutValue& Value) {
  if (Value.Kind != TLayoutValue::lvInteger || Value.Integer < INT32_MIN || Value.Integer > INT32_MAX) InvalidValue();
  return int(Value.Integer);
}

bool ReadBoolean(const TLayoutValue& Value) {
  if (Value.Kind == TLayoutValue::lvIdent) {
    if (Value.Text == "True") return true;
    if (Value.Text == "False") return false;
  }
  InvalidValue();
}

const std::string& ReadString(const TLayoutValue& Value) {
  if (Value.Kind != TLayoutValue::lvString) InvalidValue();
  return Value.Text;
}

const std::string& ReadIdent(const TLayoutValue& Value) {
  if (Value.Kind != TLayoutValue::lvIdent) InvalidValue();
  return Value.Text;
}

namespace {
struct TColorName {
  const char* Name;
  int32_t Color;
};
constexpr TColorName ColorNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
};
}  // namespace

int32_t ReadColor(const TLayoutValue& Value) {
  if (Value.Kind == TLayoutValue::lvInteger) {
    if (Value.Integer < INT32_MIN || Value.Integer > int64_t(UINT32_MAX)) InvalidValue();
    return int32_t(uint32_t(Value.Integer));
  }
  for (const TColorName& N : ColorNames)
    if (ReadIdent(Value) == N.Name) return N.Color;
  InvalidValue();
}

// TControl -----------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner, QWidget* AWidget) : TComponent(AOwner), FWidget(AWidget) {
  // A parent widget deletes its children; forget ours when that happens first.
  QObject::connect(FWidget, &QObject::destroyed, [this] { FWidget = nullptr; });
}

TControl::~TControl() {
  // Owned controls go first, while this control's window still holds theirs.
  DestroyComponents();
  delete FWidget;  // its destroyed signal clears FWidget
}

int TControl::Left() const { return FWidget ? FWidget->x() : 0; }
int TControl::Top() const { return FWidget ? FWidget->y() : 0; }
int TControl::Width() const { return FWidget ? FWidget->width() : 0; }
int TControl::Height() const { return FWidget ? FWidget->height() : 0; }

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (FWidget) FWidget->setGeometry(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
}

void TControl::SetParent(TControl* Value) {
  if (Value == FParent) return;
  FParent = Value;
  if (!FWidget) return;
  const QRect Bounds = FWidget->geometry();
  FWidget->setParent(Value ? Value->Widget() : nullptr);
  FWidget->setGeometry(Bounds);
  if (Value) FWidget->setVisible(FVisible);
}

void TControl::SetVisible(bool Value) {
  FVisible = Value;
  if (FWidget && (FParent || !Value)) FWidget->setVisible(Value);
}

bool TControl::ReadProperty(const std::string& Path, const TLayoutValue& Value) {
  if (Path == "Left") {
    SetLeft(ReadInteger(Value));
  } else if (Path == "Top") {
    SetTop(ReadInteger(Value));
  } else if (Path == "Width") {
    SetWidth(ReadInteger(Value));
  } else if (Path == "Height") {
    SetHeight(ReadInteger(Value));
  } else if (Path == "TabOrder") {
    SetTabOrder(ReadInteger(Value));
  } else if (Path == "Visible") {
    SetVisible(ReadBoolean(Value));
  } else {
    return TComponent::ReadProperty(Path, Value);
  }
  return true;
}

}  // namespace vcl
