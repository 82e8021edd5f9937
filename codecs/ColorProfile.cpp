// ICC profiles through LittleCMS, each converter with its own context so that its errors
// come back as its own message and converters on other threads do not share state.
#include "ColorProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ImageCodec.h"

namespace pix32tool {

namespace {

// Selects the branch ConvertRow takes. The two factories set it once, and only kTransform uses the
// LittleCMS transform while rows are converted.
enum TKind : uint8_t { kIdentity, kTransform, kGreyCurve, kNaiveCmyk };

// LittleCMS holds this object's address as the context's user data, so the object must stay where
// it was built. The deleted copy constructor rules out moving too, and TState lives on the heap,
// so moving a converter moves only a pointer.
struct TContext {
  cmsContext Handle = nullptr;
  std::string Message;
  TContext() {
    Handle = cmsCreateContext(nullptr, this);
    if (!Handle) throw EImageError("out of memory for the colour conversion");
    cmsSetLogErrorHandlerTHR(Handle, [](cmsContext Ctx, cmsUInt32Number, const char* Text) {
      auto* Self = static_cast<TContext*>(cmsGetContextUserData(Ctx));
      // Only the first error is kept; later ones in the same context do not replace it.
      if (Self->Message.empty()) Self->Message = Text;
    });
  }
  TContext(const TContext&) = delete;
  ~TContext() { cmsDeleteContext(Handle); }
};

struct TCloseProfile {
  void operator()(void* P) const { cmsCloseProfile(P); }
};
using TProfile = std::unique_ptr<void, TCloseProfile>;

TProfile OpenProfile(TContext& Ctx, const uint8_t* Icc, size_t Size) {
  // LittleCMS takes a 32-bit size, so a larger one becomes a null profile instead of being cut
  // short by the cast. It then fails below like an unreadable profile, but without a library
  // message.
  TProfile P(Size > UINT32_MAX ? nullptr : cmsOpenProfileFromMemTHR(Ctx.Handle, Icc, cmsUInt32Number(Size)));
  if (!P.get())
    throw EImageError("the ICC profile cannot be read" +
                      (Ctx.Message.empty() ? std::string() : " (" + Ctx.Message + ")"));
  return P;
}

// The same primaries as sRGB (the colorants, adapted to D50 as profiles store them) and
// tone curves within half a level of sRGB's at every 8-bit value.
bool IsSrgb(cmsHPROFILE P, cmsHPROFILE Srgb) {
  if (!cmsIsMatrixShaper(P)) return false;
  const cmsTagSignature Colorants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  const cmsTagSignature Curves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int C = 0; C < 3; ++C) {
    const auto* Xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(P, Colorants[C]));
    const auto* Ref = static_cast<const cmsCIEXYZ*>(cmsReadTag(Srgb, Colorants[C]));
    const auto* Curve = static_cast<const cmsToneCurve*>(cmsReadTag(P, Curves[C]));
    const auto* RefCurve = static_cast<const cmsToneCurve*>(cmsReadTag(Srgb, Curves[C]));
    // A profile lacking one of these tags counts as not sRGB, which sends its rows through a real
    // transform.
    if (!Xyz || !Ref || !Curve || !RefCurve) return false;
    const double Tolerance = 0.002;
    if (std::fabs(Xyz->X - Ref->X) > Tolerance || std::fabs(Xyz->Y - Ref->Y) > Tolerance ||
        std::fabs(Xyz->Z - Ref->Z) > Tolerance)
      return false;
    for (int V = 0; V < 256; ++V)
      if (std::fabs(cmsEvalToneCurveFloat(Curve, float(V / 255.0)) -
                    cmsEvalToneCurveFloat(RefCurve, float(V / 255.0))) > 0.5f / 255)
        return false;
  }
  return true;
}

}  // namespace

struct TSrgbConverter::TState {
  TKind Kind = kIdentity;
  bool Cmyk = false, Inverted = false;
  TContext Ctx;
  cmsHTRANSFORM Transform = nullptr;
  // For a grey profile: each 8-bit value's sRGB form, B, G, R, 0.
  std::array<uint32_t, 256> Curve{};
  // The body runs before the members are destroyed, so the transform goes while Ctx, the context
  // it was made in, still exists.
  ~TState() {
    if (Transform) cmsDeleteTransform(Transform);
  }
  // Call at most once per state: a second call would overwrite the handle without deleting it.
  // Kind is left to the caller. The sRGB profile closes on return, as a finished transform no
  // longer needs its profiles.
  void MakeTransform(cmsHPROFILE From, cmsUInt32Number InFormat, cmsUInt32Number OutFormat, cmsUInt32Number Flags) {
    const TProfile Srgb(cmsCreate_sRGBProfileTHR(Ctx.Handle));
    Transform = Srgb.get()
                    ? cmsCreateTransformTHR(Ctx.Handle, From, InFormat, Srgb.get(), OutFormat, INTENT_PERCEPTUAL, Flags)
                    : nullptr;
    if (!Transform)
      throw EImageError("the ICC profile cannot convert to sRGB" +
                        (Ctx.Message.empty() ? std::string() : " (" + Ctx.Message + ")"));
  }
};

// The special members are defined here because unique_ptr needs the complete TState to delete it.
// A moved-from converter holds no state, so it can only be assigned to or destroyed.
TSrgbConverter::TSrgbConverter(std::unique_ptr<TState> State) : FState(std::move(State)) {}
TSrgbConverter::TSrgbConverter(TSrgbConverter&&) noexcept = default;
TSrgbConverter& TSrgbConverter::operator=(TSrgbConverter&&) noexcept = default;
TSrgbConverter::~TSrgbConverter() = default;

TSrgbConverter TSrgbConverter::FromProfile(const uint8_t* Icc, size_t Size) {
  auto S = std::make_unique<TState>();
  // Declared after S, so if something below throws, the profile closes before its context is
  // deleted.
  const TProfile P = OpenProfile(S->Ctx, Icc, Size);
  switch (cmsGetColorSpace(P.get())) {
    case cmsSigRgbData: {
      const TProfile Srgb(cmsCreate_sRGBProfileTHR(S->Ctx.Handle));
      if (Srgb.get() && IsSrgb(P.get(), Srgb.get())) return TSrgbConverter(std::move(S));
      S->Kind = kTransform;
      // The rows convert in place and the transform never writes the alpha byte, so alpha
      // stays without the slower copying of extra channels (a fifth faster).
      S->MakeTransform(P.get(), TYPE_BGRA_8, TYPE_BGRA_8, 0);
      break;
    }
    case cmsSigGrayData: {
      S->MakeTransform(P.get(), TYPE_GRAY_8, TYPE_BGRA_8, 0);
      std::array<uint8_t, 256> Levels;
      for (int V = 0; V < 256; ++V) Levels[V] = uint8_t(V);
      // Tabulates all 256 grey levels once, so that ConvertRow needs only lookups. Curve starts
      // zeroed and the transform leaves the fourth byte alone, so that byte stays 0.
      cmsDoTransform(S->Transform, Levels.data(), S->Curve.data(), 256);
      S->Kind = kGreyCurve;
      break;
    }
    default: throw EImageError("the ICC profile is for neither RGB nor grey pixels");
  }
  return TSrgbConverter(std::move(S));
}

TSrgbConverter TSrgbConverter::FromCmyk(const uint8_t* Icc, size_t Size, bool Inverted) {
  auto S = std::make_unique<TState>();
  S->Cmyk = true;
  S->Inverted = Inverted;
  // Without a profile Icc is never read, and no transform is made.
  if (Size == 0) {
    S->Kind = kNaiveCmyk;
    return TSrgbConverter(std::move(S));
  }
  const TProfile P = OpenProfile(S->Ctx, Icc, Size);
  if (cmsGetColorSpace(P.get()) != cmsSigCmykData) throw EImageError("the ICC profile is not for CMYK pixels");
  S->Kind = kTransform;
  // The output's fourth byte is not written: ConvertRow makes it opaque.
  S->MakeTransform(P.get(), Inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_BGRA_8, 0);
  return TSrgbConverter(std::move(S));
}

void TSrgbConverter::ConvertRow(uint32_t* Row, size_t Count) {
  TState& S = *FState;
  switch (S.Kind) {
    case kIdentity: return;
    case kTransform:
      // LittleCMS reads each pixel before it writes it, so the row converts in place.
      for (size_t Done = 0; Done < Count;) {
        // The pixel count passed to LittleCMS is 32-bit, so long rows go in parts of at most
        // 1048576 pixels. A row of 2500000 goes as 1048576, 1048576 and 402848.
        const size_t Part = std::min<size_t>(Count - Done, 1u << 20);
        cmsDoTransform(S.Transform, Row + Done, Row + Done, cmsUInt32Number(Part));
        Done += Part;
      }
      // After the in-place conversion the fourth byte still holds K, so it is set to 255 here. RGB
      // rows skip this, as theirs is the picture's alpha.
      if (S.Cmyk)
        for (size_t I = 0; I < Count; ++I) Row[I] |= 0xFF000000u;
      return;
    case kGreyCurve:
      for (size_t I = 0; I < Count; ++I) {
        const uint32_t P = Row[I];
        // Each channel looks up its own byte and keeps only its own position from the entry. If
        // Curve[0x40] is 0x00505050, the pixel 0x80404040 becomes 0x80505050, alpha unchanged.
        Row[I] = (P & 0xFF000000u) | (S.Curve[P & 0xFF] & 0xFFu) | (S.Curve[(P >> 8) & 0xFF] & 0xFF00u) |
                 (S.Curve[(P >> 16) & 0xFF] & 0xFF0000u);
      }
      return;
    case kNaiveCmyk:
      for (size_t I = 0; I < Count; ++I) {
        uint32_t P = Row[I];  // C, M, Y, K in bytes 0 to 3
        // From here each byte means the light left, 255 for no ink. Inverted rows already hold
        // that.
        if (!S.Inverted) P = ~P;
        const uint32_t White = P >> 24;
        // Scales one channel by the light K leaves, rounded to nearest. C = 255, M = Y = 0, K = 51
        // complement to 0, 255, 255 and 204, giving R = 0, G = B = (255 * 204 + 127) / 255 = 204,
        // so 0xFF00CCCC.
        const auto Ink = [&](int Shift) { return (((P >> Shift) & 0xFF) * White + 127) / 255; };
        Row[I] = 0xFF000000u | Ink(0) << 16 | Ink(8) << 8 | Ink(16);
      }
      return;
  }
}

bool TSrgbConverter::Identity() const { return FState->Kind == kIdentity; }
bool TSrgbConverter::Naive() const { return FState->Kind == kNaiveCmyk; }

// Stride counts pixels, not bytes. The profile is opened and its transform built before the first
// row is touched, so an EImageError from that leaves all rows unconverted. Other exceptions pass
// to the caller.
void ApplyProfileToRows(TDecoded& D, uint32_t* Rows, int Count, ptrdiff_t Stride) {
  if (D.Icc.empty()) return;
  try {
    TSrgbConverter C = TSrgbConverter::FromProfile(D.Icc.data(), D.Icc.size());
    if (C.Identity()) return;
    for (int Y = 0; Y < Count; ++Y) C.ConvertRow(Rows + Y * Stride, size_t(D.Width));
  } catch (const EImageError& E) {
    D.ProfileIgnored = E.what();
  }
}

}  // namespace pix32tool
