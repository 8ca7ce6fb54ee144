/*
 * Checks the ranking helpers: the maximum search and its empty-input error, stable index sorting,
 * picking elements by index with bounds errors, and the two top-k selectors with their negative-k
 * error. Failures are matched with the support matchers by error code and, where given, the exact
 * message.
 */
#include <letterpad/imaging/ranking.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/library_error.h"

namespace platform = letterpad;
namespace imaging = letterpad::imaging;

namespace {

using letterpad_testing::FailsWith;
using letterpad_testing::FailsWithMessage;
using Indices = std::vector<std::int64_t>;

TEST(IndexOfMaximum, FirstLargestWins) {
    // The seven at index 1 is reported, not the one at index 2, so ties resolve to the earliest
    // position.
    EXPECT_EQ(imaging::indexOfMaximum(std::vector{3, 7, 7, 1}),
              (std::pair<std::int64_t, int>{1, 7}));
    EXPECT_EQ(imaging::indexOfMaximum(std::vector{5}), (std::pair<std::int64_t, int>{0, 5}));
    EXPECT_EQ(imaging::indexOfMaximum(std::vector{0.5, 2.5, -1.0}),
              (std::pair<std::int64_t, double>{1, 2.5}));
}

// An empty array has no maximum, so the result is an invalid-argument error rather than a pair.
TEST(IndexOfMaximum, EmptyArrayIsAnError) {
    EXPECT_THAT(imaging::indexOfMaximum(std::vector<int>{}),
                FailsWith(platform::kLibraryErrorInvalidArgument));
}

TEST(IndicesSortedBy, StableUnderThePredicate) {
    // The result is the permutation of positions that would sort the array: 10 sits at 1, 20 at 2,
    // 30 at 0.
    EXPECT_EQ(imaging::indicesSortedBy(std::less<>{}, std::vector{30, 10, 20}), (Indices{1, 2, 0}));
    // The two 2s compare equal, so their positions 0 and 2 keep their input order under both
    // predicates; only the 1 moves.
    EXPECT_EQ(imaging::indicesSortedBy(std::less<>{}, std::vector{2, 1, 2}), (Indices{1, 0, 2}));
    EXPECT_EQ(imaging::indicesSortedBy(std::greater<>{}, std::vector{2, 1, 2}), (Indices{0, 2, 1}));
    EXPECT_EQ(imaging::indicesSortedBy(std::less<>{}, std::vector<int>{}), Indices{});
}

TEST(ElementsAtIndices, PicksInTheGivenOrder) {
    const std::vector<int> array{10, 20, 30};
    // Positions may repeat and come in any order; each one yields a copy of that element.
    EXPECT_EQ(imaging::elementsAtIndices(Indices{2, 0, 2}, array), (std::vector{30, 10, 30}));
    EXPECT_EQ(imaging::elementsAtIndices(Indices{}, array), std::vector<int>{});
}

TEST(ElementsAtIndices, PositionOutsideTheArrayIsAnError) {
    const std::vector<int> array{10, 20, 30};
    // Checking stops at the first bad position; the message names it and the array size, and a
    // negative position fails the same way.
    EXPECT_THAT(imaging::elementsAtIndices(Indices{0, 3}, array),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "position 3 is outside an array of 3 elements"));
    EXPECT_THAT(imaging::elementsAtIndices(Indices{-1}, array),
                FailsWith(platform::kLibraryErrorInvalidArgument));
}

TEST(TopEntries, NamedCases) {
    // The map is unordered, so the expected order in each case can only come from sorting by
    // value, highest first.
    const std::unordered_map<std::string, double> three{{"cat", 0.2}, {"dog", 0.7}, {"eel", 0.1}};
    struct Case {
        const char* name;
        std::int64_t k;
        std::unordered_map<std::string, double> map;
        std::vector<imaging::RankedPair> expected;
    } cases[] = {
        {"TwoBest", 2, three, {{"dog", 0.7}, {"cat", 0.2}}},
        {"MoreThanThereAre", 5, three, {{"dog", 0.7}, {"cat", 0.2}, {"eel", 0.1}}},
        {"ZeroK", 0, three, {}},
        {"EmptyMap", 3, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A k larger than the map returns all entries, still sorted; k of zero and an empty map
        // both give an empty result.
        EXPECT_EQ(imaging::topEntries(c.k, c.map), c.expected);
    }
}

TEST(TopObservations, FirstKInTheGivenOrderWidened) {
    const std::vector<platform::VNClassificationObservation> obs{{"low", 0.1f}, {"high", 0.9f}};
    // The float scores are widened to double, so 0.1f becomes exactly 0.10000000149011612, not
    // 0.1.
    const std::vector<imaging::RankedPair> both{{"low", 0.10000000149011612},
                                                {"high", 0.8999999761581421}};
    // Observations keep their given order, low before high, and are not re-sorted by confidence; k
    // past the end just returns all.
    EXPECT_EQ(imaging::topObservations(3, obs), both);
    EXPECT_EQ(imaging::topObservations(1, obs), (std::vector<imaging::RankedPair>{both[0]}));
    EXPECT_EQ(imaging::topObservations(0, obs), std::vector<imaging::RankedPair>{});
}

TEST(TopEntries, NegativeKIsAnError) {
    const std::vector<platform::VNClassificationObservation> obs{{"low", 0.1f}};
    // Both selectors check k before looking at their input and report the same message.
    EXPECT_THAT(imaging::topEntries(-1, {{"cat", 0.2}}),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument, "k must not be negative"));
    EXPECT_THAT(imaging::topObservations(-2, obs),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument, "k must not be negative"));
}

}  // namespace
