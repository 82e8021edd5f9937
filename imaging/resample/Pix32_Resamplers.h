// Samplers, resamplers and kernels: the objects that decide how a bitmap's pixels are read
// when it is drawn at another size, and the class lists they are found in by name.
#pragma once

#include "Pix32_Config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Pix32_Bitmap.h"
#include "Pix32_Persistent.h"
#include "Pix32_Types.h"

namespace PIX32_API pix32 {

// How a resampler treats reads outside the bitmap.
enum TPixelAccessMode : uint8_t { pamUnsafe, pamSafe, pamWrap, pamTransparentEdge };
enum TKernelMode : uint8_t { kmDynamic, kmTableNearest, kmTableLinear };

using TGetSampleInt = std::function<TColor32(int32_t X, int32_t Y)>;
using TGetSampleFixed = std::function<TColor32(TFixed X, TFixed Y)>;

// Selects edge-to-edge coordinate mapping in the stretch routines; never changed, and read
// without a lock (see Pix32_TransferPixels.h).
extern bool MapFullEdges;

// ---------------------------------------------------------------------------------------
// Samplers

// The base answers each request in terms of another one: a descendant must override
// GetSampleFixed or GetSampleFloat, or the pair calls itself in a cycle.
class TCustomSampler : public TNotifiablePersistent {
 public:
  const char* ClassName() const override { return "TCustomSampler"; }
  virtual TColor32 GetSampleInt(int32_t X, int32_t Y);
  virtual TColor32 GetSampleFixed(TFixed X, TFixed Y);
  virtual TColor32 GetSampleFloat(float X, float Y);
  virtual void PrepareSampling() {}
  virtual void FinalizeSampling() {}
  virtual bool HasBounds() const { return false; }
  virtual TFloatRect GetSampleBounds() const;
};

class TCustomResampler : public TCustomSampler {
 public:
  TCustomResampler() = default;
  const char* ClassName() const override { return "TCustomResampler"; }

  // Tells the bitmap (when there is one); the resampler's own OnChange is not raised.
  void Changed() override;

  void PrepareSampling() override;
  bool HasBounds() const override { return FPixelAccessMode != pamWrap; }
  TFloatRect GetSampleBounds() const override;
  virtual float GetWidth() const { return 0; }
  float Width() const { return GetWidth(); }

  // Draws SrcRect of Src into DstRect of Dst within DstClip. The base has no way to do it
  // and raises the platform's abstract-method error.
  virtual void Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                        const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

  TPixelAccessMode PixelAccessMode() const { return FPixelAccessMode; }
  void SetPixelAccessMode(TPixelAccessMode Value);
  TCustomBitmap32* Bitmap() const { return FBitmap; }
  void SetBitmap(TCustomBitmap32* Value) { FBitmap = Value; }

 protected:
  void AssignTo(vcl::TPersistent* Dest) override;
  // The tail of construction with a bitmap: remembers it and becomes its resampler.
  void AttachTo(TCustomBitmap32* ABitmap);

  TCustomBitmap32* FBitmap = nullptr;
  TRect FClipRect;
  TPixelAccessMode FPixelAccessMode = pamSafe;
};

// A class reference of a resampler: its name and its construction with a bitmap.
struct TCustomResamplerClass {
  const char* Name = nullptr;
  TCustomResampler* (*Create)(TCustomBitmap32* ABitmap) = nullptr;
};

class TNearestResampler : public TCustomResampler {
 public:
  TNearestResampler() = default;
  // Becomes ABitmap's resampler; the bitmap owns it from then on.
  explicit TNearestResampler(TCustomBitmap32* ABitmap) { AttachTo(ABitmap); }
  const char* ClassName() const override { return "TNearestResampler"; }
  static TCustomResamplerClass ClassRef();

  TColor32 GetSampleInt(int32_t X, int32_t Y) override { return FGetSampleInt(X, Y); }
  TColor32 GetSampleFixed(TFixed X, TFixed Y) override;
  TColor32 GetSampleFloat(float X, float Y) override;
  void PrepareSampling() override;
  float GetWidth() const override { return 1; }
  // The nearest-neighbour stretch.
  void Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) override;

 protected:
  // The edge pixel nearest to (X, Y) within the clip rectangle; alpha cleared when the
  // position had to be moved.
  TColor32 GetPixelTransparentEdge(int32_t X, int32_t Y) const;
  TGetSampleInt FGetSampleInt;
};

// ---------------------------------------------------------------------------------------
// Kernels

// A published number of a kernel: its name, its default and the range it is kept in.
struct TKernelProperty {
  const char* Name;
  float Default, Min, Max;
};

class TCustomKernel : public vcl::TPersistent {
 public:
  TCustomKernel() = default;
  const char* ClassName() const override { return "TCustomKernel"; }
  virtual bool RequiresClamp() const { return false; }
  virtual float Filter(float Value) const = 0;
  virtual float GetWidth() const = 0;

  // The published properties, in order; none for a kernel without parameters.
  virtual std::span<const TKernelProperty> Properties() const { return {}; }
  virtual float GetProperty(size_t Index) const;
  virtual void SetProperty(size_t Index, float Value);
  // The index of the property called Name (exactly), or -1.
  int PropertyIndex(std::string_view Name) const;
  TNotifiablePersistent* Observer() const { return FObserver; }
  void SetObserver(TNotifiablePersistent* Value) { FObserver = Value; }
  void Changed();

 protected:
  void AssignTo(vcl::TPersistent* Dest) override;
  TNotifiablePersistent* FObserver = nullptr;
};

struct TCustomKernelClass {
  const char* Name = nullptr;
  TCustomKernel* (*Create)() = nullptr;
};

// Weight 1 inside [-1/2, 1/2], 0 outside.
class TBoxKernel : public TCustomKernel {
 public:
  const char* ClassName() const override { return "TBoxKernel"; }
  static TCustomKernelClass ClassRef();
  float Filter(float Value) const override;
  float GetWidth() const override { return 1; }
};

// The triangle 1 - |Value| on (-1, 1), 0 outside, in single precision.
class TLinearKernel : public TCustomKernel {
 public:
  const char* ClassName() const override { return "TLinearKernel"; }
  static TCustomKernelClass ClassRef();
  float Filter(float Value) const override;
  float GetWidth() const override { return 1; }
};

// ---------------------------------------------------------------------------------------
// Linear and kernel resamplers

class TLinearResampler : public TCustomResampler {
 public:
  TLinearResampler();
  explicit TLinearResampler(TCustomBitmap32* ABitmap) : TLinearResampler() { AttachTo(ABitmap); }
  ~TLinearResampler() override;
  const char* ClassName() const override { return "TLinearResampler"; }
  static TCustomResamplerClass ClassRef();

  TColor32 GetSampleFixed(TFixed X, TFixed Y) override { return FGetSampleFixed(X, Y); }
  TColor32 GetSampleFloat(float X, float Y) override;
  void PrepareSampling() override;
  float GetWidth() const override { return 1; }
  TLinearKernel* LinearKernel() const { return FLinearKernel.get(); }
  // Bilinear enlargement when both axes grow and the source is at least 2 x 2, otherwise the
  // linear kernel.
  void Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) override;

 protected:
  // Bilinear read that fades the alpha of the pixels beyond the clip rectangle; 0 more
  // than one pixel outside.
  TColor32 GetPixelTransparentEdge(TFixed X, TFixed Y) const;
  std::unique_ptr<TLinearKernel> FLinearKernel;
  TGetSampleFixed FGetSampleFixed;
};

class TDraftResampler : public TLinearResampler {
 public:
  TDraftResampler() = default;
  explicit TDraftResampler(TCustomBitmap32* ABitmap) { AttachTo(ABitmap); }
  const char* ClassName() const override { return "TDraftResampler"; }
  static TCustomResamplerClass ClassRef();
  // A fast approximation: when both axes shrink by a factor of 2 or more, each destination
  // pixel is the rounded mean, per channel, of the block of whole source pixels it covers;
  // otherwise the linear resample.
  void Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) override;
};

// A kernel sampled once at TableSize points per unit: Samples[k] = Filter((k - N) / TableSize)
// for k = 0 .. 2N, N = Ceil(Width * TableSize), at most MostSamples (a width that is not a
// number counts as 0; the library's widest kernel at the largest table size takes below 2^21).
// Nearest takes the sample nearest to X (ties to even), Linear interpolates between the two
// around it; both give 0 beyond the samples.
struct TKernelTable {
  static constexpr int32_t MostSamples = 1 << 22;
  int32_t Size = 0, N = 0;
  std::vector<float> Samples;
  void Build(const TCustomKernel& Kernel, int32_t TableSize);
  float Nearest(float X) const;
  float Linear(float X) const;
};

// Resamples through an exchangeable kernel (a box kernel at first). The kernel mode decides
// how weights are had from the kernel: kmDynamic calls Filter for each one, kmTableNearest
// and kmTableLinear read a table of the kernel sampled at TableSize points per unit.
class TKernelResampler : public TCustomResampler {
 public:
  TKernelResampler();
  explicit TKernelResampler(TCustomBitmap32* ABitmap) : TKernelResampler() { AttachTo(ABitmap); }
  ~TKernelResampler() override;
  const char* ClassName() const override { return "TKernelResampler"; }
  static TCustomResamplerClass ClassRef();

  TColor32 GetSampleFloat(float X, float Y) override;
  void PrepareSampling() override;
  void FinalizeSampling() override;
  float GetWidth() const override;
  // The separable kernel resample with this resampler's kernel, read in its kernel mode.
  void Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) override;

  TCustomKernel* Kernel() const { return FKernel.get(); }
  // Adopts Value (nil or the current kernel changes nothing) and frees the previous one.
  void SetKernel(TCustomKernel* Value);
  std::string KernelClassName() const;
  void SetKernelClassName(const std::string& Value);
  TKernelMode KernelMode() const { return FKernelMode; }
  void SetKernelMode(TKernelMode Value);
  static constexpr int32_t MostTableSize = 65536;
  int32_t TableSize() const { return FTableSize; }
  // Kept within 2 .. MostTableSize.
  void SetTableSize(int32_t Value);
  TColor32 OuterColor() const { return FOuterColor; }
  // The kernel's value at X as the current kernel mode gives it. The table modes sample the
  // kernel as it is at the call; PrepareSampling and Resample sample it anew.
  float KernelValue(float X) const;

 protected:
  void AssignTo(vcl::TPersistent* Dest) override;
  void BuildWeightTable();
  std::unique_ptr<TCustomKernel> FKernel;
  TKernelMode FKernelMode = kmDynamic;
  int32_t FTableSize = 32;
  TColor32 FOuterColor = 0;
  TKernelTable FWeightTable;
};

// ---------------------------------------------------------------------------------------
// Class lists

template <class TClassRef>
class TClassList {
 public:
  void Add(const TClassRef& Class) { FItems.push_back(Class); }
  int Count() const { return int(FItems.size()); }
  const TClassRef& operator[](int Index) const { return FItems.at(size_t(Index)); }
  // The first class whose name equals Name exactly, or nil.
  const TClassRef* Find(const std::string& Name) const {
    for (const TClassRef& C : FItems)
      if (Name == C.Name) return &C;
    return nullptr;
  }

 private:
  std::vector<TClassRef> FItems;
};

using TResamplerClassList = TClassList<TCustomResamplerClass>;
using TKernelClassList = TClassList<TCustomKernelClass>;

// The lists, or nil before the first registration and after shut-down.
TResamplerClassList* ResamplerClassList();
TKernelClassList* KernelClassList();
// Append a class, creating the list on first use. Nothing locks the lists: add while no other
// thread reads them (the library adds its own at start-up); reads alone may run on any threads.
void AddResamplerClass(const TCustomResamplerClass& Class);
void AddKernelClass(const TCustomKernelClass& Class);

// A kernel class's short name, as the tools and the preview program show it: TLanczosKernel
// gives "lanczos"; a name not of the form T...Kernel is only lowered.
std::string KernelShortName(std::string_view ClassName);

}  // namespace pix32
