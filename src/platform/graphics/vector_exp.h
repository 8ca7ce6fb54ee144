#pragma once

// The exponential of a float, written so that compilers vectorise loops over
// it (branch-free, no library calls). Exact at 0, within about 1 ulp
// elsewhere, with subnormal results near the bottom of the range, 0 below
// it, infinity above 88.72, and NaN for NaN.

#include <bit>
#include <cstdint>

namespace platform::vector_exp {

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

inline float exp(float x) {
    return expTwo(x, 0.0f);
}

// The same without subnormal results (see expTwo).
inline float expNormal(float x) {
    return expTwo<false>(x, 0.0f);
}

}  // namespace platform::vector_exp
