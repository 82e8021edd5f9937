// The main form of the preview program: a button and two image boxes. A press of the
// button loads the source picture, shows it over the tiled texture in Image1, resizes it
// to 256 x 256 bilinearly with the bitmap library and shows the result over the same
// texture in Image2. The Open button, and files dropped onto the form, open the tool window.
#pragma once

#include <string>

#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "graphics/Graphics.h"

class TForm1 : public vcl::TForm {
 public:
  vcl::TButton* Button1 = nullptr;
  vcl::TImage* Image1 = nullptr;
  vcl::TImage* Image2 = nullptr;
  vcl::TButton* OpenButton = nullptr;
  void Button1Click(vcl::TObject* Sender);
  void OpenButtonClick(vcl::TObject* Sender);

  explicit TForm1(vcl::TComponent* AOwner);
  const char* ClassName() const override { return "TForm1"; }

  void ResizeBmpByPix32(vcl::TBitmap* SrcBmp, vcl::TBitmap* DstBmp, int DstWidht, int DstHeight, bool ResizeFlag);
  void ResizeBmpByPix32(vcl::TBitmap* SrcBmp, vcl::TBitmap* DstBmp, int SrcX, int SrcY, int SrcCX, int SrcCY, int DstCX,
                        int DstCY, bool ResizeFlag);
  void DrawBackGroundImage(vcl::TCanvas* ACanvas, const std::string& AFilePath);

 protected:
  std::vector<TPublishedField> PublishedFields() override;
  std::vector<TPublishedMethod> PublishedMethods() override;
};

extern TForm1* Form1;

// The form's stored layout.
extern const vcl::TFormResource TFORM1;
