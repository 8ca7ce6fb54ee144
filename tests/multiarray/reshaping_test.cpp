#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include <letterpad/graphics/cpu_dispatch.h>
#include <letterpad/multiarray/permuted_copy.h>
#include <letterpad/multiarray/reshaped_view.h>
#include "test_arrays.h"

namespace platform = letterpad;

namespace letterpad::multiarray {
namespace {

using platform::MLMultiArrayDataTypeDouble;
using testing::elements;
using testing::makeArray;
using Shape = std::vector<std::int64_t>;

// Every pair of a case and a choice.
template <class Case, std::size_t N>
std::vector<std::pair<Case, bool>> cartesian(const Case (&cases)[N],
                                             std::initializer_list<bool> choices) {
    std::vector<std::pair<Case, bool>> all;
    for (const auto& c : cases)
        for (const bool choice : choices)
            all.emplace_back(c, choice);
    return all;
}

std::vector<double> iota(std::size_t n) {
    std::vector<double> v(n);
    std::iota(v.begin(), v.end(), 0.0);
    return v;
}

TEST(ReshapedView, GivesRowMajorStridesOverTheSameStorage) {
    struct Case {
        const char* name;
        Shape from;
        Shape to;
        Shape strides;
    };
    const Case cases[] = {
        {"2x3 to 6", {2, 3}, {6}, {1}},
        {"6 to 2x3", {6}, {2, 3}, {3, 1}},
        {"6 to 1x2x3", {6}, {1, 2, 3}, {6, 3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = makeArray(c.from, MLMultiArrayDataTypeDouble, iota(6));
        auto view = reshapedView(source, c.to);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ((*view)->shape(), c.to);
        EXPECT_EQ((*view)->strides(), c.strides);
        EXPECT_EQ((*view)->dataPointer(), source->dataPointer());
        elements<double>(*view)[0] = 42;
        EXPECT_EQ(elements<double>(source)[0], 42);
    }
}

TEST(ReshapedView, RefusesShapesThatDoNotHoldTheCount) {
    auto source = makeArray({6}, MLMultiArrayDataTypeDouble, iota(6));
    for (const Shape& shape : {Shape{4, 2}, Shape{}, Shape{-2, -3}, Shape{INT64_MAX, 4}}) {
        auto view = reshapedView(source, shape);
        ASSERT_FALSE(view.has_value());
        EXPECT_EQ(view.error().domain, platform::kLibraryErrorDomain);
        EXPECT_EQ(view.error().code, platform::kLibraryErrorInvalidArgument);
    }
    EXPECT_FALSE(reshapedView(nullptr, Shape{1}).has_value());
}

TEST(ReshapedView, KeepsTheSourceStorageAlive) {
    platform::MLMultiArrayRef view;
    {
        auto source = makeArray({2, 3}, MLMultiArrayDataTypeDouble, iota(6));
        view = reshapedView(source, Shape{3, 2}).value();
    }
    EXPECT_EQ(elements<double>(view)[5], 5.0);
}

TEST(PermutedCopy, MovesEveryElementToItsPermutedPosition) {
    struct Case {
        const char* name;
        Shape shape;
        Shape order;
    };
    const Case cases[] = {
        {"identity 2x3x4", {2, 3, 4}, {0, 1, 2}},
        {"2x3x4 by (2, 0, 1)", {2, 3, 4}, {2, 0, 1}},
        {"transpose 2x3", {2, 3}, {1, 0}},
        {"tiles with edges 37x19x5", {37, 19, 5}, {2, 0, 1}},
        {"inner axis kept 5x33x40", {5, 33, 40}, {1, 0, 2}},
        {"four axes", {3, 1, 20, 18}, {3, 2, 0, 1}},
        {"single axis", {7}, {0}},
        {"whole tiles 3x16x12", {3, 16, 12}, {2, 0, 1}},
        // Past the size from which results are written past the cache, with
        // edges: destination rows 32-byte aligned, then not.
        {"large 20x258x259", {20, 258, 259}, {2, 0, 1}},
        {"large, odd rows 19x257x260", {19, 257, 260}, {2, 0, 1}},
    };
    for (const auto& [c, vector] : cartesian(cases, {true, false})) {
        SCOPED_TRACE(std::string(c.name) + (vector ? " (vector kernels)" : " (portable)"));
        const platform::cpu::ScopedKernelChoice choice(!vector);
        const auto n = c.shape.size();
        std::int64_t count = 1;
        for (auto e : c.shape)
            count *= e;
        auto source =
            makeArray(c.shape, MLMultiArrayDataTypeDouble, iota(static_cast<std::size_t>(count)));
        auto copy = permutedCopy(*source, c.order);
        ASSERT_TRUE(copy.has_value());
        EXPECT_NE((*copy)->dataPointer(), source->dataPointer());
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_EQ((*copy)->shape()[k], c.shape[static_cast<std::size_t>(c.order[k])]);
        }
        const auto srcStrides = source->strides();
        const auto& dstStrides = (*copy)->strides();
        // Walk every destination index and compare with its source element.
        std::vector<std::int64_t> j(n, 0);
        for (std::int64_t i = 0; i < count; ++i) {
            std::int64_t srcOffset = 0, dstOffset = 0;
            for (std::size_t k = 0; k < n; ++k) {
                srcOffset += j[k] * srcStrides[static_cast<std::size_t>(c.order[k])];
                dstOffset += j[k] * dstStrides[k];
            }
            ASSERT_EQ(elements<double>(*copy)[dstOffset], static_cast<double>(srcOffset));
            for (std::size_t d = n; d-- > 0;) {
                if (++j[d] < (*copy)->shape()[d])
                    break;
                j[d] = 0;
            }
        }
    }
}

TEST(PermutedCopy, RepeatedAxisFollowsTheElementOrder) {
    // Order (0, 0) on 2x3: destination (a, a) receives the last source
    // element of row a.
    auto source = makeArray({2, 3}, MLMultiArrayDataTypeDouble, iota(6));
    auto copy = permutedCopy(*source, Shape{0, 0});
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ((*copy)->shape(), (Shape{2, 2}));
    EXPECT_EQ(elements<double>(*copy)[0], 2.0);
    EXPECT_EQ(elements<double>(*copy)[3], 5.0);
}

TEST(PermutedCopy, EmptySourceGivesThePermutedShape) {
    auto source = platform::MLMultiArray::create({2, 0, 3}, MLMultiArrayDataTypeDouble).value();
    auto copy = permutedCopy(*source, Shape{2, 0, 1});
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ((*copy)->shape(), (Shape{3, 2, 0}));
    EXPECT_EQ((*copy)->count(), 0);
}

TEST(PermutedCopy, RefusesBrokenPreconditions) {
    struct Case {
        const char* name;
        platform::MLMultiArrayDataType type;
        Shape order;
    };
    const Case cases[] = {
        {"float elements", platform::MLMultiArrayDataTypeFloat32, {1, 0}},
        {"order too short", MLMultiArrayDataTypeDouble, {0}},
        {"axis out of range", MLMultiArrayDataTypeDouble, {0, 2}},
        {"negative axis", MLMultiArrayDataTypeDouble, {-1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = platform::MLMultiArray::create({2, 3}, c.type).value();
        auto copy = permutedCopy(*source, c.order);
        ASSERT_FALSE(copy.has_value());
        EXPECT_EQ(copy.error().domain, platform::kLibraryErrorDomain);
        EXPECT_EQ(copy.error().code, platform::kLibraryErrorInvalidArgument);
    }
}

TEST(PermutedCopy, RefusesAStridedViewWhoseStorageIsShort) {
    std::vector<double> storage(4);
    auto view = platform::MLMultiArray::createWithDataPointer(
                    storage.data(), storage.size() * sizeof(double), {2, 3},
                    MLMultiArrayDataTypeDouble, {0, 1})
                    .value();
    EXPECT_FALSE(permutedCopy(*view, Shape{1, 0}).has_value());
}

}  // namespace
}  // namespace letterpad::multiarray
