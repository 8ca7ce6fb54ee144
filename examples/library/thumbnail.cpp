// thumbnail IN.jpg OUT.jpg: a phone photo stood upright, scaled to 1024 pixels
// wide with the Lanczos scaler, turned a quarter clockwise, saved as a JPEG.
#include <cstdio>

#include <letterpad/letterpad.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: thumbnail IN.jpg OUT.jpg\n");
        return 2;
    }
    auto saved =
        letterpad::Image::load(argv[1], {.upright = true}) |
        [](const letterpad::Image& image) { return image.resized(1024); } |
        [](const letterpad::Image& image) { return image.rotated(letterpad::Turn::clockwise); } |
        [&](const letterpad::Image& image) { return image.saveJpeg(argv[2], 90); };
    if (!saved) {
        std::fprintf(stderr, "thumbnail: %s\n", saved.error().message().c_str());
        return 1;
    }
}
