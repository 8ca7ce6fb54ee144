/*
 * Checks the vDSP-style vector routines, vector_exp's exp and the vImage planar-to-BGRX conversion
 * against worked inputs. Strides count elements, and a negative stride walks backwards from the
 * pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <letterpad/graphics/vdsp.h>
#include <letterpad/graphics/vector_exp.h>
#include <letterpad/graphics/vimage.h>

namespace letterpad {
namespace {

TEST(VDSP, MaxviReportsTheFirstLargestInElementSteps) {
    const std::vector<float> a = {3, 9, 1, 9, 9};
    const auto contiguous = vDSP_maxvi(a.data(), 1, a.size());
    EXPECT_EQ(contiguous.value, 9.0f);
    EXPECT_EQ(contiguous.index, 1u);
    // Stride 2 visits 3, 1, 9: the position is 2 (elements), not 4 (memory).
    const auto strided = vDSP_maxvi(a.data(), 2, 3);
    EXPECT_EQ(strided.index, 2u);
    // An empty vector gives −infinity at index 0, so a null pointer with a count of 0 is allowed.
    const auto empty = vDSP_maxviD(nullptr, 1, 0);
    EXPECT_EQ(empty.value, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(empty.index, 0u);
}

TEST(VDSP, ElementwiseRoutinesHonourStrides) {
    const std::vector<float> a = {1, 2, 3, 4};
    std::vector<float> c(4, 0);
    // Stride 2 reads a[0] and a[2]. With a count of 2, only c[0] and c[1] are written, giving -1
    // and -3.
    vDSP_vneg(a.data(), 2, c.data(), 1, 2);
    EXPECT_EQ(c, (std::vector<float>{-1, -3, 0, 0}));
    vDSP_vsadd(a.data(), 1, 0.5f, c.data(), 1, 4);
    EXPECT_EQ(c, (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f}));
    vDSP_vsdiv(a.data(), 1, 2.0f, c.data(), 1, 4);
    EXPECT_EQ(c, (std::vector<float>{0.5f, 1, 1.5f, 2}));
    EXPECT_EQ(vDSP_sve(a.data(), 1, 4), 10.0f);
    // Stride 3 with count 2 sums a[0] + a[3] = 1 + 4 = 5.
    EXPECT_EQ(vDSP_sve(a.data(), 3, 2), 5.0f);
    // Stride -1 from a + 2 reads 3, 2, 1.
    EXPECT_EQ(vDSP_maxv(a.data() + 2, -1, 3), 3.0f);
}

TEST(VectorExp, SpecialValuesAndAccuracy) {
    EXPECT_EQ(vector_exp::exp(0.0f), 1.0f);
    EXPECT_EQ(vector_exp::exp(100.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(vector_exp::exp(-200.0f), 0.0f);
    EXPECT_TRUE(std::isnan(vector_exp::exp(std::nanf(""))));
    // Subnormal results stay close to the true value.
    EXPECT_NEAR(vector_exp::exp(-100.0f) / static_cast<float>(std::exp(-100.0)), 1.0f, 1e-3f);
    // exp(-100) is subnormal in float. exp keeps it, while expNormal gives 0 there.
    EXPECT_EQ(vector_exp::expNormal(-100.0f), 0.0f);
    float worst = 0;
    // From -87 to 88, the error is measured in units of the float spacing just above the double
    // reference. It must stay within 1.5.
    for (float x = -87.0f; x < 88.0f; x += 0.0137f) {
        const double reference = std::exp(static_cast<double>(x));
        const float ulp =
            std::nextafter(static_cast<float>(reference), INFINITY) - static_cast<float>(reference);
        worst = std::max(worst, static_cast<float>(std::abs(vector_exp::exp(x) - reference) / ulp));
    }
    EXPECT_LE(worst, 1.5f);
}

TEST(VImage, PlanarFloatsToFourBytePixels) {
    std::vector<float> b = {0.0f, 1.0f}, g = {0.5f, -2.0f}, r = {NAN, 0.25f};
    std::vector<std::uint8_t> out(8, 0);
    const vImage_Buffer pb{b.data(), 1, 2, 8}, pg{g.data(), 1, 2, 8}, pr{r.data(), 1, 2, 8};
    const vImage_Buffer dest{out.data(), 1, 2, 8};
    // Samples map from [0, 1] to 0..255: 0.5 gives 128, 0.25 gives 64, -2 clamps to 0 and NaN
    // gives 0. Every fourth byte is the 7 passed in.
    const float maxs[3] = {1, 1, 1}, mins[3] = {0, 0, 0};
    ASSERT_EQ(vImageConvert_PlanarFToBGRX8888(pb, pg, pr, 7, dest, maxs, mins, 0), kvImageNoError);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 128, 0, 7, 255, 0, 64, 7}));
    // A destination 3 pixels wide against sources of 2 is a size mismatch. Row bytes of 4 cannot
    // hold two 4-byte pixels, which is an invalid parameter.
    const vImage_Buffer wide{out.data(), 1, 3, 12};
    EXPECT_EQ(vImageConvert_PlanarFToBGRX8888(pb, pg, pr, 7, wide, maxs, mins, 0),
              kvImageBufferSizeMismatch);
    const vImage_Buffer narrow{out.data(), 1, 2, 4};
    EXPECT_EQ(vImageConvert_PlanarFToBGRX8888(pb, pg, pr, 7, narrow, maxs, mins, 0),
              kvImageInvalidParameter);
}

}  // namespace
}  // namespace letterpad
