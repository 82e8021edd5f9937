// The alpha class of a run of pixels: which values their alpha bytes hold, found at streaming
// speed, and a guess of that class which checks of the pixels disprove. The kernel resample
// chooses its straight-alpha arithmetic by them. Internal: not installed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Pix32_Types.h"

namespace pix32 {

// What the alpha bytes of some pixels hold: 255 only, 0 and 255 only (or 0 only), or some
// other value too.
enum TAlphaKind : uint8_t { akOpaque, akBinary, akPartial };
TAlphaKind AlphaKind(const TColor32* Pixels, size_t Count);
// The same on Parts threads at once (ForEachPart): each takes the next piece of
// AlphaKindPiece pixels until none is left or some part has found a partial alpha.
inline constexpr size_t AlphaKindPiece = size_t(1) << 16;
TAlphaKind AlphaKind(const TColor32* Pixels, size_t Count, int32_t Parts);
// Whether every alpha byte of the pixels is 255, stopping within a block of 256 pixels of the
// first that is not.
bool AllOpaque(const TColor32* Pixels, size_t Count);

// A guess that some pixels are of class akOpaque or akBinary, disproved by the first Check
// that finds a pixel outside it. Checks may run on several threads at once; once the guess is
// wrong they return at once.
class TAlphaGuess {
 public:
  explicit TAlphaGuess(TAlphaKind Kind) : FKind(Kind) {}
  bool Wrong() const { return FWrong.load(std::memory_order_relaxed); }
  void Check(const TColor32* Pixels, size_t Count) {
    if (Wrong()) return;
    if (FKind == akOpaque ? !AllOpaque(Pixels, Count) : AlphaKind(Pixels, Count) == akPartial)
      FWrong.store(true, std::memory_order_relaxed);
  }

 private:
  TAlphaKind FKind;
  std::atomic<bool> FWrong{false};
};

}  // namespace pix32
