/*
 * Builds a form's menu bar from a tree of items, each wrapping one QAction, and converts shortcuts
 * between text, key codes and Qt's key sequences. The root item stands for the bar itself: what is
 * added to it goes on the bar, while any other item makes its popup when it gets its first child.
 * A user's choice or a shortcut arrives as the action's triggered signal and runs Click through
 * RunEvent. Parents free their children, and a child's destructor takes it out of the parent's
 * list.
 */
#include "forms/Menus.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "forms/Events.h"

namespace vcl {

// Shortcuts ----------------------------------------------------------------------------------

namespace {

struct TKeyName {
  uint8_t Key;
  const char* Name;
};
// The keys that are not a letter, a digit or F1..F12, by their virtual-key codes.
constexpr TKeyName KeyNames[] = {{0x08, "BkSp"}, {0x09, "Tab"},   {0x0D, "Enter"}, {0x1B, "Esc"},  {0x20, "Space"},
                                 {0x21, "PgUp"}, {0x22, "PgDn"},  {0x23, "End"},   {0x24, "Home"}, {0x25, "Left"},
                                 {0x26, "Up"},   {0x27, "Right"}, {0x28, "Down"},  {0x2D, "Ins"},  {0x2E, "Del"},
                                 {0xBB, "+"},    {0xBD, "-"}};

// An empty result means the code has no name here; both text conversions rely on that to reject
// it.
std::string KeyText(uint8_t Key) {
  if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')) return std::string(1, char(Key));
  // 0x70 is F1, so 0x74 gives 0x74 - 0x70 + 1 = 5, "F5".
  if (Key >= 0x70 && Key <= 0x7B) return "F" + std::to_string(Key - 0x70 + 1);
  for (const TKeyName& K : KeyNames)
    if (K.Key == Key) return K.Name;
  return "";
}

// Qt's portable text of a key where it differs from the platform's.
QString QtKeyText(const std::string& Key) {
  if (Key == "BkSp") return "Backspace";
  // Qt calls the main key Return and keeps Enter for the one on the keypad.
  if (Key == "Enter") return "Return";
  if (Key == "Ins") return "Insert";
  if (Key == "Del") return "Delete";
  // The plus key of the main block is the one that gives "=" unshifted.
  if (Key == "+") return "=";
  return QString::fromStdString(Key);
}

QKeySequence QtShortCut(TShortCut S) {
  if (S == 0) return {};
  QString Text;
  if (S & scCtrl) Text += "Ctrl+";
  if (S & scShift) Text += "Shift+";
  if (S & scAlt) Text += "Alt+";
  return QKeySequence(Text + QtKeyText(KeyText(uint8_t(S & 0xFF))), QKeySequence::PortableText);
}

}  // namespace

TShortCut TextToShortCut(const std::string& Text) {
  TShortCut Modifiers = 0;
  std::string Rest = Text;
  // Passes repeat until no prefix is left, so the modifiers may come in any order: "Shift+Ctrl+S"
  // loses Shift+ in the first pass and Ctrl+ in the second. Case matters throughout.
  for (;;) {
    bool Found = false;
    for (const auto& [Name, Bit] :
         {std::pair<const char*, TShortCut>{"Ctrl+", scCtrl}, {"Shift+", scShift}, {"Alt+", scAlt}}) {
      const std::string N = Name;
      // The text must be longer than the prefix so that something is left to name the key:
      // "Ctrl++" leaves "+".
      if (Rest.size() > N.size() && Rest.compare(0, N.size(), N) == 0) {
        Modifiers |= Bit;
        Rest = Rest.substr(N.size());
        Found = true;
      }
    }
    if (!Found) break;
  }
  // Searching through KeyText keeps both directions on one set of names.
  for (int Key = 1; Key < 256; ++Key)
    if (const std::string T = KeyText(uint8_t(Key)); !T.empty() && T == Rest) return TShortCut(Modifiers | Key);
  return 0;
}

// Modifiers come out in a fixed order: 0x6053 is scCtrl, scShift and 0x53, giving "Ctrl+Shift+S".
// A code without a name gives "" even when modifiers are set.
std::string ShortCutToText(TShortCut ShortCut) {
  const std::string Key = KeyText(uint8_t(ShortCut & 0xFF));
  if (Key.empty()) return "";
  std::string Text;
  if (ShortCut & scCtrl) Text += "Ctrl+";
  if (ShortCut & scShift) Text += "Shift+";
  if (ShortCut & scAlt) Text += "Alt+";
  return Text + Key;
}

// TMenuItem ----------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FAction(new QAction) {
  QObject::connect(FAction, &QAction::triggered, [this] { RunEvent(this, [this] { Click(); }); });
}

TMenuItem::~TMenuItem() {
  // The children go first, while FItems, which their destructors edit, still exists.
  Clear();
  if (FParent) {
    auto& Siblings = FParent->FItems;
    Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
  }
  delete FMenu;
  delete FAction;
}

void TMenuItem::SetCaption(const std::string& Value) {
  FCaption = Value;
  FAction->setSeparator(Value == "-");
  FAction->setText(QString::fromStdString(Value));
}

void TMenuItem::SetShortCut(TShortCut Value) {
  FShortCut = Value;
  FAction->setShortcut(QtShortCut(Value));
  // The shortcut works while the form has the focus, menu open or not.
  FAction->setShortcutContext(Qt::WindowShortcut);
}

bool TMenuItem::Enabled() const { return FAction->isEnabled(); }
void TMenuItem::SetEnabled(bool Value) { FAction->setEnabled(Value); }
bool TMenuItem::Checked() const { return FAction->isChecked(); }

void TMenuItem::SetChecked(bool Value) {
  // A QAction shows a check only when it is checkable. Setting it from code emits toggled, not
  // triggered, so OnClick does not run.
  FAction->setCheckable(true);
  FAction->setChecked(Value);
  // Only checking a radio item affects its siblings; unchecking one may leave the group with none
  // checked.
  if (!Value || !FRadioItem || !FParent) return;
  for (TMenuItem* Other : FParent->FItems)
    if (Other != this && Other->FRadioItem && Other->FGroupIndex == FGroupIndex) Other->FAction->setChecked(false);
}

void TMenuItem::SetRadioItem(bool Value) {
  FRadioItem = Value;
  // Turning RadioItem off leaves an action checkable, so an existing check is kept.
  FAction->setCheckable(Value || FAction->isCheckable());
}

QMenu* TMenuItem::SubMenu() {
  if (!FMenu) {
    FMenu = new QMenu;
    FAction->setMenu(FMenu);
  }
  return FMenu;
}

// The walk up to the bar is made once, here: this item must already be linked to the root for the
// form's window to receive the new action.
void TMenuItem::Add(TMenuItem* Item) {
  if (Item->FParent) {
    auto& Siblings = Item->FParent->FItems;
    Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), Item), Siblings.end());
  }
  Item->FParent = this;
  FItems.push_back(Item);
  if (FBar) {
    FBar->addAction(Item->FAction);
  } else {
    SubMenu()->addAction(Item->FAction);
  }
  // A menu's popup is a window of its own: for the shortcut to work while the menu is closed
  // the form's window holds the action too.
  for (TMenuItem* Up = this; Up; Up = Up->FParent)
    if (Up->FBar && Up->FBar->parentWidget()) Up->FBar->parentWidget()->addAction(Item->FAction);
}

void TMenuItem::Clear() {
  while (!FItems.empty()) delete FItems.back();  // each destructor takes itself out
}

void TMenuItem::Click() {
  // Qt flips a checkable action before it emits triggered, so choosing the checked radio item
  // again would clear it; this sets it back.
  if (FRadioItem) SetChecked(true);
  if (FOnClick) FOnClick(this);
}

// TMainMenu ----------------------------------------------------------------------------------

TMainMenu::TMainMenu(TControl* AOwnerForm) : TComponent(AOwnerForm), FBar(new QMenuBar(AOwnerForm->Widget())) {
  FItems = new TMenuItem(this);
  FItems->FBar = FBar;
  // Keeps the bar inside the window even on platforms with a shared menu bar, since Height counts
  // on it being there.
  FBar->setNativeMenuBar(false);
  FBar->setGeometry(0, 0, AOwnerForm->Widget()->width(), FBar->sizeHint().height());
  FBar->show();
  // The bar spans the window's width as the window is resized.
  class TWidthKeeper : public QObject {
   public:
    explicit TWidthKeeper(QMenuBar* ABar) : QObject(ABar), FBar(ABar) {}
    bool eventFilter(QObject* Watched, QEvent* E) override {
      if (E->type() == QEvent::Resize)
        FBar->setGeometry(0, 0, static_cast<QWidget*>(Watched)->width(), FBar->sizeHint().height());
      // The event is only watched; the window still handles its own resize.
      return false;
    }

   private:
    QMenuBar* FBar;
  };
  // The bar is the keeper's parent, so the filter is deleted with the bar.
  AOwnerForm->Widget()->installEventFilter(new TWidthKeeper(FBar));
}

TMainMenu::~TMainMenu() {
  delete FItems;
  FItems = nullptr;
  delete FBar;
}

int TMainMenu::Height() const { return FBar->sizeHint().height(); }

}  // namespace vcl
