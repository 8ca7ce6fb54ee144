// Ours beside the peers, single-threaded, on 8-bit 4-channel images. Prints
// Google Benchmark's rows, then one summary table of medians and ratios
// (fastest peer / ours; above 1 means ours is faster; rows without peers,
// including the memory floors, against memcpy of the same bytes).

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <letterpad/graphics/cv_pixel_buffer.h>
#include <letterpad/imaging/bounding_box.h>
#include <letterpad/imaging/image_conversion.h>
#include <letterpad/imaging/pixel_buffer_transforms.h>

#include "linear_suppression.h"

namespace platform = letterpad;
namespace imaging = letterpad::imaging;

namespace {

using platform::CVPixelBuffer;
using platform::CVPixelBufferRef;

CVPixelBufferRef noiseBuffer(std::int64_t w, std::int64_t h) {
    auto b = CVPixelBuffer::create(w, h, platform::kCVPixelFormatType_32BGRA).value();
    std::mt19937 rng(1);
    // Each call with the same size yields the same pixels, because the generator is seeded with 1
    // every time, so every run and every peer scale the same input.
    for (std::size_t y = 0; y < b->height(); ++y) {
        // Writing row by row keeps the writes inside each row's width*4 bytes, whatever padding
        // bytesPerRow adds after them.
        auto* row = b->rowOfPlaneUnchecked(0, y);
        for (std::size_t i = 0; i < b->width() * 4; ++i)
            row[i] = static_cast<std::uint8_t>(rng());
    }
    return b;
}

// Wraps the buffer's own memory in a cv::Mat header without copying, with bytesPerRow as the step
// so padded rows are read correctly; the Mat must not be used after the buffer is released.
cv::Mat matOf(const CVPixelBuffer& b) {
    return cv::Mat(int(b.height()), int(b.width()), CV_8UC4, b.baseAddress(), b.bytesPerRow());
}

// Source size sw by sh, scaled to destination size dw by dh.
struct Size {
    int sw, sh, dw, dh;
};
// A halving of 4K (3840/1920 = 2), a reduction to a third (3840/1280 = 3), and an enlargement by
// three (640*3 = 1920, 480*3 = 1440).
const Size kScales[] = {{3840, 2160, 1920, 1080}, {3840, 2160, 1280, 720}, {640, 480, 1920, 1440}};

// For example {3840, 2160, 1920, 1080} gives "scale_3840x2160_to_1920x1080"; that prefix before
// the '/' is the kernel key the summary groups rows by and looks up in pillow's output.
std::string scaleName(const Size& s) {
    return "scale_" + std::to_string(s.sw) + "x" + std::to_string(s.sh) + "_to_" +
           std::to_string(s.dw) + "x" + std::to_string(s.dh);
}

// The destination is allocated once, outside the timed loop, so only scaleInto itself is measured.
void oursScale(benchmark::State& state, Size s) {
    auto src = noiseBuffer(s.sw, s.sh);
    auto dst = CVPixelBuffer::create(s.dw, s.dh, platform::kCVPixelFormatType_32BGRA).value();
    for (auto _ : state) {
        // On failure the row is marked skipped with the library's message, and the loop stops
        // instead of timing a failing call.
        if (auto scaled = imaging::scaleInto(*src, *dst, s.dw, s.dh); !scaled) {
            state.SkipWithError(scaled.error().localizedDescription.c_str());
            break;
        }
        // Keeps the compiler from treating the writes into dst as dead and dropping the work.
        benchmark::DoNotOptimize(dst->baseAddress());
    }
}

void opencvScale(benchmark::State& state, Size s) {
    auto src = noiseBuffer(s.sw, s.sh);
    cv::Mat out;
    for (auto _ : state) {
        // out keeps its allocation across iterations, because cv::resize reuses a Mat that already
        // has the right size and type; the first iteration alone pays for the allocation. Lanczos
        // here is the 4-lobe kernel, libvips below uses the 3-lobe one.
        cv::resize(matOf(*src), out, cv::Size(s.dw, s.dh), 0, 0, cv::INTER_LANCZOS4);
        benchmark::DoNotOptimize(out.data);
    }
}

void vipsScale(benchmark::State& state, Size s) {
    auto src = noiseBuffer(s.sw, s.sh);
    for (auto _ : state) {
        // The image is wrapped again on each iteration because libvips evaluates lazily: nothing
        // is computed until the write to memory below forces the whole pipeline.
        VipsImage* in = vips_image_new_from_memory(src->baseAddress(), src->dataSize(), s.sw, s.sh,
                                                   4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // Shrinking goes through vips_reduce with the factor source over destination, e.g.
        // 3840/1920 = 2; enlarging goes through vips_resize with destination over source, e.g.
        // 1920/640 = 3. The trailing nullptr ends each option list.
        if (s.dw < s.sw) {
            vips_reduce(in, &out, double(s.sw) / s.dw, double(s.sh) / s.dh, "kernel",
                        VIPS_KERNEL_LANCZOS3, nullptr);
        } else {
            vips_resize(in, &out, double(s.dw) / s.sw, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
        }
        std::size_t size = 0;
        // This call is what makes libvips run the resampling, so its cost lands inside the timed
        // loop.
        void* mem = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(mem);
        // The output bytes, then both images, are released on each iteration, so memory does not
        // grow over the repetitions.
        g_free(mem);
        g_object_unref(out);
        g_object_unref(in);
    }
}

void oursRotate(benchmark::State& state, int turns) {
    auto src = noiseBuffer(3840, 2160);
    // Odd turns swap the sides: one or three turns give a 2160x3840 destination, two turns keep
    // 3840x2160.
    const bool odd = turns & 1;
    auto dst = CVPixelBuffer::create(odd ? 2160 : 3840, odd ? 3840 : 2160,
                                     platform::kCVPixelFormatType_32BGRA)
                   .value();
    for (auto _ : state) {
        if (auto turned = imaging::rotateInto(*src, *dst, std::uint8_t(turns)); !turned) {
            state.SkipWithError(turned.error().localizedDescription.c_str());
            break;
        }
        benchmark::DoNotOptimize(dst->baseAddress());
    }
}

void opencvRotate(benchmark::State& state, int turns) {
    auto src = noiseBuffer(3840, 2160);
    cv::Mat out;
    // Indexed by turns: one turn is paired with OpenCV's counterclockwise quarter turn and three
    // with clockwise; main registers only turns 1 to 3, so entry 0 is not read.
    const int code[] = {0, cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_CLOCKWISE};
    for (auto _ : state) {
        cv::rotate(matOf(*src), out, code[turns]);
        benchmark::DoNotOptimize(out.data);
    }
}

void memcpy4k(benchmark::State& state) {
    // 3840*2160*4 = 33,177,600 bytes, the same bytes as a 4K image; both vectors are written at
    // construction, so their pages are touched before timing starts.
    std::vector<std::uint8_t> a(3840 * 2160 * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}

// Floors for the rotation rows: what the memory system gives a single pass
// over the same 33 MB.
constexpr std::size_t k4kBytes = 3840 * 2160 * 4;

void floorRead(benchmark::State& state) {
    // 33,177,600 / 8 = 4,147,200 words, read once per iteration; passing sum to DoNotOptimize
    // keeps the loop from being removed.
    std::vector<std::uint64_t> a(k4kBytes / 8, 1);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::uint64_t v : a)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
}

#if defined(__SSE2__)
// Non-temporal stores: no read-for-ownership of the destination.
void streamInto(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    // Steps 16 bytes at a time, so n must be a multiple of 16 (33,177,600 / 16 = 2,073,600), and
    // both d and s must be 16-byte aligned for the aligned load and the streaming store. A null s
    // writes the constant 7 instead of copying.
    for (std::size_t i = 0; i < n; i += 16) {
        const __m128i v =
            s ? _mm_load_si128(reinterpret_cast<const __m128i*>(s + i)) : _mm_set1_epi8(7);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), v);
    }
    // Orders the streamed stores before whatever follows, so they are finished within the timed
    // iteration rather than left in write-combining buffers.
    _mm_sfence();
}
#else
// Same contract without SSE2: copy when s is given, otherwise fill with 7.
void streamInto(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    if (s)
        std::memcpy(d, s, n);
    else
        std::memset(d, 7, n);
}
#endif

void floorStreamWrite(benchmark::State& state) {
    // The 64 spare bytes leave room to start at the next 64-byte boundary, so k4kBytes still fit
    // after a shift of up to 63.
    std::vector<std::uint8_t> b(k4kBytes + 64, 1);
    // Rounds up to a 64-byte boundary: data at 40 mod 64 moves (64 - 40) % 64 = 24 bytes; data
    // already aligned gives (64 - 0) % 64 = 0 and stays put.
    std::uint8_t* d = b.data() + (64 - reinterpret_cast<std::uintptr_t>(b.data()) % 64) % 64;
    for (auto _ : state) {
        streamInto(d, nullptr, k4kBytes);
        benchmark::DoNotOptimize(d);
    }
}

void floorStreamCopy(benchmark::State& state) {
    std::vector<std::uint8_t> a(k4kBytes + 64, 1), b(k4kBytes + 64, 1);
    // Both source and destination are aligned the same way, as streamInto's aligned load and store
    // require.
    const std::uint8_t* s = a.data() + (64 - reinterpret_cast<std::uintptr_t>(a.data()) % 64) % 64;
    std::uint8_t* d = b.data() + (64 - reinterpret_cast<std::uintptr_t>(b.data()) % 64) % 64;
    for (auto _ : state) {
        streamInto(d, s, k4kBytes);
        benchmark::DoNotOptimize(d);
    }
}

// The plain transpose copy: one 4-byte pixel at a time, as a quarter turn
// clockwise, destination rows in order.
void floorScalarTranspose(benchmark::State& state) {
    const std::size_t w = 3840, h = 2160;
    // Both images are 8,294,400 pixels; each pixel is one 32-bit word, so each element copy moves
    // one BGRA pixel.
    std::vector<std::uint32_t> a(w * h, 1), b(w * h);
    for (auto _ : state) {
        // Destination has w rows of h pixels; row y, column x takes source row h-1-x, column y.
        // For example, destination (0, 0) takes source row 2159, column 0, the bottom-left pixel,
        // as a clockwise turn needs. Reads stride w pixels apart, so they miss cache far more than
        // the writes do.
        for (std::size_t y = 0; y < w; ++y)
            for (std::size_t x = 0; x < h; ++x)
                b[y * h + x] = a[(h - 1 - x) * w + y];
        benchmark::DoNotOptimize(b.data());
    }
}

// Boxes of 10 to 100 pixels a side, anywhere on a 1920x1080 canvas.
std::vector<imaging::BoundingBox> randomBoxes(std::size_t count = 10000) {
    std::mt19937 rng(3);
    // Origins stop 100 short of each edge, so a box of up to 100 pixels a side stays on the
    // canvas.
    std::uniform_real_distribution<double> x(0, 1920 - 100), y(0, 1080 - 100), side(10, 100);
    std::uniform_real_distribution<float> score(0, 1);
    std::vector<imaging::BoundingBox> boxes(count);
    for (auto& b : boxes)
        b = {0, score(rng), {{x(rng), y(rng)}, {side(rng), side(rng)}}};
    return boxes;
}

void oursSuppress(benchmark::State& state) {
    const auto boxes = randomBoxes();
    for (auto _ : state) {
        // The same limit of 10000 and overlap of 0.5 are passed to OpenCV in opencvSuppress, so
        // the two rows do the same job.
        auto kept = imaging::suppressOverlaps(boxes, 10000, 0.5f);
        benchmark::DoNotOptimize(kept.data());
    }
}

// Boxes of 10 to 200 pixels a side around 5,000 objects, 20 each, as a
// detector proposes them before suppression: jittered by up to a tenth of
// the object's size, scores unrelated to position.
std::vector<imaging::BoundingBox> detectorBoxes(std::size_t count) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(0, 1920 - 200), y(0, 1080 - 200), side(10, 200);
    std::uniform_real_distribution<double> jitter(-0.1, 0.1);
    std::uniform_real_distribution<float> score(0, 1);
    std::vector<imaging::BoundingBox> boxes(count);
    // Groups of 20 share one object: 100,000 boxes give 5,000 groups; min(count, i + 20) cuts the
    // last group short when count is not a multiple of 20.
    for (std::size_t i = 0; i < count; i += 20) {
        const double ox = x(rng), oy = y(rng), w = side(rng), h = side(rng);
        for (std::size_t k = i; k < std::min(count, i + 20); ++k)
            boxes[k] = {0,
                        score(rng),
                        {{ox + w * jitter(rng), oy + h * jitter(rng)},
                         {w * (1 + jitter(rng)), h * (1 + jitter(rng))}}};
    }
    return boxes;
}

// Boxes of 10 to 200 pixels a side, anywhere on a 1920x1080 canvas.
std::vector<imaging::BoundingBox> largerBoxes(std::size_t count) {
    std::mt19937 rng(7);
    // Same as randomBoxes but with sides up to 200 and its own seed, 7, so the two sets differ.
    std::uniform_real_distribution<double> x(0, 1920 - 200), y(0, 1080 - 200), side(10, 200);
    std::uniform_real_distribution<float> score(0, 1);
    std::vector<imaging::BoundingBox> boxes(count);
    for (auto& b : boxes)
        b = {0, score(rng), {{x(rng), y(rng)}, {side(rng), side(rng)}}};
    return boxes;
}

using BoxSet = std::vector<imaging::BoundingBox> (*)(std::size_t);

// 100,000 boxes, all kept that overlap no better box by more than 0.5: ours
// beside the search the library used before its grid, which screened every
// kept box for each candidate.
void oursSuppressMany(benchmark::State& state, BoxSet set) {
    // Built once, outside the timed loop; set is one of the three generators listed in main.
    const auto boxes = set(100000);
    for (auto _ : state) {
        auto kept = imaging::suppressOverlaps(boxes, 100000, 0.5f);
        benchmark::DoNotOptimize(kept.data());
    }
}

void linearSuppressMany(benchmark::State& state, BoxSet set) {
    const auto boxes = set(100000);
    for (auto _ : state) {
        auto kept = bench::linearSuppress(boxes, 100000, 0.5f);
        benchmark::DoNotOptimize(kept.data());
    }
    // Run once more after timing, so the label reports whether both searches keep exactly the same
    // list without adding to the measured time.
    const auto ours = imaging::suppressOverlaps(boxes, 100000, 0.5f);
    const auto kept = bench::linearSuppress(boxes, 100000, 0.5f);
    state.SetLabel(ours == kept ? "same kept list (" + std::to_string(kept.size()) + ")"
                                : "KEPT LISTS DIFFER");
}

void opencvSuppress(benchmark::State& state) {
    const auto boxes = randomBoxes();
    std::vector<cv::Rect2d> rects;
    std::vector<float> scores;
    for (const auto& b : boxes) {
        // Conversion to OpenCV's types is done once, outside the timed loop, so only NMSBoxes is
        // measured.
        rects.emplace_back(b.rect.origin.x, b.rect.origin.y, b.rect.size.width, b.rect.size.height);
        scores.push_back(b.score);
    }
    std::vector<int> kept;
    for (auto _ : state) {
        // Score threshold 0 lets every box in; 0.5 is the overlap limit, eta 1.0 keeps that limit
        // fixed, and 10000 caps the candidates, matching the arguments given to ours.
        cv::dnn::NMSBoxes(rects, scores, 0.0f, 0.5f, kept, 1.0f, 10000);
        benchmark::DoNotOptimize(kept.data());
    }
    // Same kept list as ours, or the row says so.
    const auto ours = imaging::suppressOverlaps(boxes, 10000, 0.5f);
    // The four-iterator form also requires both lists to have the same length, so a kept list that
    // is only a prefix of the other counts as different.
    const bool same = std::equal(ours.begin(), ours.end(), kept.begin(), kept.end());
    state.SetLabel(same ? "same kept list (" + std::to_string(kept.size()) + ")"
                        : "KEPT LISTS DIFFER");
}

platform::CGImageRef opaqueImage() {
    std::vector<std::uint8_t> px(3840 * 2160 * 4);
    std::mt19937 rng(2);
    // Every fourth byte, the alpha of each RGBA pixel, is 255; the colour bytes are random from
    // seed 2.
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = i % 4 == 3 ? 255 : std::uint8_t(rng());
    return imaging::imageFromRgbaBytes(px, 3840, 2160).value();
}

void oursRgbaPixelBytes(benchmark::State& state) {
    // Built once, outside the timed loop, so only the conversion back to bytes is measured.
    const auto image = opaqueImage();
    for (auto _ : state) {
        auto bytes = imaging::rgbaPixelBytes(*image);
        benchmark::DoNotOptimize(bytes);
    }
}

void oursMakeArgbPixelBuffer(benchmark::State& state) {
    const auto image = opaqueImage();
    for (auto _ : state) {
        auto b = imaging::makeArgbPixelBuffer(*image);
        benchmark::DoNotOptimize(b);
    }
}

void oursImageFromRgbaBytes(benchmark::State& state) {
    // Every byte is 200; the same vector is converted on every iteration.
    std::vector<std::uint8_t> px(3840 * 2160 * 4, 200);
    for (auto _ : state) {
        auto image = imaging::imageFromRgbaBytes(px, 3840, 2160);
        benchmark::DoNotOptimize(image);
    }
}

// Collects medians for the summary table.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    // Keyed by the full registered name, such as "suppress_10000_boxes/ours", which main splits at
    // the '/' into kernel and column.
    std::map<std::string, double> medians;  // run name -> ms
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // With ReportAggregatesOnly each batch carries mean, median and spread rows; only the
            // median is kept for the table.
            if (r.aggregate_name == "median") {
                // Every row is registered in milliseconds.
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
            }
        }
        // Passed on to the console reporter so Google Benchmark's rows still print.
        ConsoleReporter::ReportRuns(runs);
    }
};

std::map<std::string, double> pillowMedians() {
    std::map<std::string, double> out;
    // The script path is spliced in as a string literal at compile time; 7 is passed to it as an
    // argument, and its error output is discarded, so a missing interpreter or script yields an
    // empty or partial map and the pillow column shows "-".
    FILE* p = popen("/usr/bin/python3 " LETTERPAD_PILLOW_SCRIPT " 7 2>/dev/null", "r");
    if (p == nullptr)
        return out;
    char name[128];
    double ms = 0;
    // Reads "name ms" pairs until one fails to parse; %127s leaves room for the terminating nul in
    // the 128-byte name.
    while (std::fscanf(p, "%127s %lf", name, &ms) == 2)
        out[name] = ms;
    pclose(p);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // OpenCV is held to one thread so every row compares single-threaded work.
    cv::setNumThreads(1);
    // A nonzero result means libvips failed to start, and the program exits with 1 before
    // registering anything.
    if (VIPS_INIT(argv[0]))
        return 1;
    vips_concurrency_set(1);
    // With the operation cache off, libvips cannot return the previous iteration's result for an
    // identical call.
    vips_cache_set_max(0);

    auto reg = [](const std::string& name, auto fn) {
        // Each row reports in milliseconds, which SummaryReporter relies on, and keeps only the
        // aggregates of five repetitions, timed by the wall clock.
        benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    };
    for (const Size& s : kScales) {
        reg(scaleName(s) + "/ours", [s](benchmark::State& st) { oursScale(st, s); });
        reg(scaleName(s) + "/opencv", [s](benchmark::State& st) { opencvScale(st, s); });
        reg(scaleName(s) + "/vips", [s](benchmark::State& st) { vipsScale(st, s); });
    }
    for (int t = 1; t <= 3; ++t) {
        const std::string n = "rotate_3840x2160_turns_" + std::to_string(t);
        reg(n + "/ours", [t](benchmark::State& st) { oursRotate(st, t); });
        reg(n + "/opencv", [t](benchmark::State& st) { opencvRotate(st, t); });
    }
    reg("memcpy_3840x2160/memcpy", memcpy4k);
    reg("floor_read_3840x2160/ref", floorRead);
    reg("floor_stream_write_3840x2160/ref", floorStreamWrite);
    reg("floor_stream_copy_3840x2160/ref", floorStreamCopy);
    reg("floor_scalar_transpose_3840x2160/ref", floorScalarTranspose);
    reg("suppress_10000_boxes/ours", oursSuppress);
    reg("suppress_10000_boxes/opencv", opencvSuppress);
    // All three generators take a count and return boxes, so each converts to BoxSet;
    // randomBoxes's default argument plays no part here.
    const std::pair<const char*, BoxSet> manyBoxes[] = {
        {"suppress_100000_boxes", randomBoxes},
        {"suppress_100000_boxes_10_to_200", largerBoxes},
        {"suppress_100000_detections", detectorBoxes}};
    for (const auto& [name, set] : manyBoxes) {
        reg(std::string(name) + "/ours",
            [set](benchmark::State& st) { oursSuppressMany(st, set); });
        reg(std::string(name) + "/linear",
            [set](benchmark::State& st) { linearSuppressMany(st, set); });
    }
    reg("rgbaPixelBytes_3840x2160/ours", oursRgbaPixelBytes);
    reg("makeArgbPixelBuffer_3840x2160/ours", oursMakeArgbPixelBuffer);
    reg("imageFromRgbaBytes_3840x2160/ours", oursImageFromRgbaBytes);

    // Parsed after registration, so flags such as --benchmark_filter can leave some rows out;
    // their medians are then absent and show as "-".
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto pillow = pillowMedians();
    // operator[] yields 0 when the memcpy row did not run.
    const double memcpyMs = reporter.medians["memcpy_3840x2160/memcpy"];
    std::set<std::string> kernels;
    // The kernel is the part before the '/'; the set removes duplicates and sorts the kernels by
    // name.
    for (const auto& [name, ms] : reporter.medians)
        kernels.insert(name.substr(0, name.find('/')));
    std::printf("\n%-34s %9s %9s %9s %9s %9s %18s\n", "kernel (median ms)", "ours", "opencv",
                "vips", "pillow", "memcpy", "best/ours");
    // Values of 0 or less mark a missing figure and print as "-" in the same 9-character width.
    auto cell = [](double v) {
        char buf[32];
        if (v > 0)
            std::snprintf(buf, sizeof buf, "%9.2f", v);
        else
            std::snprintf(buf, sizeof buf, "%9s", "-");
        return std::string(buf);
    };
    for (const std::string& k : kernels) {
        // memcpy has no row of its own, and kernels with a "/linear" row are printed in the
        // separate list below.
        if (k == "memcpy_3840x2160" || reporter.medians.count(k + "/linear"))
            continue;
        auto get = [&](const char* who) {
            auto it = reporter.medians.find(k + "/" + who);
            return it == reporter.medians.end() ? 0.0 : it->second;
        };
        // Floor rows have no "ours": their one figure stands in that column.
        const double ours = get("ours") > 0 ? get("ours") : get("ref");
        const double cv = get("opencv");
        const double vp = get("vips");
        const double pil = pillow.count(k) ? pillow.at(k) : 0.0;
        // A kernel with no peer figure at all is measured against memcpy instead.
        const bool againstMemcpy = cv == 0 && vp == 0 && pil == 0;
        double best = 0;
        // best is the smallest positive peer median, the fastest peer.
        for (double v : {cv, vp, pil})
            if (v > 0 && (best == 0 || v < best))
                best = v;
        // The memcpy column is filled for rows measured against memcpy and for rotation rows,
        // which are shown against it besides their peers.
        const double mc = (againstMemcpy || k.rfind("rotate", 0) == 0) ? memcpyMs : 0;
        char ratio[48];
        // For example best 12 ms and ours 8 ms print 1.50; a rotation at 20 ms beside memcpy at 10
        // ms adds "(2.00x mc)".
        if (againstMemcpy)
            std::snprintf(ratio, sizeof ratio, "%8.2fx mc", ours / memcpyMs);
        else if (mc > 0)
            std::snprintf(ratio, sizeof ratio, "%5.2f (%.2fx mc)", best / ours, ours / mc);
        else
            std::snprintf(ratio, sizeof ratio, "%11.2f", best / ours);
        std::printf("%-34s %s %s %s %s %s %18s\n", k.c_str(), cell(ours).c_str(), cell(cv).c_str(),
                    cell(vp).c_str(), cell(pil).c_str(), cell(mc).c_str(), ratio);
    }
    std::printf("(\"x mc\": ours / memcpy of the same bytes, lower is better)\n");
    // Rows measured against the library's previous algorithm.
    for (const std::string& k : kernels) {
        // Only kernels with both an ours and a linear median are printed; e.g. linear 300 ms
        // beside ours 20 ms prints 15.0x.
        const auto linear = reporter.medians.find(k + "/linear");
        const auto ours = reporter.medians.find(k + "/ours");
        if (linear != reporter.medians.end() && ours != reporter.medians.end())
            std::printf("%-34s ours %.2f ms, previous linear screen %.2f ms: %.1fx\n", k.c_str(),
                        ours->second, linear->second, linear->second / ours->second);
    }
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
