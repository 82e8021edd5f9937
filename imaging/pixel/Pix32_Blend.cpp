// Pixel combine primitives: the bound variables, the registry, the portable implementations
// and the lookup tables.
#include "Pix32_Blend.h"
#include "Pix32_Units.h"
#include "Pix32_PixelForms.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace pix32 {

// Bound variables and per-mode tables

TReleaseMmxStateProc ReleaseMmxState = nullptr;
TBlendReg MergePixels = nullptr;
TBlendMem MergeIntoPixel = nullptr;
TBlendLine MergeRow = nullptr;
TBlendRegEx MergePixelsMaster = nullptr;
TBlendMemEx MergeIntoPixelMaster = nullptr;
TBlendLineEx MergeRowMaster = nullptr;
TCombineReg LerpPixels = nullptr;
TCombineMem LerpIntoPixel = nullptr;
TCombineLine LerpRow = nullptr;
TBlendReg BlendPixels = nullptr;
TBlendMem BlendIntoPixel = nullptr;
TBlendLine1 BlendColorIntoRow = nullptr;
TBlendLine BlendRow = nullptr;
TBlendRegEx BlendPixelsMaster = nullptr;
TBlendMemEx BlendIntoPixelMaster = nullptr;
TBlendLineEx BlendRowMaster = nullptr;
// Has the same signature as BlendColorIntoRow but its own function id, so the two can be bound to
// different implementations even though one portable routine is registered for both.
TBlendLine1 BlendColorIntoRun = nullptr;

// The slot order in these four tables follows TCombineMode, cmBlend = 0 and cmMerge = 1, and has
// to change with it. The stored addresses are valid from the beginning, but the variables they
// lead to are null until start-up binds them.
TBlendMem* const ToPixelByMode[2] = {&BlendIntoPixel, &MergeIntoPixel};
TBlendMemEx* const ToPixelMasterByMode[2] = {&BlendIntoPixelMaster, &MergeIntoPixelMaster};
TBlendLine* const RowByMode[2] = {&BlendRow, &MergeRow};
TBlendLineEx* const RowMasterByMode[2] = {&BlendRowMaster, &MergeRowMaster};

const TByteTableRow* ProductTable = nullptr;
const TByteTableRow* RatioTable = nullptr;
void* AlphaWordBlock = nullptr;
const TAlphaWordEntry* AlphaWordTable = nullptr;
const TAlphaWordEntry* AlphaBias = nullptr;
bool MmxInUse = false;

namespace {

// These two own the table memory; ProductTable and RatioTable are plain views into it, so they
// must be cleared whenever these are reset.
std::unique_ptr<TByteTableRow[]> GProductTable;
std::unique_ptr<TByteTableRow[]> GRatioTable;

// Portable implementations. They replace every multiplication and division by 255 with a
// ProductTable lookup; the wrappers call the other primitives through their bound variables,
// so on a SIMD processor a portable row form runs the SIMD core.

constexpr TColor32 AlphaMask = 0xFF000000;

inline uint32_t Alpha(TColor32 C) { return C >> 24; }

// Mix255(x, y, w) = P(w, x) + P(255 - w, y) on the four channels; the sum never exceeds 255,
// and Mix255(x, y, 255) = x exactly.
inline TColor32 Mix255(TColor32 X, TColor32 Y, uint32_t W) {
  // Each lookup in row W is at most W and each in row 255 - W at most 255 - W, so a channel sum
  // cannot carry into its neighbour. With X = 200, Y = 100 and W = 128 the lookups give 100 and
  // 50, so the channel becomes 150.
  const uint8_t* Px = ProductTable[W];
  const uint8_t* Py = ProductTable[255 - W];
  return static_cast<TColor32>(Px[X >> 24] + Py[Y >> 24]) << 24 |
         static_cast<TColor32>(Px[(X >> 16) & 0xFF] + Py[(Y >> 16) & 0xFF]) << 16 |
         static_cast<TColor32>(Px[(X >> 8) & 0xFF] + Py[(Y >> 8) & 0xFF]) << 8 |
         static_cast<TColor32>(Px[X & 0xFF] + Py[Y & 0xFF]);
}

// Mix255 on red, green and blue; the result is opaque.
inline TColor32 Mix255Opaque(TColor32 F, TColor32 B, uint32_t W) { return Mix255(F, B, W) | AlphaMask; }

// The portable code leaves no MMX state behind, but callers go through the variable
// unconditionally, so the binding needs a function to point to.
void ReleaseMmxState_Portable() noexcept {}

TColor32 MergePixels_Portable(TColor32 F, TColor32 B) noexcept {
  const uint32_t FA = Alpha(F);
  if (FA == 255) return F;
  if (FA == 0) return B;
  const uint32_t BA = Alpha(B);
  if (BA == 0) return F;
  // The result's alpha is the complement of the two transparencies multiplied. For FA = BA = 128
  // the product entry [127][127] is 63, so Ra = 192. Because that entry is at most 255 - FA, Ra is
  // never below FA, and the ratio lookup below never reaches the zero row.
  const uint32_t Ra = 255 - ProductTable[255 - FA][255 - BA];
  // Continuing the example, 255 * 128 / 192 gives S = 170, about two thirds. Mix255 also mixes the
  // alpha bytes with this share; that byte is meaningless here, so it is masked off and replaced
  // by Ra.
  const uint32_t S = RatioTable[Ra][FA];  // the foreground's share of the result
  return (Mix255(F, B, S) & ~AlphaMask) | Ra << 24;
}

void MergeIntoPixel_Portable(TColor32 F, TColor32& B) noexcept { B = MergePixels(F, B); }

// A zero or negative Count writes nothing, as in the other row forms.
void MergeRow_Portable(const TColor32* Src, PColor32 Dst, int Count) noexcept {
  for (; Count > 0; --Count, ++Src, ++Dst) *Dst = MergePixels(*Src, *Dst);
}

void MergeColorIntoRow_Portable(TColor32 F, PColor32 Dst, int Count) noexcept {
  for (; Count > 0; --Count, ++Dst) *Dst = MergePixels(F, *Dst);
}

// F with its alpha scaled by the master alpha.
inline TColor32 WithMasterAlpha(TColor32 F, uint32_t M) {
  // M selects a table row, so it must lie within 0 to 255. M = 128 on an alpha of 128 gives 64;
  // the colour bytes stay as they are because the merge weighs them by alpha itself.
  return (F & ~AlphaMask) | uint32_t{ProductTable[M][Alpha(F)]} << 24;
}

// If scaling brings the alpha down to 0, MergePixels_Portable returns B unchanged, so no separate
// test is needed here.
TColor32 MergePixelsMaster_Portable(TColor32 F, TColor32 B, uint32_t M) noexcept {
  return MergePixels(WithMasterAlpha(F, M), B);
}

void MergeIntoPixelMaster_Portable(TColor32 F, TColor32& B, uint32_t M) noexcept {
  B = MergePixels(WithMasterAlpha(F, M), B);
}

void MergeRowMaster_Portable(const TColor32* Src, PColor32 Dst, int Count, uint32_t M) noexcept {
  for (; Count > 0; --Count, ++Src, ++Dst) *Dst = MergePixels(WithMasterAlpha(*Src, M), *Dst);
}

TColor32 LerpPixels_Portable(TColor32 X, TColor32 Y, int32_t W) noexcept {
  if (W == 0) return Y;
  // The unsigned cast sends negative weights to the same branch as those of 255 and above: W = -1
  // returns X. It also keeps W and 255 - W inside the table for the mix below.
  if (static_cast<uint32_t>(W) >= 255) return X;
  return Mix255(X, Y, static_cast<uint32_t>(W));
}

void LerpIntoPixel_Portable(TColor32 X, TColor32& Y, int32_t W) noexcept {
  // A zero weight leaves Y unwritten rather than storing it back.
  if (W == 0) return;
  if (static_cast<uint32_t>(W) >= 255)
    Y = X;
  else
    Y = Mix255(X, Y, static_cast<uint32_t>(W));
}

void LerpRow_Portable(const TColor32* Src, PColor32 Dst, int Count, int32_t W) noexcept {
  for (; Count > 0; --Count, ++Src, ++Dst) LerpIntoPixel(*Src, *Dst, W);
}

TColor32 BlendPixels_Portable(TColor32 F, TColor32 B) noexcept {
  const uint32_t FA = Alpha(F);
  if (FA == 0) return B;
  if (FA == 255) return F;
  // The background counts as opaque, whatever its alpha byte says: F = $80FF0000 over B =
  // $FF0000FF gives $FF80007F. Only the FA = 0 exit can return a translucent pixel, since it hands
  // back B with its own alpha.
  return Mix255Opaque(F, B, FA);
}

void BlendIntoPixel_Portable(TColor32 F, TColor32& B) noexcept {
  const uint32_t FA = Alpha(F);
  if (FA == 0) return;
  B = FA == 255 ? F : Mix255Opaque(F, B, FA);
}

// Serves both BlendColorIntoRow and BlendColorIntoRun.
void BlendColorIntoRow_Portable(TColor32 F, PColor32 Dst, int Count) noexcept {
  for (; Count > 0; --Count, ++Dst) BlendIntoPixel(F, *Dst);
}

void BlendRow_Portable(const TColor32* Src, PColor32 Dst, int Count) noexcept {
  for (; Count > 0; --Count, ++Src, ++Dst) BlendIntoPixel(*Src, *Dst);
}

TColor32 BlendPixelsMaster_Portable(TColor32 F, TColor32 B, uint32_t M) noexcept {
  // Small products round to zero, so M = 1 with an alpha of 100 leaves the background as it is. W
  // reaches 255 only when both M and the alpha are 255, so returning F whole below still gives an
  // opaque pixel.
  const uint32_t W = ProductTable[M][Alpha(F)];
  if (W == 0) return B;
  if (W == 255) return F;
  return Mix255Opaque(F, B, W);
}

void BlendIntoPixelMaster_Portable(TColor32 F, TColor32& B, uint32_t M) noexcept {
  const uint32_t W = ProductTable[M][Alpha(F)];
  if (W == 0) return;
  B = W == 255 ? F : Mix255Opaque(F, B, W);
}

void BlendRowMaster_Portable(const TColor32* Src, PColor32 Dst, int Count, uint32_t M) noexcept {
  for (; Count > 0; --Count, ++Src, ++Dst) BlendIntoPixelMaster(*Src, *Dst, M);
}

void RegisterBlendPortable(TFunctionRegistry& R) {
  // An empty feature set: these entries ask nothing of the processor, so every id has an
  // implementation that can run anywhere.
  const TCPUFeatures None{};
  R.Add(FID_RELEASEMMXSTATE, Impl<TReleaseMmxStateProc>(&ReleaseMmxState_Portable), None, FlagPortable,
        PriorityPortable);
  R.Add(FID_MERGEPIXELS, Impl<TBlendReg>(&MergePixels_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_MERGEINTOPIXEL, Impl<TBlendMem>(&MergeIntoPixel_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_MERGEROW, Impl<TBlendLine>(&MergeRow_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_MERGECOLORINTOROW, Impl<TBlendLine1>(&MergeColorIntoRow_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_MERGEPIXELSMASTER, Impl<TBlendRegEx>(&MergePixelsMaster_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_MERGEINTOPIXELMASTER, Impl<TBlendMemEx>(&MergeIntoPixelMaster_Portable), None, FlagPortable,
        PriorityPortable);
  R.Add(FID_MERGEROWMASTER, Impl<TBlendLineEx>(&MergeRowMaster_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_LERPPIXELS, Impl<TCombineReg>(&LerpPixels_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_LERPINTOPIXEL, Impl<TCombineMem>(&LerpIntoPixel_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_LERPROW, Impl<TCombineLine>(&LerpRow_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_BLENDPIXELS, Impl<TBlendReg>(&BlendPixels_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_BLENDINTOPIXEL, Impl<TBlendMem>(&BlendIntoPixel_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_BLENDCOLORINTOROW, Impl<TBlendLine1>(&BlendColorIntoRow_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_BLENDROW, Impl<TBlendLine>(&BlendRow_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_BLENDPIXELSMASTER, Impl<TBlendRegEx>(&BlendPixelsMaster_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_BLENDINTOPIXELMASTER, Impl<TBlendMemEx>(&BlendIntoPixelMaster_Portable), None, FlagPortable,
        PriorityPortable);
  R.Add(FID_BLENDROWMASTER, Impl<TBlendLineEx>(&BlendRowMaster_Portable), None, FlagPortable, PriorityPortable);
  R.Add(FID_BLENDCOLORINTORUN, Impl<TBlendLine1>(&BlendColorIntoRow_Portable), None, FlagPortable, PriorityPortable);
}

// Tables

void BuildProductAndRatioTables() {
  GProductTable = std::make_unique<TByteTableRow[]>(256);  // zero-filled: row 0 and column 0
  GRatioTable = std::make_unique<TByteTableRow[]>(256);
  // I * J / 255 never falls on a tie; 255 * J / I does ([2][1] = 127.5 gives 128, [6][1] =
  // 42.5 gives 42), and lrint keeps the processor's ties-to-even rounding.
  const long double C = 1.0L / 255.0L;
  // Both loops start at 1, which leaves row 0 and column 0 at zero and keeps I, the divisor of the
  // ratio, from being zero.
  for (int J = 1; J <= 255; ++J)
    for (int I = 1; I <= 255; ++I) {
      GProductTable[I][J] = static_cast<uint8_t>(std::lrint(static_cast<long double>(I) * J * C));
      // Without the I <= J case the quotient would outgrow a byte: I = 100, J = 200 would give
      // 510.
      GRatioTable[I][J] = I <= J ? 255 : static_cast<uint8_t>(std::lrint(255.0L * J / I));
    }
  // The public pointers are set only once both tables are completely filled.
  ProductTable = GProductTable.get();
  RatioTable = GRatioTable.get();
}

void BuildAlphaWordTable() {
  AlphaWordBlock = std::malloc(AlphaWordBlockSize);
  if (AlphaWordBlock == nullptr) throw std::bad_alloc();
  const uintptr_t Block = reinterpret_cast<uintptr_t>(AlphaWordBlock);
  // Rounds down to a multiple of 16, then steps up if that fell before the block: $1008 becomes
  // $1000, then $1010. At most 15 bytes are skipped, and AlphaWordBlockSize leaves far more than
  // that beyond the 4096 bytes of entries. AlphaWordBlock keeps the unrounded address because free
  // needs it.
  uintptr_t Table = Block & ~uintptr_t{15};
  if (Table < Block) Table += 16;
  auto* Entries = reinterpret_cast<TAlphaWordEntry*>(Table);
  for (uint16_t I = 0; I < 256; ++I)
    for (uint16_t& Lane : Entries[I].Lanes) Lane = I;
  AlphaWordTable = Entries;
  // Entry 128 holds 128 in every lane, which is the rounding bias of the SIMD kernel, so no
  // separate constant is needed.
  AlphaBias = Entries + 128;
}

}  // namespace

TFunctionRegistry& BlendRegistry() {
  static const char* const Name = "Pix32_Blend bindings";
  // Looked up by name rather than cached, so that a registry freed at shut-down is never used.
  if (TFunctionRegistry* Existing = FindRegistry(Name)) return *Existing;
  // Each call below ties a function id to the address of its variable, so a rebind can store the
  // chosen implementation there.
  TFunctionRegistry& R = *CreateRegistry(Name);
  R.RegisterBinding(FID_RELEASEMMXSTATE, &ReleaseMmxState);
  R.RegisterBinding(FID_MERGEPIXELS, &MergePixels);
  R.RegisterBinding(FID_MERGEINTOPIXEL, &MergeIntoPixel);
  R.RegisterBinding(FID_MERGEROW, &MergeRow);
  // FID_MERGECOLORINTOROW has implementations but no variable.
  R.RegisterBinding(FID_MERGEPIXELSMASTER, &MergePixelsMaster);
  R.RegisterBinding(FID_MERGEINTOPIXELMASTER, &MergeIntoPixelMaster);
  R.RegisterBinding(FID_MERGEROWMASTER, &MergeRowMaster);
  R.RegisterBinding(FID_LERPPIXELS, &LerpPixels);
  R.RegisterBinding(FID_LERPINTOPIXEL, &LerpIntoPixel);
  R.RegisterBinding(FID_LERPROW, &LerpRow);
  R.RegisterBinding(FID_BLENDPIXELS, &BlendPixels);
  R.RegisterBinding(FID_BLENDINTOPIXEL, &BlendIntoPixel);
  R.RegisterBinding(FID_BLENDCOLORINTOROW, &BlendColorIntoRow);
  R.RegisterBinding(FID_BLENDROW, &BlendRow);
  R.RegisterBinding(FID_BLENDPIXELSMASTER, &BlendPixelsMaster);
  R.RegisterBinding(FID_BLENDINTOPIXELMASTER, &BlendIntoPixelMaster);
  R.RegisterBinding(FID_BLENDROWMASTER, &BlendRowMaster);
  R.RegisterBinding(FID_BLENDCOLORINTORUN, &BlendColorIntoRun);
  return R;
}

#if PIX32_X86_SIMD
// Start-up runs this before Pix32_Blend_Initialization, so these entries are already registered
// when that function binds the variables. Nothing is bound here.
void Pix32_BlendMMX_Initialization() { RegisterBlendMMX(BlendRegistry()); }
#endif
#if PIX32_X86_SIMD || PIX32_NEON
void Pix32_BlendSSE2_Initialization() { RegisterBlendSSE2(BlendRegistry()); }
#endif

void Pix32_Blend_Initialization() {
  TFunctionRegistry& R = BlendRegistry();
  RegisterBlendPortable(R);
  // Binding waits until the portable entries have joined those added by the earlier units, so the
  // choice is made among all of them. The portable functions read ProductTable, still null at this
  // point, so no primitive may be called before the next line has run.
  R.RebindAll();
  BuildProductAndRatioTables();
  const TCPUFeatures Features = ProcessorFeatures();
  MmxInUse = Features.Contains(ciMMX);
  // The set difference is empty when the processor has every feature in Sse2FormFeatures. With
  // neither that nor MMX, the alpha words are not built and their pointers stay null.
  if (Features.Contains(ciMMX) || (Sse2FormFeatures - Features).IsEmpty()) BuildAlphaWordTable();
}

void Pix32_Blend_Finalization() {
  // When the alpha words were never built this pointer is null, and free then does nothing.
  std::free(AlphaWordBlock);
  AlphaWordBlock = nullptr;
  AlphaWordTable = nullptr;
  AlphaBias = nullptr;
  MmxInUse = false;
  // The views are cleared before their owners release the memory, so they never point at freed
  // tables. A later start-up builds everything again.
  ProductTable = nullptr;
  RatioTable = nullptr;
  GProductTable.reset();
  GRatioTable.reset();
}

}  // namespace pix32
