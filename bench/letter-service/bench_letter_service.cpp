// The built-in writer on the realistic applications of the tests, with the
// CV taken past 4,000 words. The peers are what every request pays anyway:
// splitting the prompt into its sections and counting its words, and the
// request check that parses the JSON body.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <letterpad/text/prompt.h>
#include <letterpad/text/text.h>

#include "application_fixtures.h"
#include "letter_writer.h"

// The heap a letter adds at its peak: counted only while `counting`, so the
// timed runs pay nothing for it.
std::atomic<bool> counting{false};
std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    if (counting.load(std::memory_order_relaxed)) {
        auto bytes = static_cast<long long>(malloc_usable_size(p));
        auto now = heapInUse.fetch_add(bytes) + bytes;
        auto peak = heapPeak.load();
        while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}

void uncounted(void* p) noexcept {
    if (p != nullptr) {
        if (counting.load(std::memory_order_relaxed)) {
            heapInUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
        }
        std::free(p);
    }
}

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    uncounted(p);
}

namespace {

std::string longPrompt() {
    auto a = letter_fixtures::backendEngineer();
    return composer::letterPrompt(letter_fixtures::withEarlierProjects(a.cv, 4000),
                                  a.jobDescription, a.comments);
}

void BM_SplitPromptAndCountWords(benchmark::State& state) {
    auto prompt = longPrompt();
    for (auto _ : state) {
        auto sections = composer::splitLetterPrompt(prompt);
        auto words =
            composer::wordCount(sections.cv) + composer::wordCount(sections.jobDescription);
        benchmark::DoNotOptimize(words);
    }
    state.counters["cv_words"] =
        static_cast<double>(composer::wordCount(composer::splitLetterPrompt(prompt).cv));
}
BENCHMARK(BM_SplitPromptAndCountWords)->Unit(benchmark::kMillisecond);

void BM_WriteLetterFrom4000WordCv(benchmark::State& state) {
    auto prompt = longPrompt();
    for (auto _ : state) {
        auto letter = letter_service::writeLetter(prompt, 750);
        benchmark::DoNotOptimize(letter);
    }
}
BENCHMARK(BM_WriteLetterFrom4000WordCv)->Unit(benchmark::kMillisecond);

void BM_WriteLetterFromTypicalCv(benchmark::State& state) {
    auto a = letter_fixtures::nurse();
    auto prompt = composer::letterPrompt(a.cv, a.jobDescription, a.comments);
    for (auto _ : state) {
        auto letter = letter_service::writeLetter(prompt, 750);
        benchmark::DoNotOptimize(letter);
    }
}
BENCHMARK(BM_WriteLetterFromTypicalCv)->Unit(benchmark::kMillisecond);

// A prompt of 1 MiB: a CV pasted many times over, as a user may by mistake.
std::string mebibytePrompt() {
    auto a = letter_fixtures::backendEngineer();
    std::string cv = a.cv;
    while (cv.size() < (1U << 20)) {
        cv += "\n" + a.cv;
    }
    return composer::letterPrompt(cv.substr(0, 1U << 20), a.jobDescription, a.comments);
}

void BM_SplitMebibytePrompt(benchmark::State& state) {
    auto prompt = mebibytePrompt();
    for (auto _ : state) {
        auto sections = composer::splitLetterPrompt(prompt);
        benchmark::DoNotOptimize(sections);
    }
}
BENCHMARK(BM_SplitMebibytePrompt)->Unit(benchmark::kMillisecond);

void BM_WriteLetterFromMebibytePrompt(benchmark::State& state) {
    auto prompt = mebibytePrompt();
    for (auto _ : state) {
        auto letter = letter_service::writeLetter(prompt, 750);
        benchmark::DoNotOptimize(letter);
    }
    // What one letter adds to the heap at its peak, beyond the prompt itself.
    heapInUse.store(0);
    heapPeak.store(0);
    counting.store(true);
    benchmark::DoNotOptimize(letter_service::writeLetter(prompt, 750));
    counting.store(false);
    state.counters["peak_heap_MiB"] = static_cast<double>(heapPeak.load()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WriteLetterFromMebibytePrompt)->Unit(benchmark::kMillisecond);

// The check for a CV or job description not in English, on the same prompt.
void BM_RefusalCheckOnMebibytePrompt(benchmark::State& state) {
    auto prompt = mebibytePrompt();
    for (auto _ : state) {
        auto reason = letter_service::refusalReason(prompt);
        benchmark::DoNotOptimize(reason);
    }
}
BENCHMARK(BM_RefusalCheckOnMebibytePrompt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
