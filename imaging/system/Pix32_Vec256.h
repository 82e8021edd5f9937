// The 256-bit registers as the width-generic kernels see them (TVec256; TVec512 in
// Pix32_Vec512.h is the same set of operations at twice the width). A kernel written against
// these names is compiled once per width and gives the same bytes at both: each operation is
// one instruction, or a few where the widths differ in how they cross the 128-bit lanes.
// In-house rather than Highway: its Debian version (1.0.3) has no two-vector unsigned pack,
// and joining two one-vector demotes costs the row mix half as many instructions again.
// The including file provides the intrinsics (immintrin.h, or SIMDe's forms of them) and the
// flags, and names its instruction set's namespace (PIX32_ISA_NS).
#pragma once

#include <cstdint>

#include "Pix32_Types.h"

#ifndef PIX32_ISA_NS
#error "Pix32_Vec256.h belongs to an instruction-set file, which defines PIX32_ISA_NS"
#endif

namespace pix32::PIX32_ISA_NS {
namespace {

struct TVec256 {
  using TReg = __m256i;
  using TFloat = __m256;
  // 32-bit lanes (pixels, or the sums of one channel) and 128-bit lanes of one register. The
  // unpacks, packs and byte shuffles work within each 128-bit lane, as at every width.
  static constexpr int32_t Pixels = 8;
  static constexpr int32_t Lanes = 2;

  static TReg Zero() { return _mm256_setzero_si256(); }
  static TReg Set1(int32_t V) { return _mm256_set1_epi32(V); }
  static TReg Set1Words(int16_t V) { return _mm256_set1_epi16(V); }
  // The 32-bit lanes A, B, C, D in every 128-bit lane (a constant the compiler folds).
  static TReg EveryLane(int32_t A, int32_t B, int32_t C, int32_t D) {
    return _mm256_setr_epi32(A, B, C, D, A, B, C, D);
  }
  static TReg Load(const void* P) { return _mm256_loadu_si256(static_cast<const __m256i*>(P)); }
  static void Store(void* P, TReg V) { _mm256_storeu_si256(static_cast<__m256i*>(P), V); }
  // A store past the caches (P aligned to 32 bytes).
  static void Stream(void* P, TReg V) { _mm256_stream_si256(static_cast<__m256i*>(P), V); }

  // Pixels / 2 pixels as words (b, g, r, a each, pixel order within each 128-bit lane); with
  // ClearTransparent those with alpha 0 all 0.
  template <bool ClearTransparent>
  static TReg PixelWords(const TColor32* P) {
    __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    if (ClearTransparent) V = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_srli_epi32(V, 24), _mm_setzero_si128()), V);
    return _mm256_cvtepu8_epi16(V);
  }

  static TReg And(TReg A, TReg B) { return _mm256_and_si256(A, B); }
  static TReg Add32(TReg A, TReg B) { return _mm256_add_epi32(A, B); }
  static TReg Sub32(TReg A, TReg B) { return _mm256_sub_epi32(A, B); }
  static TReg Add16(TReg A, TReg B) { return _mm256_add_epi16(A, B); }
  static TReg Sub16(TReg A, TReg B) { return _mm256_sub_epi16(A, B); }
  static TReg Min32(TReg A, TReg B) { return _mm256_min_epi32(A, B); }
  static TReg Max32(TReg A, TReg B) { return _mm256_max_epi32(A, B); }
  static TReg MulLo32(TReg A, TReg B) { return _mm256_mullo_epi32(A, B); }
  static TReg MulLo16(TReg A, TReg B) { return _mm256_mullo_epi16(A, B); }
  static TReg MulHi16(TReg A, TReg B) { return _mm256_mulhi_epi16(A, B); }  // signed
  // pmaddwd: a0 * b0 + a1 * b1 of the signed word pairs of each 32-bit lane.
  static TReg MulAdd16(TReg A, TReg B) { return _mm256_madd_epi16(A, B); }
  // pmaddubsw: u0 * s0 + u1 * s1 of the unsigned bytes of U and the signed bytes of S of each
  // 16-bit lane, as a signed word.
  static TReg MulAddBytes(TReg U, TReg S) { return _mm256_maddubs_epi16(U, S); }
  template <int N>
  static TReg Srli32(TReg V) {
    return _mm256_srli_epi32(V, N);
  }
  template <int N>
  static TReg Srai32(TReg V) {
    return _mm256_srai_epi32(V, N);
  }
  template <int N>
  static TReg Slli32(TReg V) {
    return _mm256_slli_epi32(V, N);
  }
  template <int N>
  static TReg Srli16(TReg V) {
    return _mm256_srli_epi16(V, N);
  }
  template <int N>
  static TReg Slli16(TReg V) {
    return _mm256_slli_epi16(V, N);
  }

  // Within each 128-bit lane, as the instructions of every width.
  static TReg UnpackLo8(TReg A, TReg B) { return _mm256_unpacklo_epi8(A, B); }
  static TReg UnpackHi8(TReg A, TReg B) { return _mm256_unpackhi_epi8(A, B); }
  static TReg UnpackLo16(TReg A, TReg B) { return _mm256_unpacklo_epi16(A, B); }
  static TReg UnpackHi16(TReg A, TReg B) { return _mm256_unpackhi_epi16(A, B); }
  static TReg UnpackLo32(TReg A, TReg B) { return _mm256_unpacklo_epi32(A, B); }
  static TReg UnpackHi32(TReg A, TReg B) { return _mm256_unpackhi_epi32(A, B); }
  static TReg UnpackLo64(TReg A, TReg B) { return _mm256_unpacklo_epi64(A, B); }
  static TReg UnpackHi64(TReg A, TReg B) { return _mm256_unpackhi_epi64(A, B); }
  static TReg PackUnsigned32(TReg A, TReg B) { return _mm256_packus_epi32(A, B); }
  static TReg PackUnsigned16(TReg A, TReg B) { return _mm256_packus_epi16(A, B); }
  static TReg ShuffleBytes(TReg V, TReg Order) { return _mm256_shuffle_epi8(V, Order); }
  // The even words of Even and the odd words of Odd.
  static TReg BlendOddWords(TReg Even, TReg Odd) { return _mm256_blend_epi16(Even, Odd, 0xAA); }

  // V where Test is not 0, 0 where it is (per 32-bit lane).
  static TReg KeepNonZero(TReg Test, TReg V) { return _mm256_andnot_si256(_mm256_cmpeq_epi32(Test, Zero()), V); }
  // Bit i set where 32-bit lane i of V lies in Lo + 1 .. Hi - 1 (signed).
  static uint32_t Between(TReg V, int32_t Lo, int32_t Hi) {
    const __m256i In = _mm256_and_si256(_mm256_cmpgt_epi32(V, Set1(Lo)), _mm256_cmpgt_epi32(Set1(Hi), V));
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(In)));
  }

  // The 128-bit lanes of the registers stored lane by lane (lane 0 of each register, then
  // lane 1 of each): N registers holding the sums of pixel N * j + k in lane j of register k
  // go out in pixel order.
  static void StoreLanes(int32_t* Out, TReg S0, TReg S1) {
    Store(Out, _mm256_permute2x128_si256(S0, S1, 0x20));
    Store(Out + 8, _mm256_permute2x128_si256(S0, S1, 0x31));
  }
  static void StoreLanes(int32_t* Out, TReg S0, TReg S1, TReg S2, TReg S3) {
    Store(Out, _mm256_permute2x128_si256(S0, S1, 0x20));
    Store(Out + 8, _mm256_permute2x128_si256(S2, S3, 0x20));
    Store(Out + 16, _mm256_permute2x128_si256(S0, S1, 0x31));
    Store(Out + 24, _mm256_permute2x128_si256(S2, S3, 0x31));
  }
  // The 32-bit lanes put in pixel order, where dword m of 128-bit lane j holds pixel
  // Lanes * m + j.
  static TReg PixelOrder(TReg V) { return _mm256_permutevar8x32_epi32(V, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)); }
  // One register from the Lanes / 2 registers of the horizontal pass's pixel pairs (one pair
  // is one 256-bit register at every width).
  static TReg FromPairs(const __m256i* P) { return P[0]; }
  // Spans of columns of four words each, one span per register of B[0 .. 2 * Lanes - 1]: the
  // words of each register's columns added into one column per span, span 2k and 2k + 1 in
  // 128-bit lane k of the result.
  static TReg SumSpans(const TReg* B) {
    auto Lanes = [](TReg P, TReg Q) {
      return Add16(_mm256_permute2x128_si256(P, Q, 0x20), _mm256_permute2x128_si256(P, Q, 0x31));
    };
    const TReg X = Lanes(B[0], B[2]), Y = Lanes(B[1], B[3]);
    return Add16(UnpackLo64(X, Y), UnpackHi64(X, Y));
  }
  // The lengths Ends[j + 1] - Ends[j] of the 2 * Lanes spans from Ends on, the one of span 2k in
  // the four 32-bit lanes of 128-bit lane k of Even, the one of span 2k + 1 in Odd.
  static void SpanLengths(const int32_t* Ends, TReg& Even, TReg& Odd) {
    const __m128i L = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Ends + 1)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(Ends)));
    Even = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(L), _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
    Odd = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(L), _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
  }
  // The low 64 bits of every 128-bit lane, stored one after the other (2 * Lanes pixels).
  static void StoreLowHalves(TColor32* Out, TReg V) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), _mm256_castsi256_si128(_mm256_permute4x64_epi64(V, 0x08)));
  }

  // The 32-bit lanes of the register at Data chosen by the lanes of Index (0 .. Pixels - 1),
  // across the whole register.
  static TReg Permute32(TReg Index, const int32_t* Data) { return _mm256_permutevar8x32_epi32(Load(Data), Index); }

  // The 32-bit lanes stored as words (each lane's value fits a signed word), Pixels of them.
  static void StoreWords(int16_t* P, TReg V) {
    const __m256i Packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(V, V), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P), _mm256_castsi256_si128(Packed));
  }
  // The word pairs (Data[s + K], Data[s + K + 1]) of the Pixels words at Data, for the s in each
  // 32-bit lane of S (s + K + 1 < Pixels): WordPairIndex gives the selector WordPairs takes.
  template <int K>
  static TReg WordPairIndex(TReg S) {
    return Add32(MulLo32(S, Set1(0x02020202)), Set1(0x03020100 + K * 0x02020202));
  }
  static TReg WordPairs(TReg Index, const int16_t* Data) {
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Data))),
                               Index);
  }

  static TFloat Set1Float(float V) { return _mm256_set1_ps(V); }
  static TFloat ToFloat(TReg V) { return _mm256_cvtepi32_ps(V); }
  static TReg Truncated(TFloat V) { return _mm256_cvttps_epi32(V); }
  static TFloat Add(TFloat A, TFloat B) { return _mm256_add_ps(A, B); }
  static TFloat Mul(TFloat A, TFloat B) { return _mm256_mul_ps(A, B); }
  static TFloat Div(TFloat A, TFloat B) { return _mm256_div_ps(A, B); }
  static TFloat Sub(TFloat A, TFloat B) { return _mm256_sub_ps(A, B); }
  // rcpps: relative error at most 1.5 * 2^-12.
  static TFloat ReciprocalEstimate(TFloat V) { return _mm256_rcp_ps(V); }
};

}  // namespace
}  // namespace pix32::PIX32_ISA_NS
