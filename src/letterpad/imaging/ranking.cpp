/*
 * Turns classifier output into (label, value) pairs capped at k, and both functions refuse a
 * negative k. topEntries copies a map, sorts it by descending probability and then cuts it to k
 * entries. topObservations copies the first k observations in the order given, without sorting.
 */
#include <letterpad/imaging/ranking.h>

#include <letterpad/imaging/stable_order.h>

namespace letterpad::inline v1::imaging {

namespace {

std::unexpected<Error> negativeK() {
    return std::unexpected(
        letterpad::libraryError(kLibraryErrorInvalidArgument, "k must not be negative"));
}

}  // namespace

std::expected<std::vector<RankedPair>, Error> topEntries(
    std::int64_t k, const std::unordered_map<std::string, double>& probabilities) {
    if (k < 0) {
        return negativeK();
    }
    // For k 0 the function returns early, before copying or sorting anything.
    if (k == 0) {
        return std::vector<RankedPair>{};
    }
    // The entries are copied in the map's enumeration order, and the stable sort keeps that order
    // among equal probabilities.
    std::vector<RankedPair> entries(probabilities.begin(), probabilities.end());
    detail::stableSortBy(
        entries, [](const RankedPair& a, const RankedPair& b) { return a.second > b.second; });
    // This runs only after k is known to be non-negative, so the unsigned comparison is exact. A k
    // larger than the entry count keeps every entry.
    if (entries.size() > static_cast<std::uint64_t>(k)) {
        entries.resize(static_cast<std::size_t>(k));
    }
    return entries;
}

std::expected<std::vector<RankedPair>, Error> topObservations(
    std::int64_t k, std::span<const VNClassificationObservation> observations) {
    if (k < 0) {
        return negativeK();
    }
    std::vector<RankedPair> out;
    // n is the smaller of k and the observation count, so k 5 with 3 observations gives 3 pairs.
    const auto n = std::min<std::size_t>(static_cast<std::uint64_t>(k), observations.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.emplace_back(observations[i].identifier,
                         static_cast<double>(observations[i].confidence));
    }
    return out;
}

}  // namespace letterpad::inline v1::imaging
