/*
 * Converts three float planes into packed four-byte pixels. The entry point first checks pointers,
 * sizes and row strides, then computes one scale per channel. It hands each row to convertRow,
 * whose kernel runs under cpu::vectorized and packs three scaled bytes and a fixed alpha into one
 * little-endian word.
 */
#include <letterpad/graphics/vimage.h>

#include <bit>

#include <letterpad/graphics/vector_clones.h>

namespace letterpad::inline v1 {
namespace {

// The byte for v: scaled, limited, rounded to nearest even by the 1.5 x 2^23
// trick (exact for 0 ... 255). NaN and 0 x infinity fall to 0.
inline std::uint32_t toByte(float v, float min, float scale) {
    float s = (v - min) * scale;
    // Both clamps are comparisons, which are false for NaN, so a NaN s becomes 0 at the first.
    s = s > 0.0f ? s : 0.0f;
    s = s < 255.0f ? s : 255.0f;
    // Adding 1.5 x 2^23 fixes the exponent, so the low mantissa bits hold the rounded integer. For
    // example, 2.5 becomes 12582914.5, which rounds to the even 12582914, whose low byte is 2.
    return std::bit_cast<std::uint32_t>(s + 12582912.0f) & 0xFFu;
}

void convertRow(const float* b, const float* g, const float* r, std::uint32_t alpha,
                std::uint32_t* out, vImagePixelCount width, const float* min, const float* scale) {
    cpu::vectorized([&] {
        for (vImagePixelCount x = 0; x < width; ++x) {
            out[x] = toByte(b[x], min[0], scale[0]) | (toByte(g[x], min[1], scale[1]) << 8) |
                     (toByte(r[x], min[2], scale[2]) << 16) | alpha;
        }
    });
}

}  // namespace

vImage_Error vImageConvert_PlanarFToBGRX8888(const vImage_Buffer& blue, const vImage_Buffer& green,
                                             const vImage_Buffer& red, std::uint8_t alpha,
                                             const vImage_Buffer& dest, const float max[3],
                                             const float min[3], vImage_Flags /*flags*/) {
    if (blue.data == nullptr || green.data == nullptr || red.data == nullptr ||
        dest.data == nullptr || max == nullptr || min == nullptr) {
        return kvImageNullPointerArgument;
    }
    const vImage_Buffer* planes[3] = {&blue, &green, &red};
    for (const auto* p : planes) {
        if (p->width != dest.width || p->height != dest.height) {
            return kvImageBufferSizeMismatch;
        }
        // Rows are addressed as float pointers, so rowBytes must be a whole number of floats and
        // hold at least width of them.
        if (p->rowBytes / sizeof(float) < p->width || p->rowBytes % sizeof(float) != 0) {
            return kvImageInvalidParameter;
        }
    }
    // Destination pixels are stored as 32-bit words, so both the row stride and the base address
    // must be multiples of 4.
    if (dest.rowBytes / 4 < dest.width || dest.rowBytes % 4 != 0 ||
        reinterpret_cast<std::uintptr_t>(dest.data) % 4 != 0) {
        return kvImageInvalidParameter;
    }
    float scale[3];
    for (int i = 0; i < 3; ++i) {
        // When max equals min, the scale is 255 / 0, which is infinity. Values above min then
        // clamp to 255, while min itself gives 0 x infinity, a NaN, and so 0.
        scale[i] = 255.0f / (max[i] - min[i]);
    }
    // The output bytes are written as little-endian 32-bit words.
    static_assert(std::endian::native == std::endian::little);
    // Alpha goes in the top byte of the word, which on little-endian is the fourth byte in memory.
    const std::uint32_t a = std::uint32_t{alpha} << 24;
    for (vImagePixelCount y = 0; y < dest.height; ++y) {
        const auto row = [y](const vImage_Buffer& buffer) {
            // The division is exact after the checks above. For example, rowBytes 64 steps 16
            // floats per row.
            return static_cast<const float*>(buffer.data) + y * (buffer.rowBytes / sizeof(float));
        };
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dest.data) +
                                                     y * dest.rowBytes);
        convertRow(row(blue), row(green), row(red), a, out, dest.width, min, scale);
    }
    return kvImageNoError;
}

}  // namespace letterpad::inline v1
