/*
 * Checks shortcuts as text, as TShortCut values and as Qt key sequences, then builds menus in
 * code. TMenuItem objects form a tree under a menu's Items, and their captions, shortcuts and
 * states must show up in the Qt actions behind them.
 */
#include "forms/Menus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <memory>

#include "forms/Forms.h"

namespace vcl {
namespace {

TEST(ShortCuts, TextAndShortCutRoundTrip) {
  struct TCase {
    const char* Text;
    TShortCut ShortCut;
    const char* Qt;  // the key sequence Qt gets
  };
  // A shortcut is a key code with modifier bits added: letters and digits use their character
  // code, so Ctrl+O is scCtrl | 'O'. The key 0xBB is written "+" in the text but goes to Qt as
  // "=".
  const TCase Cases[] = {
      {"Ctrl+O", TShortCut(scCtrl | 'O'), "Ctrl+O"},
      {"Ctrl+Shift+S", TShortCut(scCtrl | scShift | 'S'), "Ctrl+Shift+S"},
      {"F1", 0x70, "F1"},
      {"F12", 0x7B, "F12"},
      {"Ctrl++", TShortCut(scCtrl | 0xBB), "Ctrl+="},
      {"Ctrl+-", TShortCut(scCtrl | 0xBD), "Ctrl+-"},
      {"Ctrl+0", TShortCut(scCtrl | '0'), "Ctrl+0"},
      {"Alt+Del", TShortCut(scAlt | 0x2E), "Alt+Del"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(TextToShortCut(C.Text), C.ShortCut);
    EXPECT_EQ(ShortCutToText(C.ShortCut), C.Text);
    TMenuItem Item(nullptr);
    Item.SetShortCut(C.ShortCut);
    EXPECT_EQ(Item.Action()->shortcut(), QKeySequence(C.Qt));
  }
  // 0 means no shortcut. A modifier without a key, an unknown word and a lower-case letter all
  // give it.
  for (const char* Bad : {"", "Ctrl+", "Ctrl+Plus", "Hyper+O", "o"}) EXPECT_EQ(TextToShortCut(Bad), 0) << Bad;
}

class TMenuForm : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TMenuForm"; }
};

TEST(MainMenu, ItemsBuildTheBarAndTheirShortcutsWorkWithTheMenuClosed) {
  auto Form = std::make_unique<TMenuForm>(nullptr);
  Form->SetClientWidth(300);
  Form->SetClientHeight(200);
  auto* Menu = new TMainMenu(Form.get());
  auto* File = new TMenuItem(Form.get());
  File->SetCaption("&File");
  Menu->Items()->Add(File);
  auto* Open = new TMenuItem(Form.get());
  auto* Line = new TMenuItem(Form.get());
  auto* Quit = new TMenuItem(Form.get());
  File->Add(Open);
  File->Add(Line);
  File->Add(Quit);
  // Captions and shortcuts are set after the items were added, so the existing actions must follow
  // later changes; the caption "-" turns one into a separator.
  Open->SetCaption("&Open...");
  Open->SetShortCut(TextToShortCut("Ctrl+O"));
  Line->SetCaption("-");
  Quit->SetCaption("&Quit");
  int Opened = 0;
  Open->SetOnClick([&](TObject* Sender) {
    EXPECT_EQ(Sender, Open);
    ++Opened;
  });
  Form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()));
  EXPECT_GT(Menu->Height(), 0);
  EXPECT_EQ(Menu->Bar()->width(), 300);
  ASSERT_EQ(Menu->Bar()->actions().size(), 1);
  QMenu* Popup = Menu->Bar()->actions()[0]->menu();
  ASSERT_NE(Popup, nullptr);
  ASSERT_EQ(Popup->actions().size(), 3);
  EXPECT_TRUE(Popup->actions()[1]->isSeparator());
  EXPECT_EQ(File->Count(), 3);
  EXPECT_EQ(Quit->Parent(), File);

  // The key goes to the form's widget while the popup has not been opened. Once Open is disabled,
  // the same key must leave the count at 1.
  QTest::keyClick(Form->Widget(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Opened, 1);
  Open->SetEnabled(false);
  QTest::keyClick(Form->Widget(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Opened, 1);
  Form->Widget()->resize(400, 200);
  EXPECT_EQ(Menu->Bar()->width(), 400);
  // A deleted item takes itself out of its parent and its action out of the popup.
  delete Quit;
  EXPECT_EQ(File->Count(), 2);
  EXPECT_EQ(Popup->actions().size(), 2);
}

TEST(MainMenu, RadioItemsOfAGroupExcludeEachOther) {
  TMenuItem Parent(nullptr);
  // Declared after Parent and so destroyed before it: each item leaves a parent that still exists.
  std::vector<std::unique_ptr<TMenuItem>> Items;
  for (int I = 0; I < 4; ++I) {
    Items.push_back(std::make_unique<TMenuItem>(nullptr));
    Items.back()->SetRadioItem(true);
    // Items 0 to 2 form group 1; item 3 is alone in group 2 and must keep its check mark
    // throughout.
    Items.back()->SetGroupIndex(I < 3 ? 1 : 2);
    Parent.Add(Items.back().get());
  }
  Items[3]->SetChecked(true);
  Items[0]->SetChecked(true);
  // No handler is set: the click by itself checks item 1, which unchecks item 0.
  Items[1]->Click();
  EXPECT_FALSE(Items[0]->Checked());
  EXPECT_TRUE(Items[1]->Checked());
  EXPECT_FALSE(Items[2]->Checked());
  EXPECT_TRUE(Items[3]->Checked()) << "another group";
}

}  // namespace
}  // namespace vcl
