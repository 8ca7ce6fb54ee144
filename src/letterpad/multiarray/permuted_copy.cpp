#include <letterpad/multiarray/permuted_copy.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <letterpad/graphics/cpu_dispatch.h>
#include <letterpad/multiarray/reshaped_view.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LETTERPAD_PERMUTE_X86 1
#else
#define LETTERPAD_PERMUTE_X86 0
#endif

namespace letterpad::inline v1::multiarray {
namespace {

using Index = std::int64_t;

letterpad::Error precondition(std::string text) {
    return letterpad::libraryError(letterpad::kLibraryErrorInvalidArgument, std::move(text));
}

// The element-by-element definition for orders that repeat an axis: walk the
// source's indices in row-major order, reading through its strides, and
// scatter each element (later ones overwrite earlier ones).
template <class Word>
void copyByOdometer(const Word* src, Word* dst, const std::vector<Index>& shape,
                    const std::vector<Index>& srcStrides, std::span<const Index> order,
                    const std::vector<Index>& dstStrides) {
    const std::size_t n = shape.size();
    // weight[a]: destination step for one step of source axis a.
    std::vector<Index> weight(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        weight[static_cast<std::size_t>(order[k])] += dstStrides[k];
    }
    std::vector<Index> pos(n, 0);
    Index from = 0;
    Index to = 0;
    while (true) {
        dst[to] = src[from];
        std::size_t d = n;
        while (d > 0) {
            --d;
            ++pos[d];
            from += srcStrides[d];
            to += weight[d];
            if (pos[d] < shape[d]) {
                break;
            }
            from -= pos[d] * srcStrides[d];
            to -= pos[d] * weight[d];
            pos[d] = 0;
            if (d == 0) {
                return;
            }
        }
    }
}

// dst[i * dP + j] = src[i * sP + j * sQ] for i in [i0, i1), j in [j0, j1), in
// 8 x 8 tiles through a small buffer, so that both sides are walked along
// their faster axis.
template <class Word>
void copyRegion(const Word* src, Index sP, Index sQ, Word* dst, Index dP, Index i0, Index i1,
                Index j0, Index j1) {
    constexpr Index kTile = 8;
    Word tile[kTile][kTile];
    for (Index ti = i0; ti < i1; ti += kTile) {
        const Index ni = std::min(kTile, i1 - ti);
        for (Index tj = j0; tj < j1; tj += kTile) {
            const Index nj = std::min(kTile, j1 - tj);
            const Word* s = src + ti * sP + tj * sQ;
            Word* d = dst + ti * dP + tj;
            for (Index j = 0; j < nj; ++j) {
                for (Index i = 0; i < ni; ++i) {
                    tile[j][i] = s[j * sQ + i * sP];
                }
            }
            for (Index i = 0; i < ni; ++i) {
                for (Index j = 0; j < nj; ++j) {
                    d[i * dP + j] = tile[j][i];
                }
            }
        }
    }
}

// Planes with few columns: the destination is written row after row (a few
// elements each), the columns read as that many streams. kCols fixes the count
// for the compiler where it is small.
template <class Word, Index kCols>
void interleave(const Word* src, Index sP, Index sQ, Word* dst, Index dP, Index rows, Index cols) {
    const Index n = kCols > 0 ? kCols : cols;
    for (Index i = 0; i < rows; ++i) {
        for (Index j = 0; j < n; ++j) {
            dst[i * dP + j] = src[i * sP + j * sQ];
        }
    }
}

// Planes with few rows: the source is read in order, the rows written as that
// many streams.
template <class Word, Index kRows>
void deinterleave(const Word* src, Index sP, Index sQ, Word* dst, Index dP, Index rows,
                  Index cols) {
    const Index n = kRows > 0 ? kRows : rows;
    for (Index j = 0; j < cols; ++j) {
        for (Index i = 0; i < n; ++i) {
            dst[i * dP + j] = src[i * sP + j * sQ];
        }
    }
}

#if LETTERPAD_PERMUTE_X86

// GCC 12 takes the undefined vectors inside the AVX-512 shuffle intrinsics
// for uninitialised variables of ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Whole tiles of a plane with sP = 1: destination rows i (kRows of them) take
// kCols elements each from kCols source rows j, transposed in registers, so
// that every tile reads and writes whole 64-byte lines. kStream writes them
// with non-temporal stores, which skip reading the destination's lines into
// the cache first (a third of the memory traffic for results larger than the
// cache). The plane is walked in blocks of kBlockRows destination rows by
// kBlockCols columns: a block reads a few source rows along a long run (the
// processor's prefetchers follow it) and writes one line to each of its
// destination rows. Measured on a 2048 x 2048 transpose into a warm array:
// 256 x 32 ran at memcpy speed, 64 x 64 at 1.4-1.5x it.
constexpr Index kBlockRows = 256;
constexpr Index kBlockCols = 32;

// 8 x 8 doubles: rows r[j] = source row j, out[i] = destination row i.
[[gnu::target("avx512f"), gnu::always_inline]] inline void transpose8x8(__m512d r[8]) {
    __m512d t[8];
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm512_unpacklo_pd(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm512_unpackhi_pd(r[2 * k], r[2 * k + 1]);
    }
    // t[2k] lane L: rows 2k, 2k+1 of column 2L; t[2k+1] of column 2L+1.
    __m512d u[8];
    for (int h = 0; h < 2; ++h) {
        for (int c = 0; c < 2; ++c) {
            const __m512d a = t[4 * h + c];
            const __m512d b = t[4 * h + 2 + c];
            u[4 * h + c] = _mm512_shuffle_f64x2(a, b, 0x88);
            u[4 * h + 2 + c] = _mm512_shuffle_f64x2(a, b, 0xDD);
        }
    }
    // u[m] lanes: column m' rows 0-1 (of its half), column m' + 4 rows 0-1,
    // column m' rows 2-3, column m' + 4 rows 2-3, where m' is c (m = c) or
    // 2 + c (m = 2 + c).
    for (int m = 0; m < 4; ++m) {
        r[m] = _mm512_shuffle_f64x2(u[m], u[4 + m], 0x88);
        r[m + 4] = _mm512_shuffle_f64x2(u[m], u[4 + m], 0xDD);
    }
}

template <bool kStream>
[[gnu::target("avx512f")]] void tilesDouble512(const double* src, Index sQ, double* dst, Index dP,
                                               Index rows, Index cols) {
    for (Index bi = 0; bi < rows; bi += kBlockRows) {
        const Index ei = std::min(rows, bi + kBlockRows);
        for (Index bj = 0; bj < cols; bj += kBlockCols) {
            const Index ej = std::min(cols, bj + kBlockCols);
            for (Index j0 = bj; j0 < ej; j0 += 8) {
                // The plane's last columns, fewer than a tile, under a mask.
                const Index n = std::min<Index>(8, ej - j0);
                const auto lanes = static_cast<__mmask8>((1u << n) - 1u);
                for (Index i0 = bi; i0 < ei; i0 += 8) {
                    __m512d r[8];
                    for (int j = 0; j < 8; ++j) {
                        r[j] =
                            j < n ? _mm512_loadu_pd(src + i0 + (j0 + j) * sQ) : _mm512_setzero_pd();
                    }
                    transpose8x8(r);
                    for (int i = 0; i < 8; ++i) {
                        double* out = dst + (i0 + i) * dP + j0;
                        if (n < 8) {
                            _mm512_mask_storeu_pd(out, lanes, r[i]);
                        } else if constexpr (kStream) {
                            _mm512_stream_pd(out, r[i]);
                        } else {
                            _mm512_storeu_pd(out, r[i]);
                        }
                    }
                }
            }
        }
    }
}

// 16 x 16 floats.
[[gnu::target("avx512f"), gnu::always_inline]] inline void transpose16x16(__m512 r[16]) {
    __m512 a[16];
    for (int k = 0; k < 8; ++k) {
        a[2 * k] = _mm512_unpacklo_ps(r[2 * k], r[2 * k + 1]);
        a[2 * k + 1] = _mm512_unpackhi_ps(r[2 * k], r[2 * k + 1]);
    }
    // b[4k + c] lane L: column 4L + c, rows 4k ... 4k + 3.
    __m512 b[16];
    for (int k = 0; k < 4; ++k) {
        const __m512d a0 = _mm512_castps_pd(a[4 * k]);
        const __m512d a1 = _mm512_castps_pd(a[4 * k + 1]);
        const __m512d a2 = _mm512_castps_pd(a[4 * k + 2]);
        const __m512d a3 = _mm512_castps_pd(a[4 * k + 3]);
        b[4 * k] = _mm512_castpd_ps(_mm512_unpacklo_pd(a0, a2));
        b[4 * k + 1] = _mm512_castpd_ps(_mm512_unpackhi_pd(a0, a2));
        b[4 * k + 2] = _mm512_castpd_ps(_mm512_unpacklo_pd(a1, a3));
        b[4 * k + 3] = _mm512_castpd_ps(_mm512_unpackhi_pd(a1, a3));
    }
    // The 128-bit lanes of the four groups, transposed as a 4 x 4 matrix.
    for (int c = 0; c < 4; ++c) {
        const __m512 h0 = _mm512_shuffle_f32x4(b[c], b[4 + c], 0x88);
        const __m512 h1 = _mm512_shuffle_f32x4(b[c], b[4 + c], 0xDD);
        const __m512 h2 = _mm512_shuffle_f32x4(b[8 + c], b[12 + c], 0x88);
        const __m512 h3 = _mm512_shuffle_f32x4(b[8 + c], b[12 + c], 0xDD);
        r[c] = _mm512_shuffle_f32x4(h0, h2, 0x88);
        r[8 + c] = _mm512_shuffle_f32x4(h0, h2, 0xDD);
        r[4 + c] = _mm512_shuffle_f32x4(h1, h3, 0x88);
        r[12 + c] = _mm512_shuffle_f32x4(h1, h3, 0xDD);
    }
}

template <bool kStream>
[[gnu::target("avx512f")]] void tilesFloat512(const float* src, Index sQ, float* dst, Index dP,
                                              Index rows, Index cols) {
    for (Index bi = 0; bi < rows; bi += kBlockRows) {
        const Index ei = std::min(rows, bi + kBlockRows);
        for (Index bj = 0; bj < cols; bj += kBlockCols) {
            const Index ej = std::min(cols, bj + kBlockCols);
            for (Index j0 = bj; j0 < ej; j0 += 16) {
                // The plane's last columns, fewer than a tile, under a mask.
                const Index n = std::min<Index>(16, ej - j0);
                const auto lanes = static_cast<__mmask16>((1u << n) - 1u);
                for (Index i0 = bi; i0 < ei; i0 += 16) {
                    __m512 r[16];
                    for (int j = 0; j < 16; ++j) {
                        r[j] =
                            j < n ? _mm512_loadu_ps(src + i0 + (j0 + j) * sQ) : _mm512_setzero_ps();
                    }
                    transpose16x16(r);
                    for (int i = 0; i < 16; ++i) {
                        float* out = dst + (i0 + i) * dP + j0;
                        if (n < 16) {
                            _mm512_mask_storeu_ps(out, lanes, r[i]);
                        } else if constexpr (kStream) {
                            _mm512_stream_ps(out, r[i]);
                        } else {
                            _mm512_storeu_ps(out, r[i]);
                        }
                    }
                }
            }
        }
    }
}

// 4 x 8 doubles with AVX: each pair of destination rows is made from 16-byte
// pieces of four source rows.
template <bool kStream>
[[gnu::target("avx")]] void tilesDoubleAvx(const double* src, Index sQ, double* dst, Index dP,
                                           Index rows, Index cols) {
    for (Index bi = 0; bi < rows; bi += kBlockRows) {
        const Index ei = std::min(rows, bi + kBlockRows);
        for (Index bj = 0; bj < cols; bj += kBlockCols) {
            const Index ej = std::min(cols, bj + kBlockCols);
            for (Index j0 = bj; j0 < ej; j0 += 8) {
                for (Index i0 = bi; i0 < ei; i0 += 4) {
                    for (Index i = i0; i < i0 + 4; i += 2) {
                        double* row0 = dst + i * dP + j0;
                        double* row1 = row0 + dP;
                        for (Index j = 0; j < 8; j += 4) {
                            const double* p = src + i + (j0 + j) * sQ;
                            const __m256d x0 =
                                _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)),
                                                     _mm_loadu_pd(p + 2 * sQ), 1);
                            const __m256d x1 =
                                _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + sQ)),
                                                     _mm_loadu_pd(p + 3 * sQ), 1);
                            if constexpr (kStream) {
                                _mm256_stream_pd(row0 + j, _mm256_unpacklo_pd(x0, x1));
                                _mm256_stream_pd(row1 + j, _mm256_unpackhi_pd(x0, x1));
                            } else {
                                _mm256_storeu_pd(row0 + j, _mm256_unpacklo_pd(x0, x1));
                                _mm256_storeu_pd(row1 + j, _mm256_unpackhi_pd(x0, x1));
                            }
                        }
                    }
                }
            }
        }
    }
}

// 8 x 16 floats with AVX: two 8 x 8 transposes side by side, so that each
// destination row gets a whole line.
template <bool kStream>
[[gnu::target("avx")]] void tilesFloatAvx(const float* src, Index sQ, float* dst, Index dP,
                                          Index rows, Index cols) {
    for (Index bi = 0; bi < rows; bi += kBlockRows) {
        const Index ei = std::min(rows, bi + kBlockRows);
        for (Index bj = 0; bj < cols; bj += kBlockCols) {
            const Index ej = std::min(cols, bj + kBlockCols);
            for (Index j0 = bj; j0 < ej; j0 += 16) {
                for (Index i0 = bi; i0 < ei; i0 += 8) {
                    for (Index half = 0; half < 16; half += 8) {
                        __m256 r[8];
                        for (int j = 0; j < 8; ++j) {
                            r[j] = _mm256_loadu_ps(src + i0 + (j0 + half + j) * sQ);
                        }
                        __m256 t[8];
                        for (int k = 0; k < 4; ++k) {
                            t[2 * k] = _mm256_unpacklo_ps(r[2 * k], r[2 * k + 1]);
                            t[2 * k + 1] = _mm256_unpackhi_ps(r[2 * k], r[2 * k + 1]);
                        }
                        __m256 u[8];
                        for (int h = 0; h < 2; ++h) {
                            u[4 * h] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], 0x44);
                            u[4 * h + 1] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], 0xEE);
                            u[4 * h + 2] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], 0x44);
                            u[4 * h + 3] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], 0xEE);
                        }
                        for (int c = 0; c < 4; ++c) {
                            float* out0 = dst + (i0 + c) * dP + j0 + half;
                            float* out1 = dst + (i0 + 4 + c) * dP + j0 + half;
                            const __m256 lo = _mm256_permute2f128_ps(u[c], u[4 + c], 0x20);
                            const __m256 hi = _mm256_permute2f128_ps(u[c], u[4 + c], 0x31);
                            if constexpr (kStream) {
                                _mm256_stream_ps(out0, lo);
                                _mm256_stream_ps(out1, hi);
                            } else {
                                _mm256_storeu_ps(out0, lo);
                                _mm256_storeu_ps(out1, hi);
                            }
                        }
                    }
                }
            }
        }
    }
}

// Interleaving K = 2 ... 4 planes into pixels (dst[i * K + j] = src[i + j * sQ])
// and back (dst[j * dP + i] = src[j * K + i]), a vector of pixels at a time:
// each output vector is gathered from the K input vectors with one
// two-source permute, plus a masked one from the third vector or a blend of
// a second two-source permute for the fourth.
template <class Word>
struct Lanes512;

template <>
struct Lanes512<std::uint32_t> {
    using Vector = __m512;
    using Mask = __mmask16;
    static constexpr Index kCount = 16;
    [[gnu::target("avx512f"), gnu::always_inline]] static Vector load(const std::uint32_t* p) {
        return _mm512_loadu_ps(p);
    }
    [[gnu::target("avx512f"), gnu::always_inline]] static void store(std::uint32_t* p, Vector v,
                                                                     bool stream) {
        auto* f = reinterpret_cast<float*>(p);
        stream ? _mm512_stream_ps(f, v) : _mm512_storeu_ps(f, v);
    }
    [[gnu::target("avx512f"), gnu::always_inline]] static __m512i indices(const Index* idx) {
        alignas(64) std::int32_t v[16];
        for (int e = 0; e < 16; ++e) {
            v[e] = static_cast<std::int32_t>(idx[e]);
        }
        return _mm512_load_si512(v);
    }
    [[gnu::target("avx512f"), gnu::always_inline]] static Vector two(Vector a, __m512i i,
                                                                     Vector b) {
        return _mm512_permutex2var_ps(a, i, b);
    }
    [[gnu::target("avx512f"), gnu::always_inline]] static Vector blend(Vector a, Mask m, Vector b) {
        return _mm512_mask_mov_ps(a, m, b);
    }
};

template <>
struct Lanes512<std::uint64_t> {
    using Vector = __m512d;
    using Mask = __mmask8;
    static constexpr Index kCount = 8;
    [[gnu::target("avx512f"), gnu::always_inline]] static Vector load(const std::uint64_t* p) {
        return _mm512_loadu_pd(p);
    }
    [[gnu::target("avx512f"), gnu::always_inline]] static void store(std::uint64_t* p, Vector v,
                                                                     bool stream) {
        auto* d = reinterpret_cast<double*>(p);
        stream ? _mm512_stream_pd(d, v) : _mm512_storeu_pd(d, v);
    }
    [[gnu::target("avx512f"), gnu::always_inline]] static __m512i indices(const Index* idx) {
        alignas(64) std::int64_t v[8];
        for (int e = 0; e < 8; ++e) {
            v[e] = idx[e];
        }
        return _mm512_load_si512(v);
    }
    [[gnu::target("avx512f"), gnu::always_inline]] static Vector two(Vector a, __m512i i,
                                                                     Vector b) {
        return _mm512_permutex2var_pd(a, i, b);
    }
    [[gnu::target("avx512f"), gnu::always_inline]] static Vector blend(Vector a, Mask m, Vector b) {
        return _mm512_mask_mov_pd(a, m, b);
    }
};

// For output vector m: lane e takes input `which` (0 ... K-1) at lane
// `at`; the permutes take inputs (0, 1) and (2, 3), the mask marks lanes
// from the second pair.
template <class L, int K>
struct Gather {
    __m512i low[K];
    __m512i high[K];
    typename L::Mask fromHigh[K];

    template <class Where>
    [[gnu::target("avx512f"), gnu::always_inline]] explicit Gather(Where where) {
        for (int m = 0; m < K; ++m) {
            Index lowIdx[16] = {};
            Index highIdx[16] = {};
            unsigned mask = 0;
            for (Index e = 0; e < L::kCount; ++e) {
                const auto [which, at] = where(m * L::kCount + e);
                if (which < 2) {
                    lowIdx[e] = at + which * L::kCount;
                } else {
                    highIdx[e] = at + (which - 2) * L::kCount;
                    mask |= 1u << e;
                }
            }
            low[m] = L::indices(lowIdx);
            high[m] = L::indices(highIdx);
            fromHigh[m] = static_cast<typename L::Mask>(mask);
        }
    }

    [[gnu::target("avx512f"), gnu::always_inline]] typename L::Vector take(
        int m, const typename L::Vector (&in)[K]) const {
        const auto a = L::two(in[0], low[m], in[1]);
        if constexpr (K == 2) {
            return a;
        } else {
            const auto b = L::two(in[2], high[m], K == 4 ? in[3] : in[2]);
            return L::blend(a, fromHigh[m], b);
        }
    }
};

// Pixels 0 ... (rows rounded down to whole vectors) - 1 of
// dst[i * K + j] = src[i + j * sQ]; returns the pixels done.
template <class Word, int K>
[[gnu::target("avx512f")]] Index interleave512(const Word* src, Index sQ, Word* dst, Index rows,
                                               bool stream) {
    using L = Lanes512<Word>;
    const Gather<L, K> gather([](Index f) { return std::pair<Index, Index>{f % K, f / K}; });
    const Index done = rows - rows % L::kCount;
    for (Index i = 0; i < done; i += L::kCount) {
        typename L::Vector in[K];
        for (int j = 0; j < K; ++j) {
            in[j] = L::load(src + i + j * sQ);
        }
        for (int m = 0; m < K; ++m) {
            L::store(dst + i * K + m * L::kCount, gather.take(m, in), stream);
        }
    }
    return done;
}

// Pixels 0 ... (cols rounded down) - 1 of dst[j * dP + i] = src[i * K + j]
// for planes j < K; returns the pixels done.
template <class Word, int K>
[[gnu::target("avx512f")]] Index deinterleave512(const Word* src, Word* dst, Index dP, Index cols,
                                                 bool stream) {
    using L = Lanes512<Word>;
    // Plane m, lane e: source element e * K + m, in input vector
    // (e * K + m) / lanes.
    const Gather<L, K> gather([](Index f) {
        const Index m = f / L::kCount;
        const Index e = f % L::kCount;
        const Index at = e * K + m;
        return std::pair<Index, Index>{at / L::kCount, at % L::kCount};
    });
    const Index done = cols - cols % L::kCount;
    for (Index i = 0; i < done; i += L::kCount) {
        typename L::Vector in[K];
        for (int v = 0; v < K; ++v) {
            in[v] = L::load(src + i * K + v * L::kCount);
        }
        for (int m = 0; m < K; ++m) {
            L::store(dst + m * dP + i, gather.take(m, in), stream);
        }
    }
    return done;
}

// The vector part of a plane of K <= 4 columns (interleave) or rows
// (deinterleave) where the processor has AVX-512; returns the pixels done.
template <class Word>
Index interleaveVector(const Word* src, Index sQ, Word* dst, Index rows, Index k, bool stream,
                       bool& streamed) {
    if constexpr (sizeof(Word) == 4 || sizeof(Word) == 8) {
        if (!letterpad::cpu::kernelsUse(letterpad::cpu::Extension::avx512f)) {
            return 0;
        }
        const bool nt = stream && reinterpret_cast<std::uintptr_t>(dst) % 64 == 0;
        streamed = streamed || nt;
        switch (k) {
            case 2:
                return interleave512<Word, 2>(src, sQ, dst, rows, nt);
            case 3:
                return interleave512<Word, 3>(src, sQ, dst, rows, nt);
            case 4:
                return interleave512<Word, 4>(src, sQ, dst, rows, nt);
            default:
                return 0;
        }
    }
    return 0;
}

template <class Word>
Index deinterleaveVector(const Word* src, Word* dst, Index dP, Index cols, Index k, bool stream,
                         bool& streamed) {
    if constexpr (sizeof(Word) == 4 || sizeof(Word) == 8) {
        if (!letterpad::cpu::kernelsUse(letterpad::cpu::Extension::avx512f)) {
            return 0;
        }
        const bool nt = stream && reinterpret_cast<std::uintptr_t>(dst) % 64 == 0 &&
                        (dP * static_cast<Index>(sizeof(Word))) % 64 == 0;
        streamed = streamed || nt;
        switch (k) {
            case 2:
                return deinterleave512<Word, 2>(src, dst, dP, cols, nt);
            case 3:
                return deinterleave512<Word, 3>(src, dst, dP, cols, nt);
            case 4:
                return deinterleave512<Word, 4>(src, dst, dP, cols, nt);
            default:
                return 0;
        }
    }
    return 0;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

[[gnu::target("sse2")]] void storeFence() {
    _mm_sfence();
}

// Whole tiles of the plane [0, rows) x [0, cols) by the widest kernel the
// processor offers; returns the tile's extents done (rows, cols), 0 x 0 when
// no kernel applies, and sets `streamed` when non-temporal stores were used.
template <class Word>
std::pair<Index, Index> copyTilesVector(const Word* src, Index sQ, Word* dst, Index dP, Index rows,
                                        Index cols, bool stream, bool& streamed) {
    using letterpad::cpu::Extension;
    using letterpad::cpu::kernelsUse;
    const auto address = reinterpret_cast<std::uintptr_t>(dst);
    const bool lines = address % 64 == 0 && (dP * static_cast<Index>(sizeof(Word))) % 64 == 0;
    const bool nt = stream && lines;
    if constexpr (sizeof(Word) == 8) {
        const auto* s = reinterpret_cast<const double*>(src);
        auto* d = reinterpret_cast<double*>(dst);
        if (kernelsUse(Extension::avx512f) && rows >= 8 && cols >= 8) {
            const Index r = rows - rows % 8;
            nt ? tilesDouble512<true>(s, sQ, d, dP, r, cols)
               : tilesDouble512<false>(s, sQ, d, dP, r, cols);
            streamed = streamed || nt;
            return {r, cols};
        }
        if (kernelsUse(Extension::avx) && rows >= 4 && cols >= 8) {
            const Index r = rows - rows % 4;
            const Index c = cols - cols % 8;
            nt ? tilesDoubleAvx<true>(s, sQ, d, dP, r, c)
               : tilesDoubleAvx<false>(s, sQ, d, dP, r, c);
            streamed = streamed || nt;
            return {r, c};
        }
    } else if constexpr (sizeof(Word) == 4) {
        const auto* s = reinterpret_cast<const float*>(src);
        auto* d = reinterpret_cast<float*>(dst);
        if (kernelsUse(Extension::avx512f) && rows >= 16 && cols >= 16) {
            const Index r = rows - rows % 16;
            nt ? tilesFloat512<true>(s, sQ, d, dP, r, cols)
               : tilesFloat512<false>(s, sQ, d, dP, r, cols);
            streamed = streamed || nt;
            return {r, cols};
        }
        if (kernelsUse(Extension::avx) && rows >= 8 && cols >= 16) {
            const Index r = rows - rows % 8;
            const Index c = cols - cols % 16;
            nt ? tilesFloatAvx<true>(s, sQ, d, dP, r, c) : tilesFloatAvx<false>(s, sQ, d, dP, r, c);
            streamed = streamed || nt;
            return {r, c};
        }
    }
    return {0, 0};
}

#endif

// dst[i * dP + j] = src[i * sP + j * sQ] for i < rows, j < cols.
template <class Word>
void copyPlane(const Word* src, Index sP, Index sQ, Word* dst, Index dP, Index rows, Index cols,
               bool stream, bool& streamed) {
    if (cols <= 4 || rows <= 4) {
        Index done = 0;
#if LETTERPAD_PERMUTE_X86
        if (cols <= 4 && sP == 1 && dP == cols) {
            done = interleaveVector(src, sQ, dst, rows, cols, stream, streamed);
        } else if (cols > 4 && sP == 1 && sQ == rows) {
            done = deinterleaveVector(src, dst, dP, cols, rows, stream, streamed);
        }
#endif
        if (cols <= 4) {
            src += done * sP;
            dst += done * dP;
            rows -= done;
            switch (cols) {
                case 2:
                    return interleave<Word, 2>(src, sP, sQ, dst, dP, rows, cols);
                case 3:
                    return interleave<Word, 3>(src, sP, sQ, dst, dP, rows, cols);
                case 4:
                    return interleave<Word, 4>(src, sP, sQ, dst, dP, rows, cols);
                default:
                    return interleave<Word, 0>(src, sP, sQ, dst, dP, rows, cols);
            }
        }
        src += done * sQ;
        dst += done;
        cols -= done;
        switch (rows) {
            case 2:
                return deinterleave<Word, 2>(src, sP, sQ, dst, dP, rows, cols);
            case 3:
                return deinterleave<Word, 3>(src, sP, sQ, dst, dP, rows, cols);
            case 4:
                return deinterleave<Word, 4>(src, sP, sQ, dst, dP, rows, cols);
            default:
                return deinterleave<Word, 0>(src, sP, sQ, dst, dP, rows, cols);
        }
    }
    Index doneRows = 0;
    Index doneCols = 0;
#if LETTERPAD_PERMUTE_X86
    if (sP == 1) {
        std::tie(doneRows, doneCols) =
            copyTilesVector(src, sQ, dst, dP, rows, cols, stream, streamed);
    }
#else
    (void)stream;
    (void)streamed;
#endif
    copyRegion(src, sP, sQ, dst, dP, 0, doneRows, doneCols, cols);
    copyRegion(src, sP, sQ, dst, dP, doneRows, rows, 0, cols);
}

// One axis of the copy: its extent and the steps it makes in source and
// destination, in elements.
struct Axis {
    Index extent;
    Index src;
    Index dst;
};

// Axes of extent 1 dropped, and neighbours that walk both arrays as one axis
// merged, so that (2, 0, 1) of a C x H x W array becomes a plane (the
// transpose of C x HW) and an identity becomes one contiguous run.
std::vector<Axis> simplified(const std::vector<Axis>& axes) {
    std::vector<Axis> kept;
    for (const Axis& a : axes) {
        if (a.extent == 1) {
            continue;
        }
        if (!kept.empty() && kept.back().src == a.src * a.extent &&
            kept.back().dst == a.dst * a.extent) {
            kept.back() = {kept.back().extent * a.extent, a.src, a.dst};
            continue;
        }
        kept.push_back(a);
    }
    if (kept.empty()) {
        kept.push_back({1, 1, 1});
    }
    return kept;
}

// The permutation, gathered into the destination: the last axis q, and where
// some other axis p reads the source with a shorter step, the plane (p, q)
// in tiles; the remaining axes are walked outside.
template <class Word>
void copyPermutation(const Word* src, Word* dst, const std::vector<Axis>& axes, bool stream) {
    const std::size_t n = axes.size();
    const std::size_t q = n - 1;
    std::size_t p = q;
    for (std::size_t k = 0; k < q; ++k) {
        if (axes[k].src < axes[p].src) {
            p = k;
        }
    }
    std::vector<std::size_t> outer;
    for (std::size_t k = 0; k < n; ++k) {
        if (k != p && k != q) {
            outer.push_back(k);
        }
    }
    const Axis& last = axes[q];
    bool streamed = false;
    std::vector<Index> pos(outer.size(), 0);
    Index from = 0;
    Index to = 0;
    while (true) {
        if (p != q) {
            copyPlane(src + from, axes[p].src, last.src, dst + to, axes[p].dst, axes[p].extent,
                      last.extent, stream, streamed);
        } else if (last.src == 1 && last.dst == 1) {
            std::memcpy(dst + to, src + from, static_cast<std::size_t>(last.extent) * sizeof(Word));
        } else {
            for (Index j = 0; j < last.extent; ++j) {
                dst[to + j * last.dst] = src[from + j * last.src];
            }
        }
        // Odometer over the outer axes, last fastest.
        std::size_t d = outer.size();
        while (d > 0) {
            const Axis& a = axes[outer[d - 1]];
            ++pos[d - 1];
            from += a.src;
            to += a.dst;
            if (pos[d - 1] < a.extent) {
                break;
            }
            from -= pos[d - 1] * a.src;
            to -= pos[d - 1] * a.dst;
            pos[d - 1] = 0;
            --d;
        }
        if (d == 0) {
            break;
        }
    }
#if LETTERPAD_PERMUTE_X86
    // Non-temporal stores are weakly ordered: make them visible before the
    // result is handed over.
    if (streamed) {
        storeFence();
    }
#endif
}

// Results from this size on are written past the cache where that is offered.
constexpr std::size_t kStreamBytes = std::size_t{8} << 20;

template <class Word>
void copyElements(const letterpad::MLMultiArray& source, std::span<const Index> order,
                  letterpad::MLMultiArray& result) {
    const auto* src = static_cast<const Word*>(source.dataPointer());
    auto* dst = static_cast<Word*>(result.dataPointer());
    const std::size_t n = order.size();
    std::vector<bool> seen(n, false);
    bool permutation = true;
    for (const auto axis : order) {
        permutation = permutation && !seen[static_cast<std::size_t>(axis)];
        seen[static_cast<std::size_t>(axis)] = true;
    }
    if (!permutation) {
        copyByOdometer(src, dst, source.shape(), source.strides(), order, result.strides());
        return;
    }
    std::vector<Axis> axes(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto a = static_cast<std::size_t>(order[k]);
        axes[k] = {source.shape()[a], source.strides()[a], result.strides()[k]};
    }
    const bool stream = static_cast<std::size_t>(result.count()) * sizeof(Word) >= kStreamBytes;
    copyPermutation(src, dst, simplified(axes), stream);
}

}  // namespace

namespace {

// The checks both forms make; the permuted shape when they pass.
std::expected<std::vector<Index>, letterpad::Error> permutedShape(
    const letterpad::MLMultiArray& source, std::span<const std::int64_t> order) {
    if (!letterpad::MLMultiArrayElementSize(source.dataType())) {
        return std::unexpected(letterpad::libraryError(
            letterpad::kLibraryErrorUnsupported,
            "permutedCopy does not know data type " + std::to_string(source.dataType())));
    }
    const auto& shape = source.shape();
    const std::size_t n = shape.size();
    if (order.size() != n) {
        return std::unexpected(precondition("order needs one entry per axis"));
    }
    for (const auto axis : order) {
        if (axis < 0 || static_cast<std::size_t>(axis) >= n) {
            return std::unexpected(precondition("order names an axis the source lacks"));
        }
    }
    std::vector<Index> dstShape(n);
    for (std::size_t k = 0; k < n; ++k) {
        dstShape[k] = shape[static_cast<std::size_t>(order[k])];
    }
    return dstShape;
}

void copyAll(const letterpad::MLMultiArray& source, std::span<const std::int64_t> order,
             letterpad::MLMultiArray& destination) {
    if (source.count() == 0) {
        return;
    }
    switch (*letterpad::MLMultiArrayElementSize(source.dataType())) {
        case 8:
            copyElements<std::uint64_t>(source, order, destination);
            break;
        case 4:
            copyElements<std::uint32_t>(source, order, destination);
            break;
        default:
            copyElements<std::uint16_t>(source, order, destination);
            break;
    }
}

// The bytes an array's storage spans.
std::pair<std::uintptr_t, std::uintptr_t> storageOf(const letterpad::MLMultiArray& a) {
    const auto begin = reinterpret_cast<std::uintptr_t>(a.dataPointer());
    const auto size = *letterpad::MLMultiArrayElementSize(a.dataType());
    return {begin, begin + static_cast<std::uintptr_t>(a.storageCount()) * size};
}

// Storage for results the copy overwrites whole. A new array's pages cost
// more than the copy itself (the kernel clears each at its first touch), so
// the block of the last result released is kept for the next result of the
// same size, as a model's output is permuted frame after frame. One block
// at most, of at most kKeptBytes; it is never cleared, as the copy writes
// every byte.
class ResultBlocks {
  public:
    static constexpr std::size_t kFromBytes = std::size_t{1} << 20;
    static constexpr std::size_t kKeptBytes = std::size_t{256} << 20;

    // Never destroyed: arrays may release their storage during exit.
    static ResultBlocks& shared() {
        static auto* blocks = new ResultBlocks;
        return *blocks;
    }

    void* take(std::size_t bytes) {
        void* stale = nullptr;
        std::size_t staleBytes = 0;
        {
            const std::lock_guard lock(mutex_);
            if (kept_ != nullptr && keptBytes_ == bytes) {
                return std::exchange(kept_, nullptr);
            }
            stale = std::exchange(kept_, nullptr);
            staleBytes = keptBytes_;
        }
        if (stale != nullptr) {
            unmap(stale, staleBytes);
        }
        return map(bytes);
    }

    void give(void* block, std::size_t bytes) {
        if (bytes <= kKeptBytes) {
            const std::lock_guard lock(mutex_);
            if (kept_ == nullptr) {
                kept_ = block;
                keptBytes_ = bytes;
                return;
            }
        }
        unmap(block, bytes);
    }

  private:
#if defined(__linux__)
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static std::size_t mapped(std::size_t bytes) {
        return (bytes + kHugePage - 1) / kHugePage * kHugePage;
    }
    // Huge-page aligned and advised, as the arrays' own large blocks.
    static void* map(std::size_t bytes) {
        const std::size_t length = mapped(bytes);
        void* p = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            return nullptr;
        }
        auto* base = static_cast<char*>(p);
        const std::size_t head =
            (kHugePage - reinterpret_cast<std::uintptr_t>(base) % kHugePage) % kHugePage;
        if (head > 0) {
            munmap(base, head);
        }
        munmap(base + head + length, kHugePage - head);
        madvise(base + head, length, MADV_HUGEPAGE);
        return base + head;
    }
    static void unmap(void* block, std::size_t bytes) {
        munmap(block, mapped(bytes));
    }
#else
    static void* map(std::size_t bytes) {
        return std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    }
    static void unmap(void* block, std::size_t) {
        std::free(block);
    }
#endif

    std::mutex mutex_;
    void* kept_ = nullptr;
    std::size_t keptBytes_ = 0;
};

bool isPermutation(std::span<const std::int64_t> order) {
    std::vector<bool> seen(order.size(), false);
    for (const auto axis : order) {
        if (seen[static_cast<std::size_t>(axis)]) {
            return false;
        }
        seen[static_cast<std::size_t>(axis)] = true;
    }
    return true;
}

// A new row-major array of `shape` over a kept or fresh block, its contents
// undefined; nullopt where that does not apply or fails (the caller then
// takes a zero-filled array).
std::optional<letterpad::MLMultiArrayRef> uncleared(const std::vector<Index>& shape,
                                                    letterpad::MLMultiArrayDataType type,
                                                    std::size_t bytes) {
    auto strides = letterpad::rowMajorStrides(shape);
    if (bytes < ResultBlocks::kFromBytes || !strides) {
        return std::nullopt;
    }
    void* block = ResultBlocks::shared().take(bytes);
    if (block == nullptr) {
        return std::nullopt;
    }
    auto array = letterpad::MLMultiArray::createWithDataPointer(
        block, bytes, shape, type, std::move(*strides),
        [bytes](void* data) { ResultBlocks::shared().give(data, bytes); });
    if (!array) {
        ResultBlocks::shared().give(block, bytes);
        return std::nullopt;
    }
    return std::move(*array);
}

}  // namespace

std::expected<letterpad::MLMultiArrayRef, letterpad::Error> permutedCopy(
    const letterpad::MLMultiArray& source, std::span<const std::int64_t> order) {
    auto shape = permutedShape(source, order);
    if (!shape) {
        return std::unexpected(std::move(shape.error()));
    }
    // Only a true permutation writes every element of the result.
    if (isPermutation(order)) {
        const auto bytes = static_cast<std::size_t>(source.count()) *
                           *letterpad::MLMultiArrayElementSize(source.dataType());
        if (auto made = uncleared(*shape, source.dataType(), bytes)) {
            copyAll(source, order, **made);
            return std::move(*made);
        }
    }
    auto result = letterpad::MLMultiArray::create(std::move(*shape), source.dataType());
    if (result) {
        copyAll(source, order, **result);
    }
    return result;
}

std::expected<void, letterpad::Error> permutedCopyInto(const letterpad::MLMultiArray& source,
                                                       std::span<const std::int64_t> order,
                                                       letterpad::MLMultiArray& destination) {
    auto shape = permutedShape(source, order);
    if (!shape) {
        return std::unexpected(std::move(shape.error()));
    }
    if (destination.dataType() != source.dataType()) {
        return std::unexpected(precondition("the destination's data type is not the source's"));
    }
    if (destination.shape() != *shape) {
        return std::unexpected(precondition("the destination's shape is not the permuted shape"));
    }
    if (!destination.isContiguous()) {
        return std::unexpected(precondition("the destination is not row-major contiguous"));
    }
    const auto [from, fromEnd] = storageOf(source);
    const auto [to, toEnd] = storageOf(destination);
    if (source.count() > 0 && from < toEnd && to < fromEnd) {
        return std::unexpected(precondition("the destination overlaps the source"));
    }
    copyAll(source, order, destination);
    return {};
}

}  // namespace letterpad::inline v1::multiarray
