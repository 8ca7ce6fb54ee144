#pragma once

// The exponential of a float, written so that compilers vectorise loops over
// it (branch-free, no library calls). Exact at 0, within about 1 ulp
// elsewhere, with subnormal results near the bottom of the range, 0 below
// it, infinity above 88.72, and NaN for NaN.

#include <bit>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace letterpad::inline v1::vector_exp {

// e^(hi + lo), where lo is a small correction to hi (|lo| <= ulp(hi)); lo
// lets callers pass a difference of two floats without rounding it.
// With kSubnormal false, results below the smallest normal float may come
// out as 0 (for callers that add them to 1), which saves two operations.
template <bool kSubnormal = true>
inline float expTwo(float hi, float lo) {
    constexpr float kLog2e = 1.44269504088896341f;
    // ln 2 split so that k * kLn2Hi is exact for |k| < 2^9.
    constexpr float kLn2Hi = 0.693359375f;
    constexpr float kLn2Lo = -2.12194440e-4f;
    constexpr float kRound = 12582912.0f;  // 1.5 x 2^23: adding it rounds to an integer
    // The clamp sends NaN to -104 (it compares false); NaN is restored at the
    // end. Beyond the clamp the scaling below overflows to infinity or
    // rounds to 0 by itself.
    float x = hi > -104.0f ? hi : -104.0f;
    x = x < 89.0f ? x : 89.0f;
    const float rounded = x * kLog2e + kRound;
    const float k = rounded - kRound;
    // k as an integer: the low mantissa bits of `rounded`.
    const std::int32_t ki =
        std::bit_cast<std::int32_t>(rounded) - std::bit_cast<std::int32_t>(kRound);
    float r = x - k * kLn2Hi;
    r = r - k * kLn2Lo;
    r = r + lo;
    // e^r = 1 + r + r^2 P(r) for |r| <= ln 2 / 2, with P of degree 4 fitted
    // for relative error (below 4e-9, a tenth of an ulp).
    float p = 1.3751407e-3f;
    p = p * r + 8.3689159e-3f;
    p = p * r + 4.1669533e-2f;
    p = p * r + 1.6666518e-1f;
    p = p * r + 4.9999988e-1f;
    p = p * (r * r) + r;
    p = p + 1.0f;
    float result;
    if constexpr (kSubnormal) {
        // 2^k in two halves so that subnormal results come out right.
        const std::int32_t k1 = ki >> 1;
        const std::int32_t k2 = ki - k1;
        const float s1 = std::bit_cast<float>((k1 + 127) << 23);
        const float s2 = std::bit_cast<float>((k2 + 127) << 23);
        result = p * s1 * s2;
    } else {
        // k = 128 takes the factor 2^127 twice over (infinity), k below
        // -126 the factor 0.
        const std::int32_t kc = ki < -126 ? -127 : (ki > 127 ? 127 : ki);
        result = p * std::bit_cast<float>((kc + 127) << 23);
        result = ki > 127 ? result * 2.0f : result;
    }
    return hi != hi ? hi : result;
}

// Eight floats, in a vector type that GCC and Clang both offer, so that the
// kernels below compile to vector instructions whatever the loop vectoriser
// decides. Passed by reference: by value they would change the call ABI
// between the baseline and AVX builds.
using Float8 = float __attribute__((vector_size(32)));
using Int8 = std::int32_t __attribute__((vector_size(32)));

// The constants of expTwo.
inline constexpr float kLog2e = 1.44269504088896341f;
inline constexpr float kLn2Hi = 0.693359375f;
inline constexpr float kLn2Lo = -2.12194440e-4f;
inline constexpr float kRound = 12582912.0f;
inline constexpr float kP4 = 1.3751407e-3f;
inline constexpr float kP3 = 8.3689159e-3f;
inline constexpr float kP2 = 4.1669533e-2f;
inline constexpr float kP1 = 1.6666518e-1f;
inline constexpr float kP0 = 4.9999988e-1f;
// Bits of `rounded` minus this, shifted to the exponent field, give 2^(k+64).
inline constexpr std::int32_t kScaledBias = std::bit_cast<std::int32_t>(kRound) - 64 - 127;

// 2^64 e^(hi + lo) in each lane, for -104 <= hi <= 0 or NaN (NaN gives NaN),
// lo a small correction as for expTwo, with the accuracy of expTwo. The
// factor 2^64 keeps every result a normal float, so callers that divide by
// a sum of such results round subnormal quotients once; knowing the range
// saves the clamps.
[[gnu::always_inline]] inline void expScaledNonPositive(const Float8& hi, const Float8& lo,
                                                        Float8& result) {
    const Float8 rounded = hi * kLog2e + kRound;
    const Float8 k = rounded - kRound;
    Float8 r = hi - k * kLn2Hi;
    r = r - k * kLn2Lo;
    r = r + lo;
    Float8 p = r * kP4 + kP3;
    p = p * r + kP2;
    p = p * r + kP1;
    p = p * r + kP0;
    p = p * (r * r) + r;
    p = p + 1.0f;
    const Int8 bits = (__builtin_bit_cast(Int8, rounded) - kScaledBias) << 23;
    result = p * __builtin_bit_cast(Float8, bits);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LETTERPAD_VECTOR_EXP_AVX2 1
// The same with AVX2 and FMA instructions; callers check the processor.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 expScaledNonPositiveAvx2(__m256 hi,
                                                                                       __m256 lo) {
    const __m256 rounded = _mm256_fmadd_ps(hi, _mm256_set1_ps(kLog2e), _mm256_set1_ps(kRound));
    const __m256 k = _mm256_sub_ps(rounded, _mm256_set1_ps(kRound));
    __m256 r = _mm256_fnmadd_ps(k, _mm256_set1_ps(kLn2Hi), hi);
    r = _mm256_fnmadd_ps(k, _mm256_set1_ps(kLn2Lo), r);
    r = _mm256_add_ps(r, lo);
    __m256 p = _mm256_fmadd_ps(r, _mm256_set1_ps(kP4), _mm256_set1_ps(kP3));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(kP2));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(kP1));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(kP0));
    p = _mm256_fmadd_ps(p, _mm256_mul_ps(r, r), r);
    p = _mm256_add_ps(p, _mm256_set1_ps(1.0f));
    const __m256i bits = _mm256_slli_epi32(
        _mm256_sub_epi32(_mm256_castps_si256(rounded), _mm256_set1_epi32(kScaledBias)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(bits));
}

// The same sixteen lanes at a time with AVX-512 (the same operations, so the
// same bits as the AVX2 form); callers check the processor.
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma"), gnu::always_inline]] inline __m512
expScaledNonPositiveAvx512(__m512 hi, __m512 lo) {
    const __m512 rounded = _mm512_fmadd_ps(hi, _mm512_set1_ps(kLog2e), _mm512_set1_ps(kRound));
    const __m512 k = _mm512_sub_ps(rounded, _mm512_set1_ps(kRound));
    __m512 r = _mm512_fnmadd_ps(k, _mm512_set1_ps(kLn2Hi), hi);
    r = _mm512_fnmadd_ps(k, _mm512_set1_ps(kLn2Lo), r);
    r = _mm512_add_ps(r, lo);
    __m512 p = _mm512_fmadd_ps(r, _mm512_set1_ps(kP4), _mm512_set1_ps(kP3));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(kP2));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(kP1));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(kP0));
    p = _mm512_fmadd_ps(p, _mm512_mul_ps(r, r), r);
    p = _mm512_add_ps(p, _mm512_set1_ps(1.0f));
    const __m512i bits = _mm512_slli_epi32(
        _mm512_sub_epi32(_mm512_castps_si512(rounded), _mm512_set1_epi32(kScaledBias)), 23);
    return _mm512_mul_ps(p, _mm512_castsi512_ps(bits));
}
#endif

inline float exp(float x) {
    return expTwo(x, 0.0f);
}

// The same without subnormal results (see expTwo).
inline float expNormal(float x) {
    return expTwo<false>(x, 0.0f);
}

}  // namespace letterpad::inline v1::vector_exp
