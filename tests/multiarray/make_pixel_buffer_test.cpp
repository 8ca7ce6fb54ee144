/*
 * Checks pixel buffer creation and copying. Creation goes through the standard attribute set and
 * turns each failure status into a library error plus one debug line. A separate path allocates
 * its own memory at four bytes a pixel. Copies move every plane row by row, carry propagated
 * attachments over unless overridden, and on failure leave no lock held and no extra buffer alive.
 * Fault injection and live and lock counters make those guarantees observable.
 */
#include <letterpad/multiarray/make_pixel_buffer.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include <letterpad/base/testing/debug_capture.h>
#include <letterpad/graphics/testing/pixel_buffer_faults.h>
#include "support/library_error.h"

namespace platform = letterpad;

namespace letterpad::multiarray {
namespace {

using letterpad_testing::FailsWith;
using letterpad_testing::FailsWithMessage;
using letterpad_testing::Succeeds;

using platform::AttributeDictionary;
using platform::CVPixelBuffer;
using platform::testing::DebugCapture;
using platform::testing::PixelBufferFaults;

TEST(StandardPixelBufferAttributes, HoldsThreeTopLevelAndThreeNestedEntries) {
    // The three IOSurface flags sit in a nested dictionary, not at the top level.
    const AttributeDictionary expected{
        {"MetalCompatibility", true},
        {"OpenGLCompatibility", true},
        {"IOSurfaceProperties", AttributeDictionary{{"IOSurfaceOpenGLESTextureCompatibility", true},
                                                    {"IOSurfaceOpenGLESFBOCompatibility", true},
                                                    {"IOSurfaceCoreAnimationCompatibility", true}}},
    };
    EXPECT_EQ(standardPixelBufferAttributes(), expected);
}

TEST(MakePixelBuffer, BgraBufferCarriesTheStandardAttributes) {
    DebugCapture capture;
    auto bufferResult = makeBgraPixelBuffer(64, 48);
    ASSERT_THAT(bufferResult, Succeeds());
    const auto& buffer = *bufferResult;
    EXPECT_EQ(buffer->width(), 64u);
    EXPECT_EQ(buffer->height(), 48u);
    EXPECT_EQ(buffer->pixelFormatType(), 0x42475241u);
    EXPECT_EQ(buffer->creationAttributes(), standardPixelBufferAttributes());
    // Successful creation writes no debug line.
    EXPECT_TRUE(capture.lines().empty());
}

TEST(MakePixelBuffer, FailedCreationWritesTheStatus) {
    struct Case {
        const char* name;
        std::int64_t width;
        platform::CVReturn injected;
        const char* line;
        long code;
        const char* message;
    };
    // The line keeps the status; the error says what happened.
    const Case cases[] = {
        {"injected failure", 4, -6662, "Error: could not create pixel buffer -6662",
         platform::kLibraryErrorOutOfMemory, "A pixel buffer of 4 x 4 does not fit in memory."},
        {"zero width", 0, 0, "Error: could not create pixel buffer -6661",
         platform::kLibraryErrorInvalidArgument,
         "A pixel buffer of 0 x 4 has no pixels; both sides must be at least 1."},
        {"too large", 100000, 0, "Error: could not create pixel buffer -6681",
         platform::kLibraryErrorOutOfMemory,
         "A pixel buffer of 100000 x 100000 does not fit in memory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferFaults faults;
        faults.failCreations(c.injected);
        DebugCapture capture;
        // Height is 4 except in the oversized case, which makes both sides 100000, as its message
        // states.
        EXPECT_THAT(makePixelBuffer(c.width, c.width == 100000 ? 100000 : 4,
                                    platform::kCVPixelFormatType_32BGRA),
                    FailsWithMessage(c.code, c.message));
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line});
    }
}

TEST(MakePixelBufferOverNewMemory, RowsAreFourBytesAPixelWhateverTheFormat) {
    auto bufferResult =
        makePixelBufferOverNewMemory(10, 2, platform::kCVPixelFormatType_OneComponent8);
    ASSERT_THAT(bufferResult, Succeeds());
    const auto& buffer = *bufferResult;
    // Even a one-byte greyscale format gets four bytes a pixel: 10 pixels give 40 bytes a row, and
    // two rows give 80 bytes.
    EXPECT_EQ(buffer->bytesPerRow(), 40u);
    EXPECT_EQ(buffer->dataSize(), 80u);
    // Buffers over new memory are created without any attribute dictionary.
    EXPECT_EQ(buffer->creationAttributes(), std::nullopt);
}

TEST(MakePixelBufferOverNewMemory, FailuresWriteTheirLine) {
    struct Case {
        const char* name;
        std::int64_t width, height;
        platform::OSType format;
        bool inject;
        long code;
        const char* line;
    };
    const Case cases[] = {
        {"injected creation failure", 4, 4, platform::kCVPixelFormatType_32BGRA, true,
         platform::kLibraryErrorCreationFailed, "Error: could not create new pixel buffer"},
        {"format wider than four bytes", 4, 4, platform::kCVPixelFormatType_64RGBAHalf, false,
         platform::kLibraryErrorCreationFailed, "Error: could not create new pixel buffer"},
        {"size overflows", INT64_MAX / 2, 4, platform::kCVPixelFormatType_32BGRA, false,
         platform::kLibraryErrorOutOfMemory, "Error: out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferFaults faults;
        if (c.inject) {
            faults.failCreations(platform::kCVReturnError);
        }
        DebugCapture capture;
        const auto live = CVPixelBuffer::liveCount();
        EXPECT_THAT(makePixelBufferOverNewMemory(c.width, c.height, c.format), FailsWith(c.code));
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line});
        // An unchanged live count shows that no half-built buffer survives a failed call.
        EXPECT_EQ(CVPixelBuffer::liveCount(), live);
    }
}

// Fills every byte of every plane with a pattern of its position.
void fillPattern(CVPixelBuffer& buffer) {
    // Taking at least one plane also covers buffers that report zero planes, whose pixels are then
    // reached through plane 0.
    for (std::size_t p = 0; p < std::max<std::size_t>(buffer.planeCount(), 1); ++p) {
        for (std::size_t r = 0; r < buffer.heightOfPlane(p); ++r) {
            auto row = buffer.rowOfPlane(p, r);
            for (std::size_t i = 0; i < row.size(); ++i) {
                // Plane, row and column all change the byte, wrapping at 256; for example plane 1,
                // row 2, byte 3 holds 101 + 14 + 3 = 118.
                row[i] = static_cast<std::uint8_t>(p * 101 + r * 7 + i);
            }
        }
    }
}

TEST(CopiedPixelBuffer, CopiesEveryPlaneRowByRow) {
    auto source =
        *CVPixelBuffer::create(6, 4, platform::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
    fillPattern(*source);
    auto copyResult = copiedPixelBuffer(*source, {});
    ASSERT_THAT(copyResult, Succeeds());
    const auto& copy = *copyResult;
    EXPECT_EQ(copy->pixelFormatType(), source->pixelFormatType());
    ASSERT_EQ(copy->planeCount(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        for (std::size_t r = 0; r < source->heightOfPlane(p); ++r) {
            // The luma plane has one byte a pixel and the chroma plane two, so each row is
            // compared only up to its pixel data and not its padding.
            EXPECT_EQ(std::memcmp(copy->rowOfPlane(p, r).data(), source->rowOfPlane(p, r).data(),
                                  source->widthOfPlane(p) * (p == 0 ? 1 : 2)),
                      0);
        }
    }
    // Both lock counts returning to zero shows that every lock taken during the copy was released.
    EXPECT_EQ(source->lockCount(), 0);
    EXPECT_EQ(copy->lockCount(), 0);
}

TEST(CopiedPixelBuffer, PaddedSourceRowsCopyOnlyTheDestinationRowWidth) {
    auto source = *CVPixelBuffer::create(3, 2, platform::kCVPixelFormatType_32BGRA,
                                         AttributeDictionary{{"BytesPerRowAlignment", 64}});
    fillPattern(*source);
    auto copyResult = copiedPixelBuffer(*source, {});
    ASSERT_THAT(copyResult, Succeeds());
    const auto& copy = *copyResult;
    // The source rows are padded to a 64-byte alignment while the copy's rows are 16 bytes, so
    // each row copies 16 bytes, the destination width, not the source stride.
    ASSERT_EQ(copy->bytesPerRow(), 16u);
    for (std::size_t r = 0; r < 2; ++r) {
        EXPECT_EQ(std::memcmp(copy->rowOfPlane(0, r).data(), source->rowOfPlane(0, r).data(), 16),
                  0);
    }
}

TEST(CopiedPixelBuffer, AttributesOverridePropagatedAttachments) {
    auto source = *CVPixelBuffer::create(2, 2, platform::kCVPixelFormatType_32BGRA);
    source->setAttachment("Shared", 1, platform::kCVAttachmentMode_ShouldPropagate);
    source->setAttachment("Kept", "yes", platform::kCVAttachmentMode_ShouldPropagate);
    source->setAttachment("Local", 3, platform::kCVAttachmentMode_ShouldNotPropagate);
    auto copyResult = copiedPixelBuffer(*source, AttributeDictionary{{"Shared", 2}});
    ASSERT_THAT(copyResult, Succeeds());
    const auto& copy = *copyResult;
    // Propagating attachments become the copy's attributes, the passed value 2 replaces the
    // attachment value 1, and the non-propagating attachment is dropped.
    EXPECT_EQ(copy->creationAttributes(), (AttributeDictionary{{"Kept", "yes"}, {"Shared", 2}}));
}

TEST(CopiedPixelBuffer, FailuresLeaveNothingLockedAndNothingAlive) {
    struct Case {
        const char* name;
        void (*arrange)(PixelBufferFaults&, const CVPixelBuffer&);
        long code;
    };
    const Case cases[] = {
        {"source lock fails",
         [](PixelBufferFaults& f, const CVPixelBuffer& s) { f.failLocksOf(&s, -6660); },
         platform::kLibraryErrorLockFailed},
        {"creation fails",
         [](PixelBufferFaults& f, const CVPixelBuffer&) { f.failCreations(-6662); },
         platform::kLibraryErrorCreationFailed},
        {"destination lock fails",
         [](PixelBufferFaults& f, const CVPixelBuffer&) { f.failLocks(-6660, 1); },
         platform::kLibraryErrorLockFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = *CVPixelBuffer::create(2, 2, platform::kCVPixelFormatType_32BGRA);
        const auto live = CVPixelBuffer::liveCount();
        PixelBufferFaults faults;
        c.arrange(faults, *source);
        DebugCapture capture;
        EXPECT_THAT(metalCompatibleCopy(*source), FailsWith(c.code));
        EXPECT_EQ(source->lockCount(), 0);
        EXPECT_EQ(CVPixelBuffer::liveCount(), live);
        // Unlike creation failures, copy failures write no debug line; they only return an error.
        EXPECT_TRUE(capture.lines().empty());
    }
}

TEST(MetalCompatibleCopy, UsesTheStandardAttributes) {
    auto source = *CVPixelBuffer::create(2, 2, platform::kCVPixelFormatType_OneComponent8);
    auto copyResult = metalCompatibleCopy(*source);
    ASSERT_THAT(copyResult, Succeeds());
    const auto& copy = *copyResult;
    // The copy gets the standard attributes even though the source has none and uses a one-byte
    // format.
    EXPECT_EQ(copy->creationAttributes(), standardPixelBufferAttributes());
}

}  // namespace
}  // namespace letterpad::multiarray
