// A run of 32-bit words placed at a chosen byte offset past a 64-byte boundary, with canary
// bytes on both sides, for checking that row primitives write exactly their words.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace pix32::test {

class TGuardedRow {
 public:
  static constexpr int GuardBytes = 64;

  // Count words starting ByteOffset (0 .. 63, any value, also off a 4-byte boundary)
  // bytes past a 64-byte boundary.
  TGuardedRow(int Count, int ByteOffset, uint8_t Canary = 0xA5)
      : FCount(Count),
        FOffset(GuardBytes + ByteOffset),
        FCanary(Canary),
        FSize(static_cast<size_t>(FOffset) + 4 * static_cast<size_t>(Count < 0 ? 0 : Count) + GuardBytes),
        FBytes(static_cast<uint8_t*>(::operator new(FSize, std::align_val_t(64)))) {
    std::memset(FBytes, Canary, FSize);
  }
  ~TGuardedRow() { ::operator delete(FBytes, std::align_val_t(64)); }
  TGuardedRow(const TGuardedRow&) = delete;
  TGuardedRow& operator=(const TGuardedRow&) = delete;

  uint32_t* Row() const { return reinterpret_cast<uint32_t*>(FBytes + FOffset); }
  int Count() const { return FCount; }
  // Word I of the row, read bytewise (the row need not be aligned).
  uint32_t Word(int I) const {
    uint32_t W;
    std::memcpy(&W, FBytes + FOffset + 4 * I, 4);
    return W;
  }
  void SetWord(int I, uint32_t W) { std::memcpy(FBytes + FOffset + 4 * I, &W, 4); }
  // Every byte outside the row still holds the canary.
  bool CanariesIntact() const {
    const size_t End = static_cast<size_t>(FOffset) + 4 * static_cast<size_t>(FCount < 0 ? 0 : FCount);
    for (size_t I = 0; I < FSize; ++I)
      if ((I < static_cast<size_t>(FOffset) || I >= End) && FBytes[I] != FCanary) return false;
    return true;
  }

 private:
  int FCount;
  int FOffset;
  uint8_t FCanary;
  size_t FSize;
  uint8_t* FBytes;
};

}  // namespace pix32::test
