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

// For each output position of a range, a contiguous window of source
// positions and normalised weights. Taps that fall outside the source are
// folded onto the edge pixel (edge extension), so every window lies inside
// the source. Entry 0 is output position `first`.
struct Windows {
    std::size_t first = 0;
    std::vector<std::size_t> start;
    std::vector<std::size_t> count;
    std::vector<float> weights;  // stride: maxTaps
    std::size_t maxTaps = 0;

    std::size_t startOf(std::size_t i) const { return start[i - first]; }
    std::size_t countOf(std::size_t i) const { return count[i - first]; }
    const float* weightsOf(std::size_t i) const { return &weights[(i - first) * maxTaps]; }
};

template <typename T>
bool tryResize(std::vector<T>& v, std::size_t n, T value = T{}) {
    v.clear();
    return resizeVector(v, n, value).has_value();
}

// Enlarged axes longer than this take their weights from sines found by
// angle addition (one sine and one sine-cosine pair a window, not two sines a
// tap), which may differ from the direct ones in the last bit of a weight;
// shorter axes, every real image among them, keep the direct sines and so
// their bytes.
constexpr std::size_t kDirectSinesUpTo = std::size_t{1} << 18;

// One axis of a scale: its geometry and widest window.
struct Axis {
    std::size_t srcLen = 0;
    std::size_t dstLen = 0;
    double scale = 1;
    double filterScale = 1;
    double support = kLobes;
    double last = 0;
    std::size_t maxTaps = 1;
    bool fastSines = false;

    Axis(std::size_t from, std::size_t to) : srcLen(from), dstLen(to) {
        if (srcLen == dstLen) {
            return;
        }
        scale = static_cast<double>(srcLen) / static_cast<double>(dstLen);
        filterScale = std::max(scale, 1.0);
        support = kLobes * filterScale;
        last = static_cast<double>(srcLen - 1);
        fastSines = dstLen > kDirectSinesUpTo && dstLen > srcLen;
        if (fastSines) {
            // Windows from floor(c - 3.5) to ceil(c + 2.5): eight taps at most.
            maxTaps = std::min<std::size_t>(8, srcLen);
            return;
        }
        maxTaps = 0;
        for (std::size_t i = 0; i < dstLen; ++i) {
            const double center = (static_cast<double>(i) + 0.5) * scale;
            const double lo = std::clamp(std::floor(center - support - 0.5), 0.0, last);
            const double hi = std::clamp(std::ceil(center + support - 0.5), 0.0, last);
            maxTaps = std::max(maxTaps, static_cast<std::size_t>(hi - lo) + 1);
        }
    }

    // Bytes of a window table over the whole axis.
    std::size_t tableBytes() const {
        return dstLen * (2 * sizeof(std::size_t) + maxTaps * sizeof(float));
    }
};

// The windows of outputs first .. end - 1 of a long enlarged axis, whose
// taps lie one apart in x (filterScale 1): sin(pi x) changes sign from tap to
// tap and sin(pi x / 3) turns by pi / 3, and from one output to the next both
// angles turn by the same small step (plus those of a whole tap when the
// window moves on). The sines are taken directly every kReseed outputs, so
// rounding does not build up.
bool fillEnlargedWindows(const Axis& axis, std::size_t first, std::size_t end, Windows& w) {
    constexpr std::size_t kReseed = 64;
    constexpr double kCos60 = 0.5;
    constexpr double kSin60 = 0.86602540378443864676;
    const std::size_t maxTaps = axis.maxTaps;
    const double last = axis.last;
    const double step = -kPi * axis.scale;
    const double cosStep = std::cos(step);
    const double sinStep = std::sin(step);
    const double cosStep3 = std::cos(step / kLobes);
    const double sinStep3 = std::sin(step / kLobes);
    // sin and cos of pi x and of pi x / 3 at the first tap of the window.
    double s1 = 0;
    double c1 = 0;
    double s3 = 0;
    double c3 = 0;
    double previousFirst = 0;
    double acc[64];
    for (std::size_t i = first; i < end; ++i) {
        const double center = (static_cast<double>(i) + 0.5) * axis.scale;
        const double firstTap = std::floor(center - axis.support - 0.5);
        const double endTap = std::ceil(center + axis.support - 0.5);
        if ((i - first) % kReseed == 0) {
            const double angle = kPi * (firstTap + 0.5 - center);
            s1 = std::sin(angle);
            c1 = std::cos(angle);
            s3 = std::sin(angle / kLobes);
            c3 = std::cos(angle / kLobes);
        } else {
            double t = s1 * cosStep + c1 * sinStep;
            c1 = c1 * cosStep - s1 * sinStep;
            s1 = t;
            t = s3 * cosStep3 + c3 * sinStep3;
            c3 = c3 * cosStep3 - s3 * sinStep3;
            s3 = t;
            for (double moved = previousFirst; moved < firstTap; moved += 1) {
                s1 = -s1;
                c1 = -c1;
                t = s3 * kCos60 + c3 * kSin60;
                c3 = c3 * kCos60 - s3 * kSin60;
                s3 = t;
            }
        }
        previousFirst = firstTap;
        const auto lo = static_cast<std::size_t>(std::clamp(firstTap, 0.0, last));
        const auto hi = static_cast<std::size_t>(std::clamp(endTap, 0.0, last));
        const std::size_t count = hi - lo + 1;
        double sum = 0.0;
        if (firstTap >= 0.0 && endTap <= last) {
            // Inside the source: no taps to fold, every tap's angles from the
            // first's by the turns of whole taps, independently.
            constexpr double kCosTurn[8] = {1, kCos60, -kCos60, -1, -kCos60, kCos60, 1, kCos60};
            constexpr double kSinTurn[8] = {0, kSin60, kSin60, 0, -kSin60, -kSin60, 0, kSin60};
            constexpr double kSign[8] = {1, -1, 1, -1, 1, -1, 1, -1};
            const double a = firstTap + 0.5 - center;
            for (std::size_t t = 0; t < count; ++t) {
                const double x = a + static_cast<double>(t);
                const double px = kPi * x;
                const double sine3 = s3 * kCosTurn[t] + c3 * kSinTurn[t];
                const double weight = kLobes * (kSign[t] * s1) * sine3 / (px * px);
                acc[t] = x == 0.0 ? 1.0 : (x > -kLobes && x < kLobes ? weight : 0.0);
                sum += acc[t];
            }
        } else {
            std::fill(acc, acc + count, 0.0);
            double ts1 = s1;
            double ts3 = s3;
            double tc3 = c3;
            for (auto t = static_cast<std::int64_t>(firstTap);
                 t <= static_cast<std::int64_t>(endTap); ++t) {
                const auto j = static_cast<double>(t);
                const double x = j + 0.5 - center;
                double weight = 0.0;
                if (x == 0.0) {
                    weight = 1.0;
                } else if (x > -kLobes && x < kLobes) {
                    const double px = kPi * x;
                    weight = kLobes * ts1 * ts3 / (px * px);
                }
                ts1 = -ts1;
                const double turned = ts3 * kCos60 + tc3 * kSin60;
                tc3 = tc3 * kCos60 - ts3 * kSin60;
                ts3 = turned;
                const auto k = static_cast<std::size_t>(std::clamp(j, 0.0, last));
                acc[k - lo] += weight;
                sum += weight;
            }
        }
        const std::size_t row = i - first;
        w.start[row] = lo;
        w.count[row] = count;
        float* out = &w.weights[row * maxTaps];
        const double scaleBy = 1.0 / sum;
        for (std::size_t k = 0; k < count; ++k) {
            out[k] = static_cast<float>(acc[k] * scaleBy);
        }
    }
    return true;
}

// The windows of outputs first .. end - 1 of `axis`.
bool fillWindows(const Axis& axis, std::size_t first, std::size_t end, Windows& w) {
    const std::size_t n = end - first;
    w.first = first;
    w.maxTaps = axis.maxTaps;
    if (!tryResize(w.start, n) || !tryResize(w.count, n)) {
        return false;
    }
    if (axis.srcLen == axis.dstLen) {
        if (!tryResize(w.weights, n, 1.0f)) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            w.start[i] = first + i;
            w.count[i] = 1;
        }
        return true;
    }
    const std::size_t maxTaps = axis.maxTaps;
    if (!tryResize(w.weights, n * maxTaps, 0.0f)) {
        return false;
    }
    if (axis.fastSines) {
        return fillEnlargedWindows(axis, first, end, w);
    }
    std::vector<double> acc;
    if (!tryResize(acc, maxTaps, 0.0)) {
        return false;
    }
    const double last = axis.last;
    for (std::size_t i = first; i < end; ++i) {
        const double center = (static_cast<double>(i) + 0.5) * axis.scale;
        const double firstTap = std::floor(center - axis.support - 0.5);
        const double endTap = std::ceil(center + axis.support - 0.5);
        const auto lo = static_cast<std::size_t>(std::clamp(firstTap, 0.0, last));
        const auto hi = static_cast<std::size_t>(std::clamp(endTap, 0.0, last));
        std::fill(acc.begin(), acc.end(), 0.0);
        double sum = 0.0;
        // Whole sample positions, counted as integers (the window is a few taps).
        for (auto t = static_cast<std::int64_t>(firstTap); t <= static_cast<std::int64_t>(endTap);
             ++t) {
            const auto j = static_cast<double>(t);
            const double weight = lanczos3((j + 0.5 - center) / axis.filterScale);
            if (weight == 0.0) {
                continue;
            }
            const auto k = static_cast<std::size_t>(std::clamp(j, 0.0, last));
            acc[k - lo] += weight;
            sum += weight;
        }
        const std::size_t row = i - first;
        w.start[row] = lo;
        w.count[row] = hi - lo + 1;
        float* out = &w.weights[row * maxTaps];
        for (std::size_t k = 0; k < w.count[row]; ++k) {
            out[k] = static_cast<float>(acc[k] / sum);
        }
    }
    return true;
}

// Output rows are taken in chunks of this many, each with its own vertical
// windows, so that the tables stay small however tall the output.
constexpr std::size_t kRowChunk = 1024;

// Horizontal windows: one table for the whole output row where it is small,
// else filled a chunk of columns at a time, row after row.
constexpr std::size_t kColumnChunk = 4096;
constexpr std::size_t kMaxTableBytes = std::size_t{16} << 20;

// Rounded to nearest, ties to even, then clamped to 0 ... 255. Adding and
// taking away 1.5 x 2^23 rounds as nearbyint does for the magnitudes a
// filter gives (far below 2^22), without a library call.
std::uint8_t clampToByte(float v) {
    constexpr float kRound = 12582912.0f;
    v = (v + kRound) - kRound;
    return static_cast<std::uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
}

// The horizontal pass for columns x0 .. x1 - 1 of one output row, from a row
// of floats (4 a pixel) `in`.
void horizontalFloat(const float* in, const Windows& wx, std::size_t x0, std::size_t x1,
                     std::uint8_t* out) {
    for (std::size_t x = x0; x < x1; ++x) {
        const float* wh = wx.weightsOf(x);
        const float* p = &in[wx.startOf(x) * 4];
        float c[4] = {0, 0, 0, 0};
        for (std::size_t k = 0; k < wx.countOf(x); ++k) {
            for (int ch = 0; ch < 4; ++ch) {
                c[ch] += wh[k] * p[k * 4 + ch];
            }
        }
        for (int ch = 0; ch < 4; ++ch) {
            out[x * 4 + ch] = clampToByte(c[ch]);
        }
    }
}

// Runs pass(windows, x0, x1) over every output column: once with the whole
// table where there is one, else a chunk of freshly filled windows at a time.
template <typename Pass>
bool forEachColumnChunk(const Axis& ax, const Windows* whole, Windows& chunk, Pass&& pass) {
    if (whole != nullptr) {
        pass(*whole, std::size_t{0}, ax.dstLen);
        return true;
    }
    for (std::size_t x0 = 0; x0 < ax.dstLen; x0 += kColumnChunk) {
        const std::size_t x1 = std::min(ax.dstLen, x0 + kColumnChunk);
        if (!fillWindows(ax, x0, x1, chunk)) {
            return false;
        }
        pass(chunk, x0, x1);
    }
    return true;
}

// Output rows first .. end - 1.
bool scalePortableRows(const vImage_Buffer& src, const vImage_Buffer& dst, const Axis& ax,
                       const Windows* wholeX, const Axis& ay, std::size_t first, std::size_t end) {
    const std::size_t rowLength = src.width * 4;
    std::vector<float> scratch;
    Windows wy;
    Windows wx;
    if (!tryResize(scratch, rowLength)) {
        return false;
    }
    for (std::size_t c0 = first; c0 < end; c0 += kRowChunk) {
        const std::size_t c1 = std::min(end, c0 + kRowChunk);
        if (!fillWindows(ay, c0, c1, wy)) {
            return false;
        }
        for (std::size_t y = c0; y < c1; ++y) {
            std::fill(scratch.begin(), scratch.end(), 0.0f);
            const float* wv = wy.weightsOf(y);
            for (std::size_t k = 0; k < wy.countOf(y); ++k) {
                const std::uint8_t* row = detail::pixelAt(src, 0, wy.startOf(y) + k);
                const float weight = wv[k];
                for (std::size_t b = 0; b < rowLength; ++b) {
                    scratch[b] += weight * static_cast<float>(row[b]);
                }
            }
            std::uint8_t* out = detail::pixelAt(dst, 0, y);
            if (!forEachColumnChunk(ax, wholeX, wx,
                                    [&](const Windows& w, std::size_t x0, std::size_t x1) {
                                        horizontalFloat(scratch.data(), w, x0, x1, out);
                                    })) {
                return false;
            }
        }
    }
    return true;
}

// The other order, for outputs much taller than their source and much
// narrower (a column of ten million pixels from a photo): each source row is
// filtered horizontally once, into a float image of source height and output
// width, and output rows are then made from its few rows in their window,
// instead of filtering whole source rows again for every output row.
struct HorizontalFirst {
    std::vector<float> rows;  // source height x output width x 4
    std::size_t rowLength = 0;
};

bool horizontalFirstRows(const vImage_Buffer& src, const Axis& ax, const Windows* wholeX,
                         HorizontalFirst& mid, std::size_t first, std::size_t end) {
    Windows wx;
    std::vector<float> in;
    if (!tryResize(in, src.width * 4)) {
        return false;
    }
    for (std::size_t r = first; r < end; ++r) {
        const std::uint8_t* row = detail::pixelAt(src, 0, r);
        for (std::size_t b = 0; b < in.size(); ++b) {
            in[b] = static_cast<float>(row[b]);
        }
        float* out = &mid.rows[r * mid.rowLength];
        if (!forEachColumnChunk(ax, wholeX, wx,
                                [&](const Windows& w, std::size_t x0, std::size_t x1) {
                                    for (std::size_t x = x0; x < x1; ++x) {
                                        const float* wh = w.weightsOf(x);
                                        const float* p = &in[w.startOf(x) * 4];
                                        float c[4] = {0, 0, 0, 0};
                                        for (std::size_t k = 0; k < w.countOf(x); ++k) {
                                            for (int ch = 0; ch < 4; ++ch) {
                                                c[ch] += wh[k] * p[k * 4 + ch];
                                            }
                                        }
                                        for (int ch = 0; ch < 4; ++ch) {
                                            out[x * 4 + ch] = c[ch];
                                        }
                                    }
                                })) {
            return false;
        }
    }
    return true;
}

template <std::size_t kLanes>
void verticalLanes(const Windows& wy, std::size_t y, const HorizontalFirst& mid, std::size_t b0,
                   std::uint8_t* out, std::size_t n) {
    const float* wv = wy.weightsOf(y);
    float part[kLanes] = {};
    for (std::size_t k = 0; k < wy.countOf(y); ++k) {
        const float* row = &mid.rows[(wy.startOf(y) + k) * mid.rowLength + b0];
        const float weight = wv[k];
        for (std::size_t b = 0; b < kLanes; ++b) {
            part[b] += weight * row[b];
        }
    }
    for (std::size_t b = 0; b < n; ++b) {
        out[b0 + b] = clampToByte(part[b]);
    }
}

bool verticalLastRows(const vImage_Buffer& dst, const Axis& ay, const HorizontalFirst& mid,
                      std::size_t first, std::size_t end) {
    Windows wy;
    for (std::size_t c0 = first; c0 < end; c0 += kRowChunk) {
        const std::size_t c1 = std::min(end, c0 + kRowChunk);
        if (!fillWindows(ay, c0, c1, wy)) {
            return false;
        }
        for (std::size_t y = c0; y < c1; ++y) {
            std::uint8_t* out = detail::pixelAt(dst, 0, y);
            // Sums held in registers across the taps: one pixel, or sixteen
            // floats at a time (lanes past the row's end are left unwritten).
            if (mid.rowLength == 4) {
                verticalLanes<4>(wy, y, mid, 0, out, 4);
            } else {
                for (std::size_t b0 = 0; b0 < mid.rowLength; b0 += 16) {
                    verticalLanes<16>(wy, y, mid, b0, out,
                                      std::min<std::size_t>(16, mid.rowLength - b0));
                }
            }
        }
    }
    return true;
}

// Whether the horizontal pass should go first: the usual order costs four
// times as much or more, and the intermediate image stays modest. (The two
// orders round differently, each within one step of the exact result; the
// threshold keeps the usual order, and its bytes, for every ordinary shape.)
bool horizontalFirstPays(const Axis& ax, const Axis& ay) {
    const double vertical = static_cast<double>(ay.dstLen) *
                            (static_cast<double>(ay.maxTaps) * static_cast<double>(ax.srcLen) +
                             static_cast<double>(ax.dstLen) * static_cast<double>(ax.maxTaps));
    const double horizontal = static_cast<double>(ay.srcLen) * static_cast<double>(ax.dstLen) *
                                  static_cast<double>(ax.maxTaps) +
                              static_cast<double>(ay.dstLen) * static_cast<double>(ax.dstLen) *
                                  static_cast<double>(ay.maxTaps);
    const double midBytes =
        static_cast<double>(ay.srcLen) * static_cast<double>(ax.dstLen) * 4 * sizeof(float);
    return vertical >= 64 * horizontal && midBytes <= static_cast<double>(kMaxTableBytes) * 4;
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
                    const Axis& ay, const std::int16_t* hweights, std::size_t first,
                    std::size_t end) {
    Windows wy;
    const std::size_t quads = (wx.maxTaps + 3) / 4;
    // The scratch row has quads * 4 pixels of zero padding: windows are padded
    // to whole quads with zero weights and may read into it.
    const std::size_t rowLength = src.width * 4;
    AlignedInt16 scratch = zeroedInt16(rowLength + quads * 16);
    std::vector<std::int16_t> vweights;
    std::vector<std::int32_t> vpairs;
    std::vector<const std::uint8_t*> rows;
    if (!scratch || !tryResize(vweights, ay.maxTaps + 1) ||
        !tryResize(vpairs, ay.maxTaps / 2 + 1) || !tryResize(rows, ay.maxTaps + 1)) {
        return false;
    }
    for (std::size_t y = first; y < end; ++y) {
        if (y == first || y - wy.first == wy.start.size()) {
            if (!fillWindows(ay, y, std::min(end, y + kRowChunk), wy)) {
                return false;
            }
        }
        const std::size_t taps = wy.countOf(y);
        quantize(wy.weightsOf(y), taps, vweights.data());
        for (std::size_t k = 0; k < taps; ++k) {
            rows[k] = detail::pixelAt(src, 0, wy.startOf(y) + k);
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
    const Axis ax(src->width, dest->width);
    const Axis ay(src->height, dest->height);
    // Every output row depends only on the source and the shared tables, so
    // bands of rows may run anywhere and give the same bytes.
    std::atomic<bool> failed{false};
    const std::size_t work = (src->width * src->height + dest->width * dest->height) * 4;
    const auto fail = [&failed](bool ok) {
        if (!ok) {
            failed.store(true, std::memory_order_relaxed);
        }
    };
#if LETTERPAD_VIMAGE_X86
    const std::size_t quads = (ax.maxTaps + 3) / 4;
    if (detail::useSimdKernels() && ax.maxTaps <= kMaxFixedTaps && ay.maxTaps <= kMaxFixedTaps &&
        dest->width * quads * 16 * sizeof(std::int16_t) <= 4 * kMaxTableBytes) {
        Windows wx;
        if (!fillWindows(ax, 0, ax.dstLen, wx)) {
            return kvImageMemoryAllocationError;
        }
        const AlignedInt16 hweights = horizontalWeights(wx, dest->width, quads);
        if (!hweights) {
            return kvImageMemoryAllocationError;
        }
        detail::forEachRowBand(
            executor, dest->height, work, 1, [&](std::size_t first, std::size_t end) {
                fail(scaleFixedRows(*src, *dest, wx, ay, hweights.get(), first, end));
            });
        return failed.load() ? kvImageMemoryAllocationError : kvImageNoError;
    }
#endif
    Windows table;
    const Windows* wholeX = nullptr;
    if (ax.tableBytes() <= kMaxTableBytes) {
        if (!fillWindows(ax, 0, ax.dstLen, table)) {
            return kvImageMemoryAllocationError;
        }
        wholeX = &table;
    }
    if (horizontalFirstPays(ax, ay)) {
        HorizontalFirst mid;
        mid.rowLength = dest->width * 4;
        // Padded, so that the vertical pass may read whole vectors past a
        // row's end.
        if (!tryResize(mid.rows, src->height * mid.rowLength + 16)) {
            return kvImageMemoryAllocationError;
        }
        detail::forEachRowBand(executor, src->height, work, 1,
                               [&](std::size_t first, std::size_t end) {
                                   fail(horizontalFirstRows(*src, ax, wholeX, mid, first, end));
                               });
        if (!failed.load()) {
            detail::forEachRowBand(executor, dest->height, work, 1,
                                   [&](std::size_t first, std::size_t end) {
                                       fail(verticalLastRows(*dest, ay, mid, first, end));
                                   });
        }
        return failed.load() ? kvImageMemoryAllocationError : kvImageNoError;
    }
    detail::forEachRowBand(executor, dest->height, work, 1,
                           [&](std::size_t first, std::size_t end) {
                               fail(scalePortableRows(*src, *dest, ax, wholeX, ay, first, end));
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
