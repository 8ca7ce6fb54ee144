/*
 * Tests for maximumWithIndex, scalar and in-place logistic sigmoid, and softmax over vectors and
 * along one axis of a multi-array. Accuracy is measured in float ulps against double-precision
 * references computed in the test itself. A KernelChoice guard forces each entry of kFamilies in
 * turn, so every kernel family must match the portable bits or meet the same error bound. Caller
 * errors are checked through matchers on the library error code and, where given, its message.
 */
#include <letterpad/graphics/cpu_dispatch.h>
#include <letterpad/multiarray/vector_math.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "support/library_error.h"
#include "test_arrays.h"

namespace platform = letterpad;

namespace letterpad::multiarray {
namespace {

using letterpad_testing::FailsWith;
using letterpad_testing::FailsWithMessage;
using letterpad_testing::Succeeds;

// Distance in representable floats.
std::int64_t ulps(float a, double reference) {
    // Maps a float to an integer order where adjacent floats differ by 1: non-negative floats keep
    // their bit pattern, negative ones become the negated magnitude, so +0 and -0 both map to 0
    // and -denorm_min (-1) is 2 from denorm_min (1).
    const auto order = [](float f) {
        const auto bits = std::bit_cast<std::int32_t>(f);
        return bits < 0 ? -static_cast<std::int64_t>(bits & 0x7fffffff) : std::int64_t{bits};
    };
    // The reference is first rounded to float, so a correctly rounded result scores 0.
    return std::llabs(order(a) - order(static_cast<float>(reference)));
}

TEST(MaximumWithIndex, ArrayAndViewForms) {
    const std::vector<float> values = {1, 5, 3, 5};
    // 5 occurs at positions 1 and 3; the first occurrence wins.
    EXPECT_EQ(maximumWithIndex(std::span<const float>(values)), std::pair(std::int64_t{1}, 5.0f));
    // A count of 1 restricts the search to the first element.
    EXPECT_EQ(maximumWithIndex(std::span<const float>(values), 1),
              std::pair(std::int64_t{0}, 1.0f));
    const std::vector<double> doubles = {1, 5, 3, 9};
    // Stride 2 visits 1 and 3: the position counts visited elements.
    EXPECT_EQ(maximumWithIndex(doubles.data(), 2, 2), std::pair(std::int64_t{1}, 3.0));
    // A negative stride walks backwards from doubles[3]: 9, 3, 5, 1, so the maximum is the first
    // visited.
    EXPECT_EQ(maximumWithIndex(doubles.data() + 3, 4, -1), std::pair(std::int64_t{0}, 9.0));
    // An empty range yields position 0 and -infinity rather than an error.
    EXPECT_EQ(maximumWithIndex(std::span<const double>(doubles), 0),
              std::pair(std::int64_t{0}, -std::numeric_limits<double>::infinity()));
}

TEST(MaximumWithIndex, CallerErrorsAreErrors) {
    const std::vector<float> values = {1, 2};
    // The span form checks the count against the span's size.
    EXPECT_THAT(maximumWithIndex(std::span<const float>(values), 3),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "count 3 outside an array of 2 elements"));
    EXPECT_THAT(maximumWithIndex(std::span<const float>(values), -1),
                FailsWith(platform::kLibraryErrorInvalidArgument));
    EXPECT_THAT(maximumWithIndex(static_cast<const float*>(nullptr), 2, 1),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "null data with a positive count"));
    // The pointer form also refuses a negative count, even with valid data.
    EXPECT_THAT(maximumWithIndex(values.data(), -1, 1),
                FailsWith(platform::kLibraryErrorInvalidArgument));
}

TEST(MaximumWithIndex, NaNNeverWins) {
    const std::vector<float> values = {NAN, 2, NAN};
    // The leading NaN is skipped, so the 2 at position 1 is reported.
    EXPECT_EQ(maximumWithIndex(std::span<const float>(values)), std::pair(std::int64_t{1}, 2.0f));
}

TEST(LogisticSigmoid, KnownValues) {
    // 0 maps exactly to 0.5 in both precisions; 10 gives 1/(1 + e^-10), about 0.9999546, and -10
    // its complement.
    EXPECT_EQ(logisticSigmoid(0.0f), 0.5f);
    EXPECT_EQ(logisticSigmoid(0.0), 0.5);
    EXPECT_NEAR(logisticSigmoid(10.0f), 0.9999546f, 1e-7);
    EXPECT_NEAR(logisticSigmoid(-10.0), 0.0000454, 1e-7);
}

// Only the first n elements change: the 7 stays untouched, and n = 0 leaves everything as it was.
TEST(LogisticSigmoidInPlace, ReplacesElementsAndLeavesEmptyRangesAlone) {
    std::vector<float> values = {0, 0, 7};
    EXPECT_THAT(logisticSigmoidInPlace(values.data(), 2), Succeeds());
    EXPECT_EQ(values, (std::vector<float>{0.5f, 0.5f, 7}));
    EXPECT_THAT(logisticSigmoidInPlace(values.data(), 0), Succeeds());
    EXPECT_EQ(values, (std::vector<float>{0.5f, 0.5f, 7}));
    std::vector<double> doubles = {0, 10};
    EXPECT_THAT(logisticSigmoidInPlace(doubles.data(), 2), Succeeds());
    EXPECT_EQ(doubles[0], 0.5);
    EXPECT_NEAR(doubles[1], 0.9999546, 1e-7);
}

TEST(LogisticSigmoidInPlace, CallerErrorsAreErrorsAndChangeNothing) {
    std::vector<float> values = {0, 0};
    std::vector<double> doubles = {0, 0};
    // `null` passes nullptr in place of the vector's data; each case runs for both float and
    // double.
    struct Case {
        const char* name;
        std::int64_t n;
        bool null;
        const char* message;
    } cases[] = {
        {"NegativeCount", -4, false, "count must not be negative"},
        {"CountBeyondTheVectorRoutines", std::int64_t{1} << 31, false,
         "count must be below 2147483648"},
        {"NullData", 2, true, "null data with a positive count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 2^31 case shows the count limit sits just below 2^31, even though the vectors hold
        // two elements.
        EXPECT_THAT(logisticSigmoidInPlace(c.null ? nullptr : values.data(), c.n),
                    FailsWithMessage(platform::kLibraryErrorInvalidArgument, c.message));
        EXPECT_THAT(logisticSigmoidInPlace(c.null ? nullptr : doubles.data(), c.n),
                    FailsWithMessage(platform::kLibraryErrorInvalidArgument, c.message));
    }
    // A refused call must write nothing, so both vectors still hold zeros after every case.
    EXPECT_EQ(values, (std::vector<float>{0, 0}));
    EXPECT_EQ(doubles, (std::vector<double>{0, 0}));
}

TEST(LogisticSigmoidInPlace, WithinTwoUlpOfDoublePrecision) {
    std::vector<float> values;
    // About 14,800 points from -87 to 87, checked against a double-precision sigmoid.
    for (float x = -87.0f; x <= 87.0f; x += 0.01173f) {
        values.push_back(x);
    }
    auto results = values;
    ASSERT_THAT(logisticSigmoidInPlace(results.data(), static_cast<std::int64_t>(results.size())),
                Succeeds());
    std::int64_t worst = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double reference = 1.0 / (1.0 + std::exp(-static_cast<double>(values[i])));
        worst = std::max(worst, ulps(results[i], reference));
    }
    EXPECT_LE(worst, 2);
}

TEST(Softmax, KnownValuesAndUnchangedInput) {
    const std::vector<float> x = {1, 2, 3};
    auto y = softmax(x);
    ASSERT_TRUE(y.has_value());
    EXPECT_NEAR((*y)[0], 0.09003f, 1e-5);
    EXPECT_NEAR((*y)[1], 0.24473f, 1e-5);
    EXPECT_NEAR((*y)[2], 0.66524f, 1e-5);
    EXPECT_EQ(x, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(softmax(std::vector<float>{1000, 1000}), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(softmax(std::vector<float>{}), std::vector<float>{});
}

// The kernel families a test runs under, for the life of a KernelChoice: all
// this processor has (AVX-512 where offered), those of a processor without
// AVX-512, and the portable ones.
struct Family {
    // `portable` goes to ScopedKernelChoice and `widest` to ScopedKernelCap through KernelChoice.
    bool portable;
    platform::cpu::Extension widest;
    const char* name;
};
constexpr Family kFamilies[] = {
    {false, platform::cpu::Extension::avx512f, " (widest kernels)"},
    {false, platform::cpu::Extension::avx2, " (up to AVX2)"},
    {true, platform::cpu::Extension::avx512f, " (portable)"},
};

// Holds both guards for its own lifetime; members are built in declaration order, choice_ before
// cap_, and torn down in reverse.
class KernelChoice {
  public:
    explicit KernelChoice(const Family& f) : choice_(f.portable), cap_(f.widest) {}

  private:
    platform::cpu::ScopedKernelChoice choice_;
    platform::cpu::ScopedKernelCap cap_;
};

// Every family gives the portable kernels' bits, over the whole float range
// (lengths past the vector widths, with tails), NaN and infinities included.
TEST(LogisticSigmoidInPlace, EveryKernelFamilyGivesThePortableBits) {
    std::vector<float> values;
    // About 32,800 points from -120 to 120, past both ends where the result saturates.
    for (float x = -120.0f; x <= 120.0f; x += 0.00731f) {
        values.push_back(x);
    }
    // The special values are appended last, so only the full-length run reaches them; the shorter
    // prefixes test tails.
    for (const float v : {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e-30f, -1e-30f, 88.7f, -88.7f,
                          -87.33655f, std::numeric_limits<float>::denorm_min()}) {
        values.push_back(v);
    }
    std::vector<float> portable = values;
    {
        const platform::cpu::ScopedKernelChoice choice(true);
        ASSERT_THAT(
            logisticSigmoidInPlace(portable.data(), static_cast<std::int64_t>(portable.size())),
            Succeeds());
    }
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.name);
        const KernelChoice choice(family);
        for (const std::size_t n :
             {values.size(), std::size_t{1}, std::size_t{15}, std::size_t{17}, std::size_t{33}}) {
            // Each length takes a prefix of `values`; 1, 15, 17 and 33 fall just under or over
            // multiples of a vector width.
            std::vector<float> results(values.begin(), values.begin() + static_cast<long>(n));
            ASSERT_THAT(logisticSigmoidInPlace(results.data(), static_cast<std::int64_t>(n)),
                        Succeeds());
            for (std::size_t i = 0; i < n; ++i) {
                // Bit patterns are compared so that NaN matches NaN and -0 is told apart from +0,
                // which == would not do.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(results[i]),
                          std::bit_cast<std::uint32_t>(portable[i]))
                    << "sigmoid(" << values[i] << ")";
            }
        }
    }
}

// The largest distance of softmax(x) from a double-precision softmax, in
// floats (subnormal results included), and the sum of the results.
std::pair<std::int64_t, double> softmaxError(const std::vector<float>& x) {
    const auto y = softmax(x).value();
    // Reference: subtract the largest input in double, exponentiate, divide by the double sum; m
    // starts at -infinity so any finite input replaces it.
    double m = -INFINITY;
    for (auto v : x)
        m = std::max(m, static_cast<double>(v));
    double sum = 0;
    for (auto v : x)
        sum += std::exp(static_cast<double>(v) - m);
    std::int64_t worst = 0;
    double total = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // `total` sums the float results in double, for the caller's check that they add to 1.
        worst = std::max(worst, ulps(y[i], std::exp(static_cast<double>(x[i]) - m) / sum));
        total += y[i];
    }
    return {worst, total};
}

TEST(Softmax, WithinTwoUlpOfDoublePrecisionAndSumsToOne) {
    struct Case {
        const char* name;
        std::size_t n;
        double mean;
        double spread;
    };
    // Lengths around the 2048-element chunks; spreads past the point (about
    // 104) where exponentials leave the float range, into subnormal results;
    // a large mean, where x - max is not exact in floats.
    const Case cases[] = {{"few wide", 7, 0, 30},
                          {"many narrow", 100000, 0, 1},
                          {"many wide", 4099, 0, 20},
                          {"one chunk", 2048, 0, 4},
                          {"chunk and a bit", 2057, 0, 4},
                          {"into subnormals", 30000, 0, 40},
                          {"far below", 6000, 0, 300},
                          {"large mean", 5000, 3e5, 8},
                          {"one", 1, 0, 1},
                          {"under a vector", 15, 0, 3},
                          {"a vector and one", 17, 0, 3},
                          {"two vectors less one", 31, 0, 3},
                          {"two vectors and one", 33, 0, 30}};
    for (const Family& family : kFamilies) {
        // One guard per family, kept alive across all cases of that family.
        const KernelChoice choice(family);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + family.name);
            // A fixed seed gives each case the same inputs under every family, so the families are
            // compared on the same data.
            std::mt19937 random(3);
            std::normal_distribution<double> value(c.mean, c.spread);
            std::vector<float> x(c.n);
            for (auto& v : x)
                v = static_cast<float>(value(random));
            const auto [worst, total] = softmaxError(x);
            EXPECT_LE(worst, 2);
            EXPECT_NEAR(total, 1.0, 1e-5);
        }
    }
}

TEST(Softmax, ChunksFarBelowTheMaximum) {
    // Whole chunks of -infinity, or far below the maximum, next to a chunk
    // that holds it: their results are 0 or tiny, the others unaffected.
    for (const Family& family : kFamilies) {
        const KernelChoice choice(family);
        SCOPED_TRACE(family.name);
        // 6149 elements: chunk 0 (0 to 2047) stays -infinity, chunk 1 holds -90 to -96, and chunk
        // 2 plus 5 more holds 0 to 4.
        std::vector<float> x(3 * 2048 + 5, -INFINITY);
        for (std::size_t i = 2048; i < 2 * 2048; ++i)
            x[i] = -90.0f - static_cast<float>(i % 7);
        for (std::size_t i = 2 * 2048; i < x.size(); ++i)
            x[i] = static_cast<float>(i % 5);
        const auto [worst, total] = softmaxError(x);
        EXPECT_LE(worst, 2);
        EXPECT_NEAR(total, 1.0, 1e-5);
        // Index 7 is -infinity in the first chunk, so its result must be exactly 0.
        EXPECT_EQ(softmax(x).value()[7], 0.0f);
    }
}

TEST(Softmax, NaNOrInfiniteMaximumMakesEveryResultNaN) {
    struct Case {
        const char* name;
        std::vector<float> x;
    };
    // The NaN at 4500 lies in the third 2048-element chunk (4096 to 6143), after two clean chunks.
    std::vector<float> lateNaN(5000, 1.0f);
    lateNaN[4500] = NAN;
    // +infinity as the maximum gives infinity minus infinity, and an all -infinity input gives
    // -infinity minus -infinity; both are NaN, which spreads to every result.
    const Case cases[] = {{"NaN", {1, NAN, 2}},
                          {"NaN in a later chunk", lateNaN},
                          {"+infinity", {1, INFINITY, 2}},
                          {"all -infinity", {-INFINITY, -INFINITY}},
                          {"all NaN", {NAN, NAN, NAN}}};
    for (const Family& family : kFamilies) {
        const KernelChoice choice(family);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + family.name);
            const auto y = softmax(c.x).value();
            ASSERT_EQ(y.size(), c.x.size());
            EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return std::isnan(v); }));
        }
    }
}

TEST(Softmax, DoublesKnownValuesAndEdges) {
    const std::vector<double> x = {1, 2, 3};
    const auto y = softmax(x).value();
    ASSERT_EQ(y.size(), 3u);
    EXPECT_NEAR(y[0], 0.0900305731703805, 1e-15);
    EXPECT_NEAR(y[1], 0.2447284710547976, 1e-15);
    EXPECT_NEAR(y[2], 0.6652409557748219, 1e-15);
    // {1000, 1000} would overflow without subtracting the maximum; {-infinity, 0} shows -infinity
    // gives an exact 0.
    EXPECT_EQ(softmax(std::vector<double>{1000, 1000}), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(softmax(std::vector<double>{-INFINITY, 0}), (std::vector<double>{0, 1}));
    EXPECT_EQ(softmax(std::vector<double>{}), std::vector<double>{});
    const auto withNaN = softmax(std::vector<double>{1, NAN}).value();
    EXPECT_TRUE(std::isnan(withNaN[0]) && std::isnan(withNaN[1]));
}

TEST(Softmax, NegativeInfinityGivesZero) {
    for (const Family& family : kFamilies) {
        const KernelChoice choice(family);
        // Equal finite entries share the mass evenly; the -infinity entries get exactly 0.
        EXPECT_EQ(softmax(std::vector<float>{-INFINITY, 0, -INFINITY, 0}),
                  (std::vector<float>{0, 0.5f, 0, 0.5f}));
    }
}

std::vector<double> doublesOf(const platform::MLMultiArrayRef& array) {
    // Reads count() doubles straight from the base pointer, so the array must be dense and of
    // double type.
    const auto* d = static_cast<const double*>(array->dataPointer());
    return std::vector<double>(d, d + array->count());
}

TEST(SoftmaxAlongAxis, EachLineAlongTheAxisSumsToOne) {
    // 2 x 3: along axis 1 each row is a softmax, along axis 0 each column.
    auto array = testing::makeArray<double>({2, 3}, platform::MLMultiArrayDataTypeDouble,
                                            {1, 2, 3, 1000, 1000, 1000});
    // Row-major 2 x 3: axis 1 normalizes each row {1, 2, 3} and {1000, 1000, 1000}, the second
    // giving 1/3 each.
    const auto rows = softmax(*array, 1).value();
    const auto r = doublesOf(rows);
    EXPECT_NEAR(r[0], 0.0900305731703805, 1e-15);
    EXPECT_NEAR(r[2], 0.6652409557748219, 1e-15);
    EXPECT_NEAR(r[3], 1.0 / 3, 1e-15);
    // Axis -1 counts from the last axis, so it equals axis 1 in both shape and values.
    EXPECT_EQ(softmax(*array, -1).value()->shape(), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(doublesOf(softmax(*array, -1).value()), r);
    // Axis 0 pairs column entries (1, 1000), (2, 1000) and (3, 1000).
    const auto columns = doublesOf(softmax(*array, 0).value());
    EXPECT_EQ(columns[0], 0.0);  // e^(1 - 1000) / (1 + that) rounds to 0
    EXPECT_EQ(columns[3], 1.0);
    // The input array keeps its values; softmax writes a new array.
    EXPECT_EQ(doublesOf(array), (std::vector<double>{1, 2, 3, 1000, 1000, 1000}));
}

TEST(SoftmaxAlongAxis, ChannelAxisOfAStridedFloatArray) {
    // [1, 2, 1, 2] read through a view whose channel stride is 4 over 8 floats.
    std::vector<float> storage = {0, 9, 1, 9, 0, 9, 3, 9};
    // Element [0, c, 0, w] sits at offset 4c + 2w, giving channel 0 = {0, 1} and channel 1 = {0,
    // 3}; the 9s at odd offsets are never read.
    auto view = platform::MLMultiArray::createWithDataPointer(
                    storage.data(), storage.size() * sizeof(float), {1, 2, 1, 2},
                    platform::MLMultiArrayDataTypeFloat32, {8, 4, 2, 2})
                    .value();
    const auto result = softmax(*view, 1).value();
    ASSERT_EQ(result->dataType(), platform::MLMultiArrayDataTypeFloat32);
    // The result is read densely as y[2c + w].
    const auto* y = static_cast<const float*>(result->dataPointer());
    // Pixel 0: channels 0 and 0; pixel 1: channels 1 and 3.
    EXPECT_EQ(y[0], 0.5f);
    EXPECT_EQ(y[2], 0.5f);
    // Pixel 1 has channels 1 and 3: e^1 / (e^1 + e^3) = 1 / (1 + e^2).
    EXPECT_FLOAT_EQ(y[1], static_cast<float>(1 / (1 + std::exp(2.0))));
    EXPECT_FLOAT_EQ(y[3], static_cast<float>(1 / (1 + std::exp(-2.0))));
}

TEST(SoftmaxAlongAxis, RefusesBadAxesAndTypes) {
    auto array =
        platform::MLMultiArray::create({2, 3}, platform::MLMultiArrayDataTypeDouble).value();
    // For 2 axes the accepted range is -2 to 1, so 2 and -3 both fall outside it.
    EXPECT_THAT(softmax(*array, 2), FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                                     "axis 2 outside an array of 2 axes"));
    EXPECT_THAT(softmax(*array, -3), FailsWith(platform::kLibraryErrorInvalidArgument));
    auto ints = platform::MLMultiArray::create({2, 3}, platform::MLMultiArrayDataTypeInt32).value();
    // Integer arrays are refused with kLibraryErrorUnsupported rather than converted.
    EXPECT_THAT(softmax(*ints, 0), FailsWith(platform::kLibraryErrorUnsupported));
    EXPECT_THAT(logisticSigmoid(*ints), FailsWith(platform::kLibraryErrorUnsupported));
}

TEST(LogisticSigmoidOfArray, EveryElementInANewArray) {
    auto array =
        testing::makeArray<float>({2, 2}, platform::MLMultiArrayDataTypeFloat32, {0, 10, -10, 0});
    const auto result = logisticSigmoid(*array).value();
    const auto* y = static_cast<const float*>(result->dataPointer());
    EXPECT_EQ(y[0], 0.5f);
    // Array results must equal the scalar function exactly, not just closely.
    EXPECT_EQ(y[1], logisticSigmoid(10.0f));
    EXPECT_EQ(y[2], logisticSigmoid(-10.0f));
    // The source array is left as it was; the results go to a new array.
    EXPECT_EQ(static_cast<const float*>(array->dataPointer())[1], 10.0f);
    auto doubles =
        testing::makeArray<double>({3}, platform::MLMultiArrayDataTypeDouble, {0, 1, -1});
    const auto d = doublesOf(logisticSigmoid(*doubles).value());
    EXPECT_EQ(d[0], 0.5);
    // 1 / (1 + e^-1), computed in double precision.
    EXPECT_NEAR(d[1], 0.7310585786300049, 1e-15);
}

}  // namespace
}  // namespace letterpad::multiarray
