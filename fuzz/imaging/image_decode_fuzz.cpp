// Image files from outside: the decoders and the EXIF orientation reader on
// any bytes, and the reader on any EXIF data wrapped the way JPEG and PNG
// carry it, so that the fuzzer reaches the TIFF fields without first having
// to find a file's framing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <letterpad/graphics/image_io.h>
#include <letterpad/imaging/image.h>

namespace {

void check(std::span<const std::uint8_t> bytes) {
    const int orientation = letterpad::exifOrientation(bytes);
    if (orientation < 1 || orientation > 8) {
        __builtin_trap();
    }
    auto image = letterpad::Image::decode(bytes, {.upright = true});
    if (image && image->orientation() != 1) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    check(input);
    if (size == 0 || size > 0xFFF0) {
        return 0;
    }
    const auto payload = input.subspan(1);
    const auto n = payload.size();
    std::vector<std::uint8_t> file;
    if (data[0] & 1) {
        file = {0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t((n + 8) >> 8), std::uint8_t(n + 8), 'E', 'x',
                'i',  'f',  0,    0};
        file.insert(file.end(), payload.begin(), payload.end());
        file.insert(file.end(), {0xFF, 0xD9});
    } else {
        file = {0x89,
                'P',
                'N',
                'G',
                '\r',
                '\n',
                0x1A,
                '\n',
                std::uint8_t(n >> 24),
                std::uint8_t(n >> 16),
                std::uint8_t(n >> 8),
                std::uint8_t(n),
                'e',
                'X',
                'I',
                'f'};
        file.insert(file.end(), payload.begin(), payload.end());
        file.insert(file.end(), {0, 0, 0, 0, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0});
    }
    check(file);
    return 0;
}
