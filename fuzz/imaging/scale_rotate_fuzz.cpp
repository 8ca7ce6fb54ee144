// Scaler and rotator on random crops, sizes and strides of a buffer whose
// every byte is accounted for: the sanitizers catch any access outside it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <letterpad/drawing/vimage.h>
#include <letterpad/graphics/cpu_dispatch.h>

namespace platform = letterpad;

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t next(std::size_t limit) {
        if (size < 2 || limit == 0) {
            return 0;
        }
        const std::size_t v = (std::size_t{data[0]} << 8 | data[1]) % (limit + 1);
        data += 2;
        size -= 2;
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::size_t mode = in.next(3);
    platform::cpu::forcePortableKernels((mode & 1) != 0);
    // Small destinations reach the streaming rotation kernels too.
    platform::detail::setStreamingMinBytes(
        (mode & 2) != 0 ? 0 : platform::detail::kDefaultStreamingMinBytes);
    // The source buffer and a crop inside it, read through the buffer's stride.
    const std::size_t width = 1 + in.next(96);
    const std::size_t height = 1 + in.next(96);
    const std::size_t stride = width * 4 + in.next(40);
    std::vector<std::uint8_t> source(stride * (height - 1) + width * 4);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    const std::size_t cx = in.next(width - 1);
    const std::size_t cy = in.next(height - 1);
    const std::size_t cw = in.next(width - cx);
    const std::size_t ch = in.next(height - cy);
    const platform::vImage_Buffer crop{source.data() + cy * stride + cx * 4, ch, cw, stride};

    const std::size_t dw = in.next(128);
    const std::size_t dh = in.next(128);
    const std::size_t dstride = dw * 4 + in.next(40);
    std::vector<std::uint8_t> dest(dh == 0 ? 1 : dstride * (dh - 1) + dw * 4 + 1);
    const platform::vImage_Buffer to{dest.data(), dh, dw, dstride};

    // Refusals are as much under test as results: only memory safety counts.
    if ((mode & 2) == 0) {
        (void)platform::vImageScale_ARGB8888(&crop, &to, nullptr, platform::kvImageNoFlags);
    } else {
        const std::uint8_t background[4] = {1, 2, 3, 4};
        (void)platform::vImageRotate90_ARGB8888(&crop, &to, static_cast<std::uint8_t>(in.next(5)),
                                                background, platform::kvImageNoFlags);
    }
    return 0;
}
