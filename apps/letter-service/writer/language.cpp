#include "language.h"

#include <array>
#include <utility>

#include "lexicon.h"
#include "text_scan.h"

namespace letter_writer {
namespace {

// Enough words to tell a language by its small words; more says no more.
constexpr std::size_t kWordsRead = 3000;
// Fewer words than this say too little to refuse a letter over.
constexpr std::size_t kFewestToTell = 12;

using lexicon::WordClass;

constexpr std::array<std::pair<WordClass, std::string_view>, 7> kOthers = {{
    {WordClass::GermanFunctionWord, "German"},
    {WordClass::FrenchFunctionWord, "French"},
    {WordClass::SpanishFunctionWord, "Spanish"},
    {WordClass::ItalianFunctionWord, "Italian"},
    {WordClass::DutchFunctionWord, "Dutch"},
    {WordClass::PortugueseFunctionWord, "Portuguese"},
    {WordClass::PolishFunctionWord, "Polish"},
}};

}  // namespace

std::optional<std::string> foreignLanguageOf(std::string_view text) {
    std::size_t words = 0;
    std::size_t english = 0;
    std::array<std::size_t, kOthers.size()> others{};
    // Word by word, without building the word list: the text may be long.
    std::size_t i = 0;
    std::string key;
    while (i < text.size() && words < kWordsRead) {
        while (i < text.size() && !(std::isalpha(static_cast<unsigned char>(text[i])) != 0 ||
                                    (static_cast<unsigned char>(text[i]) & 0x80) != 0)) {
            ++i;
        }
        auto start = i;
        while (i < text.size() && (std::isalpha(static_cast<unsigned char>(text[i])) != 0 ||
                                   (static_cast<unsigned char>(text[i]) & 0x80) != 0)) {
            ++i;
        }
        if (i == start) {
            break;
        }
        key = lowerText(text.substr(start, i - start));
        ++words;
        english += lexicon::has(WordClass::EnglishFunctionWord, key) ? 1 : 0;
        for (std::size_t k = 0; k < kOthers.size(); ++k) {
            others[k] += lexicon::has(kOthers[k].first, key) ? 1 : 0;
        }
    }
    if (words < kFewestToTell) {
        return std::nullopt;
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < kOthers.size(); ++k) {
        if (others[k] > others[best]) {
            best = k;
        }
    }
    // Another language's small words outnumber English's by half again and
    // make up a tenth of the text: a CV in English with a German address or
    // a French course name stays English.
    if (others[best] * 2 > english * 3 && others[best] * 10 >= words) {
        return std::string(kOthers[best].second);
    }
    return std::nullopt;
}

std::optional<std::string> notEnglishReason(std::string_view cv, std::string_view jobDescription,
                                            std::string_view comments) {
    auto language = foreignLanguageOf(cv);
    if (!language) {
        language = foreignLanguageOf(jobDescription);
    }
    // Notes written in another language ask for a letter in it.
    if (!language) {
        language = foreignLanguageOf(comments);
    }
    if (!language) {
        return std::nullopt;
    }
    return "The built-in writer writes English only; connect a model with --openai-url for "
           "letters in " +
           *language + ".";
}

}  // namespace letter_writer
