/*
 * Decodes PNG and JPEG bytes into CGImage bitmaps, encodes bitmaps back to either format, reads
 * the EXIF orientation from either container and turns file URLs into paths. decodeImage sniffs
 * the signature and hands the bytes to libpng's simplified API or to libjpeg, each capped at
 * kMaxPixels; loadImageFile feeds it a whole file. Encoding first runs through packPixels, which
 * flattens any 8-bit layout into straight grey or RGB rows, then libpng or libjpeg compresses them
 * in memory and the write*File functions save the result. libjpeg reports errors by longjmp into
 * decodeJpegInto or encodeJpegInto, so those helpers keep objects with destructors outside the
 * setjmp frame. Failures raised here go through ioError, which maps an IoFailure to a library
 * error kind.
 */
#include <letterpad/graphics/image_io.h>

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include <letterpad/base/checked.h>

namespace letterpad::inline v1 {
namespace {

// Images larger than this many pixels are refused before decoding.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// The image files' failures, by what happened.
enum IoFailure : long {
    // The values start at 1 and double as indices into the table in ioError, so a new failure
    // needs its kind at the same position there.
    kNotAnImage = 1,
    kCorrupt = 2,
    kTooLarge = 3,
    kCannotRead = 4,
    kCannotWrite = 5,
    kNeeds8Bit = 6,
    kCannotEncode = 7,
    kBadQuality = 8,
};

Error ioError(IoFailure failure, std::string text) {
    // Index 0 belongs to no IoFailure; it pads the table so each enum value indexes its own kind
    // directly, e.g. kTooLarge (3) picks kLibraryErrorOutOfMemory.
    static constexpr LibraryErrorCode kinds[] = {kLibraryErrorUnsupported,
                                                 kLibraryErrorUnsupported,
                                                 kLibraryErrorDecodeFailure,
                                                 kLibraryErrorOutOfMemory,
                                                 kLibraryErrorIO,
                                                 kLibraryErrorIO,
                                                 kLibraryErrorUnsupported,
                                                 kLibraryErrorCreationFailed,
                                                 kLibraryErrorInvalidArgument};
    return libraryError(kinds[failure], std::move(text));
}

// begin_read parses the header into `image`, then finish_read converts every pixel to the format
// set in between. Files that are grey without alpha become one byte a pixel; anything with colour
// or alpha, including palettes and grey with alpha, becomes four bytes RGBA.
std::expected<CGImageRef, Error> decodePng(std::span<const std::uint8_t> bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return std::unexpected(ioError(kCorrupt, std::string("corrupt PNG: ") + image.message));
    }
    // The product is taken in 64 bits so two 32-bit sides cannot wrap; the cap also bounds the
    // stride, since 4 × 2^28 = 2^30 still fits the png_int_32 passed to finish_read.
    if (std::uint64_t{image.width} * image.height > kMaxPixels) {
        // Releases what begin_read allocated, as a refused image never reaches finish_read.
        png_image_free(&image);
        return std::unexpected(ioError(kTooLarge, "image too large"));
    }
    const bool grey =
        (image.format & PNG_FORMAT_FLAG_COLOR) == 0 && (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
    // Read here because the next line overwrites image.format with the requested output format.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
    const std::size_t rowBytes = std::size_t{image.width} * (grey ? 1 : 4);
    std::vector<std::uint8_t> pixels(rowBytes * image.height);
    // With a null background and colormap libpng composes nothing and writes rows rowBytes apart
    // into `pixels`.
    if (png_image_finish_read(&image, nullptr, pixels.data(), static_cast<png_int_32>(rowBytes),
                              nullptr) == 0) {
        return std::unexpected(ioError(kCorrupt, std::string("corrupt PNG: ") + image.message));
    }
    if (grey) {
        return CGImage::create(image.width, image.height, 8, 8, rowBytes,
                               CGColorSpace::createDeviceGray(), kCGImageAlphaNone,
                               std::move(pixels));
    }
    return CGImage::create(
        image.width, image.height, 8, 32, rowBytes, CGColorSpace::createDeviceRGB(),
        alpha ? kCGImageAlphaLast : kCGImageAlphaNoneSkipLast, std::move(pixels));
}

// `base` must stay the first member: libjpeg hands back only a jpeg_error_mgr pointer, and
// jpegErrorExit casts it to the enclosing struct to reach the jump buffer and the message.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit, which would end the process: formats the message into the
// manager and jumps back to the setjmp in decodeJpegInto or encodeJpegInto, never returning to
// libjpeg.
void jpegErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    info->err->format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Drops every message, so encoding stays silent.
void jpegQuiet(j_common_ptr /*info*/, int /*level*/) {}

// A warning while decoding is data libjpeg made up: a file that ends early is
// finished in grey, corrupt data is skipped. Either is a failure to decode,
// not a picture.
void jpegWarningIsError(j_common_ptr info, int level) {
    // libjpeg passes a negative level for warnings and zero or more for trace messages, so only
    // warnings take the error path.
    if (level < 0) {
        info->err->error_exit(info);
    }
}

// libjpeg's error handler for one call: errors jump back with their message,
// warnings are not printed.
jpeg_error_mgr* quietErrors(JpegErrorManager& errors) {
    // jpeg_std_error installs all default handlers first; the overrides follow so format_message
    // and the rest stay libjpeg's own.
    jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    errors.base.emit_message = jpegQuiet;
    // Leaves an empty, terminated message in case nothing formats one before the caller copies it.
    errors.message[0] = '\0';
    return &errors.base;
}

// Decodes into `pixels` (resized here, before any jump can happen); returns
// false with `message` set on failure. No object with a destructor lives
// between setjmp and a longjmp.
bool decodeJpegInto(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& pixels,
                    unsigned& width, unsigned& height, bool& grey, char* message) {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = quietErrors(errors);
    // Decoding swaps the silent handler for this one so a warning also fails.
    errors.base.emit_message = jpegWarningIsError;
    // setjmp returns nonzero when jpegErrorExit jumps back; `info` may then be only half set up,
    // and destroying it releases whatever libjpeg had allocated.
    if (setjmp(errors.jump) != 0) {
        std::strncpy(message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Must follow setting info.err, since creation itself reports errors through it.
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // TRUE demands an image, so a tables-only stream is an error rather than a return.
    jpeg_read_header(&info, TRUE);
    grey = info.num_components == 1;
    // The output colour space must be chosen between reading the header and starting
    // decompression; RGBX gives four bytes a pixel with the fourth unused, matching the skip-last
    // layout decodeJpeg declares.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGBX;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    // The output size is known only after start_decompress; the 64-bit product keeps two large
    // sides from wrapping.
    if (std::uint64_t{width} * height > kMaxPixels) {
        std::strncpy(message, "image too large", JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&info);
        return false;
    }
    const std::size_t rowBytes = std::size_t{width} * (grey ? 1 : 4);
    pixels.resize(rowBytes * height);
    while (info.output_scanline < info.output_height) {
        // One row per call: output_scanline advances with each row read, so the pointer always
        // lands on the next unfilled row of `pixels`.
        JSAMPROW row = pixels.data() + std::size_t{info.output_scanline} * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // jpeg_finish_decompress reads the rest of the stream up to its end marker, so problems found
    // there also reach jpegWarningIsError.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// decodeJpegInto does the libjpeg work with only plain outputs; this wrapper then builds the error
// or the image from them.
std::expected<CGImageRef, Error> decodeJpeg(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> pixels;
    unsigned width = 0;
    unsigned height = 0;
    bool grey = false;
    char message[JMSG_LENGTH_MAX] = {};
    if (!decodeJpegInto(bytes, pixels, width, height, grey, message)) {
        return std::unexpected(ioError(kCorrupt, std::string("corrupt JPEG: ") + message));
    }
    if (grey) {
        // Grey rows are one byte a pixel, so the stride equals the width.
        return CGImage::create(width, height, 8, 8, width, CGColorSpace::createDeviceGray(),
                               kCGImageAlphaNone, std::move(pixels));
    }
    return CGImage::create(width, height, 8, 32, std::size_t{width} * 4,
                           CGColorSpace::createDeviceRGB(), kCGImageAlphaNoneSkipLast,
                           std::move(pixels));
}

}  // namespace

// Chooses the decoder by signature alone: the eight-byte PNG signature, or JPEG's start-of-image
// FF D8 followed by the FF of the next marker. Anything shorter or different is refused before any
// library sees it.
std::expected<CGImageRef, Error> decodeImage(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) {
        return decodePng(bytes);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return decodeJpeg(bytes);
    }
    return std::unexpected(ioError(kNotAnImage, "not a PNG or JPEG image"));
}

// Reads the whole file into memory and passes it to decodeImage; an empty file is refused there as
// not an image.
std::expected<CGImageRef, Error> loadImageFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::unexpected(ioError(kCannotRead, "cannot open " + path));
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    // bad() signals a read error; reaching the end of the file, which stops the iterator, is not
    // one.
    if (file.bad()) {
        return std::unexpected(ioError(kCannotRead, "cannot read " + path));
    }
    return decodeImage(bytes);
}

namespace {

// Rounds to nearest: c = 64, a = 128 gives (16320 + 64) / 128 = 128. A colour larger than its
// alpha would pass 255 and is clamped; zero alpha gives 0.
std::uint8_t unpremultiplied(std::uint8_t c, std::uint8_t a) {
    if (a == 0) {
        return 0;
    }
    const unsigned v = (unsigned{c} * 255 + a / 2) / a;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// The image's samples as packed rows of straight (not premultiplied) grey or
// RGB, with alpha last when `keepAlpha` and the image has it.
struct PackedPixels {
    std::vector<std::uint8_t> bytes;
    std::size_t rowBytes = 0;
    bool grey = false;
    bool alpha = false;
};

// Walks every pixel through the layout's byte offsets, a negative offset meaning the channel is
// absent, and writes 1 to 4 bytes a pixel: grey or R, G, B, then alpha when kept. `format` only
// names the target in the error text.
std::expected<PackedPixels, Error> packPixels(const CGImage& image, const char* format,
                                              bool keepAlpha) {
    const auto layout = image.pixelLayout();
    if (!layout) {
        return std::unexpected(
            ioError(kNeeds8Bit, std::string(format) + " needs an image with 8-bit samples"));
    }
    const bool imageAlpha = layout->alpha >= 0;
    PackedPixels packed;
    packed.alpha = imageAlpha && keepAlpha;
    // An image with no red channel, such as alpha only, is written as grey; colour() yields 0 for
    // it, so every sample is grey 0 with its alpha beside it.
    packed.grey = layout->gray || layout->red < 0;
    const std::size_t channels = (packed.grey ? 1 : 3) + (packed.alpha ? 1 : 0);
    // A quarter of png_int_32's maximum keeps a four-channel row's byte count within the signed
    // stride libpng takes.
    constexpr std::size_t kMaxSide = std::numeric_limits<png_int_32>::max() / 4;
    if (image.width() > kMaxSide || image.height() > kMaxSide) {
        return std::unexpected(ioError(kTooLarge, "image too large"));
    }
    packed.rowBytes = image.width() * channels;
    // resizeVector reports failure rather than throwing, which turns an oversized or unallocatable
    // buffer into a too-large error.
    if (!resizeVector(packed.bytes, packed.rowBytes * image.height())) {
        return std::unexpected(ioError(kTooLarge, "image too large"));
    }
    // Source pixels lie bitsPerPixel / 8 bytes apart, e.g. 4 for 32-bit RGBA; `in` restarts at
    // each row's start, so row padding is skipped.
    const std::size_t step = image.bitsPerPixel() / 8;
    for (std::size_t y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = image.rowUnchecked(y);
        std::uint8_t* out = packed.bytes.data() + y * packed.rowBytes;
        for (std::size_t x = 0; x < image.width(); ++x, in += step) {
            // Images without alpha count as opaque, which makes unpremultiplied leave their colour
            // unchanged.
            const std::uint8_t a = imageAlpha ? in[layout->alpha] : 255;
            const auto colour = [&](int offset) -> std::uint8_t {
                if (offset < 0) {
                    return 0;
                }
                return layout->premultiplied ? unpremultiplied(in[offset], a) : in[offset];
            };
            *out++ = colour(layout->red);
            if (!packed.grey) {
                *out++ = colour(layout->green);
                *out++ = colour(layout->blue);
            }
            if (packed.alpha) {
                *out++ = a;
            }
        }
    }
    return packed;
}

// `bytes` written to `path` (created or replaced).
std::expected<void, Error> writeFile(const std::vector<std::uint8_t>& bytes,
                                     const std::string& path) {
    // "wb" creates the file or truncates an existing one before anything is written.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return std::unexpected(ioError(kCannotWrite, "cannot write " + path));
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write and is checked too, since buffered data reaches the
    // file only at close.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        return std::unexpected(ioError(kCannotWrite, "cannot write " + path));
    }
    return {};
}

// Compresses packed rows into `out` (a buffer that libjpeg allocates with
// malloc); false with `message` set on failure. As for decoding, nothing with
// a destructor lives between setjmp and a longjmp.
bool encodeJpegInto(const PackedPixels& pixels, std::size_t width, std::size_t height, int quality,
                    unsigned char** out, unsigned long* size, char* message) {
    // libjpeg grows its buffer through `out` and `size`; after a jump `out` may already hold an
    // allocation, which the caller frees either way.
    jpeg_compress_struct info;
    JpegErrorManager errors;
    // The silent warning handler stays: unlike decoding, warnings while compressing do not fail.
    info.err = quietErrors(errors);
    if (setjmp(errors.jump) != 0) {
        std::strncpy(message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // packPixels dropped alpha, so rows are 1 or 3 bytes a pixel, matching these component counts.
    info.input_components = pixels.grey ? 1 : 3;
    info.in_color_space = pixels.grey ? JCS_GRAYSCALE : JCS_RGB;
    // Defaults must follow in_color_space, from which jpeg_set_defaults derives its settings;
    // quality then replaces the quantisation tables, TRUE keeping them baseline-compatible.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // TRUE writes all tables, giving a complete standalone file.
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is non-const, but compression only reads the row.
        auto* row = const_cast<JSAMPLE*>(pixels.bytes.data() +
                                         std::size_t{info.next_scanline} * pixels.rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

// Two libpng passes: the first asks how many bytes the file needs, the second writes into a buffer
// of that size, and the vector is then trimmed to what was written.
std::expected<std::vector<std::uint8_t>, Error> encodePng(const CGImage& image) {
    auto packed = packPixels(image, "PNG", /*keepAlpha=*/true);
    if (!packed) {
        return std::unexpected(std::move(packed.error()));
    }
    const bool grey = packed->grey;
    const bool hasAlpha = packed->alpha;
    const std::size_t rowBytes = packed->rowBytes;
    const std::vector<std::uint8_t>& pixels = packed->bytes;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());
    png.format = grey ? (hasAlpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY)
                      : (hasAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB);
    const auto stride = static_cast<png_int_32>(rowBytes);
    png_alloc_size_t size = 0;
    // The 0 is convert_to_8bit: samples are already 8-bit, so nothing is converted.
    if (png_image_write_get_memory_size(png, size, 0, pixels.data(), stride, nullptr) == 0) {
        return std::unexpected(
            ioError(kCannotEncode, std::string("cannot encode PNG: ") + png.message));
    }
    std::vector<std::uint8_t> file(size);
    if (png_image_write_to_memory(&png, file.data(), &size, 0, pixels.data(), stride, nullptr) ==
        0) {
        return std::unexpected(
            ioError(kCannotEncode, std::string("cannot encode PNG: ") + png.message));
    }
    // The write reports its real length in `size`, which can be less than the first pass gave.
    file.resize(size);
    return file;
}

// Encoding finishes in memory before the file is opened, so an encoding failure leaves `path`
// untouched.
std::expected<void, Error> writePngFile(const CGImage& image, const std::string& path) {
    auto bytes = encodePng(image);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    return writeFile(*bytes, path);
}

std::expected<std::vector<std::uint8_t>, Error> encodeJpeg(const CGImage& image, int quality) {
    // Checked before packPixels builds any buffer.
    if (quality < 1 || quality > 100) {
        return std::unexpected(ioError(
            kBadQuality, "JPEG quality must be between 1 and 100, not " + std::to_string(quality)));
    }
    // JPEG has no alpha: colour is written straight, alpha dropped.
    auto packed = packPixels(image, "JPEG", /*keepAlpha=*/false);
    if (!packed) {
        return std::unexpected(std::move(packed.error()));
    }
    // A side past this is refused before libjpeg sees the image.
    constexpr std::size_t kMaxSide = 65500;  // the format's limit
    if (image.width() > kMaxSide || image.height() > kMaxSide) {
        return std::unexpected(ioError(kTooLarge, "image too large for JPEG"));
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool encoded =
        encodeJpegInto(*packed, image.width(), image.height(), quality, &out, &size, message);
    // Starts as the failure built from `message` and is replaced only when encoding succeeds; the
    // single exit below frees libjpeg's buffer on every path.
    std::expected<std::vector<std::uint8_t>, Error> file =
        std::unexpected(ioError(kCannotEncode, std::string("cannot encode JPEG: ") + message));
    if (encoded) {
        std::vector<std::uint8_t> bytes;
        if (resizeVector(bytes, size)) {
            std::memcpy(bytes.data(), out, size);
            file = std::move(bytes);
        } else {
            file = std::unexpected(ioError(kTooLarge, "image too large"));
        }
    }
    // free accepts the null `out` left when libjpeg allocated nothing.
    std::free(out);
    return file;
}

std::expected<void, Error> writeJpegFile(const CGImage& image, const std::string& path,
                                         int quality) {
    auto bytes = encodeJpeg(image, quality);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    return writeFile(*bytes, path);
}

namespace {

// The Orientation tag (0x0112) of the first IFD of a TIFF header, as EXIF
// data carry it; 1 where it is missing, unreadable or out of range.
int tiffOrientation(std::span<const std::uint8_t> tiff) {
    // Needs at least the byte-order mark, two bytes not checked here and the four-byte first IFD
    // offset at byte 4.
    if (tiff.size() < 8) {
        return 1;
    }
    // "II" means little-endian, "MM" big-endian; read16 and read32 assemble bytes in that order,
    // e.g. bytes 12 34 give 0x3412 under "II" and 0x1234 under "MM".
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) {
        return 1;
    }
    const auto read16 = [&](std::size_t o) -> std::uint32_t {
        return little ? (std::uint32_t{tiff[o + 1]} << 8 | tiff[o])
                      : (std::uint32_t{tiff[o]} << 8 | tiff[o + 1]);
    };
    const auto read32 = [&](std::size_t o) -> std::uint32_t {
        return little ? (read16(o + 2) << 16 | read16(o)) : (read16(o) << 16 | read16(o + 2));
    };
    const std::size_t ifd = read32(4);
    // Leaves room for the two-byte entry count; the size is at least 8 here, so the subtraction
    // cannot wrap.
    if (ifd > tiff.size() - 2) {
        return 1;
    }
    const std::size_t entries = read16(ifd);
    for (std::size_t e = 0; e < entries; ++e) {
        // Each entry is 12 bytes (tag, type, count, value) after the two-byte count, so with ifd =
        // 8 entry 1 starts at 8 + 2 + 12 = 22.
        const std::size_t entry = ifd + 2 + e * 12;
        // A count running past the data ends the search with 1 rather than reading beyond it.
        if (entry + 12 > tiff.size()) {
            return 1;
        }
        if (read16(entry) == 0x0112) {  // Orientation, a SHORT
            // A SHORT sits in the first two bytes of the four-byte value field in either byte
            // order, so 16 bits read at offset 8 hold it.
            const std::uint32_t value = read16(entry + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

// The six bytes JPEG's APP1 segment places ahead of the TIFF header.
constexpr std::uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// JPEG: the APP1 segment "Exif\0\0" before the first scan holds a TIFF header.
int jpegOrientation(std::span<const std::uint8_t> bytes) {
    // Starts past FF D8 and walks marker segments: FF, a marker byte, then a big-endian length
    // that counts its own two bytes but not the marker.
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        // Start of scan (DA) or end of image (D9): EXIF is looked for only before these.
        if (marker == 0xDA || marker == 0xD9) {
            break;
        }
        const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        // A length under 2 cannot cover itself, and one past the data would read beyond it.
        if (length < 2 || at + 2 + length > bytes.size()) {
            break;
        }
        const auto segment = bytes.subspan(at + 4, length - 2);
        if (marker == 0xE1 && startsWith(segment, kExifPrefix)) {
            return tiffOrientation(segment.subspan(sizeof kExifPrefix));
        }
        // E.g. at = 2 and length 0x0010 put the next marker at 20: two marker bytes plus 16.
        at += 2 + length;
    }
    return 1;
}

// PNG: the eXIf chunk holds the TIFF header itself. Writers put it before or
// after the image data, and some copy JPEG's "Exif\0\0" in front of it.
int pngOrientation(std::span<const std::uint8_t> bytes) {
    // Each chunk is a four-byte big-endian length, a four-byte type, the data and a four-byte CRC,
    // 12 bytes plus the data. `at` never passes bytes.size(): it starts at 8, which
    // exifOrientation's signature check guarantees, and each step is checked against what remains,
    // so the unsigned subtractions cannot wrap.
    std::size_t at = 8;  // past the signature
    while (bytes.size() - at >= 12) {
        const std::size_t length = std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 |
                                   std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        const auto type = bytes.subspan(at + 4, 4);
        // Comparing against what remains instead of adding to `at` keeps a huge length from
        // overflowing.
        if (length > bytes.size() - at - 12) {
            break;
        }
        auto data = bytes.subspan(at + 8, length);
        if (std::memcmp(type.data(), "eXIf", 4) == 0) {
            if (startsWith(data, kExifPrefix)) {
                data = data.subspan(sizeof kExifPrefix);
            }
            return tiffOrientation(data);
        }
        if (std::memcmp(type.data(), "IEND", 4) == 0) {
            break;
        }
        // The CRC is skipped without being checked.
        at += 12 + length;
    }
    return 1;
}

}  // namespace

// Sniffs the container like decodeImage, though a JPEG needs only FF D8 and four bytes here; any
// other data gives 1.
int exifOrientation(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (startsWith(bytes, kPngSignature)) {
        return pngOrientation(bytes);
    }
    if (bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return jpegOrientation(bytes);
    }
    return 1;
}

std::string filePathFromURL(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.find("://") == std::string_view::npos) {
        return std::string(url);
    }
    if (url.substr(0, kScheme.size()) != kScheme) {
        return {};
    }
    url.remove_prefix(kScheme.size());
    // An authority other than empty or "localhost" names another machine.
    const auto slash = url.find('/');
    if (slash == std::string_view::npos || (slash != 0 && url.substr(0, slash) != "localhost")) {
        return {};
    }
    // Keeps the leading slash, so the result is absolute.
    url.remove_prefix(slash);
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        // i + 2 < size makes sure both hex digits exist, so a trailing "%4" stays literal.
        if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
            path += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
            i += 2;
        } else {
            path += url[i];
        }
    }
    return path;
}

}  // namespace letterpad::inline v1
