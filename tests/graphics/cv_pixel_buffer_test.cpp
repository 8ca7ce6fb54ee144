/*
 * Tests CVPixelBuffer. create checks its arguments and allocates padded, aligned rows, either as
 * one plane or as a luma plane plus a subsampled chroma plane. createWithBytes wraps caller memory
 * and calls the caller's release function when the buffer goes. Base-address locks are counted
 * separately per read-only flag, and attachments are stored with a propagation mode.
 * PixelBufferFaults installs hooks that make creations or locks fail while the object lives, so
 * error paths can be tested.
 */
#include <letterpad/graphics/cv_pixel_buffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include <letterpad/graphics/testing/pixel_buffer_faults.h>

namespace letterpad {
namespace {

// The expected strides show rows rounded up to a multiple of 16 bytes. For example, 10 BGRA pixels
// take 40 bytes, padded to 48; 10 RGBAFloat pixels take 160 bytes, already aligned.
TEST(CVPixelBuffer, PackedFormatsHaveOnePlaneZeroWithPaddedRows) {
    struct Case {
        const char* name;
        OSType format;
        std::size_t bytesPerRow;
    };
    const Case cases[] = {
        {"BGRA", kCVPixelFormatType_32BGRA, 48},
        {"ARGB", kCVPixelFormatType_32ARGB, 48},
        {"OneComponent8", kCVPixelFormatType_OneComponent8, 16},
        {"24RGB", kCVPixelFormatType_24RGB, 32},
        {"128RGBAFloat", kCVPixelFormatType_128RGBAFloat, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = CVPixelBuffer::create(10, 3, c.format);
        ASSERT_TRUE(buffer.has_value());
        const auto& b = **buffer;
        EXPECT_EQ(b.width(), 10u);
        EXPECT_EQ(b.height(), 3u);
        EXPECT_EQ(b.pixelFormatType(), c.format);
        // A packed buffer reports no planes, yet plane 0 still answers for the whole buffer, and
        // plane 1 is null with a zero stride.
        EXPECT_EQ(b.planeCount(), 0u);
        EXPECT_EQ(b.bytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(b.baseAddressOfPlane(0), b.baseAddress());
        EXPECT_EQ(b.heightOfPlane(0), 3u);
        EXPECT_EQ(b.baseAddressOfPlane(1), nullptr);
        EXPECT_EQ(b.bytesPerRowOfPlane(1), 0u);
        EXPECT_EQ(b.dataSize(), c.bytesPerRow * 3);
        // A row index past the last row gives an empty span rather than an address outside the
        // buffer.
        EXPECT_EQ(b.rowOfPlane(0, 3).size(), 0u);
        EXPECT_EQ(b.rowOfPlane(0, 2).data(), b.baseAddress() + 2 * c.bytesPerRow);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.baseAddress()) % 64, 0u);
    }
    // Large blocks come from the allocator 16 bytes past a cache line.
    auto large = CVPixelBuffer::create(1920, 1080, kCVPixelFormatType_32BGRA);
    ASSERT_TRUE(large.has_value());
    // The base address must still land on a 64-byte boundary, and 7680-byte rows need no padding.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>((*large)->baseAddress()) % 64, 0u);
    EXPECT_EQ((*large)->dataSize(), 1920u * 4 * 1080);
}

// 4:2:0 chroma rounds up: 5 x 3 luma gives 3 x 2 Cb/Cr pairs. Each pair is 2 bytes, so chroma rows
// take 6 bytes, padded to 16.
TEST(CVPixelBuffer, BiPlanarFormatHasSubsampledChromaPlane) {
    auto buffer = CVPixelBuffer::create(5, 3, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
    ASSERT_TRUE(buffer.has_value());
    const auto& b = **buffer;
    EXPECT_EQ(b.planeCount(), 2u);
    EXPECT_EQ(b.widthOfPlane(0), 5u);
    EXPECT_EQ(b.heightOfPlane(0), 3u);
    EXPECT_EQ(b.widthOfPlane(1), 3u);
    EXPECT_EQ(b.heightOfPlane(1), 2u);
    EXPECT_EQ(b.bytesPerRowOfPlane(1), 16u);
    // Luma rows of 5 bytes are padded to 16, and 3 of them take 48 bytes, so the chroma plane
    // cannot start earlier.
    EXPECT_GE(b.baseAddressOfPlane(1), b.baseAddressOfPlane(0) + 16 * 3);
    EXPECT_EQ(b.baseAddressOfPlane(2), nullptr);
}

// Each kind of bad request has its own status.
TEST(CVPixelBuffer, CreationRefusesBadRequestsWithStatus) {
    struct Case {
        const char* name;
        std::int64_t width, height;
        OSType format;
        CVReturn status;
    };
    const auto huge = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {"zero width", 0, 4, kCVPixelFormatType_32BGRA, kCVReturnInvalidArgument},
        {"negative height", 4, -1, kCVPixelFormatType_32BGRA, kCVReturnInvalidArgument},
        {"unknown format", 4, 4, fourCharCode("zzzz"), kCVReturnInvalidPixelFormat},
        {"overflowing size", huge, huge, kCVPixelFormatType_32BGRA, kCVReturnInvalidSize},
        {"beyond the size cap", 1 << 20, 1 << 20, kCVPixelFormatType_32BGRA, kCVReturnInvalidSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = CVPixelBuffer::create(c.width, c.height, c.format);
        ASSERT_FALSE(buffer.has_value());
        EXPECT_EQ(buffer.error(), c.status);
    }
}

TEST(CVPixelBuffer, RowAlignmentAttributeIsHonoured) {
    auto buffer = CVPixelBuffer::create(
        3, 2, kCVPixelFormatType_32BGRA,
        AttributeDictionary{{std::string(kCVPixelBufferBytesPerRowAlignmentKey), 64}});
    ASSERT_TRUE(buffer.has_value());
    // 3 BGRA pixels need 12 bytes, rounded up to the requested 64.
    EXPECT_EQ((*buffer)->bytesPerRow(), 64u);
    ASSERT_TRUE((*buffer)->creationAttributes().has_value());
}

TEST(CVPixelBuffer, LocksBalanceOnlyWithMatchingFlags) {
    auto buffer = *CVPixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA);
    // Two locks are held, one of them read-only.
    EXPECT_EQ(buffer->lockBaseAddress(kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
    EXPECT_EQ(buffer->lockBaseAddress(0), kCVReturnSuccess);
    EXPECT_EQ(buffer->lockCount(), 2);
    EXPECT_EQ(buffer->readOnlyLockCount(), 1);
    EXPECT_EQ(buffer->unlockBaseAddress(0), kCVReturnSuccess);
    // The lock left is read-only, so a plain unlock fails; an unlock must carry the same flag as
    // its lock.
    EXPECT_EQ(buffer->unlockBaseAddress(0), kCVReturnInvalidArgument);
    EXPECT_EQ(buffer->unlockBaseAddress(kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
    EXPECT_EQ(buffer->lockCount(), 0);
    // A flag value other than read-only is refused.
    EXPECT_EQ(buffer->lockBaseAddress(8), kCVReturnInvalidArgument);
}

TEST(CVPixelBuffer, AttachmentsAreFilteredByMode) {
    auto buffer = *CVPixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA);
    buffer->setAttachment("ColorPrimaries", "ITU_R_709_2", kCVAttachmentMode_ShouldPropagate);
    buffer->setAttachment("Private", 7, kCVAttachmentMode_ShouldNotPropagate);
    EXPECT_EQ(buffer->attachments(kCVAttachmentMode_ShouldPropagate),
              (AttributeDictionary{{"ColorPrimaries", "ITU_R_709_2"}}));
    EXPECT_EQ(buffer->attachments(kCVAttachmentMode_ShouldNotPropagate),
              (AttributeDictionary{{"Private", 7}}));
    // Setting a key again with the other mode moves it out of the should-not-propagate set.
    buffer->setAttachment("Private", 8, kCVAttachmentMode_ShouldPropagate);
    EXPECT_EQ(buffer->attachments(kCVAttachmentMode_ShouldNotPropagate).size(), 0u);
    buffer->removeAttachment("Private");
    EXPECT_FALSE(buffer->attachment("Private").has_value());
}

TEST(CVPixelBuffer, CallerMemoryIsReleasedOnceWhenTheBufferGoes) {
    std::vector<std::uint8_t> memory(40 * 2);
    int released = 0;
    void* handed = nullptr;
    {
        // The caller's 40-byte rows are used as given, not padded to the usual 16-byte multiple.
        auto buffer = CVPixelBuffer::createWithBytes(10, 2, kCVPixelFormatType_OneComponent8,
                                                     memory.data(), 40, [&](void* base) {
                                                         ++released;
                                                         handed = base;
                                                     });
        ASSERT_TRUE(buffer.has_value());
        EXPECT_EQ((*buffer)->baseAddress(), memory.data());
        EXPECT_EQ((*buffer)->bytesPerRow(), 40u);
        EXPECT_EQ(released, 0);
    }
    // The release function runs exactly once, when the buffer is destroyed, and gets the base
    // address it was given.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(handed, memory.data());
}

TEST(CVPixelBuffer, CallerMemoryTooNarrowOrPlanarIsRefusedWithoutRelease) {
    std::vector<std::uint8_t> memory(64);
    int released = 0;
    // 10 half-float RGBA pixels need 80 bytes per row, more than the 40 offered.
    auto narrow = CVPixelBuffer::createWithBytes(10, 1, kCVPixelFormatType_64RGBAHalf,
                                                 memory.data(), 40, [&](void*) { ++released; });
    ASSERT_FALSE(narrow.has_value());
    EXPECT_EQ(narrow.error(), kCVReturnInvalidArgument);
    // Caller memory can only back packed formats.
    auto planar =
        CVPixelBuffer::createWithBytes(4, 4, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
                                       memory.data(), 4, [&](void*) { ++released; });
    ASSERT_FALSE(planar.has_value());
    EXPECT_EQ(planar.error(), kCVReturnInvalidPixelFormat);
    // On refusal the release function is never called, so the memory stays the caller's to free.
    EXPECT_EQ(released, 0);
}

TEST(PixelBufferFaults, FailCreationsAfterSkippingSome) {
    testing::PixelBufferFaults faults;
    // After one creation succeeds, the next creation fails with the given status, returned
    // unchanged.
    faults.failCreations(-6662, 1);
    EXPECT_TRUE(CVPixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA).has_value());
    auto second = CVPixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), -6662);
    // Both attempts are counted, including the one made to fail.
    EXPECT_EQ(faults.creations(), 2);
}

TEST(PixelBufferFaults, FailLocksOfOneBufferOnly) {
    auto a = *CVPixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA);
    auto b = *CVPixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA);
    testing::PixelBufferFaults faults;
    // Only locks of b fail; a works as usual.
    faults.failLocksOf(b.get(), kCVReturnError);
    EXPECT_EQ(a->lockBaseAddress(0), kCVReturnSuccess);
    EXPECT_EQ(b->lockBaseAddress(0), kCVReturnError);
    // A failed lock is not counted.
    EXPECT_EQ(b->lockCount(), 0);
    EXPECT_EQ(a->unlockBaseAddress(0), kCVReturnSuccess);
}

TEST(PixelBufferFaults, HooksEndWithTheObject) {
    {
        testing::PixelBufferFaults faults;
        faults.failCreations(kCVReturnError);
    }
    // Once the faults object is gone its hooks are removed, so creation succeeds again.
    EXPECT_TRUE(CVPixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA).has_value());
}

}  // namespace
}  // namespace letterpad
