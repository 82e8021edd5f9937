#include "forms/ExtCtrls.h"

#include <QImage>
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
  FPicture->SetOnChange([this](TObject*) { PictureChanged(); });
}

TImage::~TImage() {
  if (auto* W = static_cast<TImageWidget*>(Widget())) W->Detach();
}

void TImage::PictureChanged() {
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

}  // namespace vcl
