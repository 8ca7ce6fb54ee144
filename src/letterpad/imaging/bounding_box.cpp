#include <letterpad/imaging/bounding_box.h>

#include <letterpad/graphics/cpu_dispatch.h>
#include <letterpad/imaging/stable_order.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LETTERPAD_NMS_X86 1
#else
#define LETTERPAD_NMS_X86 0
#endif

namespace letterpad::inline v1::imaging {

namespace {

// A rectangle in standardised form, as the overlap reads it.
struct Edges {
    double minX, minY, maxX, maxY, area;
};

Edges edgesOf(const CGRect& r) {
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

// Edges and areas of four kept boxes, column by column.
struct Block {
    double minX[4], minY[4], maxX[4], maxY[4], area[4];
};

// Appends a box to blocks[0 .. count / 4], padding a new block with boxes
// that meet nothing; the caller provides the room.
void append(Block* blocks, std::size_t& count, const Edges& e) {
    const std::size_t slot = count % 4;
    Block& b = blocks[count / 4];
    if (slot == 0) {
        for (int k = 0; k < 4; ++k) {
            b.minX[k] = b.minY[k] = HUGE_VAL;
            b.maxX[k] = b.maxY[k] = -HUGE_VAL;
            b.area[k] = 0;
        }
    }
    b.minX[slot] = e.minX;
    b.minY[slot] = e.minY;
    b.maxX[slot] = e.maxX;
    b.maxY[slot] = e.maxY;
    b.area[slot] = e.area;
    ++count;
}

// Kept boxes that have an area, in blocks.
struct KeptColumns {
    std::vector<Block> blocks;
    std::size_t count = 0;

    void add(const Edges& e) {
        if (count % 4 == 0) {
            blocks.emplace_back();
        }
        append(blocks.data(), count, e);
    }
    std::span<const Block> used() const { return blocks; }
};

// Whether a candidate with an area overlaps one of the kept boxes by more
// than a threshold of 0 or more. Such an overlap needs a kept box whose
// interior meets `screen` (the candidate's own edges, or the core that
// `CoreScreen` finds), so a cheap test of the edges screens the kept boxes
// first; a box with a NaN edge meets none. The overlap is that of `overlap`,
// operation for operation.
#if LETTERPAD_NMS_X86
[[gnu::target("avx2")]] bool anyOverlapsAvx2(std::span<const Block> kept, const Edges& c,
                                             const Edges& screen, float threshold) {
    const __m256d sMinX = _mm256_set1_pd(screen.minX);
    const __m256d sMinY = _mm256_set1_pd(screen.minY);
    const __m256d sMaxX = _mm256_set1_pd(screen.maxX);
    const __m256d sMaxY = _mm256_set1_pd(screen.maxY);
    const __m256d cMinX = _mm256_set1_pd(c.minX);
    const __m256d cMinY = _mm256_set1_pd(c.minY);
    const __m256d cMaxX = _mm256_set1_pd(c.maxX);
    const __m256d cMaxY = _mm256_set1_pd(c.maxY);
    const __m256d cArea = _mm256_set1_pd(c.area);
    const __m256d zero = _mm256_setzero_pd();
    const __m128 limit = _mm_set1_ps(threshold);
    for (const Block& b : kept) {
        const __m256d minX = _mm256_loadu_pd(b.minX);
        const __m256d minY = _mm256_loadu_pd(b.minY);
        const __m256d maxX = _mm256_loadu_pd(b.maxX);
        const __m256d maxY = _mm256_loadu_pd(b.maxY);
        const __m256d meet = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(sMaxX, minX, _CMP_GT_OQ),
                                                         _mm256_cmp_pd(maxX, sMinX, _CMP_GT_OQ)),
                                           _mm256_and_pd(_mm256_cmp_pd(sMaxY, minY, _CMP_GT_OQ),
                                                         _mm256_cmp_pd(maxY, sMinY, _CMP_GT_OQ)));
        const int meeting = _mm256_movemask_pd(meet);
        if (meeting == 0) {
            continue;
        }
        // max_pd(x, y) is x > y ? x : y, and min_pd(x, y) is x < y ? x : y:
        // with the kept box first, std::max and std::min of (candidate, kept).
        const __m256d left = _mm256_max_pd(minX, cMinX);
        const __m256d top = _mm256_max_pd(minY, cMinY);
        const __m256d right = _mm256_min_pd(maxX, cMaxX);
        const __m256d bottom = _mm256_min_pd(maxY, cMaxY);
        const __m256d intersection = _mm256_mul_pd(_mm256_max_pd(zero, _mm256_sub_pd(right, left)),
                                                   _mm256_max_pd(zero, _mm256_sub_pd(bottom, top)));
        const __m256d sumOfAreas = _mm256_add_pd(cArea, _mm256_loadu_pd(b.area));
        const __m128 ratio =
            _mm256_cvtpd_ps(_mm256_div_pd(intersection, _mm256_sub_pd(sumOfAreas, intersection)));
        if ((meeting & _mm_movemask_ps(_mm_cmp_ps(ratio, limit, _CMP_GT_OQ))) != 0) {
            return true;
        }
    }
    return false;
}
#endif

bool anyOverlaps(std::span<const Block> kept, const Edges& c, const Edges& screen, float threshold,
                 bool avx2) {
#if LETTERPAD_NMS_X86
    if (avx2) {
        return anyOverlapsAvx2(kept, c, screen, threshold);
    }
#else
    (void)avx2;
#endif
    for (const Block& b : kept) {
        for (int k = 0; k < 4; ++k) {
            if (screen.maxX > b.minX[k] && b.maxX[k] > screen.minX && screen.maxY > b.minY[k] &&
                b.maxY[k] > screen.minY &&
                overlap(c, {b.minX[k], b.minY[k], b.maxX[k], b.maxY[k], b.area[k]}) > threshold) {
                return true;
            }
        }
    }
    return false;
}

// Kept boxes filed by the cells of a uniform grid that they touch, so that a
// candidate meets only the kept boxes near it: suppression then costs about
// candidates x (kept boxes per neighbourhood) instead of candidates x kept.
// A box that would be filed in many cells (large against the cells, or
// reaching past the grid) goes to a list that every candidate screens
// instead, and a candidate that would visit many cells screens every kept
// box. Every path screens a superset of the kept boxes whose interiors meet
// the candidate's, so the outcome is that of screening every kept box.
class KeptGrid {
    static constexpr std::size_t kMaxFiledCells = 16;
    static constexpr std::size_t kMaxVisitedCells = 64;

  public:
    // For boxes with these edges, looked up by cores that span `coreShare`
    // of a box's side; false when they give no usable grid.
    bool build(const std::vector<Edges>& edges, double coreShare) {
        double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
        std::vector<double> sides;
        sides.reserve(edges.size());
        for (const Edges& e : edges) {
            if (!(e.area > 0) || !finite(e)) {
                continue;
            }
            minX = std::min(minX, e.minX);
            minY = std::min(minY, e.minY);
            maxX = std::max(maxX, e.maxX);
            maxY = std::max(maxY, e.maxY);
            sides.push_back(std::max(e.maxX - e.minX, e.maxY - e.minY));
        }
        const double width = maxX - minX;
        const double height = maxY - minY;
        if (sides.empty() || !std::isfinite(width) || !std::isfinite(height)) {
            return false;
        }
        // A look-up visits about (q s + c)^2 / c^2 cells of side c for a
        // core q s of a typical box s, each holding the boxes within about
        // s + c of it: (q s + c)^2 (s + c)^2 / c^2 is least at c = s sqrt(q).
        // Cells under half a box would leave larger boxes touching too many
        // cells to be filed.
        const auto middle = sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2);
        std::nth_element(sides.begin(), middle, sides.end());
        // At most about one cell per box.
        const double maxCells = std::max(1024.0, static_cast<double>(sides.size()));
        const double cell =
            std::max({*middle * std::max(std::sqrt(coreShare), 0.5),
                      std::sqrt(width * height / maxCells), std::max(width, height) / maxCells});
        if (!(cell > 0) || !std::isfinite(cell)) {
            return false;
        }
        originX_ = minX;
        originY_ = minY;
        inverseCell_ = 1.0 / cell;
        columns_ = static_cast<std::size_t>(std::floor(width * inverseCell_)) + 1;
        rows_ = static_cast<std::size_t>(std::floor(height * inverseCell_)) + 1;
        // Room for every candidate that the grid would file: kept boxes are
        // among them, so no cell ever grows, and each cell's blocks lie
        // together in one allocation.
        cells_.assign(columns_ * rows_, Cell{});
        for (const Edges& e : edges) {
            forEachCell(e, [](Cell& cell) { ++cell.room; });
        }
        std::size_t blocks = 0;
        for (Cell& cell : cells_) {
            cell.first = blocks;
            blocks += (cell.room + 3) / 4;
        }
        blocks_ = std::make_unique_for_overwrite<Block[]>(blocks);
        return true;
    }

    // Files a kept box; false when it touches too many cells to be filed.
    bool add(const Edges& e) {
        return forEachCell(e, [&](Cell& cell) { append(&blocks_[cell.first], cell.count, e); });
    }

    struct Range {
        std::size_t x0, x1, y0, y1;
        std::size_t cells() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
        // Whether a candidate touching these cells is better off with them
        // than with every kept box.
        bool nearby() const { return cells() <= kMaxVisitedCells; }
    };

    Range rangeOf(const Edges& e) const {
        return {cellOf(e.minX, originX_, inverseCell_, columns_),
                cellOf(e.maxX, originX_, inverseCell_, columns_),
                cellOf(e.minY, originY_, inverseCell_, rows_),
                cellOf(e.maxY, originY_, inverseCell_, rows_)};
    }

    // anyOverlaps over the filed boxes in the cells `r` of the screen.
    bool anyNearbyOverlaps(const Edges& c, const Edges& screen, const Range& r, float threshold,
                           bool avx2) const {
        for (std::size_t y = r.y0; y <= r.y1; ++y) {
            for (std::size_t x = r.x0; x <= r.x1; ++x) {
                const Cell& cell = cells_[y * columns_ + x];
                if (anyOverlaps({&blocks_[cell.first], (cell.count + 3) / 4}, c, screen, threshold,
                                avx2)) {
                    return true;
                }
            }
        }
        return false;
    }

  private:
    static bool finite(const Edges& e) {
        return std::isfinite(e.minX) && std::isfinite(e.minY) && std::isfinite(e.maxX) &&
               std::isfinite(e.maxY);
    }

    // The cell of a coordinate, clamped to the grid (NaN to the first).
    // Monotonic in v, so intervals that overlap get cell ranges that overlap.
    static std::size_t cellOf(double v, double origin, double inverse, std::size_t count) {
        const double c = std::floor((v - origin) * inverse);
        if (!(c > 0)) {
            return 0;
        }
        return c < static_cast<double>(count - 1) ? static_cast<std::size_t>(c) : count - 1;
    }

    double originX_ = 0, originY_ = 0, inverseCell_ = 1;
    std::size_t columns_ = 0, rows_ = 0;
    struct Cell {
        std::size_t first = 0;  // its first block in blocks_
        std::size_t room = 0;   // boxes it may receive
        std::size_t count = 0;  // boxes it holds
    };

    // Calls f(cell) for each cell that a box with edges e is filed in;
    // false, calling nothing, when it is not filed.
    template <typename F>
    bool forEachCell(const Edges& e, F&& f) {
        const Range r = rangeOf(e);
        if (!(e.area > 0) || r.cells() > kMaxFiledCells) {
            return false;
        }
        for (std::size_t y = r.y0; y <= r.y1; ++y) {
            for (std::size_t x = r.x0; x <= r.x1; ++x) {
                f(cells_[y * columns_ + x]);
            }
        }
        return true;
    }

    std::vector<Cell> cells_;
    std::unique_ptr<Block[]> blocks_;
};

// The part of a candidate that every kept box dropping it must reach into.
// An intersection I is no larger than either box, so an overlap
// I / (A + B - I) above t needs I > t A for the candidate's area A, and so,
// with I <= w h, an intersection wider than t w and taller than t h: one that
// meets the candidate shrunk by t of its width and height on every side (for
// t of a half or more, its centre). t is taken a millionth smaller, which
// covers the rounding of the overlap and of the core's edges for boxes that
// are `sound`: areas that match their edges, sides that are not lost against
// their coordinates. Kept boxes that are not sound must be compared with the
// whole candidate, and a candidate that is not sound is its own core.
class CoreScreen {
  public:
    explicit CoreScreen(float threshold) {
        const double t = threshold;
        // Below a hundredth the core is nearly the whole box.
        if (t >= 0.01) {
            k_ = std::min(t, 0.5) * (1 - 1e-6);
        }
    }

    bool shrinks() const { return k_ > 0; }

    // The share of a side that a core spans at most.
    double share() const { return 1 - 2 * k_; }

    static bool sound(const Edges& e) {
        const double w = e.maxX - e.minX;
        const double h = e.maxY - e.minY;
        const double reach =
            std::max({std::fabs(e.minX), std::fabs(e.maxX), std::fabs(e.minY), std::fabs(e.maxY)});
        // Also false for NaN and infinite edges.
        return w > reach * 1e-6 && h > reach * 1e-6 && w * h > 1e-250 && w * h < 1e250 &&
               e.area >= w * h * (1 - 1e-9);
    }

    Edges coreOf(const Edges& c) const {
        if (k_ == 0 || !sound(c)) {
            return c;
        }
        const double w = c.maxX - c.minX;
        const double h = c.maxY - c.minY;
        return {c.minX + k_ * w, c.minY + k_ * h, c.maxX - k_ * w, c.maxY - k_ * h, c.area};
    }

  private:
    double k_ = 0;
};

// Below this many candidates, screening every kept box is as quick as the grid.
constexpr std::size_t kGridMinCandidates = 256;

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
    if (std::isnan(threshold)) {
        // No overlap is greater than NaN: nothing is dropped.
        selected.assign(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(cap));
        return selected;
    }
    if (threshold >= 0.0f) {
        const bool avx2 = letterpad::cpu::kernelsUse(letterpad::cpu::Extension::avx2);
        const CoreScreen cores(threshold);
        // Every kept box with an area; with a grid, apart those it does not file.
        KeptColumns kept;
        KeptColumns unfiled;
        KeptGrid grid;
        // The candidates' edges in one pass, since `ordered` visits the boxes
        // out of memory order.
        std::vector<Edges> edges(ordered.size());
        for (std::size_t n = 0; n < ordered.size(); ++n) {
            edges[n] = edgesOf(boxes[static_cast<std::size_t>(ordered[n])].rect);
        }
        const bool gridded =
            ordered.size() >= kGridMinCandidates && grid.build(edges, cores.share());
        kept.blocks.reserve(cap / 4 + 1);
        for (std::size_t n = 0; n < ordered.size(); ++n) {
            const std::int64_t i = ordered[n];
            const Edges& c = edges[n];
            bool dropped = false;
            if (c.area > 0) {
                const Edges core = cores.coreOf(c);
                const KeptGrid::Range cells = gridded ? grid.rangeOf(core) : KeptGrid::Range{};
                if (gridded && cells.nearby()) {
                    dropped = anyOverlaps(unfiled.used(), c, c, threshold, avx2) ||
                              grid.anyNearbyOverlaps(c, core, cells, threshold, avx2);
                } else {
                    dropped = anyOverlaps(kept.used(), c, c, threshold, avx2);
                }
            }
            if (!dropped) {
                selected.push_back(i);
                if (c.area > 0) {
                    kept.add(c);
                    // Only sound boxes may be met by cores.
                    if (gridded && ((cores.shrinks() && !CoreScreen::sound(c)) || !grid.add(c))) {
                        unfiled.add(c);
                    }
                }
                if (selected.size() == cap) {
                    break;
                }
            }
        }
        return selected;
    }
    // A negative threshold: every comparison counts, in selection order.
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

// Orders indices by score, highest first, equal scores in their given order,
// NaN scores after every number (-inf included): a stable radix sort on the
// scores' bits.
void sortByScore(std::span<const BoundingBox> boxes, std::vector<std::int64_t>& indices) {
    if (indices.size() < 2) {
        return;
    }
    struct Keyed {
        std::uint32_t key;  // grows as the score falls
        std::int64_t index;
    };
    std::vector<Keyed> keyed(indices.size());
    for (std::size_t p = 0; p < indices.size(); ++p) {
        const float score = boxes[static_cast<std::size_t>(indices[p])].score;
        if (std::isnan(score)) {
            keyed[p] = {0xFFFFFFFFu, indices[p]};  // -inf's key is 0xFF800000
            continue;
        }
        // -0 and +0 are equal scores, so they get one key.
        const auto bits = std::bit_cast<std::uint32_t>(score == 0.0f ? 0.0f : score);
        const std::uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
        keyed[p] = {~ascending, indices[p]};
    }
    // Four passes of eight bits, least significant first; each is stable.
    std::vector<Keyed> other(keyed.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::size_t start[257] = {};
        for (const Keyed& k : keyed) {
            ++start[((k.key >> shift) & 0xFFu) + 1];
        }
        if (start[((keyed.front().key >> shift) & 0xFFu) + 1] == keyed.size()) {
            continue;  // one digit throughout: the order stays
        }
        for (int d = 0; d < 256; ++d) {
            start[d + 1] += start[d];
        }
        for (const Keyed& k : keyed) {
            other[start[(k.key >> shift) & 0xFFu]++] = k;
        }
        keyed.swap(other);
    }
    for (std::size_t p = 0; p < indices.size(); ++p) {
        indices[p] = keyed[p].index;
    }
}

}  // namespace

float intersectionOverUnion(const CGRect& a, const CGRect& b) {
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

std::expected<std::vector<std::int64_t>, Error> suppressOverlaps(
    std::span<const BoundingBox> boxes, std::span<const std::int64_t> indices, std::int64_t limit,
    float threshold) {
    const auto count = static_cast<std::int64_t>(boxes.size());
    if (const auto bad = std::find_if(indices.begin(), indices.end(),
                                      [&](std::int64_t i) { return i < 0 || i >= count; });
        bad != indices.end()) {
        return std::unexpected(letterpad::libraryError(
            kLibraryErrorInvalidArgument, "Index " + std::to_string(*bad) +
                                              " is not a position among " + std::to_string(count) +
                                              " boxes."));
    }
    std::vector<std::int64_t> ordered(indices.begin(), indices.end());
    sortByScore(boxes, ordered);
    return suppressOrdered(boxes, ordered, limit, threshold);
}

std::expected<std::vector<std::int64_t>, Error> suppressOverlapsPerClass(
    std::int64_t numClasses, std::span<const BoundingBox> boxes, float scoreThreshold,
    float iouThreshold, std::int64_t maxPerClass, std::int64_t maxTotal) {
    if (numClasses < 0) {
        return std::unexpected(letterpad::libraryError(kLibraryErrorInvalidArgument,
                                                       "The class count must not be negative."));
    }
    // A box of a class the count leaves out means the count or the boxes are
    // wrong; dropping it would lose a detection without a word.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].classIndex < 0 || boxes[i].classIndex >= numClasses) {
            return std::unexpected(letterpad::libraryError(
                kLibraryErrorInvalidArgument,
                "Box " + std::to_string(i) + " has class " + std::to_string(boxes[i].classIndex) +
                    ", which is not below the class count " + std::to_string(numClasses) + "."));
        }
    }
    std::vector<std::int64_t> result;
    if (maxTotal <= 0) {
        return result;
    }
    // Candidates grouped by class in increasing order, increasing index within
    // a class: one pass and a stable sort instead of one pass per class.
    std::vector<std::int64_t> candidates;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].score > scoreThreshold) {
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

}  // namespace letterpad::inline v1::imaging
