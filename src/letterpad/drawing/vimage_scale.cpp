// Lanczos-3 scaling, separable: for each output row a vertical pass over the
// source rows of its window into a scratch row, then a horizontal pass from the
// scratch row into the output row. Both passes read only inside their regions.
//
// Two kernel families share the window tables:
// - fixed point (AVX2): 14-bit weights, a 16-bit scratch row with 6 fractional
//   bits so that overshoot between the passes is kept, not clipped. Used while
//   every window has at most kMaxFixedTaps taps (shrinking by up to 5x), where
//   the weights' rounding stays far below one step of the output.
// - floating point (portable): float weights and a float scratch row.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <letterpad/base/checked.h>
#include <letterpad/drawing/vimage_internal.h>

#if LETTERPAD_VIMAGE_X86
#include <immintrin.h>
#endif

namespace letterpad::inline v1 {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kLobes = 3;
constexpr std::size_t kMaxFixedTaps = 32;
constexpr int kWeightBits = 14;
constexpr int kScratchBits = 6;

double lanczos3(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    if (x <= -kLobes || x >= kLobes) {
        return 0.0;
    }
    const double px = kPi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// For each output position, a contiguous window of source positions and
// normalised weights. Taps that fall outside the source are folded onto the
// edge pixel (edge extension), so every window lies inside the source.
struct Windows {
    std::vector<std::size_t> start;
    std::vector<std::size_t> count;
    std::vector<float> weights;  // stride: maxTaps
    std::size_t maxTaps = 0;
};

template <typename T>
bool tryResize(std::vector<T>& v, std::size_t n, T value = T{}) {
    v.clear();
    return resizeVector(v, n, value).has_value();
}

bool makeWindows(std::size_t srcLen, std::size_t dstLen, Windows& w) {
    if (!tryResize(w.start, dstLen) || !tryResize(w.count, dstLen)) {
        return false;
    }
    if (srcLen == dstLen) {
        w.maxTaps = 1;
        if (!tryResize(w.weights, dstLen, 1.0f)) {
            return false;
        }
        for (std::size_t i = 0; i < dstLen; ++i) {
            w.start[i] = i;
            w.count[i] = 1;
        }
        return true;
    }
    const double scale = static_cast<double>(srcLen) / static_cast<double>(dstLen);
    const double filterScale = std::max(scale, 1.0);
    const double support = kLobes * filterScale;
    const double last = static_cast<double>(srcLen - 1);
    std::size_t maxTaps = 0;
    for (std::size_t i = 0; i < dstLen; ++i) {
        const double center = (static_cast<double>(i) + 0.5) * scale;
        const double lo = std::clamp(std::floor(center - support - 0.5), 0.0, last);
        const double hi = std::clamp(std::ceil(center + support - 0.5), 0.0, last);
        maxTaps = std::max(maxTaps, static_cast<std::size_t>(hi - lo) + 1);
    }
    w.maxTaps = maxTaps;
    if (!tryResize(w.weights, dstLen * maxTaps, 0.0f)) {
        return false;
    }
    std::vector<double> acc;
    if (!tryResize(acc, maxTaps, 0.0)) {
        return false;
    }
    for (std::size_t i = 0; i < dstLen; ++i) {
        const double center = (static_cast<double>(i) + 0.5) * scale;
        const double first = std::floor(center - support - 0.5);
        const double end = std::ceil(center + support - 0.5);
        const auto lo = static_cast<std::size_t>(std::clamp(first, 0.0, last));
        const auto hi = static_cast<std::size_t>(std::clamp(end, 0.0, last));
        std::fill(acc.begin(), acc.end(), 0.0);
        double sum = 0.0;
        // Whole sample positions, counted as integers (the window is a few taps).
        for (auto n = static_cast<std::int64_t>(first); n <= static_cast<std::int64_t>(end); ++n) {
            const auto j = static_cast<double>(n);
            const double weight = lanczos3((j + 0.5 - center) / filterScale);
            if (weight == 0.0) {
                continue;
            }
            const auto k = static_cast<std::size_t>(std::clamp(j, 0.0, last));
            acc[k - lo] += weight;
            sum += weight;
        }
        w.start[i] = lo;
        w.count[i] = hi - lo + 1;
        float* out = &w.weights[i * maxTaps];
        for (std::size_t k = 0; k < w.count[i]; ++k) {
            out[k] = static_cast<float>(acc[k] / sum);
        }
    }
    return true;
}

std::uint8_t clampToByte(float v) {
    v = std::nearbyint(v);
    return static_cast<std::uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
}

// Output rows first .. end - 1.
bool scalePortableRows(const vImage_Buffer& src, const vImage_Buffer& dst, const Windows& wx,
                       const Windows& wy, std::size_t first, std::size_t end) {
    const std::size_t rowLength = src.width * 4;
    std::vector<float> scratch;
    if (!tryResize(scratch, rowLength)) {
        return false;
    }
    for (std::size_t y = first; y < end; ++y) {
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        const float* wv = &wy.weights[y * wy.maxTaps];
        for (std::size_t k = 0; k < wy.count[y]; ++k) {
            const std::uint8_t* row = detail::pixelAt(src, 0, wy.start[y] + k);
            const float weight = wv[k];
            for (std::size_t b = 0; b < rowLength; ++b) {
                scratch[b] += weight * static_cast<float>(row[b]);
            }
        }
        std::uint8_t* out = detail::pixelAt(dst, 0, y);
        for (std::size_t x = 0; x < dst.width; ++x) {
            const float* wh = &wx.weights[x * wx.maxTaps];
            const float* in = &scratch[wx.start[x] * 4];
            float c[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < wx.count[x]; ++k) {
                for (int ch = 0; ch < 4; ++ch) {
                    c[ch] += wh[k] * in[k * 4 + ch];
                }
            }
            for (int ch = 0; ch < 4; ++ch) {
                out[x * 4 + ch] = clampToByte(c[ch]);
            }
        }
    }
    return true;
}

#if LETTERPAD_VIMAGE_X86

// Rounds float weights to fixed point so that each window still sums exactly
// to one: the rounding remainder goes to the largest weight.
void quantize(const float* w, std::size_t n, std::int16_t* out) {
    constexpr int one = 1 << kWeightBits;
    int sum = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = static_cast<std::int16_t>(std::lround(w[k] * one));
        sum += out[k];
        if (std::fabs(w[k]) > std::fabs(w[largest])) {
            largest = k;
        }
    }
    out[largest] = static_cast<std::int16_t>(out[largest] + (one - sum));
}

std::int16_t saturate16(std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
}

// One multiply-add step of the vertical pass: 16 bytes of two source rows
// into two accumulators of eight 32-bit sums.
__attribute__((target("avx2"))) inline void verticalStep(const std::uint8_t* a,
                                                         const std::uint8_t* c, __m256i w,
                                                         __m256i& lo, __m256i& hi) {
    const __m256i va = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
    const __m256i vc = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(va, vc), w));
    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(va, vc), w));
}

__attribute__((target("avx2"))) inline void verticalStore(__m256i lo, __m256i hi,
                                                          std::int16_t* out) {
    const __m256i round = _mm256_set1_epi32(1 << (kWeightBits - kScratchBits - 1));
    lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), kWeightBits - kScratchBits);
    hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), kWeightBits - kScratchBits);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packs_epi32(lo, hi));
}

__attribute__((target("avx2"))) void verticalFixed(const std::uint8_t* const* rows,
                                                   const std::int32_t* pairs, std::size_t npairs,
                                                   const std::int16_t* weights, std::size_t taps,
                                                   std::size_t rowLength, std::int16_t* out) {
    std::size_t b = 0;
    // A whole cache line of every row per step: when the rows are a power of
    // two apart they share cache sets, and a line read 16 bytes at a time
    // would be evicted by the other rows before its next 16 bytes are used.
    for (; b + 64 <= rowLength; b += 64) {
        __m256i acc[8];
        for (auto& a : acc) {
            a = _mm256_setzero_si256();
        }
        for (std::size_t p = 0; p < npairs; ++p) {
            const std::uint8_t* a = rows[2 * p] + b;
            const std::uint8_t* c = rows[2 * p + 1] + b;
            const __m256i w = _mm256_set1_epi32(pairs[p]);
            verticalStep(a, c, w, acc[0], acc[1]);
            verticalStep(a + 16, c + 16, w, acc[2], acc[3]);
            verticalStep(a + 32, c + 32, w, acc[4], acc[5]);
            verticalStep(a + 48, c + 48, w, acc[6], acc[7]);
        }
        for (int q = 0; q < 4; ++q) {
            verticalStore(acc[2 * q], acc[2 * q + 1], out + b + 16 * q);
        }
    }
    for (; b + 16 <= rowLength; b += 16) {
        __m256i acc0 = _mm256_setzero_si256();
        __m256i acc1 = _mm256_setzero_si256();
        for (std::size_t p = 0; p < npairs; ++p) {
            verticalStep(rows[2 * p] + b, rows[2 * p + 1] + b, _mm256_set1_epi32(pairs[p]), acc0,
                         acc1);
        }
        verticalStore(acc0, acc1, out + b);
    }
    for (; b < rowLength; ++b) {
        std::int32_t acc = 0;
        for (std::size_t k = 0; k < taps; ++k) {
            acc += weights[k] * rows[k][b];
        }
        out[b] = saturate16((acc + (1 << (kWeightBits - kScratchBits - 1))) >>
                            (kWeightBits - kScratchBits));
    }
}

__attribute__((target("avx2"))) inline __m128i horizontalPixel(const std::int16_t* in,
                                                               const std::int16_t* w,
                                                               std::size_t quads, __m256i mask) {
    __m256i acc = _mm256_setzero_si256();
    for (std::size_t q = 0; q < quads; ++q) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + q * 16));
        v = _mm256_shuffle_epi8(v, mask);
        acc = _mm256_add_epi32(
            acc,
            _mm256_madd_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(w + q * 16))));
    }
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    sum = _mm_add_epi32(sum, _mm_set1_epi32(1 << (kWeightBits + kScratchBits - 1)));
    return _mm_srai_epi32(sum, kWeightBits + kScratchBits);
}

__attribute__((target("avx2"))) void horizontalFixed(const std::int16_t* in, std::size_t width,
                                                     const std::size_t* start,
                                                     const std::int16_t* weights, std::size_t quads,
                                                     std::uint8_t* out) {
    // Within each 128-bit lane: two pixels of four 16-bit channels become
    // channel pairs (p0c0, p1c0, p0c1, p1c1, ...), ready for multiply-add.
    const __m256i mask = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                          1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const std::size_t stride = quads * 16;
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i p0 = horizontalPixel(in + start[x] * 4, weights + x * stride, quads, mask);
        const __m128i p1 =
            horizontalPixel(in + start[x + 1] * 4, weights + (x + 1) * stride, quads, mask);
        const __m128i p2 =
            horizontalPixel(in + start[x + 2] * 4, weights + (x + 2) * stride, quads, mask);
        const __m128i p3 =
            horizontalPixel(in + start[x + 3] * 4, weights + (x + 3) * stride, quads, mask);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), packed);
    }
    for (; x < width; ++x) {
        const __m128i p = horizontalPixel(in + start[x] * 4, weights + x * stride, quads, mask);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(p, p), _mm_setzero_si128());
        const int value = _mm_cvtsi128_si32(packed);
        std::memcpy(out + x * 4, &value, 4);
    }
}

using AlignedInt16 = AlignedArray<std::int16_t>;

// Zeroed, 32-byte aligned; null when memory cannot be had.
AlignedInt16 zeroedInt16(std::size_t n) {
    auto made = allocateAligned<std::int16_t>(n, 32);
    AlignedInt16 array(nullptr, AlignedDelete<std::int16_t>{std::align_val_t{32}});
    if (made) {
        array.swap(*made);
    }
    return array;
}

// Horizontal weights laid out per pixel and tap quad as two 128-bit lanes:
// (w0, w1) four times, then (w2, w3) four times. Shared by every band.
AlignedInt16 horizontalWeights(const Windows& wx, std::size_t width, std::size_t quads) {
    AlignedInt16 hweights = zeroedInt16(width * quads * 16);
    if (!hweights) {
        return hweights;
    }
    std::vector<std::int16_t> q(quads * 4);
    for (std::size_t x = 0; x < width; ++x) {
        std::fill(q.begin(), q.end(), std::int16_t{0});
        quantize(&wx.weights[x * wx.maxTaps], wx.count[x], q.data());
        std::int16_t* out = hweights.get() + x * quads * 16;
        for (std::size_t k = 0; k < quads; ++k) {
            for (int lane = 0; lane < 2; ++lane) {
                for (int r = 0; r < 4; ++r) {
                    out[k * 16 + lane * 8 + r * 2] = q[k * 4 + lane * 2];
                    out[k * 16 + lane * 8 + r * 2 + 1] = q[k * 4 + lane * 2 + 1];
                }
            }
        }
    }
    return hweights;
}

// Output rows first .. end - 1, with scratch of their own.
bool scaleFixedRows(const vImage_Buffer& src, const vImage_Buffer& dst, const Windows& wx,
                    const Windows& wy, const std::int16_t* hweights, std::size_t first,
                    std::size_t end) {
    const std::size_t quads = (wx.maxTaps + 3) / 4;
    // The scratch row has quads * 4 pixels of zero padding: windows are padded
    // to whole quads with zero weights and may read into it.
    const std::size_t rowLength = src.width * 4;
    AlignedInt16 scratch = zeroedInt16(rowLength + quads * 16);
    std::vector<std::int16_t> vweights;
    std::vector<std::int32_t> vpairs;
    std::vector<const std::uint8_t*> rows;
    if (!scratch || !tryResize(vweights, wy.maxTaps + 1) ||
        !tryResize(vpairs, wy.maxTaps / 2 + 1) || !tryResize(rows, wy.maxTaps + 1)) {
        return false;
    }
    for (std::size_t y = first; y < end; ++y) {
        const std::size_t taps = wy.count[y];
        quantize(&wy.weights[y * wy.maxTaps], taps, vweights.data());
        for (std::size_t k = 0; k < taps; ++k) {
            rows[k] = detail::pixelAt(src, 0, wy.start[y] + k);
        }
        // An odd tap pairs with a copy of its own row at weight zero.
        vweights[taps] = 0;
        rows[taps] = rows[taps - 1];
        const std::size_t npairs = (taps + 1) / 2;
        for (std::size_t p = 0; p < npairs; ++p) {
            vpairs[p] = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(static_cast<std::uint16_t>(vweights[2 * p])) |
                (static_cast<std::uint32_t>(static_cast<std::uint16_t>(vweights[2 * p + 1]))
                 << 16));
        }
        verticalFixed(rows.data(), vpairs.data(), npairs, vweights.data(), taps, rowLength,
                      scratch.get());
        horizontalFixed(scratch.get(), dst.width, wx.start.data(), hweights, quads,
                        detail::pixelAt(dst, 0, y));
    }
    return true;
}

#endif

}  // namespace

namespace {

vImage_Error scale(const vImage_Buffer* src, const vImage_Buffer* dest, vImage_Flags flags,
                   Executor* executor) {
    if (vImage_Error e = detail::checkRegion(src); e != kvImageNoError) {
        return e;
    }
    if (vImage_Error e = detail::checkRegion(dest); e != kvImageNoError) {
        return e;
    }
    if (flags != kvImageNoFlags) {
        return kvImageUnknownFlagsBit;
    }
    Windows wx;
    Windows wy;
    if (!makeWindows(src->width, dest->width, wx) || !makeWindows(src->height, dest->height, wy)) {
        return kvImageMemoryAllocationError;
    }
    // Every output row depends only on the source and the shared tables, so
    // bands of rows may run anywhere and give the same bytes.
    std::atomic<bool> failed{false};
    const std::size_t work = (src->width * src->height + dest->width * dest->height) * 4;
#if LETTERPAD_VIMAGE_X86
    if (detail::useSimdKernels() && wx.maxTaps <= kMaxFixedTaps && wy.maxTaps <= kMaxFixedTaps) {
        const AlignedInt16 hweights = horizontalWeights(wx, dest->width, (wx.maxTaps + 3) / 4);
        if (!hweights) {
            return kvImageMemoryAllocationError;
        }
        detail::forEachRowBand(
            executor, dest->height, work, 1, [&](std::size_t first, std::size_t end) {
                if (!scaleFixedRows(*src, *dest, wx, wy, hweights.get(), first, end)) {
                    failed.store(true, std::memory_order_relaxed);
                }
            });
        return failed.load() ? kvImageMemoryAllocationError : kvImageNoError;
    }
#endif
    detail::forEachRowBand(executor, dest->height, work, 1,
                           [&](std::size_t first, std::size_t end) {
                               if (!scalePortableRows(*src, *dest, wx, wy, first, end)) {
                                   failed.store(true, std::memory_order_relaxed);
                               }
                           });
    return failed.load() ? kvImageMemoryAllocationError : kvImageNoError;
}

}  // namespace

vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                  void* /*tempBuffer*/, vImage_Flags flags) {
    return scale(src, dest, flags, nullptr);
}

vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                  void* /*tempBuffer*/, vImage_Flags flags, Executor& executor) {
    return scale(src, dest, flags, &executor);
}

}  // namespace letterpad::inline v1
