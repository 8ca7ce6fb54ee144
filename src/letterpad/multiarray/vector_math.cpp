#include <letterpad/multiarray/vector_math.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <letterpad/base/checked.h>

#include <letterpad/graphics/cpu_dispatch.h>
#include <letterpad/graphics/vdsp.h>
#include <letterpad/graphics/vector_clones.h>
#include <letterpad/graphics/vector_exp.h>

namespace letterpad::inline v1::multiarray {
namespace {

constexpr std::int64_t kElementwiseLimit = std::int64_t{1} << 31;

template <class T>
using MaxResult = std::expected<std::pair<std::int64_t, T>, letterpad::Error>;

// The caller errors of the element-wise operations (the vector routines
// take a 32-bit count).
template <class T>
std::expected<void, letterpad::Error> checkElementwise(const T* data, std::int64_t n) {
    if (n < 0) {
        return std::unexpected(letterpad::libraryError(letterpad::kLibraryErrorInvalidArgument,
                                                       "count must not be negative"));
    }
    if (n >= kElementwiseLimit) {
        return std::unexpected(letterpad::libraryError(letterpad::kLibraryErrorInvalidArgument,
                                                       "count must be below 2147483648"));
    }
    if (data == nullptr && n > 0) {
        return std::unexpected(letterpad::libraryError(letterpad::kLibraryErrorInvalidArgument,
                                                       "null data with a positive count"));
    }
    return {};
}

std::unexpected<letterpad::Error> callerError(std::string message) {
    return std::unexpected(
        letterpad::libraryError(letterpad::kLibraryErrorInvalidArgument, std::move(message)));
}

template <class T>
MaxResult<T> maxView(const T* data, std::int64_t count, std::int64_t stride) {
    if (count < 0) {
        return callerError("count must not be negative");
    }
    if (data == nullptr && count > 0) {
        return callerError("null data with a positive count");
    }
    letterpad::vDSP_MaxWithIndex<T> best;
    if constexpr (std::is_same_v<T, float>) {
        best = letterpad::vDSP_maxvi(data, stride, static_cast<letterpad::vDSP_Length>(count));
    } else {
        best = letterpad::vDSP_maxviD(data, stride, static_cast<letterpad::vDSP_Length>(count));
    }
    return std::pair{static_cast<std::int64_t>(best.index), best.value};
}

template <class T>
MaxResult<T> maxArray(std::span<const T> array, std::optional<std::int64_t> count) {
    const auto size = static_cast<std::int64_t>(array.size());
    const std::int64_t n = count.value_or(size);
    if (n < 0 || n > size) {
        return callerError("count " + std::to_string(n) + " outside an array of " +
                           std::to_string(size) + " elements");
    }
    return maxView(array.data(), n, 1);
}

void sigmoidFloats(float* data, std::int64_t n) {
    letterpad::cpu::vectorized([&] {
        for (std::int64_t i = 0; i < n; ++i) {
            const float e = letterpad::vector_exp::expNormal(-data[i]);
            const float d = e + 1.0f;
            data[i] = 1.0f / d;
        }
    });
}

using letterpad::vector_exp::Float8;
using letterpad::vector_exp::Int8;
using Double4 = double __attribute__((vector_size(32)));

// The tail of n < 8 elements, padded with m (exponential 2^64) in lanes that
// are then left out; kernel(v, e) maps eight lanes.
template <class Kernel>
double tail(const float* x, float m, float* y, std::int64_t n, Kernel kernel) {
    const auto rest = static_cast<std::size_t>(n);
    alignas(32) float v[8] = {m, m, m, m, m, m, m, m};
    alignas(32) float e[8];
    std::memcpy(v, x, rest * sizeof(float));
    kernel(v, e);
    std::memcpy(y, e, rest * sizeof(float));
    double sum = 0;
    for (std::size_t i = 0; i < rest; ++i) {
        sum += e[i];
    }
    return sum;
}

// y = 2^64 e^(x - m) for the maximum m, returning the sum of y in double
// precision. x - m is taken exactly, as its rounded value and the rounding
// error (two-sum). Below -104 the result rounds to 0 in the end whatever the
// correction, which may then be NaN (for -infinity): there the difference is
// clamped and the correction dropped. NaN runs through as NaN.
double expShiftedSumPortable(const float* x, float m, float* y, std::int64_t n) {
    const Float8 mv = Float8{} + m;
    const auto kernel = [&mv](const float* in, float* out) {
        Float8 v;
        std::memcpy(&v, in, sizeof v);
        const Float8 hi = v - mv;
        const Float8 bb = hi - v;
        const Float8 err = (v - (hi - bb)) + (-mv - bb);
        const Int8 inRange = hi >= -104.0f;
        const Float8 clamped = hi < -104.0f ? -104.0f : hi;
        Float8 e;
        letterpad::vector_exp::expScaledNonPositive(clamped, inRange ? err : 0.0f, e);
        std::memcpy(out, &e, sizeof e);
    };
    double lanes[8] = {};
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        kernel(x + i, y + i);
        for (int j = 0; j < 8; ++j) {
            lanes[j] += y[i + j];
        }
    }
    const double sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
                       ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    return i < n ? sum + tail(x + i, m, y + i, n - i, kernel) : sum;
}

// y = y * factor, the product taken in double precision and rounded once.
void scaleByDoublePortable(float* y, double factor, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        y[i] = static_cast<float>(static_cast<double>(y[i]) * factor);
    }
}

#if LETTERPAD_VECTOR_EXP_AVX2

bool useAvx2() {
    return letterpad::cpu::kernelsUse(letterpad::cpu::Extension::avx2);
}

// The exponentials of eight lanes as in expShiftedSumPortable. kClamp false
// is for chunks whose differences are known to lie in -104 ... 0 (or be NaN).
template <bool kClamp>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 expShiftedAvx2(__m256 v, __m256 m,
                                                                             __m256 negM) {
    const __m256 hi = _mm256_sub_ps(v, m);
    const __m256 bb = _mm256_sub_ps(hi, v);
    const __m256 err =
        _mm256_add_ps(_mm256_sub_ps(v, _mm256_sub_ps(hi, bb)), _mm256_sub_ps(negM, bb));
    if constexpr (kClamp) {
        const __m256 low = _mm256_set1_ps(-104.0f);
        const __m256 inRange = _mm256_cmp_ps(hi, low, _CMP_GE_OQ);
        // maxps returns its second operand when either is NaN.
        return letterpad::vector_exp::expScaledNonPositiveAvx2(_mm256_max_ps(low, hi),
                                                               _mm256_and_ps(inRange, err));
    } else {
        return letterpad::vector_exp::expScaledNonPositiveAvx2(hi, err);
    }
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256d sumLanes(__m256d sum, __m256 e) {
    return _mm256_add_pd(_mm256_add_pd(sum, _mm256_cvtps_pd(_mm256_castps256_ps128(e))),
                         _mm256_cvtps_pd(_mm256_extractf128_ps(e, 1)));
}

// Two vectors a step, for the processor to overlap their long dependency
// chains. The loop is bound by arithmetic, so it also fetches the next chunk
// of x (`ahead` floats from `next`, a line a step) into the cache.
template <bool kClamp>
[[gnu::target("avx2,fma")]] double expShiftedSumAvx2(const float* x, float m, float* y,
                                                     std::int64_t n, const float* next,
                                                     std::int64_t ahead) {
    const __m256 mv = _mm256_set1_ps(m);
    const __m256 negM = _mm256_set1_ps(-m);
    __m256d sum0 = _mm256_setzero_pd();
    __m256d sum1 = _mm256_setzero_pd();
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        if (i < ahead) {
            _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
        }
        const __m256 e0 = expShiftedAvx2<kClamp>(_mm256_loadu_ps(x + i), mv, negM);
        const __m256 e1 = expShiftedAvx2<kClamp>(_mm256_loadu_ps(x + i + 8), mv, negM);
        _mm256_storeu_ps(y + i, e0);
        _mm256_storeu_ps(y + i + 8, e1);
        sum0 = sumLanes(sum0, e0);
        sum1 = sumLanes(sum1, e1);
    }
    // Returns nothing: a vector result would change the call's ABI where
    // `tail` calls it without inlining.
    const auto kernel = [&](const float* in, float* out) __attribute__((target("avx2,fma"))) {
        _mm256_storeu_ps(out, expShiftedAvx2<kClamp>(_mm256_loadu_ps(in), mv, negM));
    };
    if (i + 8 <= n) {
        kernel(x + i, y + i);
        sum0 = sumLanes(sum0, _mm256_loadu_ps(y + i));
        i += 8;
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, _mm256_add_pd(sum0, sum1));
    const double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    return i < n ? sum + tail(x + i, m, y + i, n - i, kernel) : sum;
}

// The least and the largest element, passing over NaN (-infinity and
// +infinity when every element is NaN).
[[gnu::target("avx2,fma")]] std::pair<float, float> minMaxAvx2(const float* x, std::int64_t n) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // minps and maxps return their second operand when either is NaN.
    __m256 low = _mm256_set1_ps(kInf);
    __m256 high = _mm256_set1_ps(-kInf);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        low = _mm256_min_ps(v, low);
        high = _mm256_max_ps(v, high);
    }
    alignas(32) float lows[8];
    alignas(32) float highs[8];
    _mm256_store_ps(lows, low);
    _mm256_store_ps(highs, high);
    float lowest = kInf;
    float highest = -kInf;
    for (int j = 0; j < 8; ++j) {
        lowest = lows[j] < lowest ? lows[j] : lowest;
        highest = highs[j] > highest ? highs[j] : highest;
    }
    for (; i < n; ++i) {
        lowest = x[i] < lowest ? x[i] : lowest;
        highest = x[i] > highest ? x[i] : highest;
    }
    return {lowest, highest};
}

// y = y * factor rounded once: factor is split into two floats, hi + lo, and
// y * hi + y * lo taken with one rounding (the error of y * lo is far below
// it). Factors too small for the split keep the double product.
[[gnu::target("avx2,fma")]] void scaleByDoubleAvx2(float* y, double factor, std::int64_t n) {
    if (!(factor >= 0x1p-100)) {
        scaleByDoublePortable(y, factor, n);
        return;
    }
    const auto hiFactor = static_cast<float>(factor);
    const auto loFactor = static_cast<float>(factor - static_cast<double>(hiFactor));
    const __m256 hi = _mm256_set1_ps(hiFactor);
    const __m256 lo = _mm256_set1_ps(loFactor);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(y + i);
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(v, hi, _mm256_mul_ps(v, lo)));
    }
    scaleByDoublePortable(y + i, factor, n - i);
}

// The same kernels sixteen lanes at a time with AVX-512, tails under masks.
// GCC 12 takes the undefined vectors inside the AVX-512 intrinsics for
// uninitialised variables of ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#define LETTERPAD_SOFTMAX_AVX512 "avx512f,avx512bw,avx512dq,avx512vl,avx2,fma"

bool useAvx512() {
    return letterpad::cpu::kernelsUse(letterpad::cpu::Extension::avx512f);
}

template <bool kClamp>
[[gnu::target(LETTERPAD_SOFTMAX_AVX512), gnu::always_inline]] inline __m512 expShiftedAvx512(
    __m512 v, __m512 m, __m512 negM) {
    const __m512 hi = _mm512_sub_ps(v, m);
    const __m512 bb = _mm512_sub_ps(hi, v);
    const __m512 err =
        _mm512_add_ps(_mm512_sub_ps(v, _mm512_sub_ps(hi, bb)), _mm512_sub_ps(negM, bb));
    if constexpr (kClamp) {
        const __m512 low = _mm512_set1_ps(-104.0f);
        const __mmask16 inRange = _mm512_cmp_ps_mask(hi, low, _CMP_GE_OQ);
        // maxps returns its second operand when either is NaN.
        return letterpad::vector_exp::expScaledNonPositiveAvx512(_mm512_max_ps(low, hi),
                                                                 _mm512_maskz_mov_ps(inRange, err));
    } else {
        return letterpad::vector_exp::expScaledNonPositiveAvx512(hi, err);
    }
}

[[gnu::target(LETTERPAD_SOFTMAX_AVX512), gnu::always_inline]] inline __m512d sumLanes512(
    __m512d sum, __m512 e) {
    return _mm512_add_pd(_mm512_add_pd(sum, _mm512_cvtps_pd(_mm512_castps512_ps256(e))),
                         _mm512_cvtps_pd(_mm512_extractf32x8_ps(e, 1)));
}

[[gnu::target(LETTERPAD_SOFTMAX_AVX512), gnu::always_inline]] inline __mmask16 firstLanes(
    std::int64_t count) {
    return count >= 16 ? static_cast<__mmask16>(0xFFFF)
                       : static_cast<__mmask16>((1u << static_cast<unsigned>(count)) - 1u);
}

template <bool kClamp>
[[gnu::target(LETTERPAD_SOFTMAX_AVX512 ",prfchw")]] double expShiftedSumAvx512(
    const float* x, float m, float* y, std::int64_t n, const float* next, std::int64_t ahead,
    const float* result) {
    const __m512 mv = _mm512_set1_ps(m);
    const __m512 negM = _mm512_set1_ps(-m);
    __m512d sum0 = _mm512_setzero_pd();
    __m512d sum1 = _mm512_setzero_pd();
    std::int64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        if (i < ahead) {
            _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(next + i + 16), _MM_HINT_T0);
        }
        // The lines the chunk is copied to next, owned before the copy.
        __builtin_prefetch(result + i, 1, 3);
        __builtin_prefetch(result + i + 16, 1, 3);
        const __m512 e0 = expShiftedAvx512<kClamp>(_mm512_loadu_ps(x + i), mv, negM);
        const __m512 e1 = expShiftedAvx512<kClamp>(_mm512_loadu_ps(x + i + 16), mv, negM);
        _mm512_storeu_ps(y + i, e0);
        _mm512_storeu_ps(y + i + 16, e1);
        sum0 = sumLanes512(sum0, e0);
        sum1 = sumLanes512(sum1, e1);
    }
    // The rest under a mask; lanes past the end take m (exponential 2^64)
    // and are left out of the sum.
    for (; i < n; i += 16) {
        const __mmask16 lanes = firstLanes(n - i);
        const __m512 e = expShiftedAvx512<kClamp>(_mm512_mask_loadu_ps(mv, lanes, x + i), mv, negM);
        _mm512_mask_storeu_ps(y + i, lanes, e);
        sum0 = sumLanes512(sum0, _mm512_maskz_mov_ps(lanes, e));
    }
    return _mm512_reduce_add_pd(_mm512_add_pd(sum0, sum1));
}

[[gnu::target(LETTERPAD_SOFTMAX_AVX512)]] std::pair<float, float> minMaxAvx512(const float* x,
                                                                               std::int64_t n) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // minps and maxps return their second operand when either is NaN, so the
    // accumulators never hold NaN.
    const __m512 plus = _mm512_set1_ps(kInf);
    const __m512 minus = _mm512_set1_ps(-kInf);
    __m512 low = plus;
    __m512 high = minus;
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 v = _mm512_loadu_ps(x + i);
        low = _mm512_min_ps(v, low);
        high = _mm512_max_ps(v, high);
    }
    if (i < n) {
        const __mmask16 lanes = firstLanes(n - i);
        low = _mm512_min_ps(_mm512_mask_loadu_ps(plus, lanes, x + i), low);
        high = _mm512_max_ps(_mm512_mask_loadu_ps(minus, lanes, x + i), high);
    }
    return {_mm512_reduce_min_ps(low), _mm512_reduce_max_ps(high)};
}

// As scaleByDoubleAvx2.
[[gnu::target(LETTERPAD_SOFTMAX_AVX512)]] void scaleByDoubleAvx512(float* y, double factor,
                                                                   std::int64_t n) {
    if (!(factor >= 0x1p-100)) {
        scaleByDoublePortable(y, factor, n);
        return;
    }
    const auto hiFactor = static_cast<float>(factor);
    const auto loFactor = static_cast<float>(factor - static_cast<double>(hiFactor));
    const __m512 hi = _mm512_set1_ps(hiFactor);
    const __m512 lo = _mm512_set1_ps(loFactor);
    for (std::int64_t i = 0; i < n; i += 16) {
        const __mmask16 lanes = firstLanes(n - i);
        const __m512 v = _mm512_maskz_loadu_ps(lanes, y + i);
        _mm512_mask_storeu_ps(y + i, lanes, _mm512_fmadd_ps(v, hi, _mm512_mul_ps(v, lo)));
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

// The exponentials of a chunk are taken against this in place of its
// maximum: a maximum that is not finite becomes the lowest float. The chunk
// then holds only -infinity and NaN (whose results are 0 and NaN), or
// +infinity, which makes every result NaN anyway.
float chunkShift(float max) {
    return std::isfinite(max) ? max : std::numeric_limits<float>::lowest();
}

struct ChunkExp {
    float max;   // the chunk's maximum, passing over NaN
    double sum;  // of its exponentials
};

// For one chunk of x: y = 2^64 e^(x - chunkShift(max)). The next `ahead`
// floats of x follow at x + n.
ChunkExp expChunk(const float* x, float* y, std::int64_t n, [[maybe_unused]] std::int64_t ahead,
                  [[maybe_unused]] const float* result) {
#if LETTERPAD_VECTOR_EXP_AVX2
    if (useAvx512()) {
        const auto [low, high] = minMaxAvx512(x, n);
        const float shift = chunkShift(high);
        if (static_cast<double>(low) - static_cast<double>(shift) >= -104.0) {
            return {high, expShiftedSumAvx512<false>(x, shift, y, n, x + n, ahead, result)};
        }
        return {high, expShiftedSumAvx512<true>(x, shift, y, n, x + n, ahead, result)};
    }
    if (useAvx2()) {
        const auto [low, high] = minMaxAvx2(x, n);
        const float shift = chunkShift(high);
        // Unless a bound is infinite, their difference is exact in double
        // precision; then no difference needs the clamp.
        if (static_cast<double>(low) - static_cast<double>(shift) >= -104.0) {
            return {high, expShiftedSumAvx2<false>(x, shift, y, n, x + n, ahead)};
        }
        return {high, expShiftedSumAvx2<true>(x, shift, y, n, x + n, ahead)};
    }
#endif
    const float high = letterpad::vDSP_maxv(x, 1, static_cast<letterpad::vDSP_Length>(n));
    return {high, expShiftedSumPortable(x, chunkShift(high), y, n)};
}

void scaleByDouble(float* y, double factor, std::int64_t n) {
#if LETTERPAD_VECTOR_EXP_AVX2
    if (useAvx512()) {
        scaleByDoubleAvx512(y, factor, n);
        return;
    }
    if (useAvx2()) {
        scaleByDoubleAvx2(y, factor, n);
        return;
    }
#endif
    scaleByDoublePortable(y, factor, n);
}

}  // namespace

MaxResult<float> maximumWithIndex(std::span<const float> array, std::optional<std::int64_t> count) {
    return maxArray(array, count);
}

MaxResult<double> maximumWithIndex(std::span<const double> array,
                                   std::optional<std::int64_t> count) {
    return maxArray(array, count);
}

MaxResult<float> maximumWithIndex(const float* data, std::int64_t count, std::int64_t stride) {
    return maxView(data, count, stride);
}

MaxResult<double> maximumWithIndex(const double* data, std::int64_t count, std::int64_t stride) {
    return maxView(data, count, stride);
}

float logisticSigmoid(float x) {
    const float e = letterpad::vector_exp::exp(-x);
    return 1.0f / (e + 1.0f);
}

double logisticSigmoid(double x) {
    return 1.0 / (std::exp(-x) + 1.0);
}

std::expected<void, letterpad::Error> logisticSigmoidInPlace(float* data, std::int64_t n) {
    if (auto checked = checkElementwise(data, n); !checked || n == 0) {
        return checked;
    }
    sigmoidFloats(data, n);
    return {};
}

std::expected<void, letterpad::Error> logisticSigmoidInPlace(double* data, std::int64_t n) {
    if (auto checked = checkElementwise(data, n); !checked || n == 0) {
        return checked;
    }
    const auto count = static_cast<letterpad::vDSP_Length>(n);
    letterpad::vDSP_vnegD(data, 1, data, 1, count);
    letterpad::vvexp(data, data, static_cast<int>(n));
    letterpad::vDSP_vsaddD(data, 1, 1.0, data, 1, count);
    letterpad::vvrec(data, data, static_cast<int>(n));
    return {};
}

std::expected<std::vector<double>, letterpad::Error> softmax(std::span<const double> x) {
    const auto n = static_cast<std::int64_t>(x.size());
    if (auto checked = checkElementwise(x.data(), n); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto y = letterpad::allocateVector<double>(x.size());
    if (!y || n == 0) {
        return y;
    }
    const auto count = static_cast<letterpad::vDSP_Length>(n);
    const double m = letterpad::vDSP_maxviD(x.data(), 1, count).value;
    if (!std::isfinite(m) || std::any_of(x.begin(), x.end(), [](double v) { return v != v; })) {
        y->assign(x.size(), std::numeric_limits<double>::quiet_NaN());
        return y;
    }
    letterpad::vDSP_vsaddD(x.data(), 1, -m, y->data(), 1, count);
    letterpad::vvexp(y->data(), y->data(), static_cast<int>(n));
    double sum = 0;
    for (const double v : *y) {
        sum += v;
    }
    const double reciprocal = 1.0 / sum;
    for (double& v : *y) {
        v *= reciprocal;
    }
    return y;
}

std::expected<std::vector<float>, letterpad::Error> softmax(std::span<const float> x) {
    const auto n = static_cast<std::int64_t>(x.size());
    if (auto checked = checkElementwise(x.data(), n); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto reserved = letterpad::reserveVector<float>(x.size());
    if (!reserved) {
        return reserved;
    }
    std::vector<float>& y = *reserved;
    if (n == 0) {
        return reserved;
    }
    // One pass over x in chunks that stay in the first-level cache: each
    // chunk's maximum, its exponentials against that maximum (appended to y)
    // and their sum.
    constexpr std::int64_t kChunk = 2048;
    const auto chunks = static_cast<std::size_t>((n + kChunk - 1) / kChunk);
    auto chunkMaxAllocated = letterpad::allocateVector<float>(chunks);
    auto chunkSumAllocated = letterpad::allocateVector<double>(chunks);
    if (!chunkMaxAllocated || !chunkSumAllocated) {
        return std::unexpected(letterpad::outOfMemoryError());
    }
    std::vector<float>& chunkMax = *chunkMaxAllocated;
    std::vector<double>& chunkSum = *chunkSumAllocated;
    alignas(32) float chunk[kChunk];
    float m = -std::numeric_limits<float>::infinity();
    for (std::size_t c = 0; c < chunks; ++c) {
        const auto offset = static_cast<std::int64_t>(c) * kChunk;
        const std::int64_t length = std::min(kChunk, n - offset);
        const std::int64_t ahead = std::min(kChunk, n - offset - length);
        const ChunkExp e = expChunk(x.data() + offset, chunk, length, ahead, y.data() + offset);
        m = std::max(m, e.max);
        chunkMax[c] = chunkShift(e.max);
        chunkSum[c] = e.sum;
        y.insert(y.end(), chunk, chunk + length);
    }
    if (!std::isfinite(m)) {
        y.assign(x.size(), std::numeric_limits<float>::quiet_NaN());
        return reserved;
    }
    // Chunk c's exponentials are e^(x - max_c), to be multiplied by
    // e^(max_c - max) / sum; the differences are exact in double precision.
    // Both the exponentials and the sum carry the factor 2^64 (see
    // expScaledNonPositive), which the quotient cancels.
    double sum = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        const double weight = std::exp(static_cast<double>(chunkMax[c]) - static_cast<double>(m));
        sum += chunkSum[c] * weight;
        chunkSum[c] = weight;
    }
    // Backwards, so that the chunks written last, still in the second-level
    // cache, are scaled before the pass's own reads evict them.
    for (std::size_t c = chunks; c-- > 0;) {
        const auto offset = static_cast<std::int64_t>(c) * kChunk;
        scaleByDouble(y.data() + offset, chunkSum[c] / sum, std::min(kChunk, n - offset));
    }
    // The result itself, not a copy of it through the reference.
    return reserved;
}

}  // namespace letterpad::inline v1::multiarray
