/*
 * Copies a 64-bit float multiarray into a new array whose axis k has the extent of source axis
 * order[k], after checking type, order and storage. An order that repeats an axis goes to
 * copyByOdometer, which scatters each source element. A true permutation goes to copyPermutation,
 * which copies whole lines or tiled planes through copyTiled. The source is always read as dense
 * row-major storage, and the destination through its own strides.
 */
#include "multiarray/permuted_copy.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "multiarray/reshaped_view.h"

namespace multiarray {
namespace {

using Index = std::int64_t;
// Doubles are moved as their bit patterns.
using Word = std::uint64_t;

platform::Error precondition(std::string text) {
    return platform::Error{
        kMultiArrayErrorDomain, kMultiArrayPreconditionFailed, std::move(text), {}};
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
    // Each source axis gets the summed destination strides of the destination axes that name it,
    // and an axis named by none gets 0. With order {0, 0} and destination strides {3, 1}, weight
    // is {4, 0}, so source element (i, j) lands at offset 4i.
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
        // A wrapped axis loses its whole span, pos[d] * weight[d], and carries into the next
        // slower axis. The carry stops at axis 0, because the step past the last element is never
        // used.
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

// dst[i * dP + j * dQ] = src[i * sP + j * sQ] for i < rows, j < cols. Tiles
// go through a small buffer so that both sides are walked along their
// contiguous axis and every cache line is touched once.
void copyTiled(const Word* src, Index sP, Index sQ, Word* dst, Index dP, Index dQ, Index rows,
               Index cols) {
    alignas(64) Word tile[kTile][kTile];
    for (Index i0 = 0; i0 < rows; i0 += kTile) {
        const Index ni = std::min(kTile, rows - i0);
        for (Index j0 = 0; j0 < cols; j0 += kTile) {
            const Index nj = std::min(kTile, cols - j0);
            const Word* s = src + i0 * sP + j0 * sQ;
            Word* d = dst + i0 * dP + j0 * dQ;
            // In the fast path, each memcpy reads eight contiguous source words along i for one j,
            // and each destination row is then written along the contiguous j.
            if (sP == 1 && dQ == 1 && ni == kTile && nj == kTile) {
                // The common case: whole tiles, source contiguous along i,
                // destination contiguous along j.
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

// Gathers into the destination: destination axis k advances the source by
// srcStep[k] and the destination by dstStrides[k]. Axes p and q (q the last
// destination axis) form the tiled plane; the others are walked outside it.
void copyPermutation(const Word* src, Word* dst, const std::vector<Index>& dstShape,
                     const std::vector<Index>& srcStep, const std::vector<Index>& dstStrides) {
    const std::size_t n = dstShape.size();
    const std::size_t q = n - 1;
    std::size_t p = q;
    // p ends as the last destination axis whose source step is 1 and whose extent is above 1. Axes
    // of extent 1 are skipped because they can also have step 1. If no such axis exists, or it is
    // q, p stays q.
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
        // When p equals q, each outer position copies one line along q, using memcpy when both
        // sides are contiguous, as for the identity order.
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
            copyTiled(src + srcBase, srcStep[p], srcStep[q], dst + dstBase, dstStrides[p],
                      dstStrides[q], dstShape[p], dstShape[q]);
        }
        // Odometer over the outer axes, last fastest.
        std::size_t d = outer.size();
        // An exhausted outer axis subtracts its span from both bases and carries. d reaching 0
        // means every outer position is done; with no outer axes, the body runs once.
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
            return;
        }
    }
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
    // The copies index the source as a dense row-major buffer of count elements, not through
    // source.strides().
    if (source.storageCount() < source.count()) {
        return std::unexpected(precondition("the source's storage is not contiguous"));
    }
    std::vector<Index> dstShape(n);
    for (std::size_t k = 0; k < n; ++k) {
        // For example, shape {2, 3, 4} with order {2, 0, 1} gives {4, 2, 3}.
        dstShape[k] = shape[static_cast<std::size_t>(order[k])];
    }
    auto result = platform::MLMultiArray::create(dstShape, platform::MLMultiArrayDataTypeDouble);
    if (!result) {
        return std::unexpected(result.error());
    }
    const Index count = source.count();
    // An empty source returns the new empty array before any data pointer is read.
    if (count == 0) {
        return result;
    }
    const auto& dstStrides = (*result)->strides();
    const auto* src = static_cast<const Word*>(source.dataPointer());
    auto* dst = static_cast<Word*>((*result)->dataPointer());

    std::vector<bool> seen(n, false);
    bool permutation = true;
    for (const auto axis : order) {
        // The entries are already in range and number n, so finding no repeat means every axis
        // appears once.
        permutation = permutation && !seen[static_cast<std::size_t>(axis)];
        seen[static_cast<std::size_t>(axis)] = true;
    }
    if (!permutation) {
        copyByOdometer(src, dst, count, shape, order, dstStrides);
        return result;
    }
    const auto srcStrides = *platform::rowMajorStrides(shape);
    std::vector<Index> srcStep(n);
    // With row-major strides {12, 4, 1} and order {2, 0, 1}, srcStep is {1, 12, 4}.
    // copyPermutation then tiles axis 0 against axis 2 and walks axis 1 outside the plane.
    for (std::size_t k = 0; k < n; ++k) {
        srcStep[k] = srcStrides[static_cast<std::size_t>(order[k])];
    }
    copyPermutation(src, dst, dstShape, srcStep, dstStrides);
    return result;
}

}  // namespace multiarray
