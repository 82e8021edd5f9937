// The SSE2 fill; the only low-level file with SSE2 intrinsics.
#include "Pix32_Sse2Intrinsics.h"

#include "Pix32_LowLevel.h"
#include "Pix32_PixelForms.h"

namespace pix32 {
namespace PIX32_ISA_NS {
namespace {

// Runs of at least this many blocks (8 MiB) cannot stay in a core's cache anyway: they are
// stored past the cache, which saves reading each line before it is overwritten.
constexpr int32_t StreamingBlocks = (8 << 20) / 16;

// Single words up to a 16-byte boundary, aligned 16-byte blocks, and the last 0 to 3 words
// by string store (see SplitSse2Fill). Short runs are not worth the set-up.
void Fill32_SSE2(uint32_t* Dest, int32_t Count, uint32_t Value) noexcept {
  const TFillSplit S = SplitSse2Fill(reinterpret_cast<uintptr_t>(Dest), Count);
  if (!S.Vector) {
    Fill32_StringStore(Dest, S.Tail, Value);
    return;
  }
  for (int32_t I = 0; I < S.Head; ++I) *Dest++ = Value;
  const __m128i Quad = _mm_set1_epi32(static_cast<int>(Value));
  __m128i* P = reinterpret_cast<__m128i*>(Dest);
  int32_t Blocks = S.Blocks;
  if (Blocks >= StreamingBlocks) {
    for (; Blocks >= 4; Blocks -= 4, P += 4) {
      _mm_stream_si128(P, Quad);
      _mm_stream_si128(P + 1, Quad);
      _mm_stream_si128(P + 2, Quad);
      _mm_stream_si128(P + 3, Quad);
    }
    for (; Blocks > 0; --Blocks) _mm_stream_si128(P++, Quad);
    _mm_sfence();  // streamed stores are ordered before anything stored after the fill
  } else {
    for (; Blocks >= 8; Blocks -= 8, P += 8) {
      _mm_store_si128(P, Quad);
      _mm_store_si128(P + 1, Quad);
      _mm_store_si128(P + 2, Quad);
      _mm_store_si128(P + 3, Quad);
      _mm_store_si128(P + 4, Quad);
      _mm_store_si128(P + 5, Quad);
      _mm_store_si128(P + 6, Quad);
      _mm_store_si128(P + 7, Quad);
    }
    for (; Blocks > 0; --Blocks) _mm_store_si128(P++, Quad);
  }
  Fill32_StringStore(reinterpret_cast<uint32_t*>(P), S.Tail, Value);
}

}  // namespace
}  // namespace PIX32_ISA_NS

void RegisterLowLevelSSE2(TFunctionRegistry& Registry) {
  using namespace PIX32_ISA_NS;
  Registry.Add(FID_FILLLONGWORD, Impl<TFill32Proc>(&Fill32_SSE2), Sse2FormFeatures, 0, PriorityPortable);
}

}  // namespace pix32
