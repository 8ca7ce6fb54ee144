#pragma once

// Ranking of classifier outputs. Calls outside the contract are a library
// error (kLibraryErrorInvalidArgument, base/error.h), without a debug
// line: an empty array to indexOfMaximum, a position outside the array to
// elementsAtIndices, a negative k.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <expected>
#include <numeric>
#include <ranges>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/drawing/vision.h>

namespace letterpad::inline v1::imaging {

template <typename T>
concept Comparable = requires(const T& a, const T& b) {
    { a > b } -> std::convertible_to<bool>;
};

// (position, element) of the first largest element; an error for an empty array.
template <std::ranges::random_access_range R>
requires Comparable<std::ranges::range_value_t<R>>
[[nodiscard]] std::expected<std::pair<std::int64_t, std::ranges::range_value_t<R>>, Error>
indexOfMaximum(const R& array) {
    const auto count = std::ranges::ssize(array);
    if (count == 0) {
        return std::unexpected(letterpad::libraryError(kLibraryErrorInvalidArgument,
                                                       "indexOfMaximum of an empty array"));
    }
    auto it = std::ranges::begin(array);
    std::int64_t best = 0;
    for (std::int64_t i = 1; i < count; ++i) {
        if (it[i] > it[best]) {
            best = i;
        }
    }
    return std::pair<std::int64_t, std::ranges::range_value_t<R>>{best, it[best]};
}

// Positions 0 .. count - 1, stably sorted so that p comes before q when
// before(array[p], array[q]); `before` must be a strict weak ordering.
template <std::ranges::random_access_range R, typename Before>
requires std::predicate<Before&, std::ranges::range_reference_t<const R>,
                        std::ranges::range_reference_t<const R>>
    std::vector<std::int64_t> indicesSortedBy(Before&& before, const R& array) {
    std::vector<std::int64_t> positions(static_cast<std::size_t>(std::ranges::ssize(array)));
    std::iota(positions.begin(), positions.end(), std::int64_t{0});
    auto it = std::ranges::begin(array);
    // Ties broken by position keep the sort stable.
    std::sort(positions.begin(), positions.end(), [&](std::int64_t p, std::int64_t q) {
        if (before(it[p], it[q])) {
            return true;
        }
        if (before(it[q], it[p])) {
            return false;
        }
        return p < q;
    });
    return positions;
}

// The elements at the given positions, in their order; an error when any
// position lies outside the array.
template <std::ranges::random_access_range R>
[[nodiscard]] std::expected<std::vector<std::ranges::range_value_t<R>>, Error> elementsAtIndices(
    std::span<const std::int64_t> positions, const R& array) {
    const auto count = std::ranges::ssize(array);
    std::vector<std::ranges::range_value_t<R>> out;
    if (const auto bad =
            std::ranges::find_if(positions, [&](std::int64_t p) { return p < 0 || p >= count; });
        bad != positions.end()) {
        return std::unexpected(letterpad::libraryError(
            kLibraryErrorInvalidArgument, "position " + std::to_string(*bad) +
                                              " is outside an array of " + std::to_string(count) +
                                              " elements"));
    }
    out.reserve(positions.size());
    auto it = std::ranges::begin(array);
    for (const std::int64_t p : positions) {
        out.push_back(it[p]);
    }
    return out;
}

using RankedPair = std::pair<std::string, double>;

// The k most probable labels, highest first. Equal probabilities come out in
// the map's enumeration order. Empty for k 0, an error for a negative k.
[[nodiscard]] std::expected<std::vector<RankedPair>, Error> topEntries(
    std::int64_t k, const std::unordered_map<std::string, double>& probabilities);

// The first k observations as (identifier, confidence) in the given order,
// unsorted. Empty for k 0, an error for a negative k.
[[nodiscard]] std::expected<std::vector<RankedPair>, Error> topObservations(
    std::int64_t k, std::span<const VNClassificationObservation> observations);

}  // namespace letterpad::inline v1::imaging
