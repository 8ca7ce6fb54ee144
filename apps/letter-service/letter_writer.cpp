/*
 * Adapts the app's prompt to the writer library. Each public function splits the prompt into CV,
 * job description and comments again, then hands those sections to a library check or to its
 * writer. writeLetter also cuts the finished letter to a word budget taken from maxTokens.
 */
#include "letter_writer.h"

#include <algorithm>
#include <cstddef>

#include "writer/language.h"
#include "writer/writer.h"

namespace letter_service {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Cuts at the first whitespace after word number maxWords, so the kept words keep their own
// spacing; text with maxWords words or fewer comes back whole. Example: "a b c" with 2 gives "a
// b".
std::string limitWords(const std::string& text, std::size_t maxWords) {
    std::size_t words = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isSpace(text[i])) {
            if (inWord && words == maxWords) {
                return text.substr(0, i);
            }
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return text;
}

}  // namespace

PromptSections splitPrompt(std::string_view prompt) {
    return composer::splitLetterPrompt(prompt);
}

std::optional<std::string> missingLetterInput(std::string_view prompt) {
    auto sections = composer::splitLetterPrompt(prompt);
    return letter_writer::missingInput(sections.cv, sections.jobDescription);
}

std::optional<std::string> refusalReason(std::string_view prompt) {
    auto sections = composer::splitLetterPrompt(prompt);
    return letter_writer::notEnglishReason(sections.cv, sections.jobDescription, sections.comments);
}

std::string writeLetter(std::string_view prompt, int maxTokens) {
    auto sections = composer::splitLetterPrompt(prompt);
    auto letter =
        letter_writer::writeLetter(sections.cv, sections.jobDescription, sections.comments);
    // maxTokens 10 gives 7 words (10*3/4, integer division); 1 gives 0, which the max below raises
    // to 1.
    auto budget = static_cast<std::size_t>(std::max(1, maxTokens)) * 3 / 4;
    return limitWords(letter, std::max<std::size_t>(1, budget));
}

}  // namespace letter_service
