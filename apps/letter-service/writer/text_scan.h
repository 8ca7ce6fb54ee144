#pragma once

// Small text tools the writer's readers share: lines, sentences, words with
// a normalised key, case changes that keep UTF-8 intact, and the common
// words that never count as a skill.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace letter_writer {

std::string_view trim(std::string_view text);
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
// The form with its "{}" replaced by `value`.
std::string fill(std::string_view form, std::string_view value);
// Runs of white space become one space; the ends are trimmed.
std::string collapseSpaces(std::string_view text);

// Non-empty trimmed lines.
std::vector<std::string_view> linesOf(std::string_view text);

// The text with the lines that a PDF or a narrow window broke mid-sentence
// joined again: a line that starts in lower case, or with a number after
// "by", "of", a comma and the like, continues a line of five words or more
// that ends no sentence. Blank lines, list items and lines with an address
// stay as they are.
std::string unwrapLines(std::string_view text);
// Markdown read as the text it shows: "## Experience" -> "Experience",
// "**Registered Nurse**" -> "Registered Nurse". Lists stay lists.
std::string plainFromMarkdown(std::string_view text);

// A line without its list marker ("- ", "* ", "• ", "1. "); `bulleted`
// says whether it had one.
std::string_view stripBullet(std::string_view line, bool* bulleted = nullptr);

// Sentences of a line or paragraph, split after '.', '!' or '?' followed by
// a space and not part of an abbreviation ("e.g.", "M.Sc.", "5 a.m.").
std::vector<std::string_view> sentencesOf(std::string_view text);

struct Word {
    std::string_view text;  // as written
    std::string key;        // lower case, plural 's' dropped
    std::size_t offset = 0;
    std::size_t end = 0;
};

// Words of letters, digits, '+' and '#' ("C++", "C#"), with inner '.', '-',
// '/', '\'' and '&' kept ("Node.js", "double-entry", "CI/CD", "AT&T").
std::vector<Word> wordsOf(std::string_view text);
std::size_t wordCount(std::string_view text);

std::string lowerAscii(std::string_view text);
// Every capital the case tools know in lower case, UTF-8 intact.
std::string lowerText(std::string_view text);
std::string normalKey(std::string_view word);

bool isUpperAscii(char c);
bool isLowerAscii(char c);
bool isDigit(char c);
// Starts with an upper-case letter (ASCII or a Latin/Greek/Cyrillic capital).
bool startsUpper(std::string_view word);
// Has letters and none of them is lower case.
bool allCapitals(std::string_view text);
// "ÅNGSTRÖM" -> "Ångström", "O'BRIEN" -> "O'Brien", "JEAN-LUC" -> "Jean-Luc".
std::string nameCase(std::string_view word);
// The first letter in lower case ("Backend engineer" -> "backend engineer").
std::string lowerFirst(std::string_view text);
std::string upperFirst(std::string_view text);

// Words that say nothing about a candidate's fit on their own.
bool isCommonWord(std::string_view key);
// Words that glue a phrase together but never start or end one.
bool isFunctionWord(std::string_view key);
bool isMonthOrDay(std::string_view key);
bool isLanguageName(std::string_view key);
bool isNumberWord(std::string_view key);

bool hasDigit(std::string_view text);
bool endsSentence(std::string_view text);
// Ends the text with a full stop unless it already ends a sentence;
// trailing ',', ';' and ':' go.
std::string asSentence(std::string_view text);

// Whether a capitalised word is a name, kept as written ("PostgreSQL",
// "Go" in "in Go and Python"), rather than capitalised for its place at a
// line's start ("Multi-drop deliveries ...").
bool writtenAsName(std::string_view word, std::string_view body);

// Whether a short part's last word names someone by what they do: a job
// title ("Claims Handler", "Dispenser") though the word list lacks it.
bool namesDoer(std::string_view part);
// "I'm" -> "I am", "don't" -> "do not" (straight or curly apostrophes).
std::string expandContractions(std::string_view text);
// "a" or "an" for the word that follows.
std::string_view articleFor(std::string_view word);
std::string joinList(const std::vector<std::string>& items, std::string_view last = " and ");

bool containsWord(std::string_view text, std::string_view lowerWord);
bool startsWithWord(std::string_view lowerText, std::string_view lowerWord);

// A stable hash of the inputs: picks among phrasings so that letters for
// different inputs read differently while one input always gives one letter.
std::size_t stableHash(std::string_view text, std::size_t seed = 1469598103934665603ULL);

}  // namespace letter_writer
