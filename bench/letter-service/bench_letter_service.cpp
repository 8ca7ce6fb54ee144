// The built-in writer on the realistic applications of the tests, with the
// CV taken past 4,000 words. The peers are what every request pays anyway:
// splitting the prompt into its sections and counting its words, and the
// request check that parses the JSON body.

#include <benchmark/benchmark.h>

#include <string>

#include <letterpad/text/prompt.h>
#include <letterpad/text/text.h>

#include "application_fixtures.h"
#include "letter_writer.h"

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
        auto words = composer::wordCount(sections.cv) + composer::wordCount(sections.jobDescription);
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

}  // namespace

BENCHMARK_MAIN();
