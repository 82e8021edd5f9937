/*
 * Turns a position in a bitmap into a colour by nearest, linear or kernel-weighted sampling, and
 * keeps the lists through which resamplers and kernels are created by name. PrepareSampling must
 * run before point sampling: it binds the pixel reader for the current access mode, or caches the
 * outer colour and builds the weight table. A TKernelResampler owns its kernel and observes it, so
 * a changed kernel parameter travels through the resampler to the bitmap. Initialization fills the
 * class lists and finalization drops them.
 */
#include "Pix32_Resamplers.h"

#include "Pix32_ResamplersPrims.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "Pix32_Blend.h"
#include "Pix32_Gamma.h"
#include "Pix32_KernelResample.h"
#include "Pix32_Kernels.h"
#include "Pix32_TransferPixels.h"
#include "graphics/SysUtils.h"
#include "Pix32_Units.h"

namespace pix32 {

bool MapFullEdges = true;

namespace {

// Both lists are null until the first class is added and again after finalization, so users of the
// accessors must test for null, as SetKernelClassName does.
std::unique_ptr<TResamplerClassList> GResamplerClassList;
std::unique_ptr<TKernelClassList> GKernelClassList;

template <class T>
TCustomResampler* CreateWithBitmap(TCustomBitmap32* ABitmap) {
  return new T(ABitmap);
}

// Returns a new kernel that the caller has to own; SetKernelClassName passes it to SetKernel,
// which stores it in FKernel.
template <class T>
TCustomKernel* CreateKernel() {
  return new T();
}

// The pixel at (X, Y) clamped into the clip rectangle; a position that had to be moved
// gives that edge pixel with alpha 0. An empty clip rectangle has no edge pixel: every read
// gives the outer colour.
TColor32 PixelTransparentEdge(const TCustomBitmap32& B, int32_t X, int32_t Y) {
  const TRect& C = B.ClipRect();
  // This test must come first: Right and Bottom are exclusive, so an empty rectangle would give
  // std::clamp a lower bound above its upper one, which is undefined.
  if (RectIsEmpty(C)) return B.OuterColor();
  const int32_t I = std::clamp(X, C.Left, C.Right - 1);
  const int32_t J = std::clamp(Y, C.Top, C.Bottom - 1);
  const TColor32 Result = B.Pixel(I, J);
  // Clears the alpha byte and keeps the colour: 0xFF102030 becomes 0x00102030. Averaging with such
  // a pixel fades the edge without pulling its colour towards black.
  return (I != X || J != Y) ? (Result & 0x00FFFFFFu) : Result;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TCustomSampler

TColor32 TCustomSampler::GetSampleInt(int32_t X, int32_t Y) { return GetSampleFixed(IntToFixed(X), IntToFixed(Y)); }

TColor32 TCustomSampler::GetSampleFixed(TFixed X, TFixed Y) {
  // The products are exact in double and rounded once to single precision.
  return GetSampleFloat(float(double(X) / 65536.0), float(double(Y) / 65536.0));
}

// The default GetSampleFixed and GetSampleFloat call each other, so a subclass must override at
// least one of them or the call would recurse without end.
TColor32 TCustomSampler::GetSampleFloat(float X, float Y) { return GetSampleFixed(FloatToFixed(X), FloatToFixed(Y)); }

TFloatRect TCustomSampler::GetSampleBounds() const {
  const float Inf = std::numeric_limits<float>::infinity();
  return {-Inf, -Inf, Inf, Inf};
}

// ---------------------------------------------------------------------------------------
// TCustomResampler

void TCustomResampler::Changed() {
  // FBitmap may be null, since a resampler can be configured before it is attached.
  if (FBitmap != nullptr) FBitmap->Changed();
}

// Needs an attached bitmap. FClipRect is a snapshot, so a later change of the clip rectangle
// reaches it with the next call.
void TCustomResampler::PrepareSampling() { FClipRect = FBitmap->ClipRect(); }

TFloatRect TCustomResampler::GetSampleBounds() const {
  const TRect& C = FBitmap->ClipRect();
  TFloatRect R{float(C.Left), float(C.Top), float(C.Right), float(C.Bottom)};
  // The fade to alpha 0 takes up one more pixel on each side: a clip from 0 to 10 gives bounds
  // from -1 to 11.
  if (FPixelAccessMode == pamTransparentEdge) {
    R.Left -= 1;
    R.Top -= 1;
    R.Right += 1;
    R.Bottom += 1;
  }
  return R;
}

void TCustomResampler::Resample(TCustomBitmap32*, const TRect&, const TRect&, TCustomBitmap32*, const TRect&, TDrawMode,
                                const TPixelCombineEvent&) {
  // A subclass that offers only point sampling can leave this alone until it is asked to transfer
  // a whole rectangle.
  throw vcl::EAbstractError(vcl::msg::SAbstractError);
}

void TCustomResampler::SetPixelAccessMode(TPixelAccessMode Value) {
  if (Value == FPixelAccessMode) return;
  FPixelAccessMode = Value;
  Changed();
}

void TCustomResampler::AssignTo(vcl::TPersistent* Dest) {
  if (auto* D = dynamic_cast<TCustomResampler*>(Dest)) {
    D->SetPixelAccessMode(FPixelAccessMode);
    return;
  }
  TCustomSampler::AssignTo(Dest);
}

void TCustomResampler::AttachTo(TCustomBitmap32* ABitmap) {
  // Set before SetResampler, so that whatever the bitmap asks of this resampler during that call
  // finds FBitmap in place.
  FBitmap = ABitmap;
  if (ABitmap != nullptr) ABitmap->SetResampler(this);
}

// ---------------------------------------------------------------------------------------
// TNearestResampler

TCustomResamplerClass TNearestResampler::ClassRef() {
  return {"TNearestResampler", &CreateWithBitmap<TNearestResampler>};
}

TColor32 TNearestResampler::GetSampleFixed(TFixed X, TFixed Y) {
  return FGetSampleInt(FixedRoundToInt(X), FixedRoundToInt(Y));
}

TColor32 TNearestResampler::GetSampleFloat(float X, float Y) {
  // lrint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives 4.
  return FGetSampleInt(int32_t(std::lrint(X)), int32_t(std::lrint(Y)));
}

// Resolves the access mode once instead of for each pixel. A mode set afterwards therefore takes
// effect at the next call, and the bitmap must outlive the sampling because the readers hold a
// bare pointer.
void TNearestResampler::PrepareSampling() {
  TCustomResampler::PrepareSampling();
  TCustomBitmap32* B = FBitmap;
  switch (FPixelAccessMode) {
    case pamUnsafe: FGetSampleInt = [B](int32_t X, int32_t Y) { return B->Pixel(X, Y); }; break;
    case pamSafe: FGetSampleInt = [B](int32_t X, int32_t Y) { return B->PixelS(X, Y); }; break;
    case pamWrap: FGetSampleInt = [B](int32_t X, int32_t Y) { return B->PixelW(X, Y); }; break;
    case pamTransparentEdge:
      FGetSampleInt = [this](int32_t X, int32_t Y) { return GetPixelTransparentEdge(X, Y); };
      break;
  }
}

TColor32 TNearestResampler::GetPixelTransparentEdge(int32_t X, int32_t Y) const {
  return PixelTransparentEdge(*FBitmap, X, Y);
}

// ---------------------------------------------------------------------------------------
// TLinearResampler

TLinearResampler::TLinearResampler() : FLinearKernel(std::make_unique<TLinearKernel>()) {}

TLinearResampler::~TLinearResampler() = default;

TCustomResamplerClass TLinearResampler::ClassRef() { return {"TLinearResampler", &CreateWithBitmap<TLinearResampler>}; }

TColor32 TLinearResampler::GetSampleFloat(float X, float Y) {
  // Positions pass through 16.16 fixed point, so detail finer than 1/65536 of a pixel is lost.
  return FGetSampleFixed(FloatToFixed(X), FloatToFixed(Y));
}

void TLinearResampler::PrepareSampling() {
  TCustomResampler::PrepareSampling();
  TCustomBitmap32* B = FBitmap;
  switch (FPixelAccessMode) {
    case pamUnsafe: FGetSampleFixed = [B](TFixed X, TFixed Y) { return B->PixelX(X, Y); }; break;
    case pamSafe: FGetSampleFixed = [B](TFixed X, TFixed Y) { return B->PixelXS(X, Y); }; break;
    case pamWrap: FGetSampleFixed = [B](TFixed X, TFixed Y) { return B->PixelXW(X, Y); }; break;
    case pamTransparentEdge:
      FGetSampleFixed = [this](TFixed X, TFixed Y) { return GetPixelTransparentEdge(X, Y); };
      break;
  }
}

// Works in three zones: inside the clip, where the four neighbours exist, it interpolates plainly;
// in the border one pixel wide it blends with neighbours whose alpha is cleared; farther out it
// returns 0.
TColor32 TLinearResampler::GetPixelTransparentEdge(TFixed X, TFixed Y) const {
  const TCustomBitmap32& B = *FBitmap;
  const TRect& C = B.ClipRect();
  if (RectIsEmpty(C)) return B.OuterColor();  // no pixel to read or fade
  // The shift rounds down, also below 0: X = -0.25 is -16384 and gives I = -1, where a division
  // would give 0 and miss the border.
  const int32_t I = X >> 16, J = Y >> 16;
  const int32_t R = C.Right - 1, Bot = C.Bottom - 1;
  // Strictly below R and Bot, so that the neighbours at I + 1 and J + 1 lie in the clip as well.
  if (I >= C.Left && J >= C.Top && I < R && J < Bot) {
    const TColor32 Result = B.PixelT(X >> 8, Y >> 8);
    // MMX shares its registers with the x87 floating-point stack, so the state is released before
    // a caller goes on to use floating point.
    ReleaseMmxState();
    return Result;
  }
  if (I >= C.Left - 1 && J >= C.Top - 1 && I <= R && J <= Bot) {
    auto Sign = [](TFixed V) { return V > 0 ? 1 : (V < 0 ? -1 : 0); };
    // The neighbour column and row follow the sign of the whole coordinate, and both are
    // clamped to the bitmap from 0 (not from the clip's left or top edge).
    const int32_t X1 = std::clamp(I, 0, R), X2 = std::clamp(I + Sign(X), 0, R);
    const int32_t Y1 = std::clamp(J, 0, Bot), Y2 = std::clamp(J + Sign(Y), 0, Bot);
    TColor32 C1 = B.Pixel(X1, Y1), C2 = B.Pixel(X2, Y1);
    TColor32 C3 = B.Pixel(X1, Y2), C4 = B.Pixel(X2, Y2);
    if (X <= IntToFixed(C.Left)) {
      C1 &= 0x00FFFFFFu;
      C3 &= 0x00FFFFFFu;
    } else if (I == R) {
      // The next column lies past the edge and X2 was clamped back to R, so C2 and C4 repeat the
      // edge pixel and lose just their alpha.
      C2 &= 0x00FFFFFFu;
      C4 &= 0x00FFFFFFu;
    }
    if (Y <= IntToFixed(C.Top)) {
      C1 &= 0x00FFFFFFu;
      C2 &= 0x00FFFFFFu;
    } else if (J == Bot) {
      C3 &= 0x00FFFFFFu;
      C4 &= 0x00FFFFFFu;
    }
    // The xor turns the 8-bit fraction into 255 minus it: a fraction of 0.25 is 0x40 and selects
    // entry 0xBF. The mask keeps the index within 0 to 255.
    const uint32_t WX = GammaEncodeTable[((X >> 8) & 0xFF) ^ 0xFF];
    const uint32_t WY = GammaEncodeTable[((Y >> 8) & 0xFF) ^ 0xFF];
    const TColor32 Result = LerpPixels(LerpPixels(C1, C2, WX), LerpPixels(C3, C4, WX), WY);
    ReleaseMmxState();
    return Result;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// TDraftResampler

TCustomResamplerClass TDraftResampler::ClassRef() { return {"TDraftResampler", &CreateWithBitmap<TDraftResampler>}; }

// ---------------------------------------------------------------------------------------
// Kernels

void TCustomKernel::Changed() {
  if (FObserver != nullptr) FObserver->Changed();
}

// The base kernel has no properties, so any index is an error. TParametricKernel::SetProperty also
// comes to the base setter for an index beyond its table.
float TCustomKernel::GetProperty(size_t Index) const {
  throw vcl::EListError(vcl::Format(vcl::msg::SListIndexError, {std::to_string(Index)}));
}

void TCustomKernel::SetProperty(size_t Index, float) {
  throw vcl::EListError(vcl::Format(vcl::msg::SListIndexError, {std::to_string(Index)}));
}

// The match is exact, including case; -1 tells AssignTo to skip the property.
int TCustomKernel::PropertyIndex(std::string_view Name) const {
  const std::span<const TKernelProperty> P = Properties();
  for (size_t I = 0; I < P.size(); ++I)
    if (Name == P[I].Name) return int(I);
  return -1;
}

// Every published number of this kernel goes to the property of the same name on Dest, where
// Dest has one; the others stay as they are.
void TCustomKernel::AssignTo(vcl::TPersistent* Dest) {
  if (auto* D = dynamic_cast<TCustomKernel*>(Dest)) {
    const std::span<const TKernelProperty> P = Properties();
    // Going through SetProperty clamps to the range of Dest and informs its observer. A Coeff of
    // -0.5 from TCubicKernel arrives in TSinshKernel as 0.01, whose Width stays as it was.
    for (size_t I = 0; I < P.size(); ++I)
      if (const int At = D->PropertyIndex(P[I].Name); At >= 0) D->SetProperty(size_t(At), GetProperty(I));
    return;
  }
  vcl::TPersistent::AssignTo(Dest);
}

TCustomKernelClass TBoxKernel::ClassRef() { return {"TBoxKernel", &CreateKernel<TBoxKernel>}; }

// Both ends count, so a position of 2.5 gives pixels 2 and 3 a weight of 1 each; GetSampleFloat
// divides by the sum and returns their mean.
float TBoxKernel::Filter(float Value) const { return (Value >= -0.5f && Value <= 0.5f) ? 1.0f : 0.0f; }

TCustomKernelClass TLinearKernel::ClassRef() { return {"TLinearKernel", &CreateKernel<TLinearKernel>}; }

float TLinearKernel::Filter(float Value) const {
  // NaN fails the three comparisons and ends at the final 0.
  if (Value < -1.0f) return 0.0f;
  if (Value < 0.0f) return 1.0f + Value;
  if (Value < 1.0f) return 1.0f - Value;
  return 0.0f;
}

// ---------------------------------------------------------------------------------------
// TKernelResampler

TKernelResampler::TKernelResampler() : FKernel(std::make_unique<TBoxKernel>()) { FKernel->SetObserver(this); }

TKernelResampler::~TKernelResampler() = default;

TCustomResamplerClass TKernelResampler::ClassRef() { return {"TKernelResampler", &CreateWithBitmap<TKernelResampler>}; }

float TKernelResampler::GetWidth() const { return FKernel->GetWidth(); }

// Takes ownership of Value and deletes the former kernel, so pointers to that one become invalid.
// Refusing null keeps FKernel usable without tests elsewhere, and refusing the current kernel
// matters because reset would delete the very object it then stores.
void TKernelResampler::SetKernel(TCustomKernel* Value) {
  if (Value == nullptr || Value == FKernel.get()) return;
  FKernel.reset(Value);
  FKernel->SetObserver(this);
  Changed();
}

std::string TKernelResampler::KernelClassName() const { return FKernel->ClassName(); }

// An unknown name leaves the kernel as it is, and the current name keeps the kernel together with
// its parameters instead of replacing it by one with defaults.
void TKernelResampler::SetKernelClassName(const std::string& Value) {
  if (Value.empty() || Value == KernelClassName() || KernelClassList() == nullptr) return;
  if (const TCustomKernelClass* Class = KernelClassList()->Find(Value)) SetKernel(Class->Create());
}

// Builds no table: after a change from kmDynamic to a table mode, PrepareSampling or Resample must
// run before KernelValue is used.
void TKernelResampler::SetKernelMode(TKernelMode Value) {
  if (Value == FKernelMode) return;
  FKernelMode = Value;
  Changed();
}

// Value counts table samples per pixel of distance, not the length of the table.
void TKernelResampler::SetTableSize(int32_t Value) {
  Value = std::clamp(Value, 2, MostTableSize);
  if (Value == FTableSize) return;
  FTableSize = Value;
  Changed();
}

// Stores the kernel at K / Size in entry K + N, so distance 0 sits at index N. A width of 2 with
// Size 32 gives N = 64 and 129 entries. Both sides are sampled because a kernel may be lopsided,
// as THermiteKernel is with a Bias.
void TKernelTable::Build(const TCustomKernel& Kernel, int32_t TableSize) {
  Size = std::clamp(TableSize, 2, TKernelResampler::MostTableSize);
  const double Reach = double(Kernel.GetWidth());
  // The cap is applied in double, before the cast, so a huge width cannot overflow the integer;
  // the tails beyond it are cut. A width of 0 or NaN leaves the single sample at 0.
  N = Reach > 0 ? int32_t(std::min(std::ceil(Reach * Size), double(MostSamples))) : 0;
  Samples.resize(size_t(N) * 2 + 1);
  for (int32_t K = -N; K <= N; ++K) Samples[size_t(K + N)] = Kernel.Filter(float(double(K) / Size));
}

float TKernelTable::Nearest(float X) const {
  const double P = std::nearbyint(double(X) * Size) + N;
  // Checked before the conversion to an index, which a negative, huge or NaN value would not
  // survive. With Size 32 and N = 64, X = 0.26 rounds to entry 72, the sample at 0.25.
  return P >= 0 && P <= 2.0 * N ? Samples[size_t(P)] : 0.0f;
}

float TKernelTable::Linear(float X) const {
  const double P = double(X) * Size + N;
  const double Lo = std::floor(P);
  if (!(Lo >= 0 && Lo <= 2.0 * N)) return 0.0f;
  const size_t K = size_t(Lo);
  // The last sample has no successor, so it is blended towards 0. With Size 2 and N = 2, X = 0.75
  // gives P = 3.5, halfway between the samples at 0.5 and 1.
  const double S0 = Samples[K], S1 = K < size_t(N) * 2 ? Samples[K + 1] : 0.0;
  return float(S0 + (S1 - S0) * (P - Lo));
}

void TKernelResampler::BuildWeightTable() {
  // kmDynamic calls the kernel directly, so a table left from another mode is neither read nor
  // refreshed.
  if (FKernelMode != kmDynamic) FWeightTable.Build(*FKernel, FTableSize);
}

float TKernelResampler::KernelValue(float X) const {
  switch (FKernelMode) {
    case kmTableNearest: return FWeightTable.Nearest(X);
    case kmTableLinear: return FWeightTable.Linear(X);
    default: return FKernel->Filter(X);
  }
}

void TKernelResampler::PrepareSampling() {
  TCustomResampler::PrepareSampling();
  FOuterColor = FBitmap->OuterColor();
  BuildWeightTable();
}

void TKernelResampler::FinalizeSampling() {}

// Result = sum of K(dx) K(dy) C over the pixels within the kernel's width, divided
// by the sum of the weights; positions outside the bitmap read through the access mode.
//
// A window that does not lie within the 32-bit pixel coordinates (a position or width that
// is not finite, or beyond 2^31) reads nothing and gives the outer colour.
TColor32 TKernelResampler::GetSampleFloat(float X, float Y) {
  const TCustomBitmap32& B = *FBitmap;
  const float W = FKernel->GetWidth();
  // Rounding outwards may take in pixels beyond the reach, which the zero tests below drop. With X
  // = 2.25 and W = 2 the columns are 0 to 5, and 0 and 5 weigh nothing.
  const float Lo[2] = {std::floor(X - W), std::floor(Y - W)};
  const float Hi[2] = {std::ceil(X + W), std::ceil(Y + W)};
  // Hi must stay below 2^31, which does not fit int32_t, while -2^31 does. The next lower float is
  // 2147483520, so the loop counters cannot overflow either.
  constexpr float Limit = 2147483648.0f;  // 2^31
  for (int K = 0; K < 2; ++K)
    if (!(Lo[K] >= -Limit && Hi[K] < Limit)) return FOuterColor;  // NaN fails too
  const int32_t X0 = int32_t(Lo[0]), X1 = int32_t(Hi[0]);
  const int32_t Y0 = int32_t(Lo[1]), Y1 = int32_t(Hi[1]);
  double Sum[4] = {0, 0, 0, 0};
  double WeightSum = 0;
  for (int32_t J = Y0; J <= Y1; ++J) {
    // Pixel minus position, in this order: the sign matters to a lopsided kernel.
    const float WY = KernelValue(float(J) - Y);
    if (WY == 0.0f) continue;
    for (int32_t I = X0; I <= X1; ++I) {
      const float WX = KernelValue(float(I) - X);
      if (WX == 0.0f) continue;
      TColor32 C;
      switch (FPixelAccessMode) {
        case pamUnsafe: C = B.Pixel(I, J); break;
        case pamWrap: C = B.PixelW(I, J); break;
        case pamTransparentEdge: C = PixelTransparentEdge(B, I, J); break;
        default: C = B.PixelS(I, J); break;
      }
      const double Weight = double(WX) * double(WY);
      WeightSum += Weight;
      for (int K = 0; K < 4; ++K) Sum[K] += Weight * double((C >> (8 * K)) & 0xFF);
    }
  }
  // Either no pixel had a weight or positive and negative weights cancelled out; there is nothing
  // to divide by.
  if (WeightSum == 0) return FOuterColor;
  TColor32 Result = 0;
  for (int K = 0; K < 4; ++K) {
    const long V = std::lrint(Sum[K] / WeightSum);
    // Negative lobes can overshoot. Halfway between two pixels of 255 with 0 on either side,
    // TCubicKernel at -0.5 gives 2 * 0.5625 * 255, about 287, which is cut to 255.
    Result |= TColor32(std::clamp(V, 0L, 255L)) << (8 * K);
  }
  return Result;
}

void TKernelResampler::Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                                const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  // Builds its own table, so a block transfer does not depend on PrepareSampling. The lambda in
  // Shape reads this resampler's kernel, which must stay in place until the transfer returns.
  BuildWeightTable();
  const TKernelShape Shape{FKernel->GetWidth(), [this](float X) { return KernelValue(X); }, FKernel->RequiresClamp()};
  ResampleWithKernelPixels(TransferTargetOf(Dst), DstRect, DstClip, TransferSourceOf(Src), SrcRect, Shape, CombineOp,
                           CombineCallBack);
}

void TKernelResampler::AssignTo(vcl::TPersistent* Dest) {
  TCustomResampler::AssignTo(Dest);
  if (auto* D = dynamic_cast<TKernelResampler*>(Dest)) {
    // The class comes first: numbers assigned earlier would go to a kernel that this call may
    // delete. If the class is not in the list, Dest keeps its kernel and takes over just the
    // properties whose names match.
    D->SetKernelClassName(KernelClassName());
    D->Kernel()->Assign(FKernel.get());
    D->SetKernelMode(FKernelMode);
    D->SetTableSize(FTableSize);
  }
}

// ---------------------------------------------------------------------------------------
// Class lists and start-up

TResamplerClassList* ResamplerClassList() { return GResamplerClassList.get(); }
TKernelClassList* KernelClassList() { return GKernelClassList.get(); }

void AddResamplerClass(const TCustomResamplerClass& Class) {
  // Created on first use, so it does not matter which caller registers first.
  if (!GResamplerClassList) GResamplerClassList = std::make_unique<TResamplerClassList>();
  GResamplerClassList->Add(Class);
}

void AddKernelClass(const TCustomKernelClass& Class) {
  if (!GKernelClassList) GKernelClassList = std::make_unique<TKernelClassList>();
  GKernelClassList->Add(Class);
}

std::string KernelShortName(std::string_view ClassName) {
  // The prefix and suffix take 7 characters: "TLanczosKernel" becomes "lanczos", while "TKernel"
  // has nothing between them and becomes "tkernel". Other names are just lowered.
  if (ClassName.size() > 7 && ClassName.front() == 'T' && ClassName.ends_with("Kernel"))
    ClassName = ClassName.substr(1, ClassName.size() - 7);
  std::string Name(ClassName);
  // The cast is needed because tolower is undefined for a negative char.
  for (char& C : Name) C = char(std::tolower(static_cast<unsigned char>(C)));
  return Name;
}

// A kernel class that is not registered cannot be chosen through SetKernelClassName, nor carried
// over by TKernelResampler::AssignTo.
void Pix32_Resamplers_Initialization() {
  CreateResamplerBindings();
  AddResamplerClass(TNearestResampler::ClassRef());
  AddResamplerClass(TLinearResampler::ClassRef());
  AddResamplerClass(TDraftResampler::ClassRef());
  AddResamplerClass(TKernelResampler::ClassRef());
  AddKernelClass(TBoxKernel::ClassRef());
  AddKernelClass(TLinearKernel::ClassRef());
  AddKernelClass(TCosineKernel::ClassRef());
  AddKernelClass(TSplineKernel::ClassRef());
  AddKernelClass(TCubicKernel::ClassRef());
  AddKernelClass(TMitchellKernel::ClassRef());
  AddKernelClass(TAlbrechtKernel::ClassRef());
  AddKernelClass(TLanczosKernel::ClassRef());
  AddKernelClass(TGaussianKernel::ClassRef());
  AddKernelClass(TBlackmanKernel::ClassRef());
  AddKernelClass(THannKernel::ClassRef());
  AddKernelClass(THammingKernel::ClassRef());
  AddKernelClass(TSinshKernel::ClassRef());
  AddKernelClass(THermiteKernel::ClassRef());
}

// From here on the accessors return null and SetKernelClassName does nothing; existing resamplers
// keep the kernels they own.
void Pix32_Resamplers_Finalization() {
  GResamplerClassList.reset();
  GKernelClassList.reset();
}

}  // namespace pix32
