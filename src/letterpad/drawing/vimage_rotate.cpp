// Quarter-turn rotation. Every destination pixel of the covered rectangle is
// read from one source pixel; the address steps per destination column (dx)
// and row (dy) are fixed per turn, so one mapping serves all four turns and
// any offset. Fast kernels: row copies, 8-pixel reversals, 8x8 transposes
// (AVX2) and 16x16 ones (AVX-512). Quarter turns write a whole cache line of
// each destination row at a time, and large destinations go past the caches
// with non-temporal stores, in bands of rows. Rows a multiple of 4 KB apart
// share cache sets; the kernels for them spread what is in flight across sets.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include <letterpad/drawing/vimage_internal.h>

#if LETTERPAD_VIMAGE_X86
#include <immintrin.h>
#endif

namespace letterpad::inline v1 {

namespace {

std::atomic<std::size_t> gStreamingMinBytes{detail::kDefaultStreamingMinBytes};

struct Mapping {
    const std::uint8_t* origin;  // source pixel of destination (0, 0)
    std::ptrdiff_t dx;           // bytes per destination column
    std::ptrdiff_t dy;           // bytes per destination row

    // The mapping of the destination sub-rectangle starting at (x, y).
    Mapping at(std::size_t x, std::size_t y) const {
        return {origin + static_cast<std::ptrdiff_t>(x) * dx + static_cast<std::ptrdiff_t>(y) * dy,
                dx, dy};
    }
};

void rotatePortable(const Mapping& m, std::uint8_t* dst, std::size_t dstRowBytes, std::size_t width,
                    std::size_t height) {
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* s = m.origin + static_cast<std::ptrdiff_t>(y) * m.dy;
        std::uint8_t* d = dst + y * dstRowBytes;
        for (std::size_t x = 0; x < width; ++x) {
            std::memcpy(d + x * 4, s, 4);
            s += m.dx;
        }
    }
}

// Large destinations, with pixels on 4-byte boundaries so that aligned stores
// can start on one of them. Quarter turns whose source and destination rows
// are not a multiple of 4 KB apart were 1.3-1.45x faster at 8 MB written into
// the caches on the development machine, and no faster at 33 MB under load
// from other processes, while rows that share cache sets were 2x slower so;
// those stream from the threshold, the others from 8 times it. Processors
// with AVX-512 stream every quarter turn from the threshold: on an Intel Xeon
// with AVX-512 (48 MB L3, rounds alternating both choices) a 1920x1080 turn
// took 1.5-1.8x memcpy streamed against 2.6-3.0x through the caches, and
// 1.0-1.15x against 2.2-2.4x into rows on 64-byte boundaries.
bool streams(const std::uint8_t* dst, std::size_t width, std::size_t height, bool quarterTurn,
             std::size_t srcRowBytes, std::size_t dstRowBytes) {
    const std::size_t minBytes = gStreamingMinBytes.load(std::memory_order_relaxed);
    const std::size_t bytes = width * height * 4;
    const bool setsShared = srcRowBytes % 4096 == 0 || dstRowBytes % 4096 == 0;
    const bool wide = detail::useAvx512Kernels();
    const bool large =
        quarterTurn && !setsShared && !wide ? bytes / 8 >= minBytes : bytes >= minBytes;
    return large && reinterpret_cast<std::uintptr_t>(dst) % 4 == 0;
}

#if LETTERPAD_VIMAGE_X86

__attribute__((target("avx2"))) inline void transpose8x8(__m256i r[8]) {
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// Quarter turns: dx is plus or minus a source row, dy plus or minus a pixel.
// The 8x8 destination block at (x0, y0) reads 8 source rows of 8 pixels each.
__attribute__((target("avx2"))) inline void turnBlock8(const Mapping& m, std::uint8_t* dst,
                                                       std::size_t dstRowBytes, std::size_t x0,
                                                       std::size_t y0) {
    const bool reversedColumns = m.dy < 0;  // a turn counter-clockwise
    // Leftmost source pixel of the 8 that feed destination rows y0..y0+7.
    const std::uint8_t* base = m.origin + static_cast<std::ptrdiff_t>(x0) * m.dx +
                               static_cast<std::ptrdiff_t>(y0 + (reversedColumns ? 7 : 0)) * m.dy;
    __m256i r[8];
    for (int i = 0; i < 8; ++i) {
        r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i * m.dx));
    }
    transpose8x8(r);
    std::uint8_t* out = dst + y0 * dstRowBytes + x0 * 4;
    for (int j = 0; j < 8; ++j) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j * dstRowBytes),
                            r[reversedColumns ? 7 - j : j]);
    }
}

__attribute__((target("avx2"))) void rotateQuarterTiledAvx2(const Mapping& m, std::uint8_t* dst,
                                                            std::size_t dstRowBytes,
                                                            std::size_t width, std::size_t height) {
    const std::size_t blockW = width / 8 * 8;
    const std::size_t blockH = height / 8 * 8;
    // Tiles of 64 x 64 pixels keep the source rows and destination rows that
    // one tile touches within the caches and the address-translation buffers.
    constexpr std::size_t kTile = 64;
    for (std::size_t ty = 0; ty < blockH; ty += kTile) {
        const std::size_t tyEnd = std::min(blockH, ty + kTile);
        for (std::size_t tx = 0; tx < blockW; tx += kTile) {
            const std::size_t txEnd = std::min(blockW, tx + kTile);
            for (std::size_t y0 = ty; y0 < tyEnd; y0 += 8) {
                for (std::size_t x0 = tx; x0 < txEnd; x0 += 8) {
                    turnBlock8(m, dst, dstRowBytes, x0, y0);
                }
            }
        }
    }
    if (blockW < width) {
        rotatePortable(m.at(blockW, 0), dst + blockW * 4, dstRowBytes, width - blockW, blockH);
    }
    if (blockH < height) {
        rotatePortable(m.at(0, blockH), dst + blockH * dstRowBytes, dstRowBytes, width,
                       height - blockH);
    }
}

// Four pixels of source row `lo` beside the same four of row `hi`.
__attribute__((target("avx2"))) inline __m256i loadPair(const std::uint8_t* lo,
                                                        const std::uint8_t* hi) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// 4x4 transposes within each 128-bit lane; with rows loaded as pairs (i, i + 4)
// this completes an 8x8 transpose without a lane-crossing shuffle.
__attribute__((target("avx2"))) inline void transpose4x4Lanes(__m256i& a, __m256i& b, __m256i& c,
                                                              __m256i& d) {
    const __m256i t0 = _mm256_unpacklo_epi32(a, b);
    const __m256i t1 = _mm256_unpackhi_epi32(a, b);
    const __m256i t2 = _mm256_unpacklo_epi32(c, d);
    const __m256i t3 = _mm256_unpackhi_epi32(c, d);
    a = _mm256_unpacklo_epi64(t0, t2);
    b = _mm256_unpackhi_epi64(t0, t2);
    c = _mm256_unpacklo_epi64(t1, t3);
    d = _mm256_unpackhi_epi64(t1, t3);
}

// The 8 destination rows of an 8-column block from 8 source rows at `base`.
__attribute__((target("avx2"))) inline void transposeBlock(const std::uint8_t* base,
                                                           std::ptrdiff_t dx, __m256i r[8]) {
    for (int i = 0; i < 4; ++i) {
        r[i] = loadPair(base + i * dx, base + (i + 4) * dx);
        r[i + 4] = loadPair(base + i * dx + 16, base + (i + 4) * dx + 16);
    }
    transpose4x4Lanes(r[0], r[1], r[2], r[3]);
    transpose4x4Lanes(r[4], r[5], r[6], r[7]);
}

// How the strip kernel stores: plainly (into the caches), or around them
// 32 or 16 bytes at a time.
enum class Store { cached, stream32, stream16 };

template <Store Mode>
__attribute__((target("avx2"))) inline void store32(std::uint8_t* p, __m256i v) {
    if constexpr (Mode == Store::cached) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    } else if constexpr (Mode == Store::stream32) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    } else {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
    }
}

// Destination columns per strip. A strip walks down the whole destination, so
// its source rows are read front to back; each destination row gets a whole
// cache line at a time. Narrow strips keep few source rows (and their pages)
// in flight. Destination rows a multiple of 4 KB apart take skewed strips
// instead (below): writing one line to each of them in turn was 2-4x slower
// on the development machine than writing eight.
constexpr std::size_t kStripColumns = 16;
// Source pixels fetched ahead: more rows than the hardware prefetchers follow.
constexpr std::size_t kPrefetchAhead = 64;

// Quarter turns of a region whose width is a multiple of 16 and height of 8,
// into rows aligned for the stores of Mode.
template <Store Mode>
__attribute__((target("avx2"))) void rotateQuarterStripsAvx2(const Mapping& m, std::uint8_t* dst,
                                                             std::size_t dstRowBytes,
                                                             std::size_t width,
                                                             std::size_t height) {
    const bool reversedColumns = m.dy < 0;
    constexpr std::size_t strip = kStripColumns;
    for (std::size_t tx = 0; tx < width; tx += strip) {
        const std::size_t txEnd = std::min(width, tx + strip);
        for (std::size_t y0 = 0; y0 < height; y0 += 8) {
            if (y0 % 16 == 0 && y0 + kPrefetchAhead + 16 <= height) {
                const std::ptrdiff_t ahead =
                    static_cast<std::ptrdiff_t>(y0 + kPrefetchAhead + (reversedColumns ? 15 : 0)) *
                    m.dy;
                for (std::size_t x = tx; x < txEnd; ++x) {
                    _mm_prefetch(reinterpret_cast<const char*>(
                                     m.origin + static_cast<std::ptrdiff_t>(x) * m.dx + ahead),
                                 _MM_HINT_T0);
                }
            }
            // Two 8-row steps per block of 16 source rows where the height
            // allows, so that each source cache line is read whole while it
            // is at hand: rows a power of two apart share cache sets, and a
            // line left half read would be evicted by the rest of the strip.
            const std::size_t steps = y0 % 16 == 0 && y0 + 16 <= height ? 2 : 1;
            for (std::size_t x0 = tx; x0 < txEnd; x0 += 16) {
                for (std::size_t step = 0; step < steps; ++step) {
                    const std::size_t y = y0 + step * 8;
                    const std::ptrdiff_t columnOffset =
                        static_cast<std::ptrdiff_t>(y + (reversedColumns ? 7 : 0)) * m.dy;
                    const std::uint8_t* base =
                        m.origin + static_cast<std::ptrdiff_t>(x0) * m.dx + columnOffset;
                    __m256i left[8];
                    __m256i right[8];
                    transposeBlock(base, m.dx, left);
                    transposeBlock(base + 8 * m.dx, m.dx, right);
                    std::uint8_t* out = dst + y * dstRowBytes + x0 * 4;
                    for (int j = 0; j < 8; ++j) {
                        const int k = reversedColumns ? 7 - j : j;
                        store32<Mode>(out + j * dstRowBytes, left[k]);
                        store32<Mode>(out + j * dstRowBytes + 32, right[k]);
                    }
                }
            }
            y0 += (steps - 1) * 8;
        }
    }
    if constexpr (Mode != Store::cached) {
        // Non-temporal stores are weakly ordered; publish them before returning.
        _mm_sfence();
    }
}

// Skewed strips as in the AVX-512 kernel below: 16x16 blocks, each as two
// 8-row steps of two 8x8 transposes; width and height multiples of 16.
template <Store Mode>
__attribute__((target("avx2"))) void rotateQuarterSkewedAvx2(const Mapping& m, std::uint8_t* dst,
                                                             std::size_t dstRowBytes,
                                                             std::size_t width,
                                                             std::size_t height) {
    constexpr std::size_t kColumns = 256;
    constexpr std::ptrdiff_t kSkewRows = 16;
    const bool reversedColumns = m.dy < 0;
    const auto rows = static_cast<std::ptrdiff_t>(height);
    for (std::size_t tx = 0; tx < width; tx += kColumns) {
        const std::size_t txEnd = std::min(width, tx + kColumns);
        const auto blocks = static_cast<std::ptrdiff_t>((txEnd - tx) / 16);
        for (std::ptrdiff_t y = -kSkewRows * (blocks - 1); y < rows; y += 16) {
            const std::ptrdiff_t first = y < 0 ? (-y + kSkewRows - 1) / kSkewRows : 0;
            for (std::ptrdiff_t b = first; b < blocks && y + kSkewRows * b < rows; ++b) {
                const std::ptrdiff_t row = y + kSkewRows * b;
                const std::size_t x0 = tx + static_cast<std::size_t>(b) * 16;
                const std::uint8_t* column = m.origin + static_cast<std::ptrdiff_t>(x0) * m.dx;
                constexpr auto kAhead = static_cast<std::ptrdiff_t>(kPrefetchAhead);
                if (row + kAhead + 16 <= rows) {
                    const std::uint8_t* ahead =
                        column + (row + kAhead + (reversedColumns ? 15 : 0)) * m.dy;
                    for (std::ptrdiff_t i = 0; i < 16; ++i) {
                        _mm_prefetch(reinterpret_cast<const char*>(ahead + i * m.dx), _MM_HINT_T0);
                    }
                }
                for (std::ptrdiff_t half = row; half < row + 16; half += 8) {
                    const std::uint8_t* base = column + (half + (reversedColumns ? 7 : 0)) * m.dy;
                    __m256i left[8];
                    __m256i right[8];
                    transposeBlock(base, m.dx, left);
                    transposeBlock(base + 8 * m.dx, m.dx, right);
                    std::uint8_t* out = dst + static_cast<std::size_t>(half) * dstRowBytes + x0 * 4;
                    for (int j = 0; j < 8; ++j) {
                        const int k = reversedColumns ? 7 - j : j;
                        store32<Mode>(out + j * dstRowBytes, left[k]);
                        store32<Mode>(out + j * dstRowBytes + 32, right[k]);
                    }
                }
            }
        }
    }
    if constexpr (Mode != Store::cached) {
        _mm_sfence();
    }
}

// The columns beside the blocks, [0, lead) and [right, width) down the whole
// height, less than a block wide each. Each destination line there is touched
// once, by both sides where one row's end shares a line with the next row's
// start, so both go together. Where rows are a multiple of 4 KB apart those
// lines share one cache set, and fetching them one at a time kept few in
// flight: each side cost as much as a quarter of the blocks on the development
// machine. Fetched ahead into the second-level cache, many are in flight.
constexpr std::size_t kEdgeAhead = 32;  // rows, or columns

__attribute__((target("avx2"))) void rotateQuarterSidesAvx2(const Mapping& m, std::uint8_t* dst,
                                                            std::size_t dstRowBytes,
                                                            std::size_t lead, std::size_t right,
                                                            std::size_t width, std::size_t height) {
    for (std::size_t y0 = 0; y0 < height; y0 += 8) {
        const std::size_t rows = std::min<std::size_t>(8, height - y0);
        for (std::size_t y = y0 + kEdgeAhead; y < std::min(height, y0 + kEdgeAhead + 8); ++y) {
            const std::uint8_t* row = dst + y * dstRowBytes;
            if (lead > 0) {
                _mm_prefetch(reinterpret_cast<const char*>(row), _MM_HINT_T1);
            }
            if (right < width) {
                _mm_prefetch(reinterpret_cast<const char*>(row + width * 4 - 1), _MM_HINT_T1);
            }
        }
        for (const auto& [from, to] : {std::pair{std::size_t{0}, lead}, std::pair{right, width}}) {
            std::size_t x0 = from;
            for (; rows == 8 && x0 + 8 <= to; x0 += 8) {
                turnBlock8(m, dst, dstRowBytes, x0, y0);
            }
            rotatePortable(m.at(x0, y0), dst + y0 * dstRowBytes + x0 * 4, dstRowBytes, to - x0,
                           rows);
        }
    }
}

// The rows below or above the blocks, less than a block high, across the
// width: there each source line is touched once, and fetched ahead as above.
__attribute__((target("avx2"))) void rotateQuarterRowsAvx2(const Mapping& m, std::uint8_t* dst,
                                                           std::size_t dstRowBytes,
                                                           std::size_t width, std::size_t height) {
    // The source pixels of one destination column, nearest and farthest.
    const std::ptrdiff_t span = static_cast<std::ptrdiff_t>(height - 1) * m.dy;
    const std::ptrdiff_t first = std::min<std::ptrdiff_t>(0, span);
    const std::ptrdiff_t last = std::max<std::ptrdiff_t>(0, span) + 3;
    for (std::size_t x0 = 0; x0 < width; x0 += 8) {
        const std::size_t columns = std::min<std::size_t>(8, width - x0);
        for (std::size_t x = x0 + kEdgeAhead; x < std::min(width, x0 + kEdgeAhead + 8); ++x) {
            const std::uint8_t* column = m.origin + static_cast<std::ptrdiff_t>(x) * m.dx;
            _mm_prefetch(reinterpret_cast<const char*>(column + first), _MM_HINT_T1);
            _mm_prefetch(reinterpret_cast<const char*>(column + last), _MM_HINT_T1);
        }
        std::size_t y0 = 0;
        for (; columns == 8 && y0 + 8 <= height; y0 += 8) {
            turnBlock8(m, dst, dstRowBytes, x0, y0);
        }
        rotatePortable(m.at(x0, y0), dst + y0 * dstRowBytes + x0 * 4, dstRowBytes, columns,
                       height - y0);
    }
}

// What the strips leave to the edge kernel: the `lead` columns before them,
// the columns after lead + mainW, and in between the `top` rows above them
// and the rows from top + mainH down.
__attribute__((target("avx2"))) void rotateQuarterEdgesAvx2(const Mapping& m, std::uint8_t* dst,
                                                            std::size_t dstRowBytes,
                                                            std::size_t width, std::size_t height,
                                                            std::size_t lead, std::size_t mainW,
                                                            std::size_t top, std::size_t mainH) {
    const std::size_t right = lead + mainW;
    if (dstRowBytes % 4096 == 0) {
        rotateQuarterSidesAvx2(m, dst, dstRowBytes, lead, right, width, height);
    } else {
        if (lead > 0) {
            rotateQuarterTiledAvx2(m, dst, dstRowBytes, lead, height);
        }
        if (right < width) {
            rotateQuarterTiledAvx2(m.at(right, 0), dst + right * 4, dstRowBytes, width - right,
                                   height);
        }
    }
    const auto rows = m.dx % 4096 == 0 ? rotateQuarterRowsAvx2 : rotateQuarterTiledAvx2;
    if (top > 0) {
        rows(m.at(lead, 0), dst + lead * 4, dstRowBytes, mainW, top);
    }
    if (top + mainH < height) {
        rows(m.at(lead, top + mainH), dst + (top + mainH) * dstRowBytes + lead * 4, dstRowBytes,
             mainW, height - top - mainH);
    }
}

// Destination rows above the 16-row blocks that bring the blocks' source
// reads to a cache-line boundary. Where source rows are a multiple of 4 KB
// apart, a block's 16 rows share cache sets, and a block read across two lines
// of each row evicted the lines it still needed: up to 1.3x faster on the
// development machine. Elsewhere (0) those rows cost more than they saved.
std::size_t sourceLineTop(const Mapping& m) {
    const auto firstRead = reinterpret_cast<std::uintptr_t>(m.origin) +
                           static_cast<std::uintptr_t>(m.dy < 0 ? 15 * m.dy : 0);
    if (m.dx % 4096 != 0 || firstRead % 4 != 0) {
        return 0;
    }
    return m.dy < 0 ? firstRead % 64 / 4 : (64 - firstRead % 64) % 64 / 4;
}

// Streamed destinations go in bands of rows, each walked across the whole
// width, so that the pages one band's strips touch stay within the
// address-translation caches: 5-15% faster on the development machine at
// every streamed size (bands of 512 rows were slower than 1024; 1920x1080,
// written into the caches, was no faster). A band is a multiple of 16 rows.
constexpr std::size_t kStreamedBandRows = 1024;

template <typename Kernel>
void inBands(const Mapping& m, std::uint8_t* dst, std::size_t dstRowBytes, std::size_t width,
             std::size_t height, bool stream, Kernel kernel) {
    const std::size_t band = stream ? kStreamedBandRows : height;
    for (std::size_t y = 0; y < height; y += band) {
        kernel(m.at(0, y), dst + y * dstRowBytes, dstRowBytes, width, std::min(band, height - y));
    }
}

__attribute__((target("avx2"))) void rotateQuarterAvx2(const Mapping& m, std::uint8_t* dst,
                                                       std::size_t dstRowBytes, std::size_t width,
                                                       std::size_t height, bool stream) {
    const auto address = reinterpret_cast<std::uintptr_t>(dst);
    const bool streamable = stream && dstRowBytes % 16 == 0 && address % 4 == 0;
    // Leading columns bring the first row to a cache-line boundary (or to the
    // rows' common alignment); every row then shares it.
    const std::size_t align = dstRowBytes % 64 == 0 ? 64 : dstRowBytes % 32 == 0 ? 32 : 16;
    const std::size_t lead = address % 4 == 0 ? (align - address % align) % align / 4 : 0;
    const bool skewed = dstRowBytes % 4096 == 0;
    const std::size_t top = skewed ? sourceLineTop(m) : 0;
    const std::size_t blockRows = skewed ? 16 : 8;
    if (height < top + blockRows || width < lead + 16) {
        rotateQuarterTiledAvx2(m, dst, dstRowBytes, width, height);
        return;
    }
    const std::size_t mainW = (width - lead) / 16 * 16;
    const std::size_t mainH = (height - top) / blockRows * blockRows;
    const auto kernel = skewed        ? (!streamable ? rotateQuarterSkewedAvx2<Store::cached>
                                                     : rotateQuarterSkewedAvx2<Store::stream32>)
                        : !streamable ? rotateQuarterStripsAvx2<Store::cached>
                        : align >= 32 ? rotateQuarterStripsAvx2<Store::stream32>
                                      : rotateQuarterStripsAvx2<Store::stream16>;
    inBands(m.at(lead, top), dst + top * dstRowBytes + lead * 4, dstRowBytes, mainW, mainH, stream,
            kernel);
    rotateQuarterEdgesAvx2(m, dst, dstRowBytes, width, height, lead, mainW, top, mainH);
}

// ---- AVX-512: 16x16 blocks, one whole cache line per destination row ----

// 4x4 transposes within each 128-bit lane.
__attribute__((target("avx512f"))) inline void transpose4x4Lanes(__m512i& a, __m512i& b, __m512i& c,
                                                                 __m512i& d) {
    // The zero-masked forms with every lane kept are the plain instructions;
    // GCC 12's plain forms warn of their undefined pass-through operand.
    constexpr __mmask16 all16 = 0xFFFF;
    constexpr __mmask8 all8 = 0xFF;
    const __m512i t0 = _mm512_maskz_unpacklo_epi32(all16, a, b);
    const __m512i t1 = _mm512_maskz_unpackhi_epi32(all16, a, b);
    const __m512i t2 = _mm512_maskz_unpacklo_epi32(all16, c, d);
    const __m512i t3 = _mm512_maskz_unpackhi_epi32(all16, c, d);
    a = _mm512_maskz_unpacklo_epi64(all8, t0, t2);
    b = _mm512_maskz_unpackhi_epi64(all8, t0, t2);
    c = _mm512_maskz_unpacklo_epi64(all8, t1, t3);
    d = _mm512_maskz_unpackhi_epi64(all8, t1, t3);
}

// r[p]: pixel p of each of 16 source rows at `base`, `dx` apart. Lane L of
// r[4q + i] is loaded with pixels 4q..4q+3 of row i + 4L, so in-lane 4x4
// transposes finish the job without a lane-crossing shuffle. (Whole-row loads
// and lane shuffles were slower on the development machine.) RowByRow loads a
// row's four pieces one after another: rows a multiple of 4 KB apart share one
// set of the first-level cache, where a row read piece by piece across all 16
// was evicted between pieces. Elsewhere piece by piece was faster.
template <bool RowByRow>
__attribute__((target("avx512f"))) inline void transposeBlock16(const std::uint8_t* base,
                                                                std::ptrdiff_t dx, __m512i r[16]) {
    if constexpr (!RowByRow) {
        for (int q = 0; q < 4; ++q) {
            for (int i = 0; i < 4; ++i) {
                const std::uint8_t* s = base + i * dx + 16 * q;
                __m512i v =
                    _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
                v = _mm512_inserti32x4(
                    v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * dx)), 1);
                v = _mm512_inserti32x4(
                    v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * dx)), 2);
                v = _mm512_inserti32x4(
                    v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12 * dx)), 3);
                r[4 * q + i] = v;
            }
            transpose4x4Lanes(r[4 * q], r[4 * q + 1], r[4 * q + 2], r[4 * q + 3]);
        }
        return;
    }
    const auto chunk = [&](int row, int q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + row * dx + 16 * q));
    };
    for (int i = 0; i < 4; ++i) {
        for (int q = 0; q < 4; ++q) {
            r[4 * q + i] = _mm512_zextsi128_si512(chunk(i, q));
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int q = 0; q < 4; ++q) {
            r[4 * q + i] = _mm512_inserti32x4(r[4 * q + i], chunk(i + 4, q), 1);
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int q = 0; q < 4; ++q) {
            r[4 * q + i] = _mm512_inserti32x4(r[4 * q + i], chunk(i + 8, q), 2);
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int q = 0; q < 4; ++q) {
            r[4 * q + i] = _mm512_inserti32x4(r[4 * q + i], chunk(i + 12, q), 3);
        }
    }
    for (int q = 0; q < 4; ++q) {
        transpose4x4Lanes(r[4 * q], r[4 * q + 1], r[4 * q + 2], r[4 * q + 3]);
    }
}

// The 16 destination rows of a transposed block, one line each; a turn
// counter-clockwise takes the pixels in reverse.
template <bool Stream>
__attribute__((target("avx512f"))) inline void storeBlock16(std::uint8_t* out,
                                                            std::size_t dstRowBytes,
                                                            const __m512i r[16],
                                                            bool reversedColumns) {
    for (int j = 0; j < 16; ++j) {
        const __m512i v = r[reversedColumns ? 15 - j : j];
        if constexpr (Stream) {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(out + j * dstRowBytes), v);
        } else {
            _mm512_storeu_si512(out + j * dstRowBytes, v);
        }
    }
}

// Strips as in the AVX2 kernel, of 16 columns (one cache line of each
// destination row); rows a multiple of 4 KB apart take the skewed strips
// below. Width and height are multiples of 16; streaming needs rows on 64-byte
// boundaries.
template <bool Stream, bool RowByRow>
__attribute__((target("avx512f"))) void rotateQuarterStripsAvx512(const Mapping& m,
                                                                  std::uint8_t* dst,
                                                                  std::size_t dstRowBytes,
                                                                  std::size_t width,
                                                                  std::size_t height) {
    const bool reversedColumns = m.dy < 0;
    // Streamed, a strip whose source rows are read backwards walks up the
    // destination instead, so that they are read forwards.
    const bool upwards = Stream && reversedColumns;
    constexpr std::size_t strip = 16;
    for (std::size_t tx = 0; tx < width; tx += strip) {
        const std::size_t txEnd = std::min(width, tx + strip);
        for (std::size_t step = 0; step < height; step += 16) {
            const std::size_t y = upwards ? height - 16 - step : step;
            // Cached strips are for small destinations, whose sources the
            // caches hold: fetching ahead there cost more than it saved
            // (640x480: 1.43-1.51x memcpy without, 1.55-1.73x with).
            if (Stream && step + kPrefetchAhead + 16 <= height) {
                const std::size_t aheadRow = upwards ? y - kPrefetchAhead : y + kPrefetchAhead;
                const std::ptrdiff_t ahead =
                    static_cast<std::ptrdiff_t>(aheadRow + (reversedColumns ? 15 : 0)) * m.dy;
                for (std::size_t x = tx; x < txEnd; ++x) {
                    _mm_prefetch(reinterpret_cast<const char*>(
                                     m.origin + static_cast<std::ptrdiff_t>(x) * m.dx + ahead),
                                 _MM_HINT_T0);
                }
            }
            const std::ptrdiff_t columnOffset =
                static_cast<std::ptrdiff_t>(y + (reversedColumns ? 15 : 0)) * m.dy;
            for (std::size_t x0 = tx; x0 < txEnd; x0 += 16) {
                __m512i r[16];
                transposeBlock16<RowByRow>(
                    m.origin + static_cast<std::ptrdiff_t>(x0) * m.dx + columnOffset, m.dx, r);
                std::uint8_t* out = dst + y * dstRowBytes + x0 * 4;
                storeBlock16<Stream>(out, dstRowBytes, r, reversedColumns);
            }
        }
    }
    if constexpr (Stream) {
        _mm_sfence();
    }
}

// Streamed strips into rows that do not all start on a 64-byte boundary
// (1080 pixels make rows of 4320 bytes: every other row starts half way into
// a line). There a block's 16 pixels of a row straddle two lines, and streamed
// as they were, each line went out as two partial writes (2.6-3x memcpy at
// 1920x1080 on an Intel Xeon with AVX-512, against 1.2x into rows on 64-byte
// boundaries). Each row keeps the block of the strip before, and the line
// across the two goes out as one aligned store; the part lines at either end
// of a row go through the cache. At most kStreamedBandRows rows.
template <bool RowByRow>
__attribute__((target("avx512f"))) void rotateQuarterStripsShiftedAvx512(const Mapping& m,
                                                                         std::uint8_t* dst,
                                                                         std::size_t dstRowBytes,
                                                                         std::size_t width,
                                                                         std::size_t height) {
    const bool reversedColumns = m.dy < 0;
    struct alignas(64) Line {
        std::uint32_t pixels[16];
    };
    static thread_local std::vector<Line> pendingRows;
    if (pendingRows.size() < height) {
        pendingRows.resize(height);
    }
    Line* pending = pendingRows.data();
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (std::size_t tx = 0; tx < width; tx += 16) {
        const bool firstStrip = tx == 0;
        // Up the destination where the source rows are read backwards, as
        // in the strips above.
        for (std::size_t step = 0; step < height; step += 16) {
            const std::size_t y = reversedColumns ? height - 16 - step : step;
            if (step + kPrefetchAhead + 16 <= height) {
                const std::size_t aheadRow =
                    reversedColumns ? y - kPrefetchAhead : y + kPrefetchAhead;
                const std::ptrdiff_t ahead =
                    static_cast<std::ptrdiff_t>(aheadRow + (reversedColumns ? 15 : 0)) * m.dy;
                for (std::size_t x = tx; x < tx + 16; ++x) {
                    _mm_prefetch(reinterpret_cast<const char*>(
                                     m.origin + static_cast<std::ptrdiff_t>(x) * m.dx + ahead),
                                 _MM_HINT_T0);
                }
            }
            const std::ptrdiff_t columnOffset =
                static_cast<std::ptrdiff_t>(y + (reversedColumns ? 15 : 0)) * m.dy;
            __m512i r[16];
            transposeBlock16<RowByRow>(
                m.origin + static_cast<std::ptrdiff_t>(tx) * m.dx + columnOffset, m.dx, r);
            for (std::size_t j = 0; j < 16; ++j) {
                const __m512i v = r[reversedColumns ? 15 - j : j];
                std::uint8_t* out = dst + (y + j) * dstRowBytes + tx * 4;
                // Pixels of the row before its first line boundary.
                const auto q =
                    static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(out) % 64 / 4);
                if (q == 0) {
                    _mm512_stream_si512(reinterpret_cast<__m512i*>(out), v);
                    continue;
                }
                if (firstStrip) {
                    _mm512_mask_storeu_epi32(out, static_cast<__mmask16>((1u << (16 - q)) - 1u), v);
                } else {
                    // Lane i: pixel i + 16 - q of the block before and this one.
                    const __m512i line = _mm512_permutex2var_epi32(
                        _mm512_load_si512(pending + y + j),
                        _mm512_add_epi32(lanes, _mm512_set1_epi32(static_cast<int>(16 - q))), v);
                    _mm512_stream_si512(reinterpret_cast<__m512i*>(out - 4 * q), line);
                }
                _mm512_store_si512(pending + y + j, v);
            }
        }
    }
    // The last strip's pixels past the rows' last line boundary.
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* out = dst + y * dstRowBytes + (width - 16) * 4;
        const auto q = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(out) % 64 / 4);
        if (q != 0) {
            _mm512_mask_storeu_epi32(out, static_cast<__mmask16>(~((1u << (16 - q)) - 1u)),
                                     _mm512_load_si512(pending + y));
        }
    }
    _mm_sfence();
}

// Strips for destination rows a multiple of 4 KB apart. Such rows share
// first-level cache sets, and so do the source rows (the destination's
// columns); writes and reads that all fall in one set at a time ran at a
// quarter of the speed of spread ones on the development machine. Each strip
// of 256 columns is 16 blocks wide, and block b runs 16 rows behind block b - 1:
// at any time the blocks read and write at 16 different offsets in the page.
template <bool Stream, bool RowByRow>
__attribute__((target("avx512f"))) void rotateQuarterSkewedAvx512(const Mapping& m,
                                                                  std::uint8_t* dst,
                                                                  std::size_t dstRowBytes,
                                                                  std::size_t width,
                                                                  std::size_t height) {
    constexpr std::size_t kColumns = 256;
    constexpr std::ptrdiff_t kSkewRows = 16;
    const bool reversedColumns = m.dy < 0;
    const auto rows = static_cast<std::ptrdiff_t>(height);
    const std::ptrdiff_t columnStart = reversedColumns ? 15 : 0;
    for (std::size_t tx = 0; tx < width; tx += kColumns) {
        const std::size_t txEnd = std::min(width, tx + kColumns);
        const auto blocks = static_cast<std::ptrdiff_t>((txEnd - tx) / 16);
        for (std::ptrdiff_t y = -kSkewRows * (blocks - 1); y < rows; y += 16) {
            // Blocks before `first` have not reached row 0 yet.
            const std::ptrdiff_t first = y < 0 ? (-y + kSkewRows - 1) / kSkewRows : 0;
            for (std::ptrdiff_t b = first; b < blocks && y + kSkewRows * b < rows; ++b) {
                const std::ptrdiff_t row = y + kSkewRows * b;
                const std::size_t x0 = tx + static_cast<std::size_t>(b) * 16;
                const std::uint8_t* column = m.origin + static_cast<std::ptrdiff_t>(x0) * m.dx;
                constexpr auto kAhead = static_cast<std::ptrdiff_t>(kPrefetchAhead);
                if (row + kAhead + 16 <= rows) {
                    const std::uint8_t* ahead = column + (row + kAhead + columnStart) * m.dy;
                    for (std::ptrdiff_t i = 0; i < 16; ++i) {
                        _mm_prefetch(reinterpret_cast<const char*>(ahead + i * m.dx), _MM_HINT_T0);
                    }
                }
                __m512i r[16];
                transposeBlock16<RowByRow>(column + (row + columnStart) * m.dy, m.dx, r);
                std::uint8_t* out = dst + static_cast<std::size_t>(row) * dstRowBytes + x0 * 4;
                storeBlock16<Stream>(out, dstRowBytes, r, reversedColumns);
            }
        }
    }
    if constexpr (Stream) {
        _mm_sfence();
    }
}

// Whether the AVX-512 kernels serve a quarter turn: streamed destinations
// need the pixels of every row on 4-byte boundaries.
bool quarterAvx512Fits(std::size_t dstRowBytes, std::uintptr_t address, bool stream) {
    return !stream || (address % 4 == 0 && dstRowBytes % 4 == 0);
}

__attribute__((target("avx512f,avx2"))) void rotateQuarterAvx512(const Mapping& m,
                                                                 std::uint8_t* dst,
                                                                 std::size_t dstRowBytes,
                                                                 std::size_t width,
                                                                 std::size_t height, bool stream) {
    // Rows an odd number of bytes apart put the pixels of every other row
    // off a 4-byte boundary, and a streamed store off its line: those go
    // through the cache.
    stream = stream && dstRowBytes % 4 == 0;
    const auto address = reinterpret_cast<std::uintptr_t>(dst);
    const std::size_t lead = address % 4 == 0 ? (64 - address % 64) % 64 / 4 : 0;
    const bool sourceSetsShared = m.dx % 4096 == 0;
    const std::size_t top = sourceLineTop(m);
    if (height < top + 16 || width < lead + 16) {
        rotateQuarterTiledAvx2(m, dst, dstRowBytes, width, height);
        return;
    }
    const std::size_t mainW = (width - lead) / 16 * 16;
    const std::size_t mainH = (height - top) / 16 * 16;
    const Mapping main = m.at(lead, top);
    std::uint8_t* mainDst = dst + top * dstRowBytes + lead * 4;
    // Streamed stores go around the cache sets, so the skew is only for
    // cached ones; streamed, its 256 source rows in flight at once were more
    // than the hardware prefetchers follow, and plain strips of 16 were
    // 1.2-1.3x memcpy at 4096x4096 against 2.2-2.4x skewed, 1.5-1.75x at
    // 2048x2048 against 2.1-3.1x (Intel Xeon with AVX-512, load 4-6).
    const bool skewed = dstRowBytes % 4096 == 0 && !stream;
    using Kernel = void (*)(const Mapping&, std::uint8_t*, std::size_t, std::size_t, std::size_t);
    // [skewed][stream][row by row]
    static constexpr Kernel kKernels[2][2][2] = {
        {{rotateQuarterStripsAvx512<false, false>, rotateQuarterStripsAvx512<false, true>},
         {rotateQuarterStripsAvx512<true, false>, rotateQuarterStripsAvx512<true, true>}},
        {{rotateQuarterSkewedAvx512<false, false>, rotateQuarterSkewedAvx512<false, true>},
         {rotateQuarterSkewedAvx512<true, false>, rotateQuarterSkewedAvx512<true, true>}}};
    Kernel kernel = kKernels[skewed ? 1 : 0][stream ? 1 : 0][sourceSetsShared ? 1 : 0];
    if (stream && dstRowBytes % 64 != 0) {
        kernel = sourceSetsShared ? rotateQuarterStripsShiftedAvx512<true>
                                  : rotateQuarterStripsShiftedAvx512<false>;
    }
    inBands(main, mainDst, dstRowBytes, mainW, mainH, stream, kernel);
    rotateQuarterEdgesAvx2(m, dst, dstRowBytes, width, height, lead, mainW, top, mainH);
}

// Half turn: each destination row is a source row read backwards. Streaming
// rows start with the pixels that bring them to a 32-byte boundary.
template <bool Stream>
__attribute__((target("avx2"))) void rotateHalfAvx2(const Mapping& m, std::uint8_t* dst,
                                                    std::size_t dstRowBytes, std::size_t width,
                                                    std::size_t height) {
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* s = m.origin + static_cast<std::ptrdiff_t>(y) * m.dy;
        std::uint8_t* d = dst + y * dstRowBytes;
        std::size_t x = 0;
        // Rows whose pixels are not on a 4-byte boundary can never reach a
        // 32-byte one, and streaming stores need it: those rows store plainly.
        bool stream = Stream && reinterpret_cast<std::uintptr_t>(d) % 4 == 0;
        if (stream) {
            const std::size_t lead = (32 - reinterpret_cast<std::uintptr_t>(d) % 32) % 32 / 4;
            for (; x < std::min(lead, width); ++x) {
                std::memcpy(d + x * 4, s - static_cast<std::ptrdiff_t>(x) * 4, 4);
            }
        }
        for (; x + 8 <= width; x += 8) {
            const __m256i v = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(s - static_cast<std::ptrdiff_t>(x + 7) * 4)),
                reverse);
            if (stream) {
                _mm256_stream_si256(reinterpret_cast<__m256i*>(d + x * 4), v);
            } else {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4), v);
            }
        }
        for (; x < width; ++x) {
            std::memcpy(d + x * 4, s - static_cast<std::ptrdiff_t>(x) * 4, 4);
        }
    }
    if constexpr (Stream) {
        _mm_sfence();
    }
}

#endif

// stream: the whole destination is large enough to be written around the
// caches (decided once, so that bands of it choose alike).
void rotateCovered(std::uint8_t turns, const Mapping& m, std::uint8_t* dst, std::size_t dstRowBytes,
                   std::size_t width, std::size_t height, bool stream) {
    if (turns == 0) {
        for (std::size_t y = 0; y < height; ++y) {
            std::memcpy(dst + y * dstRowBytes, m.origin + static_cast<std::ptrdiff_t>(y) * m.dy,
                        width * 4);
        }
        return;
    }
#if LETTERPAD_VIMAGE_X86
    if (detail::useSimdKernels()) {
        if (turns == 2 && stream) {
            rotateHalfAvx2<true>(m, dst, dstRowBytes, width, height);
        } else if (turns == 2) {
            rotateHalfAvx2<false>(m, dst, dstRowBytes, width, height);
        } else {
            const bool avx512 =
                detail::useAvx512Kernels() &&
                quarterAvx512Fits(dstRowBytes, reinterpret_cast<std::uintptr_t>(dst), stream);
            if (avx512) {
                rotateQuarterAvx512(m, dst, dstRowBytes, width, height, stream);
            } else {
                rotateQuarterAvx2(m, dst, dstRowBytes, width, height, stream);
            }
        }
        return;
    }
#endif
    static_cast<void>(stream);
    rotatePortable(m, dst, dstRowBytes, width, height);
}

void fill(std::uint8_t* dst, std::size_t rowBytes, std::size_t x, std::size_t y, std::size_t width,
          std::size_t height, const std::uint8_t color[4]) {
    for (std::size_t r = 0; r < height; ++r) {
        std::uint8_t* d = dst + (y + r) * rowBytes + x * 4;
        for (std::size_t c = 0; c < width; ++c) {
            std::memcpy(d + c * 4, color, 4);
        }
    }
}

}  // namespace

void detail::setStreamingMinBytes(std::size_t bytes) {
    gStreamingMinBytes.store(bytes, std::memory_order_relaxed);
}

namespace {

vImage_Error rotate(const vImage_Buffer* src, const vImage_Buffer* dest,
                    std::uint8_t rotationConstant, const Pixel_8888 backColor, vImage_Flags flags,
                    Executor* executor) {
    if (vImage_Error e = detail::checkRegion(src); e != kvImageNoError) {
        return e;
    }
    if (vImage_Error e = detail::checkRegion(dest); e != kvImageNoError) {
        return e;
    }
    if (backColor == nullptr) {
        return kvImageNullPointerArgument;
    }
    if (flags != kvImageNoFlags) {
        return kvImageUnknownFlagsBit;
    }
    if (rotationConstant > 3) {
        return kvImageInvalidParameter;
    }
    // Sizes are below PTRDIFF_MAX / 4 once the regions passed their checks.
    const auto W = static_cast<std::ptrdiff_t>(src->width);
    const auto H = static_cast<std::ptrdiff_t>(src->height);
    const auto Dw = static_cast<std::ptrdiff_t>(dest->width);
    const auto Dh = static_cast<std::ptrdiff_t>(dest->height);
    const bool odd = (rotationConstant & 1) != 0;
    const std::ptrdiff_t Rw = odd ? H : W;
    const std::ptrdiff_t Rh = odd ? W : H;
    // Centre the rotated image; a half-pixel remainder goes to the top left.
    const std::ptrdiff_t ox = (Dw - Rw) >= 0 ? (Dw - Rw) / 2 : -((Rw - Dw + 1) / 2);
    const std::ptrdiff_t oy = (Dh - Rh) >= 0 ? (Dh - Rh) / 2 : -((Rh - Dh + 1) / 2);
    const std::ptrdiff_t x0 = std::max<std::ptrdiff_t>(0, ox);
    const std::ptrdiff_t y0 = std::max<std::ptrdiff_t>(0, oy);
    const std::ptrdiff_t x1 = std::min(Dw, ox + Rw);
    const std::ptrdiff_t y1 = std::min(Dh, oy + Rh);
    auto* dst = static_cast<std::uint8_t*>(dest->data);
    const std::size_t dstRowBytes = dest->rowBytes;

    // Background around the covered rectangle.
    fill(dst, dstRowBytes, 0, 0, dest->width, static_cast<std::size_t>(y0), backColor);
    fill(dst, dstRowBytes, 0, static_cast<std::size_t>(y1), dest->width,
         static_cast<std::size_t>(Dh - y1), backColor);
    fill(dst, dstRowBytes, 0, static_cast<std::size_t>(y0), static_cast<std::size_t>(x0),
         static_cast<std::size_t>(y1 - y0), backColor);
    fill(dst, dstRowBytes, static_cast<std::size_t>(x1), static_cast<std::size_t>(y0),
         static_cast<std::size_t>(Dw - x1), static_cast<std::size_t>(y1 - y0), backColor);

    // Source pixel of the first covered destination pixel, from its position
    // (rx, ry) in the rotated image.
    const std::ptrdiff_t rx = x0 - ox;
    const std::ptrdiff_t ry = y0 - oy;
    const auto stride = static_cast<std::ptrdiff_t>(src->rowBytes);
    std::ptrdiff_t sx = 0;
    std::ptrdiff_t sy = 0;
    std::ptrdiff_t dx = 0;
    std::ptrdiff_t dy = 0;
    switch (rotationConstant) {
        case 0:
            sx = rx, sy = ry, dx = 4, dy = stride;
            break;
        case 1:
            sx = W - 1 - ry, sy = rx, dx = stride, dy = -4;
            break;
        case 2:
            sx = W - 1 - rx, sy = H - 1 - ry, dx = -4, dy = -stride;
            break;
        default:
            sx = ry, sy = H - 1 - rx, dx = -stride, dy = 4;
            break;
    }
    const Mapping m{
        detail::pixelAt(*src, static_cast<std::size_t>(sx), static_cast<std::size_t>(sy)), dx, dy};
    std::uint8_t* covered =
        detail::pixelAt(*dest, static_cast<std::size_t>(x0), static_cast<std::size_t>(y0));
    const auto width = static_cast<std::size_t>(x1 - x0);
    const auto height = static_cast<std::size_t>(y1 - y0);
    const bool stream = streams(covered, width, height, odd, src->rowBytes, dstRowBytes);
    // Bands of whole 8-row blocks, so that each band uses the same kernels
    // as the whole would.
    detail::forEachRowBand(
        executor, height, width * height * 4, 8, [&](std::size_t first, std::size_t end) {
            rotateCovered(rotationConstant, m.at(0, first), covered + first * dstRowBytes,
                          dstRowBytes, width, end - first, stream);
        });
    return kvImageNoError;
}

}  // namespace

vImage_Error vImageRotate90_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                     std::uint8_t rotationConstant, const Pixel_8888 backColor,
                                     vImage_Flags flags) {
    return rotate(src, dest, rotationConstant, backColor, flags, nullptr);
}

vImage_Error vImageRotate90_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                     std::uint8_t rotationConstant, const Pixel_8888 backColor,
                                     vImage_Flags flags, Executor& executor) {
    return rotate(src, dest, rotationConstant, backColor, flags, &executor);
}

}  // namespace letterpad::inline v1
