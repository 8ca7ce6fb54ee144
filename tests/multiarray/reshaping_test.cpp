/*
 * Tests two ways of rearranging multiarrays. reshapedView gives a new shape over the same storage,
 * without copying. It succeeds only when the source's strides can express that shape in the
 * source's element order, and the view keeps the storage alive. permutedCopy and permutedCopyInto
 * copy the elements into contiguous storage with the axes reordered. Copies are checked bit for
 * bit against an index walk through the source's strides, for each element type, under each kernel
 * family, and over strided, broadcast and transposed sources. Refusals are checked by error code,
 * and a refused permutedCopyInto must leave its destination unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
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

// Returns 0 through n-1, so each element holds its own row-major index.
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
    // A contiguous source gives row-major strides for the new shape. For (1, 2, 3) they are (6, 3,
    // 1), where 6 is 2 * 3.
    const Case cases[] = {
        {"2x3 to 6", {2, 3}, {6}, {1}},
        {"6 to 2x3", {6}, {2, 3}, {3, 1}},
        {"6 to 1x2x3", {6}, {1, 2, 3}, {6, 3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = makeArray(c.from, MLMultiArrayDataTypeDouble, iota(6));
        auto view = reshapedView(*source, c.to);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ((*view)->shape(), c.to);
        EXPECT_EQ((*view)->strides(), c.strides);
        EXPECT_EQ((*view)->dataPointer(), source->dataPointer());
        // A write through the view shows up in the source, so both address the same storage.
        elements<double>(*view)[0] = 42;
        EXPECT_EQ(elements<double>(source)[0], 42);
    }
}

TEST(ReshapedView, RefusesShapesThatDoNotHoldTheCount) {
    auto source = makeArray({6}, MLMultiArrayDataTypeDouble, iota(6));
    // {4, 2} holds 8 elements, not 6. {-2, -3} multiplies to 6, so it catches a check of the
    // product alone. The product for {INT64_MAX, 4} goes past the 64-bit range. The empty shape
    // must be refused as well.
    for (const Shape& shape : {Shape{4, 2}, Shape{}, Shape{-2, -3}, Shape{INT64_MAX, 4}}) {
        auto view = reshapedView(*source, shape);
        ASSERT_FALSE(view.has_value());
        EXPECT_EQ(view.error().domain, platform::kLibraryErrorDomain);
        EXPECT_EQ(view.error().code, platform::kLibraryErrorInvalidArgument);
    }
}

// The handle form of earlier versions still compiles (with a deprecation
// warning) and gives the same view; a null handle is refused.
TEST(ReshapedView, TheDeprecatedHandleFormStillWorks) {
    auto source = makeArray({2, 3}, MLMultiArrayDataTypeDouble, iota(6));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    auto view = reshapedView(source, Shape{3, 2});
    auto none = reshapedView(platform::MLMultiArrayRef(), Shape{1});
#pragma GCC diagnostic pop
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ((*view)->shape(), (Shape{3, 2}));
    EXPECT_EQ((*view)->dataPointer(), source->dataPointer());
    ASSERT_FALSE(none.has_value());
    // A null handle is refused as an invalid argument, seen here through the error's kind.
    EXPECT_EQ(none.error().kind(), platform::ErrorKind::invalidArgument);
}

// The element at row-major position i of an array, through its strides.
double elementAt(const platform::MLMultiArray& a, std::int64_t i) {
    // Walks the axes from last to first. Each coordinate is peeled off i by remainder and
    // division, and coordinate times stride is added. For shape (2, 3), strides (1, 2) and i = 4,
    // the coordinates are (1, 1) and the offset is 1 + 2 = 3.
    std::int64_t offset = 0;
    for (std::size_t d = a.shape().size(); d-- > 0;) {
        offset += (i % a.shape()[d]) * a.strides()[d];
        i /= a.shape()[d];
    }
    return static_cast<const double*>(a.dataPointer())[offset];
}

TEST(ReshapedView, ShowsAStridedSourceInItsOwnElementOrder) {
    // Each case is a view given by shape and strides, a target shape, and whether reshapedView
    // must succeed. Axes merge only when they step evenly through storage. With shape (3, 17, 23)
    // and strides (408, 24, 1), the first two axes merge into 51 rows because 408 = 17 * 24. The
    // last two cannot merge, because a row stride of 24 is not 23 * 1. Likewise, (64, 2) cannot
    // flatten 20 rows of 30 because 64 is not 30 * 2, while (60, 2) can. Adding axes of size 1 and
    // splitting a broadcast row keep working.
    struct Case {
        const char* name;
        Shape shape;
        Shape strides;
        Shape to;
        bool possible;
    };
    // Over a storage of 1300 elements.
    const Case cases[] = {
        {"rows of a padded image merged", {3, 17, 23}, {17 * 24, 24, 1}, {51, 23}, true},
        {"every other column, split", {20, 30}, {64, 2}, {20, 3, 10}, true},
        {"every other element, flattened", {20, 30}, {60, 2}, {600}, true},
        {"transposed, axes of 1 added", {40, 30}, {1, 40}, {1, 40, 1, 30, 1}, true},
        {"broadcast kept", {4, 6}, {0, 1}, {4, 2, 3}, true},
        {"transposed, flattened", {40, 30}, {1, 40}, {1200}, false},
        {"column-major 2x3 as 3x2", {2, 3}, {1, 2}, {3, 2}, false},
        {"every other column, flattened", {20, 30}, {64, 2}, {600}, false},
        {"padded rows merged with the row", {3, 17, 23}, {17 * 24, 24, 1}, {3, 391}, false},
    };
    std::vector<double> storage = iota(1300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::MLMultiArrayRef source = platform::MLMultiArray::createWithDataPointer(
                                               storage.data(), storage.size() * sizeof(double),
                                               c.shape, MLMultiArrayDataTypeDouble, c.strides)
                                               .value();
        auto view = reshapedView(*source, c.to);
        // A shape that holds the right count but cannot be shown by the strides fails as
        // unsupported, not as an invalid argument.
        if (!c.possible) {
            ASSERT_FALSE(view.has_value());
            EXPECT_EQ(view.error().code, platform::kLibraryErrorUnsupported);
            continue;
        }
        ASSERT_TRUE(view.has_value()) << view.error().localizedDescription;
        EXPECT_EQ((*view)->shape(), c.to);
        EXPECT_EQ((*view)->dataPointer(), source->dataPointer());
        // Every row-major position must reach the same storage element through the view as through
        // the source.
        for (std::int64_t i = 0; i < source->count(); ++i) {
            ASSERT_EQ(elementAt(**view, i), elementAt(*source, i)) << "element " << i;
        }
    }
}

TEST(ReshapedView, KeepsTheSourceStorageAlive) {
    platform::MLMultiArrayRef view;
    {
        auto source = makeArray({2, 3}, MLMultiArrayDataTypeDouble, iota(6));
        // The source handle is released at the end of this block, so the read below depends on the
        // view keeping the storage alive.
        view = reshapedView(*source, Shape{3, 2}).value();
    }
    EXPECT_EQ(elements<double>(view)[5], 5.0);
}

// The kernel families a test runs under: the portable ones, those of a
// processor without AVX-512, and all this one has.
enum class Kernels { portable, avx2, all };

// Suffix for trace messages; the full family adds nothing.
const char* nameOf(Kernels k) {
    return k == Kernels::portable ? " (portable)" : k == Kernels::avx2 ? " (up to AVX2)" : "";
}

// Selects the kernels for as long as the object lives. choice_ gets true only for the portable
// family. cap_ is AVX2 for the avx2 family and AVX-512F otherwise. Each test makes one per loop
// pass.
class KernelFamily {
  public:
    explicit KernelFamily(Kernels k)
        : choice_(k == Kernels::portable),
          cap_(k == Kernels::avx2 ? platform::cpu::Extension::avx2
                                  : platform::cpu::Extension::avx512f) {}

  private:
    platform::cpu::ScopedKernelChoice choice_;
    platform::cpu::ScopedKernelCap cap_;
};

// Element (j0, ..., jn-1) of the permuted copy is source element
// (j at the positions order names), read through the source's strides;
// compared bit for bit, whatever the element type.
template <class Word>
void expectPermutedCopyOf(const platform::MLMultiArray& source, const Shape& order,
                          const platform::MLMultiArray& copy) {
    // Element words are compared as unsigned integers. This catches any change of bits and is
    // unaffected by NaN patterns.
    const auto n = source.shape().size();
    ASSERT_EQ(copy.shape().size(), n);
    for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(copy.shape()[k], source.shape()[static_cast<std::size_t>(order[k])]);
    }
    EXPECT_TRUE(copy.isContiguous());
    const auto* src = static_cast<const Word*>(source.dataPointer());
    const auto* dst = static_cast<const Word*>(copy.dataPointer());
    // j is an odometer over the copy's shape, in row-major order. Destination axis k reads source
    // axis order[k], so the source offset is the sum of j[k] times that axis's stride. Because the
    // copy must be contiguous, its own offset is simply i.
    std::vector<std::int64_t> j(n, 0);
    for (std::int64_t i = 0; i < copy.count(); ++i) {
        std::int64_t from = 0;
        for (std::size_t k = 0; k < n; ++k) {
            from += j[k] * source.strides()[static_cast<std::size_t>(order[k])];
        }
        ASSERT_EQ(dst[i], src[from]) << "at destination element " << i;
        // Advances the odometer. The last coordinate is bumped; when it reaches its size it resets
        // to 0 and carries into the one before.
        for (std::size_t d = n; d-- > 0;) {
            if (++j[d] < copy.shape()[d])
                break;
            j[d] = 0;
        }
    }
}

// A contiguous array whose elements hold distinct bit patterns.
platform::MLMultiArrayRef distinctElements(const Shape& shape,
                                           platform::MLMultiArrayDataType type) {
    // Fills elements with bytes rather than values, so the same filling serves every element type.
    // Element i takes the first size bytes of a 64-bit product of i plus one, so neighbouring
    // elements hold different bits.
    auto array = platform::MLMultiArray::create(shape, type).value();
    const auto size = platform::MLMultiArrayElementSize(type).value();
    auto* bytes = static_cast<std::uint8_t*>(array->dataPointer());
    for (std::int64_t i = 0; i < array->count(); ++i) {
        const auto v = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull + 1;
        std::memcpy(bytes + static_cast<std::size_t>(i) * size, &v, size);
    }
    return array;
}

void expectCopyOf(const platform::MLMultiArray& source, const Shape& order) {
    // Checks permutedCopy against the reference walk. It also requires permutedCopyInto to write
    // the identical bytes into a fresh array prefilled with 0xA5, so any element it skipped shows
    // as a mismatch.
    auto copy = permutedCopy(source, order);
    ASSERT_TRUE(copy.has_value()) << copy.error().localizedDescription;
    // The copy gets its own storage, even for the identity order.
    EXPECT_NE((*copy)->dataPointer(), source.dataPointer());
    EXPECT_EQ((*copy)->dataType(), source.dataType());
    // The form that fills an existing array writes the same bytes over
    // whatever it held.
    auto into = platform::MLMultiArray::create((*copy)->shape(), source.dataType()).value();
    const auto bytes = static_cast<std::size_t>(into->count()) *
                       platform::MLMultiArrayElementSize(source.dataType()).value();
    std::memset(into->dataPointer(), 0xA5, bytes);
    ASSERT_TRUE(permutedCopyInto(source, order, *into).has_value());
    EXPECT_EQ(std::memcmp(into->dataPointer(), (*copy)->dataPointer(), bytes), 0);
    // The comparison word follows the element size: 8 for doubles, 4 for 32-bit floats and ints,
    // and 2 bytes otherwise, which is the 16-bit float type in the list.
    switch (platform::MLMultiArrayElementSize(source.dataType()).value()) {
        case 8:
            return expectPermutedCopyOf<std::uint64_t>(source, order, **copy);
        case 4:
            return expectPermutedCopyOf<std::uint32_t>(source, order, **copy);
        default:
            return expectPermutedCopyOf<std::uint16_t>(source, order, **copy);
    }
}

TEST(PermutedCopy, MovesEveryElementToItsPermutedPosition) {
    struct Case {
        const char* name;
        Shape shape;
        Shape order;
    };
    // The shapes exercise tiles with and without partial edges, an inner axis kept in place, and
    // four axes. They also move between planar and interleaved layouts with two to six channels,
    // and the large cases make results big enough for the path the note inside describes.
    const Case cases[] = {
        {"identity 2x3x4", {2, 3, 4}, {0, 1, 2}},
        {"2x3x4 by (2, 0, 1)", {2, 3, 4}, {2, 0, 1}},
        {"transpose 2x3", {2, 3}, {1, 0}},
        {"tiles with edges 37x19x5", {37, 19, 5}, {2, 0, 1}},
        {"inner axis kept 5x33x40", {5, 33, 40}, {1, 0, 2}},
        {"four axes", {3, 1, 20, 18}, {3, 2, 0, 1}},
        {"single axis", {7}, {0}},
        {"whole tiles 3x16x12", {3, 16, 12}, {2, 0, 1}},
        {"transpose with edges 45x70", {45, 70}, {1, 0}},
        {"whole tiles 32x48", {32, 48}, {1, 0}},
        {"CHW to HWC 3x17x23", {3, 17, 23}, {1, 2, 0}},
        {"HWC to CHW 17x23x3", {17, 23, 3}, {2, 0, 1}},
        {"HWC to CHW, four channels 9x31x4", {9, 31, 4}, {2, 0, 1}},
        {"five channels 5x40x6 to 6x5x40", {5, 40, 6}, {2, 0, 1}},
        {"two planes to pixels 2x40x9", {2, 40, 9}, {1, 2, 0}},
        {"four planes to pixels 4x9x31", {4, 9, 31}, {1, 2, 0}},
        {"pixels of two to planes 40x9x2", {40, 9, 2}, {2, 0, 1}},
        {"batch of transposes 3x20x36", {3, 20, 36}, {0, 2, 1}},
        // Past the size from which results are written past the cache, with
        // edges: destination rows on 64-byte boundaries, then not.
        {"large 20x258x256", {20, 258, 256}, {2, 0, 1}},
        {"large, odd rows 19x257x260", {19, 257, 260}, {2, 0, 1}},
        {"large CHW to HWC 3x700x1001", {3, 700, 1001}, {1, 2, 0}},
        {"large HWC to CHW 1024x1024x3", {1024, 1024, 3}, {2, 0, 1}},
    };
    const platform::MLMultiArrayDataType types[] = {
        MLMultiArrayDataTypeDouble, platform::MLMultiArrayDataTypeFloat32,
        platform::MLMultiArrayDataTypeInt32, platform::MLMultiArrayDataTypeFloat16};
    // Each kernel family runs the whole table, so every dispatch path is compared with the same
    // reference.
    for (const auto kernels : {Kernels::all, Kernels::avx2, Kernels::portable}) {
        const KernelFamily family(kernels);
        for (const auto type : types) {
            for (const auto& c : cases) {
                const bool large = std::string(c.name).starts_with("large");
                if (large && (type == platform::MLMultiArrayDataTypeInt32 ||
                              type == platform::MLMultiArrayDataTypeFloat16)) {
                    continue;  // the same kernels as for floats, or none
                }
                SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type) +
                             nameOf(kernels));
                expectCopyOf(*distinctElements(c.shape, type), c.order);
            }
        }
    }
}

// Large results reuse the storage of one released before them: a result
// never shares storage with one still alive, and a reused block holds only
// the new copy, across sizes and element types.
TEST(PermutedCopy, LargeResultsNeverShareStorageAndReuseIsClean) {
    const auto a = distinctElements({4, 300, 301}, platform::MLMultiArrayDataTypeFloat32);
    const auto b = distinctElements({4, 300, 301}, platform::MLMultiArrayDataTypeFloat32);
    const auto wide = distinctElements({2, 300, 700}, MLMultiArrayDataTypeDouble);
    const Shape order{2, 0, 1};
    auto first = permutedCopy(*a, order).value();
    auto second = permutedCopy(*b, order).value();
    EXPECT_NE(first->dataPointer(), second->dataPointer());
    // Releasing first before third is made lets third's block be reused. second must be unharmed
    // by that, and third must hold only its own copy.
    first.reset();
    auto third = permutedCopy(*a, order).value();
    expectPermutedCopyOf<std::uint32_t>(*b, order, *second);
    expectPermutedCopyOf<std::uint32_t>(*a, order, *third);
    third.reset();
    // other is a larger double result made after third is released, so reuse across sizes and
    // element types is covered.
    auto other = permutedCopy(*wide, Shape{1, 2, 0}).value();
    expectPermutedCopyOf<std::uint64_t>(*wide, Shape{1, 2, 0}, *other);
    second.reset();
    auto fourth = permutedCopy(*b, order).value();
    expectPermutedCopyOf<std::uint32_t>(*b, order, *fourth);
    // other is checked again after fourth is made, so fourth cannot have landed over it.
    expectPermutedCopyOf<std::uint64_t>(*wide, Shape{1, 2, 0}, *other);
}

// Views over storage that is not row-major: each is copied as the elements
// it shows.
TEST(PermutedCopy, ReadsTheSourceThroughItsStrides) {
    // Column-major 2 x 3: element (i, j) = 3i + j sits at storage i + 2j.
    std::vector<double> columnMajor = {0, 3, 1, 4, 2, 5};
    auto view = platform::MLMultiArray::createWithDataPointer(
                    columnMajor.data(), columnMajor.size() * sizeof(double), {2, 3},
                    MLMultiArrayDataTypeDouble, {1, 2})
                    .value();
    auto identity = permutedCopy(*view, Shape{0, 1});
    ASSERT_TRUE(identity.has_value());
    // Even the identity order reorders storage. The copy is row-major and lists 0 to 5, while the
    // storage holds 0, 3, 1, 4, 2, 5.
    EXPECT_EQ(std::vector<double>(elements<double>(*identity), elements<double>(*identity) + 6),
              (std::vector<double>{0, 1, 2, 3, 4, 5}));
    auto transposed = permutedCopy(*view, Shape{1, 0});
    ASSERT_TRUE(transposed.has_value());
    EXPECT_EQ(std::vector<double>(elements<double>(*transposed), elements<double>(*transposed) + 6),
              (std::vector<double>{0, 3, 1, 4, 2, 5}));

    // Each view lies over 4000 elements holding different bits. Zero strides broadcast, strides
    // (1, 40) transpose, and row or pixel strides wider than the data leave padding. The largest
    // offset reached is 1999, inside the storage.
    struct Case {
        const char* name;
        Shape shape;
        Shape strides;
        Shape order;
    };
    // Over a storage of 4000 elements.
    const Case cases[] = {
        {"broadcast rows", {2, 3}, {0, 1}, {1, 0}},
        {"every other column", {20, 30}, {60, 2}, {1, 0}},
        {"transposed view, identity", {40, 50}, {1, 40}, {0, 1}},
        {"transposed view, transposed back", {40, 50}, {1, 40}, {1, 0}},
        {"planes of a padded image", {3, 17, 23}, {17 * 24, 24, 1}, {1, 2, 0}},
        {"interleaved, channel last", {17, 23, 3}, {23 * 4, 4, 1}, {2, 0, 1}},
        {"a column broadcast over a plane", {16, 40, 3}, {0, 3, 1}, {2, 0, 1}},
    };
    for (const auto kernels : {Kernels::all, Kernels::avx2, Kernels::portable}) {
        const KernelFamily family(kernels);
        for (const auto type :
             {MLMultiArrayDataTypeDouble, platform::MLMultiArrayDataTypeFloat32}) {
            const auto size = platform::MLMultiArrayElementSize(type).value();
            auto storage = distinctElements({4000}, type);
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type) +
                             nameOf(kernels));
                // The view borrows the storage of the array made above; that array outlives every
                // case of this type.
                auto strided = platform::MLMultiArray::createWithDataPointer(
                    storage->dataPointer(), 4000 * size, c.shape, type, c.strides);
                ASSERT_TRUE(strided.has_value());
                expectCopyOf(**strided, c.order);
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
    // Elements 0 and 3 are the diagonal positions (0, 0) and (1, 1) of the 2 x 2 result.
    EXPECT_EQ(elements<double>(*copy)[3], 5.0);
}

// An axis of size 0 permutes like any other: (2, 0, 3) by (2, 0, 1) gives (3, 2, 0), with no
// elements.
TEST(PermutedCopy, EmptySourceGivesThePermutedShape) {
    auto source = platform::MLMultiArray::create({2, 0, 3}, MLMultiArrayDataTypeDouble).value();
    auto copy = permutedCopy(*source, Shape{2, 0, 1});
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ((*copy)->shape(), (Shape{3, 2, 0}));
    EXPECT_EQ((*copy)->count(), 0);
}

TEST(PermutedCopy, RepeatedAxisReadsThroughStrides) {
    // Column-major 2 x 3 as above; order (0, 0): destination (a, a) receives
    // the last element of row a, 3a + 2.
    std::vector<double> columnMajor = {0, 3, 1, 4, 2, 5};
    auto view = platform::MLMultiArray::createWithDataPointer(
                    columnMajor.data(), columnMajor.size() * sizeof(double), {2, 3},
                    MLMultiArrayDataTypeDouble, {1, 2})
                    .value();
    auto copy = permutedCopy(*view, Shape{0, 0});
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(elements<double>(*copy)[0], 2.0);
    EXPECT_EQ(elements<double>(*copy)[3], 5.0);
}

TEST(PermutedCopyInto, RefusesDestinationsThatDoNotFitAndWritesNothing) {
    auto source = makeArray({2, 3}, MLMultiArrayDataTypeDouble, iota(6));
    std::vector<double> storage(12, -1.0);
    struct Case {
        const char* name;
        Shape shape;
        platform::MLMultiArrayDataType type;
        Shape strides;
    };
    // Three destinations over one shared storage filled with -1. The first has the source's own
    // shape instead of the transposed (3, 2). The second is float instead of double. The third has
    // the right shape but column-major strides. After all the refusals, the storage must still be
    // all -1.
    const Case cases[] = {
        {"shape of the source", {2, 3}, MLMultiArrayDataTypeDouble, {3, 1}},
        {"other type", {3, 2}, platform::MLMultiArrayDataTypeFloat32, {2, 1}},
        {"column-major", {3, 2}, MLMultiArrayDataTypeDouble, {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto destination =
            platform::MLMultiArray::createWithDataPointer(
                storage.data(), storage.size() * sizeof(double), c.shape, c.type, c.strides)
                .value();
        auto done = permutedCopyInto(*source, Shape{1, 0}, *destination);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error().code, platform::kLibraryErrorInvalidArgument);
    }
    EXPECT_EQ(storage, std::vector<double>(12, -1.0));
    // A destination over the source's own storage.
    auto square = makeArray({3, 3}, MLMultiArrayDataTypeDouble, iota(9));
    auto aliased =
        platform::MLMultiArray::createWithDataPointer(square->dataPointer(), 9 * sizeof(double),
                                                      {3, 3}, MLMultiArrayDataTypeDouble, {3, 1})
            .value();
    // A destination over the source's own storage is refused. Element 1 of the source still holds
    // 1 afterwards, where a transpose would have written 3.
    EXPECT_FALSE(permutedCopyInto(*square, Shape{1, 0}, *aliased).has_value());
    EXPECT_EQ(elements<double>(square)[1], 1.0);
}

TEST(PermutedCopy, RefusesBrokenPreconditions) {
    struct Case {
        const char* name;
        Shape order;
    };
    // A repeated axis is accepted, as the tests above show. So only an order shorter than the
    // rank, an axis past the last, and a negative axis are refused here, each as an invalid
    // argument in the library's domain.
    const Case cases[] = {
        {"order too short", {0}},
        {"axis out of range", {0, 2}},
        {"negative axis", {-1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = platform::MLMultiArray::create({2, 3}, MLMultiArrayDataTypeDouble).value();
        auto copy = permutedCopy(*source, c.order);
        ASSERT_FALSE(copy.has_value());
        EXPECT_EQ(copy.error().domain, platform::kLibraryErrorDomain);
        EXPECT_EQ(copy.error().code, platform::kLibraryErrorInvalidArgument);
    }
}

}  // namespace
}  // namespace letterpad::multiarray
