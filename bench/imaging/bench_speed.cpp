// Speed at every scale, side by side in one run:
// - threads: our parallel forms on a pool of 8 beside our single-thread forms
//   and beside OpenCV and libvips at their default threads;
// - widths: the cost per source pixel of halving images 2000, 2048, 4000 and
//   4096 pixels wide, against the 4000-wide cost;
// - quarter turns: against memcpy of the same bytes, at several sizes.
// Prints Google Benchmark's rows, then one summary table per part.

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include <letterpad/graphics/cv_pixel_buffer.h>
#include <letterpad/graphics/executor.h>
#include <letterpad/graphics/ml_multi_array.h>
#include <letterpad/imaging/image_conversion.h>
#include <letterpad/imaging/pixel_buffer_transforms.h>
#include <letterpad/multiarray/raster_bytes.h>
#include <letterpad/multiarray/render_image.h>

namespace platform = letterpad;
namespace imaging = letterpad::imaging;
namespace multiarray = letterpad::multiarray;

namespace {

using platform::CVPixelBuffer;
using platform::CVPixelBufferRef;

// The largest pool, used both as the default of pool() and as the last entry of kPoolSizes.
constexpr std::size_t kThreads = 8;
// Pools of fewer threads too, for how the parallel forms scale.
constexpr std::size_t kPoolSizes[] = {2, 4, kThreads};
// Captured in main before both libraries are forced to one thread, and restored only inside the
// default-thread benchmarks.
int gOpenCvDefaultThreads = 1;
int gVipsDefaultThreads = 1;

// Three pools built on first call and kept for the whole run, so thread start-up is never timed;
// any count other than 2 or 4 gets the pool of kThreads.
platform::ThreadPool& pool(std::size_t threads = kThreads) {
    static platform::ThreadPool two(2);
    static platform::ThreadPool four(4);
    static platform::ThreadPool all(kThreads);
    return threads == 2 ? two : threads == 4 ? four : all;
}

// Each call with the same size yields the same pixels, since the generator is seeded with 1 every
// time; only the width*4 bytes of each row are written.
CVPixelBufferRef noiseBuffer(std::int64_t w, std::int64_t h) {
    auto b = CVPixelBuffer::create(w, h, platform::kCVPixelFormatType_32BGRA).value();
    std::mt19937 rng(1);
    for (std::size_t y = 0; y < b->height(); ++y) {
        auto* row = b->rowOfPlaneUnchecked(0, y);
        for (std::size_t i = 0; i < b->width() * 4; ++i)
            row[i] = static_cast<std::uint8_t>(rng());
    }
    return b;
}

// rowAlignment 0: the buffer's default row padding.
CVPixelBufferRef emptyBuffer(std::int64_t w, std::int64_t h, int rowAlignment = 0) {
    if (rowAlignment > 0) {
        // The alignment goes to the buffer as its bytes-per-row alignment attribute, so each
        // destination row starts on that boundary.
        return CVPixelBuffer::create(
                   w, h, platform::kCVPixelFormatType_32BGRA,
                   platform::AttributeDictionary{
                       {std::string(platform::kCVPixelBufferBytesPerRowAlignmentKey),
                        rowAlignment}})
            .value();
    }
    return CVPixelBuffer::create(w, h, platform::kCVPixelFormatType_32BGRA).value();
}

cv::Mat matOf(const CVPixelBuffer& b) {
    // Wraps the buffer's memory without copying, with bytesPerRow as the step; the Mat must not be
    // used after the buffer is released.
    return cv::Mat(int(b.height()), int(b.width()), CV_8UC4, b.baseAddress(), b.bytesPerRow());
}

// ---- threads -------------------------------------------------------------

void oursScale(benchmark::State& state, int sw, int sh, int dw, int dh, std::size_t threads) {
    auto src = noiseBuffer(sw, sh);
    auto dst = emptyBuffer(dw, dh);
    // First touch of the pages, untimed.
    if (auto first = imaging::scaleInto(*src, *dst, dw, dh); !first) {
        state.SkipWithError(first.error().localizedDescription.c_str());
        return;
    }
    for (auto _ : state) {
        // threads above 1 pick the overload that takes a pool; 1 calls the single-thread form, so
        // "ours1" rows never touch a pool. Only the untimed first call is checked for failure.
        auto scaled = threads > 1 ? imaging::scaleInto(*src, *dst, dw, dh, pool(threads))
                                  : imaging::scaleInto(*src, *dst, dw, dh);
        benchmark::DoNotOptimize(scaled);
        benchmark::DoNotOptimize(dst->baseAddress());
    }
}

// The peers at the thread count they choose for themselves.
void opencvScaleDefaultThreads(benchmark::State& state, int dw, int dh) {
    // Set to the count OpenCV chose at start-up, and set back to 1 at the end, since with shuffled
    // interleaving any single-thread row may run next.
    cv::setNumThreads(gOpenCvDefaultThreads);
    auto src = noiseBuffer(3840, 2160);
    cv::Mat out;
    // An untimed call allocates out and starts OpenCV's workers before timing.
    cv::resize(matOf(*src), out, cv::Size(dw, dh), 0, 0, cv::INTER_LANCZOS4);
    for (auto _ : state) {
        cv::resize(matOf(*src), out, cv::Size(dw, dh), 0, 0, cv::INTER_LANCZOS4);
        benchmark::DoNotOptimize(out.data);
    }
    // Labels the row with the thread count actually in force.
    state.SetLabel(std::to_string(cv::getNumThreads()) + " threads");
    cv::setNumThreads(1);
}

void vipsScaleDefaultThreads(benchmark::State& state, double factor) {
    // Same pattern as the OpenCV row: libvips's own count while timing, back to 1 afterwards.
    vips_concurrency_set(gVipsDefaultThreads);
    auto src = noiseBuffer(3840, 2160);
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(src->baseAddress(), src->dataSize(), 3840, 2160,
                                                   4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // Both axes shrink by the same factor: 2.0 gives 1920x1080 and 3.0 gives 1280x720 from
        // 3840x2160.
        vips_reduce(in, &out, factor, factor, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
        std::size_t size = 0;
        void* mem = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(mem);
        g_free(mem);
        g_object_unref(out);
        g_object_unref(in);
    }
    state.SetLabel(std::to_string(vips_concurrency_get()) + " threads");
    vips_concurrency_set(1);
}

void oursRotate(benchmark::State& state, int w, int h, int turns, std::size_t threads,
                int rowAlignment = 0) {
    auto src = noiseBuffer(w, h);
    const bool odd = turns & 1;
    // Odd turns swap the sides; rowAlignment applies only to the destination, whose row starts it
    // controls.
    auto dst = emptyBuffer(odd ? h : w, odd ? w : h, rowAlignment);
    // First touch, untimed.
    if (auto first = imaging::rotateInto(*src, *dst, std::uint8_t(turns)); !first) {
        state.SkipWithError(first.error().localizedDescription.c_str());
        return;
    }
    for (auto _ : state) {
        auto turned = threads > 1
                          ? imaging::rotateInto(*src, *dst, std::uint8_t(turns), pool(threads))
                          : imaging::rotateInto(*src, *dst, std::uint8_t(turns));
        benchmark::DoNotOptimize(turned);
        benchmark::DoNotOptimize(dst->baseAddress());
    }
}

void opencvRotateDefaultThreads(benchmark::State& state) {
    cv::setNumThreads(gOpenCvDefaultThreads);
    auto src = noiseBuffer(3840, 2160);
    cv::Mat out;
    // An untimed call allocates out before timing.
    cv::rotate(matOf(*src), out, cv::ROTATE_90_COUNTERCLOCKWISE);
    for (auto _ : state) {
        cv::rotate(matOf(*src), out, cv::ROTATE_90_COUNTERCLOCKWISE);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(1);
}

platform::CGImageRef opaqueImage() {
    std::vector<std::uint8_t> px(3840 * 2160 * 4);
    std::mt19937 rng(2);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = i % 4 == 3 ? 255 : std::uint8_t(rng());
    return imaging::imageFromRgbaBytes(px, 3840, 2160).value();
}

void oursRgbaPixelBytes(benchmark::State& state, std::size_t threads) {
    const auto image = opaqueImage();
    for (auto _ : state) {
        auto bytes = threads > 1 ? imaging::rgbaPixelBytes(*image, pool(threads))
                                 : imaging::rgbaPixelBytes(*image);
        benchmark::DoNotOptimize(bytes);
    }
}

void oursMakeArgbPixelBuffer(benchmark::State& state, std::size_t threads) {
    const auto image = opaqueImage();
    for (auto _ : state) {
        auto b = threads > 1 ? imaging::makeArgbPixelBuffer(*image, pool(threads))
                             : imaging::makeArgbPixelBuffer(*image);
        benchmark::DoNotOptimize(b);
    }
}

platform::MLMultiArrayRef planes() {
    // Built once on first call and shared by every later call: 3 planes of 2160x3840 floats,
    // 24,883,200 values.
    static auto array = [] {
        auto a =
            platform::MLMultiArray::create({3, 2160, 3840}, platform::MLMultiArrayDataTypeFloat32)
                .value();
        std::mt19937 rng(4);
        // Values spread from -0.2 to 1.2, so some lie below and some above the 0 to 1 range passed
        // to the conversions.
        std::uniform_real_distribution<float> value(-0.2f, 1.2f);
        auto* p = static_cast<float*>(a->dataPointer());
        for (std::int64_t i = 0; i < a->count(); ++i)
            p[i] = value(rng);
        return a;
    }();
    return array;
}

void oursRasterBytes(benchmark::State& state, std::size_t threads) {
    for (auto _ : state) {
        // The two nullopt arguments fill the parameters that come before the pool.
        auto raster = threads > 1 ? multiarray::rasterBytes(*planes(), 0.0f, 1.0f, std::nullopt,
                                                            std::nullopt, pool(threads))
                                  : multiarray::rasterBytes(*planes(), 0.0f, 1.0f);
        benchmark::DoNotOptimize(raster->bytes.data());
    }
}

void oursRenderPlanarImage(benchmark::State& state, std::size_t threads) {
    for (auto _ : state) {
        auto image = threads > 1
                         ? multiarray::renderPlanarImage(*planes(), 0.0f, 1.0f, pool(threads))
                         : multiarray::renderPlanarImage(*planes(), 0.0f, 1.0f);
        benchmark::DoNotOptimize(image);
    }
}

// ---- quarter turns against memcpy -----------------------------------------

void memcpyBytes(benchmark::State& state, std::size_t bytes) {
    std::vector<std::uint8_t> a(bytes, 1), b(bytes, 2);
    // Touches the destination's pages once before timing, as the rotations do with their first
    // untimed call.
    std::memcpy(b.data(), a.data(), a.size());  // first touch, untimed
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}

// Collects medians for the summary tables.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> medians;  // run name -> ms
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.aggregate_name == "median") {
                const std::string& name = r.run_name.function_name;
                // Threaded rows keep wall time and every other row CPU time, matching the clock
                // reg picks by the same "threads/" prefix.
                medians[name] = name.rfind("threads/", 0) == 0 ? r.GetAdjustedRealTime()
                                                               : r.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // A row that did not run reads as 0, which the tables print as 0.00 or skip.
    double get(const std::string& name) const {
        auto it = medians.find(name);
        return it == medians.end() ? 0.0 : it->second;
    }
};

// Two widths that are powers of two beside two that are not, all 2160 rows high.
constexpr int kWidths[] = {2000, 2048, 4000, 4096};
constexpr int kWidthHeight = 2160;

// rowAlignment: the destination's rows padded to it (0: the default, 16
// bytes). Turned, 1080 pixels make rows of 4320 bytes, so that every other row
// starts in the middle of a cache line; padded to 64 bytes they do not.
struct TurnSize {
    int w, h;
    int rowAlignment = 0;
};
// 1920x1080 appears twice, with the default padding and padded to 64 bytes, to set the two apart.
constexpr TurnSize kTurnSizes[] = {{640, 480},   {1920, 1080}, {1920, 1080, 64}, {2048, 2048},
                                   {3840, 2160}, {4096, 2160}, {4096, 4096}};

std::string sizeText(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

std::string turnText(const TurnSize& t) {
    // For example {1920, 1080, 64} gives "1920x1080_rows64", keeping the two 1920x1080 rows' names
    // distinct.
    return sizeText(t.w, t.h) +
           (t.rowAlignment > 0 ? "_rows" + std::to_string(t.rowAlignment) : std::string());
}

}  // namespace

int main(int argc, char** argv) {
    // Read before anything sets a count, so it is OpenCV's own default.
    gOpenCvDefaultThreads = cv::getNumThreads();
    if (VIPS_INIT(argv[0]))
        return 1;
    // Read only after VIPS_INIT, since the count is settled by start-up.
    gVipsDefaultThreads = vips_concurrency_get();
    cv::setNumThreads(1);
    vips_concurrency_set(1);
    vips_cache_set_max(0);

    // Threaded rows are timed by the clock; single-thread rows by the CPU time
    // of the process, so that time spent descheduled on a shared machine is
    // not counted against either side of a ratio.
    auto reg = [](const std::string& name, auto fn) {
        // Every row is in milliseconds with five repetitions, reporting only aggregates.
        auto* b = benchmark::RegisterBenchmark(name.c_str(), fn)
                      ->Unit(benchmark::kMillisecond)
                      ->Repetitions(5)
                      ->ReportAggregatesOnly(true);
        if (name.rfind("threads/", 0) == 0) {
            b->UseRealTime();
        }
    };
    // Threads: one, and pools of 2, 4 and 8.
    struct Parallel {
        const char* name;
        void (*run)(benchmark::State&, std::size_t);
    };
    const Parallel parallel[] = {
        {"scale_3840x2160_to_1920x1080",
         [](benchmark::State& s, std::size_t n) { oursScale(s, 3840, 2160, 1920, 1080, n); }},
        {"scale_3840x2160_to_1280x720",
         [](benchmark::State& s, std::size_t n) { oursScale(s, 3840, 2160, 1280, 720, n); }},
        {"rotate_3840x2160_turns_1",
         [](benchmark::State& s, std::size_t n) { oursRotate(s, 3840, 2160, 1, n); }},
        {"rgbaPixelBytes_3840x2160", oursRgbaPixelBytes},
        {"makeArgbPixelBuffer_3840x2160", oursMakeArgbPixelBuffer},
        {"rasterBytes_float_3x2160x3840", oursRasterBytes},
        {"renderPlanarImage_3x2160x3840", oursRenderPlanarImage},
    };
    for (const Parallel& p : parallel) {
        const std::string base = std::string("threads/") + p.name + "/ours";
        // The single-thread form is registered as "ours1"; the pools then add "ours2", "ours4" and
        // "ours8", the names the threads table reads back.
        reg(base + "1", [run = p.run](benchmark::State& s) { run(s, 1); });
        for (const std::size_t n : kPoolSizes) {
            reg(base + std::to_string(n), [run = p.run, n](benchmark::State& s) { run(s, n); });
        }
    }
    reg("threads/scale_3840x2160_to_1920x1080/opencv",
        [](benchmark::State& s) { opencvScaleDefaultThreads(s, 1920, 1080); });
    reg("threads/scale_3840x2160_to_1920x1080/vips",
        [](benchmark::State& s) { vipsScaleDefaultThreads(s, 2.0); });
    reg("threads/scale_3840x2160_to_1280x720/opencv",
        [](benchmark::State& s) { opencvScaleDefaultThreads(s, 1280, 720); });
    reg("threads/scale_3840x2160_to_1280x720/vips",
        [](benchmark::State& s) { vipsScaleDefaultThreads(s, 3.0); });
    reg("threads/rotate_3840x2160_turns_1/opencv", opencvRotateDefaultThreads);
    // Widths: halving, so that every width has the same taps per pixel.
    for (int w : kWidths) {
        reg("widths/scale_" + sizeText(w, kWidthHeight) + "_to_half/ours",
            [w](benchmark::State& s) {
                // Halving gives 1000, 1024, 2000 or 2048 columns by 1080 rows, always on one
                // thread.
                oursScale(s, w, kWidthHeight, w / 2, kWidthHeight / 2, 1);
            });
    }
    // Quarter turns.
    for (const TurnSize& t : kTurnSizes) {
        const std::string base = "turns/rotate_" + turnText(t);
        reg(base + "/ours1",
            [t](benchmark::State& s) { oursRotate(s, t.w, t.h, 1, 1, t.rowAlignment); });
        reg(base + "/ours3",
            [t](benchmark::State& s) { oursRotate(s, t.w, t.h, 3, 1, t.rowAlignment); });
        reg(base + "/memcpy",
            [t](benchmark::State& s) { memcpyBytes(s, std::size_t(t.w) * std::size_t(t.h) * 4); });
    }

    // Repetitions of all the benchmarks run in a shuffled order, unless the
    // command line says otherwise: on a shared machine the speed drifts over a
    // run, and run one after the other, two sides of a ratio met different
    // machines (1920x1080 turned at 1.4x memcpy in one run, 2.0x in the next).
    std::vector<char*> args(argv, argv + argc);
    // Placed right after the program name, before any flags given by the user, so a later flag on
    // the command line can set it otherwise.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int argCount = static_cast<int>(args.size());
    // A null entry after the last argument keeps argv[argc] null, as a C argument vector has it.
    args.push_back(nullptr);
    // Initialize takes the count and vector by address and may remove the flags it consumes.
    benchmark::Initialize(&argCount, args.data());
    SummaryReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);

    const std::string n = std::to_string(kThreads);
    std::printf(
        "\nThreads (median wall ms; ours on pools of 2, 4 and %zu, peers at their default "
        "threads: OpenCV %d, libvips %d; speedup: 1 thread / n threads)\n",
        kThreads, gOpenCvDefaultThreads, gVipsDefaultThreads);
    std::printf("%-32s %8s %8s %8s %8s %8s %8s %6s %6s %6s %10s\n", "operation", "ours 1", "ours 2",
                "ours 4", ("ours " + n).c_str(), "opencv", "vips", "x2", "x4", ("x" + n).c_str(),
                "peer/ours");
    for (const char* op :
         {"scale_3840x2160_to_1920x1080", "scale_3840x2160_to_1280x720", "rotate_3840x2160_turns_1",
          "rgbaPixelBytes_3840x2160", "makeArgbPixelBuffer_3840x2160",
          "rasterBytes_float_3x2160x3840", "renderPlanarImage_3x2160x3840"}) {
        const std::string k = std::string("threads/") + op + "/";
        const double one = r.get(k + "ours1");
        const double two = r.get(k + "ours2");
        const double four = r.get(k + "ours4");
        const double many = r.get(k + "ours" + n);
        const double cv = r.get(k + "opencv");
        const double vp = r.get(k + "vips");
        // Operations whose one-thread and eight-thread rows both did not run are left out.
        if (one == 0 && many == 0)
            continue;
        double best = 0;
        for (double v : {cv, vp})
            if (v > 0 && (best == 0 || v < best))
                best = v;
        char peer[32] = "-";
        // The fastest peer against ours on all 8 threads: OpenCV at 12 ms beside ours at 4 ms
        // prints 3.00x.
        if (best > 0 && many > 0)
            std::snprintf(peer, sizeof peer, "%.2fx", best / many);
        // Speedup is one-thread time over n-thread time, e.g. 40 ms over 6 ms gives 6.67x; a
        // missing row gives 0.
        const auto speedup = [one](double t) { return t > 0 ? one / t : 0.0; };
        std::printf("%-32s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %5.2fx %5.2fx %5.2fx %10s\n", op,
                    one, two, four, many, cv, vp, speedup(two), speedup(four), speedup(many), peer);
    }

    std::printf(
        "\nWidths (halving, one thread, CPU time; ns per source pixel, and against 4000 "
        "wide)\n");
    // ns per source pixel at 4000 wide: 4000*2160 = 8,640,000 pixels, so 17.28 ms gives 17.28e6 /
    // 8.64e6 = 2.0 ns.
    const double ref = r.get("widths/scale_" + sizeText(4000, kWidthHeight) + "_to_half/ours") *
                       1e6 / (4000.0 * kWidthHeight);
    for (int w : kWidths) {
        const double ms = r.get("widths/scale_" + sizeText(w, kWidthHeight) + "_to_half/ours");
        const double perPixel = ms * 1e6 / (double(w) * kWidthHeight);
        std::printf("%-38s %9.2f ms %7.3f ns/px %7.2fx\n",
                    ("scale " + sizeText(w, kWidthHeight) + " to half").c_str(), ms, perPixel,
                    ref > 0 ? perPixel / ref : 0.0);
    }

    std::printf("\nQuarter turns (one thread, median CPU ms; against memcpy of the same bytes)\n");
    std::printf("%-22s %9s %9s %9s %9s %9s\n", "size", "1 turn", "3 turns", "memcpy", "1/memcpy",
                "3/memcpy");
    for (const TurnSize& t : kTurnSizes) {
        const std::string base = "turns/rotate_" + turnText(t) + "/";
        const double a = r.get(base + "ours1");
        const double b = r.get(base + "ours3");
        const double m = r.get(base + "memcpy");
        const std::string label =
            sizeText(t.w, t.h) +
            (t.rowAlignment > 0 ? ", rows " + std::to_string(t.rowAlignment) + " B" : "");
        // Each turn's median over memcpy of the same bytes; 0 when memcpy did not run.
        std::printf("%-22s %9.2f %9.2f %9.2f %8.2fx %8.2fx\n", label.c_str(), a, b, m,
                    m > 0 ? a / m : 0.0, m > 0 ? b / m : 0.0);
    }
    benchmark::Shutdown();
    // Shut down after the tables, since libvips is in use until the last benchmark finishes.
    vips_shutdown();
    return 0;
}
