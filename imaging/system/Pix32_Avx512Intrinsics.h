// The intrinsics of the AVX-512 forms. The library builds them with the AVX-512 flags onto the
// processor's own instructions. The tests build the same sources once more with
// PIX32_AVX512_EMULATED set and no AVX-512 flag: SIMDe then computes every intrinsic in
// portable code, lane for lane to the same bits, so that those kernels can be checked on any
// x86 processor. The entry points take the suffix Emulated there (PIX32_AVX512_ENTRY), and
// the code the namespace avx512_emulated in place of avx512 (PIX32_ISA_NS).
#pragma once

#if defined(PIX32_AVX512_EMULATED) && PIX32_AVX512_EMULATED
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

// The few intrinsics this SIMDe lacks, each from its two 256-bit halves. The reciprocal
// estimate is the 12-bit one of the 256-bit form: the conversions that use it are exact for
// any estimate within 1.5 * 2^-12, so a coarser one than the native 2^-14 checks them harder.
namespace pix32::avx512_shim {
inline __m512i Join(__m256i Lo, __m256i Hi) { return _mm512_inserti64x4(_mm512_castsi256_si512(Lo), Hi, 1); }
inline __m512 Join(__m256 Lo, __m256 Hi) { return _mm512_insertf32x8(_mm512_castps256_ps512(Lo), Hi, 1); }
inline __m256i Low(__m512i V) { return _mm512_castsi512_si256(V); }
inline __m256i High(__m512i V) { return _mm512_extracti64x4_epi64(V, 1); }
inline __m256 Low(__m512 V) { return _mm512_castps512_ps256(V); }
inline __m256 High(__m512 V) { return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(V), 1)); }
inline __m512i CvtEpu8Epi16(__m256i V) {
  return Join(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(V)), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(V, 1)));
}
inline __m512 CvtEpi32Ps(__m512i V) { return Join(_mm256_cvtepi32_ps(Low(V)), _mm256_cvtepi32_ps(High(V))); }
inline __m512i CvttPsEpi32(__m512 V) { return Join(_mm256_cvttps_epi32(Low(V)), _mm256_cvttps_epi32(High(V))); }
inline __m512 Rcp14Ps(__m512 V) { return Join(_mm256_rcp_ps(Low(V)), _mm256_rcp_ps(High(V))); }
inline __m512i SraiEpi32(__m512i V, int N) { return Join(_mm256_srai_epi32(Low(V), N), _mm256_srai_epi32(High(V), N)); }
inline void StreamSi512(void* To, __m512i V) { _mm512_storeu_si512(To, V); }
}  // namespace pix32::avx512_shim
// This SIMDe's alias of pmaddwd takes the masked form's four arguments.
#undef _mm512_madd_epi16
#define _mm512_madd_epi16(A, B) simde_mm512_madd_epi16(A, B)
#define _mm512_cvtepu8_epi16(V) pix32::avx512_shim::CvtEpu8Epi16(V)
#define _mm512_cvtepi32_ps(V) pix32::avx512_shim::CvtEpi32Ps(V)
#define _mm512_cvttps_epi32(V) pix32::avx512_shim::CvttPsEpi32(V)
#define _mm512_rcp14_ps(V) pix32::avx512_shim::Rcp14Ps(V)
#define _mm512_srai_epi32(V, N) pix32::avx512_shim::SraiEpi32(V, N)
#define _mm512_stream_si512(To, V) pix32::avx512_shim::StreamSi512(To, V)
#define PIX32_AVX512_ENTRY(Name) Name##Emulated
#define PIX32_ISA_NS avx512_emulated
#else
#include <immintrin.h>
#define PIX32_AVX512_ENTRY(Name) Name
#define PIX32_ISA_NS avx512
#endif
