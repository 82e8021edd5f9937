// The main menu of a form and its items, with keyboard shortcuts.
#pragma once

#include "../graphics/PublicApi.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Controls.h"

class QAction;
class QMenu;
class QMenuBar;

namespace PIX32_API vcl {

// A key with modifiers: the virtual-key code in the low byte, the modifiers above it.
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// "Ctrl+O", "Ctrl+Shift+S", "F1", "Ctrl++", "Ctrl+-"; 0 for a text that names no key.
TShortCut TextToShortCut(const std::string& Text);
// The text of a shortcut in the form TextToShortCut reads; "" for 0.
std::string ShortCutToText(TShortCut ShortCut);

class TMainMenu;

// One item of a menu. "-" as the caption makes a separator; "&" marks the access key. An
// item with items of its own opens a submenu. Checked items of a RadioItem group with the
// same GroupIndex exclude each other.
class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;
  const char* ClassName() const override { return "TMenuItem"; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  bool Enabled() const;
  void SetEnabled(bool Value);
  bool Checked() const;
  void SetChecked(bool Value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value) { FGroupIndex = Value; }

  // Adds Item at the end of this item's submenu (or of the menu bar for the root).
  void Add(TMenuItem* Item);
  // Removes and frees every item of the submenu.
  void Clear();
  int Count() const { return int(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems.at(size_t(Index)); }
  TMenuItem* Parent() const { return FParent; }

  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }
  // Runs OnClick, as choosing the item or pressing its shortcut does; a RadioItem is
  // checked first.
  virtual void Click();

  // The item's Qt action, for the layer's own code and for tests.
  QAction* Action() const { return FAction; }

 private:
  friend class TMainMenu;
  QMenu* SubMenu();
  QAction* FAction;
  QMenu* FMenu = nullptr;
  QMenuBar* FBar = nullptr;  // the root item's: where its items go
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
  std::string FCaption;
  TShortCut FShortCut = 0;
  bool FRadioItem = false;
  int FGroupIndex = 0;
  TNotifyEvent FOnClick;
};

// The menu bar of the form that owns it, along the top of the form's window. Its Height is
// taken from the top of the client area: controls go below it.
class TMainMenu : public TComponent {
 public:
  explicit TMainMenu(TControl* AOwnerForm);
  ~TMainMenu() override;
  const char* ClassName() const override { return "TMainMenu"; }
  TMenuItem* Items() const { return FItems; }
  int Height() const;
  QMenuBar* Bar() const { return FBar; }

 private:
  QMenuBar* FBar;
  TMenuItem* FItems;
};

}  // namespace vcl
