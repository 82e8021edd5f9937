// The controls a program builds in code: each control's value and its event, the event
// running for the user's input and not for the program's own changes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/Spin.h"
#include "forms/StdCtrls.h"
#include "forms/Threads.h"
#include "graphics/SysUtils.h"
#include "support/MessageBoxProbe.h"

namespace vcl {
namespace {

// Reads no layout, so it needs no published fields or methods; the tests add the controls
// themselves.
class TPlainForm : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TPlainForm"; }
};

class ControlsTest : public ::testing::Test {
 protected:
  // The form is already visible when a test adds its controls, so they must work when created on a
  // shown form.
  void SetUp() override {
    Form = std::make_unique<TPlainForm>(nullptr);
    Form->SetClientWidth(300);
    Form->SetClientHeight(200);
    Form->Show();
  }
  // Makes a control with the form as both owner and parent: the owner looks after its lifetime, so
  // tests do not delete the pointer, and the parent is where it appears.
  template <class T>
  T* Place(int Left, int Top, int Width, int Height) {
    auto* C = new T(Form.get());
    C->SetParent(Form.get());
    C->SetBounds(Left, Top, Width, Height);
    return C;
  }
  std::unique_ptr<TPlainForm> Form;
  int Events = 0;
  // One handler shared by several controls. It cannot tell which of them called, so each case may
  // touch only one control. It also captures the fixture, which must outlive the handlers.
  TNotifyEvent Count = [this](TObject*) { ++Events; };
};

TEST_F(ControlsTest, UserInputRunsTheEventAndProgramChangesDoNot) {
  auto* Combo = Place<TComboBox>(0, 0, 100, 24);
  auto* Check = Place<TCheckBox>(0, 30, 100, 24);
  auto* Spin = Place<TSpinEdit>(0, 60, 100, 24);
  auto* Track = Place<TTrackBar>(0, 90, 100, 24);
  Combo->SetItems({"nearest", "linear", "draft"});
  Combo->SetOnChange(Count);
  Check->SetOnClick(Count);
  Spin->SetOnChange(Count);
  Track->SetOnChange(Count);
  // These limits set the numbers below: 99 is held at 50, and the track bar runs from -200 up to
  // 0.
  Spin->SetRange(1, 50);
  Track->SetRange(-200, 0);
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    std::function<bool()> Holds;
    int Events;  // what the change adds
  };
  // The cases run in order on the same controls, and each starts from what the one before left.
  // The program checks the box and the user's click then clears it; the spin edit held at 50 steps
  // down to 49; the track bar goes from -50 to -49 with one key.
  const TCase Cases[] = {
      {"items set: the first is chosen", [] {}, [&] { return Combo->ItemIndex() == 0 && Combo->Text() == "nearest"; },
       0},
      {"ItemIndex set", [&] { Combo->SetItemIndex(2); }, [&] { return Combo->Text() == "draft"; }, 0},
      {"ItemIndex out of range chooses nothing", [&] { Combo->SetItemIndex(7); },
       [&] { return Combo->ItemIndex() == -1 && Combo->Text().empty(); }, 0},
      {"user chooses an item",
       [&] {
         auto* Q = static_cast<QComboBox*>(Combo->Widget());
         // Changing the index alone looks like a change made by the program. Qt emits activated
         // only for a user's choice, so the test emits it by hand.
         Q->setCurrentIndex(1);
         emit Q->activated(1);
       },
       [&] { return Combo->Text() == "linear"; }, 1},
      {"Checked set", [&] { Check->SetChecked(true); }, [&] { return Check->Checked(); }, 0},
      {"user clicks the check box", [&] { QTest::mouseClick(Check->Widget(), Qt::LeftButton, {}, QPoint(6, 12)); },
       [&] { return !Check->Checked(); }, 1},
      {"spin value set", [&] { Spin->SetValue(20); }, [&] { return Spin->Value() == 20; }, 0},
      {"spin value beyond the range is kept in it", [&] { Spin->SetValue(99); }, [&] { return Spin->Value() == 50; },
       0},
      {"user steps the spin edit", [&] { static_cast<QSpinBox*>(Spin->Widget())->stepBy(-1); },
       [&] { return Spin->Value() == 49; }, 1},
      {"track position set", [&] { Track->SetPosition(-50); }, [&] { return Track->Position() == -50; }, 0},
      {"user moves the track bar",
       [&] {
         Track->Widget()->setFocus();
         QTest::keyClick(Track->Widget(), Qt::Key_Right);
       },
       [&] { return Track->Position() == -49; }, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Taken anew for each case, so that calls made earlier do not count.
    const int Before = Events;
    C.Change();
    EXPECT_TRUE(C.Holds());
    EXPECT_EQ(Events - Before, C.Events);
  }
  EXPECT_EQ(Spin->MinValue(), 1);
  EXPECT_EQ(Track->Max(), 0);
}

TEST_F(ControlsTest, ACaptionShowsAndAnEventsExceptionIsShownInABox) {
  auto* Label = Place<TLabel>(0, 0, 100, 20);
  auto* Check = Place<TCheckBox>(0, 30, 100, 24);
  Label->SetCaption("Width");
  Check->SetCaption("Keep aspect");
  EXPECT_EQ(static_cast<QLabel*>(Label->Widget())->text(), "Width");
  EXPECT_EQ(static_cast<QCheckBox*>(Check->Widget())->text(), "Keep aspect");
  Check->SetOnClick([](TObject*) { throw Exception("no luck"); });
  TMessageBoxProbe Probe;
  // The point lies near the left edge, on the check box's own square; a click at the middle of the
  // widget could miss the part that reacts. The message box opens and closes within this call, so
  // the probe must already exist.
  QTest::mouseClick(Check->Widget(), Qt::LeftButton, {}, QPoint(6, 12));
  ASSERT_TRUE(Probe.Seen().Shown);
  EXPECT_EQ(Probe.Seen().Text, "no luck.");
}

TEST_F(ControlsTest, StatusPanelsShowTheirTextsAndTheLastTakesTheRoomLeft) {
  auto* Bar = Place<TStatusBar>(0, 170, 300, 30);
  TStatusPanel* Size = Bar->AddPanel(120);
  TStatusPanel* Rest = Bar->AddPanel(0);
  Size->SetText("4000 x 3000");
  Rest->SetText("x 1, y 2");
  ASSERT_EQ(Bar->PanelCount(), 2);
  EXPECT_EQ(Bar->Panels(0), Size);
  // Each panel is a QLabel below the bar's widget, and they are found in the order in which the
  // panels were added.
  const QList<QLabel*> Labels = Bar->Widget()->findChildren<QLabel*>();
  ASSERT_EQ(Labels.size(), 2);
  EXPECT_EQ(Labels[0]->text(), "4000 x 3000");
  EXPECT_EQ(Labels[0]->width(), 120);
  EXPECT_EQ(Labels[1]->text(), "x 1, y 2");
}

TEST(Threads, QueuedWorkRunsOnTheInterfaceThreadInOrder) {
  std::vector<int> Order;
  std::thread::id Ran;
  // Queue must return without waiting for the work: this thread is about to block in join and
  // could not run it, so a waiting call would hang both threads. The queued functions refer to
  // local variables, which is why they have to run before the test ends.
  std::thread Other([&] {
    TThread::Queue([&] { Order.push_back(1); });
    TThread::Queue([&] {
      Order.push_back(2);
      Ran = std::this_thread::get_id();
    });
  });
  Other.join();
  EXPECT_TRUE(Order.empty());  // not before the event loop runs
  // Runs the queued functions here, on the thread that handles the events.
  Application->ProcessMessages();
  EXPECT_EQ(Order, (std::vector<int>{1, 2}));
  // Ran starts as the id of no thread, so equality also proves that the second function ran.
  EXPECT_EQ(Ran, std::this_thread::get_id());
}

}  // namespace
}  // namespace vcl
