/*
 * Implements the pixel buffers: a fixed table of format layouts, creation that sizes each plane
 * with overflow checks and carves every plane out of one zero-filled block, a wrapper over caller
 * memory, lock counts kept under a mutex, and attachments kept in a map. Both factories first ask
 * the calling thread's fault hooks, then check their arguments, then fill a buffer made by the
 * private constructor and hand it to a shared_ptr. The destructor frees the owned block or passes
 * caller memory to the release callback, and a process-wide atomic counts the buffers still alive.
 */
#include <letterpad/graphics/cv_pixel_buffer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include <letterpad/base/checked.h>

namespace letterpad::inline v1 {
namespace {

using Plane = CVPixelFormatDescription::Plane;

// One unsubsampled plane with planeCount 0, so plane 0 takes the buffer's own width and height.
constexpr CVPixelFormatDescription packed(OSType format, int bytesPerPixel) {
    return {format, 0, {Plane{bytesPerPixel, 1, 1}, Plane{}, Plane{}}};
}

// Searched front to back by CVPixelFormatDescriptionForType, so the first entry for a format wins.
// Plane{2, 2, 2} has 2 bytes per sample group at half the width and half the height.
constexpr std::array kFormats = {
    packed(kCVPixelFormatType_32BGRA, 4),
    packed(kCVPixelFormatType_32ARGB, 4),
    packed(kCVPixelFormatType_32RGBA, 4),
    packed(kCVPixelFormatType_32ABGR, 4),
    packed(kCVPixelFormatType_24RGB, 3),
    packed(kCVPixelFormatType_24BGR, 3),
    packed(kCVPixelFormatType_OneComponent8, 1),
    packed(kCVPixelFormatType_TwoComponent8, 2),
    packed(kCVPixelFormatType_16Gray, 2),
    packed(kCVPixelFormatType_OneComponent16Half, 2),
    packed(kCVPixelFormatType_OneComponent32Float, 4),
    packed(kCVPixelFormatType_DepthFloat32, 4),
    packed(kCVPixelFormatType_DisparityFloat32, 4),
    packed(kCVPixelFormatType_64RGBAHalf, 8),
    packed(kCVPixelFormatType_128RGBAFloat, 16),
    CVPixelFormatDescription{kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                             2,
                             {Plane{1, 1, 1}, Plane{2, 2, 2}, Plane{}}},
    CVPixelFormatDescription{kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
                             2,
                             {Plane{1, 1, 1}, Plane{2, 2, 2}, Plane{}}},
    CVPixelFormatDescription{
        kCVPixelFormatType_420YpCbCr8Planar, 3, {Plane{1, 1, 1}, Plane{1, 2, 2}, Plane{1, 2, 2}}},
};

// Larger requests are refused rather than handed to the allocator.
constexpr std::size_t kMaxBytes = std::size_t{1} << 34;
// Used when the attributes give no row alignment.
constexpr std::size_t kDefaultRowAlignment = 16;
// Where the first plane starts in the block from calloc.
constexpr std::size_t kBaseAlignment = 64;

// Raised by the constructor and lowered by the destructor, so a buffer dropped by a failed create
// is not counted.
std::atomic<std::int64_t> gLiveBuffers{0};

// Per thread: hooks set on one thread never change creation or locking on another.
thread_local CVPixelBufferFaultHooks tHooks;

// a * b + c without overflow, or nullopt.
std::optional<std::size_t> mulAdd(std::size_t a, std::size_t b, std::size_t c) {
    // Called with c = 0, it serves as a checked multiply.
    return checkedMulAdd(a, b, c);
}

// multiple must not be zero; create only passes values from 1 to 4096. For example, 10 rounded to
// 16 has rest 10 and gets 6 added, giving 16. Any alignment works, not only powers of two.
std::optional<std::size_t> roundUp(std::size_t value, std::size_t multiple) {
    const auto rest = value % multiple;
    if (rest == 0) {
        return value;
    }
    return mulAdd(1, value, multiple - rest);
}

// Runs before any argument check, so a hook also sees sizes that would be refused.
CVReturn checkCreate(std::int64_t width, std::int64_t height, OSType format) {
    if (tHooks.create) {
        return tHooks.create(width, height, format);
    }
    return kCVReturnSuccess;
}

}  // namespace

// Points into the static table, so the pointer stays valid for the whole process.
const CVPixelFormatDescription* CVPixelFormatDescriptionForType(OSType pixelFormat) {
    for (const auto& description : kFormats) {
        if (description.pixelFormat == pixelFormat) {
            return &description;
        }
    }
    return nullptr;
}

// Read-only and read-write locks are counted apart, so an unlock must name the flags of a lock
// still open.
struct CVPixelBuffer::Lock {
    std::mutex mutex;
    int readOnly = 0;
    int readWrite = 0;
};

// The lock lives behind a pointer, so const methods can still change its mutex and counts.
CVPixelBuffer::CVPixelBuffer() : lock_(std::make_unique<Lock>()) {
    ++gLiveBuffers;
}

// create sets only ownedMemory_ and createWithBytes sets only release_. The block freed here is
// the pointer calloc gave, not the aligned base.
CVPixelBuffer::~CVPixelBuffer() {
    if (ownedMemory_ != nullptr) {
        std::free(ownedMemory_);
    }
    if (release_) {
        release_(callerMemory_);
    }
    --gLiveBuffers;
}

std::int64_t CVPixelBuffer::liveCount() {
    return gLiveBuffers.load();
}

std::expected<CVPixelBufferRef, CVReturn> CVPixelBuffer::create(
    std::int64_t width, std::int64_t height, OSType pixelFormat,
    std::optional<AttributeDictionary> attributes) {
    if (const auto status = checkCreate(width, height, pixelFormat); status != kCVReturnSuccess) {
        return std::unexpected(status);
    }
    if (width <= 0 || height <= 0) {
        return std::unexpected(kCVReturnInvalidArgument);
    }
    const auto* format = CVPixelFormatDescriptionForType(pixelFormat);
    if (format == nullptr) {
        return std::unexpected(kCVReturnInvalidPixelFormat);
    }
    std::size_t alignment = kDefaultRowAlignment;
    if (attributes) {
        if (auto it = attributes->find(kCVPixelBufferBytesPerRowAlignmentKey);
            it != attributes->end()) {
            const auto requested = it->second.asInteger();
            // Anything that is not an integer from 1 to 4096 fails the whole call.
            if (!requested || *requested <= 0 || *requested > 4096) {
                return std::unexpected(kCVReturnInvalidPixelBufferAttributes);
            }
            alignment = static_cast<std::size_t>(*requested);
        }
    }

    // Held by unique_ptr, so each early return below deletes the buffer.
    std::unique_ptr<CVPixelBuffer> buffer(new CVPixelBuffer());
    buffer->width_ = static_cast<std::size_t>(width);
    buffer->height_ = static_cast<std::size_t>(height);
    buffer->format_ = format;
    const std::size_t planes = std::max<std::size_t>(format->planeCount, 1);
    std::size_t offsets[3] = {};
    std::size_t total = 0;
    for (std::size_t p = 0; p < planes; ++p) {
        const auto& layout = format->planes[p];
        auto& plane = buffer->planes_[p];
        const auto hs = static_cast<std::size_t>(layout.horizontalSubsampling);
        const auto vs = static_cast<std::size_t>(layout.verticalSubsampling);
        // Rounds up, so an odd size keeps its last sample: width 641 with subsampling 2 gives 320
        // + 1 = 321.
        plane.width = buffer->width_ / hs + (buffer->width_ % hs != 0 ? 1 : 0);
        plane.height = buffer->height_ / vs + (buffer->height_ % vs != 0 ? 1 : 0);
        // For 420v at 641x481, plane 0 has rows of 641 bytes padded to 656, times 481 gives
        // 315536. Plane 1 is 321 x 2 = 642 padded to 656, times 241 gives 158096, so the total is
        // 473632.
        const auto row = mulAdd(plane.width, static_cast<std::size_t>(layout.bytesPerPixel), 0);
        const auto padded = row ? roundUp(*row, alignment) : std::nullopt;
        const auto end = padded ? mulAdd(*padded, plane.height, total) : std::nullopt;
        // kMaxBytes caps the running total of all planes, not each plane alone.
        if (!end || *end > kMaxBytes) {
            return std::unexpected(kCVReturnInvalidSize);
        }
        plane.bytesPerRow = *padded;
        offsets[p] = total;
        total = *end;
    }
    // calloc leaves untouched pages to the kernel's zero pages. One line more
    // puts the pixels on a cache-line boundary (calloc's large blocks start 16
    // bytes past one): a kernel's 64-byte reads and writes then touch one line
    // each. Quarter turns of 640x480 and 2048x2048 were faster so in four runs
    // of five on the development machine.
    auto* memory = static_cast<std::uint8_t*>(std::calloc(total + kBaseAlignment - 1, 1));
    // Ends the call before any plane gets an address.
    if (memory == nullptr) {
        return std::unexpected(kCVReturnAllocationFailed);
    }
    // If memory % 64 is 16, then 48 bytes are skipped; if it is 0, then (64 - 0) % 64 skips none.
    // The 63 extra bytes from calloc cover the largest skip.
    auto* base =
        memory + (kBaseAlignment - reinterpret_cast<std::uintptr_t>(memory) % kBaseAlignment) %
                     kBaseAlignment;
    buffer->ownedMemory_ = memory;
    // Counts from base, so the bytes skipped for alignment are left out.
    buffer->dataSize_ = total;
    for (std::size_t p = 0; p < planes; ++p) {
        buffer->planes_[p].base = base + offsets[p];
    }
    buffer->attributes_ = std::move(attributes);
    return CVPixelBufferRef(buffer.release());
}

std::expected<CVPixelBufferRef, CVReturn> CVPixelBuffer::createWithBytes(
    std::int64_t width, std::int64_t height, OSType pixelFormat, void* baseAddress,
    std::size_t bytesPerRow, CVPixelBufferReleaseBytesCallback release,
    std::optional<AttributeDictionary> attributes) {
    if (const auto status = checkCreate(width, height, pixelFormat); status != kCVReturnSuccess) {
        return std::unexpected(status);
    }
    // A null address fails before the format is looked up.
    if (width <= 0 || height <= 0 || baseAddress == nullptr) {
        return std::unexpected(kCVReturnInvalidArgument);
    }
    const auto* format = CVPixelFormatDescriptionForType(pixelFormat);
    // Only packed formats can wrap caller memory, since one stride and one address cannot describe
    // several planes.
    if (format == nullptr || format->planeCount > 0) {
        return std::unexpected(kCVReturnInvalidPixelFormat);
    }
    const auto minRow = mulAdd(static_cast<std::size_t>(width),
                               static_cast<std::size_t>(format->planes[0].bytesPerPixel), 0);
    // The size includes the padding of the last row, so the caller's memory must hold bytesPerRow
    // x height bytes.
    const auto size = mulAdd(bytesPerRow, static_cast<std::size_t>(height), 0);
    if (!minRow || !size) {
        return std::unexpected(kCVReturnInvalidSize);
    }
    // Every refusal happens before a buffer exists, so release is never called and the memory
    // stays the caller's.
    if (bytesPerRow < *minRow) {
        return std::unexpected(kCVReturnInvalidArgument);
    }
    std::unique_ptr<CVPixelBuffer> buffer(new CVPixelBuffer());
    buffer->width_ = static_cast<std::size_t>(width);
    buffer->height_ = static_cast<std::size_t>(height);
    buffer->format_ = format;
    // In field order: base, bytesPerRow, width, height.
    buffer->planes_[0] = {static_cast<std::uint8_t*>(baseAddress), bytesPerRow, buffer->width_,
                          buffer->height_};
    buffer->dataSize_ = *size;
    buffer->callerMemory_ = baseAddress;
    buffer->release_ = std::move(release);
    buffer->attributes_ = std::move(attributes);
    return CVPixelBufferRef(buffer.release());
}

std::uint8_t* CVPixelBuffer::baseAddressOfPlane(std::size_t plane) const {
    // max(planeCount, 1) lets plane 0 of a packed buffer through, while a higher index gives null.
    return plane < std::max<std::size_t>(format_->planeCount, 1) ? planes_[plane].base : nullptr;
}

std::size_t CVPixelBuffer::bytesPerRowOfPlane(std::size_t plane) const {
    return plane < std::max<std::size_t>(format_->planeCount, 1) ? planes_[plane].bytesPerRow : 0;
}

std::size_t CVPixelBuffer::widthOfPlane(std::size_t plane) const {
    return plane < std::max<std::size_t>(format_->planeCount, 1) ? planes_[plane].width : 0;
}

std::size_t CVPixelBuffer::heightOfPlane(std::size_t plane) const {
    return plane < std::max<std::size_t>(format_->planeCount, 1) ? planes_[plane].height : 0;
}

// The span includes each row's padding, not only width x bytes per pixel.
std::span<std::uint8_t> CVPixelBuffer::rowOfPlane(std::size_t plane, std::size_t row) const {
    if (plane >= std::max<std::size_t>(format_->planeCount, 1) || row >= planes_[plane].height) {
        return {};
    }
    return {rowOfPlaneUnchecked(plane, row), planes_[plane].bytesPerRow};
}

CVReturn CVPixelBuffer::lockBaseAddress(CVPixelBufferLockFlags flags) const {
    // Flag 0 means read-write. Any bit other than ReadOnly is refused.
    if ((flags & ~kCVPixelBufferLock_ReadOnly) != 0) {
        return kCVReturnInvalidArgument;
    }
    // The hook runs before the counts are touched, so a failing hook changes nothing.
    if (tHooks.lock) {
        if (const auto status = tHooks.lock(*this, flags); status != kCVReturnSuccess) {
            return status;
        }
    }
    std::lock_guard guard(lock_->mutex);
    ++((flags & kCVPixelBufferLock_ReadOnly) != 0 ? lock_->readOnly : lock_->readWrite);
    return kCVReturnSuccess;
}

CVReturn CVPixelBuffer::unlockBaseAddress(CVPixelBufferLockFlags flags) const {
    if ((flags & ~kCVPixelBufferLock_ReadOnly) != 0) {
        return kCVReturnInvalidArgument;
    }
    std::lock_guard guard(lock_->mutex);
    int& count = (flags & kCVPixelBufferLock_ReadOnly) != 0 ? lock_->readOnly : lock_->readWrite;
    // An unlock with no matching lock fails and leaves the counts as they were.
    if (count == 0) {
        return kCVReturnInvalidArgument;
    }
    --count;
    return kCVReturnSuccess;
}

int CVPixelBuffer::lockCount() const {
    // Both counts are read under one lock, so the sum never mixes two moments.
    std::lock_guard guard(lock_->mutex);
    return lock_->readOnly + lock_->readWrite;
}

int CVPixelBuffer::readOnlyLockCount() const {
    std::lock_guard guard(lock_->mutex);
    return lock_->readOnly;
}

void CVPixelBuffer::setAttachment(std::string_view key, AttributeValue value,
                                  CVAttachmentMode mode) {
    // A second set under the same key replaces both its value and its mode.
    attachments_.insert_or_assign(std::string(key), std::pair{std::move(value), mode});
}

void CVPixelBuffer::removeAttachment(std::string_view key) {
    // The map's transparent std::less<> lets a string_view be looked up without building a string.
    if (auto it = attachments_.find(key); it != attachments_.end()) {
        attachments_.erase(it);
    }
}

void CVPixelBuffer::removeAllAttachments() {
    attachments_.clear();
}

std::optional<std::pair<AttributeValue, CVAttachmentMode>> CVPixelBuffer::attachment(
    std::string_view key) const {
    // Returns a copy of the value and its mode.
    if (auto it = attachments_.find(key); it != attachments_.end()) {
        return it->second;
    }
    return std::nullopt;
}

AttributeDictionary CVPixelBuffer::attachments(CVAttachmentMode mode) const {
    AttributeDictionary out;
    for (const auto& [key, entry] : attachments_) {
        // Keeps only entries stored with this mode, in the map's key order.
        if (entry.second == mode) {
            out.emplace(key, entry.first);
        }
    }
    return out;
}

CVPixelBufferFaultHooks setCVPixelBufferFaultHooks(CVPixelBufferFaultHooks hooks) {
    // Returns the hooks that were in place so the caller can put them back.
    return std::exchange(tHooks, std::move(hooks));
}

}  // namespace letterpad::inline v1
