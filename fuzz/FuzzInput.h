// Shared pieces of the fuzz targets: a reader that takes typed values off the front of the
// input (0 once the input is used up, so every input is valid), and a check that stops the
// run loudly, also in builds without assertions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pix32fuzz {

// Largest input any target looks at; longer inputs are ignored whole.
inline constexpr size_t MaxInputBytes = size_t{1} << 20;
// The decoder's pixel limit inside the fuzzers: 2^22 pixels (16 MiB at 32 bits) keeps
// every run small while the size checks above it are still reached.
inline constexpr uint64_t FuzzBmpPixelLimit = uint64_t{1} << 22;

class TFuzzInput {
 public:
  TFuzzInput(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  uint16_t Word() { return uint16_t(Byte() | (Byte() << 8)); }
  uint32_t Long() { return uint32_t(Word()) | (uint32_t(Word()) << 16); }
  // A value in [0, Count).
  uint32_t Below(uint32_t Count) { return Count == 0 ? 0 : Byte() % Count; }
  bool Flag() { return Byte() & 1; }
  const uint8_t* Rest() const { return FData + FPos; }
  size_t RestSize() const { return FSize - FPos; }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

[[noreturn]] inline void Fail(const char* What, const char* File, int Line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", File, Line, What);
  std::abort();
}

}  // namespace pix32fuzz

#define PIX32_FUZZ_CHECK(Cond) ((Cond) ? (void)0 : ::pix32fuzz::Fail(#Cond, __FILE__, __LINE__))
