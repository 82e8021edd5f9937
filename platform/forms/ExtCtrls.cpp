/*
 * Joins the image box and the paint box to Qt widgets. Each control creates its widget, the widget
 * calls back through a raw pointer, and the control's destructor clears that pointer so that a
 * later Qt event finds nothing to act on. Both widgets paint by filling a device bitmap and
 * handing its rows to Qt. Repaint requests go the other way through update(), which only schedules
 * a paint. The paint box's handlers run through RunEvent.
 */
#include "forms/ExtCtrls.h"

#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QWidget>

#include "forms/FormsConsts.h"
#include "graphics/Graphics.h"

namespace vcl {

// TImageWidget: paints the picture -----------------------------------------------------------

class TImageWidget : public QWidget {
 public:
  explicit TImageWidget(TImage* AImage) : FImage(AImage) { setFocusPolicy(Qt::NoFocus); }
  void Detach() { FImage = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    TGraphic* Graphic = FImage ? FImage->Picture()->Graphic() : nullptr;
    if (!Graphic || Graphic->Empty()) return;
    // The graphic is drawn the platform's way onto a device bitmap of its size that holds
    // the window's background, so every graphic kind and draw route shows as it would on
    // the form; the device bitmap's rows are what Qt paints.
    const int W = Graphic->Width(), H = Graphic->Height();
    TBitmap Screen(W, H);
    const QColor Back = palette().color(QPalette::Window);
    Screen.Canvas()->Brush()->SetColor(TColor(RGB(uint8_t(Back.red()), uint8_t(Back.green()), uint8_t(Back.blue()))));
    Screen.Canvas()->FillRect(TRect{0, 0, W, H});
    Screen.Canvas()->Draw(0, 0, Graphic);
    // QImage wraps these pixels without copying them, so Screen must live until drawImage is done.
    const QImage Rows(static_cast<const uchar*>(Screen.ScanLine(0)), W, H, qsizetype(Screen.RowBytes()),
                      QImage::Format_RGB32);
    QPainter Painter(this);
    Painter.drawImage(0, 0, Rows);
  }

 private:
  TImage* FImage;
};

// TImage -------------------------------------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TControl(AOwner, new TImageWidget(this)), FPicture(std::make_unique<TPicture>()) {
  // Covers changes made through the picture itself; drawing on its canvas is hooked separately in
  // Canvas().
  FPicture->SetOnChange([this](TObject*) { PictureChanged(); });
}

TImage::~TImage() {
  if (auto* W = static_cast<TImageWidget*>(Widget())) W->Detach();
}

void TImage::PictureChanged() {
  // Several changes before the event loop runs again are merged into one paint.
  if (Widget()) Widget()->update();
}

TCanvas* TImage::Canvas() {
  if (!FPicture->Graphic()) {
    TBitmap* Bmp = FPicture->Bitmap();  // an empty bitmap in the device format
    Bmp->SetSize(Width(), Height());    // new pixels are white
  }
  auto* Bmp = dynamic_cast<TBitmap*>(FPicture->Graphic());
  if (!Bmp) throw EInvalidOperation(msg::SImageCanModify);
  TCanvas* C = Bmp->Canvas();
  // Hooks a canvas when it is first handed out. Without this test, repeated calls for the same
  // canvas would wrap its handler again and again, and one change would run a growing chain.
  if (C != FHookedCanvas) {
    // Whatever is drawn on the canvas repaints the box; the canvas's own handler still runs.
    FHookedCanvas = C;
    TNotifyEvent Previous = C->OnChange();
    C->SetOnChange([this, Previous](TObject* Sender) {
      if (Previous) Previous(Sender);
      PictureChanged();
    });
  }
  return C;
}

// TPaintBoxWidget: paints through the owner's OnPaint ------------------------------------------

namespace {

// Builds the set from the state Qt reports with the event: Ctrl held with the left button down
// gives ssCtrl and ssLeft, bits 2 and 3. On a release, Qt's buttons() no longer holds the released
// button.
TShiftState ShiftOf(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons) {
  TShiftState S;
  if (Keys & Qt::ShiftModifier) S.Include(ssShift);
  if (Keys & Qt::AltModifier) S.Include(ssAlt);
  if (Keys & Qt::ControlModifier) S.Include(ssCtrl);
  if (Buttons & Qt::LeftButton) S.Include(ssLeft);
  if (Buttons & Qt::RightButton) S.Include(ssRight);
  if (Buttons & Qt::MiddleButton) S.Include(ssMiddle);
  return S;
}

// Buttons other than right and middle, such as the extra side buttons, count as mbLeft.
TMouseButton ButtonOf(Qt::MouseButton B) {
  return B == Qt::RightButton ? mbRight : B == Qt::MiddleButton ? mbMiddle : mbLeft;
}

}  // namespace

class TPaintBoxWidget : public QWidget {
 public:
  explicit TPaintBoxWidget(TPaintBox* ABox) : FBox(ABox) {
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
  }
  void Detach() { FBox = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!FBox || !FBox->FOnPaint || width() <= 0 || height() <= 0) return;
    TBitmap Bmp(width(), height());
    // Canvas() works from here until the pointer is cleared. Bmp is a local, so the pointer must
    // not outlast this call; RunEvent handles what OnPaint throws, so the reset below is still
    // reached.
    FBox->FPaintBitmap = &Bmp;
    RunEvent(FBox, [this] { FBox->FOnPaint(FBox); });
    if (FBox) FBox->FPaintBitmap = nullptr;
    // Shares Bmp's memory. After a handler that threw, this shows what it had drawn so far.
    const QImage Rows(static_cast<const uchar*>(Bmp.ScanLine(0)), Bmp.Width(), Bmp.Height(), qsizetype(Bmp.RowBytes()),
                      QImage::Format_RGB32);
    QPainter(this).drawImage(0, 0, Rows);
  }
  void mousePressEvent(QMouseEvent* E) override {
    if (FBox && FBox->FOnMouseDown) Mouse(FBox->FOnMouseDown, E);
  }
  void mouseReleaseEvent(QMouseEvent* E) override {
    if (FBox && FBox->FOnMouseUp) Mouse(FBox->FOnMouseUp, E);
  }
  void mouseMoveEvent(QMouseEvent* E) override {
    if (!FBox || !FBox->FOnMouseMove) return;
    const QPoint P = E->position().toPoint();
    RunEvent(FBox, [&] { FBox->FOnMouseMove(FBox, ShiftOf(E->modifiers(), E->buttons()), P.x(), P.y()); });
  }
  void wheelEvent(QWheelEvent* E) override {
    // The base class ignores the event, which lets Qt offer it to the parent widget.
    if (!FBox || !FBox->FOnMouseWheel) return QWidget::wheelEvent(E);
    const QPoint P = E->position().toPoint();
    RunEvent(FBox, [&] {
      // Only the vertical turn is passed on: two notches away from the user give 240.
      FBox->FOnMouseWheel(FBox, ShiftOf(E->modifiers(), E->buttons()), E->angleDelta().y(), P.x(), P.y());
    });
  }

 private:
  // Shared by press and release; the button that caused the event comes from button(), the ones
  // still held from buttons().
  void Mouse(const TMouseEvent& Handler, QMouseEvent* E) {
    const QPoint P = E->position().toPoint();
    RunEvent(FBox, [&] { Handler(FBox, ButtonOf(E->button()), ShiftOf(E->modifiers(), E->buttons()), P.x(), P.y()); });
  }
  TPaintBox* FBox;
};

// TPaintBox ----------------------------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* AOwner) : TControl(AOwner, new TPaintBoxWidget(this)) {}

TPaintBox::~TPaintBox() {
  if (auto* W = static_cast<TPaintBoxWidget*>(Widget())) W->Detach();
}

TCanvas* TPaintBox::Canvas() const {
  // FPaintBitmap is set only while paintEvent runs OnPaint, so a call at another time ends here.
  if (!FPaintBitmap) throw EInvalidOperation(msg::SPaintOutsidePaint);
  return FPaintBitmap->Canvas();
}

void TPaintBox::Invalidate() {
  if (Widget()) Widget()->update();
}

}  // namespace vcl
