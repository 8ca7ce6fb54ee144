#pragma once

// Detection boxes, their overlap, and greedy non-maximum suppression.
//
// Results are positions in the caller's box array. Calls outside the contract
// are a library error (kLibraryErrorInvalidArgument, base/error.h), never an
// empty list that would read as "nothing kept": an index that is not a
// position in `boxes`, a negative class count, a box whose class is not
// below the class count. A limit (limit, maxPerClass, maxTotal) of 0 or less
// keeps nothing, in every form. No diagnostic line is written.
//
// NaN scores rank last in every form: after every number, -inf included,
// in their given order among themselves; so a NaN-scored box never
// suppresses a scored one. suppressOverlapsPerClass keeps only scores above
// its threshold, which a NaN never is. NaN coordinates give an overlap of 0.
//
// Suppression files the kept boxes in a uniform grid over the candidates, so
// each candidate is compared with the kept boxes near it only: the cost grows
// with candidates x (kept boxes nearby), not candidates x kept boxes, and the
// result is the same as comparing with every kept box.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/graphics/cg_geometry.h>

namespace letterpad::inline v1::imaging {

struct BoundingBox {
    std::int64_t classIndex = 0;
    float score = 0;
    CGRect rect;
};

// Intersection over union of the two rectangles, read in standardised form
// (negative sizes span back from the origin). 0 when either has no area.
float intersectionOverUnion(const CGRect& a, const CGRect& b);

// Keeps the best-scored boxes, dropping each box whose overlap with an already
// kept one is greater than `threshold`, until `limit` are kept. Result in
// descending score order; equal scores keep their order in `boxes`.
[[nodiscard]] std::vector<std::int64_t> suppressOverlaps(std::span<const BoundingBox> boxes,
                                                         std::int64_t limit, float threshold);

// The same over the boxes at `indices` only; equal scores keep their order in
// `indices`. An error when any index is not a position in `boxes`.
[[nodiscard]] std::expected<std::vector<std::int64_t>, Error> suppressOverlaps(
    std::span<const BoundingBox> boxes, std::span<const std::int64_t> indices, std::int64_t limit,
    float threshold);

// Suppression class by class (classes 0 .. numClasses - 1, boxes scored above
// scoreThreshold, at most maxPerClass each), then the best maxTotal of all by
// score. An error when numClasses is negative or a box's class is outside
// 0 .. numClasses - 1.
[[nodiscard]] std::expected<std::vector<std::int64_t>, Error> suppressOverlapsPerClass(
    std::int64_t numClasses, std::span<const BoundingBox> boxes, float scoreThreshold,
    float iouThreshold, std::int64_t maxPerClass, std::int64_t maxTotal);

}  // namespace letterpad::inline v1::imaging
