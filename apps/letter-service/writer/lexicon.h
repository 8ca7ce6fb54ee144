#pragma once

// The writer's word classes, as data in one place: each class is a list of
// lower-case words or phrases, looked up by its name ("instruction verb")
// or by its enumerator. Readers and the planner ask the lexicon; none keeps
// a list of its own.

#include <optional>
#include <span>
#include <string_view>

namespace letter_writer::lexicon {

enum class WordClass {
    AchievementVerb,     // "led", "reduced", "manage"
    JobTitle,            // "nurse", "engineer", "senior"
    OrganisationMarker,  // "ltd", "hospital", "council": the word names an employer
    UnitMarker,          // "ward", "department", "team": a part of an employer
    Honorific,           // "dr", "mrs", "prof"
    QualificationWord,   // "certificate", "diploma", "degree"
    LanguageLevel,       // "b1", "native", "conversational"
    WelcomeMarker,       // "a plus", "desirable": welcome, not required
    InstructionVerb,     // "present", "mention", "frame": said to the writer
    WritingWord,         // "cv", "letter", "tone": about the letter, not the applicant
    PageHeaderWord,      // "careers", "vacancies": a web page's furniture
    EnglishFunctionWord,
    GermanFunctionWord,
    FrenchFunctionWord,
    SpanishFunctionWord,
    ItalianFunctionWord,
    DutchFunctionWord,
    PortugueseFunctionWord,
    PolishFunctionWord,
};

// The class a name stands for: "instruction verb" or "instruction verbs".
std::optional<WordClass> classNamed(std::string_view name);

// The class's entries, sorted.
std::span<const std::string_view> entries(WordClass wordClass);

// Whether `lowerWord` (a word or a phrase, lower case) is in the class.
bool has(WordClass wordClass, std::string_view lowerWord);
bool has(std::string_view className, std::string_view lowerWord);

// The first entry of the class found in `lowerText` as whole words, with
// where it starts; nothing when none is.
struct Found {
    std::string_view entry;
    std::size_t at = 0;
};
std::optional<Found> findIn(WordClass wordClass, std::string_view lowerText);

}  // namespace letter_writer::lexicon
