/*
 * Checks intersectionOverUnion, greedy overlap suppression in its whole-list and indexed forms,
 * and per-class suppression. Boxes are written as class, score and rectangle. Suppression returns
 * the kept positions in the order they were kept, and drops a box only when its overlap with a
 * kept box is strictly above the threshold. Named cases pin down edge rules: ties, limits, NaN and
 * zero scores, zero areas, bad indices and bad classes. Generated sets compare the library with
 * plainSuppress and plainSuppressPerClass, a direct greedy search written here, which the library
 * must match exactly.
 */
#include <letterpad/imaging/bounding_box.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/library_error.h"

namespace platform = letterpad;
namespace imaging = letterpad::imaging;

namespace {

using imaging::BoundingBox;
using letterpad_testing::FailsWith;
using letterpad_testing::FailsWithMessage;
using letterpad_testing::Succeeds;
using platform::CGRect;
using Indices = std::vector<std::int64_t>;

// Rectangles are given as origin then size, and sizes may be negative or zero.
CGRect rect(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

TEST(IntersectionOverUnion, NamedCases) {
    // Overlap is intersection over union: for QuarterOverlap that is 5 × 5 = 25 over 100 + 100 −
    // 25 = 175. A negative width spans back from its origin, so (0, 0, −10, 10) equals (−10, 0,
    // 10, 10). A zero area gives 0 rather than 0 / 0, and touching edges give 0.
    struct Case {
        const char* name;
        CGRect a, b;
        float expected;
    } cases[] = {
        {"QuarterOverlap", rect(0, 0, 10, 10), rect(5, 5, 10, 10), 25.0f / 175.0f},
        {"Itself", rect(3, 4, 10, 20), rect(3, 4, 10, 20), 1.0f},
        {"TouchingEdges", rect(0, 0, 10, 10), rect(10, 0, 10, 10), 0.0f},
        {"NegativeWidthStandardised", rect(0, 0, -10, 10), rect(-10, 0, 10, 10), 1.0f},
        {"ZeroAreaWithItself", rect(1, 1, 0, 10), rect(1, 1, 0, 10), 0.0f},
        {"Disjoint", rect(0, 0, 1, 1), rect(5, 5, 1, 1), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(imaging::intersectionOverUnion(c.a, c.b), c.expected);
    }
}

TEST(SuppressOverlaps, NamedCases) {
    const std::vector<BoundingBox> twins = {{0, 0.8f, rect(0, 0, 10, 10)},
                                            {0, 0.9f, rect(0, 0, 10, 10)}};
    const std::vector<BoundingBox> apart = {
        {0, 0.5f, rect(0, 0, 1, 1)}, {0, 0.5f, rect(5, 0, 1, 1)}, {0, 0.5f, rect(10, 0, 1, 1)}};
    const std::vector<BoundingBox> withZeroArea = {
        {0, 0.9f, rect(0, 0, 10, 10)}, {0, 0.8f, rect(0, 0, 0, 10)}, {0, 0.7f, rect(1, 1, 10, 10)}};
    // Twins overlap fully, so a threshold of 0.5 drops the lower score while 1.0 keeps both,
    // because an overlap of 1 is not above 1. A negative threshold drops every box below the best,
    // even disjoint ones, whose overlap of 0 is above it. The zero-width box overlaps nothing at
    // 0.5, but (1, 1, 10, 10) overlaps the first by 81 / 119 ≈ 0.68 and is dropped.
    struct Case {
        const char* name;
        const std::vector<BoundingBox>& boxes;
        std::int64_t limit;
        float threshold;
        Indices expected;
    } cases[] = {
        {"IdenticalKeepsTheBetter", twins, 10, 0.5f, {1}},
        {"OverlapEqualToThresholdKeeps", twins, 10, 1.0f, {1, 0}},
        {"EqualScoresKeepTheirOrder", apart, 10, 0.5f, {0, 1, 2}},
        {"LimitStopsEarly", apart, 2, 0.5f, {0, 1}},
        {"ZeroLimit", apart, 0, 0.5f, {}},
        {"NegativeLimit", apart, -3, 0.5f, {}},
        {"NegativeThresholdKeepsOnlyTheBest", apart, 10, -0.1f, {0}},
        {"ZeroAreaNeverDropsOrIsDropped", withZeroArea, 10, 0.5f, {0, 1}},
        {"ZeroAreaDroppedByNegativeThreshold", withZeroArea, 10, -1.0f, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imaging::suppressOverlaps(c.boxes, c.limit, c.threshold), c.expected);
    }
}

TEST(SuppressOverlaps, IndexedFormUsesOnlyTheGivenIndices) {
    const std::vector<BoundingBox> boxes = {{0, 0.9f, rect(0, 0, 10, 10)},
                                            {0, 0.5f, rect(1, 0, 10, 10)},
                                            {0, 0.5f, rect(50, 0, 10, 10)}};
    // Boxes 2 and 1 tie at 0.5 and keep their given order. Boxes 1 and 0 overlap by 90 / 110, so
    // the better one, 0, drops 1.
    EXPECT_EQ(imaging::suppressOverlaps(boxes, Indices{2, 1}, 10, 0.5f), (Indices{2, 1}));
    EXPECT_EQ(imaging::suppressOverlaps(boxes, Indices{1, 0}, 10, 0.5f), (Indices{0}));
    EXPECT_EQ(imaging::suppressOverlaps(boxes, Indices{}, 10, 0.5f), (Indices{}));
}

// A bad index is an error, never an empty list that reads as "nothing kept".
TEST(SuppressOverlaps, IndicesOutsideTheBoxesAreAnError) {
    const std::vector<BoundingBox> boxes = {{0, 0.9f, rect(0, 0, 10, 10)}};
    // An index past the end, a negative index and INT64_MAX are all refused rather than skipped.
    EXPECT_THAT(imaging::suppressOverlaps(boxes, Indices{0, 1}, 10, 0.5f),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "Index 1 is not a position among 1 boxes."));
    for (const Indices& bad : {Indices{-1}, Indices{INT64_MAX}}) {
        EXPECT_THAT(imaging::suppressOverlaps(boxes, bad, 10, 0.5f),
                    FailsWith(platform::kLibraryErrorInvalidArgument));
    }
}

// Whether the interiors of two rectangles meet, their edges read as the
// suppression reads them; false when an edge is NaN.
bool interiorsMeet(const CGRect& a, const CGRect& b) {
    const auto span = [](double origin, double size) {
        // Each span is ordered low to high, so a negative size reaches back from the origin.
        return std::pair{std::min(origin, origin + size), std::max(origin, origin + size)};
    };
    const auto [ax0, ax1] = span(a.origin.x, a.size.width);
    const auto [ay0, ay1] = span(a.origin.y, a.size.height);
    const auto [bx0, bx1] = span(b.origin.x, b.size.width);
    const auto [by0, by1] = span(b.origin.y, b.size.height);
    // The comparisons are strict, so rectangles that only touch do not meet, and any comparison
    // with NaN is false.
    return ax1 > bx0 && bx1 > ax0 && ay1 > by0 && by1 > ay0;
}

// Greedy suppression written out plainly, comparing each candidate with every
// kept box: the reference that the indexed search is held to. With a
// threshold of 0 or more, boxes whose interiors do not meet are not compared;
// that differs from comparing them only where an edge is NaN (the overlap of
// such a pair is not symmetric).
Indices plainSuppress(const std::vector<BoundingBox>& boxes, Indices order, std::int64_t limit,
                      float threshold) {
    // Highest score first, NaN after every number.
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) {
        const float x = boxes[a].score, y = boxes[b].score;
        return std::isnan(y) ? !std::isnan(x) : x > y;
    });
    Indices kept;
    for (auto i : order) {
        // The limit is checked before each candidate, so a limit of 0 or less keeps nothing.
        if (std::int64_t(kept.size()) >= limit)
            break;
        bool drop = false;
        // A pair is skipped only when the threshold is at least 0 and the interiors do not meet,
        // since their overlap is then 0 and cannot exceed it. With a negative threshold every pair
        // is compared, and 0 > −0.5 drops the box. With a NaN threshold the comparison is false
        // and nothing drops.
        for (auto k : kept)
            if (!(threshold >= 0 && !interiorsMeet(boxes[i].rect, boxes[k].rect)) &&
                imaging::intersectionOverUnion(boxes[i].rect, boxes[k].rect) > threshold) {
                drop = true;
                break;
            }
        if (!drop)
            kept.push_back(i);
    }
    return kept;
}

// Positions 0 to n − 1 in order, which are the candidates of the whole-list form.
Indices allOf(const std::vector<BoundingBox>& boxes) {
    Indices order(boxes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::int64_t(i);
    return order;
}

Indices plainSuppress(const std::vector<BoundingBox>& boxes, std::int64_t limit, float threshold) {
    return plainSuppress(boxes, allOf(boxes), limit, threshold);
}

// Goes class by class: keeps members scoring strictly above scoreThreshold, so NaN scores never
// enter, then suppresses them with maxPerClass as the limit and appends the result. A stable sort
// by score merges the classes, keeping class order among equal scores, and the list is cut to
// maxTotal.
Indices plainSuppressPerClass(std::int64_t numClasses, const std::vector<BoundingBox>& boxes,
                              float scoreThreshold, float iouThreshold, std::int64_t maxPerClass,
                              std::int64_t maxTotal) {
    Indices result;
    for (std::int64_t c = 0; c < numClasses; ++c) {
        Indices members;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].classIndex == c && boxes[i].score > scoreThreshold)
                members.push_back(std::int64_t(i));
        const Indices kept = plainSuppress(boxes, members, maxPerClass, iouThreshold);
        result.insert(result.end(), kept.begin(), kept.end());
    }
    std::stable_sort(result.begin(), result.end(),
                     [&](auto a, auto b) { return boxes[a].score > boxes[b].score; });
    if (std::int64_t(result.size()) > maxTotal)
        result.resize(std::size_t(maxTotal));
    return result;
}

TEST(SuppressOverlaps, AgreesWithPlainGreedySearchOnRandomBoxes) {
    std::mt19937 rng(5);
    // Sizes from −40 to 60 give negative widths and heights, and 21 score steps give many ties.
    std::uniform_real_distribution<double> pos(0, 300), size(-40, 60);
    std::uniform_int_distribution<int> score(0, 20);
    // Each threshold draws a fresh set from the same generator. A limit of 10000 never binds on
    // 700 boxes, while 25 does.
    for (float threshold : {0.0f, 0.3f, 0.5f, 0.9f, -0.5f}) {
        std::vector<BoundingBox> boxes(700);
        for (auto& b : boxes)
            b = {0, score(rng) / 20.0f, rect(pos(rng), pos(rng), size(rng), size(rng))};
        SCOPED_TRACE(threshold);
        EXPECT_EQ(imaging::suppressOverlaps(boxes, 10000, threshold),
                  plainSuppress(boxes, 10000, threshold));
        EXPECT_EQ(imaging::suppressOverlaps(boxes, 25, threshold),
                  plainSuppress(boxes, 25, threshold));
    }
}

// Sets large enough for the spatial index, of every shape it must not change
// the outcome for: sizes from specks to boxes wider than the canvas, negative
// and zero sizes, coordinates that are infinite or NaN, far-apart clusters,
// many equal scores.
TEST(SuppressOverlaps, AgreesWithPlainGreedySearchOnLargeRandomSets) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    using Maker = std::function<BoundingBox(std::mt19937&)>;
    const auto uniform = [](double lo, double hi) {
        return [=](std::mt19937& r) { return std::uniform_real_distribution<double>(lo, hi)(r); };
    };
    const auto anyScore = [](std::mt19937& r) {
        return std::uniform_real_distribution<float>(0, 1)(r);
    };
    struct Set {
        const char* name;
        std::size_t count;
        Maker make;
    } sets[] = {
        {"DetectorOnFullHd", 3000,
         [&](std::mt19937& r) {
             const double side = uniform(10, 100)(r);
             return BoundingBox{
                 0, anyScore(r),
                 rect(uniform(0, 1820)(r), uniform(0, 980)(r), side, side * uniform(0.5, 2)(r))};
         }},
        {"DenseSpecks", 2000,
         [&](std::mt19937& r) {
             return BoundingBox{0, anyScore(r),
                                rect(uniform(0, 200)(r), uniform(0, 200)(r), uniform(0.5, 8)(r),
                                     uniform(0.5, 8)(r))};
         }},
        {"SmallAmongHugeAndNegative", 1500,
         [&](std::mt19937& r) {
             const bool huge = std::uniform_int_distribution<int>(0, 9)(r) == 0;
             // One box in ten gets sides of up to ±3000, far larger than the rest.
             const double lo = huge ? -3000 : -60, hi = huge ? 3000 : 60;
             return BoundingBox{0, anyScore(r),
                                rect(uniform(-500, 1500)(r), uniform(-500, 1500)(r),
                                     uniform(lo, hi)(r), uniform(lo, hi)(r))};
         }},
        {"EqualScores", 1500,
         [&](std::mt19937& r) {
             return BoundingBox{0, float(std::uniform_int_distribution<int>(0, 4)(r)) / 4,
                                rect(uniform(0, 400)(r), uniform(0, 400)(r), uniform(5, 40)(r),
                                     uniform(5, 40)(r))};
         }},
        {"FarApartClusters", 1200,
         [&](std::mt19937& r) {
             // Seven clusters 1e7 apart along x, from −3e7 to 3e7.
             const double cluster = 1e7 * std::uniform_int_distribution<int>(-3, 3)(r);
             return BoundingBox{0, anyScore(r),
                                rect(cluster + uniform(0, 300)(r), uniform(0, 300)(r),
                                     uniform(1, 50)(r), uniform(1, 50)(r))};
         }},
        {"ZeroInfiniteAndNaNEdges", 1500,
         [&](std::mt19937& r) {
             BoundingBox b{0, anyScore(r),
                           rect(uniform(0, 500)(r), uniform(0, 500)(r), uniform(5, 60)(r),
                                uniform(5, 60)(r))};
             // Six of the twenty draws give an edge that is zero, infinite or NaN, which is about
             // three boxes in ten.
             switch (std::uniform_int_distribution<int>(0, 19)(r)) {
                 case 0:
                     b.rect.size.width = 0;
                     break;
                 case 1:
                     b.rect.size.height = kInf;
                     break;
                 case 2:
                     b.rect.origin.x = -kInf;
                     break;
                 case 3:
                     b.rect.origin.y = kNaN;
                     break;
                 case 4:
                     b.rect.size.width = -kInf;
                     break;
                 case 5:
                     b.rect.size.height = kNaN;
                     break;
                 default:
                     break;
             }
             return b;
         }},
        // Whole-pixel boxes: many overlaps fall exactly on a threshold.
        {"WholePixelTies", 2000,
         [&](std::mt19937& r) {
             const auto whole = [&](int lo, int hi) {
                 return double(std::uniform_int_distribution<int>(lo, hi)(r));
             };
             return BoundingBox{0, anyScore(r),
                                rect(whole(0, 60), whole(0, 60), whole(1, 8), whole(1, 8))};
         }},
        // Sides near or below what the coordinates can resolve, where an
        // area no longer matches the edges that rounding leaves.
        {"SidesNearTheResolution", 1500,
         [&](std::mt19937& r) {
             return BoundingBox{0, anyScore(r),
                                rect(1e4 + uniform(0, 0.5)(r), uniform(0, 0.5)(r),
                                     uniform(0.002, 0.05)(r), uniform(0.002, 0.05)(r))};
         }},
        {"EdgesRoundedFarOut", 1500,
         [&](std::mt19937& r) {
             // Above 2^53, doubles are 2 apart, so at 1e16 origins are even integers and edges
             // with sizes 0.5 to 9 round to even values.
             return BoundingBox{0, anyScore(r),
                                rect(1e16 + 2 * std::floor(uniform(0, 40)(r)), uniform(0, 80)(r),
                                     uniform(0.5, 9)(r), uniform(0.5, 9)(r))};
         }},
        {"AreasBelowTheNormalRange", 1500,
         [&](std::mt19937& r) {
             // Sides near 1e-160 give areas near 1e-320, below double's normal range.
             return BoundingBox{0, anyScore(r),
                                rect(1e-160 * uniform(0, 80)(r), 1e-160 * uniform(0, 80)(r),
                                     1e-160 * uniform(1, 20)(r), 1e-160 * uniform(1, 20)(r))};
         }},
        {"IdenticalBoxes", 600,
         [&](std::mt19937& r) {
             return BoundingBox{0, anyScore(r), rect(10, 10, 30, 30)};
         }},
    };
    // The thresholds cover 0, values just around 0.01, and the ties at 1/3 and 0.5 that
    // whole-pixel boxes hit. They also cover 1 and 3, which no overlap can exceed, a negative
    // value, and NaN.
    const float thresholds[] = {0.0f,
                                0.009f,
                                0.01f,
                                0.2f,
                                1.0f / 3,
                                0.5f,
                                0.8f,
                                1.0f,
                                3.0f,
                                -0.5f,
                                std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(11);
    for (const Set& set : sets) {
        std::vector<BoundingBox> boxes(set.count);
        for (auto& b : boxes)
            b = set.make(rng);
        // A subset with repeats, in no particular order, for the indexed form.
        Indices some;
        // These are count / 2 draws with repeats, so the indexed form must treat a position given
        // twice the way the plain search does.
        std::uniform_int_distribution<std::int64_t> pick(0, std::int64_t(set.count) - 1);
        for (std::size_t k = 0; k < set.count / 2; ++k)
            some.push_back(pick(rng));
        for (const float threshold : thresholds) {
            // A limit equal to the box count never binds; 37 stops partway.
            for (const std::int64_t limit : {std::int64_t(set.count), std::int64_t(37)}) {
                SCOPED_TRACE(std::string(set.name) + " threshold " + std::to_string(threshold) +
                             " limit " + std::to_string(limit));
                EXPECT_EQ(imaging::suppressOverlaps(boxes, limit, threshold),
                          plainSuppress(boxes, limit, threshold));
                EXPECT_EQ(imaging::suppressOverlaps(boxes, some, limit, threshold),
                          plainSuppress(boxes, some, limit, threshold));
            }
        }
        // Class by class.
        for (auto& b : boxes)
            b.classIndex = std::uniform_int_distribution<std::int64_t>(0, 2)(rng);
        for (const float threshold : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(std::string(set.name) + " by class, threshold " +
                         std::to_string(threshold));
            // Uses 3 classes, a score threshold of 0.25, at most 400 boxes per class and 700 in
            // all.
            EXPECT_EQ(imaging::suppressOverlapsPerClass(3, boxes, 0.25f, threshold, 400, 700),
                      plainSuppressPerClass(3, boxes, 0.25f, threshold, 400, 700));
        }
    }
}

// A kept box inside the candidate and as tall, reaching just far enough
// across it for an overlap above the threshold, from each side: the least
// reach that drops a candidate, which the spatial index must not miss. Among
// enough boxes elsewhere for the index to be used.
TEST(SuppressOverlaps, LeastReachingOverlapStillDrops) {
    struct Case {
        float threshold;
        double reach;  // share of the candidate's width; just above the threshold
    } cases[] = {{0.3f, 0.3f * (1 + 1.5e-7)},
                 {0.45f, 0.45f * (1 + 1.5e-7)},
                 {0.5f, 0.5f * (1 + 1.5e-7)},
                 {0.8f, 0.8f * (1 + 1.5e-7)}};
    for (const Case& c : cases) {
        for (int side = 0; side < 4; ++side) {
            SCOPED_TRACE(std::to_string(c.threshold) + " side " + std::to_string(side));
            // The kept box covers r × h of the candidate's w × h, so their overlap is exactly
            // reach. For a threshold of 0.5, r is about 20.000003 of the 40 units.
            const double w = 40, h = 10, r = w * c.reach;
            // Sides 0 and 1 set the kept box against the left and right ends of a wide candidate.
            // Sides 2 and 3 set it against the bottom and top of a tall one.
            const CGRect kept[] = {rect(100, 100, r, h), rect(100 + w - r, 100, r, h),
                                   rect(100, 100, h, r), rect(100, 100 + w - r, h, r)};
            const CGRect candidate = side < 2 ? rect(100, 100, w, h) : rect(100, 100, h, w);
            std::vector<BoundingBox> boxes{{0, 0.9f, kept[side]}, {0, 0.8f, candidate}};
            // 400 specks on a 20 × 20 grid, 20 apart and 8 wide from (300, 300), meet neither the
            // pair nor each other.
            for (int k = 0; k < 400; ++k)
                boxes.push_back({0, 0.5f, rect(300 + 20 * (k % 20), 300 + 20 * (k / 20), 8, 8)});
            const auto result = imaging::suppressOverlaps(boxes, 1000, c.threshold);
            // All 401 remaining boxes are kept: the 0.9 box first, then the grid from index 2. The
            // candidate, index 1, is dropped.
            ASSERT_EQ(result.size(), 401u);
            EXPECT_EQ(result[0], 0);
            EXPECT_EQ(result[1], 2);
        }
    }
}

TEST(SuppressOverlaps, ZeroScoresOfEitherSignAreEqual) {
    const std::vector<BoundingBox> boxes = {{0, 0.0f, rect(0, 0, 1, 1)},
                                            {0, -0.0f, rect(5, 0, 1, 1)},
                                            {0, 0.0f, rect(10, 0, 1, 1)},
                                            {0, -1.0f, rect(15, 0, 1, 1)}};
    // 0 and −0 compare equal, so the three zero scores tie in their given order ahead of −1. The
    // indexed form keeps the tie in the order 2, 1, 0 it was given.
    EXPECT_EQ(imaging::suppressOverlaps(boxes, 10, 0.5f), (Indices{0, 1, 2, 3}));
    EXPECT_EQ(imaging::suppressOverlaps(boxes, Indices{3, 2, 1, 0}, 10, 0.5f),
              (Indices{2, 1, 0, 3}));
}

TEST(SuppressOverlapsPerClass, NamedCases) {
    const std::vector<BoundingBox> sameRect = {{0, 0.9f, rect(0, 0, 10, 10)},
                                               {1, 0.8f, rect(0, 0, 10, 10)}};
    const std::vector<BoundingBox> atThreshold = {{0, 0.5f, rect(0, 0, 10, 10)},
                                                  {0, 0.6f, rect(50, 0, 10, 10)}};
    const std::vector<BoundingBox> twoClasses = {
        {0, 0.9f, rect(0, 0, 10, 10)},  {0, 0.6f, rect(20, 0, 10, 10)},
        {0, 0.3f, rect(40, 0, 10, 10)}, {1, 0.8f, rect(60, 0, 10, 10)},
        {1, 0.7f, rect(80, 0, 10, 10)}, {1, 0.2f, rect(99, 0, 10, 10)},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<BoundingBox> none;
    const std::vector<BoundingBox> nanScore = {{0, nan, rect(0, 0, 10, 10)},
                                               {0, 0.9f, rect(0, 0, 10, 10)}};
    // In CapsPerClassAndInTotal, class 0 keeps boxes 0 and 1 and class 1 keeps 3 and 4. Merged by
    // score (0.9, 0.8, 0.7, 0.6), the total of 3 cuts box 1. A score equal to scoreThreshold is
    // left out, and a NaN score is never above it.
    struct Case {
        const char* name;
        std::int64_t numClasses;
        const std::vector<BoundingBox>& boxes;
        float scoreThreshold;
        std::int64_t maxPerClass, maxTotal;
        Indices expected;
    } cases[] = {
        {"ClassesDoNotSuppressEachOther", 2, sameRect, 0.0f, 10, 10, {0, 1}},
        {"ScoreAtThresholdIgnored", 1, atThreshold, 0.5f, 10, 10, {1}},
        {"CapsPerClassAndInTotal", 2, twoClasses, 0.0f, 2, 3, {0, 3, 4}},
        {"NoClasses", 0, none, 0.0f, 10, 10, {}},
        {"ZeroPerClass", 2, twoClasses, 0.0f, 0, 10, {}},
        {"ZeroTotal", 2, twoClasses, 0.0f, 10, 0, {}},
        {"NegativePerClassKeepsNothing", 2, twoClasses, 0.0f, -1, 10, {}},
        {"NegativeTotalKeepsNothing", 2, twoClasses, 0.0f, 10, -1, {}},
        {"NaNScoreIsNeverAboveTheThreshold", 1, nanScore, -1.0f, 10, 10, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imaging::suppressOverlapsPerClass(c.numClasses, c.boxes, c.scoreThreshold, 0.5f,
                                                    c.maxPerClass, c.maxTotal),
                  c.expected);
    }
}

TEST(SuppressOverlapsPerClass, RefusesANegativeClassCountAndClassesOutsideIt) {
    const std::vector<BoundingBox> boxes = {{0, 0.9f, rect(0, 0, 1, 1)},
                                            {2, 0.8f, rect(5, 0, 1, 1)}};
    const std::vector<BoundingBox> negative = {{-1, 0.9f, rect(0, 0, 1, 1)}};
    // The class count is checked first, then each box's class, which is reported by the box's
    // position.
    EXPECT_THAT(imaging::suppressOverlapsPerClass(-2, boxes, 0.0f, 0.5f, 10, 10),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "The class count must not be negative."));
    EXPECT_THAT(imaging::suppressOverlapsPerClass(2, boxes, 0.0f, 0.5f, 10, 10),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "Box 1 has class 2, which is not below the class count 2."));
    EXPECT_THAT(imaging::suppressOverlapsPerClass(3, negative, 0.0f, 0.5f, 10, 10),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "Box 0 has class -1, which is not below the class count 3."));
    // Class 2 is accepted once the count is 3.
    EXPECT_THAT(imaging::suppressOverlapsPerClass(3, boxes, 0.0f, 0.5f, 10, 10), Succeeds());
}

// One rule in every form: a NaN score ranks after every number, so it never
// suppresses a scored box; NaN scores keep their given order.
TEST(SuppressOverlaps, NaNScoresRankLastInEveryForm) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<BoundingBox> boxes = {{0, nan, rect(0, 0, 10, 10)},
                                            {0, 0.9f, rect(0, 0, 10, 10)},
                                            {0, -inf, rect(50, 0, 10, 10)},
                                            {0, -nan, rect(100, 0, 10, 10)},
                                            {0, nan, rect(150, 0, 10, 10)}};
    // Box 0 has a NaN score, so it ranks last and box 1 on the same rectangle drops it. −infinity
    // ranks before NaN. The NaN boxes 3 and 4 stay in their given order, with −NaN counting as
    // NaN.
    EXPECT_EQ(imaging::suppressOverlaps(boxes, 10, 0.5f), (Indices{1, 2, 3, 4}));
    // The given order 4, 3, 0 among the NaN scores is kept, and box 0 is still dropped.
    EXPECT_EQ(imaging::suppressOverlaps(boxes, Indices{4, 3, 0, 2, 1}, 10, 0.5f),
              (Indices{1, 2, 4, 3}));
    EXPECT_EQ(imaging::suppressOverlaps(boxes, 1, 0.5f), (Indices{1}));
    // Only 0.9 is above −infinity, since −infinity is not above itself and NaN is never above
    // anything.
    EXPECT_EQ(imaging::suppressOverlapsPerClass(1, boxes, -inf, 0.5f, 10, 10), (Indices{1}));
}

// A limit of 0 or less keeps nothing, whichever form is asked.
TEST(SuppressOverlaps, LimitsOfZeroOrLessKeepNothingInEveryForm) {
    const std::vector<BoundingBox> boxes = {{0, 0.9f, rect(0, 0, 1, 1)}};
    for (const std::int64_t limit : {0, -1, -1000}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(imaging::suppressOverlaps(boxes, limit, 0.5f), Indices{});
        EXPECT_EQ(imaging::suppressOverlaps(boxes, Indices{0}, limit, 0.5f), Indices{});
        EXPECT_EQ(imaging::suppressOverlapsPerClass(1, boxes, 0.0f, 0.5f, limit, 10), Indices{});
        EXPECT_EQ(imaging::suppressOverlapsPerClass(1, boxes, 0.0f, 0.5f, 10, limit), Indices{});
    }
}

TEST(SuppressOverlapsPerClass, EqualScoresStayInClassOrder) {
    const std::vector<BoundingBox> boxes = {{1, 0.5f, rect(0, 0, 1, 1)},
                                            {0, 0.5f, rect(5, 0, 1, 1)}};
    // Both boxes score 0.5. Box 1, of class 0, comes first because classes are merged in class
    // order.
    EXPECT_EQ(imaging::suppressOverlapsPerClass(2, boxes, 0.0f, 0.5f, 10, 10), (Indices{1, 0}));
}

}  // namespace
