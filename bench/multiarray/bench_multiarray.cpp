// Multi-array kernels beside memcpy, a read-and-write bound and NumPy, in one
// run. The NumPy figures come from /usr/bin/python3 started by this program
// and timed call by call among ours; the table at the end gives the ratios.
// For ranges, run with --benchmark_repetitions=N
// --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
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

// Fills the array from a fixed seed, so every run sees the same values. They span -0.2 to 1.2,
// past both ends of the 0 to 1 range that the raster benchmarks clamp to. Types other than double
// are written as float, and creation is taken to succeed.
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

// Normal values with mean 0 and deviation 4 from seed 2. This is the distribution the NumPy script
// draws for its softmax and sigmoid input, though not the same numbers.
std::vector<float> normalFloats(std::size_t n) {
    std::mt19937 random(2);
    std::normal_distribution<float> value(0, 4);
    std::vector<float> v(n);
    for (auto& x : v)
        x = value(random);
    return v;
}

// Built at the first call and shared after it: 64 × 256 × 256 = 4,194,304 doubles, or 32 MiB.
const platform::MLMultiArrayRef& cube() {
    static auto array = filledArray({64, 256, 256}, platform::MLMultiArrayDataTypeDouble);
    return array;
}

// 3 × 1080 × 1920 = 6,220,800 floats, built at the first call.
const platform::MLMultiArrayRef& planes() {
    static auto array = filledArray({3, 1080, 1920}, platform::MLMultiArrayDataTypeFloat32);
    return array;
}

void BM_memcpy_64x256x256_double(benchmark::State& state) {
    const auto& a = cube();
    const std::size_t bytes = static_cast<std::size_t>(a->count()) * sizeof(double);
    std::unique_ptr<char[]> dst(new char[bytes]);
    // Writing the destination before timing keeps its first-write page faults out of the figure.
    std::memset(dst.get(), 0, bytes);
    for (auto _ : state) {
        std::memcpy(dst.get(), a->dataPointer(), bytes);
        benchmark::DoNotOptimize(dst.get());
        // ClobberMemory makes the copied bytes count as used, so the copy cannot be dropped.
        benchmark::ClobberMemory();
    }
}

// The same bytes into a new array each time: fresh pages cost what they cost
// the permuted copy, whose result is a new array too.
void BM_memcpyIntoNewArray_64x256x256_double(benchmark::State& state) {
    const auto& a = cube();
    const std::size_t bytes = static_cast<std::size_t>(a->count()) * sizeof(double);
    for (auto _ : state) {
        // Shape {256, 64, 256} is what order (2, 0, 1) makes of the cube's {64, 256, 256}, so this
        // destination matches the permuted copy in shape and size.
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
        // Volatile, so the compiler keeps every write.
        auto* bytes = static_cast<volatile char*>((*fresh)->dataPointer());
        const std::size_t size = static_cast<std::size_t>((*fresh)->count()) * sizeof(double);
        // One write per 4096 bytes touches each page of that size without copying anything.
        for (std::size_t i = 0; i < size; i += 4096)
            bytes[i] = 1;
        benchmark::DoNotOptimize(fresh);
    }
}

// A warm memcpy of `bytes` bytes, the peer of the permutations below.
void memcpyOf(benchmark::State& state, std::size_t bytes) {
    // The source is filled and the destination cleared before timing, so both are resident.
    std::vector<char> src(bytes, 1);
    std::unique_ptr<char[]> dst(new char[bytes]);
    std::memset(dst.get(), 0, bytes);
    for (auto _ : state) {
        std::memcpy(dst.get(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.get());
        benchmark::ClobberMemory();
    }
}

// One permutation case. `order` is read as in NumPy's transpose, the way the script's copies of
// these rows use it: {1, 2, 0} takes {3, 1080, 1920} to {1080, 1920, 3}.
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

// Bytes in the whole array: 8 per double and 4 otherwise. For float 3 × 1080 × 1920 that is
// 24,883,200.
std::size_t bytesOf(const Permutation& p) {
    std::size_t n = p.type == platform::MLMultiArrayDataTypeDouble ? 8 : 4;
    for (auto e : p.shape)
        n *= static_cast<std::size_t>(e);
    return n;
}

void permutation(benchmark::State& state, const Permutation* p) {
    // The source is built outside the timed loop; each iteration times a new result array, pages
    // included.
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
    // One untimed copy makes a destination of the permuted shape whose pages are already touched.
    auto copy = multiarray::permutedCopy(*source, p->order).value();
    for (auto _ : state) {
        // A failing copy ends the benchmark with the error's text instead of timing nothing.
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
        // cube() is called inside the loop; after its first call it only returns the shared array.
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
        // Float bits are read as 32-bit integers and ORed, so no load can be dropped; nothing is
        // converted.
        const auto* in = static_cast<const std::uint32_t*>(a->dataPointer());
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < count; ++i)
            bits |= in[i];
        // 1080 × 1920 × 4 = 8,294,400 output bytes. `out` keeps its capacity, so after the first
        // pass assign rewrites it without reallocating.
        out.assign(1080 * 1920 * 4, static_cast<std::uint8_t>(bits));
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_rasterBytes_float_3x1080x1920(benchmark::State& state) {
    for (auto _ : state) {
        // Range 0 to 1, the same as the NumPy raster idiom.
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
        // The input is restored untimed on each pass, since the in-place call would otherwise be
        // fed its own output.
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
// Registers three benchmarks per permutation during static initialization, before main. Each gets
// a pointer into the static array, which outlives the run, and its memcpy peer copies bytesOf(p)
// bytes.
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

// NumPy's idioms for the same work, in one /usr/bin/python3 started with the
// run and kept: each of its benchmarks asks it to time one call, so NumPy's
// figures interleave with ours like any other peer's.
constexpr const char* kNumPyScript = R"PY(
import sys, time
import numpy as np
rng = np.random.default_rng(1)
a = rng.uniform(-0.2, 1.2, (64, 256, 256))
x = rng.uniform(-0.2, 1.2, (3, 1080, 1920)).astype(np.float32)
v = rng.normal(0, 4, 1000000).astype(np.float32)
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
def transposed(p, order):
    return lambda: np.ascontiguousarray(p.transpose(order))
ops = {"permute": transposed(a, (2, 0, 1)), "raster": raster, "softmax": softmax,
       "sigmoid": sigmoid}
for name, shape, order, dtype in [
        ("float_3x1080x1920_CHWtoHWC", (3, 1080, 1920), (1, 2, 0), np.float32),
        ("float_1080x1920x3_HWCtoCHW", (1080, 1920, 3), (2, 0, 1), np.float32),
        ("float_1x84x8400_order021", (1, 84, 8400), (0, 2, 1), np.float32),
        ("float_2048x2048_transpose", (2048, 2048), (1, 0), np.float32),
        ("double_2048x2048_transpose", (2048, 2048), (1, 0), np.float64),
        ("double_3x1080x1920_CHWtoHWC", (3, 1080, 1920), (1, 2, 0), np.float64)]:
    ops[name] = transposed(rng.uniform(-0.2, 1.2, shape).astype(dtype), order)
print("ready", flush=True)
for line in sys.stdin:
    f = ops[line.strip()]
    start = time.perf_counter()
    f()
    print(time.perf_counter() - start, flush=True)
)PY";

// Owns one Python child reached through two pipes; shared() starts it at first use. Its figures
// are Python's own timings, so the start-up is not counted.
class NumPyPeer {
  public:
    static NumPyPeer& shared() {
        static NumPyPeer peer;
        return peer;
    }
    // Seconds for one call of the named idiom; negative if NumPy is missing.
    double time(const char* name) {
        // A peer that failed to start returns -1 on every call.
        if (out_ == nullptr) {
            return -1;
        }
        std::fprintf(out_, "%s\n", name);
        std::fflush(out_);
        double seconds = -1;
        // If Python has exited, for instance on a name missing from `ops`, the read fails and -1
        // is returned.
        if (std::fscanf(in_, "%lf", &seconds) != 1) {
            return -1;
        }
        return seconds;
    }

  private:
    NumPyPeer() {
        // The script goes to a file made by mkstemp, and the child runs it with its stdin and
        // stdout tied to the two pipes.
        char path[] = "/tmp/bench_multiarray_numpy_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) {
            return;
        }
        FILE* script = fdopen(fd, "w");
        std::fputs(kNumPyScript, script);
        std::fclose(script);
        int toPeer[2];
        int fromPeer[2];
        if (pipe(toPeer) != 0 || pipe(fromPeer) != 0) {
            return;
        }
        const pid_t pid = fork();
        // In the child, stdin reads what the parent writes and stdout goes back to the parent. If
        // exec fails, _exit(127) ends the child without running this program's exit handlers.
        if (pid == 0) {
            dup2(toPeer[0], 0);
            dup2(fromPeer[1], 1);
            close(toPeer[1]);
            close(fromPeer[0]);
            execl("/usr/bin/python3", "python3", path, static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent closes the ends the child uses, so the child's exit reaches the parent's
        // reads as end of file.
        close(toPeer[0]);
        close(fromPeer[1]);
        out_ = fdopen(toPeer[1], "w");
        in_ = fdopen(fromPeer[0], "r");
        char ready[16] = {};
        // Waits for the script's "ready"; %15s fits the 16-byte buffer with its terminator. Any
        // failure leaves `out_` null, so time() returns -1.
        if (pid < 0 || std::fscanf(in_, "%15s", ready) != 1 || std::string(ready) != "ready") {
            out_ = nullptr;
        }
        // The file is removed only after Python has read it or failed to start.
        std::remove(path);
    }
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
};

// With manual time, each iteration is given Python's own measure of the call, so pipe round trips
// and parsing are left out.
void numpy(benchmark::State& state, const char* name) {
    for (auto _ : state) {
        const double seconds = NumPyPeer::shared().time(name);
        if (seconds < 0) {
            state.SkipWithError("no NumPy under /usr/bin/python3");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

[[maybe_unused]] const bool kNumPyRegistered = [] {
    // UseManualTime adds "/manual_time" to the reported name. CollectingReporter strips it, so the
    // keys match printRatios' rows.
    const auto add = [](const std::string& name, const char* op) {
        benchmark::RegisterBenchmark(("BM_numpy_" + name).c_str(), numpy, op)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("permute_64x256x256", "permute");
    for (const auto& p : kPermutations) {
        add(p.name, p.name);
    }
    add("raster_3x1080x1920", "raster");
    add("softmax_1e6", "softmax");
    add("sigmoid_1e6", "sigmoid");
    return true;
}();

// Keeps the real time per iteration, in milliseconds, of every repetition.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // Leaves out aggregate rows from repetitions, such as mean and median, and failed or
            // skipped runs. Each name gains one time per repetition, in run order.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
                std::string name = run.benchmark_name();
                if (const auto at = name.find("/manual_time"); at != std::string::npos) {
                    name.erase(at);
                }
                // In milliseconds, the unit every benchmark here is registered with.
                times[name].push_back(run.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
};

using Times = std::map<std::string, std::vector<double>>;

// Takes the upper middle for an even count, so {1, 2, 3, 4} gives 3; an empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// "a/b" over the repetitions taken in the same round (with random
// interleaving each round runs every benchmark once), as "low-high".
std::string ratioRange(const Times& times, const std::string& a, const std::string& b) {
    const auto ia = times.find(a);
    const auto ib = times.find(b);
    if (ia == times.end() || ib == times.end()) {
        return "-";
    }
    // Repetitions are paired by position, so the i-th time of each comes from the same round.
    // Example: a {2, 3} against b {1, 1} gives "2.00-3.00x"; a zero time in b counts as a ratio of
    // 0.
    const std::size_t n = std::min(ia->second.size(), ib->second.size());
    double low = 0;
    double high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = ib->second[i] > 0 ? ia->second[i] / ib->second[i] : 0;
        low = i == 0 ? r : std::min(low, r);
        high = i == 0 ? r : std::max(high, r);
    }
    char text[48];
    if (n == 1) {
        std::snprintf(text, sizeof text, "%.2fx", low);
    } else {
        std::snprintf(text, sizeof text, "%.2f-%.2fx", low, high);
    }
    return text;
}

// Prints one row per operation that ran. Rows whose benchmark was filtered out are skipped, and a
// missing peer or NumPy figure shows as "-".
void printRatios(const Times& times) {
    const auto ms = [&times](const std::string& k) {
        const auto it = times.find(k);
        return it == times.end() ? 0.0 : median(it->second);
    };
    struct Row {
        std::string label;
        std::string ours;
        std::string peer;
        const char* peerLabel;
        std::string numpy;
    };
    std::vector<Row> rows = {
        {"permutedCopy 64x256x256 (2,0,1)", "BM_permutedCopy_64x256x256_order201",
         "BM_memcpy_64x256x256_double", "memcpy", "BM_numpy_permute_64x256x256"},
        {"  the same", "BM_permutedCopy_64x256x256_order201",
         "BM_memcpyIntoNewArray_64x256x256_double", "memcpy new", ""},
        {"  the same", "BM_permutedCopy_64x256x256_order201", "BM_newArrayPages_64x256x256_double",
         "new pages", ""},
    };
    for (const auto& p : kPermutations) {
        rows.push_back(
            {std::string("permutedCopy ") + p.name, std::string("BM_permutedCopy_") + p.name,
             std::string("BM_memcpy_") + p.name, "memcpy", std::string("BM_numpy_") + p.name});
    }
    for (const auto& p : kPermutations) {
        rows.push_back({std::string("permutedCopyInto ") + p.name,
                        std::string("BM_permutedCopyInto_") + p.name,
                        std::string("BM_memcpy_") + p.name, "memcpy", ""});
    }
    rows.push_back({"rasterBytes float 3x1080x1920", "BM_rasterBytes_float_3x1080x1920",
                    "BM_readWriteBound_3x1080x1920", "r+w bound", "BM_numpy_raster_3x1080x1920"});
    rows.push_back({"renderPlanarImage 3x1080x1920", "BM_renderPlanarImage_3x1080x1920",
                    "BM_readWriteBound_3x1080x1920", "r+w bound", "BM_numpy_raster_3x1080x1920"});
    rows.push_back({"softmax 1e6 floats", "BM_softmax_1e6", "", nullptr, "BM_numpy_softmax_1e6"});
    rows.push_back({"logisticSigmoidInPlace 1e6 floats", "BM_logisticSigmoidInPlace_1e6", "",
                    nullptr, "BM_numpy_sigmoid_1e6"});
    std::printf("\nMedians over the repetitions; ratios low-high over rounds of one run.\n");
    std::printf("%-44s %8s %18s %12s %8s %12s\n", "operation", "ours ms", "peer ms", "ours/peer",
                "NumPy ms", "NumPy/ours");
    for (const auto& row : rows) {
        if (times.find(row.ours) == times.end()) {
            continue;
        }
        char peer[48] = "-";
        std::string peerRatio = "-";
        // A null peerLabel marks rows that have no peer.
        if (row.peerLabel != nullptr && times.count(row.peer) > 0) {
            std::snprintf(peer, sizeof peer, "%s %.2f", row.peerLabel, ms(row.peer));
            peerRatio = ratioRange(times, row.ours, row.peer);
        }
        char numpyMs[16] = "-";
        std::string numpyRatio = "-";
        if (!row.numpy.empty() && times.count(row.numpy) > 0) {
            std::snprintf(numpyMs, sizeof numpyMs, "%.2f", ms(row.numpy));
            // NumPy over ours, so a value above 1 means ours is faster.
            numpyRatio = ratioRange(times, row.numpy, row.ours);
        }
        std::printf("%-44s %8.2f %18s %12s %8s %12s\n", row.label.c_str(), ms(row.ours), peer,
                    peerRatio.c_str(), numpyMs, numpyRatio.c_str());
    }
}

}  // namespace

// The collecting reporter still prints to the console; the ratio table comes after every benchmark
// has run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Arguments the library does not recognize end the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios(reporter.times);
    return 0;
}
