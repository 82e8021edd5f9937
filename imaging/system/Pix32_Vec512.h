// The 512-bit registers as the width-generic kernels see them: the operations of TVec256
// (Pix32_Vec256.h, which says what each one does) on AVX-512F and BW, with the masks of
// AVX-512 where the 256-bit form compares into a register. The intrinsics and the namespace
// come from Pix32_Avx512Intrinsics.h, the processor's own or SIMDe's portable forms.
#pragma once

#include <cstdint>

#include "Pix32_Avx512Intrinsics.h"
#include "Pix32_Types.h"

namespace pix32::PIX32_ISA_NS {
namespace {

// Holds no state: every operation is static. The unpacks, packs and byte shuffle work inside each
// 128-bit lane, so their results come out in lane order, which StoreLanes, PixelOrder and
// StoreLowHalves turn back into a sequence.
struct TVec512 {
  using TReg = __m512i;
  using TFloat = __m512;
  static constexpr int32_t Pixels = 16;
  static constexpr int32_t Lanes = 4;

  static TReg Zero() { return _mm512_setzero_si512(); }
  static TReg Set1(int32_t V) { return _mm512_set1_epi32(V); }
  static TReg Set1Words(int16_t V) { return _mm512_set1_epi16(V); }
  static TReg EveryLane(int32_t A, int32_t B, int32_t C, int32_t D) {
    return _mm512_broadcast_i32x4(_mm_setr_epi32(A, B, C, D));
  }
  static TReg Load(const void* P) { return _mm512_loadu_si512(P); }
  static void Store(void* P, TReg V) { _mm512_storeu_si512(P, V); }
  // P must be 64-byte aligned, unlike for Load and Store. The store is weakly ordered, so a store
  // fence has to follow before another thread may rely on the data.
  static void Stream(void* P, TReg V) { _mm512_stream_si512(static_cast<__m512i*>(P), V); }

  // Reads eight pixels, half of Pixels, and widens each channel byte to a 16-bit word. With
  // ClearTransparent a pixel whose alpha is 0 is zeroed first: 0x00FFFFFF gives four zero words,
  // while 0x01FFFFFF is kept.
  template <bool ClearTransparent>
  static TReg PixelWords(const TColor32* P) {
    __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
    if (ClearTransparent)
      V = _mm256_maskz_mov_epi32(_mm256_test_epi32_mask(V, _mm256_set1_epi32(int32_t(0xFF000000))), V);
    return _mm512_cvtepu8_epi16(V);
  }

  static TReg And(TReg A, TReg B) { return _mm512_and_si512(A, B); }
  static TReg Add32(TReg A, TReg B) { return _mm512_add_epi32(A, B); }
  static TReg Sub32(TReg A, TReg B) { return _mm512_sub_epi32(A, B); }
  static TReg Add16(TReg A, TReg B) { return _mm512_add_epi16(A, B); }
  static TReg Sub16(TReg A, TReg B) { return _mm512_sub_epi16(A, B); }
  static TReg Min32(TReg A, TReg B) { return _mm512_min_epi32(A, B); }
  static TReg Max32(TReg A, TReg B) { return _mm512_max_epi32(A, B); }
  static TReg MulLo32(TReg A, TReg B) { return _mm512_mullo_epi32(A, B); }
  static TReg MulLo16(TReg A, TReg B) { return _mm512_mullo_epi16(A, B); }
  static TReg MulHi16(TReg A, TReg B) { return _mm512_mulhi_epi16(A, B); }
  static TReg MulAdd16(TReg A, TReg B) { return _mm512_madd_epi16(A, B); }
  // U holds unsigned bytes, S signed ones. Each sum of two products saturates: 255 * 127 twice is
  // 64770 and comes out as 32767.
  static TReg MulAddBytes(TReg U, TReg S) { return _mm512_maddubs_epi16(U, S); }
  template <int N>
  static TReg Srli32(TReg V) {
    return _mm512_srli_epi32(V, N);
  }
  template <int N>
  static TReg Srai32(TReg V) {
    return _mm512_srai_epi32(V, N);
  }
  template <int N>
  static TReg Slli32(TReg V) {
    return _mm512_slli_epi32(V, N);
  }
  template <int N>
  static TReg Srli16(TReg V) {
    return _mm512_srli_epi16(V, N);
  }
  template <int N>
  static TReg Slli16(TReg V) {
    return _mm512_slli_epi16(V, N);
  }

  static TReg UnpackLo8(TReg A, TReg B) { return _mm512_unpacklo_epi8(A, B); }
  static TReg UnpackHi8(TReg A, TReg B) { return _mm512_unpackhi_epi8(A, B); }
  static TReg UnpackLo16(TReg A, TReg B) { return _mm512_unpacklo_epi16(A, B); }
  static TReg UnpackHi16(TReg A, TReg B) { return _mm512_unpackhi_epi16(A, B); }
  static TReg UnpackLo32(TReg A, TReg B) { return _mm512_unpacklo_epi32(A, B); }
  static TReg UnpackHi32(TReg A, TReg B) { return _mm512_unpackhi_epi32(A, B); }
  static TReg UnpackLo64(TReg A, TReg B) { return _mm512_unpacklo_epi64(A, B); }
  static TReg UnpackHi64(TReg A, TReg B) { return _mm512_unpackhi_epi64(A, B); }
  static TReg PackUnsigned32(TReg A, TReg B) { return _mm512_packus_epi32(A, B); }
  static TReg PackUnsigned16(TReg A, TReg B) { return _mm512_packus_epi16(A, B); }
  static TReg ShuffleBytes(TReg V, TReg Order) { return _mm512_shuffle_epi8(V, Order); }
  static TReg BlendOddWords(TReg Even, TReg Odd) { return _mm512_mask_blend_epi16(0xAAAAAAAA, Even, Odd); }

  static TReg KeepNonZero(TReg Test, TReg V) { return _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(Test, Test), V); }
  static uint32_t Between(TReg V, int32_t Lo, int32_t Hi) {
    return _mm512_mask_cmpgt_epi32_mask(_mm512_cmpgt_epi32_mask(V, Set1(Lo)), Set1(Hi), V);
  }

  // Lane 0 of each register, then lane 1, ...: for two registers a merge of their 64-bit
  // pairs, for four a 4 x 4 transpose of the lanes.
  static void StoreLanes(int32_t* Out, TReg S0, TReg S1) {
    // Indices 0 to 7 pick from S0, 8 to 15 from S1. Low thus gives lane 0 of S0, lane 0 of S1,
    // then lane 1 of each; High does the same for lanes 2 and 3.
    const __m512i Low = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i High = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    Store(Out, _mm512_permutex2var_epi64(S0, Low, S1));
    Store(Out + 16, _mm512_permutex2var_epi64(S0, High, S1));
  }
  static void StoreLanes(int32_t* Out, TReg S0, TReg S1, TReg S2, TReg S3) {
    // 0x44 takes lanes 0 and 1 of both operands, 0xEE lanes 2 and 3. In the stores 0x88 takes
    // lanes 0 and 2, 0xDD lanes 1 and 3, so the first store holds lane 0 of S0, S1, S2 and S3.
    const __m512i T0 = _mm512_shuffle_i32x4(S0, S1, 0x44), T1 = _mm512_shuffle_i32x4(S2, S3, 0x44);
    const __m512i T2 = _mm512_shuffle_i32x4(S0, S1, 0xEE), T3 = _mm512_shuffle_i32x4(S2, S3, 0xEE);
    Store(Out, _mm512_shuffle_i32x4(T0, T1, 0x88));
    Store(Out + 16, _mm512_shuffle_i32x4(T0, T1, 0xDD));
    Store(Out + 32, _mm512_shuffle_i32x4(T2, T3, 0x88));
    Store(Out + 48, _mm512_shuffle_i32x4(T2, T3, 0xDD));
  }
  // Expects pixels 0, 4, 8, 12 in lane 0, pixels 1, 5, 9, 13 in lane 1 and so on; transposing this
  // 4 x 4 block yields pixels 0 to 15.
  static TReg PixelOrder(TReg V) {
    return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), V);
  }
  static TReg FromPairs(const __m256i* P) { return _mm512_inserti64x4(_mm512_castsi256_si512(P[0]), P[1], 1); }
  // Adds the eight 64-bit groups of each register B[0] to B[7] word by word and returns the sum of
  // B[I] as group I. Halves and Lanes fold four lanes into one, the even registers into X and the
  // odd ones into Y; the unpacks then add the two halves of each lane. Sums wrap at 16 bits.
  static TReg SumSpans(const TReg* B) {
    auto Halves = [](TReg P, TReg Q) {
      return Add16(_mm512_shuffle_i32x4(P, Q, 0x44), _mm512_shuffle_i32x4(P, Q, 0xEE));
    };
    auto Lanes = [](TReg P, TReg Q) {
      return Add16(_mm512_shuffle_i32x4(P, Q, 0x88), _mm512_shuffle_i32x4(P, Q, 0xDD));
    };
    const TReg X = Lanes(Halves(B[0], B[2]), Halves(B[4], B[6]));
    const TReg Y = Lanes(Halves(B[1], B[3]), Halves(B[5], B[7]));
    return Add16(UnpackLo64(X, Y), UnpackHi64(X, Y));
  }
  // Reads nine edges, Ends[0] to Ends[8]. Edges 0, 3, 7 give four 3s in lane 0 of Even and four 4s
  // in lane 0 of Odd, the order in which SumSpans pairs its sums. The indices stay below 8 because
  // the upper half of the cast register is undefined.
  static void SpanLengths(const int32_t* Ends, TReg& Even, TReg& Odd) {
    const __m256i L = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Ends + 1)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Ends)));
    Even = _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6),
                                    _mm512_castsi256_si512(L));
    Odd = _mm512_permutexvar_epi32(_mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7),
                                   _mm512_castsi256_si512(L));
  }
  static void StoreLowHalves(TColor32* Out, TReg V) {
    const __m512i Order = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 0, 1, 4, 5, 8, 9, 12, 13);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), _mm512_castsi512_si256(_mm512_permutexvar_epi32(Order, V)));
  }

  static TReg Permute32(TReg Index, const int32_t* Data) { return _mm512_permutexvar_epi32(Index, Load(Data)); }

  // Saturating, the same for the values that fit.
  static void StoreWords(int16_t* P, TReg V) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), _mm512_cvtsepi32_epi16(V));
  }
  // Makes the low word S + K and the high word S + K + 1: S = 3 with K = 2 gives 0x00060005. The
  // low sum must not carry into the high word.
  template <int K>
  static TReg WordPairIndex(TReg S) {
    return Add32(Add32(Slli32<16>(S), S), Set1(K * 0x10001 + 0x10000));
  }
  static TReg WordPairs(TReg Index, const int16_t* Data) {
    const __m256i Words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data));
    // The upper half is zero, so word indices 16 to 31 yield 0: a pair starting at the last entry,
    // 15, gets 0 as its second word.
    return _mm512_permutexvar_epi16(Index, _mm512_inserti64x4(_mm512_setzero_si512(), Words, 0));
  }

  static TFloat Set1Float(float V) { return _mm512_set1_ps(V); }
  static TFloat ToFloat(TReg V) { return _mm512_cvtepi32_ps(V); }
  // Rounds towards zero, -1.7 to -1; a NaN or a value beyond 32 bits gives INT32_MIN.
  static TReg Truncated(TFloat V) { return _mm512_cvttps_epi32(V); }
  static TFloat Add(TFloat A, TFloat B) { return _mm512_add_ps(A, B); }
  static TFloat Mul(TFloat A, TFloat B) { return _mm512_mul_ps(A, B); }
  static TFloat Div(TFloat A, TFloat B) { return _mm512_div_ps(A, B); }
  static TFloat Sub(TFloat A, TFloat B) { return _mm512_sub_ps(A, B); }
  // rcp14: relative error below 2^-14, closer than the 256-bit estimate.
  static TFloat ReciprocalEstimate(TFloat V) { return _mm512_rcp14_ps(V); }
};

}  // namespace
}  // namespace pix32::PIX32_ISA_NS
