/*
 * Checks the element-type traits at compile time and at run time. It covers which C++ types are
 * accepted as array elements, the data-type code each one reports, how byteValue truncates and
 * saturates onto 0..255, how the 32-bit integer arithmetic saturates instead of overflowing, and
 * the order in which clamp tests its two bounds.
 */
#include <letterpad/multiarray/multi_array_type.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace letterpad::multiarray {
namespace {

static_assert(MultiArrayType<double> && MultiArrayType<float> && MultiArrayType<std::int32_t>);
static_assert(!MultiArrayType<std::int64_t> && !MultiArrayType<std::uint8_t>);

TEST(MultiArrayType, ElementDataTypeCodes) {
    EXPECT_EQ(elementDataType<double>(), 65600);
    EXPECT_EQ(elementDataType<float>(), 65568);
    EXPECT_EQ(elementDataType<std::int32_t>(), 131104);
}

TEST(MultiArrayType, ByteValueTruncatesAndSaturates) {
    struct Case {
        const char* name;
        double value;
        std::uint8_t byte;
    };
    // Fractions truncate toward zero, so 255.99 gives 255 and -0.9 gives 0. Values outside 0..255
    // saturate, and NaN gives 0. Each case runs once as a double and once as a float.
    const Case cases[] = {
        {"255", 255.0, 255},       {"255.99", 255.99, 255}, {"zero", 0.0, 0},
        {"0.3", 0.3, 0},           {"-0.9", -0.9, 0},       {"127.5", 127.5, 127},
        {"above range", 1e9, 255}, {"below range", -7, 0},  {"NaN", std::nan(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(byteValue(c.value), c.byte);
        EXPECT_EQ(byteValue(static_cast<float>(c.value)), c.byte);
    }
    EXPECT_EQ(byteValue(std::int32_t{255}), 255);
    EXPECT_EQ(byteValue(std::int32_t{-3}), 0);
    EXPECT_EQ(byteValue(std::int32_t{300}), 255);
}

TEST(MultiArrayType, IntegerArithmeticTruncatesAndNeverOverflows) {
    using I = MultiArrayTraits<std::int32_t>;
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(I::divide(7, 2), 3);
    EXPECT_EQ(I::divide(-7, 2), -3);
    EXPECT_EQ(I::divide(5, 0), 0);
    // The one quotient that does not fit saturates to the maximum, and a zero divisor gives 0
    // instead of trapping.
    EXPECT_EQ(I::divide(kMin, -1), kMax);
    EXPECT_EQ(I::add(kMax, 1), kMax);
    EXPECT_EQ(I::subtract(kMin, 1), kMin);
    // 2^20 times 2^20 is 2^40, which is past the 32-bit range, so the product saturates to the
    // maximum.
    EXPECT_EQ(I::multiply(1 << 20, 1 << 20), kMax);
    EXPECT_EQ(I::fromInt64(std::int64_t{1} << 40), kMax);
}

TEST(Clamp, TestsTheLowerBoundFirstAndPassesNaN) {
    EXPECT_EQ(clamp(-1.0, 0.0, 255.0), 0.0);
    EXPECT_EQ(clamp(300.0, 0.0, 255.0), 255.0);
    EXPECT_EQ(clamp(3.0, 0.0, 255.0), 3.0);
    // With crossed bounds the lower one wins for values below it.
    EXPECT_EQ(clamp(5, 10, 0), 10);
    // NaN fails both comparisons, so it comes back unchanged.
    EXPECT_TRUE(std::isnan(clamp(std::nanf(""), 0.0f, 255.0f)));
}

}  // namespace
}  // namespace letterpad::multiarray
