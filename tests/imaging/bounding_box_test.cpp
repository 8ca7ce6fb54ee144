#include <letterpad/imaging/bounding_box.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/library_error.h"

namespace {

using imaging::BoundingBox;
using letterpad_testing::FailsWith;
using letterpad_testing::FailsWithMessage;
using platform::CGRect;
using Indices = std::vector<std::int64_t>;

CGRect rect(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

TEST(IntersectionOverUnion, NamedCases) {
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
    EXPECT_EQ(imaging::suppressOverlaps(boxes, Indices{2, 1}, 10, 0.5f), (Indices{2, 1}));
    EXPECT_EQ(imaging::suppressOverlaps(boxes, Indices{1, 0}, 10, 0.5f), (Indices{0}));
    EXPECT_EQ(imaging::suppressOverlaps(boxes, Indices{}, 10, 0.5f), (Indices{}));
}

// A bad index is an error, never an empty list that reads as "nothing kept".
TEST(SuppressOverlaps, IndicesOutsideTheBoxesAreAnError) {
    const std::vector<BoundingBox> boxes = {{0, 0.9f, rect(0, 0, 10, 10)}};
    EXPECT_THAT(imaging::suppressOverlaps(boxes, Indices{0, 1}, 10, 0.5f),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "index 1 is not a position in 1 boxes"));
    for (const Indices& bad : {Indices{-1}, Indices{INT64_MAX}}) {
        EXPECT_THAT(imaging::suppressOverlaps(boxes, bad, 10, 0.5f),
                    FailsWith(platform::kLibraryErrorInvalidArgument));
    }
}

// Greedy suppression written out plainly, to hold the screened search to.
Indices plainSuppress(const std::vector<BoundingBox>& boxes, std::int64_t limit, float threshold) {
    Indices order(boxes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::int64_t(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](auto a, auto b) { return boxes[a].score > boxes[b].score; });
    Indices kept;
    for (auto i : order) {
        if (std::int64_t(kept.size()) >= limit)
            break;
        bool drop = false;
        for (auto k : kept)
            if (imaging::intersectionOverUnion(boxes[i].rect, boxes[k].rect) > threshold) {
                drop = true;
                break;
            }
        if (!drop)
            kept.push_back(i);
    }
    return kept;
}

TEST(SuppressOverlaps, AgreesWithPlainGreedySearchOnRandomBoxes) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(0, 300), size(-40, 60);
    std::uniform_int_distribution<int> score(0, 20);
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
    const std::vector<BoundingBox> outsideClasses = {
        {-1, 0.9f, rect(0, 0, 1, 1)}, {2, 0.9f, rect(5, 0, 1, 1)}, {1, 0.4f, rect(9, 0, 1, 1)}};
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
        {"NoClasses", 0, twoClasses, 0.0f, 10, 10, {}},
        {"ZeroPerClass", 2, twoClasses, 0.0f, 0, 10, {}},
        {"ZeroTotal", 2, twoClasses, 0.0f, 10, 0, {}},
        {"ClassesOutsideTheRangeNeverEnter", 2, outsideClasses, 0.0f, 10, 10, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imaging::suppressOverlapsPerClass(c.numClasses, c.boxes, c.scoreThreshold, 0.5f,
                                                    c.maxPerClass, c.maxTotal),
                  c.expected);
    }
}

TEST(SuppressOverlapsPerClass, NegativeClassCountOrTotalIsAnError) {
    const std::vector<BoundingBox> boxes = {{0, 0.9f, rect(0, 0, 1, 1)}};
    EXPECT_THAT(imaging::suppressOverlapsPerClass(-2, boxes, 0.0f, 0.5f, 10, 10),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "numClasses must not be negative"));
    EXPECT_THAT(
        imaging::suppressOverlapsPerClass(2, boxes, 0.0f, 0.5f, 10, -1),
        FailsWithMessage(platform::kLibraryErrorInvalidArgument, "maxTotal must not be negative"));
}

TEST(SuppressOverlapsPerClass, EqualScoresStayInClassOrder) {
    const std::vector<BoundingBox> boxes = {{1, 0.5f, rect(0, 0, 1, 1)},
                                            {0, 0.5f, rect(5, 0, 1, 1)}};
    EXPECT_EQ(imaging::suppressOverlapsPerClass(2, boxes, 0.0f, 0.5f, 10, 10), (Indices{1, 0}));
}

}  // namespace
