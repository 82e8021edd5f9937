// The image box and the paint box.
#pragma once

#include "../graphics/PublicApi.h"

#include <memory>

#include "Controls.h"
#include "Events.h"

namespace PIX32_API vcl {

class TCanvas;
class TPicture;

// Shows its picture at its own size at the box's top-left corner, clipped to the box;
// an empty box shows nothing. The picture starts empty.
class TImage : public TControl {
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  const char* ClassName() const override { return "TImage"; }

  TPicture* Picture() const { return FPicture.get(); }
  // The canvas of the picture's bitmap. When the box has no picture yet, a white bitmap of
  // the box's size in the device format becomes the picture. Drawing on the canvas
  // repaints the box. A picture that is not a bitmap cannot be drawn on (EInvalidOperation).
  TCanvas* Canvas();

 private:
  friend class TImageWidget;
  void PictureChanged();
  std::unique_ptr<TPicture> FPicture;
  TCanvas* FHookedCanvas = nullptr;
};

// A box its owner paints: OnPaint draws on Canvas, a bitmap of the box's size in the device
// format that the box then shows. The canvas exists during OnPaint only. The mouse events
// come in the box's coordinates; the pressed button holds the mouse until it is released.
class TPaintBox : public TControl {
 public:
  explicit TPaintBox(TComponent* AOwner);
  ~TPaintBox() override;
  const char* ClassName() const override { return "TPaintBox"; }
  TCanvas* Canvas() const;
  // Paints the box again soon (the next time Qt's event loop runs).
  void Invalidate();
  const TNotifyEvent& OnPaint() const { return FOnPaint; }
  void SetOnPaint(TNotifyEvent Value) { FOnPaint = std::move(Value); }
  void SetOnMouseDown(TMouseEvent Value) { FOnMouseDown = std::move(Value); }
  void SetOnMouseUp(TMouseEvent Value) { FOnMouseUp = std::move(Value); }
  void SetOnMouseMove(TMouseMoveEvent Value) { FOnMouseMove = std::move(Value); }
  void SetOnMouseWheel(TMouseWheelEvent Value) { FOnMouseWheel = std::move(Value); }

 private:
  friend class TPaintBoxWidget;
  TBitmap* FPaintBitmap = nullptr;
  TNotifyEvent FOnPaint;
  TMouseEvent FOnMouseDown, FOnMouseUp;
  TMouseMoveEvent FOnMouseMove;
  TMouseWheelEvent FOnMouseWheel;
};

}  // namespace vcl
