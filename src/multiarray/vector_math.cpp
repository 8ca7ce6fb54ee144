/*
 * Finds the largest element and its index in float or double data, applies the logistic sigmoid to
 * scalars or to arrays in place, and computes a softmax. The public overloads forward to two
 * templates that check the counts and call the platform's vDSP maximum-with-index routines. The
 * float sigmoid and the softmax run local loop kernels over the vectorisable exponential, while
 * the double sigmoid chains platform vector calls over the same buffer.
 */
#include "multiarray/vector_math.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/graphics/vdsp.h"
#include "platform/graphics/vector_clones.h"
#include "platform/graphics/vector_exp.h"

namespace multiarray {
namespace {

// Elementwise calls refuse n at or above 2^31, which keeps n within a 32-bit int for the int casts
// in the double sigmoid.
constexpr std::int64_t kElementwiseLimit = std::int64_t{1} << 31;

// A negative count is refused before it is cast to the unsigned vDSP_Length. Null data is refused
// only when count is positive, so a null pointer with count 0 reaches the platform call; stride is
// passed on unchecked.
template <class T>
std::optional<std::pair<std::int64_t, T>> maxView(const T* data, std::int64_t count,
                                                  std::int64_t stride) {
    if (count < 0 || (data == nullptr && count > 0)) {
        return std::nullopt;
    }
    platform::vDSP_MaxWithIndex<T> best;
    // The branch is chosen at compile time; only float and double are instantiated by the
    // overloads below.
    if constexpr (std::is_same_v<T, float>) {
        best = platform::vDSP_maxvi(data, stride, static_cast<platform::vDSP_Length>(count));
    } else {
        best = platform::vDSP_maxviD(data, stride, static_cast<platform::vDSP_Length>(count));
    }
    return std::pair{static_cast<std::int64_t>(best.index), best.value};
}

template <class T>
std::optional<std::pair<std::int64_t, T>> maxArray(std::span<const T> array,
                                                   std::optional<std::int64_t> count) {
    const auto size = static_cast<std::int64_t>(array.size());
    // An absent count means the whole span; for a span of 5, count 7 gives nullopt and count 3
    // searches the first three.
    const std::int64_t n = count.value_or(size);
    if (n < 0 || n > size) {
        return std::nullopt;
    }
    return maxView(array.data(), n, 1);
}

// Uses expNormal because the result is added to 1: for x = 100, e^-100 comes out as 0, and the
// element becomes exactly 1.
LETTERPAD_VECTOR_CLONES void sigmoidFloats(float* data, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        const float e = platform::vector_exp::expNormal(-data[i]);
        const float d = e + 1.0f;
        data[i] = 1.0f / d;
    }
}

// y = e^(x - m) with x - m taken exactly: its rounded value and the
// rounding error (two-sum).
LETTERPAD_VECTOR_CLONES void expShifted(const float* x, float m, float* y, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        // Worked case: x = 2^-30 and m = 1 give hi = -1, bb = -1 and err = 2^-30, which is the
        // part of x - m lost to rounding.
        const float hi = x[i] - m;
        const float bb = hi - x[i];
        float err = (x[i] - (hi - bb)) + (-m - bb);
        // For -infinity (and anything that far down) the correction is moot
        // and may be NaN.
        err = hi > -104.0f ? err : 0.0f;
        // Subnormal results are kept here because these values are not added to 1.
        y[i] = platform::vector_exp::expTwo<true>(hi, err);
    }
}

// The sum in double precision, in eight lanes that vectorise.
LETTERPAD_VECTOR_CLONES double sumDouble(const float* y, std::int64_t n) {
    double lanes[8] = {};
    std::int64_t i = 0;
    // For n = 20 the lanes take elements 0 to 15 and the tail loop takes 16 to 19; the order
    // differs from a plain running sum, so the low bits may differ too.
    for (; i + 8 <= n; i += 8) {
        for (int j = 0; j < 8; ++j) {
            lanes[j] += static_cast<double>(y[i + j]);
        }
    }
    double sum = 0;
    for (; i < n; ++i) {
        sum += static_cast<double>(y[i]);
    }
    for (const double lane : lanes) {
        sum += lane;
    }
    return sum;
}

LETTERPAD_VECTOR_CLONES void scaleByDouble(float* y, double factor, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        y[i] = static_cast<float>(static_cast<double>(y[i]) * factor);
    }
}

}  // namespace

// Returns nullopt when count is negative or larger than the span.
std::optional<std::pair<std::int64_t, float>> maximumWithIndex(std::span<const float> array,
                                                               std::optional<std::int64_t> count) {
    return maxArray(array, count);
}

std::optional<std::pair<std::int64_t, double>> maximumWithIndex(std::span<const double> array,
                                                                std::optional<std::int64_t> count) {
    return maxArray(array, count);
}

std::optional<std::pair<std::int64_t, float>> maximumWithIndex(const float* data,
                                                               std::int64_t count,
                                                               std::int64_t stride) {
    return maxView(data, count, stride);
}

std::optional<std::pair<std::int64_t, double>> maximumWithIndex(const double* data,
                                                                std::int64_t count,
                                                                std::int64_t stride) {
    return maxView(data, count, stride);
}

// Keeps subnormals; for x = -200, -x is clamped to 89, e becomes infinity, and the result is 0.
float logisticSigmoid(float x) {
    const float e = platform::vector_exp::exp(-x);
    return 1.0f / (e + 1.0f);
}

double logisticSigmoid(double x) {
    return 1.0 / (std::exp(-x) + 1.0);
}

void logisticSigmoidInPlace(float* data, std::int64_t n) {
    // Any of these cases leaves the data untouched without reporting it.
    if (n <= 0 || n >= kElementwiseLimit || data == nullptr) {
        return;
    }
    sigmoidFloats(data, n);
}

void logisticSigmoidInPlace(double* data, std::int64_t n) {
    if (n <= 0 || n >= kElementwiseLimit || data == nullptr) {
        return;
    }
    const auto count = static_cast<platform::vDSP_Length>(n);
    // Four in-place passes over the whole buffer: negate, exponentiate, add 1, take the
    // reciprocal; x = 0 goes to -0, then 1, then 2, then 0.5.
    platform::vDSP_vnegD(data, 1, data, 1, count);
    platform::vvexp(data, data, static_cast<int>(n));
    platform::vDSP_vsaddD(data, 1, 1.0, data, 1, count);
    platform::vvrec(data, data, static_cast<int>(n));
}

// Returns nullopt for 2^31 or more elements or when the reservation fails; an empty input gives an
// empty vector.
std::optional<std::vector<float>> softmax(std::span<const float> x) {
    const auto n = static_cast<std::int64_t>(x.size());
    if (n >= kElementwiseLimit) {
        return std::nullopt;
    }
    std::vector<float> y;
    try {
        // With the capacity reserved up front, the inserts below never reallocate.
        y.reserve(x.size());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (n == 0) {
        return y;
    }
    // Subtracting the maximum keeps every exponent at or below 0, and for finite input the maximum
    // itself contributes e^0 = 1, so the sum is at least 1.
    const float m = platform::vDSP_maxv(x.data(), 1, static_cast<platform::vDSP_Length>(n));
    // Exponentials in cache-sized chunks, summed while they are in cache and
    // appended, so that the result is written once before the division.
    constexpr std::int64_t kChunk = 2048;
    float chunk[kChunk];
    double sum = 0;
    for (std::int64_t offset = 0; offset < n; offset += kChunk) {
        // For n = 5000 the chunks hold 2048, 2048 and 904 elements.
        const std::int64_t length = std::min(kChunk, n - offset);
        expShifted(x.data() + offset, m, chunk, length);
        sum += sumDouble(chunk, length);
        y.insert(y.end(), chunk, chunk + length);
    }
    // One reciprocal, then a multiply per element; x = {0, 0} gives sum 2, factor 0.5 and y =
    // {0.5, 0.5}.
    scaleByDouble(y.data(), 1.0 / sum, n);
    return y;
}

}  // namespace multiarray
