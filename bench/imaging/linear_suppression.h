/*
 * Greedy suppression by score: boxes are visited from the highest score down, and a candidate is
 * dropped if it overlaps some kept box by more than `threshold`. Otherwise it is selected, until
 * `limit` selections are reached. Kept boxes live in KeptColumns as column arrays padded to groups
 * of four, which anyDropsAvx2 reads four lanes at a time; off x86-64 a scalar loop does the same
 * screen.
 */
#pragma once

// The suppression that the library used before its spatial index, kept here
// only as the measure for it: each candidate screens every kept box (four at
// a time with AVX2) and computes the exact overlap for those whose interiors
// meet its own. Thresholds of 0 or more only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <letterpad/imaging/bounding_box.h>

namespace platform = letterpad;
namespace imaging = letterpad::imaging;

namespace bench {

// Corners put in order, with the area taken as |width| × |height|, so a rect of negative size
// gives the same box as its flipped form.
struct Edges {
    double minX, minY, maxX, maxY, area;
};

// Example: origin x 10 with width -4 gives minX 6 and maxX 10; with height 3 the area is 4 × 3 =
// 12.
inline Edges edgesOf(const platform::CGRect& r) {
    const double x0 = r.origin.x, x1 = r.origin.x + r.size.width;
    const double y0 = r.origin.y, y1 = r.origin.y + r.size.height;
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1),
            std::fabs(r.size.width) * std::fabs(r.size.height)};
}

// Intersection over union. A box without positive area overlaps nothing, which also keeps the
// union below from being zero. Example: [0,2]×[0,2] and [1,3]×[0,2] meet in 1 × 2 = 2, union 4 + 4
// − 2 = 6, giving 0.333.
inline float overlap(const Edges& a, const Edges& b) {
    if (a.area <= 0 || b.area <= 0)
        return 0;
    const double w = std::max(std::min(a.maxX, b.maxX) - std::max(a.minX, b.minX), 0.0);
    const double h = std::max(std::min(a.maxY, b.maxY) - std::max(a.minY, b.minY), 0.0);
    return static_cast<float>(w * h / (a.area + b.area - w * h));
}

// Columns grow in steps of four, so a four-lane load at any multiple of four stays in bounds;
// `index` maps each lane back to its box in the input span.
struct KeptColumns {
    std::vector<double> minX, minY, maxX, maxY;
    std::vector<std::int64_t> index;
    std::size_t count = 0;
    void add(const Edges& e, std::int64_t i) {
        // Padding lanes get min +∞ and max −∞, so every strict comparison against them is false.
        if (count % 4 == 0) {
            for (auto* v : {&minX, &minY})
                v->insert(v->end(), 4, HUGE_VAL);
            for (auto* v : {&maxX, &maxY})
                v->insert(v->end(), 4, -HUGE_VAL);
            index.insert(index.end(), 4, 0);
        }
        minX[count] = e.minX, minY[count] = e.minY, maxX[count] = e.maxX, maxY[count] = e.maxY;
        index[count++] = i;
    }
};

#if defined(__x86_64__)
// Returns true at the first kept box that overlaps `c` by more than `threshold`. Ordered
// comparisons are false for NaN edges.
__attribute__((target("avx2"))) inline bool anyDropsAvx2(
    const KeptColumns& kept, const Edges& c, std::span<const imaging::BoundingBox> boxes,
    float threshold) {
    const __m256d cMinX = _mm256_set1_pd(c.minX), cMinY = _mm256_set1_pd(c.minY);
    const __m256d cMaxX = _mm256_set1_pd(c.maxX), cMaxY = _mm256_set1_pd(c.maxY);
    for (std::size_t k = 0; k < kept.count; k += 4) {
        const __m256d a = _mm256_cmp_pd(cMaxX, _mm256_loadu_pd(&kept.minX[k]), _CMP_GT_OQ);
        const __m256d b = _mm256_cmp_pd(_mm256_loadu_pd(&kept.maxX[k]), cMinX, _CMP_GT_OQ);
        const __m256d d = _mm256_cmp_pd(cMaxY, _mm256_loadu_pd(&kept.minY[k]), _CMP_GT_OQ);
        const __m256d e = _mm256_cmp_pd(_mm256_loadu_pd(&kept.maxY[k]), cMinY, _CMP_GT_OQ);
        // One mask bit per lane that passed the screen; ctz picks the lowest and `mask &= mask -
        // 1` clears it.
        for (int mask = _mm256_movemask_pd(_mm256_and_pd(_mm256_and_pd(a, b), _mm256_and_pd(d, e)));
             mask != 0; mask &= mask - 1) {
            const std::size_t j = k + static_cast<std::size_t>(__builtin_ctz(unsigned(mask)));
            if (j < kept.count &&
                overlap(c, edgesOf(boxes[std::size_t(kept.index[j])].rect)) > threshold)
                return true;
        }
    }
    return false;
}
#endif

inline std::vector<std::int64_t> linearSuppress(std::span<const imaging::BoundingBox> boxes,
                                                std::int64_t limit, float threshold) {
    std::vector<std::int64_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::int64_t{0});
    // Highest score first, ties broken by lower index, so the order does not depend on the sort's
    // stability.
    std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        const float sa = boxes[std::size_t(a)].score, sb = boxes[std::size_t(b)].score;
        return sa > sb || (sa == sb && a < b);
    });
    std::vector<std::int64_t> selected;
    KeptColumns kept;
    for (const std::int64_t i : order) {
        // A limit of 0 or less selects nothing.
        if (std::int64_t(selected.size()) >= limit)
            break;
        const Edges c = edgesOf(boxes[std::size_t(i)].rect);
        bool dropped = false;
        if (c.area > 0) {
#if defined(__x86_64__)
            dropped = anyDropsAvx2(kept, c, boxes, threshold);
#else
            for (std::size_t j = 0; j < kept.count && !dropped; ++j)
                dropped = c.maxX > kept.minX[j] && kept.maxX[j] > c.minX && c.maxY > kept.minY[j] &&
                          kept.maxY[j] > c.minY &&
                          overlap(c, edgesOf(boxes[std::size_t(kept.index[j])].rect)) > threshold;
#endif
        }
        if (!dropped) {
            selected.push_back(i);
            // Boxes without area are never kept: overlap returns 0 for them, which no threshold of
            // 0 or more is below.
            if (c.area > 0)
                kept.add(c, i);
        }
    }
    return selected;
}

}  // namespace bench
