// The memory backend: a bitmap's surface in plain process memory.
#pragma once

#include "Pix32_Config.h"

#include "Pix32_Bitmap.h"

namespace PIX32_API pix32 {

// Pixels in a block of the memory manager; a new surface is cleared to opaque black.
// This is the platform backend of TCustomBitmap32. It offers none of the backend interfaces.
class TMemoryBackend : public TCustomBackend {
 public:
  TMemoryBackend() = default;
  ~TMemoryBackend() override;
  const char* ClassName() const override { return "TMemoryBackend"; }
  static TCustomBackendClass ClassRef();
  TCustomBackendClass ClassType() const override { return ClassRef(); }

 protected:
  // Raises the platform's out-of-memory error when the block cannot be had, including
  // sizes whose pixel count does not fit the 32-bit counts of the pixel routines.
  void AllocateSurface(int32_t NewWidth, int32_t NewHeight, bool ClearBuffer) override;
  void ReleaseSurface() override;
};

}  // namespace pix32
