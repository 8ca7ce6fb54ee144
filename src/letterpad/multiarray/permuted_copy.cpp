#include <letterpad/multiarray/permuted_copy.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <letterpad/multiarray/reshaped_view.h>
#include <letterpad/graphics/cpu_dispatch.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace letterpad::inline v1::multiarray {
namespace {

using Index = std::int64_t;
// Doubles are moved as their bit patterns.
using Word = std::uint64_t;

platform::Error precondition(std::string text) {
    return platform::libraryError(platform::kLibraryErrorInvalidArgument, std::move(text));
}

// The element-by-element definition: walk the source in storage order with an
// odometer and scatter each element.
void copyByOdometer(const Word* src, Word* dst, Index count, const std::vector<Index>& shape,
                    std::span<const Index> order, const std::vector<Index>& dstStrides) {
    const std::size_t n = shape.size();
    if (n == 0 || count <= 0) {
        return;
    }
    // weight[a]: destination step for one step of source axis a.
    std::vector<Index> weight(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        weight[static_cast<std::size_t>(order[k])] += dstStrides[k];
    }
    std::vector<Index> pos(n, 0);
    Index offset = 0;
    for (Index i = 0; i < count; ++i) {
        dst[offset] = src[i];
        std::size_t d = n - 1;
        ++pos[d];
        offset += weight[d];
        while (d > 0 && pos[d] == shape[d]) {
            offset -= pos[d] * weight[d];
            pos[d] = 0;
            --d;
            ++pos[d];
            offset += weight[d];
        }
    }
}

constexpr Index kTile = 8;

// dst[i * dP + j * dQ] = src[i * sP + j * sQ] for i in [i0, i1), j in
// [j0, j1). Tiles go through a small buffer so that both sides are walked
// along their contiguous axis and every cache line is touched once.
void copyRegion(const Word* src, Index sP, Index sQ, Word* dst, Index dP, Index dQ, Index i0,
                Index i1, Index j0, Index j1) {
    alignas(64) Word tile[kTile][kTile];
    for (Index ti = i0; ti < i1; ti += kTile) {
        const Index ni = std::min(kTile, i1 - ti);
        for (Index tj = j0; tj < j1; tj += kTile) {
            const Index nj = std::min(kTile, j1 - tj);
            const Word* s = src + ti * sP + tj * sQ;
            Word* d = dst + ti * dP + tj * dQ;
            if (sP == 1 && dQ == 1 && ni == kTile && nj == kTile) {
                // Whole tiles, source contiguous along i, destination along j.
                for (Index j = 0; j < kTile; ++j) {
                    std::memcpy(tile[j], s + j * sQ, sizeof tile[j]);
                }
                for (Index i = 0; i < kTile; ++i) {
                    Word* row = d + i * dP;
                    for (Index j = 0; j < kTile; ++j) {
                        row[j] = tile[j][i];
                    }
                }
                continue;
            }
            for (Index j = 0; j < nj; ++j) {
                for (Index i = 0; i < ni; ++i) {
                    tile[j][i] = s[j * sQ + i * sP];
                }
            }
            for (Index i = 0; i < ni; ++i) {
                for (Index j = 0; j < nj; ++j) {
                    d[i * dP + j * dQ] = tile[j][i];
                }
            }
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LETTERPAD_PERMUTE_AVX 1

bool useAvx() {
    return platform::cpu::kernelsUse(platform::cpu::Extension::avx);
}

// dst[i * dP + j] = src[i + j * sQ] in tiles of 4 x 8, for i < rows and
// j < cols, both multiples of the tile. Each pair of rows is transposed in
// registers: 16-byte pieces of four source rows j make two 4-element
// destination rows i. kStream writes the destination with non-temporal
// stores (32-byte aligned rows), which skip reading its lines into the cache
// first: for results much larger than the cache that saves a third of the
// memory traffic.
template <bool kStream>
[[gnu::target("avx")]] void copyTilesAvx(const Word* src, Index sQ, Word* dst, Index dP, Index rows,
                                         Index cols) {
    const auto* s = reinterpret_cast<const double*>(src);
    auto* d = reinterpret_cast<double*>(dst);
    for (Index i0 = 0; i0 < rows; i0 += 4) {
        for (Index j0 = 0; j0 < cols; j0 += 8) {
            for (Index i = i0; i < i0 + 4; i += 2) {
                double* row0 = d + i * dP + j0;
                double* row1 = row0 + dP;
                for (Index j = 0; j < 8; j += 4) {
                    const double* p = s + i + (j0 + j) * sQ;
                    const __m256d x0 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)),
                                                            _mm_loadu_pd(p + 2 * sQ), 1);
                    const __m256d x1 = _mm256_insertf128_pd(
                        _mm256_castpd128_pd256(_mm_loadu_pd(p + sQ)), _mm_loadu_pd(p + 3 * sQ), 1);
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

[[gnu::target("avx")]] void storeFence() {
    _mm_sfence();
}

#endif

// Results from this size on are written past the cache where that is offered.
constexpr std::size_t kStreamBytes = std::size_t{8} << 20;

// dst[i * dP + j * dQ] = src[i * sP + j * sQ] for i < rows, j < cols.
// Returns whether non-temporal stores were used (a store fence is then due).
bool copyTiled(const Word* src, Index sP, Index sQ, Word* dst, Index dP, Index dQ, Index rows,
               Index cols, bool stream) {
#if LETTERPAD_PERMUTE_AVX
    if (sP == 1 && dQ == 1 && useAvx()) {
        const Index tileRows = rows - rows % 4;
        const Index tileCols = cols - cols % 8;
        const bool aligned = reinterpret_cast<std::uintptr_t>(dst) % 32 == 0 && dP % 4 == 0;
        if (stream && aligned) {
            copyTilesAvx<true>(src, sQ, dst, dP, tileRows, tileCols);
        } else {
            copyTilesAvx<false>(src, sQ, dst, dP, tileRows, tileCols);
        }
        copyRegion(src, sP, sQ, dst, dP, dQ, 0, tileRows, tileCols, cols);
        copyRegion(src, sP, sQ, dst, dP, dQ, tileRows, rows, 0, cols);
        return stream && aligned;
    }
#endif
    (void)stream;
    copyRegion(src, sP, sQ, dst, dP, dQ, 0, rows, 0, cols);
    return false;
}

// Gathers into the destination: destination axis k advances the source by
// srcStep[k] and the destination by dstStrides[k]. Axes p and q (q the last
// destination axis) form the tiled plane; the others are walked outside it.
void copyPermutation(const Word* src, Word* dst, const std::vector<Index>& dstShape,
                     const std::vector<Index>& srcStep, const std::vector<Index>& dstStrides,
                     bool stream) {
    const std::size_t n = dstShape.size();
    bool streamed = false;
    const std::size_t q = n - 1;
    std::size_t p = q;
    for (std::size_t k = 0; k < n; ++k) {
        if (srcStep[k] == 1 && dstShape[k] > 1) {
            p = k;
        }
    }
    std::vector<std::size_t> outer;
    for (std::size_t k = 0; k < n; ++k) {
        if (k != p && k != q) {
            outer.push_back(k);
        }
    }
    std::vector<Index> pos(outer.size(), 0);
    Index srcBase = 0;
    Index dstBase = 0;
    while (true) {
        if (p == q) {
            const Index sQ = srcStep[q];
            const Index dQ = dstStrides[q];
            if (sQ == 1 && dQ == 1) {
                std::memcpy(dst + dstBase, src + srcBase,
                            static_cast<std::size_t>(dstShape[q]) * sizeof(Word));
            } else {
                for (Index j = 0; j < dstShape[q]; ++j) {
                    dst[dstBase + j * dQ] = src[srcBase + j * sQ];
                }
            }
        } else {
            streamed = copyTiled(src + srcBase, srcStep[p], srcStep[q], dst + dstBase,
                                 dstStrides[p], dstStrides[q], dstShape[p], dstShape[q], stream) ||
                       streamed;
        }
        // Odometer over the outer axes, last fastest.
        std::size_t d = outer.size();
        while (d > 0) {
            const std::size_t k = outer[d - 1];
            ++pos[d - 1];
            srcBase += srcStep[k];
            dstBase += dstStrides[k];
            if (pos[d - 1] < dstShape[k]) {
                break;
            }
            srcBase -= pos[d - 1] * srcStep[k];
            dstBase -= pos[d - 1] * dstStrides[k];
            pos[d - 1] = 0;
            --d;
        }
        if (d == 0) {
            break;
        }
    }
#if LETTERPAD_PERMUTE_AVX
    // Non-temporal stores are weakly ordered: make them visible before the
    // result is handed over.
    if (streamed) {
        storeFence();
    }
#endif
}

}  // namespace

std::expected<platform::MLMultiArrayRef, platform::Error> permutedCopy(
    const platform::MLMultiArray& source, std::span<const std::int64_t> order) {
    if (source.dataType() != platform::MLMultiArrayDataTypeDouble) {
        return std::unexpected(precondition("the source does not hold 64-bit floats"));
    }
    const auto& shape = source.shape();
    const std::size_t n = shape.size();
    if (order.size() != source.strides().size() || order.size() != n) {
        return std::unexpected(precondition("order needs one entry per axis"));
    }
    for (const auto axis : order) {
        if (axis < 0 || static_cast<std::size_t>(axis) >= n) {
            return std::unexpected(precondition("order names an axis the source lacks"));
        }
    }
    if (source.storageCount() < source.count()) {
        return std::unexpected(precondition("the source's storage is not contiguous"));
    }
    std::vector<Index> dstShape(n);
    for (std::size_t k = 0; k < n; ++k) {
        dstShape[k] = shape[static_cast<std::size_t>(order[k])];
    }
    auto result = platform::MLMultiArray::create(dstShape, platform::MLMultiArrayDataTypeDouble);
    if (!result) {
        return std::unexpected(result.error());
    }
    const Index count = source.count();
    if (count == 0) {
        return result;
    }
    const auto& dstStrides = (*result)->strides();
    const auto* src = static_cast<const Word*>(source.dataPointer());
    auto* dst = static_cast<Word*>((*result)->dataPointer());

    std::vector<bool> seen(n, false);
    bool permutation = true;
    for (const auto axis : order) {
        permutation = permutation && !seen[static_cast<std::size_t>(axis)];
        seen[static_cast<std::size_t>(axis)] = true;
    }
    if (!permutation) {
        copyByOdometer(src, dst, count, shape, order, dstStrides);
        return result;
    }
    const auto srcStrides = *platform::rowMajorStrides(shape);
    std::vector<Index> srcStep(n);
    for (std::size_t k = 0; k < n; ++k) {
        srcStep[k] = srcStrides[static_cast<std::size_t>(order[k])];
    }
    const bool stream = static_cast<std::size_t>(count) * sizeof(Word) >= kStreamBytes;
    copyPermutation(src, dst, dstShape, srcStep, dstStrides, stream);
    return result;
}

}  // namespace letterpad::inline v1::multiarray
