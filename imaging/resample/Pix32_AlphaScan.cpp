#include "Pix32_AlphaScan.h"

#include <algorithm>
#include <atomic>

#include "Pix32_Bands.h"

namespace pix32 {

// Blocks of a fixed length are tested without a branch per pixel, in operations that the
// compiler turns into whole vectors, so rows are read at streaming speed; the scan still stops
// within one block of the first partial alpha. Alpha a is partial exactly when a + 1 (mod 256)
// is at least 2, that is, when P + 2^24 (mod 2^32) has a bit of $FE000000; that mask commutes
// with the or over the block. The and of all pixels has alpha 255 when every alpha is.
TAlphaKind AlphaKind(const TColor32* Pixels, size_t Count) {
  constexpr size_t Block = 256;
  constexpr uint32_t One = 0x01000000u, Partial = 0xFE000000u;
  uint32_t All = 0xFFFFFFFFu;
  size_t I = 0;
  for (; I + Block <= Count; I += Block) {
    uint32_t Any = 0;
    for (size_t K = 0; K < Block; ++K) {
      Any |= Pixels[I + K] + One;
      All &= Pixels[I + K];
    }
    if ((Any & Partial) != 0) return akPartial;
  }
  uint32_t Any = 0;
  for (; I < Count; ++I) {
    Any |= Pixels[I] + One;
    All &= Pixels[I];
  }
  if ((Any & Partial) != 0) return akPartial;
  return All >> 24 == 0xFF ? akOpaque : akBinary;
}

TAlphaKind AlphaKind(const TColor32* Pixels, size_t Count, int32_t Parts) {
  const size_t Pieces = (Count + AlphaKindPiece - 1) / AlphaKindPiece;
  if (Parts <= 1 || Pieces <= 1) return AlphaKind(Pixels, Count);
  std::atomic<bool> Partial{false}, Transparent{false};
  std::atomic<size_t> Next{0};
  ForEachPart(static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(Parts), Pieces)), [&](int32_t) {
    for (size_t P;
         !Partial.load(std::memory_order_relaxed) && (P = Next.fetch_add(1, std::memory_order_relaxed)) < Pieces;) {
      const size_t From = P * AlphaKindPiece;
      const TAlphaKind Kind = AlphaKind(Pixels + From, std::min(AlphaKindPiece, Count - From));
      if (Kind == akPartial) Partial.store(true, std::memory_order_relaxed);
      if (Kind == akBinary) Transparent.store(true, std::memory_order_relaxed);
    }
  });
  return Partial.load() ? akPartial : Transparent.load() ? akBinary : akOpaque;
}

bool AllOpaque(const TColor32* Pixels, size_t Count) {
  constexpr size_t Block = 256;
  size_t I = 0;
  for (; I + Block <= Count; I += Block) {
    uint32_t All = 0xFFFFFFFFu;
    for (size_t K = 0; K < Block; ++K) All &= Pixels[I + K];
    if (All < 0xFF000000u) return false;
  }
  uint32_t All = 0xFFFFFFFFu;
  for (; I < Count; ++I) All &= Pixels[I];
  return All >= 0xFF000000u;
}

}  // namespace pix32
