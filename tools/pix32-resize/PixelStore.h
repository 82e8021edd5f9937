// Pixel memory that a batch's worker keeps from one file to the next. A picture's pixels are
// tens of megabytes; taken anew for each file they are page-faulted in anew each time, which
// for a large photo costs as long as its decode. A bitmap put on a store (UseStore) takes its
// surface from it and gives it back when it is resized or freed, for the next bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pix32 {
class TCustomBitmap32;
}

namespace pix32tool {

// Holds at most one block between its bitmaps; one thread at a time.
//
// The rule for keeping: the block held serves any picture that fits in it, and grows for a
// larger one (the system moves a large block's pages rather than copying them, so what was
// paged in stays paged in). A block more than four times larger than a picture
// needs is given up after eight such pictures in a row, for one of the size needed: a
// 2^28-pixel picture's block does not stay for a batch of thumbnails after it, while
// pictures of mixed sizes (a JPEG decoded at an eighth, then one at a half) share one.
class TPixelStore {
 public:
  TPixelStore() = default;
  ~TPixelStore();
  TPixelStore(const TPixelStore&) = delete;
  TPixelStore& operator=(const TPixelStore&) = delete;

  // Count pixels, every one 0, or nullptr when memory runs out; Capacity receives the
  // block's size in pixels, to be given back with it.
  uint32_t* Take(size_t Count, size_t& Capacity);
  // Block back into the store, which holds it in place of the one it held (freed).
  void Give(uint32_t* Block, size_t Capacity);
  // The size in pixels of the block held, 0 when none is.
  size_t Held() const { return FCapacity; }

 private:
  static constexpr int SmallRunLimit = 8;
  uint32_t* FBlock = nullptr;
  size_t FCapacity = 0;
  int FSmallRun = 0;  // pictures in a row that needed less than a quarter of the block
};

// Puts Bitmap, empty, on a surface from Store, which must outlive the bitmap's surface (its
// next resize or its end). Its pixels are 0 after each resize, as on the platform backend.
void UseStore(pix32::TCustomBitmap32& Bitmap, TPixelStore& Store);

}  // namespace pix32tool
