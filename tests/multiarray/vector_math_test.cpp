#include "multiarray/vector_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace multiarray {
namespace {

// Distance in representable floats.
std::int64_t ulps(float a, double reference) {
    const auto order = [](float f) {
        const auto bits = std::bit_cast<std::int32_t>(f);
        return bits < 0 ? -static_cast<std::int64_t>(bits & 0x7fffffff) : std::int64_t{bits};
    };
    return std::llabs(order(a) - order(static_cast<float>(reference)));
}

TEST(MaximumWithIndex, ArrayAndViewForms) {
    const std::vector<float> values = {1, 5, 3, 5};
    EXPECT_EQ(maximumWithIndex(std::span<const float>(values)), std::pair(std::int64_t{1}, 5.0f));
    EXPECT_EQ(maximumWithIndex(std::span<const float>(values), 1),
              std::pair(std::int64_t{0}, 1.0f));
    const std::vector<double> doubles = {1, 5, 3, 9};
    // Stride 2 visits 1 and 3: the position counts visited elements.
    EXPECT_EQ(maximumWithIndex(doubles.data(), 2, 2), std::pair(std::int64_t{1}, 3.0));
    EXPECT_EQ(maximumWithIndex(doubles.data() + 3, 4, -1), std::pair(std::int64_t{0}, 9.0));
    EXPECT_EQ(maximumWithIndex(std::span<const double>(doubles), 0),
              std::pair(std::int64_t{0}, -std::numeric_limits<double>::infinity()));
}

TEST(MaximumWithIndex, CallerErrorsGiveNoResult) {
    const std::vector<float> values = {1, 2};
    EXPECT_EQ(maximumWithIndex(std::span<const float>(values), 3), std::nullopt);
    EXPECT_EQ(maximumWithIndex(std::span<const float>(values), -1), std::nullopt);
    EXPECT_EQ(maximumWithIndex(static_cast<const float*>(nullptr), 2, 1), std::nullopt);
}

TEST(MaximumWithIndex, NaNNeverWins) {
    const std::vector<float> values = {NAN, 2, NAN};
    EXPECT_EQ(maximumWithIndex(std::span<const float>(values)), std::pair(std::int64_t{1}, 2.0f));
}

TEST(LogisticSigmoid, KnownValues) {
    EXPECT_EQ(logisticSigmoid(0.0f), 0.5f);
    EXPECT_EQ(logisticSigmoid(0.0), 0.5);
    EXPECT_NEAR(logisticSigmoid(10.0f), 0.9999546f, 1e-7);
    EXPECT_NEAR(logisticSigmoid(-10.0), 0.0000454, 1e-7);
}

TEST(LogisticSigmoidInPlace, ReplacesElementsAndLeavesEmptyRangesAlone) {
    std::vector<float> values = {0, 0, 7};
    logisticSigmoidInPlace(values.data(), 2);
    EXPECT_EQ(values, (std::vector<float>{0.5f, 0.5f, 7}));
    logisticSigmoidInPlace(values.data(), 0);
    logisticSigmoidInPlace(values.data(), -4);
    EXPECT_EQ(values, (std::vector<float>{0.5f, 0.5f, 7}));
    std::vector<double> doubles = {0, 10};
    logisticSigmoidInPlace(doubles.data(), 2);
    EXPECT_EQ(doubles[0], 0.5);
    EXPECT_NEAR(doubles[1], 0.9999546, 1e-7);
}

TEST(LogisticSigmoidInPlace, WithinTwoUlpOfDoublePrecision) {
    std::vector<float> values;
    for (float x = -87.0f; x <= 87.0f; x += 0.01173f) {
        values.push_back(x);
    }
    auto results = values;
    logisticSigmoidInPlace(results.data(), static_cast<std::int64_t>(results.size()));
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

TEST(Softmax, WithinTwoUlpOfDoublePrecisionAndSumsToOne) {
    struct Case {
        const char* name;
        std::size_t n;
        double spread;
    };
    const Case cases[] = {{"few wide", 7, 30}, {"many narrow", 100000, 1}, {"many wide", 4099, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(3);
        std::normal_distribution<float> value(0, static_cast<float>(c.spread));
        std::vector<float> x(c.n);
        for (auto& v : x)
            v = value(random);
        auto y = softmax(x).value();
        double m = -INFINITY;
        for (auto v : x)
            m = std::max(m, static_cast<double>(v));
        double sum = 0;
        for (auto v : x)
            sum += std::exp(static_cast<double>(v) - m);
        std::int64_t worst = 0;
        double total = 0;
        for (std::size_t i = 0; i < c.n; ++i) {
            const double reference = std::exp(static_cast<double>(x[i]) - m) / sum;
            if (reference >= std::numeric_limits<float>::min()) {
                worst = std::max(worst, ulps(y[i], reference));
            }
            total += y[i];
        }
        EXPECT_LE(worst, 2);
        EXPECT_NEAR(total, 1.0, 1e-5);
    }
}

}  // namespace
}  // namespace multiarray
