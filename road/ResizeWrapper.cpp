#include "ResizeWrapper.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Finally.h"
#include "Pix32_Bitmap.h"
#include "Pix32_Resamplers.h"
#include "graphics/BmpCodec.h"

void ResizeBitmap(vcl::TBitmap* SrcBmp, vcl::TBitmap* DstBmp, int SrcX, int SrcY, int SrcCX, int SrcCY, int DstCX,
                  int DstCY, bool ResizeFlag, pix32::TAlphaConvention Alpha) {
  ResizeBitmapWith(SrcBmp, DstBmp, SrcX, SrcY, SrcCX, SrcCY, DstCX, DstCY,
                   ResizeFlag ? std::make_unique<pix32::TLinearResampler>() : nullptr, Alpha);
}

void ResizeBitmapWith(vcl::TBitmap* SrcBmp, vcl::TBitmap* DstBmp, int SrcX, int SrcY, int SrcCX, int SrcCY, int DstCX,
                      int DstCY, std::unique_ptr<pix32::TCustomResampler> Resampler, pix32::TAlphaConvention Alpha) {
  std::unique_ptr<pix32::TBitmap32> Src, Dst;
  TFinally Cleanup{[&] {  // the source goes first, then the target, on every path
    Src.reset();
    Dst.reset();
  }};
  Src = std::make_unique<pix32::TBitmap32>();
  Dst = std::make_unique<pix32::TBitmap32>();
  SrcBmp->SetAlphaFormat(vcl::afDefined);
  Src->Assign(SrcBmp);
  DrawResized(Src.get(), Dst.get(), SrcX, SrcY, SrcCX, SrcCY, DstCX, DstCY, std::move(Resampler), Alpha);
  DstBmp->SetAlphaFormat(vcl::afDefined);
  DstBmp->Assign(Dst.get());
}

void DrawResized(pix32::TBitmap32* Src, pix32::TBitmap32* Dst, int SrcX, int SrcY, int SrcCX, int SrcCY, int DstCX,
                 int DstCY, std::unique_ptr<pix32::TCustomResampler> Resampler, pix32::TAlphaConvention Alpha) {
  // The four numbers are the rectangles' edges as given; no size is added to an origin.
  const pix32::TRect SrcRect = pix32::BuildRect(SrcX, SrcY, SrcCX, SrcCY);
  const pix32::TRect DstRect = pix32::BuildRect(0, 0, DstCX, DstCY);
  if (Resampler) Src->SetResampler(Resampler.release());  // frees the nearest one
  Src->SetAlphaConvention(Alpha);
  Dst->SetSize(DstRect.Width(), DstRect.Height());
  Dst->Draw(DstRect, SrcRect, Src);
}

void LoadResizeSource(vcl::TBmpFileReader& Reader, pix32::TBitmap32* Target) {
  const vcl::TBmpHeaders& H = Reader.Headers();
  const vcl::TDecodedBmp& D = H.Image;
  Target->SetSize(D.Width, D.Height);
  // What the data does not reach is 0 in a loaded platform bitmap.
  if (D.DeviceFormat || H.Truncated()) Target->Clear(0);
  auto RowOf = [&](int Y) { return reinterpret_cast<uint8_t*>(Target->ScanLine(Y)); };
  if (D.DeviceFormat) {  // RLE: B, G, R, 0 pixels, drawn opaque
    Reader.ReadRows(RowOf);
    Target->ResetAlpha();
    return;
  }
  const vcl::TLoadedFormat Loaded = vcl::LoadedFormatOf(D);
  if (Loaded.Format == vcl::pf32bit) {  // B, G, R, A bytes, premultiplied as they load
    Reader.ReadRows(RowOf, [&](int Y) { vcl::PremultiplyBgra32(RowOf(Y), size_t(D.Width)); });
    return;
  }
  // Other formats pass through one row buffer, read as the platform's blit reads them: a
  // widened alpha channel is premultiplied, every other picture is drawn opaque.
  std::vector<uint8_t> Info = Loaded.Info;
  reinterpret_cast<vcl::BITMAPINFOHEADER*>(Info.data())->biHeight = -1;
  const vcl::TDibRowReader Convert(reinterpret_cast<const vcl::BITMAPINFO*>(Info.data()));
  std::vector<uint8_t> Row(D.Stride);
  std::vector<bool> Reached(size_t(D.Height), false);
  auto Finish = [&](int Y) {
    uint32_t* Out = Target->ScanLine(Y);
    Convert.Read(Row.data(), D.Width, Out);
    if (Loaded.WidenToBgra)
      vcl::PremultiplyBgra32(reinterpret_cast<uint8_t*>(Out), size_t(D.Width));
    else
      for (int X = 0; X < D.Width; ++X) Out[X] |= 0xFF000000u;
    Reached[size_t(Y)] = true;
  };
  // A row the data reaches part-way ends in 0 (ReadRows clears the rest of it).
  Reader.ReadRows([&](int) { return Row.data(); }, Finish);
  if (!H.Truncated()) return;
  std::fill(Row.begin(), Row.end(), 0);
  for (int Y = 0; Y < D.Height; ++Y)
    if (!Reached[size_t(Y)]) Finish(Y);
}
