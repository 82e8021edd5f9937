/*
 * Keeps a tree of owned, named components and wraps Qt widgets as controls. The owner decides who
 * deletes a component; the parent decides where a control sits and which font it may take. For
 * stored properties, ReadProperty picks a setter by path, while the Read functions check the value
 * and raise EReadError; a path unknown to TControl goes on to TComponent, which returns false. A
 * font change runs through FontChanged to the widget by ApplyFont, and to child controls by
 * ParentFontChanged.
 */
#include "forms/Controls.h"

#include <QFont>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "forms/FormsConsts.h"
#include "graphics/Gdi.h"

namespace vcl {

// TComponent ---------------------------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  // Appending keeps creation order, which DestroyComponents relies on to delete the newest first.
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  // Runs while FComponents still exists, because each owned destructor removes itself from that
  // list. For a TControl the list is already empty here.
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
  // The length test must come first: std::equal gets no end for B and would read past a shorter
  // one. The casts keep bytes above 127 from reaching std::tolower as negative values.
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  // Searches directly owned components in creation order, so the first of two equal names wins. An
  // empty AName finds nothing, even when unnamed components exist.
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
  // A number such as 2147483648, one past INT32_MAX, raises here rather than being cut down by the
  // cast.
  if (Value.Kind != TLayoutValue::lvInteger || Value.Integer < INT32_MIN || Value.Integer > INT32_MAX) InvalidValue();
  return int(Value.Integer);
}

bool ReadBoolean(const TLayoutValue& Value) {
  if (Value.Kind == TLayoutValue::lvIdent) {
    // The spelling must match exactly; "true" raises.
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
    // Signed and unsigned spellings of the same 32 bits give one colour: 4278190085 ($FF000005)
    // and -16777211 both return -16777211.
    return int32_t(uint32_t(Value.Integer));
  }
  // Names compare with case. ReadIdent raises on the first round when the value is not an
  // identifier.
  for (const TColorName& N : ColorNames)
    if (ReadIdent(Value) == N.Name) return N.Color;
  InvalidValue();
}

namespace {
struct TCharsetName {
  const char* Name;
  TFontCharset Charset;
};
constexpr TCharsetName CharsetNames[] = {
    {"ANSI_CHARSET", ANSI_CHARSET},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"SYMBOL_CHARSET", SYMBOL_CHARSET},
    {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET},
};
}  // namespace

void TControl::ReadFontProperty(const std::string& Name, const TLayoutValue& Value) {
  if (Name == "Charset") {
    if (Value.Kind == TLayoutValue::lvInteger) {
      FFont->SetCharset(TFontCharset(ReadInteger(Value)));
      return;
    }
    for (const TCharsetName& N : CharsetNames)
      if (ReadIdent(Value) == N.Name) return FFont->SetCharset(N.Charset);
    InvalidValue();
  } else if (Name == "Color") {
    FFont->SetColor(ReadColor(Value));
  } else if (Name == "Height") {
    FFont->SetHeight(ReadInteger(Value));
  } else if (Name == "Name") {
    FFont->SetName(ReadString(Value));
  } else if (Name == "Style") {
    if (Value.Kind != TLayoutValue::lvSet) InvalidValue();
    // The position in Names is the style's bit: fsBold is bit 0 and fsUnderline bit 2, so a set of
    // both gives 1 | 4 = 5. Reordering the array would mix up styles. Repeated items change
    // nothing, and an empty set clears the style.
    static constexpr const char* Names[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
    uint8_t Bits = 0;
    for (const std::string& Item : Value.Items) {
      auto It = std::find(std::begin(Names), std::end(Names), Item);
      if (It == std::end(Names)) InvalidValue();
      Bits |= uint8_t(1u << (It - std::begin(Names)));
    }
    // The set is one byte, bit n for style n; it has no constructor from that byte.
    static_assert(sizeof(TFontStyles) == 1 && std::is_trivially_copyable_v<TFontStyles>);
    TFontStyles Styles;
    std::memcpy(&Styles, &Bits, 1);
    FFont->SetStyle(Styles);
  } else {
    // An unknown name after "Font." raises, whereas an unknown plain path makes ReadProperty
    // return false.
    throw EReadError(Format(msg::SUnknownProperty, {Name}));
  }
}

// TControl -----------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner, QWidget* AWidget)
    : TComponent(AOwner), FWidget(AWidget), FFont(std::make_unique<TFont>()) {
  // A parent widget deletes its children; forget ours when that happens first.
  QObject::connect(FWidget, &QObject::destroyed, [this] { FWidget = nullptr; });
  FFont->SetOnChange([this](TObject*) { FontChanged(); });
  ApplyFont();
}

std::vector<TControl*> TControl::Controls() const {
  std::vector<TControl*> List;
  // Owned components that are no controls, or that sit on another parent, are left out.
  for (int I = 0; I < ComponentCount(); ++I)
    if (auto* C = dynamic_cast<TControl*>(Components(I)); C && C->Parent() == this) List.push_back(C);
  return List;
}

void TControl::SetParentFont(bool Value) {
  FParentFont = Value;
  // Without a parent only the flag is kept; SetParent fetches the font later.
  if (Value && FParent) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent) return;
  // Assign can come back through the font's change handler into FontChanged, which would otherwise
  // take the copy for a change of the control's own and clear FParentFont.
  FTakingParentFont = true;
  FFont->Assign(FParent->Font());
  FTakingParentFont = false;
  ApplyFont();
}

void TControl::FontChanged() {
  if (!FTakingParentFont) FParentFont = false;
  ApplyFont();
  // Each child with ParentFont set copies the font and passes it on through its own FontChanged. A
  // child with ParentFont false returns at once, which ends the walk on that branch.
  for (TControl* C : Controls()) C->ParentFontChanged();
}

// The platform font in Qt's terms: a negative height is the character height in pixels, a
// positive one the cell height, which Qt's pixel size approximates. A face the machine
// lacks is matched by Qt's font matching.
void TControl::ApplyFont() {
  if (!FWidget) return;
  QFont F(QString::fromStdString(FFont->Name()));
  // Qt needs a pixel size above 0: Height -12 gives 12, and 0 gives 1.
  F.setPixelSize(std::max(1, std::abs(FFont->Height())));
  const TFontStyles Style = FFont->Style();
  F.setBold(Style.Contains(fsBold));
  F.setItalic(Style.Contains(fsItalic));
  F.setUnderline(Style.Contains(fsUnderline));
  F.setStrikeOut(Style.Contains(fsStrikeOut));
  FWidget->setFont(F);
  const COLORREF C = ColorToRGB(FFont->Color());
  QPalette P = FWidget->palette();
  const QColor Text(GetRValue(C), GetGValue(C), GetBValue(C));
  // Widgets differ in the palette role they draw text with, so three roles get the same colour.
  P.setColor(QPalette::WindowText, Text);
  P.setColor(QPalette::ButtonText, Text);
  P.setColor(QPalette::Text, Text);
  FWidget->setPalette(P);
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
  // Qt's setParent hides the widget and can move it, so the bounds are saved first and put back,
  // and visibility is applied again from FVisible. With no new parent it stays hidden.
  const QRect Bounds = FWidget->geometry();
  FWidget->setParent(Value ? Value->Widget() : nullptr);
  FWidget->setGeometry(Bounds);
  if (Value) FWidget->setVisible(FVisible);
  ParentFontChanged();
}

void TControl::SetVisible(bool Value) {
  FVisible = Value;
  // Showing a widget without a parent would open it as a separate window, so the wish waits in
  // FVisible until SetParent applies it. Hiding takes effect at once.
  if (FWidget && (FParent || !Value)) FWidget->setVisible(Value);
}

// Qt also reports a widget as disabled while an ancestor is, so this can be false after
// SetEnabled(true).
bool TControl::Enabled() const { return FWidget && FWidget->isEnabled(); }

void TControl::SetEnabled(bool Value) {
  if (FWidget) FWidget->setEnabled(Value);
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
  } else if (Path == "ParentFont") {
    // Order matters: True read after Font entries replaces them with the parent's font if a parent
    // is set.
    SetParentFont(ReadBoolean(Value));
  } else if (Path.compare(0, 5, "Font.") == 0) {
    ReadFontProperty(Path.substr(5), Value);
  } else if (Path == "Visible") {
    SetVisible(ReadBoolean(Value));
  } else {
    return TComponent::ReadProperty(Path, Value);
  }
  return true;
}

}  // namespace vcl
