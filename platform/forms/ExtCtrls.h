// The image box.
#pragma once

#include "../graphics/PublicApi.h"

#include <memory>

#include "Controls.h"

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

}  // namespace vcl
