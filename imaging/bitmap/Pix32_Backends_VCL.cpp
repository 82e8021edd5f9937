/*
 * Keeps a bitmap's pixels in a DIB section selected into a memory device context, so the same
 * memory is reached directly through FBits and by GDI through FHDC. AllocateSurface makes the
 * section, then the context, then the selection, and ReleaseSurface takes them down. The canvas
 * and the font hang on that context: Changed points an existing canvas at the current handle, and
 * a font change clears FFontHandle until UpdateFont selects the font again.
 * Pix32_Backends_VCL_Initialization has to run before that, as it supplies the font put back in
 * between.
 */
#include "Pix32_Backends_VCL.h"
#include "Pix32_Units.h"

#include <cstring>

namespace pix32 {

vcl::HFONT StockSystemFont = nullptr;

TGDIBackend::TGDIBackend() {
  std::memset(&FBitmapInfo, 0, sizeof(FBitmapInfo));
  FBitmapInfo.bmiHeader.biSize = sizeof(vcl::BITMAPINFOHEADER);
  FBitmapInfo.bmiHeader.biPlanes = 1;
  FBitmapInfo.bmiHeader.biBitCount = 32;
  FBitmapInfo.bmiHeader.biCompression = vcl::BI_RGB;
  // With a null mapping handle CreateDIBSection allocates the pixel memory itself.
  FMapHandle = nullptr;
  FFont = std::make_unique<vcl::TFont>();
  // The handler captures this, so the font must not outlive the backend; FFont is its owner.
  FFont->SetOnChange([this](vcl::TObject* Sender) { FontObjectChanged(Sender); });
  FFont->SetOwnerCriticalSection(&LockObject());
}

TGDIBackend::~TGDIBackend() {
  // The canvas lets go of the device context before ReleaseSurface deletes it.
  DeleteCanvas();
  FFont.reset();
  ReleaseSurface();
}

TCustomBackendClass TGDIBackend::ClassRef() { return BackendClassOf<TGDIBackend>("TGDIBackend"); }

// Each cast selects the base subobject of the requested interface. Their addresses differ under
// multiple inheritance, so a plain this would hand out the wrong virtual table.
HRESULT TGDIBackend::QueryInterface(const TGUID& IID, void** Obj) {
  void* Intf = nullptr;
  if (IID == IID_IDeviceContextSupport)
    Intf = static_cast<IDeviceContextSupport*>(this);
  else if (IID == IID_IBitmapContextSupport)
    Intf = static_cast<IBitmapContextSupport*>(this);
  else if (IID == IID_ICanvasSupport)
    Intf = static_cast<ICanvasSupport*>(this);
  else if (IID == IID_IFontSupport)
    Intf = static_cast<IFontSupport*>(this);
  else if (IID == IID_IPaintSupport)
    Intf = static_cast<IPaintSupport*>(this);
  if (Intf == nullptr) return TCustomBackend::QueryInterface(IID, Obj);
  // The caller owns this reference and must release it.
  _AddRef();
  *Obj = Intf;
  return S_OK;
}

void TGDIBackend::AllocateSurface(int32_t NewWidth, int32_t NewHeight, bool) {
  // The image size is kept in 32 bits, as the header holds it; the DIB section itself is
  // sized from width and height and refuses what it cannot hold.
  FBitmapInfo.bmiHeader.biWidth = NewWidth;
  // A negative height makes the section top-down, so FBits starts at the top row.
  FBitmapInfo.bmiHeader.biHeight = -NewHeight;
  // Four bytes per pixel: 100 x 50 gives 20000.
  FBitmapInfo.bmiHeader.biSizeImage = uint32_t(NewWidth) * uint32_t(NewHeight) * 4u;
  PrepareSurfaceMapping(NewWidth, NewHeight);
  void* Bits = nullptr;
  FBitmapHandle = vcl::CreateDIBSection(nullptr, &FBitmapInfo, vcl::DIB_RGB_COLORS, &Bits, FMapHandle, 0);
  FBits = static_cast<PColor32Array>(Bits);
  // On failure whatever was made so far is released (a handle without pixels is of no use).
  auto Fail = [this](const char* Message) {
    // The qualified name runs this class's release even when a derived class overrides it.
    TGDIBackend::ReleaseSurface();
    throw EBackend(Message);
  };
  if (FBits == nullptr) Fail(RCStrCannotAllocateDIBHandle);
  FHDC = vcl::CreateCompatibleDC(nullptr);
  if (FHDC == nullptr) Fail(RCStrCannotCreateCompatibleDC);
  // The bitmap that was selected before is not kept, because ReleaseSurface deletes the whole
  // context instead of restoring it.
  if (vcl::SelectObject(FHDC, FBitmapHandle) == nullptr) Fail(RCStrCannotSelectAnObjectIntoDC);
}

void TGDIBackend::ReleaseSurface() {
  // The device context goes first, which ends the selection of the DIB section.
  if (FHDC != nullptr) vcl::DeleteDC(FHDC);
  // Clearing each handle lets the release run again, as when the destructor follows a failed
  // allocation.
  FHDC = nullptr;
  if (FBitmapHandle != nullptr) vcl::DeleteObject(FBitmapHandle);
  FBitmapHandle = nullptr;
  FBits = nullptr;
}

namespace {
// The device-context calls take a rectangle's width and height as 32-bit integers; a
// rectangle wider or taller than that cannot be drawn and draws nothing.
bool FitsDeviceContext(const TRect& R) {
  // Takes 64 bits so that the span itself does not overflow: -2000000000 to 2000000000 is
  // 4000000000 wide and is refused.
  auto Fits = [](int64_t V) { return V >= INT32_MIN && V <= INT32_MAX; };
  return Fits(R.Width()) && Fits(R.Height());
}
// Use only after FitsDeviceContext has accepted the rectangle, otherwise the value is cut.
int32_t Span32(int64_t V) { return static_cast<int32_t>(V); }
}  // namespace

void TGDIBackend::Draw(const TRect& DstRect, const TRect& SrcRect, vcl::HDC hSrc) {
  if (FOwner == nullptr || FOwner->Empty()) return;
  if (!FitsDeviceContext(DstRect) || !FitsDeviceContext(SrcRect)) return;
  // Measuring mode skips the copy but still reports the area.
  if (!FOwner->MeasuringMode())
    vcl::StretchBlt(FHDC, DstRect.Left, DstRect.Top, Span32(DstRect.Width()), Span32(DstRect.Height()), hSrc,
                    SrcRect.Left, SrcRect.Top, Span32(SrcRect.Width()), Span32(SrcRect.Height()), vcl::SRCCOPY);
  FOwner->Changed(DstRect, AREAINFO_RECT);
}

// Sends the whole surface unscaled, straight from FBits and the header rather than through FHDC.
// Without an owner the size is 0 x 0.
void TGDIBackend::DrawTo(vcl::HDC hDst, int32_t DstX, int32_t DstY) {
  const int32_t W = FOwner != nullptr ? FOwner->Width() : 0;
  const int32_t H = FOwner != nullptr ? FOwner->Height() : 0;
  vcl::StretchDIBits(hDst, DstX, DstY, W, H, 0, 0, W, H, FBits, &FBitmapInfo, vcl::DIB_RGB_COLORS, vcl::SRCCOPY);
}

void TGDIBackend::DrawTo(vcl::HDC hDst, const TRect& DstRect, const TRect& SrcRect) {
  if (!FitsDeviceContext(DstRect) || !FitsDeviceContext(SrcRect)) return;
  vcl::StretchBlt(hDst, DstRect.Left, DstRect.Top, Span32(DstRect.Width()), Span32(DstRect.Height()), FHDC,
                  SrcRect.Left, SrcRect.Top, Span32(SrcRect.Width()), Span32(SrcRect.Height()), vcl::SRCCOPY);
}

void TGDIBackend::Changed() {
  // A resize replaces FHDC, so the canvas is moved to the new handle before the base class
  // notifies anyone who might draw on it.
  if (FCanvas != nullptr) FCanvas->SetHandle(FHDC);
  TCustomBackend::Changed();
}

vcl::TCanvas* TGDIBackend::GetCanvas() {
  if (FCanvas == nullptr) {
    FCanvas = std::make_unique<vcl::TCanvas>();
    FCanvas->SetHandle(FHDC);
    // Attached after the handle is set, so that first assignment cannot reach CanvasObjectChanged.
    FCanvas->SetOnChange([this](vcl::TObject* Sender) { CanvasObjectChanged(Sender); });
  }
  return FCanvas.get();
}

void TGDIBackend::DeleteCanvas() {
  if (FCanvas != nullptr) {
    // Detaches the context first, since this class owns and deletes it.
    FCanvas->SetHandle(nullptr);
    FCanvas.reset();
  }
}

void TGDIBackend::SetFont(vcl::TFont* Font) {
  FFont->Assign(Font);
  NotifyFontChange();
}

void TGDIBackend::UpdateFont() {
  // The handle is fetched once and kept until FontObjectChanged clears it; colour and background
  // mode are set on every call.
  if (FFontHandle == nullptr && FHDC != nullptr) FFontHandle = FFont->Handle();
  vcl::SelectObject(FHDC, FFontHandle);
  vcl::SetTextColor(FHDC, vcl::ColorToRGB(FFont->Color()));
  vcl::SetBkMode(FHDC, vcl::TRANSPARENT);
}

void TGDIBackend::FontObjectChanged(vcl::TObject*) {
  // A handle here means UpdateFont has selected it. GDI fonts must not be deleted while selected,
  // so the stock font takes its place; the old handle belongs to FFont and is not deleted here.
  if (FFontHandle != nullptr) {
    if (FHDC != nullptr) vcl::SelectObject(FHDC, StockSystemFont);
    FFontHandle = nullptr;
  }
  NotifyFontChange();
}

void TGDIBackend::CanvasObjectChanged(vcl::TObject*) { NotifyCanvasChange(); }

void TGDIBackend::NotifyFontChange() {
  // The listener is optional and receives the backend as sender.
  if (FOnFontChange) FOnFontChange(this);
}

void TGDIBackend::NotifyCanvasChange() {
  if (FOnCanvasChange) FOnCanvasChange(this);
}

void TGDIBackend::DoPaint(TBitmap32* ABuffer, const std::vector<TRect>& AInvalidRects, vcl::TCanvas* ACanvas,
                          const TRect& AViewport) {
  const vcl::HDC Dst = ACanvas->Handle();
  // The pixels come from ABuffer's context, not from this object's own FHDC.
  const vcl::HDC Src = ABuffer->Handle();
  auto Copy = [&](const TRect& R) {
    if (FitsDeviceContext(R))
      vcl::BitBlt(Dst, R.Left, R.Top, Span32(R.Width()), Span32(R.Height()), Src, R.Left, R.Top, vcl::SRCCOPY);
  };
  if (AInvalidRects.empty())
    Copy(AViewport);
  else
    for (const TRect& R : AInvalidRects) Copy(R);
}

void Pix32_Backends_VCL_Initialization() {
  // Stock objects belong to the system, so no matching finalization is needed.
  StockSystemFont = static_cast<vcl::HFONT>(vcl::GetStockObject(vcl::SYSTEM_FONT));
}

}  // namespace pix32
