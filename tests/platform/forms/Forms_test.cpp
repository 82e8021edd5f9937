/*
 * Builds forms over real Qt widgets and checks what the form objects, their widgets and the global
 * Application report. TTestForm reads a stored text layout that names its button fields and its
 * click handler, so creating one runs the whole path from text to widgets. Tests on
 * ApplicationTest create their form through Application->CreateForm and share that one
 * Application, so the fixture deletes the form and drains the event queue after each test. User
 * input is imitated with QTest or with events sent straight to a widget.
 */
#include "forms/Forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

#include "forms/FormsConsts.h"
#include "forms/StdCtrls.h"
#include "support/MessageBoxProbe.h"
#include "support/Environment.h"

namespace vcl {
namespace {

// Second is stored before Go but has the higher TabOrder, so creation order and tab order differ
// and a test can tell which one the code followed. Go turns ParentFont off and has its own font
// name, height, style and colour, while Second stores no font and takes the form's.
const TFormResource TTESTFORM = {"TTESTFORM", R"(object TestForm: TTestForm
  Left = 510
  Top = 215
  Caption = 'Test form'
  ClientHeight = 120
  ClientWidth = 200
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  Position = poMainFormCenter
  PixelsPerInch = 96
  TextHeight = 13
  OldCreateOrder = False
  object Second: TButton
    Left = 90
    Top = 4
    Width = 75
    Height = 25
    Caption = 'Second'
    TabOrder = 1
  end
  object Go: TButton
    Left = 6
    Top = 4
    Width = 75
    Height = 25
    Caption = 'Go'
    Font.Color = clRed
    Font.Height = -13
    Font.Name = 'DejaVu Sans'
    Font.Style = [fsBold, fsUnderline]
    ParentFont = False
    TabOrder = 0
    OnClick = GoClick
  end
end
)"};

class TTestForm : public TForm {
 public:
  TButton* Go = nullptr;
  TButton* Second = nullptr;
  int Clicks = 0;
  // Lets a test run its own code inside the click handler, for example to throw from it. It may be
  // empty, and GoClick then only counts.
  std::function<void()> OnGo;

  explicit TTestForm(TComponent* AOwner, const TFormResource& Layout = TTESTFORM) : TForm(AOwner) {
    // Must stay in this constructor's body. During TForm's constructor the overrides below are not
    // yet reachable, and the nullptr initialisers of Go and Second would run afterwards and wipe
    // any pointers already filled in.
    ReadLayout(Layout);
  }
  const char* ClassName() const override { return "TTestForm"; }
  void GoClick(TObject*) {
    // Counted before OnGo runs, so a click whose OnGo throws still counts; the message box test
    // relies on that.
    ++Clicks;
    if (OnGo) OnGo();
  }

 protected:
  // The strings are the object names in the layout text: the object called Go ends up in the field
  // Go. Renaming an object in the text means changing its string here too, and the same holds for
  // GoClick below.
  std::vector<TPublishedField> PublishedFields() override { return {Field("Go", Go), Field("Second", Second)}; }
  std::vector<TPublishedMethod> PublishedMethods() override { return {Method("GoClick", &TTestForm::GoClick)}; }
};

TEST(Form, IsBuiltFromItsStoredLayout) {
  auto Form = std::make_unique<TTestForm>(nullptr);
  EXPECT_EQ(Form->Name(), "TestForm");
  EXPECT_EQ(Form->Caption(), "Test form");
  EXPECT_EQ(Form->Widget()->windowTitle().toStdString(), "Test form");
  EXPECT_EQ(Form->ClientWidth(), 200);
  EXPECT_EQ(Form->ClientHeight(), 120);
  EXPECT_EQ(Form->Color(), clBtnFace);
  // The expected colour is asked of the system instead of written out, then split into its red,
  // green and blue parts for Qt.
  const COLORREF Face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(Form->Widget()->palette().color(QPalette::Window),
            QColor(GetRValue(Face), GetGValue(Face), GetBValue(Face)));
  EXPECT_EQ(Form->Position(), poMainFormCenter);
  ASSERT_NE(Form->Go, nullptr);
  ASSERT_NE(Form->Second, nullptr);
  EXPECT_EQ(Form->Go->Caption(), "Go");
  EXPECT_EQ(static_cast<QPushButton*>(Form->Go->Widget())->text().toStdString(), "Go");
  EXPECT_EQ(Form->Go->Parent(), Form.get());
  EXPECT_EQ(Form->Go->Widget()->parentWidget(), Form->Widget());
  EXPECT_EQ(Form->Go->Widget()->geometry(), QRect(6, 4, 75, 25));
  // The lookup ignores case: "go" finds the button named Go.
  EXPECT_EQ(Form->FindComponent("go"), Form->Go);
  // Creation order is the stored order.
  EXPECT_EQ(Form->Components(0), Form->Second);
  EXPECT_EQ(Form->Components(1), Form->Go);
}

TEST(Form, FontsFollowTheParentUnlessParentFontIsOff) {
  auto Form = std::make_unique<TTestForm>(nullptr);
  EXPECT_EQ(Form->Font()->Name(), "Tahoma");
  EXPECT_EQ(Form->Font()->Height(), -11);
  EXPECT_EQ(Form->Widget()->font().family().toStdString(), "Tahoma");
  // A negative Height is a size in pixels without its sign: -11 gives 11 here, and Go's -13 gives
  // 13.
  EXPECT_EQ(Form->Widget()->font().pixelSize(), 11);
  EXPECT_FALSE(Form->Go->ParentFont());
  EXPECT_EQ(Form->Go->Font()->Name(), "DejaVu Sans");
  EXPECT_EQ(Form->Go->Font()->Style(), (TFontStyles{fsBold, fsUnderline}));
  const QFont GoFont = Form->Go->Widget()->font();
  EXPECT_EQ(GoFont.pixelSize(), 13);
  EXPECT_TRUE(GoFont.bold());
  EXPECT_TRUE(GoFont.underline());
  EXPECT_FALSE(GoFont.italic());
  EXPECT_EQ(Form->Go->Widget()->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
  EXPECT_TRUE(Form->Second->ParentFont());
  EXPECT_EQ(Form->Second->Font()->Name(), "Tahoma");

  // A change to the form's font reaches Second and its widget because its ParentFont is still on;
  // Go keeps its -13.
  Form->Font()->SetHeight(-15);
  EXPECT_EQ(Form->Second->Font()->Height(), -15);
  EXPECT_EQ(Form->Second->Widget()->font().pixelSize(), 15);
  EXPECT_TRUE(Form->Second->ParentFont());
  EXPECT_EQ(Form->Go->Font()->Height(), -13);
  // A font of its own turns ParentFont off.
  Form->Second->Font()->SetName("DejaVu Serif");
  EXPECT_FALSE(Form->Second->ParentFont());
  // Second now has its own font, which started from the height it last took from the form, so it
  // stays at -15 while the form goes to -9.
  Form->Font()->SetHeight(-9);
  EXPECT_EQ(Form->Second->Font()->Height(), -15);
}

TEST(Form, LayoutErrors) {
  struct TCase {
    const char* Name;
    const char* Text;
    std::string Message;
  };
  // Wraps the body in a valid root object, so that only the body can be what the reader objects
  // to.
  auto Layout = [](const char* Body) { return std::string("object TestForm: TTestForm\n") + Body + "end\n"; };
  // The columns are the case name, the layout text and the exact message expected. The last case
  // writes out its whole text because there the root's class is what must be refused.
  const std::string Cases[][3] = {
      {"unknown property", Layout("  Colour = clRed\n"), Format(msg::SUnknownProperty, {"TestForm.Colour"})},
      {"wrong value kind", Layout("  Caption = 12\n"), msg::SInvalidPropertyValue},
      {"unknown colour", Layout("  Color = clPlaid\n"), msg::SInvalidPropertyValue},
      {"unknown font style", Layout("  Font.Style = [fsShadow]\n"), msg::SInvalidPropertyValue},
      {"unknown class", Layout("  object X: TTrackBar\n  end\n"), Format(msg::SClassNotFound, {"TTrackBar"})},
      {"unknown method", Layout("  object Go: TButton\n    OnClick = Nowhere\n  end\n"),
       Format(msg::SMethodNotFound, {"Nowhere"})},
      {"other form's layout", "object F: TOtherForm\nend\n", Format(msg::SResNotFound, {"TTESTFORM"})},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C[0]);
    // The resource name is the same in each case; the last message quotes it, not the class found
    // in the text.
    const TFormResource R = {"TTESTFORM", C[1].c_str()};
    try {
      TTestForm Form(nullptr, R);
      // Reached only if the constructor did not throw. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C[2]);
    }
  }
}

TEST(Form, ScreenCenterPosition) {
  // SW and SH are the screen's size, DL and DT the desktop's left and top edge, W and H the
  // window's size.
  struct TCase {
    const char* Name;
    int SW, SH, DL, DT, W, H;
    TPoint Expected;
  };
  // Half the difference, truncated, but never less than the desktop's edge. For 1024 x 768 and 444
  // x 345, 580 / 2 gives 290 and 423 / 2 gives 211. On 400 x 300 both halves truncate to -22: with
  // the edges at 0 the result is raised to 0, and with edges -1280 and -20 the left stays -22
  // while the top is raised to -20.
  const TCase Cases[] = {
      {"centred", 1024, 768, 0, 0, 444, 345, {290, 211}},
      {"odd difference truncates", 1025, 769, 0, 0, 444, 344, {290, 212}},
      {"window wider than the screen", 400, 300, 0, 0, 444, 345, {0, 0}},
      {"desktop starting left of the screen", 400, 300, -1280, -20, 444, 345, {-22, -20}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ScreenCenterPosition(C.SW, C.SH, C.DL, C.DT, C.W, C.H), C.Expected);
  }
}

class ApplicationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Deleted before the queue is drained, so that events still pending are handled here and not
    // inside the next test. A test that created no form leaves the pointer null, which delete
    // accepts.
    delete Form;
    Application->ProcessMessages();
  }
  TTestForm* Form = nullptr;
};

TEST_F(ApplicationTest, FirstFormIsTheMainFormCentredOnTheScreenAtFirstShow) {
  ASSERT_NE(Application, nullptr);
  Application->CreateForm(Form);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Application->MainForm(), Form);
  // A second form must not take the main form's place. It is deleted in the test because TearDown
  // knows only Form.
  TTestForm* Other = nullptr;
  Application->CreateForm(Other);
  EXPECT_EQ(Application->MainForm(), Form);
  delete Other;

  Form->Show();
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  // Computed after Show from the form's actual size, with the desktop's corner taken as 0, 0.
  const TPoint P = ScreenCenterPosition(Screen.width(), Screen.height(), 0, 0, Form->Width(), Form->Height());
  EXPECT_EQ(Form->Left(), P.X);
  EXPECT_EQ(Form->Top(), P.Y);
  // Placed once: afterwards the position is the user's.
  Form->SetBounds(3, 4, Form->Width(), Form->Height());
  // Close only hides the form, so the same object can be shown again. Placement repeated at each
  // Show would centre it and lose 3, 4.
  Form->Close();
  Form->Show();
  EXPECT_EQ(Form->Left(), 3);
  EXPECT_EQ(Form->Top(), 4);
}

TEST_F(ApplicationTest, TitleIsTheExecutableNameWithoutExtension) {
  // This is the name of the test program itself, so renaming its build target means changing this
  // string.
  EXPECT_EQ(Application->Title(), "vcl_forms_tests");
}

TEST_F(ApplicationTest, RunReturnsWhenTheMainFormCloses) {
  Application->CreateForm(Form);
  bool WasVisible = false;
  // The timer fires only once Run has started the event loop. Visibility has to be read in there,
  // because the form is hidden again by the time Run returns, and without the Close the loop would
  // not end.
  QTimer::singleShot(0, [&] {
    WasVisible = Form->Widget()->isVisible();
    Form->Close();
  });
  Application->Run();
  EXPECT_TRUE(WasVisible);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(Form->Widget()->isVisible());
}

TEST_F(ApplicationTest, FocusGoesToTabOrderZeroAndClickRunsTheHandler) {
  Application->CreateForm(Form);
  Form->Show();
  // Go has TabOrder 0 although it was created second, so focus follows TabOrder and not creation
  // order.
  EXPECT_EQ(Form->ActiveControl(), Form->Go);
  QTest::mouseClick(Form->Go->Widget(), Qt::LeftButton);
  EXPECT_EQ(Form->Clicks, 1);
  // Sent to whichever widget holds the focus: the space bar presses a focused button, so this also
  // shows that Go kept the focus after the click.
  QTest::keyClick(Form->Widget()->focusWidget(), Qt::Key_Space);
  EXPECT_EQ(Form->Clicks, 2);
  // Second has no handler: a click there does nothing.
  QTest::mouseClick(Form->Second->Widget(), Qt::LeftButton);
  EXPECT_EQ(Form->Clicks, 2);
}

TEST_F(ApplicationTest, EscapedErrorIsShownInAMessageBoxAndTheProgramGoesOn) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  Application->CreateForm(Form);
  Form->Show();
  struct TCase {
    const char* Name;
    std::function<void()> Throw;
    std::string Text;
  };
  // A full stop is added when the last character sorts after '.'. The blank (0x20), '-' (0x2D) and
  // '.' (0x2E) itself do not, so those texts stay as they are; '/' (0x2F) does, as do letters and
  // the bytes of Japanese text. The last case shows that exceptions from outside the library's own
  // classes are reported in the same way.
  const TCase Cases[] = {
      {"Japanese text gets a full stop", [] { throw EInvalidGraphic(msg::SInvalidBitmap); },
       std::string(msg::SInvalidBitmap) + "."},
      {"ends in a blank: kept",
       [] {
         throw EFOpenError(Format(msg::SFOpenErrorEx, {"/x/a.bmp", "No such file"}));
       },
       "ファイル /x/a.bmp は開けません。 No such file "},
      {"ends in a full stop: kept", [] { throw Exception("Done."); }, "Done."},
      {"ends in '-', before '.': kept", [] { throw Exception("a-"); }, "a-"},
      {"ends in '/', after '.'", [] { throw Exception("a/"); }, "a/."},
      {"standard exception", [] { throw std::runtime_error("bad"); }, "bad."},
  };
  int Round = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Form->OnGo = C.Throw;
    // Made before the click, because the box has come and gone by the time mouseClick returns.
    // Each round has its own probe, so an earlier box cannot satisfy the checks.
    TMessageBoxProbe Probe;
    QTest::mouseClick(Form->Go->Widget(), Qt::LeftButton);
    ++Round;
    // The form is shared by all the cases, so its count goes on from round to round.
    EXPECT_EQ(Form->Clicks, Round);
    ASSERT_TRUE(Probe.Seen().Shown);
    EXPECT_EQ(Probe.Seen().Caption, Application->Title());
    EXPECT_EQ(Probe.Seen().Text, C.Text);
    EXPECT_EQ(Probe.Seen().Icon, QMessageBox::Critical);
    EXPECT_EQ(Probe.Seen().ButtonCount, 1);
    EXPECT_TRUE(Probe.Seen().HasOk);
    EXPECT_TRUE(Form->Widget()->isVisible());
  }
  // After all those errors an ordinary click must still reach the handler.
  Form->OnGo = nullptr;
  QTest::mouseClick(Form->Go->Widget(), Qt::LeftButton);
  EXPECT_EQ(Form->Clicks, Round + 1);
}

TEST(FormEvents, DroppedLocalFilesReachOnDropFilesAndResizesOnResize) {
  class TDropForm : public TForm {
   public:
    using TForm::TForm;
    const char* ClassName() const override { return "TDropForm"; }
  } Form(nullptr);
  std::vector<std::string> Dropped;
  int Resized = 0;
  // The widget takes drops only once a handler is set, so this check has to come before
  // SetOnDropFiles.
  EXPECT_FALSE(Form.Widget()->acceptDrops());
  Form.SetOnDropFiles([&](TObject*, const std::vector<std::string>& Files) { Dropped = Files; });
  Form.SetOnResize([&](TObject*) { ++Resized; });
  EXPECT_TRUE(Form.Widget()->acceptDrops());
  Form.Show();
  struct TCase {
    const char* Name;
    QList<QUrl> Urls;
    bool Accepted;
    std::vector<std::string> Files;
  };
  const TCase Cases[] = {
      {"two files",
       {QUrl::fromLocalFile("/tmp/a b.png"), QUrl::fromLocalFile("/tmp/c.jpg")},
       true,
       {"/tmp/a b.png", "/tmp/c.jpg"}},
      {"a web address only", {QUrl("https://example.org/x.png")}, false, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Dropped.clear();
    QMimeData Data;
    Data.setUrls(C.Urls);
    // sendEvent delivers at once, so no real drag is needed. The events hold only a pointer to
    // Data, which must outlive both of them.
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(Form.Widget(), &Enter);
    EXPECT_EQ(Enter.isAccepted(), C.Accepted);
    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
    // Sent even when the enter event was refused, to show that a web address yields no files on
    // this path either.
    QApplication::sendEvent(Form.Widget(), &Drop);
    EXPECT_EQ(Dropped, C.Files);
  }
  // Showing the form may already have caused resizes, so only growth beyond this count matters,
  // not an exact number.
  const int Before = Resized;
  Form.SetClientWidth(Form.ClientWidth() + 10);
  Application->ProcessMessages();
  EXPECT_GT(Resized, Before);
}

}  // namespace
}  // namespace vcl
