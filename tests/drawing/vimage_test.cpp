/*
 * Tests the ARGB8888 scale and quarter-turn rotate functions against slow references built here: a
 * direct Lanczos-3 double sum for scaling, allowed to differ by one per byte, and plain index
 * mapping for rotation. Each parameterised test runs once per kernel family; the fixture's SetUp
 * skips a non-portable family when kernelsMayUse refuses its widest extension, then holds a scoped
 * kernel choice and cap that TearDown drops before restoring the default streaming threshold.
 * Tests set that threshold to 0 or SIZE_MAX to force the streamed or the cached path, fill
 * destinations with known or seeded bytes so stray writes show, and compare parallel forms byte
 * for byte with single-thread results.
 */
#include <letterpad/drawing/vimage.h>
#include <letterpad/graphics/cpu_dispatch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace platform = letterpad;

namespace {

using platform::vImage_Buffer;

// Owns a packed ARGB buffer whose rows are rowBytes apart: w * 4 pixel bytes followed by padding
// bytes.
struct Image {
    std::size_t width, height, rowBytes;
    std::vector<std::uint8_t> bytes;

    Image(std::size_t w, std::size_t h, std::size_t padding = 0, std::uint32_t seed = 1)
        : width(w), height(h), rowBytes(w * 4 + padding), bytes(rowBytes * h) {
        // Every byte, padding included, comes from a generator seeded with seed, so equal sizes
        // and seeds give equal buffers, and two Images built alike hold the same padding for
        // whole-buffer comparisons.
        std::mt19937 rng(seed);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(rng());
        }
    }
    // The initialiser order is data, height, width, rowBytes; the buffer points into bytes, so the
    // Image must outlive it and must not be resized meanwhile.
    vImage_Buffer region() { return {bytes.data(), height, width, rowBytes}; }
    // Channel c of pixel (x, y) in memory order, with no bounds check.
    std::uint8_t at(std::size_t x, std::size_t y, int c) const {
        return bytes[y * rowBytes + x * 4 + static_cast<std::size_t>(c)];
    }
};

// Direct Lanczos-3: for each output pixel the double sum over its 2-D window,
// taps outside the source taken from the nearest edge pixel.
double lanczos3(double x) {
    // The formula below is 0/0 at zero, where the kernel's limit is 1.
    if (x == 0)
        return 1;
    // The kernel has support |x| < 3 and is zero outside it.
    if (std::fabs(x) >= 3)
        return 0;
    const double px = M_PI * x;
    // Equal to sinc(x) * sinc(x / 3) with sinc(t) = sin(pi t) / (pi t).
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Returns (source index, weight) pairs for output index i along one axis, weights normalised to
// sum to 1; callers combine one list per axis.
std::vector<std::pair<long, double>> taps(std::size_t src, std::size_t dst, std::size_t i) {
    std::vector<std::pair<long, double>> out;
    // At equal sizes a single weight of 1 on the same index, so an identity scale must copy
    // exactly.
    if (src == dst) {
        out.emplace_back(static_cast<long>(i), 1.0);
        return out;
    }
    // When shrinking, scale > 1 and fs widens the kernel to cover the source pixels each output
    // pixel spans; when enlarging fs stays 1. For src 16, dst 8: scale 2, fs 2, and output 0
    // centres at source coordinate 1.0.
    const double scale = double(src) / double(dst);
    const double fs = std::max(1.0, scale);
    const double center = (i + 0.5) * scale;
    double sum = 0;
    // One index beyond each end of the window; zero weights are dropped below. For the 16 to 8
    // example with i 0 the loop runs j from -6 to 8.
    for (long j = long(std::floor(center - 3 * fs)) - 1; j <= long(std::ceil(center + 3 * fs)) + 1;
         ++j) {
        const double w = lanczos3((j + 0.5 - center) / fs);
        if (w != 0) {
            // Taps past an edge are clamped onto the edge pixel, so the same index can appear
            // several times in the list.
            out.emplace_back(std::clamp<long>(j, 0, long(src) - 1), w);
            sum += w;
        }
    }
    // Normalising makes the weights sum to 1, which is what keeps a flat image flat.
    for (auto& t : out)
        t.second /= sum;
    return out;
}

// Produces a packed image, rows dw * 4 bytes with no padding, so it lines up index for index only
// with a destination built with padding 0.
std::vector<std::uint8_t> referenceScale(const Image& src, std::size_t dw, std::size_t dh) {
    std::vector<std::uint8_t> out(dw * dh * 4);
    for (std::size_t y = 0; y < dh; ++y) {
        // The row taps depend only on y, so they are built once per output row; the column taps
        // are rebuilt for each x.
        const auto ty = taps(src.height, dh, y);
        for (std::size_t x = 0; x < dw; ++x) {
            const auto tx = taps(src.width, dw, x);
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (auto [sy, wy] : ty)
                    for (auto [sx, wx] : tx)
                        v += wy * wx * src.at(sx, sy, c);
                // The negative lobes can push sums below 0 or above 255, hence the clamp after
                // rounding to the nearest integer.
                out[(y * dw + x) * 4 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
            }
        }
    }
    return out;
}

// The kernel families a test runs under: the portable kernels, the AVX2 ones
// (wider extensions capped off), and the AVX-512 ones.
enum class Family { portable, avx2, avx512 };

// Gives each instantiation its test name suffix from the parameter.
std::string familyName(const ::testing::TestParamInfo<Family>& info) {
    switch (info.param) {
        case Family::portable:
            return "Portable";
        case Family::avx2:
            return "Avx2";
        default:
            return "Avx512";
    }
}

// The parameter values every KernelFamilyTest suite is instantiated with.
const auto kFamilies = ::testing::Values(Family::portable, Family::avx2, Family::avx512);

// Fixture that runs a test under one kernel family; it holds process-wide kernel selection for the
// test's lifetime.
class KernelFamilyTest : public ::testing::TestWithParam<Family> {
  protected:
    void SetUp() override {
        using platform::cpu::Extension;
        const Family family = GetParam();
        // The portable family also gets the avx512f cap; only avx2 caps at avx2.
        const Extension widest = family == Family::avx2 ? Extension::avx2 : Extension::avx512f;
        // GTEST_SKIP in SetUp ends the test as skipped, before any choice or cap is held.
        if (family != Family::portable && !platform::cpu::kernelsMayUse(widest)) {
            GTEST_SKIP() << "no such kernels on this processor, or the portable ones are forced";
        }
        // The choice is built with true only for the portable family.
        choice_.emplace(family == Family::portable);
        cap_.emplace(widest);
    }
    void TearDown() override {
        // Released in the reverse order of construction; the threshold is restored because tests
        // change it and it outlives the test.
        cap_.reset();
        choice_.reset();
        platform::detail::setStreamingMinBytes(platform::detail::kDefaultStreamingMinBytes);
    }

  private:
    std::optional<platform::cpu::ScopedKernelChoice> choice_;
    std::optional<platform::cpu::ScopedKernelCap> cap_;
};

class KernelFamilies : public KernelFamilyTest {};

// Source width, height and row padding, then destination width and height.
struct ScaleCase {
    const char* name;
    std::size_t sw, sh, padding, dw, dh;
};

// Each case is checked against referenceScale under every family; the long rows and columns put
// hundreds of thousands of output pixels on one axis.
const ScaleCase kScaleCases[] = {
    {"UpOddSizes", 5, 3, 0, 7, 4},
    {"HalfPadded", 16, 16, 12, 8, 8},
    {"MixedAxes", 17, 13, 4, 5, 19},
    {"ThirdWide", 40, 30, 0, 13, 11},
    {"OnePixelUp", 1, 1, 0, 4, 3},
    {"ToOnePixel", 9, 9, 8, 1, 1},
    {"BeyondFixedTaps", 100, 4, 0, 11, 3},
    {"ColumnToRow", 1, 9, 0, 9, 1},
    {"WideUp", 23, 2, 0, 61, 5},
    // Filtered across first, then down the few rows: a narrow, tall output.
    {"NarrowAndTall", 60, 8, 4, 1, 200},
    {"NarrowAndTaller", 90, 6, 0, 3, 400},
    // Longer than the axes whose weights come from direct sines.
    {"LongColumn", 3, 5, 0, 1, 300000},
    {"LongRow", 4, 2, 0, 270000, 1},
};

TEST_P(KernelFamilies, ScaleMatchesDirectLanczosWithinOne) {
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.name);
        Image src(c.sw, c.sh, c.padding, 7);
        // Padding 0 so that dst.bytes is laid out exactly like the packed reference.
        Image dst(c.dw, c.dh, 0, 9);
        vImage_Buffer s = src.region();
        vImage_Buffer d = dst.region();
        ASSERT_EQ(platform::vImageScale_ARGB8888(&s, &d, nullptr, platform::kvImageNoFlags), 0);
        const auto expected = referenceScale(src, c.dw, c.dh);
        // The largest absolute byte difference over all pixels and channels; 1 is allowed for
        // rounding differences.
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            worst = std::max(worst, std::abs(int(expected[i]) - int(dst.bytes[i])));
        }
        EXPECT_LE(worst, 1);
    }
}

TEST_P(KernelFamilies, ScaleAtIdentitySizeCopiesExactly) {
    // Source rows are 72 bytes apart and destination rows 56, so the copy must go row by row; only
    // pixels are compared, not padding.
    Image src(13, 7, 20, 3);
    Image dst(13, 7, 4, 4);
    vImage_Buffer s = src.region();
    vImage_Buffer d = dst.region();
    ASSERT_EQ(platform::vImageScale_ARGB8888(&s, &d, nullptr, 0), 0);
    for (std::size_t y = 0; y < 7; ++y)
        for (std::size_t x = 0; x < 13; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(dst.at(x, y, c), src.at(x, y, c));
}

// With weights summing to 1 every output byte must be exactly 200, overshooting lobes or not.
TEST_P(KernelFamilies, ScaleKeepsAFlatImageFlat) {
    Image src(31, 17);
    std::fill(src.bytes.begin(), src.bytes.end(), 200);
    Image dst(9, 40);
    vImage_Buffer s = src.region();
    vImage_Buffer d = dst.region();
    ASSERT_EQ(platform::vImageScale_ARGB8888(&s, &d, nullptr, 0), 0);
    EXPECT_TRUE(std::all_of(dst.bytes.begin(), dst.bytes.end(), [](auto b) { return b == 200; }));
}

// dst(x, y) for a turn of `turns` quarters counter-clockwise, by index mapping.
std::uint32_t rotatedPixel(const Image& src, int turns, std::size_t x, std::size_t y) {
    // Maps a destination pixel back to its source pixel. With turns 1 on a 4x2 source the
    // destination is 2x4 and (0, 0) reads source (3, 0), the top right pixel. Other turn values
    // fall through to the identity.
    std::size_t sx = x, sy = y;
    switch (turns) {
        case 1:
            sx = src.width - 1 - y, sy = x;
            break;
        case 2:
            sx = src.width - 1 - x, sy = src.height - 1 - y;
            break;
        case 3:
            sx = y, sy = src.height - 1 - x;
            break;
    }
    std::uint32_t v;
    // memcpy reads the four channel bytes as one value regardless of alignment, for comparing
    // whole pixels.
    std::memcpy(&v, &src.bytes[sy * src.rowBytes + sx * 4], 4);
    return v;
}

// Odd turns swap width and height; source and destination have different paddings so row strides
// never match.
TEST_P(KernelFamilies, RotateMatchesIndexMappingForEveryTurn) {
    const std::pair<std::size_t, std::size_t> sizes[] = {{1, 1}, {3, 5}, {8, 8}, {17, 9}, {33, 20}};
    // Unused when the destination is exactly the rotated size, but rotate requires a non-null
    // background.
    const std::uint8_t background[4] = {1, 2, 3, 4};
    for (auto [w, h] : sizes) {
        for (int turns = 0; turns < 4; ++turns) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " turns " +
                         std::to_string(turns));
            Image src(w, h, 8, 11);
            const bool odd = turns & 1;
            Image dst(odd ? h : w, odd ? w : h, 12, 12);
            vImage_Buffer s = src.region();
            vImage_Buffer d = dst.region();
            // turns counts quarter turns, 0 to 3.
            ASSERT_EQ(platform::vImageRotate90_ARGB8888(&s, &d, std::uint8_t(turns), background, 0),
                      0);
            for (std::size_t y = 0; y < dst.height; ++y)
                for (std::size_t x = 0; x < dst.width; ++x) {
                    std::uint32_t got;
                    std::memcpy(&got, &dst.bytes[y * dst.rowBytes + x * 4], 4);
                    ASSERT_EQ(got, rotatedPixel(src, turns, x, y)) << x << "," << y;
                }
        }
    }
}

TEST_P(KernelFamilies, RotateCentresOnAnotherSizeWithBackground) {
    // 4x2 turned once is 2x4; on a 6x3 destination it sits at (2, -1).
    Image src(4, 2);
    Image dst(6, 3);
    const std::uint8_t background[4] = {9, 8, 7, 6};
    std::uint32_t bg;
    std::memcpy(&bg, background, 4);
    vImage_Buffer s = src.region();
    vImage_Buffer d = dst.region();
    ASSERT_EQ(platform::vImageRotate90_ARGB8888(&s, &d, 1, background, 0), 0);
    // The rotated 2x4 image covers columns 2 and 3 of every destination row, its first row falling
    // above the top; columns 0, 1, 4 and 5 must hold the background's four bytes in memory order.
    for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t x = 0; x < 6; ++x) {
            std::uint32_t got;
            std::memcpy(&got, &dst.bytes[y * dst.rowBytes + x * 4], 4);
            const bool covered = x >= 2 && x < 4;
            EXPECT_EQ(got, covered ? rotatedPixel(src, 1, x - 2, y + 1) : bg) << x << "," << y;
        }
}

// The streaming kernels need aligned destination rows and whole blocks; the
// cases put their leading, trailing and bottom remainders on every alignment.
TEST_P(KernelFamilies, RotateStreamingMatchesIndexMappingAndKeepsPadding) {
    // Sizes and offsets chosen per case so that partial lines and blocks fall at the start, end
    // and bottom of the destination.
    struct Case {
        const char* name;
        std::size_t w, h;     // source
        std::size_t offset;   // destination start past a 64-byte boundary
        std::size_t padding;  // destination row bytes beyond its pixels
    };
    const Case cases[] = {
        {"LinesWholeBlocks", 16, 32, 0, 0},
        {"LinesLeadAndAllRemainders", 43, 37, 4, 44},
        {"LinesLeadOfOne", 70, 24, 60, 32},
        {"HalfLinesLead", 50, 40, 8, 0},
        {"QuarterLines", 33, 19, 16, 4},
        {"SeveralStrips", 200, 300, 36, 80},
        {"SeveralStripsQuarterLines", 200, 300, 36, 32},
        {"RowsNotSixteenAligned", 45, 50, 8, 12},
        {"PixelsNotAligned", 36, 32, 2, 0},
        {"RowsOffByTwoBytes", 20, 24, 0, 2},
        // Rows off by two bytes, some starting two bytes past a line.
        {"RowsOffByTwoBytesSeveralStrips", 40, 70, 0, 2},
        {"TooNarrowAfterLead", 9, 16, 12, 0},
        {"ShorterThanABlock", 7, 32, 0, 0},
        {"RowsOfFourKilobytes", 150, 1024, 0, 0},
        {"RowsOfSixteenKilobytes", 40, 4096, 0, 0},
        {"RowsOfEightKilobytesPastALine", 70, 2048, 20, 0},
        {"SourceRowsOfFourKilobytes", 1023, 40, 12, 0},
        {"SeveralBandsOfRows", 2100, 40, 12, 8},
        // Rows of 1080 pixels: every other one starts half way into a line.
        {"RowsOfTenEightyPixels", 48, 1080, 0, 0},
        {"RowsOfTenEightyPixelsPastALine", 48, 1080, 24, 0},
    };
    const std::uint8_t background[4] = {1, 2, 3, 4};
    // Written around the caches, then the same strips into them.
    for (const std::size_t streamingMinBytes : {std::size_t{0}, SIZE_MAX}) {
        // A threshold of 0 sends every rotation down the streaming path and SIZE_MAX sends none.
        platform::detail::setStreamingMinBytes(streamingMinBytes);
        for (const Case& c : cases) {
            for (int turns : {1, 2, 3}) {
                SCOPED_TRACE(std::string(c.name) + " turns " + std::to_string(turns) +
                             (streamingMinBytes == 0 ? " streamed" : " cached"));
                // The destination is c.h pixels wide and c.w rows tall for every turn.
                Image src = turns == 2 ? Image(c.h, c.w, 4, 5) : Image(c.w, c.h, 4, 5);
                // The destination is c.h pixels wide, plus padding bytes per row.
                const std::size_t rowBytes = c.h * 4 + c.padding;
                // 64 spare bytes leave room to move the start to a 64-byte boundary; the 0xA5 fill
                // marks every byte the rotation must not touch.
                std::vector<std::uint8_t> memory(64 + c.offset + rowBytes * c.w, 0xA5);
                // Distance to the next 64-byte boundary; the outer modulo makes an already aligned
                // address give 0, not 64. An address 40 past a boundary gives 24.
                const std::size_t skip =
                    (64 - reinterpret_cast<std::uintptr_t>(memory.data()) % 64) % 64;
                std::uint8_t* start = memory.data() + skip + c.offset;
                vImage_Buffer s = src.region();
                vImage_Buffer d{start, c.w, c.h, rowBytes};
                ASSERT_EQ(
                    platform::vImageRotate90_ARGB8888(&s, &d, std::uint8_t(turns), background, 0),
                    0);
                // Checks every byte of the allocation: bytes before the region, after it, or in
                // row padding must still be 0xA5.
                for (std::size_t i = 0; i < memory.size(); ++i) {
                    const auto* p = memory.data() + i;
                    // A byte is inside when it lies within the c.w rows and within the first c.h *
                    // 4 bytes of its row.
                    const bool inside = p >= start && p < start + rowBytes * c.w &&
                                        std::size_t(p - start) % rowBytes < c.h * 4;
                    if (!inside) {
                        ASSERT_EQ(*p, 0xA5) << "byte " << i << " outside the region";
                        continue;
                    }
                    // The byte offset splits into row, pixel and channel: with rowBytes 192,
                    // offset 200 gives y 1, x 2, channel 0.
                    const std::size_t y = std::size_t(p - start) / rowBytes;
                    const std::size_t x = std::size_t(p - start) % rowBytes / 4;
                    const int channel = int(std::size_t(p - start) % rowBytes % 4);
                    const std::uint32_t pixel = rotatedPixel(src, turns, x, y);
                    std::uint8_t want[4];
                    std::memcpy(want, &pixel, 4);
                    ASSERT_EQ(*p, want[channel]) << x << "," << y;
                }
            }
        }
    }
    platform::detail::setStreamingMinBytes(platform::detail::kDefaultStreamingMinBytes);
}

// Whole destinations, padding included, against the portable kernels' bytes:
// sizes that take every strip width and tail of the quarter-turn kernels.
TEST_P(KernelFamilies, QuarterTurnsGiveThePortableBytes) {
    // sourcePadding and sourceOffset default for cases that give only five values.
    struct Case {
        const char* name;
        std::size_t w, h;    // source
        std::size_t offset;  // destination start past a 64-byte boundary
        std::size_t padding;
        // Source rows: bytes beyond the pixels, and the region's start past a
        // 64-byte boundary (its width shrinks to stay within the rows).
        std::size_t sourcePadding = 8, sourceOffset = 0;
    };
    const Case cases[] = {
        {"Lines", 96, 64, 0, 0},
        {"OddEverything", 131, 77, 12, 20},
        {"RowsOfFourKilobytes", 67, 1024, 4, 0},
        {"RowsOfSixteenKilobytes", 35, 4096, 0, 0},
        {"PixelsNotAligned", 50, 48, 1, 3},
        {"SeveralBandsOfRows", 2100, 48, 0, 0},
        {"SourceRowsOfFourKilobytes", 1024, 72, 16, 0, 0, 20},
        {"SourceRowsOfEightKilobytesFromALine", 2048, 40, 0, 4, 0, 0},
        {"SourceRowsOfFourKilobytesPixelsNotAligned", 1024, 40, 0, 0, 0, 6},
        {"AllRowsOfFourKilobytes", 1024, 1024, 16, 0, 0, 44},
        {"SourceRowsOfEightKilobytesDestinationFour", 1040, 1024, 20, 0, 4032, 4},
    };
    const std::uint8_t background[4] = {7, 7, 7, 7};
    for (const std::size_t streamingMinBytes : {std::size_t{0}, SIZE_MAX}) {
        platform::detail::setStreamingMinBytes(streamingMinBytes);
        for (const Case& c : cases) {
            // Only odd turns are checked here.
            for (std::uint8_t turns : {1, 3}) {
                SCOPED_TRACE(std::string(c.name) + " turns " + std::to_string(turns));
                // A row more, for a region shifted by bytes that are not whole pixels.
                Image src(c.w, c.h + 1, c.sourcePadding, 31);
                // Bytes from the source's start to its first 64-byte boundary, so the region can
                // start on a line plus sourceOffset.
                const std::size_t lineSkip =
                    (64 - reinterpret_cast<std::uintptr_t>(src.bytes.data()) % 64) % 64;
                const std::size_t start = lineSkip + c.sourceOffset;
                // Both ends move in by the offset, so that both turns see it.
                const std::size_t w = c.w - lineSkip / 4 - 2 * ((c.sourceOffset + 3) / 4);
                const std::size_t rowBytes = c.h * 4 + c.padding;
                // Rotates with the portable kernels or not, into fresh 0x5A-filled memory aligned
                // as in the case, and returns the bytes from the boundary through the last
                // destination row, offset prefix and padding included.
                const auto rotate = [&](bool portable) {
                    const platform::cpu::ScopedKernelChoice choice(portable);
                    std::vector<std::uint8_t> memory(64 + c.offset + rowBytes * w, 0x5A);
                    const std::size_t skip =
                        (64 - reinterpret_cast<std::uintptr_t>(memory.data()) % 64) % 64;
                    // Height c.h and width w at the shifted start, stepping by the full source
                    // stride.
                    vImage_Buffer s{src.bytes.data() + start, c.h, w, src.rowBytes};
                    vImage_Buffer d{memory.data() + skip + c.offset, w, c.h, rowBytes};
                    EXPECT_EQ(platform::vImageRotate90_ARGB8888(&s, &d, turns, background, 0), 0);
                    const auto first = memory.begin() + std::ptrdiff_t(skip);
                    return std::vector<std::uint8_t>(
                        first, first + std::ptrdiff_t(c.offset + rowBytes * w));
                };
                // For the portable family this compares the portable kernels with themselves,
                // which still shows the output does not vary between runs.
                const std::vector<std::uint8_t> ours = rotate(GetParam() == Family::portable);
                ASSERT_TRUE(ours == rotate(true));
            }
        }
    }
}

// Runs each KernelFamilies test once per family, named by familyName.
INSTANTIATE_TEST_SUITE_P(VImage, KernelFamilies, kFamilies, familyName);

// A crop read through an odd stride, turned onto a destination of another
// size whose rows are an odd number of bytes apart, streamed: the bytes of
// the portable kernels, and nothing read or written outside either buffer.
TEST_P(KernelFamilies, RotatesACropOntoOddStridesStreamed) {
    // 338 is not a multiple of 4, so most crop rows start off pixel alignment.
    const std::size_t stride = 338;
    // 52 full rows plus 79 pixels; the crop's last byte falls inside it.
    std::vector<std::uint8_t> source(stride * 52 + 79 * 4);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // A fixed byte pattern, so both runs read the same source.
        source[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    // Starts at row 5, pixel 21: 37 rows of 45 pixels.
    const vImage_Buffer crop{source.data() + 5 * stride + 21 * 4, 37, 45, stride};
    const std::uint8_t background[4] = {1, 2, 3, 4};
    // Runs the family's kernels, or the portable ones when asked, with streaming forced on;
    // TearDown restores the threshold.
    const auto turned = [&](bool portable, std::uint8_t turns) {
        std::optional<platform::cpu::ScopedKernelChoice> choice;
        if (portable) {
            choice.emplace(true);
        }
        platform::detail::setStreamingMinBytes(0);
        // 38 strides plus the last row of 31 pixels plus one spare byte, all 0xA5, so the whole
        // vector compared also catches writes outside the region.
        std::vector<std::uint8_t> dest(125 * 38 + 31 * 4 + 1, 0xA5);
        // 39 rows of 31 pixels, 125 bytes apart: neither rotated size of the 45x37 crop, so
        // background fills the rest.
        const vImage_Buffer to{dest.data(), 39, 31, 125};
        EXPECT_EQ(platform::vImageRotate90_ARGB8888(&crop, &to, turns, background, 0), 0);
        return dest;
    };
    for (std::uint8_t turns : {1, 2, 3}) {
        SCOPED_TRACE(turns);
        EXPECT_EQ(turned(false, turns), turned(true, turns));
    }
}

// Each case goes to both scale and rotate, which must report the same code.
TEST(VImage, RefusesBadRegionsWithTheirCodes) {
    std::uint8_t bytes[64] = {};
    const std::uint8_t background[4] = {};
    struct Case {
        const char* name;
        vImage_Buffer src;
        vImage_Buffer dst;
        platform::vImage_Flags flags;
        platform::vImage_Error code;
    } cases[] = {
        {"NullSource",
         {nullptr, 2, 2, 8},
         {bytes, 2, 2, 8},
         0,
         platform::kvImageNullPointerArgument},
        {"NullDestination",
         {bytes, 2, 2, 8},
         {nullptr, 2, 2, 8},
         0,
         platform::kvImageNullPointerArgument},
        {"ZeroWidth",
         {bytes, 2, 0, 8},
         {bytes + 32, 2, 2, 8},
         0,
         platform::kvImageInvalidParameter},
        {"ZeroHeight",
         {bytes, 2, 2, 8},
         {bytes + 32, 0, 2, 8},
         0,
         platform::kvImageInvalidParameter},
        {"RowsTooShort",
         {bytes, 2, 3, 8},
         {bytes + 32, 2, 2, 8},
         0,
         platform::kvImageRoiLargerThanInputBuffer},
        {"ExtentOverflows",
         {bytes, SIZE_MAX / 2, 2, 8},
         {bytes + 32, 2, 2, 8},
         0,
         platform::kvImageRoiLargerThanInputBuffer},
        {"WidthOverflows",
         {bytes, 1, SIZE_MAX / 2, 8},
         {bytes + 32, 2, 2, 8},
         0,
         platform::kvImageRoiLargerThanInputBuffer},
        {"UnknownFlags",
         {bytes, 2, 2, 8},
         {bytes + 32, 2, 2, 8},
         16,
         platform::kvImageUnknownFlagsBit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rotate uses one quarter turn, a valid value, so only the buffers and flags decide the
        // code.
        EXPECT_EQ(platform::vImageScale_ARGB8888(&c.src, &c.dst, nullptr, c.flags), c.code);
        EXPECT_EQ(platform::vImageRotate90_ARGB8888(&c.src, &c.dst, 1, background, c.flags),
                  c.code);
    }
    // A null buffer pointer, not only a null data pointer, is refused.
    EXPECT_EQ(platform::vImageScale_ARGB8888(nullptr, &cases[0].dst, nullptr, 0),
              platform::kvImageNullPointerArgument);
}

// Turns 4 and 5 are out of range and a null background is refused even with matching sizes.
TEST(VImage, RotateRefusesTurnsAboveThreeAndMissingBackground) {
    std::uint8_t src[16] = {}, dst[16] = {};
    const std::uint8_t background[4] = {};
    vImage_Buffer s{src, 2, 2, 8}, d{dst, 2, 2, 8};
    EXPECT_EQ(platform::vImageRotate90_ARGB8888(&s, &d, 4, background, 0),
              platform::kvImageInvalidParameter);
    EXPECT_EQ(platform::vImageRotate90_ARGB8888(&s, &d, 5, background, 0),
              platform::kvImageInvalidParameter);
    EXPECT_EQ(platform::vImageRotate90_ARGB8888(&s, &d, 1, nullptr, 0),
              platform::kvImageNullPointerArgument);
}

}  // namespace

namespace {

// The parallel forms split the destination into bands of rows; with parts of
// any size allowed, even these small images are split, on 2, 3 and 8 threads.
class ParallelForms : public KernelFamilyTest {
  protected:
    // Pool sizes each case runs on.
    static constexpr std::size_t kThreads[] = {2, 3, 8};
};

// Each case is scaled once without a pool, then on each pool size, and the whole buffers compared.
TEST_P(ParallelForms, ScaleGivesTheSingleThreadBytes) {
    struct Case {
        const char* name;
        std::size_t sw, sh, padding, dw, dh;
    };
    const Case cases[] = {
        {"DownOddSizes", 203, 117, 0, 61, 37},    {"UpOddSizes", 13, 11, 4, 97, 83},
        {"TallerNarrower", 31, 9, 12, 7, 101},    {"PowerOfTwoWide", 256, 64, 0, 128, 31},
        {"BeyondFixedTaps", 301, 40, 0, 9, 13},   {"OneRowOut", 40, 40, 0, 17, 1},
        {"FewerRowsThanBands", 64, 64, 0, 33, 5}, {"NarrowAndTall", 60, 8, 4, 1, 200},
    };
    for (const Case& c : cases) {
        Image src(c.sw, c.sh, c.padding, 11);
        Image single(c.dw, c.dh, 8, 12);
        vImage_Buffer s = src.region();
        vImage_Buffer d = single.region();
        // This call takes no pool; the one below passes it as the last argument.
        ASSERT_EQ(platform::vImageScale_ARGB8888(&s, &d, nullptr, 0), 0) << c.name;
        for (std::size_t threads : kThreads) {
            platform::ThreadPool pool(threads, 1);
            // Same padding bytes as the single-thread destination, so that
            // the comparison also shows padding left alone.
            Image parallel(c.dw, c.dh, 8, 12);
            vImage_Buffer p = parallel.region();
            // Same source region as the single-thread call.
            ASSERT_EQ(platform::vImageScale_ARGB8888(&s, &p, nullptr, 0, pool), 0) << c.name;
            EXPECT_TRUE(parallel.bytes == single.bytes) << c.name << " on " << threads;
        }
    }
}

// A destination size of 0 means the rotated source size for that turn.
TEST_P(ParallelForms, RotateGivesTheSingleThreadBytes) {
    struct Case {
        const char* name;
        std::size_t sw, sh, dw, dh;  // destination 0 x 0: the rotated size
        bool streaming;
    };
    const Case cases[] = {
        {"OddSizes", 37, 23, 0, 0, false},
        {"OddSizesStreaming", 77, 45, 0, 0, true},
        {"LargerDestination", 19, 30, 41, 43, false},
        {"SmallerDestinationStreaming", 64, 90, 50, 61, true},
        {"Lines", 128, 72, 0, 0, true},
        // Source and destination rows 4 KB apart, bands starting at any row.
        {"RowsOfFourKilobytesStreaming", 1023, 1020, 0, 0, true},
    };
    const std::uint8_t background[4] = {5, 6, 7, 8};
    for (const Case& c : cases) {
        // Per case, streaming forced on or the default threshold; the fixture restores the default
        // afterwards.
        platform::detail::setStreamingMinBytes(
            c.streaming ? 0 : platform::detail::kDefaultStreamingMinBytes);
        for (std::uint8_t turns = 0; turns < 4; ++turns) {
            const bool odd = turns & 1;
            // Odd turns swap the source's width and height.
            const std::size_t dw = c.dw ? c.dw : (odd ? c.sh : c.sw);
            const std::size_t dh = c.dh ? c.dh : (odd ? c.sw : c.sh);
            Image src(c.sw, c.sh, 4, 21);
            Image single(dw, dh, 16, 22);
            vImage_Buffer s = src.region();
            vImage_Buffer d = single.region();
            ASSERT_EQ(platform::vImageRotate90_ARGB8888(&s, &d, turns, background, 0), 0);
            for (std::size_t threads : kThreads) {
                platform::ThreadPool pool(threads, 1);
                Image parallel(dw, dh, 16, 22);
                vImage_Buffer p = parallel.region();
                ASSERT_EQ(platform::vImageRotate90_ARGB8888(&s, &p, turns, background, 0, pool), 0);
                EXPECT_TRUE(parallel.bytes == single.bytes)
                    << c.name << " turns " << int(turns) << " on " << threads;
            }
        }
    }
}

// The pooled overloads must reject the same inputs with the same codes.
TEST(VImageParallel, RefusesBadRegionsAsThePlainForm) {
    platform::ThreadPool pool(2, 1);
    Image src(4, 4);
    vImage_Buffer s = src.region();
    // Height 0 as destination.
    vImage_Buffer empty{src.bytes.data(), 0, 4, 16};
    vImage_Buffer null{nullptr, 4, 4, 16};
    const std::uint8_t background[4] = {};
    EXPECT_EQ(platform::vImageScale_ARGB8888(&s, &empty, nullptr, 0, pool),
              platform::kvImageInvalidParameter);
    EXPECT_EQ(platform::vImageScale_ARGB8888(&null, &s, nullptr, 0, pool),
              platform::kvImageNullPointerArgument);
    // turns 4 is rejected before anything else about the buffers matters.
    EXPECT_EQ(platform::vImageRotate90_ARGB8888(&s, &s, 4, background, 0, pool),
              platform::kvImageInvalidParameter);
}

// Runs each ParallelForms test once per family.
INSTANTIATE_TEST_SUITE_P(VImage, ParallelForms, kFamilies, familyName);

}  // namespace
