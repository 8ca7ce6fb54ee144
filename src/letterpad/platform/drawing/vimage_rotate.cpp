// Quarter-turn rotation. Every destination pixel of the covered rectangle is
// read from one source pixel; the address steps per destination column (dx)
// and row (dy) are fixed per turn, so one mapping serves all four turns and
// any offset. Fast kernels: row copies, 8-pixel reversals, 8x8 transposes
// (AVX2) and 16x16 ones (AVX-512). Quarter turns write a whole cache line of
// each destination row at a time, and large destinations go past the caches
// with non-temporal stores, in bands of rows.

#include <algorithm>
#include <atomic>
#include <cstring>

#include <letterpad/platform/drawing/vimage_internal.h>

#if LETTERPAD_VIMAGE_X86
#include <immintrin.h>
#endif

namespace platform {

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
// those stream from the threshold, the others from 8 times it.
bool streams(const std::uint8_t* dst, std::size_t width, std::size_t height, bool quarterTurn,
             std::size_t srcRowBytes, std::size_t dstRowBytes) {
    const std::size_t minBytes = gStreamingMinBytes.load(std::memory_order_relaxed);
    const std::size_t bytes = width * height * 4;
    const bool setsShared = srcRowBytes % 4096 == 0 || dstRowBytes % 4096 == 0;
    const bool large = quarterTurn && !setsShared ? bytes / 8 >= minBytes : bytes >= minBytes;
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
// An 8x8 destination block reads 8 source rows of 8 pixels each.
__attribute__((target("avx2"))) void rotateQuarterTiledAvx2(const Mapping& m, std::uint8_t* dst,
                                                            std::size_t dstRowBytes,
                                                            std::size_t width, std::size_t height) {
    const bool reversedColumns = m.dy < 0;  // a turn counter-clockwise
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
                // Leftmost source pixel of the 8 that feed destination rows y0..y0+7.
                const std::ptrdiff_t columnOffset =
                    static_cast<std::ptrdiff_t>(y0) * m.dy + (reversedColumns ? 7 * m.dy : 0);
                for (std::size_t x0 = tx; x0 < txEnd; x0 += 8) {
                    const std::uint8_t* base =
                        m.origin + static_cast<std::ptrdiff_t>(x0) * m.dx + columnOffset;
                    __m256i r[8];
                    for (int i = 0; i < 8; ++i) {
                        r[i] =
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i * m.dx));
                    }
                    transpose8x8(r);
                    std::uint8_t* out = dst + y0 * dstRowBytes + x0 * 4;
                    for (int j = 0; j < 8; ++j) {
                        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j * dstRowBytes),
                                            r[reversedColumns ? 7 - j : j]);
                    }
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
// its source rows are read front to back; each destination row gets one or
// more whole cache lines at a time. Narrow strips keep few source rows (and
// their pages) in flight. Destination rows a multiple of 4 KB apart are the
// exception: writing one line to each of them in turn was 2-3x slower on the
// development machine than writing eight, so those get wide strips.
constexpr std::size_t kStripColumns = 16;
constexpr std::size_t kAlignedRowsStripColumns = 128;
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
    const std::size_t strip = dstRowBytes % 4096 == 0 ? kAlignedRowsStripColumns : kStripColumns;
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

// What the strips leave to the tiled kernel: the `lead` columns before them,
// the columns after lead + mainW and the rows from mainH down.
__attribute__((target("avx2"))) void rotateQuarterEdgesAvx2(const Mapping& m, std::uint8_t* dst,
                                                            std::size_t dstRowBytes,
                                                            std::size_t width, std::size_t height,
                                                            std::size_t lead, std::size_t mainW,
                                                            std::size_t mainH) {
    if (lead > 0) {
        rotateQuarterTiledAvx2(m, dst, dstRowBytes, lead, height);
    }
    if (lead + mainW < width) {
        rotateQuarterTiledAvx2(m.at(lead + mainW, 0), dst + (lead + mainW) * 4, dstRowBytes,
                               width - lead - mainW, height);
    }
    if (mainH < height) {
        rotateQuarterTiledAvx2(m.at(lead, mainH), dst + mainH * dstRowBytes + lead * 4, dstRowBytes,
                               mainW, height - mainH);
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
    if (height < 8 || width < lead + 16) {
        rotateQuarterTiledAvx2(m, dst, dstRowBytes, width, height);
        return;
    }
    const std::size_t mainW = (width - lead) / 16 * 16;
    const std::size_t mainH = height / 8 * 8;
    if (!streamable) {
        rotateQuarterStripsAvx2<Store::cached>(m.at(lead, 0), dst + lead * 4, dstRowBytes, mainW,
                                               mainH);
    } else if (align >= 32) {
        rotateQuarterStripsAvx2<Store::stream32>(m.at(lead, 0), dst + lead * 4, dstRowBytes, mainW,
                                                 mainH);
    } else {
        rotateQuarterStripsAvx2<Store::stream16>(m.at(lead, 0), dst + lead * 4, dstRowBytes, mainW,
                                                 mainH);
    }
    rotateQuarterEdgesAvx2(m, dst, dstRowBytes, width, height, lead, mainW, mainH);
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
// and lane shuffles were slower on the development machine.)
__attribute__((target("avx512f"))) inline void transposeBlock16(const std::uint8_t* base,
                                                                std::ptrdiff_t dx, __m512i r[16]) {
    for (int q = 0; q < 4; ++q) {
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t* s = base + i * dx + 16 * q;
            __m512i v =
                _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
            v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * dx)),
                                   1);
            v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * dx)),
                                   2);
            v = _mm512_inserti32x4(
                v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12 * dx)), 3);
            r[4 * q + i] = v;
        }
        transpose4x4Lanes(r[4 * q], r[4 * q + 1], r[4 * q + 2], r[4 * q + 3]);
    }
}

// Strips as in the AVX2 kernel, of 16 columns (one cache line of each
// destination row), or 64 where destination rows share cache sets. Width and
// height are multiples of 16; streaming needs rows on 64-byte boundaries.
template <bool Stream>
__attribute__((target("avx512f"))) void rotateQuarterStripsAvx512(const Mapping& m,
                                                                  std::uint8_t* dst,
                                                                  std::size_t dstRowBytes,
                                                                  std::size_t width,
                                                                  std::size_t height) {
    const bool reversedColumns = m.dy < 0;
    const std::size_t strip = dstRowBytes % 4096 == 0 ? 64 : 16;
    for (std::size_t tx = 0; tx < width; tx += strip) {
        const std::size_t txEnd = std::min(width, tx + strip);
        for (std::size_t y = 0; y < height; y += 16) {
            if (y + kPrefetchAhead + 16 <= height) {
                const std::ptrdiff_t ahead =
                    static_cast<std::ptrdiff_t>(y + kPrefetchAhead + (reversedColumns ? 15 : 0)) *
                    m.dy;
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
                transposeBlock16(m.origin + static_cast<std::ptrdiff_t>(x0) * m.dx + columnOffset,
                                 m.dx, r);
                std::uint8_t* out = dst + y * dstRowBytes + x0 * 4;
                for (int j = 0; j < 16; ++j) {
                    const __m512i v = r[reversedColumns ? 15 - j : j];
                    if constexpr (Stream) {
                        _mm512_stream_si512(reinterpret_cast<__m512i*>(out + j * dstRowBytes), v);
                    } else {
                        _mm512_storeu_si512(out + j * dstRowBytes, v);
                    }
                }
            }
        }
    }
    if constexpr (Stream) {
        _mm_sfence();
    }
}

// Destination rows per band of a streamed quarter turn; a multiple of 16.
constexpr std::size_t kStreamedBandRows = 1024;

// Whether the AVX-512 strips serve a quarter turn. Rows 16 KB apart (or a
// multiple of it) are left to the AVX2 strips, which read each source line in
// two halves of 8 rows and were faster there on the development machine; so
// are streamed destinations whose rows are not on 64-byte boundaries.
bool quarterAvx512Fits(std::size_t dstRowBytes, std::uintptr_t address, bool stream) {
    if (dstRowBytes % 16384 == 0) {
        return false;
    }
    return !stream || (dstRowBytes % 64 == 0 && address % 4 == 0);
}

__attribute__((target("avx512f,avx2"))) void rotateQuarterAvx512(const Mapping& m,
                                                                 std::uint8_t* dst,
                                                                 std::size_t dstRowBytes,
                                                                 std::size_t width,
                                                                 std::size_t height, bool stream) {
    const auto address = reinterpret_cast<std::uintptr_t>(dst);
    const std::size_t lead = address % 4 == 0 ? (64 - address % 64) % 64 / 4 : 0;
    if (height < 16 || width < lead + 16) {
        rotateQuarterTiledAvx2(m, dst, dstRowBytes, width, height);
        return;
    }
    const std::size_t mainW = (width - lead) / 16 * 16;
    const std::size_t mainH = height / 16 * 16;
    if (stream) {
        rotateQuarterStripsAvx512<true>(m.at(lead, 0), dst + lead * 4, dstRowBytes, mainW, mainH);
    } else {
        rotateQuarterStripsAvx512<false>(m.at(lead, 0), dst + lead * 4, dstRowBytes, mainW, mainH);
    }
    rotateQuarterEdgesAvx2(m, dst, dstRowBytes, width, height, lead, mainW, mainH);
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
            // Streamed destinations go in bands of rows, each walked across
            // the whole width, so that the pages one band's strips touch stay
            // within the address-translation caches: 5-15% faster on the
            // development machine at every streamed size (bands of 512 rows
            // were slower than 1024; 1920x1080, written into the caches, was
            // no faster).
            const bool avx512 =
                detail::useAvx512Kernels() &&
                quarterAvx512Fits(dstRowBytes, reinterpret_cast<std::uintptr_t>(dst), stream);
            const std::size_t band = stream ? kStreamedBandRows : height;
            for (std::size_t y = 0; y < height; y += band) {
                const std::size_t rows = std::min(band, height - y);
                if (avx512) {
                    rotateQuarterAvx512(m.at(0, y), dst + y * dstRowBytes, dstRowBytes, width, rows,
                                        stream);
                } else {
                    rotateQuarterAvx2(m.at(0, y), dst + y * dstRowBytes, dstRowBytes, width, rows,
                                      stream);
                }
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

}  // namespace platform
