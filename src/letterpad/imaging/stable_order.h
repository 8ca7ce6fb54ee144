#pragma once

// Stable ordering without std::stable_sort, whose temporary buffer the
// library's standard headers mark deprecated under some compilers: an
// ordinary sort that breaks ties by original position is stable by
// construction.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace letterpad::inline v1::imaging::detail {

// Reorders `items` so that a comes before b when before(a, b); items that
// `before` does not order keep their relative order. `before` must be a
// strict weak ordering.
template <typename T, typename Before>
void stableSortBy(std::vector<T>& items, Before&& before) {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) {
        if (before(items[p], items[q])) {
            return true;
        }
        if (before(items[q], items[p])) {
            return false;
        }
        return p < q;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::size_t p : order) {
        sorted.push_back(std::move(items[p]));
    }
    items = std::move(sorted);
}

}  // namespace letterpad::inline v1::imaging::detail
