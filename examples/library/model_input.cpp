// model_input IMAGE OUT.f32: the image as a detector's or classifier's input,
// 1 x 3 x 224 x 224 floats, RGB planes normalised with ImageNet's mean and
// deviation, written raw (little-endian float32).
#include <cstdio>

#include <letterpad/letterpad.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: model_input IMAGE OUT.f32\n");
        return 2;
    }
    const letterpad::TensorOptions imagenet{.mean = {0.485f, 0.456f, 0.406f},
                                            .std = {0.229f, 0.224f, 0.225f}};
    auto written = letterpad::Image::load(argv[1], {.upright = true}) |
                   [](const letterpad::Image& image) { return image.resized(224, 224); } |
                   [&](const letterpad::Image& image) { return image.toTensor(imagenet); } |
                   [&](const letterpad::Tensor& tensor) { return tensor.writeRaw(argv[2]); };
    if (!written) {
        std::fprintf(stderr, "model_input: %s\n", written.error().message().c_str());
        return 1;
    }
}
