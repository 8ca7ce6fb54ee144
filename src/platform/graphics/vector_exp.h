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
    const bool isNaN = hi != hi;
    float x = isNaN ? 0.0f : hi;
    x = x < -104.0f ? -104.0f : x;
    x = x > 89.0f ? 89.0f : x;
    const float k = (x * kLog2e + kRound) - kRound;
    float r = x - k * kLn2Hi;
    r = r - k * kLn2Lo;
    r = r + lo;
    // e^r = 1 + r + r^2 P(r) for |r| <= 0.35, with P a minimax polynomial.
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * (r * r) + r;
    p = p + 1.0f;
    const auto ki = static_cast<std::int32_t>(k);
    float result;
    if constexpr (kSubnormal) {
        // 2^k in two halves so that subnormal results come out right.
        const std::int32_t k1 = ki >> 1;
        const std::int32_t k2 = ki - k1;
        const float s1 = std::bit_cast<float>((k1 + 127) << 23);
        const float s2 = std::bit_cast<float>((k2 + 127) << 23);
        result = p * s1 * s2;
    } else {
        const std::int32_t kc = ki < -126 ? -127 : ki;  // -127 gives the factor 0
        result = p * std::bit_cast<float>((kc + 127) << 23);
        result = ki > 127 ? p * 2.0f * std::bit_cast<float>(127 << 23) * 2.0f : result;
    }
    result = hi > 88.7228394f ? std::bit_cast<float>(0x7f800000) : result;
    result = hi < -103.972084f ? 0.0f : result;
    return isNaN ? hi : result;
}

inline float exp(float x) {
    return expTwo(x, 0.0f);
}

// The same without subnormal results (see expTwo).
inline float expNormal(float x) {
    return expTwo<false>(x, 0.0f);
}

}  // namespace platform::vector_exp
