#include "PixelStore.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "Pix32_Bitmap.h"
#include "graphics/SysUtils.h"

namespace pix32tool {

TPixelStore::~TPixelStore() { std::free(FBlock); }

uint32_t* TPixelStore::Take(size_t Count, size_t& Capacity) {
  FSmallRun = Count < FCapacity / 4 ? FSmallRun + 1 : 0;
  if (FSmallRun >= SmallRunLimit) {
    std::free(FBlock);
    FBlock = nullptr;
    FCapacity = 0;
    FSmallRun = 0;
  }
  uint32_t* Block = std::exchange(FBlock, nullptr);
  Capacity = std::exchange(FCapacity, 0);
  if (Block == nullptr) {
    // A new block comes zeroed from the system: its pages are touched only as they are
    // written.
    Block = static_cast<uint32_t*>(std::calloc(Count, sizeof(uint32_t)));
    Capacity = Block ? Count : 0;
    return Block;
  }
  if (Count > Capacity) {
    // Grown in place of a new block: a large block's pages move as they are, so only the
    // part added is new memory (the old content is of no use, but moving it costs nothing).
    auto* Grown = static_cast<uint32_t*>(std::realloc(Block, Count * sizeof(uint32_t)));
    if (Grown == nullptr) {
      std::free(Block);
      Capacity = 0;
      return nullptr;
    }
    Block = Grown;
    Capacity = Count;
  }
  std::memset(Block, 0, Count * sizeof(uint32_t));
  return Block;
}

void TPixelStore::Give(uint32_t* Block, size_t Capacity) {
  std::free(FBlock);
  FBlock = Block;
  FCapacity = Block ? Capacity : 0;
}

namespace {

// A surface in a store's block; without a store (a copy made by class), in a block of its own.
class TStoreBackend : public pix32::TCustomBackend {
 public:
  TStoreBackend() = default;
  explicit TStoreBackend(TPixelStore* Store) : FStore(Store) {}
  ~TStoreBackend() override { ReleaseSurface(); }
  const char* ClassName() const override { return "TStoreBackend"; }
  static pix32::TCustomBackendClass ClassRef() { return pix32::BackendClassOf<TStoreBackend>("TStoreBackend"); }
  pix32::TCustomBackendClass ClassType() const override { return ClassRef(); }

 protected:
  void AllocateSurface(int32_t NewWidth, int32_t NewHeight, bool) override {
    // Pixel indices and word counts are 32-bit signed throughout the library.
    const int64_t Count = int64_t(NewWidth) * int64_t(NewHeight);
    if (Count > INT32_MAX) throw vcl::EOutOfMemory(vcl::msg::SOutOfMemory);
    uint32_t* Block = nullptr;
    if (FStore != nullptr) {
      Block = FStore->Take(size_t(Count), FCapacity);
    } else {
      Block = static_cast<uint32_t*>(std::calloc(size_t(Count), sizeof(uint32_t)));
      FCapacity = size_t(Count);
    }
    if (Block == nullptr) throw vcl::EOutOfMemory(vcl::msg::SOutOfMemory);
    FBits = reinterpret_cast<pix32::PColor32Array>(Block);
  }
  void ReleaseSurface() override {
    if (FBits == nullptr) return;
    auto* Block = reinterpret_cast<uint32_t*>(FBits);
    FBits = nullptr;
    if (FStore != nullptr)
      FStore->Give(Block, FCapacity);
    else
      std::free(Block);
    FCapacity = 0;
  }

 private:
  TPixelStore* FStore = nullptr;
  size_t FCapacity = 0;
};

}  // namespace

void UseStore(pix32::TCustomBitmap32& Bitmap, TPixelStore& Store) {
  Bitmap.SetBackend(pix32::CreateObject<TStoreBackend>(&Store));
}

}  // namespace pix32tool
