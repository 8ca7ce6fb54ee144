/*
 * Tests the single-thread pixel buffer transforms: region scaling, scaling into a given size,
 * building scaled and rotated buffers, and rendering through a CIContext. buffer() fills each byte
 * from its position so moved pixels can be traced to their source, and pixel() reads one four-byte
 * pixel. codeOf maps each printed line to the library error code expected with it.
 * PixelBufferFaults makes locking or creation fail and DebugCapture records printed lines. Each
 * test also checks that no buffer is left locked.
 */
#include <letterpad/imaging/pixel_buffer_transforms.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <letterpad/base/testing/debug_capture.h>
#include <letterpad/drawing/core_image.h>
#include <letterpad/graphics/testing/pixel_buffer_faults.h>

#include "support/library_error.h"

namespace platform = letterpad;
namespace imaging = letterpad::imaging;

namespace {

using letterpad_testing::FailsWith;
using letterpad_testing::FailsWithMessage;
using letterpad_testing::Succeeds;
using platform::CVPixelBuffer;
using platform::CVPixelBufferRef;
using platform::testing::DebugCapture;
using platform::testing::PixelBufferFaults;
using Lines = std::vector<std::string>;

// Uses EXPECT rather than ASSERT, so a failed creation is recorded and the helper still returns.
CVPixelBufferRef buffer(std::int64_t w, std::int64_t h,
                        platform::OSType format = platform::kCVPixelFormatType_32BGRA) {
    auto b = CVPixelBuffer::create(w, h, format);
    EXPECT_TRUE(b.has_value());
    if (b) {
        // A distinct value in every byte: (x, y, channel) readable back.
        for (std::size_t y = 0; y < (*b)->height(); ++y) {
            // Byte i of row y holds i*7 + y*13, taken mod 256; byte 5 of row 2 holds 35 + 26 = 61.
            // Padding bytes are filled too.
            for (std::size_t i = 0; i < (*b)->bytesPerRow(); ++i) {
                (*b)->rowOfPlaneUnchecked(0, y)[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
            }
        }
    }
    // Returns nullptr when creation failed.
    return b ? *b : nullptr;
}

// Copies the four bytes at x*4 of row y into one native-order value, so equality compares the
// whole pixel whatever the channel order. memcpy needs no uint32_t alignment of the row pointer.
std::uint32_t pixel(const CVPixelBuffer& b, std::size_t x, std::size_t y) {
    std::uint32_t v;
    std::memcpy(&v, b.rowOfPlaneUnchecked(0, y) + x * 4, 4);
    return v;
}

// The library error code that goes with each line.
long codeOf(const std::string& line) {
    // The first matching substring wins: lock failures are checked before crop or size refusals,
    // and "create" is checked last.
    if (line.find("lock") != std::string::npos) {
        return platform::kLibraryErrorLockFailed;
    }
    if (line.find("crop") != std::string::npos || line.find("scale size") != std::string::npos) {
        return platform::kLibraryErrorInvalidArgument;
    }
    // Matches the line printed for buffers that are not four bytes a pixel.
    if (line.find("32 bits") != std::string::npos) {
        return platform::kLibraryErrorUnsupported;
    }
    if (line.find("create") != std::string::npos) {
        return platform::kLibraryErrorCreationFailed;
    }
    // The routine's refusal of an empty crop or size, or of turns above 3.
    return platform::kLibraryErrorInvalidArgument;
}

// Checks that every lock taken was released, on success and failure paths alike.
void expectUnlocked(const CVPixelBuffer& a, const CVPixelBuffer& b) {
    EXPECT_EQ(a.lockCount(), 0);
    EXPECT_EQ(b.lockCount(), 0);
}

TEST(ScaleRegionInto, CropIsReadInPlaceFromItsOffset) {
    // Source of 16 pixels a row (64 bytes): the crop at (3, 2) starts 140 bytes in.
    auto src = buffer(16, 6);
    // 16 pixels times 4 bytes with no padding, which the 140-byte offset relies on.
    ASSERT_EQ(src->bytesPerRow(), 64u);
    auto dst = buffer(4, 3);
    DebugCapture capture;
    // The 4 x 3 crop is scaled to 4 x 3, the same size, so each pixel is copied unchanged.
    EXPECT_THAT(imaging::scaleRegionInto(*src, *dst, 3, 2, 4, 3, 4, 3), Succeeds());
    EXPECT_EQ(capture.lines(), Lines{});
    // Destination (x, y) must equal source (x + 3, y + 2).
    for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(*dst, x, y), pixel(*src, x + 3, y + 2));
    expectUnlocked(*src, *dst);
}

TEST(ScaleRegionInto, FailuresPrintAndReturnTheirLineAndLeaveNothingLocked) {
    struct Case {
        const char* name;
        std::int64_t cx, cy, cw, ch, sw, sh;
        int failSourceLock, failDestinationLock;
        Lines lines;
    } cases[] = {
        {"SourceLockFails", 0, 0, 8, 8, 4, 4, 1, 0, {"Error: could not lock source pixel buffer"}},
        {"DestinationLockFails",
         0,
         0,
         8,
         8,
         4,
         4,
         0,
         1,
         {"Error: could not lock destination pixel buffer"}},
        {"CropPastTheRight",
         5,
         0,
         4,
         8,
         4,
         4,
         0,
         0,
         {"Error: crop rectangle outside the source pixel buffer"}},
        {"NegativeCropPosition",
         -1,
         0,
         4,
         4,
         4,
         4,
         0,
         0,
         {"Error: crop rectangle outside the source pixel buffer"}},
        {"NegativeCropSize",
         0,
         0,
         4,
         -4,
         4,
         4,
         0,
         0,
         {"Error: crop rectangle outside the source pixel buffer"}},
        {"HugeCropWrapsNothing",
         2,
         0,
         INT64_MAX,
         4,
         4,
         4,
         0,
         0,
         {"Error: crop rectangle outside the source pixel buffer"}},
        {"ScaleTallerThanDestination",
         0,
         0,
         8,
         8,
         4,
         5,
         0,
         0,
         {"Error: scale size does not fit the destination pixel buffer"}},
        {"ScaleWiderThanRows",
         0,
         0,
         8,
         8,
         5,
         4,
         0,
         0,
         {"Error: scale size does not fit the destination pixel buffer"}},
        {"NegativeScale",
         0,
         0,
         8,
         8,
         -4,
         4,
         0,
         0,
         {"Error: scale size does not fit the destination pixel buffer"}},
        {"ZeroCropReachesTheScaler", 0, 0, 0, 8, 4, 4, 0, 0, {"Error: -21773"}},
    };
    // Each case uses an 8 x 8 source and a 4 x 4 destination. CropPastTheRight reaches 5 + 4 = 9 >
    // 8 columns. HugeCropWrapsNothing's 2 + INT64_MAX would overflow, yet it is still refused as
    // outside. ScaleTallerThanDestination asks for 5 > 4 rows. A zero-wide crop passes these
    // checks and is refused by the scaler, whose line is only a number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = buffer(8, 8);
        auto dst = buffer(4, 4);
        PixelBufferFaults faults;
        if (c.failSourceLock)
            faults.failLocksOf(src.get(), -6660);
        if (c.failDestinationLock)
            faults.failLocksOf(dst.get(), -6660);
        DebugCapture capture;
        const auto result =
            imaging::scaleRegionInto(*src, *dst, c.cx, c.cy, c.cw, c.ch, c.sw, c.sh);
        EXPECT_EQ(capture.lines(), c.lines);
        // The expected code comes from codeOf applied to the printed line.
        EXPECT_THAT(result, FailsWith(codeOf(c.lines[0])));
        if (c.lines[0].rfind("Error: -", 0) != 0) {
            EXPECT_EQ(result.error().message(), c.lines[0]);
        }
        // Even when one buffer's lock fails, both must end unlocked.
        expectUnlocked(*src, *dst);
    }
}

TEST(ScaleInto, UsesTheGivenSizeNotTheDestinations) {
    auto src = buffer(8, 8);
    auto dst = buffer(4, 4);
    const std::uint32_t untouched = pixel(*dst, 3, 3);
    DebugCapture capture;
    // Only the 2 x 2 size given is written, not the destination's 4 x 4, so pixel (3, 3) keeps its
    // fill pattern.
    EXPECT_THAT(imaging::scaleInto(*src, *dst, 2, 2), Succeeds());
    EXPECT_EQ(capture.lines(), Lines{});
    EXPECT_EQ(pixel(*dst, 3, 3), untouched);
    expectUnlocked(*src, *dst);
}

TEST(FilledForms, RefuseBuffersWithoutFourBytePixels) {
    auto src = buffer(8, 8);
    auto grey = buffer(8, 8, platform::kCVPixelFormatType_OneComponent8);
    DebugCapture capture;
    const std::string line = "Error: pixel buffer is not 32 bits a pixel";
    // Both a grey destination for scaleInto and a grey source for rotateInto are refused with the
    // same code and line, once per call.
    EXPECT_THAT(imaging::scaleInto(*src, *grey, 8, 8),
                FailsWithMessage(platform::kLibraryErrorUnsupported, line));
    EXPECT_THAT(imaging::rotateInto(*grey, *src, 1),
                FailsWithMessage(platform::kLibraryErrorUnsupported, line));
    EXPECT_EQ(capture.lines(), (Lines{line, line}));
    expectUnlocked(*src, *grey);
}

TEST(MakeScaledBuffer, SameSizeCopiesAndKeepsFormatAndAttachments) {
    auto src = buffer(7, 5, platform::kCVPixelFormatType_32ARGB);
    // The ShouldPropagate attachment must be carried to the made buffer; the ShouldNotPropagate
    // one must not.
    src->setAttachment("ColorSpace", "sRGB", platform::kCVAttachmentMode_ShouldPropagate);
    src->setAttachment("Private", 1, platform::kCVAttachmentMode_ShouldNotPropagate);
    DebugCapture capture;
    auto result = imaging::makeScaledBuffer(*src, 7, 5);
    ASSERT_THAT(result, Succeeds());
    const CVPixelBufferRef& made = *result;
    EXPECT_EQ(capture.lines(), Lines{});
    EXPECT_EQ(made->pixelFormatType(), platform::kCVPixelFormatType_32ARGB);
    EXPECT_TRUE(made->attachment("ColorSpace").has_value());
    EXPECT_FALSE(made->attachment("Private").has_value());
    // At the same size, every pixel is copied unchanged.
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 7; ++x)
            EXPECT_EQ(pixel(*made, x, y), pixel(*src, x, y));
    expectUnlocked(*src, *made);
}

// An unfilled buffer would pass for a scaled image, so the fill's error is
// returned instead of it.
TEST(MakeScaledRegionBuffer, ScalerFailureReturnsItsErrorNotAnUnfilledBuffer) {
    auto src = buffer(8, 8);
    const auto liveBefore = CVPixelBuffer::liveCount();
    DebugCapture capture;
    // The 8 x 0 crop passes the bounds check and reaches the scaler, which prints its numeric
    // line; the returned message names the crop's size instead.
    EXPECT_THAT(imaging::makeScaledRegionBuffer(*src, 0, 0, 8, 0, 4, 4),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "The crop rectangle 8 x 0 has no pixels."));
    EXPECT_EQ(capture.lines(), Lines{"Error: -21773"});
    // An unchanged live count shows the buffer made for the failed fill was released, not
    // returned.
    EXPECT_EQ(CVPixelBuffer::liveCount(), liveBefore);
    EXPECT_EQ(src->lockCount(), 0);
}

TEST(MakeScaledBuffer, CreationFailureIsAnErrorWithItsLine) {
    auto src = buffer(8, 8);
    PixelBufferFaults faults;
    // Makes buffer creation fail with the given status.
    faults.failCreations(-6662);
    DebugCapture capture;
    const std::string line = "Error: could not create pixel buffer -6662";
    // The message names the requested 4 x 4. For the rotated buffer, one turn of 8 x 8 is still 8
    // x 8.
    EXPECT_THAT(imaging::makeScaledBuffer(*src, 4, 4),
                FailsWithMessage(platform::kLibraryErrorOutOfMemory,
                                 "A pixel buffer of 4 x 4 does not fit in memory."));
    EXPECT_THAT(imaging::makeRotatedBuffer(*src, 1),
                FailsWithMessage(platform::kLibraryErrorOutOfMemory,
                                 "A pixel buffer of 8 x 8 does not fit in memory."));
    EXPECT_EQ(capture.lines(), (Lines{line, line}));
    EXPECT_EQ(src->lockCount(), 0);
}

TEST(MakeRotatedBuffer, OddTurnsSwapTheSides) {
    struct Case {
        std::uint8_t turns;
        std::size_t width, height;
    } cases[] = {
        {0, 640, 480},
        {1, 480, 640},
        {2, 640, 480},
        {3, 480, 640},
    };
    // 640 x 480, so odd turns must give 480 x 640.
    auto src = buffer(640, 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.turns));
        DebugCapture capture;
        auto made = imaging::makeRotatedBuffer(*src, c.turns);
        ASSERT_THAT(made, Succeeds());
        EXPECT_EQ((*made)->width(), c.width);
        EXPECT_EQ((*made)->height(), c.height);
        EXPECT_EQ(capture.lines(), Lines{});
        expectUnlocked(*src, **made);
    }
}

TEST(MakeRotatedBuffer, TurnsAboveThreeAreRefusedByTheRotator) {
    auto src = buffer(64, 48);
    DebugCapture capture;
    // Turns of 5 pass through to the rotator, which prints its numeric line; the returned message
    // names the turn count.
    EXPECT_THAT(imaging::makeRotatedBuffer(*src, 5),
                FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                 "Quarter turns must be 0, 1, 2 or 3, not 5."));
    EXPECT_EQ(capture.lines(), Lines{"Error: -21773"});
    EXPECT_EQ(src->lockCount(), 0);
}

TEST(MakeRotatedBuffer, QuarterTurnCounterClockwise) {
    // 3 x 2 source, so one turn gives a buffer 2 wide and 3 tall.
    auto src = buffer(3, 2);
    auto result = imaging::makeRotatedBuffer(*src, 1);
    ASSERT_THAT(result, Succeeds());
    const CVPixelBufferRef& made = *result;
    // The top-right source pixel lands at the top left.
    EXPECT_EQ(pixel(*made, 0, 0), pixel(*src, 2, 0));
    // A source pixel (x, y) lands at (y, 2 - x); (0, 1) goes to (1, 2), the bottom right.
    EXPECT_EQ(pixel(*made, 1, 2), pixel(*src, 0, 1));
}

TEST(RenderScaledInto, ScalesThroughThePipeline) {
    auto src = CVPixelBuffer::create(4, 4, platform::kCVPixelFormatType_32BGRA).value();
    for (std::size_t y = 0; y < 4; ++y)
        std::memset(src->rowOfPlaneUnchecked(0, y), 200, 16);
    auto out = CVPixelBuffer::create(2, 2, platform::kCVPixelFormatType_32BGRA).value();
    platform::CIContext context;
    // A uniform image scaled stays 200 in every channel. 200 is 0xC8, so each pixel reads
    // 0xC8C8C8C8 whatever the byte order.
    imaging::renderScaledInto(*src, 2, 2, *out, context);
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 2; ++x)
            EXPECT_EQ(pixel(*out, x, y), 0xC8C8C8C8u);
    // The render path must also release both buffers' locks.
    expectUnlocked(*src, *out);
}

}  // namespace
