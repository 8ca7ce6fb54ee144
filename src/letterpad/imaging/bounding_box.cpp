#include <letterpad/imaging/bounding_box.h>

#include <letterpad/imaging/stable_order.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LETTERPAD_NMS_X86 1
#else
#define LETTERPAD_NMS_X86 0
#endif

namespace imaging {

namespace {

// A rectangle in standardised form, as the overlap reads it.
struct Edges {
    double minX, minY, maxX, maxY, area;
};

Edges edgesOf(const platform::CGRect& r) {
    const double x0 = r.origin.x;
    const double x1 = r.origin.x + r.size.width;
    const double y0 = r.origin.y;
    const double y1 = r.origin.y + r.size.height;
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1),
            std::fabs(r.size.width) * std::fabs(r.size.height)};
}

float overlap(const Edges& a, const Edges& b) {
    if (a.area <= 0) {
        return 0;
    }
    if (b.area <= 0) {
        return 0;
    }
    const double left = std::max(a.minX, b.minX);
    const double top = std::max(a.minY, b.minY);
    const double right = std::min(a.maxX, b.maxX);
    const double bottom = std::min(a.maxY, b.maxY);
    const double intersection = std::max(right - left, 0.0) * std::max(bottom - top, 0.0);
    return static_cast<float>(intersection / (a.area + b.area - intersection));
}

// Edges of the kept boxes that have an area, column by column, padded to
// whole groups of four with boxes that intersect nothing.
struct KeptColumns {
    std::vector<double> minX, minY, maxX, maxY;
    std::vector<std::int64_t> index;
    std::size_t count = 0;

    void add(const Edges& e, std::int64_t i) {
        if (count % 4 == 0) {
            for (auto* v : {&minX, &minY}) {
                v->insert(v->end(), 4, HUGE_VAL);
            }
            for (auto* v : {&maxX, &maxY}) {
                v->insert(v->end(), 4, -HUGE_VAL);
            }
            index.insert(index.end(), 4, 0);
        }
        minX[count] = e.minX;
        minY[count] = e.minY;
        maxX[count] = e.maxX;
        maxY[count] = e.maxY;
        index[count] = i;
        ++count;
    }
};

#if LETTERPAD_NMS_X86
// The first group of four kept boxes at or after `from` with a box whose
// edges intersect the candidate's interior; its hits as bits of `mask`.
__attribute__((target("avx2"))) std::size_t nextIntersectingGroup(const KeptColumns& kept,
                                                                  const Edges& c, std::size_t from,
                                                                  int& mask) {
    const __m256d cMinX = _mm256_set1_pd(c.minX);
    const __m256d cMinY = _mm256_set1_pd(c.minY);
    const __m256d cMaxX = _mm256_set1_pd(c.maxX);
    const __m256d cMaxY = _mm256_set1_pd(c.maxY);
    for (std::size_t k = from; k < kept.count; k += 4) {
        const __m256d a = _mm256_cmp_pd(cMaxX, _mm256_loadu_pd(&kept.minX[k]), _CMP_GT_OQ);
        const __m256d b = _mm256_cmp_pd(_mm256_loadu_pd(&kept.maxX[k]), cMinX, _CMP_GT_OQ);
        const __m256d d = _mm256_cmp_pd(cMaxY, _mm256_loadu_pd(&kept.minY[k]), _CMP_GT_OQ);
        const __m256d e = _mm256_cmp_pd(_mm256_loadu_pd(&kept.maxY[k]), cMinY, _CMP_GT_OQ);
        mask = _mm256_movemask_pd(_mm256_and_pd(_mm256_and_pd(a, b), _mm256_and_pd(d, e)));
        if (mask != 0) {
            return k;
        }
    }
    return kept.count;
}
#endif

// With a threshold of 0 or more only boxes whose interiors intersect can drop
// a candidate, so a cheap test of the edges screens the kept boxes and the
// exact overlap runs only for those that pass it. The order of the tests does
// not matter: any kept box over the threshold drops the candidate.
template <typename Exact>
bool anyIntersectingPasses(const KeptColumns& kept, const Edges& c, Exact&& exact) {
#if LETTERPAD_NMS_X86
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        int mask = 0;
        for (std::size_t k = nextIntersectingGroup(kept, c, 0, mask); k < kept.count;
             k = nextIntersectingGroup(kept, c, k + 4, mask)) {
            for (; mask != 0; mask &= mask - 1) {
                const auto j =
                    k + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
                if (j < kept.count && exact(kept.index[j])) {
                    return true;
                }
            }
        }
        return false;
    }
#endif
    for (std::size_t j = 0; j < kept.count; ++j) {
        if (c.maxX > kept.minX[j] && kept.maxX[j] > c.minX && c.maxY > kept.minY[j] &&
            kept.maxY[j] > c.minY && exact(kept.index[j])) {
            return true;
        }
    }
    return false;
}

std::vector<std::int64_t> suppressOrdered(std::span<const BoundingBox> boxes,
                                          const std::vector<std::int64_t>& ordered,
                                          std::int64_t limit, float threshold) {
    std::vector<std::int64_t> selected;
    if (ordered.empty() || limit <= 0) {
        return selected;
    }
    const auto cap = static_cast<std::size_t>(
        std::min<std::int64_t>(limit, static_cast<std::int64_t>(ordered.size())));
    selected.reserve(cap);
    if (threshold >= 0.0f) {
        KeptColumns kept;
        for (const std::int64_t i : ordered) {
            const Edges c = edgesOf(boxes[static_cast<std::size_t>(i)].rect);
            const bool dropped =
                c.area > 0 && anyIntersectingPasses(kept, c, [&](std::int64_t k) {
                    return overlap(c, edgesOf(boxes[static_cast<std::size_t>(k)].rect)) > threshold;
                });
            if (!dropped) {
                selected.push_back(i);
                if (c.area > 0) {
                    kept.add(c, i);
                }
                if (selected.size() == cap) {
                    break;
                }
            }
        }
        return selected;
    }
    // A negative (or NaN) threshold: every comparison counts, in selection order.
    for (const std::int64_t i : ordered) {
        const Edges c = edgesOf(boxes[static_cast<std::size_t>(i)].rect);
        bool dropped = false;
        for (const std::int64_t s : selected) {
            if (overlap(c, edgesOf(boxes[static_cast<std::size_t>(s)].rect)) > threshold) {
                dropped = true;
                break;
            }
        }
        if (!dropped) {
            selected.push_back(i);
            if (selected.size() == cap) {
                break;
            }
        }
    }
    return selected;
}

void sortByScore(std::span<const BoundingBox> boxes, std::vector<std::int64_t>& indices) {
    detail::stableSortBy(indices, [&](std::int64_t a, std::int64_t b) {
        return boxes[static_cast<std::size_t>(a)].score > boxes[static_cast<std::size_t>(b)].score;
    });
}

}  // namespace

float intersectionOverUnion(const platform::CGRect& a, const platform::CGRect& b) {
    return overlap(edgesOf(a), edgesOf(b));
}

std::vector<std::int64_t> suppressOverlaps(std::span<const BoundingBox> boxes, std::int64_t limit,
                                           float threshold) {
    std::vector<std::int64_t> ordered(boxes.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        ordered[i] = static_cast<std::int64_t>(i);
    }
    sortByScore(boxes, ordered);
    return suppressOrdered(boxes, ordered, limit, threshold);
}

std::expected<std::vector<std::int64_t>, platform::Error> suppressOverlaps(
    std::span<const BoundingBox> boxes, std::span<const std::int64_t> indices, std::int64_t limit,
    float threshold) {
    const auto count = static_cast<std::int64_t>(boxes.size());
    if (const auto bad = std::find_if(indices.begin(), indices.end(),
                                      [&](std::int64_t i) { return i < 0 || i >= count; });
        bad != indices.end()) {
        return std::unexpected(platform::libraryError(platform::kLibraryErrorInvalidArgument,
                                                      "index " + std::to_string(*bad) +
                                                          " is not a position in " +
                                                          std::to_string(count) + " boxes"));
    }
    std::vector<std::int64_t> ordered(indices.begin(), indices.end());
    sortByScore(boxes, ordered);
    return suppressOrdered(boxes, ordered, limit, threshold);
}

std::expected<std::vector<std::int64_t>, platform::Error> suppressOverlapsPerClass(
    std::int64_t numClasses, std::span<const BoundingBox> boxes, float scoreThreshold,
    float iouThreshold, std::int64_t maxPerClass, std::int64_t maxTotal) {
    if (numClasses < 0 || maxTotal < 0) {
        return std::unexpected(platform::libraryError(
            platform::kLibraryErrorInvalidArgument,
            numClasses < 0 ? "numClasses must not be negative" : "maxTotal must not be negative"));
    }
    std::vector<std::int64_t> result;
    if (numClasses == 0) {
        return result;
    }
    // Candidates grouped by class in increasing order, increasing index within
    // a class: one pass and a stable sort instead of one pass per class.
    std::vector<std::int64_t> candidates;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const BoundingBox& b = boxes[i];
        if (b.classIndex >= 0 && b.classIndex < numClasses && b.score > scoreThreshold) {
            candidates.push_back(static_cast<std::int64_t>(i));
        }
    }
    detail::stableSortBy(candidates, [&](std::int64_t a, std::int64_t b) {
        return boxes[static_cast<std::size_t>(a)].classIndex <
               boxes[static_cast<std::size_t>(b)].classIndex;
    });
    std::vector<std::int64_t> group;
    for (std::size_t i = 0; i < candidates.size();) {
        const std::int64_t cls = boxes[static_cast<std::size_t>(candidates[i])].classIndex;
        group.clear();
        for (; i < candidates.size() &&
               boxes[static_cast<std::size_t>(candidates[i])].classIndex == cls;
             ++i) {
            group.push_back(candidates[i]);
        }
        sortByScore(boxes, group);
        const std::vector<std::int64_t> kept =
            suppressOrdered(boxes, group, maxPerClass, iouThreshold);
        result.insert(result.end(), kept.begin(), kept.end());
    }
    sortByScore(boxes, result);
    if (result.size() > static_cast<std::uint64_t>(maxTotal)) {
        result.resize(static_cast<std::size_t>(maxTotal));
    }
    return result;
}

}  // namespace imaging
