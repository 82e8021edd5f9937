/*
 * Checks an image box and a paint box by rendering their form and comparing single pixels, and
 * checks that mouse input reaches the paint box in its own coordinates. Both boxes sit at (10, 20)
 * and are 40 by 30, so they cover columns 10 to 49 and rows 20 to 49 of the form; box pixel (x, y)
 * is expected at form pixel (x + 10, y + 20). The pixel tests look at the last pixel inside and
 * the first one outside to catch an edge that is off by one.
 */
#include "forms/ExtCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <string>
#include <vector>
#include <QWidget>
#include <memory>

#include "forms/Forms.h"
#include "forms/FormsConsts.h"

namespace vcl {
namespace {

const TFormResource TIMAGEFORM = {"TIMAGEFORM", R"(object ImageForm: TImageForm
  ClientHeight = 100
  ClientWidth = 120
  Color = clBtnFace
  object Box: TImage
    Left = 10
    Top = 20
    Width = 40
    Height = 30
  end
end
)"};

class TImageForm : public TForm {
 public:
  TImage* Box = nullptr;
  // ReadLayout runs in the constructor body, after Box has been set to nullptr, so the pointer it
  // fills in isn't overwritten.
  explicit TImageForm(TComponent* AOwner) : TForm(AOwner) { ReadLayout(TIMAGEFORM); }
  const char* ClassName() const override { return "TImageForm"; }

 protected:
  // The name has to match the object name in the layout, as it ties that object to the member.
  std::vector<TPublishedField> PublishedFields() override { return {Field("Box", Box)}; }
};

// A COLORREF keeps red in the low byte and a QRgb keeps blue there, so the channels are taken
// apart and put together again.
QRgb Rgb(COLORREF C) { return qRgb(GetRValue(C), GetGValue(C), GetBValue(C)); }

// What the form shows, in client coordinates.
QImage Shown(TForm& Form) {
  // Pending messages are handled first so that outstanding repaints are done. RGB32 makes every
  // pixel opaque, which lets it compare equal to a qRgb value.
  Application->ProcessMessages();
  return Form.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TImageForm>(nullptr);
    Form->Show();
  }
  std::unique_ptr<TImageForm> Form;
  const QRgb Face = Rgb(GetSysColor(COLOR_BTNFACE));
};

TEST_F(ImageTest, EmptyBoxShowsNothing) {
  EXPECT_EQ(Form->Box->Picture()->Graphic(), nullptr);
  EXPECT_FALSE(Form->Box->CanFocus());
  EXPECT_EQ(Form->Box->Widget()->focusPolicy(), Qt::NoFocus);
  const QImage S = Shown(*Form);
  // Every pixel is compared, so even a stray border or a white area would fail.
  for (int Y = 0; Y < S.height(); ++Y)
    for (int X = 0; X < S.width(); ++X) ASSERT_EQ(S.pixel(X, Y), Face) << X << "," << Y;
}

TEST_F(ImageTest, FirstCanvasAccessMakesAWhiteDevicePictureOfTheBoxSize) {
  TCanvas* C = Form->Box->Canvas();
  auto* Bmp = dynamic_cast<TBitmap*>(Form->Box->Picture()->Graphic());
  ASSERT_NE(Bmp, nullptr);
  EXPECT_EQ(Bmp->Width(), 40);
  EXPECT_EQ(Bmp->Height(), 30);
  EXPECT_EQ(Bmp->PixelFormat(), pfDevice);
  // A second access must return the same canvas, not make a new picture.
  EXPECT_EQ(Form->Box->Canvas(), C);
  EXPECT_EQ(C->ClipRect(), (TRect{0, 0, 40, 30}));
  const QImage S = Shown(*Form);
  for (int Y = 0; Y < S.height(); ++Y)
    for (int X = 0; X < S.width(); ++X) {
      const bool Inside = X >= 10 && X < 50 && Y >= 20 && Y < 50;
      ASSERT_EQ(S.pixel(X, Y), Inside ? qRgb(255, 255, 255) : Face) << X << "," << Y;
    }
}

TEST_F(ImageTest, DrawingOnTheCanvasRepaintsTheBoxUnscaledAtItsTopLeft) {
  TCanvas* C = Form->Box->Canvas();
  // Shows the white picture once, so the later check passes only if drawing on the canvas causes
  // another repaint.
  Shown(*Form);
  C->Brush()->SetColor(clRed);
  C->FillRect(TRect{0, 0, 3, 2});
  // The bottom right pixel of the picture, expected at (49, 49) on the form.
  C->SetPixel(39, 29, clBlue);
  const QImage S = Shown(*Form);
  EXPECT_EQ(S.pixel(10, 20), qRgb(255, 0, 0));
  EXPECT_EQ(S.pixel(12, 21), qRgb(255, 0, 0));
  EXPECT_EQ(S.pixel(13, 21), qRgb(255, 255, 255));
  EXPECT_EQ(S.pixel(12, 22), qRgb(255, 255, 255));
  EXPECT_EQ(S.pixel(49, 49), qRgb(0, 0, 255));
  EXPECT_EQ(S.pixel(50, 49), Face);
}

TEST_F(ImageTest, PictureOfAnotherSizeIsClippedOrLeavesTheRestEmpty) {
  TBitmap Big(100, 100);
  Big.Canvas()->Brush()->SetColor(clLime);
  Big.Canvas()->FillRect(TRect{0, 0, 100, 100});
  Form->Box->Picture()->SetGraphic(&Big);
  QImage S = Shown(*Form);
  EXPECT_EQ(S.pixel(49, 49), qRgb(0, 255, 0));
  EXPECT_EQ(S.pixel(50, 49), Face) << "clipped at the box's right edge";
  EXPECT_EQ(S.pixel(49, 50), Face) << "and at its bottom";

  // Replaces the larger picture, so this also shows that none of its green stays behind. The new
  // one covers form columns 10 to 14 and rows 20 to 23.
  TBitmap Small(5, 4);
  Small.Canvas()->Brush()->SetColor(clLime);
  Small.Canvas()->FillRect(TRect{0, 0, 5, 4});
  Form->Box->Picture()->SetGraphic(&Small);
  S = Shown(*Form);
  EXPECT_EQ(S.pixel(14, 23), qRgb(0, 255, 0));
  EXPECT_EQ(S.pixel(15, 23), Face);
  EXPECT_EQ(S.pixel(14, 24), Face);
}

TEST_F(ImageTest, CanvasNeedsABitmapPicture) {
  TIcon Icon;
  Icon.SetSize(4, 4);
  Form->Box->Picture()->SetGraphic(&Icon);
  try {
    Form->Box->Canvas();
    // Reached only when Canvas() returns instead of throwing.
    ADD_FAILURE() << "no error";
  } catch (const EInvalidOperation& E) {
    EXPECT_EQ(E.Message(), msg::SImageCanModify);
  }
}

}  // namespace
}  // namespace vcl

namespace vcl {
namespace {

class TPaintForm : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TPaintForm"; }
};

TEST(PaintBox, OnPaintDrawsTheBoxAndTheMouseEventsComeInItsCoordinates) {
  TPaintForm Form(nullptr);
  Form.SetClientWidth(120);
  Form.SetClientHeight(100);
  auto* Box = new TPaintBox(&Form);
  Box->SetParent(&Form);
  Box->SetBounds(10, 20, 40, 30);
  // Outside a paint event the box has no canvas to give; the handler below asks for it while
  // painting.
  EXPECT_THROW(Box->Canvas(), EInvalidOperation);
  Box->SetOnPaint([Box](TObject*) {
    TCanvas* C = Box->Canvas();
    EXPECT_EQ(C->ClipRect(), (TRect{0, 0, 40, 30}));
    C->Brush()->SetColor(clRed);
    C->FillRect(TRect{0, 0, 40, 15});
    C->Brush()->SetColor(clBlue);
    C->FillRect(TRect{0, 15, 40, 30});
  });
  // One log for all handlers, so the final comparison checks the order of the events as well as
  // their values.
  std::vector<std::string> Heard;
  Box->SetOnMouseDown([&](TObject*, TMouseButton B, TShiftState S, int X, int Y) {
    Heard.push_back("down " + std::to_string(B) + " " + std::to_string(X) + "," + std::to_string(Y) +
                    (S.Contains(ssCtrl) ? " ctrl" : ""));
  });
  Box->SetOnMouseMove([&](TObject*, TShiftState S, int X, int Y) {
    Heard.push_back("move " + std::to_string(X) + "," + std::to_string(Y) + (S.Contains(ssLeft) ? " left" : ""));
  });
  Box->SetOnMouseUp([&](TObject*, TMouseButton B, TShiftState, int X, int Y) {
    Heard.push_back("up " + std::to_string(B) + " " + std::to_string(X) + "," + std::to_string(Y));
  });
  Box->SetOnMouseWheel([&](TObject*, TShiftState, int Delta, int X, int Y) {
    Heard.push_back("wheel " + std::to_string(Delta) + " " + std::to_string(X) + "," + std::to_string(Y));
  });
  Form.Show();
  const QImage S = Shown(Form);
  EXPECT_EQ(S.pixel(10, 20), qRgb(255, 0, 0));
  EXPECT_EQ(S.pixel(49, 34), qRgb(255, 0, 0));
  EXPECT_EQ(S.pixel(10, 35), qRgb(0, 0, 255));
  EXPECT_EQ(S.pixel(49, 49), qRgb(0, 0, 255));
  // One column past the right edge must not be painted by the handler.
  EXPECT_NE(S.pixel(50, 49), qRgb(0, 0, 255));

  QTest::mousePress(Box->Widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(3, 4));
  QTest::mouseMove(Box->Widget(), QPoint(7, 8));
  QTest::mouseRelease(Box->Widget(), Qt::LeftButton, {}, QPoint(7, 8));
  QTest::mouseClick(Box->Widget(), Qt::RightButton, {}, QPoint(1, 2));
  // Built by hand with the local position, the matching global one and a vertical turn of -120,
  // the usual single notch towards the user.
  QWheelEvent Wheel(QPointF(5, 6), Box->Widget()->mapToGlobal(QPointF(5, 6)), {}, QPoint(0, -120), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(Box->Widget(), &Wheel);
  // A click counts as a press and a release, hence two entries for the right button. Ctrl shows up
  // only in the first entry because only the press handler records it.
  const std::vector<std::string> Expected = {"down 0 3,4 ctrl", "move 7,8 left", "up 0 7,8",
                                             "down 1 1,2",      "up 1 1,2",      "wheel -120 5,6"};
  EXPECT_EQ(Heard, Expected);
}

}  // namespace
}  // namespace vcl
