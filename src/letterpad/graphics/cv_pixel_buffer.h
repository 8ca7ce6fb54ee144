#pragma once

// Pixel buffers: one block of pixel memory with a size, a pixel format, one or
// more planes, a base-address lock count and attachments.
//
// Supported formats (kCVPixelFormatType_*): packed 32BGRA, 32ARGB, 32RGBA,
// 32ABGR, 24RGB, 24BGR, OneComponent8, TwoComponent8, 16Gray,
// OneComponent16Half, OneComponent32Float, DepthFloat32, DisparityFloat32,
// 64RGBAHalf, 128RGBAFloat; planar 420YpCbCr8BiPlanarVideoRange and
// FullRange (two planes) and 420YpCbCr8Planar (three planes).
//
// Limits and choices:
// - Memory made by `create` is zero-filled, starts on a 64-byte boundary,
//   and each row is padded to a multiple of 16 bytes (or of
//   kCVPixelBufferBytesPerRowAlignmentKey when that attribute is given).
// - A packed (non-planar) buffer reports plane count 0, and its plane 0 is the
//   whole buffer: base address, bytes per row, width and height of plane 0 are
//   the buffer's own. Planes beyond the last report null and 0.
// - The base address is reachable whether or not the buffer is locked; the
//   lock count exists so that callers (and tests) can check that every lock
//   was matched by an unlock with the same flags.
// - Lock and unlock are safe from several threads; the attachments are not.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <letterpad/graphics/attribute_value.h>

namespace letterpad::inline v1 {

using OSType = std::uint32_t;
using CVReturn = std::int32_t;

inline constexpr CVReturn kCVReturnSuccess = 0;
inline constexpr CVReturn kCVReturnError = -6660;
inline constexpr CVReturn kCVReturnInvalidArgument = -6661;
inline constexpr CVReturn kCVReturnAllocationFailed = -6662;
inline constexpr CVReturn kCVReturnUnsupported = -6663;
inline constexpr CVReturn kCVReturnInvalidPixelFormat = -6680;
inline constexpr CVReturn kCVReturnInvalidSize = -6681;
inline constexpr CVReturn kCVReturnInvalidPixelBufferAttributes = -6682;

using CVPixelBufferLockFlags = std::uint64_t;
inline constexpr CVPixelBufferLockFlags kCVPixelBufferLock_ReadOnly = 1;

enum CVAttachmentMode : std::uint32_t {
    kCVAttachmentMode_ShouldNotPropagate = 0,
    kCVAttachmentMode_ShouldPropagate = 1,
};

constexpr OSType fourCharCode(const char (&code)[5]) {
    return (OSType{static_cast<unsigned char>(code[0])} << 24) |
           (OSType{static_cast<unsigned char>(code[1])} << 16) |
           (OSType{static_cast<unsigned char>(code[2])} << 8) |
           OSType{static_cast<unsigned char>(code[3])};
}

inline constexpr OSType kCVPixelFormatType_24RGB = 0x00000018;
inline constexpr OSType kCVPixelFormatType_32ARGB = 0x00000020;
inline constexpr OSType kCVPixelFormatType_24BGR = fourCharCode("24BG");
inline constexpr OSType kCVPixelFormatType_32BGRA = fourCharCode("BGRA");
inline constexpr OSType kCVPixelFormatType_32ABGR = fourCharCode("ABGR");
inline constexpr OSType kCVPixelFormatType_32RGBA = fourCharCode("RGBA");
inline constexpr OSType kCVPixelFormatType_OneComponent8 = fourCharCode("L008");
inline constexpr OSType kCVPixelFormatType_TwoComponent8 = fourCharCode("2C08");
inline constexpr OSType kCVPixelFormatType_16Gray = fourCharCode("b16g");
inline constexpr OSType kCVPixelFormatType_OneComponent16Half = fourCharCode("L00h");
inline constexpr OSType kCVPixelFormatType_OneComponent32Float = fourCharCode("L00f");
inline constexpr OSType kCVPixelFormatType_DepthFloat32 = fourCharCode("fdep");
inline constexpr OSType kCVPixelFormatType_DisparityFloat32 = fourCharCode("fdis");
inline constexpr OSType kCVPixelFormatType_64RGBAHalf = fourCharCode("RGhA");
inline constexpr OSType kCVPixelFormatType_128RGBAFloat = fourCharCode("RGfA");
inline constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange = fourCharCode("420v");
inline constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarFullRange = fourCharCode("420f");
inline constexpr OSType kCVPixelFormatType_420YpCbCr8Planar = fourCharCode("y420");

// Attribute keys, with the platform's constant texts.
inline constexpr std::string_view kCVPixelBufferMetalCompatibilityKey = "MetalCompatibility";
inline constexpr std::string_view kCVPixelBufferOpenGLCompatibilityKey = "OpenGLCompatibility";
inline constexpr std::string_view kCVPixelBufferOpenGLESCompatibilityKey = "OpenGLESCompatibility";
inline constexpr std::string_view kCVPixelBufferIOSurfacePropertiesKey = "IOSurfaceProperties";
inline constexpr std::string_view kCVPixelBufferIOSurfaceOpenGLESTextureCompatibilityKey =
    "IOSurfaceOpenGLESTextureCompatibility";
inline constexpr std::string_view kCVPixelBufferIOSurfaceOpenGLESFBOCompatibilityKey =
    "IOSurfaceOpenGLESFBOCompatibility";
inline constexpr std::string_view kCVPixelBufferIOSurfaceCoreAnimationCompatibilityKey =
    "IOSurfaceCoreAnimationCompatibility";
inline constexpr std::string_view kCVPixelBufferCGImageCompatibilityKey = "CGImageCompatibility";
inline constexpr std::string_view kCVPixelBufferCGBitmapContextCompatibilityKey =
    "CGBitmapContextCompatibility";
inline constexpr std::string_view kCVPixelBufferBytesPerRowAlignmentKey = "BytesPerRowAlignment";

// The memory layout of a pixel format. Packed formats have one entry in
// `planes` and planeCount 0.
struct CVPixelFormatDescription {
    struct Plane {
        int bytesPerPixel = 0;  // bytes of one sample group in this plane
        int horizontalSubsampling = 1;
        int verticalSubsampling = 1;
    };
    OSType pixelFormat = 0;
    std::size_t planeCount = 0;
    Plane planes[3] = {};
};

// Null for a format this layer does not know.
const CVPixelFormatDescription* CVPixelFormatDescriptionForType(OSType pixelFormat);

class CVPixelBuffer;
using CVPixelBufferRef = std::shared_ptr<CVPixelBuffer>;

// Called once when a buffer made over caller memory goes away, with the base
// address that was handed to `createWithBytes`.
using CVPixelBufferReleaseBytesCallback = std::function<void(void* baseAddress)>;

class CVPixelBuffer {
  public:
    // A buffer with new, zero-filled memory. `attributes` absent means none.
    // Fails with kCVReturnInvalidArgument for a non-positive size,
    // kCVReturnInvalidPixelFormat for an unknown format, kCVReturnInvalidSize
    // when the size overflows or exceeds 2^34 bytes, kCVReturnAllocationFailed
    // when memory cannot be had.
    [[nodiscard]] static std::expected<CVPixelBufferRef, CVReturn> create(
        std::int64_t width, std::int64_t height, OSType pixelFormat,
        std::optional<AttributeDictionary> attributes = std::nullopt);

    // A packed buffer over caller memory of at least bytesPerRow x height
    // bytes. Preconditions: bytesPerRow >= width x bytes per pixel, planar
    // formats are refused (kCVReturnInvalidPixelFormat). On success the buffer
    // calls `release` (when set) with baseAddress as it goes away; on failure
    // `release` is not called and the memory stays the caller's.
    [[nodiscard]] static std::expected<CVPixelBufferRef, CVReturn> createWithBytes(
        std::int64_t width, std::int64_t height, OSType pixelFormat, void* baseAddress,
        std::size_t bytesPerRow, CVPixelBufferReleaseBytesCallback release,
        std::optional<AttributeDictionary> attributes = std::nullopt);

    ~CVPixelBuffer();
    CVPixelBuffer(const CVPixelBuffer&) = delete;
    CVPixelBuffer& operator=(const CVPixelBuffer&) = delete;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    OSType pixelFormatType() const { return format_->pixelFormat; }
    const CVPixelFormatDescription& formatDescription() const { return *format_; }
    bool isPlanar() const { return format_->planeCount > 0; }
    // 0 for packed formats.
    std::size_t planeCount() const { return format_->planeCount; }

    // Plane 0's memory.
    std::uint8_t* baseAddress() const { return baseAddressOfPlane(0); }
    std::size_t bytesPerRow() const { return bytesPerRowOfPlane(0); }
    // Bytes from the base address to the end of the last plane.
    std::size_t dataSize() const { return dataSize_; }

    // Null / 0 for a plane index beyond the last plane (see the header note
    // on packed buffers).
    std::uint8_t* baseAddressOfPlane(std::size_t plane) const;
    std::size_t bytesPerRowOfPlane(std::size_t plane) const;
    std::size_t widthOfPlane(std::size_t plane) const;
    std::size_t heightOfPlane(std::size_t plane) const;

    // Row `row` of plane `plane`, bytesPerRow bytes long; empty when either
    // index is out of range.
    std::span<std::uint8_t> rowOfPlane(std::size_t plane, std::size_t row) const;
    // The same without the range check, for loops that checked their bounds.
    std::uint8_t* rowOfPlaneUnchecked(std::size_t plane, std::size_t row) const {
        return planes_[plane].base + row * planes_[plane].bytesPerRow;
    }

    // Status 0 on success. Unlock needs the flags of an outstanding lock:
    // otherwise kCVReturnInvalidArgument and nothing changes.
    // The lock state is not part of the buffer's value, so a buffer that is
    // only read can be locked through a const reference.
    CVReturn lockBaseAddress(CVPixelBufferLockFlags flags) const;
    CVReturn unlockBaseAddress(CVPixelBufferLockFlags flags) const;
    // Outstanding locks, all flags together.
    int lockCount() const;
    int readOnlyLockCount() const;

    void setAttachment(std::string_view key, AttributeValue value, CVAttachmentMode mode);
    void removeAttachment(std::string_view key);
    void removeAllAttachments();
    // The value stored under key, and its mode.
    std::optional<std::pair<AttributeValue, CVAttachmentMode>> attachment(
        std::string_view key) const;
    // Every attachment stored with `mode` (CVBufferGetAttachments).
    AttributeDictionary attachments(CVAttachmentMode mode) const;

    // The attributes the buffer was created with (absent when none were given).
    const std::optional<AttributeDictionary>& creationAttributes() const { return attributes_; }

    // Buffers alive in this process; lets tests see that a buffer was released.
    static std::int64_t liveCount();

  private:
    struct PlaneStorage {
        std::uint8_t* base = nullptr;
        std::size_t bytesPerRow = 0;
        std::size_t width = 0;
        std::size_t height = 0;
    };
    struct Lock;
    CVPixelBuffer();

    std::size_t width_ = 0;
    std::size_t height_ = 0;
    const CVPixelFormatDescription* format_ = nullptr;
    PlaneStorage planes_[3] = {};
    std::size_t dataSize_ = 0;
    void* ownedMemory_ = nullptr;
    void* callerMemory_ = nullptr;
    CVPixelBufferReleaseBytesCallback release_;
    std::optional<AttributeDictionary> attributes_;
    std::map<std::string, std::pair<AttributeValue, CVAttachmentMode>, std::less<>> attachments_;
    std::unique_ptr<Lock> lock_;
};

// The seam through which tests make creation or locking fail. A hook that
// returns a non-zero status makes the call fail with it. Hooks belong to the
// calling thread. testing/pixel_buffer_faults.h wraps this for tests.
struct CVPixelBufferFaultHooks {
    std::function<CVReturn(std::int64_t width, std::int64_t height, OSType pixelFormat)> create;
    std::function<CVReturn(const CVPixelBuffer& buffer, CVPixelBufferLockFlags flags)> lock;
};

// Installs hooks for the calling thread and returns the previous ones.
CVPixelBufferFaultHooks setCVPixelBufferFaultHooks(CVPixelBufferFaultHooks hooks);

}  // namespace letterpad::inline v1
