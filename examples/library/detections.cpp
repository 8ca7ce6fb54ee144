// detections OUTPUT.f32: a detector's raw output, 1 x 84 x 8400 floats (per
// candidate: centre x, centre y, width, height, then 80 class logits), to the
// best 100 boxes, per class none overlapping a better one by more than 0.45.
// Prints one line a box: class, score, left, top, width, height.
#include <cstdio>
#include <vector>

#include <letterpad/letterpad.h>

using namespace letterpad;

int main(int argc, char** argv) {
    constexpr std::int64_t kClasses = 80, kValues = 4 + kClasses, kCandidates = 8400;
    if (argc != 2) {
        std::fprintf(stderr, "usage: detections OUTPUT.f32 (1 x 84 x 8400 floats)\n");
        return 2;
    }
    // One row of 84 values a candidate.
    auto rows = Tensor::readRaw(argv[1], {1, kValues, kCandidates}) | [](const Tensor& t) {
        return t.permuted({0, 2, 1});
    };
    if (!rows) {
        std::fprintf(stderr, "detections: %s\n", rows.error().message().c_str());
        return 1;
    }
    std::vector<imaging::BoundingBox> boxes;
    for (const float* row = rows->values<const float>().data();
         boxes.size() < std::size_t{kCandidates}; row += kValues) {
        const auto best = multiarray::maximumWithIndex(row + 4, kClasses, 1).value();
        boxes.push_back({best.first,
                         multiarray::logisticSigmoid(best.second),
                         {{row[0] - row[2] / 2, row[1] - row[3] / 2}, {row[2], row[3]}}});
    }
    const auto kept = imaging::suppressOverlapsPerClass(kClasses, boxes, 0.25f, 0.45f, 100, 100);
    for (const std::int64_t i : kept.value()) {
        const auto& [cls, score, rect] = boxes[static_cast<std::size_t>(i)];
        std::printf("%lld %.3f %.1f %.1f %.1f %.1f\n", static_cast<long long>(cls), score,
                    rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    }
}
