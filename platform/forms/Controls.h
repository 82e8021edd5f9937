// Components and controls: ownership by name, bounds, parents, and the reading of stored
// properties. A control's window is a Qt widget that the control creates and owns.
#pragma once

#include "../graphics/PublicApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LayoutReader.h"
#include "../graphics/Classes.h"
#include "../graphics/Graphics.h"

class QWidget;

namespace PIX32_API vcl {

// An owned object with a name. An owner destroys what it owns, last created first.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  const char* ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  int ComponentCount() const { return int(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(size_t(Index)); }
  // The owned component named AName (case-insensitive), or nullptr.
  TComponent* FindComponent(std::string_view AName) const;

  // Sets stored property Path ("Left", "Font.Height") from a layout. False when this
  // class has no such property; a value of the wrong kind raises EReadError.
  virtual bool ReadProperty(const std::string& Path, const TLayoutValue& Value);
  // Sets stored event Name ("OnClick"); false when this class has no such event.
  virtual bool ReadEvent(const std::string& Name, const TNotifyEvent& Handler);
  // Runs once the whole layout has been read.
  virtual void Loaded() {}

 protected:
  void DestroyComponents();

 private:
  TComponent* FOwner;
  std::string FName;
  std::vector<TComponent*> FComponents;
};

// Case-insensitive comparison of ASCII names, as component and class names compare.
bool SameText(std::string_view A, std::string_view B);

// Readers of layout values of one kind; a value of another kind raises EReadError.
int ReadInteger(const TLayoutValue& Value);
bool ReadBoolean(const TLayoutValue& Value);
const std::string& ReadString(const TLayoutValue& Value);
const std::string& ReadIdent(const TLayoutValue& Value);
// A colour: a number ($00BBGGRR or a system-colour reference) or a name such as clBtnFace.
int32_t ReadColor(const TLayoutValue& Value);

class TControl : public TComponent {
 public:
  ~TControl() override;
  const char* ClassName() const override { return "TControl"; }

  virtual int Left() const;
  virtual int Top() const;
  virtual int Width() const;
  virtual int Height() const;
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  void SetLeft(int Value) { SetBounds(Value, Top(), Width(), Height()); }
  void SetTop(int Value) { SetBounds(Left(), Value, Width(), Height()); }
  void SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
  void SetHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }

  TControl* Parent() const { return FParent; }
  void SetParent(TControl* Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // A disabled control shows greyed and takes no input.
  bool Enabled() const;
  void SetEnabled(bool Value);
  // True when the control can take the keyboard focus.
  virtual bool CanFocus() const { return false; }
  // The control's place in its form's focus order (TabOrder 0 is focused first).
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int Value) { FTabOrder = Value; }

  // The control's font. While ParentFont is set the control takes its parent's font;
  // changing the font clears ParentFont.
  TFont* Font() const { return FFont.get(); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);

  // The control's window, for the layer's own code and for tests; nullptr once Qt has
  // destroyed it with its parent.
  QWidget* Widget() const { return FWidget; }

  bool ReadProperty(const std::string& Path, const TLayoutValue& Value) override;

 protected:
  // The widget is created by the subclass and handed over here; the control deletes it.
  TControl(TComponent* AOwner, QWidget* AWidget);
  // The owned controls placed on this one.
  std::vector<TControl*> Controls() const;

 private:
  void FontChanged();
  void ApplyFont();
  void ReadFontProperty(const std::string& Name, const TLayoutValue& Value);
  void ParentFontChanged();

  QWidget* FWidget;
  TControl* FParent = nullptr;
  bool FVisible = true;
  int FTabOrder = -1;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FTakingParentFont = false;
};

}  // namespace vcl
