/*
 * Holds a bitmap's pixels in one malloc block, with FBits as the only record of it from
 * AllocateSurface to ReleaseSurface.
 */
#include "Pix32_Backends_Generic.h"

#include <climits>
#include <cstdlib>

#include "Pix32_LowLevel.h"
#include "graphics/SysUtils.h"

namespace pix32 {

// Released here because a base class destructor can no longer reach this class's override.
TMemoryBackend::~TMemoryBackend() { ReleaseSurface(); }

TCustomBackendClass TMemoryBackend::ClassRef() { return BackendClassOf<TMemoryBackend>("TMemoryBackend"); }

void TMemoryBackend::AllocateSurface(int32_t NewWidth, int32_t NewHeight, bool ClearBuffer) {
  // Pixel indices and word counts are 32-bit signed throughout the library.
  const int64_t Count = int64_t(NewWidth) * int64_t(NewHeight);
  // The 64-bit product keeps 65536 x 65536 at 4294967296, which is refused, where 32 bits would
  // wrap to 0.
  if (Count > INT32_MAX) throw vcl::EOutOfMemory(vcl::msg::SOutOfMemory);
  void* Block = std::malloc(size_t(Count) * sizeof(TColor32));
  if (Block == nullptr) throw vcl::EOutOfMemory(vcl::msg::SOutOfMemory);
  FBits = static_cast<PColor32Array>(Block);
  if (ClearBuffer) Fill32(FBits, int32_t(Count), 0xFF000000u);
}

void TMemoryBackend::ReleaseSurface() {
  if (FBits != nullptr) {
    std::free(FBits);
    FBits = nullptr;
  }
}

}  // namespace pix32
