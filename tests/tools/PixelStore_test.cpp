// The pixel memory a batch's thread keeps from file to file: which block a picture gets,
// that it comes zeroed, and when a block larger than the pictures need is given up.
#include <gtest/gtest.h>

#include <cstring>

#include "Pix32_Bitmap.h"
#include "PixelStore.h"

namespace {

using pix32tool::TPixelStore;

bool AllZero(const uint32_t* P, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    if (P[I] != 0) return false;
  return true;
}

TEST(PixelStore, AHeldBlockServesWhatFitsZeroedAndGrowsForMore) {
  TPixelStore Store;
  size_t Capacity = 0;
  uint32_t* First = Store.Take(1000, Capacity);
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(Capacity, 1000u);
  EXPECT_TRUE(AllZero(First, 1000));
  std::memset(First, 0xAB, 1000 * 4);
  Store.Give(First, Capacity);
  EXPECT_EQ(Store.Held(), 1000u);

  uint32_t* Smaller = Store.Take(600, Capacity);
  EXPECT_EQ(Smaller, First);
  EXPECT_EQ(Capacity, 1000u);
  EXPECT_EQ(Store.Held(), 0u);  // it is out
  EXPECT_TRUE(AllZero(Smaller, 600));
  std::memset(Smaller, 0xCD, 1000 * 4);
  Store.Give(Smaller, Capacity);

  uint32_t* Larger = Store.Take(5000, Capacity);
  ASSERT_NE(Larger, nullptr);
  EXPECT_EQ(Capacity, 5000u);
  EXPECT_TRUE(AllZero(Larger, 5000));
  Store.Give(Larger, Capacity);
  EXPECT_EQ(Store.Held(), 5000u);
}

// A block more than four times what the pictures need goes after eight of them in a row;
// one picture that needs a quarter or more starts the count again.
TEST(PixelStore, ABlockFarLargerThanTheRunOfPicturesIsGivenUp) {
  TPixelStore Store;
  size_t Capacity = 0;
  const auto Use = [&](size_t Count) {
    uint32_t* Block = Store.Take(Count, Capacity);
    ASSERT_NE(Block, nullptr);
    EXPECT_TRUE(AllZero(Block, Count));
    Store.Give(Block, Capacity);
  };
  Use(100000);
  for (int I = 0; I < 7; ++I) Use(1000);
  EXPECT_EQ(Store.Held(), 100000u) << "seven small pictures keep it";
  Use(30000);  // a quarter or more: the run starts again
  for (int I = 0; I < 7; ++I) Use(1000);
  EXPECT_EQ(Store.Held(), 100000u);
  Use(1000);
  EXPECT_EQ(Store.Held(), 1000u) << "the eighth in a row gives it up";
}

// A bitmap on a store: every size it takes is zeroed, as on the platform backend, in the
// store's block while it fits; the block goes back to the store when the bitmap ends.
TEST(PixelStore, ABitmapTakesItsSurfaceFromTheStoreAndGivesItBack) {
  TPixelStore Store;
  const pix32::PColor32Array Kept = [&] {
    pix32::TBitmap32 B;
    pix32tool::UseStore(B, Store);
    B.SetSize(40, 30);
    EXPECT_TRUE(AllZero(B.Bits(), 40 * 30));
    const pix32::PColor32Array Bits = B.Bits();
    B.Clear(0xFF123456u);
    B.SetSize(30, 20);
    EXPECT_EQ(B.Bits(), Bits);
    EXPECT_TRUE(AllZero(B.Bits(), 30 * 20));
    B.Clear(0xFF654321u);
    return Bits;
  }();
  EXPECT_EQ(Store.Held(), 40u * 30u);
  pix32::TBitmap32 Next;
  pix32tool::UseStore(Next, Store);
  Next.SetSize(20, 20);
  EXPECT_EQ(Next.Bits(), Kept);
  EXPECT_TRUE(AllZero(Next.Bits(), 20 * 20));
}

}  // namespace
