/*
 * Supplies the default behaviour of samplers and resamplers, the box and triangle kernels, and the
 * lists through which both kinds of class are found by name. Sample calls are passed between
 * integer, fixed and float coordinates until they reach a form that a derived class implements. A
 * changed setting travels upwards: a kernel tells its observing resampler, which tells its bitmap.
 * The class lists are shared by the whole program and exist from the first registration until
 * finalization.
 */
#include "Pix32_Resamplers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/SysUtils.h"

namespace pix32 {

bool MapFullEdges = true;

namespace {

std::unique_ptr<TResamplerClassList> GResamplerClassList;
std::unique_ptr<TKernelClassList> GKernelClassList;

// Round to nearest, ties to even, of a product held in single precision.
int32_t RoundToFixed(float V) noexcept {
  // Scaling by a power of two adds no rounding error short of overflow, so lrint does the only
  // rounding. It follows the current rounding mode, which has to be the default: 1.5 / 65536 and
  // 2.5 / 65536 then both give 2.
  const float Product = V * 65536.0f;
  return static_cast<int32_t>(std::lrint(Product));
}

template <class T>
TCustomResampler* CreateWithBitmap(TCustomBitmap32* ABitmap) {
  return new T(ABitmap);
}

template <class T>
TCustomKernel* CreateKernel() {
  return new T();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TCustomSampler

TColor32 TCustomSampler::GetSampleInt(int32_t X, int32_t Y) {
  return GetSampleFixed(IntToFixed(X), IntToFixed(Y));
}

// This and GetSampleFloat call each other, so a derived class must override at least one of them
// or the calls never end. Going through float keeps 24 significant bits: X = 16777217 (256 +
// 1/65536) arrives as 256.
TColor32 TCustomSampler::GetSampleFixed(TFixed X, TFixed Y) {
  // The products are exact in double and rounded once to single precision.
  return GetSampleFloat(float(double(X) / 65536.0), float(double(Y) / 65536.0));
}

TColor32 TCustomSampler::GetSampleFloat(float X, float Y) {
  return GetSampleFixed(RoundToFixed(X), RoundToFixed(Y));
}

TFloatRect TCustomSampler::GetSampleBounds() const {
  const float Inf = std::numeric_limits<float>::infinity();
  return {-Inf, -Inf, Inf, Inf};
}

// ---------------------------------------------------------------------------------------
// TCustomResampler

void TCustomResampler::Changed() {
  if (FBitmap != nullptr) FBitmap->Changed();
}

// Needs an attached bitmap, unlike Changed, which accepts none.
void TCustomResampler::PrepareSampling() { FClipRect = FBitmap->ClipRect(); }

TFloatRect TCustomResampler::GetSampleBounds() const {
  const TRect& C = FBitmap->ClipRect();
  TFloatRect R{float(C.Left), float(C.Top), float(C.Right), float(C.Bottom)};
  // Transparent edges blend outwards by one pixel, so a clip of (0, 0, 100, 50) gives bounds of
  // (-1, -1, 101, 51).
  if (FPixelAccessMode == pamTransparentEdge) {
    R.Left -= 1;
    R.Top -= 1;
    R.Right += 1;
    R.Bottom += 1;
  }
  return R;
}

void TCustomResampler::Resample(TCustomBitmap32*, const TRect&, const TRect&, TCustomBitmap32*,
                                const TRect&, TDrawMode, const TPixelCombineEvent&) {
  // A derived class that is used for drawing has to override this; calling the base form is an
  // error at run time.
  throw vcl::EAbstractError(vcl::msg::SAbstractError);
}

void TCustomResampler::SetPixelAccessMode(TPixelAccessMode Value) {
  if (Value == FPixelAccessMode) return;
  FPixelAccessMode = Value;
  Changed();
}

void TCustomResampler::AssignTo(vcl::TPersistent* Dest) {
  if (auto* D = dynamic_cast<TCustomResampler*>(Dest)) {
    // Going through the setter makes the destination notify its own bitmap, and only if the mode
    // differs.
    D->SetPixelAccessMode(FPixelAccessMode);
    return;
  }
  TCustomSampler::AssignTo(Dest);
}

void TCustomResampler::AttachTo(TCustomBitmap32* ABitmap) {
  // The link is set before SetResampler so that it is already in place during that call. A null
  // bitmap just clears the link.
  FBitmap = ABitmap;
  if (ABitmap != nullptr) ABitmap->SetResampler(this);
}

// ---------------------------------------------------------------------------------------
// TNearestResampler

TCustomResamplerClass TNearestResampler::ClassRef() {
  return {"TNearestResampler", &CreateWithBitmap<TNearestResampler>};
}

// ---------------------------------------------------------------------------------------
// TLinearResampler

TLinearResampler::TLinearResampler() : FLinearKernel(std::make_unique<TLinearKernel>()) {}

TLinearResampler::~TLinearResampler() { FLinearKernel.reset(); }

TCustomResamplerClass TLinearResampler::ClassRef() {
  return {"TLinearResampler", &CreateWithBitmap<TLinearResampler>};
}

// ---------------------------------------------------------------------------------------
// TDraftResampler

TCustomResamplerClass TDraftResampler::ClassRef() {
  return {"TDraftResampler", &CreateWithBitmap<TDraftResampler>};
}

// ---------------------------------------------------------------------------------------
// Kernels

void TCustomKernel::Changed() {
  if (FObserver != nullptr) FObserver->Changed();
}

void TCustomKernel::AssignTo(vcl::TPersistent* Dest) {
  // Kernels of this library publish no properties, so another kernel takes nothing.
  if (dynamic_cast<TCustomKernel*>(Dest) != nullptr) return;
  vcl::TPersistent::AssignTo(Dest);
}

TCustomKernelClass TBoxKernel::ClassRef() { return {"TBoxKernel", &CreateKernel<TBoxKernel>}; }

float TBoxKernel::Filter(float Value) const {
  // Both ends are included, so a sample halfway between two pixels gives each of them weight 1.
  return (Value >= -0.5f && Value <= 0.5f) ? 1.0f : 0.0f;
}

TCustomKernelClass TLinearKernel::ClassRef() {
  return {"TLinearKernel", &CreateKernel<TLinearKernel>};
}

float TLinearKernel::Filter(float Value) const {
  if (Value < -1.0f) return 0.0f;
  if (Value < 0.0f) return 1.0f + Value;
  if (Value < 1.0f) return 1.0f - Value;
  return 0.0f;
}

// ---------------------------------------------------------------------------------------
// TKernelResampler

TKernelResampler::TKernelResampler() : FKernel(std::make_unique<TBoxKernel>()) {
  // Without the observer a change in the kernel would not reach the bitmap.
  FKernel->SetObserver(this);
}

// The kernel goes first, while the resampler it points back to is still whole.
TKernelResampler::~TKernelResampler() { FKernel.reset(); }

TCustomResamplerClass TKernelResampler::ClassRef() {
  return {"TKernelResampler", &CreateWithBitmap<TKernelResampler>};
}

float TKernelResampler::GetWidth() const { return FKernel->GetWidth(); }

// Takes ownership of Value, which must come from new, and deletes the previous kernel, so pointers
// to that one become invalid. Null is ignored, which keeps FKernel non-null for GetWidth and
// KernelClassName. The current kernel is ignored too, since reset with the pointer already held
// would delete the object and keep its address.
void TKernelResampler::SetKernel(TCustomKernel* Value) {
  if (Value == nullptr || Value == FKernel.get()) return;
  FKernel.reset(Value);
  FKernel->SetObserver(this);
  Changed();
}

std::string TKernelResampler::KernelClassName() const { return FKernel->ClassName(); }

void TKernelResampler::SetKernelClassName(const std::string& Value) {
  // Naming the current class keeps the existing kernel object. The list is null before the first
  // registration and after finalization; then, as with an unknown name, the kernel stays as it is.
  if (Value.empty() || Value == KernelClassName() || KernelClassList() == nullptr) return;
  if (const TCustomKernelClass* Class = KernelClassList()->Find(Value))
    SetKernel(Class->Create());
}

void TKernelResampler::SetKernelMode(TKernelMode Value) {
  if (Value == FKernelMode) return;
  FKernelMode = Value;
  Changed();
}

void TKernelResampler::SetTableSize(int32_t Value) {
  // Raising the value before the comparison means that a request for 0 on a table of size 2 counts
  // as no change.
  if (Value < 2) Value = 2;
  if (Value == FTableSize) return;
  FTableSize = Value;
  Changed();
}

void TKernelResampler::AssignTo(vcl::TPersistent* Dest) {
  TCustomResampler::AssignTo(Dest);
  if (auto* D = dynamic_cast<TKernelResampler*>(Dest)) {
    // The class is matched before Assign so that the contents go to a kernel of the same class
    // where that class is registered. A destination that is another kind of resampler receives
    // just the pixel access mode from the base call.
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
  // The list is made on first use, so other units may register classes before or after the
  // initialization below.
  if (!GResamplerClassList) GResamplerClassList = std::make_unique<TResamplerClassList>();
  GResamplerClassList->Add(Class);
}

void AddKernelClass(const TCustomKernelClass& Class) {
  if (!GKernelClassList) GKernelClassList = std::make_unique<TKernelClassList>();
  GKernelClassList->Add(Class);
}

// Has to run before kernels are chosen by name; a new TKernelResampler creates its box kernel
// directly and does not depend on it.
void Pix32_Resamplers_Initialization() {
  AddResamplerClass(TNearestResampler::ClassRef());
  AddResamplerClass(TLinearResampler::ClassRef());
  AddResamplerClass(TDraftResampler::ClassRef());
  AddResamplerClass(TKernelResampler::ClassRef());
  AddKernelClass(TBoxKernel::ClassRef());
  AddKernelClass(TLinearKernel::ClassRef());
}

// Pointers obtained from either list are invalid afterwards, and both accessors return null until
// a class is added again.
void Pix32_Resamplers_Finalization() {
  GResamplerClassList.reset();
  GKernelClassList.reset();
}

}  // namespace pix32
