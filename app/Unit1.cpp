#include "Unit1.h"

#include <memory>

#include "Finally.h"
#include "ResizeWrapper.h"
#include "Unit2.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(vcl::TComponent* AOwner) : TForm(AOwner) {
  ReadLayout(TFORM1);
  SetOnDropFiles([](vcl::TObject*, const std::vector<std::string>& Files) { ShowPreviewTool(Files); });
}

std::vector<vcl::TForm::TPublishedField> TForm1::PublishedFields() {
  return {Field("Button1", Button1), Field("Image1", Image1), Field("Image2", Image2), Field("OpenButton", OpenButton)};
}

std::vector<vcl::TForm::TPublishedMethod> TForm1::PublishedMethods() {
  return {Method("Button1Click", &TForm1::Button1Click), Method("OpenButtonClick", &TForm1::OpenButtonClick)};
}

// Each press reads both files again from the current directory; nothing is cached. The
// pictures stay in the boxes until the next press repaints them completely.
void TForm1::Button1Click(vcl::TObject*) {
  std::unique_ptr<vcl::TBitmap> SrcBmp, DstBmp;
  TFinally Cleanup{[&] {  // SrcBmp goes first, then DstBmp, on every path
    SrcBmp.reset();
    DstBmp.reset();
  }};
  SrcBmp = std::make_unique<vcl::TBitmap>();
  DstBmp = std::make_unique<vcl::TBitmap>();
  SrcBmp->SetAlphaFormat(vcl::afDefined);
  SrcBmp->LoadFromFile("virus detected.bmp");  // premultiplies a 32-bit image
  DrawBackGroundImage(Image1->Canvas(), "backTexture_02.bmp");
  Image1->Canvas()->Draw(0, 0, SrcBmp.get());
  ResizeBmpByPix32(SrcBmp.get(), DstBmp.get(), 256, 256, true);
  DrawBackGroundImage(Image2->Canvas(), "backTexture_02.bmp");
  Image2->Canvas()->Draw(0, 0, DstBmp.get());
}

void TForm1::OpenButtonClick(vcl::TObject*) {
  ShowPreviewTool({});
  Form2->OpenClick(this);
}

void TForm1::DrawBackGroundImage(vcl::TCanvas* ACanvas, const std::string& AFilePath) {
  auto Texture = std::make_unique<vcl::TBitmap>();
  Texture->LoadFromFile(AFilePath);
  ACanvas->Brush()->SetStyle(vcl::bsSolid);
  ACanvas->Brush()->SetBitmap(Texture.get());
  ACanvas->FillRect(ACanvas->ClipRect());
  // The fill is in the picture now: the brush lets its copy of the texture go, so that the
  // program holds no texture between presses (the texture object ends here too).
  ACanvas->Brush()->SetBitmap(nullptr);
}

void TForm1::ResizeBmpByPix32(vcl::TBitmap* SrcBmp, vcl::TBitmap* DstBmp, int DstWidht, int DstHeight,
                              bool ResizeFlag) {
  const int SrcCX = SrcBmp->Width();
  const int SrcCY = SrcBmp->Height();
  ResizeBmpByPix32(SrcBmp, DstBmp, 0, 0, SrcCX, SrcCY, DstWidht, DstHeight, ResizeFlag);
}

void TForm1::ResizeBmpByPix32(vcl::TBitmap* SrcBmp, vcl::TBitmap* DstBmp, int SrcX, int SrcY, int SrcCX, int SrcCY,
                              int DstCX, int DstCY, bool ResizeFlag) {
  ResizeBitmap(SrcBmp, DstBmp, SrcX, SrcY, SrcCX, SrcCY, DstCX, DstCY, ResizeFlag);
}
