// Multi-array kernels beside memcpy, a read-and-write bound and NumPy, in one
// run. The NumPy figures come from /usr/bin/python3 started by this program;
// the table at the end gives the ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <letterpad/multiarray/permuted_copy.h>
#include <letterpad/multiarray/raster_bytes.h>
#include <letterpad/multiarray/render_image.h>
#include <letterpad/multiarray/vector_math.h>

namespace platform = letterpad;
namespace multiarray = letterpad::multiarray;

namespace {

using platform::MLMultiArray;

platform::MLMultiArrayRef filledArray(std::vector<std::int64_t> shape,
                                      platform::MLMultiArrayDataType type) {
    auto array = MLMultiArray::create(std::move(shape), type).value();
    std::mt19937 random(1);
    std::uniform_real_distribution<double> value(-0.2, 1.2);
    if (type == platform::MLMultiArrayDataTypeDouble) {
        auto* p = static_cast<double*>(array->dataPointer());
        for (std::int64_t i = 0; i < array->count(); ++i)
            p[i] = value(random);
    } else {
        auto* p = static_cast<float*>(array->dataPointer());
        for (std::int64_t i = 0; i < array->count(); ++i)
            p[i] = static_cast<float>(value(random));
    }
    return array;
}

std::vector<float> normalFloats(std::size_t n) {
    std::mt19937 random(2);
    std::normal_distribution<float> value(0, 4);
    std::vector<float> v(n);
    for (auto& x : v)
        x = value(random);
    return v;
}

const platform::MLMultiArrayRef& cube() {
    static auto array = filledArray({64, 256, 256}, platform::MLMultiArrayDataTypeDouble);
    return array;
}

const platform::MLMultiArrayRef& planes() {
    static auto array = filledArray({3, 1080, 1920}, platform::MLMultiArrayDataTypeFloat32);
    return array;
}

void BM_memcpy_64x256x256_double(benchmark::State& state) {
    const auto& a = cube();
    const std::size_t bytes = static_cast<std::size_t>(a->count()) * sizeof(double);
    std::unique_ptr<char[]> dst(new char[bytes]);
    std::memset(dst.get(), 0, bytes);
    for (auto _ : state) {
        std::memcpy(dst.get(), a->dataPointer(), bytes);
        benchmark::DoNotOptimize(dst.get());
        benchmark::ClobberMemory();
    }
}

// The same bytes into a new array each time: fresh pages cost what they cost
// the permuted copy, whose result is a new array too.
void BM_memcpyIntoNewArray_64x256x256_double(benchmark::State& state) {
    const auto& a = cube();
    const std::size_t bytes = static_cast<std::size_t>(a->count()) * sizeof(double);
    for (auto _ : state) {
        auto fresh = MLMultiArray::create({256, 64, 256}, platform::MLMultiArrayDataTypeDouble);
        std::memcpy((*fresh)->dataPointer(), a->dataPointer(), bytes);
        benchmark::DoNotOptimize(fresh);
    }
}

// Only the cost of a new array's pages: the kernel maps and clears each one
// at its first write. Part of every copy into a new array.
void BM_newArrayPages_64x256x256_double(benchmark::State& state) {
    for (auto _ : state) {
        auto fresh = MLMultiArray::create({256, 64, 256}, platform::MLMultiArrayDataTypeDouble);
        auto* bytes = static_cast<volatile char*>((*fresh)->dataPointer());
        const std::size_t size = static_cast<std::size_t>((*fresh)->count()) * sizeof(double);
        for (std::size_t i = 0; i < size; i += 4096)
            bytes[i] = 1;
        benchmark::DoNotOptimize(fresh);
    }
}

// A warm memcpy of `bytes` bytes, the peer of the permutations below.
void memcpyOf(benchmark::State& state, std::size_t bytes) {
    std::vector<char> src(bytes, 1);
    std::unique_ptr<char[]> dst(new char[bytes]);
    std::memset(dst.get(), 0, bytes);
    for (auto _ : state) {
        std::memcpy(dst.get(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.get());
        benchmark::ClobberMemory();
    }
}

struct Permutation {
    const char* name;
    std::vector<std::int64_t> shape;
    std::vector<std::int64_t> order;
    platform::MLMultiArrayDataType type;
};

// Model outputs and inputs as they are permuted in practice: planar and
// interleaved images both ways, a detector's 84 x 8400 output transposed,
// square transposes.
const Permutation kPermutations[] = {
    {"float_3x1080x1920_CHWtoHWC",
     {3, 1080, 1920},
     {1, 2, 0},
     platform::MLMultiArrayDataTypeFloat32},
    {"float_1080x1920x3_HWCtoCHW",
     {1080, 1920, 3},
     {2, 0, 1},
     platform::MLMultiArrayDataTypeFloat32},
    {"float_1x84x8400_order021", {1, 84, 8400}, {0, 2, 1}, platform::MLMultiArrayDataTypeFloat32},
    {"float_2048x2048_transpose", {2048, 2048}, {1, 0}, platform::MLMultiArrayDataTypeFloat32},
    {"double_2048x2048_transpose", {2048, 2048}, {1, 0}, platform::MLMultiArrayDataTypeDouble},
    {"double_3x1080x1920_CHWtoHWC",
     {3, 1080, 1920},
     {1, 2, 0},
     platform::MLMultiArrayDataTypeDouble},
};

std::size_t bytesOf(const Permutation& p) {
    std::size_t n = p.type == platform::MLMultiArrayDataTypeDouble ? 8 : 4;
    for (auto e : p.shape)
        n *= static_cast<std::size_t>(e);
    return n;
}

void permutation(benchmark::State& state, const Permutation* p) {
    const auto source = filledArray(p->shape, p->type);
    for (auto _ : state) {
        auto copy = multiarray::permutedCopy(*source, p->order);
        benchmark::DoNotOptimize(copy);
    }
}

// The same into one destination reused from call to call: the copy without
// a new array's pages.
void permutationInto(benchmark::State& state, const Permutation* p) {
    const auto source = filledArray(p->shape, p->type);
    auto copy = multiarray::permutedCopy(*source, p->order).value();
    for (auto _ : state) {
        if (auto done = multiarray::permutedCopyInto(*source, p->order, *copy); !done) {
            state.SkipWithError(done.error().localizedDescription.c_str());
            break;
        }
        benchmark::DoNotOptimize(copy->dataPointer());
        benchmark::ClobberMemory();
    }
}

void BM_permutedCopy_64x256x256_order201(benchmark::State& state) {
    const std::int64_t order[] = {2, 0, 1};
    for (auto _ : state) {
        auto copy = multiarray::permutedCopy(*cube(), order);
        benchmark::DoNotOptimize(copy);
    }
}

// Reads every input float once and writes every output byte once: the least
// any conversion of the 3 x 1080 x 1920 array to RGBA must do.
void BM_readWriteBound_3x1080x1920(benchmark::State& state) {
    const auto& a = planes();
    const auto count = static_cast<std::size_t>(a->count());
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        const auto* in = static_cast<const std::uint32_t*>(a->dataPointer());
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < count; ++i)
            bits |= in[i];
        out.assign(1080 * 1920 * 4, static_cast<std::uint8_t>(bits));
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_rasterBytes_float_3x1080x1920(benchmark::State& state) {
    for (auto _ : state) {
        auto raster = multiarray::rasterBytes(*planes(), 0.0f, 1.0f);
        benchmark::DoNotOptimize(raster);
    }
}

void BM_renderPlanarImage_3x1080x1920(benchmark::State& state) {
    for (auto _ : state) {
        auto image = multiarray::renderPlanarImage(*planes(), 0.0f, 1.0f);
        benchmark::DoNotOptimize(image);
    }
}

void BM_softmax_1e6(benchmark::State& state) {
    const auto x = normalFloats(1000000);
    for (auto _ : state) {
        auto y = multiarray::softmax(x);
        benchmark::DoNotOptimize(y);
    }
}

void BM_logisticSigmoidInPlace_1e6(benchmark::State& state) {
    const auto x = normalFloats(1000000);
    auto y = x;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(y.data(), x.data(), x.size() * sizeof(float));
        state.ResumeTiming();
        if (auto done =
                multiarray::logisticSigmoidInPlace(y.data(), static_cast<std::int64_t>(y.size()));
            !done) {
            state.SkipWithError(done.error().localizedDescription.c_str());
            break;
        }
        benchmark::DoNotOptimize(y.data());
    }
}

BENCHMARK(BM_memcpy_64x256x256_double)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool kPermutationsRegistered = [] {
    for (const auto& p : kPermutations) {
        benchmark::RegisterBenchmark((std::string("BM_permutedCopy_") + p.name).c_str(),
                                     permutation, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_permutedCopyInto_") + p.name).c_str(),
                                     permutationInto, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_memcpy_") + p.name).c_str(), memcpyOf,
                                     bytesOf(p))
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();
BENCHMARK(BM_memcpyIntoNewArray_64x256x256_double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_newArrayPages_64x256x256_double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_permutedCopy_64x256x256_order201)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readWriteBound_3x1080x1920)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rasterBytes_float_3x1080x1920)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_renderPlanarImage_3x1080x1920)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_softmax_1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_logisticSigmoidInPlace_1e6)->Unit(benchmark::kMillisecond);

// Keeps the real time per iteration, in milliseconds, of every run.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The NumPy idioms for the same work; each figure is the best of several
// repetitions, in milliseconds.
constexpr const char* kNumPyScript = R"PY(
import timeit
import numpy as np
rng = np.random.default_rng(1)
a = rng.uniform(-0.2, 1.2, (64, 256, 256))
x = rng.uniform(-0.2, 1.2, (3, 1080, 1920)).astype(np.float32)
v = rng.normal(0, 4, 1000000).astype(np.float32)
def best(f, number):
    return min(timeit.repeat(f, number=number, repeat=7)) / number * 1000
def softmax():
    e = np.exp(v - v.max())
    return e / e.sum()
def sigmoid():
    w = v.copy()
    np.negative(w, out=w); np.exp(w, out=w); np.add(w, 1, out=w); np.reciprocal(w, out=w)
    return w
def raster():
    s = np.clip((x - 0.0) * 255.0 / (1.0 - 0.0), 0, 255).astype(np.uint8)
    out = np.full((1080, 1920, 4), 255, np.uint8)
    out[:, :, :3] = s.transpose(1, 2, 0)
    return out
print("permute", best(lambda: np.ascontiguousarray(a.transpose(2, 0, 1)), 5))
for name, shape, order, dtype in [
        ("float_3x1080x1920_CHWtoHWC", (3, 1080, 1920), (1, 2, 0), np.float32),
        ("float_1080x1920x3_HWCtoCHW", (1080, 1920, 3), (2, 0, 1), np.float32),
        ("float_1x84x8400_order021", (1, 84, 8400), (0, 2, 1), np.float32),
        ("float_2048x2048_transpose", (2048, 2048), (1, 0), np.float32),
        ("double_2048x2048_transpose", (2048, 2048), (1, 0), np.float64),
        ("double_3x1080x1920_CHWtoHWC", (3, 1080, 1920), (1, 2, 0), np.float64)]:
    p = rng.uniform(-0.2, 1.2, shape).astype(dtype)
    print(name, best(lambda: np.ascontiguousarray(p.transpose(order)), 5))
print("raster", best(raster, 3))
print("softmax", best(softmax, 20))
print("sigmoid", best(sigmoid, 20))
)PY";

std::map<std::string, double> numpyTimes() {
    std::map<std::string, double> times;
    char path[] = "/tmp/bench_multiarray_numpy_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return times;
    FILE* script = fdopen(fd, "w");
    std::fputs(kNumPyScript, script);
    std::fclose(script);
    const std::string command = std::string("/usr/bin/python3 ") + path + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char name[64];
        double ms = 0;
        while (std::fscanf(pipe, "%63s %lf", name, &ms) == 2)
            times[name] = ms;
        pclose(pipe);
    }
    std::remove(path);
    return times;
}

void printRatios(const std::map<std::string, double>& ours,
                 const std::map<std::string, double>& numpy) {
    const auto get = [](const std::map<std::string, double>& m, const std::string& k) {
        auto it = m.find(k);
        return it == m.end() ? 0.0 : it->second;
    };
    struct Row {
        const char* label;
        const char* ours;
        const char* peer;
        const char* peerLabel;
        const char* numpy;
    };
    const Row rows[] = {
        {"permutedCopy 64x256x256 (2,0,1)", "BM_permutedCopy_64x256x256_order201",
         "BM_memcpy_64x256x256_double", "memcpy", "permute"},
        {"permutedCopy 64x256x256 (2,0,1)", "BM_permutedCopy_64x256x256_order201",
         "BM_memcpyIntoNewArray_64x256x256_double", "memcpy new", "permute"},
        {"permutedCopy 64x256x256 (2,0,1)", "BM_permutedCopy_64x256x256_order201",
         "BM_newArrayPages_64x256x256_double", "new pages only", "permute"},
        {"rasterBytes float 3x1080x1920", "BM_rasterBytes_float_3x1080x1920",
         "BM_readWriteBound_3x1080x1920", "read+write bound", "raster"},
        {"renderPlanarImage 3x1080x1920", "BM_renderPlanarImage_3x1080x1920",
         "BM_readWriteBound_3x1080x1920", "read+write bound", "raster"},
        {"softmax 1e6 floats", "BM_softmax_1e6", nullptr, nullptr, "softmax"},
        {"logisticSigmoidInPlace 1e6 floats", "BM_logisticSigmoidInPlace_1e6", nullptr, nullptr,
         "sigmoid"},
    };
    std::printf("\n%-36s %9s %20s %9s %10s %12s\n", "operation", "ours ms", "peer (ms)",
                "ours/peer", "NumPy ms", "NumPy/ours");
    for (const auto& p : kPermutations) {
        const double into = get(ours, std::string("BM_permutedCopyInto_") + p.name);
        const double warm = get(ours, std::string("BM_memcpy_") + p.name);
        std::printf(
            "%-36s %9.2f %20s %8.2fx\n", (std::string("permutedCopyInto ") + p.name).c_str(), into,
            ("memcpy " + std::to_string(warm).substr(0, 5)).c_str(), warm > 0 ? into / warm : 0.0);
    }
    for (const auto& p : kPermutations) {
        const double t = get(ours, std::string("BM_permutedCopy_") + p.name);
        const double m = get(ours, std::string("BM_memcpy_") + p.name);
        const double n = get(numpy, p.name);
        char peer[64];
        std::snprintf(peer, sizeof peer, "memcpy %.2f", m);
        std::printf("%-36s %9.2f %20s %8.2fx %10.2f %11.1fx\n",
                    (std::string("permutedCopy ") + p.name).c_str(), t, peer, m > 0 ? t / m : 0.0,
                    n, t > 0 ? n / t : 0.0);
    }
    for (const auto& row : rows) {
        const double t = get(ours, row.ours);
        const double n = get(numpy, row.numpy);
        char peer[64] = "-";
        char peerRatio[32] = "-";
        if (row.peer != nullptr) {
            const double p = get(ours, row.peer);
            std::snprintf(peer, sizeof peer, "%s %.2f", row.peerLabel, p);
            std::snprintf(peerRatio, sizeof peerRatio, "%.2fx", p > 0 ? t / p : 0.0);
        }
        std::printf("%-36s %9.2f %20s %9s %10.2f %11.1fx\n", row.label, t, peer, peerRatio, n,
                    t > 0 ? n / t : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios(reporter.times, numpyTimes());
    return 0;
}
