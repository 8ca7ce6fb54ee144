// Every application under corpus/ goes through the letter service as the app
// sends it, and its letter is judged by class of fault: what the applicant
// told the writer must not be quoted, every fact must come from the
// applicant's own texts, the employer is named as the employer, and the
// English reads as written by a person. Each failure names the folder, the
// rule and the sentence, so a fault shows as a class across letters.
//
// LETTER_CORPUS_OUT=<dir> writes every letter to <dir>/<folder>.txt and the
// faults of the run to <dir>/faults.txt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <letterpad/text/prompt.h>
#include <letterpad/text/text.h>

#include "raw_http.h"
#include "service_test_support.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Runs every corpus application through the letter service and judges each letter it returns. Each
// test loads one folder into an Application, builds the prompt with the library's letterPrompt,
// posts it over a raw connection, and parses the JSON reply. LetterChecks splits an English letter
// into greeting, body sentences and closing. Its run method applies every check in a fixed order
// and collects Fault records. Static counters on the fixture gather letters, clean letters and
// faults across all parameter instances, and TearDownTestSuite prints a summary grouped by rule.
// Two further tests check the checks themselves against model letters and against faults written
// into them.
const fs::path kCorpus = LETTER_CORPUS_DIR;

// Reads the whole file in binary mode, so line endings stay as stored, and returns it through a
// string stream.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Lists the subfolders of the corpus that hold a cv.txt; a folder without one is not an
// application and is left out, even if it holds other files.
std::vector<std::string> corpusFolders() {
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        if (entry.is_directory() && fs::exists(entry.path() / "cv.txt")) {
            folders.push_back(entry.path().filename().string());
        }
    }
    // The directory iterator's order is unspecified, so sorting gives the parameterised tests and
    // the model-letter test the same order on every run.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// ---- Text helpers -------------------------------------------------------

std::string lower(std::string_view text) {
    // Lowers a byte at a time through unsigned char, so bytes above 0x7F never reach tolower as
    // negative values; multi-byte UTF-8 letters pass through as they are.
    std::string out(text);
    for (auto& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool containsNoCase(std::string_view haystack, std::string_view needle) {
    // Both sides are lowered before the search, so "Dental Care" is found in "dental care"; each
    // call copies both strings.
    return contains(lower(haystack), lower(needle));
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again. Example: replaceAll("aXa", "a", "ab") gives "abXab", not an endless
    // loop.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

bool isWordByte(unsigned char c) {
    // Any byte at 0x80 or above counts as part of a word, so the bytes of a UTF-8 letter such as
    // the "é" in "Café" keep the word whole.
    return std::isalnum(c) || c >= 0x80;
}

// Lower case, curly quotes straight, the usual contractions spelt out, and
// everything that is not a letter or a digit one space: the form in which a
// comment sentence is looked for in the letter.
std::string normalised(std::string_view text) {
    std::string s = lower(text);
    // The curly apostrophe becomes a straight one before the contractions are spelt out, so a
    // comment typed with curly quotes still matches the table.
    s = replaceAll(s, "\xE2\x80\x99", "'");
    for (auto [from, to] :
         std::initializer_list<std::pair<const char*, const char*>>{{"i'm", "i am"},
                                                                    {"i've", "i have"},
                                                                    {"i'd", "i would"},
                                                                    {"i'll", "i will"},
                                                                    {"it's", "it is"},
                                                                    {"don't", "do not"},
                                                                    {"didn't", "did not"},
                                                                    {"can't", "cannot"},
                                                                    {"they're", "they are"},
                                                                    {"won't", "will not"}}) {
        s = replaceAll(s, from, to);
    }
    std::string out = " ";
    for (unsigned char c : s) {
        if (isWordByte(c)) {
            out += static_cast<char>(c);
        } else if (out.back() != ' ') {
            out += ' ';
        }
    }
    if (out.back() != ' ') {
        out += ' ';
    }
    return out;
}

std::size_t countWords(std::string_view text) {
    // Counts words with the library's own wordCount, so the length rule counts as the library
    // does.
    return static_cast<std::size_t>(composer::wordCount(text));
}

std::string trim(std::string_view text) {
    // Only spaces, tabs, CR and LF are trimmed. An empty or all-blank input gives an empty string.
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// Words that end with a full stop without ending a sentence.
bool isAbbreviation(std::string_view word) {
    // Lookups are case-sensitive: "Dr" is listed, "dr" is not.
    static const std::set<std::string, std::less<>> abbreviations = {
        "Dr",  "Mr", "Mrs", "Ms", "Prof", "St", "e.g", "i.e", "etc", "No",  "vs",   "approx",
        "Ltd", "Co", "Inc", "Jr", "Sr",   "R",  "J",   "M",   "C",   "B.A", "B.Sc", "M.Sc"};
    // Besides the listed words, any single capital letter counts, so an initial such as "J." in
    // "J. Fahy" does not end the sentence.
    return abbreviations.contains(word) || (word.size() == 1 && std::isupper(word[0]));
}

// The letter's sentences, each paragraph split at ". ", "! " and "? ".
std::vector<std::string> sentencesOf(std::string_view paragraph) {
    // Sentences are built byte by byte in current and pushed trimmed when a sentence mark is
    // followed by a space, a newline or the end of the paragraph.
    std::vector<std::string> sentences;
    std::string current;
    for (std::size_t i = 0; i < paragraph.size(); ++i) {
        char c = paragraph[i];
        // A newline inside a paragraph becomes a space, so a sentence wrapped over two lines comes
        // out as one line of text.
        current += c == '\n' ? ' ' : c;
        // A mark counts only when followed by a space, a newline or the end, so the dot in "3.5"
        // or inside "e.g." never ends a sentence.
        bool end =
            (c == '.' || c == '!' || c == '?') &&
            (i + 1 == paragraph.size() || paragraph[i + 1] == ' ' || paragraph[i + 1] == '\n');
        if (end && c == '.') {
            auto space = current.find_last_of(' ', current.size() - 2);
            auto word = current.substr(space == std::string::npos ? 0 : space + 1);
            word.pop_back();
            if (isAbbreviation(word)) {
                end = false;
            }
        }
        if (end) {
            sentences.push_back(trim(current));
            current.clear();
        }
    }
    // Text after the last mark, a sentence without final punctuation, is still kept as a sentence.
    if (!trim(current).empty()) {
        sentences.push_back(trim(current));
    }
    return sentences;
}

std::vector<std::string> splitParagraphs(std::string_view letter) {
    // Only the exact pair "\n\n" separates paragraphs. Three or more newlines leave empty pieces,
    // which trim to nothing and are dropped.
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    while (start < letter.size()) {
        auto end = letter.find("\n\n", start);
        end = end == std::string_view::npos ? letter.size() : end;
        auto paragraph = trim(letter.substr(start, end - start));
        if (!paragraph.empty()) {
            paragraphs.push_back(paragraph);
        }
        // Skips both newlines. When no pair is left, end equals the size and start moves past it,
        // which ends the loop.
        start = end + 2;
    }
    return paragraphs;
}

std::vector<std::string> linesOf(std::string_view text) {
    // getline drops each '\n'. A trailing newline adds no empty last line, but a blank line in the
    // middle gives an empty string.
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Words as they stand, with the punctuation around them taken off.
std::vector<std::string> wordsOf(std::string_view text) {
    // Splits a text into tokens and strips the punctuation at both ends of each one. Inner
    // punctuation stays, so hyphenated names and dotted codes keep their form.
    std::vector<std::string> words;
    std::string current;
    auto flush = [&] {
        // The flush lambda strips trailing, then leading, non-word bytes from the pending token.
        // Example: "(Leeds)," gives "Leeds", "C+E" stays whole, and a lone "-" gives no word at
        // all.
        while (!current.empty() && !isWordByte(static_cast<unsigned char>(current.back()))) {
            current.pop_back();
        }
        std::size_t lead = 0;
        while (lead < current.size() && !isWordByte(static_cast<unsigned char>(current[lead]))) {
            ++lead;
        }
        if (lead < current.size()) {
            words.push_back(current.substr(lead));
        }
        current.clear();
    };
    for (char c : text) {
        // Only spaces, newlines, tabs, slashes and round brackets split tokens. Commas, full
        // stops, hyphens and apostrophes inside a token stay, so "Vogt-Harris" is one word and
        // "e.g" keeps its inner dot.
        if (c == ' ' || c == '\n' || c == '\t' || c == '/' || c == '(' || c == ')') {
            flush();
        } else {
            current += c;
        }
    }
    // A final flush is needed because the text may end without a separator.
    flush();
    return words;
}

std::regex icase(const std::string& pattern) {
    // Every pattern built here is ECMAScript and case-insensitive. The checks use plain std::regex
    // wherever capitals matter.
    return std::regex(pattern, std::regex::ECMAScript | std::regex::icase);
}

// ---- Figures ------------------------------------------------------------

const std::map<std::string, std::string, std::less<>>& numberWords() {
    // Maps number words to the digit strings figuresOf produces, so "five" and "5" compare equal.
    // "one" is absent, so it never counts as a figure, while "once" gives "1" and "half" gives
    // "0.5".
    static const std::map<std::string, std::string, std::less<>> words = {
        {"two", "2"},       {"three", "3"},     {"four", "4"},      {"five", "5"},
        {"six", "6"},       {"seven", "7"},     {"eight", "8"},     {"nine", "9"},
        {"ten", "10"},      {"eleven", "11"},   {"twelve", "12"},   {"thirteen", "13"},
        {"fourteen", "14"}, {"fifteen", "15"},  {"sixteen", "16"},  {"seventeen", "17"},
        {"eighteen", "18"}, {"nineteen", "19"}, {"twenty", "20"},   {"thirty", "30"},
        {"forty", "40"},    {"fifty", "50"},    {"hundred", "100"}, {"dozen", "12"},
        {"half", "0.5"},    {"twice", "2"},     {"double", "2"},    {"once", "1"}};
    return words;
}

// The figures of a text: digit runs standing alone (not part of a code such
// as "B2" or "M62"), thousands separators dropped, plus the number words.
std::set<std::string> figuresOf(std::string_view text, bool withWords) {
    // Walks the text once. At each digit it reads one figure, then decides whether the figure
    // stands alone or is part of a code.
    std::set<std::string> figures;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!std::isdigit(c)) {
            ++i;
            continue;
        }
        // A digit right after a letter marks the run as part of a code, as in "B2" or "M62".
        bool glued = i > 0 && std::isalpha(static_cast<unsigned char>(text[i - 1]));
        std::size_t j = i;
        std::string figure;
        // Collects the digits of the figure. A comma or dot between digits is skipped or kept as a
        // decimal point, so "12,500" gives "12500" and "3.5" stays "3.5". A separator needs a
        // digit on both sides to be taken in.
        while (j < text.size()) {
            auto d = static_cast<unsigned char>(text[j]);
            if (std::isdigit(d)) {
                figure += static_cast<char>(d);
                ++j;
            } else if ((d == ',' || d == '.') && j + 1 < text.size() &&
                       std::isdigit(static_cast<unsigned char>(text[j + 1])) && !figure.empty()) {
                if (d == '.') {
                    figure += '.';
                }
                ++j;
            } else {
                break;
            }
        }
        // A letter right after the run also makes it a code, with these exceptions: a "k" followed
        // by a non-letter ("40k,"), the ordinal endings "th", "st", "nd" and "rd", and any unit
        // starting with "m" or "g" ("38ms"). So "2nd" gives "2" and "B2" gives nothing.
        glued = glued || (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j])) &&
                          !(j + 1 < text.size() && text[j] == 'k' &&
                            !std::isalpha(static_cast<unsigned char>(text[j + 1]))) &&
                          text.substr(j, 2) != "th" && text.substr(j, 2) != "st" &&
                          text.substr(j, 2) != "nd" && text.substr(j, 2) != "rd" &&
                          text[j] != 'm' && text[j] != 'g');
        if (!glued) {
            figures.insert(figure);
        }
        i = j;
    }
    // Number words are looked up on the lowered whole words, so "Five" gives "5" and "twice" gives
    // "2".
    if (withWords) {
        for (const auto& word : wordsOf(lower(text))) {
            auto found = numberWords().find(word);
            if (found != numberWords().end()) {
                figures.insert(found->second);
            }
        }
    }
    return figures;
}

// A phrase with its figure also written as a word: "5 years" finds
// "five years" too.
std::regex figurePhrase(const std::string& phrase) {
    // Only the first figure or number word in the phrase is widened. The pattern knows number
    // words only up to "twelve".
    static const std::regex figureOrWord =
        icase("\\d+|\\b(two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)\\b");
    std::smatch m;
    std::string pattern;
    if (std::regex_search(phrase, m, figureOrWord)) {
        auto found = numberWords().find(lower(m.str()));
        // A number word is turned into its digits; a digit run is used as it stands.
        auto digits = found == numberWords().end() ? m.str() : found->second;
        std::string alternatives = digits;
        // Every word with the same digits becomes an alternative, in the map's alphabetical order.
        // "7" gives "7|seven", "2" gives "2|double|twice|two", and "12" gives "12|dozen|twelve".
        for (const auto& [word, figure] : numberWords()) {
            if (figure == digits) {
                alternatives += "|" + word;
            }
        }
        // The prefix is escaped for regex metacharacters and the suffix is appended as written,
        // inside word boundaries. Example: "5 years" gives the pattern "\b(5|five) years\b", which
        // also finds "Five years".
        pattern =
            "\\b" +
            std::regex_replace(m.prefix().str(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
            "(" + alternatives + ")" + std::string(m.suffix().str()) + "\\b";
    } else {
        // With no figure in it, the phrase is used as a pattern as it stands.
        pattern = "\\b" + phrase + "\\b";
    }
    return icase(pattern);
}

// ---- The checks ---------------------------------------------------------

struct Fault {
    // The rule names the class of fault, sometimes followed by a colon and a detail.
    // TearDownTestSuite groups counts by the text before the first colon. The text is the
    // offending sentence or excerpt, or is left empty for rules about the whole letter.
    std::string rule;
    std::string text;
};

// Holds one corpus folder: the three input texts as read, and expect.json, which names the
// employer, contact, organisations and limits that the checks compare against.
struct Application {
    std::string folder;
    std::string cv, jd, comments;
    Json expect;

    // The three texts joined with newlines into one string; every "from the inputs" test searches
    // this string or a lowered or normalised form of it.
    std::string inputs() const { return cv + "\n" + jd + "\n" + comments; }
    // Reads a key of expect.json that may hold one string or an array of strings. A missing key
    // gives an empty list. nlohmann's get throws on an item that is not a string.
    std::vector<std::string> list(const char* key) const {
        std::vector<std::string> out;
        if (expect.contains(key)) {
            if (expect[key].is_string()) {
                out.push_back(expect[key].get<std::string>());
            } else {
                for (const auto& item : expect[key]) {
                    out.push_back(item.get<std::string>());
                }
            }
        }
        return out;
    }
};

// Words the writer's own templates capitalise, and ordinary words that open
// a sentence; anything else capitalised must come from the applicant's texts.
const std::set<std::string, std::less<>>& templateWords() {
    // A capitalised word in a sentence must be in this set or in the inputs. These words are also
    // trimmed from both ends of a run of capitals before the run is looked up.
    static const std::set<std::string, std::less<>> words = {
        "Dear",      "Hiring",  "Team",      "Manager",  "Sincerely",  "Regards", "Kind",
        "Best",      "Yours",   "Thank",     "Please",   "I",          "I'm",     "I've",
        "I'd",       "My",      "In",        "At",       "As",         "The",     "This",
        "That",      "With",    "On",        "For",      "From",       "Over",    "Before",
        "After",     "Since",   "Alongside", "Beyond",   "Throughout", "Your",    "You",
        "It",        "What",    "When",      "Most",     "Recently",   "Earlier", "Previously",
        "Currently", "Today",   "Along",     "Together", "There",      "During",  "While",
        "Although",  "Because", "If",        "Each",     "Every",      "Both",    "All",
        "These",     "Those",   "Here",      "Now",      "Outside",    "Within",  "Through",
        "Also",      "Finally", "Above",     "Like",     "Many",       "Much",    "Our",
        "One",       "Having",  "Working",   "Leading",  "Besides",    "Until",   "Later",
        "Then",      "So",      "But",       "And",      "Yet",        "Where",   "Which",
        "Who",       "Why",     "How",       "Not",      "No",         "Of",      "To",
        "By",        "Under",   "Across",    "Between",  "Being"};
    return words;
}

// Matched by plain case-sensitive find, so a hit can fall inside a longer word; languageLevels
// passes over such a hit before judging whether a level was left out.
const std::vector<std::string>& languages() {
    static const std::vector<std::string> names = {
        "English", "German",   "French",     "Spanish", "Dutch",    "Polish",    "Portuguese",
        "Italian", "Irish",    "Welsh",      "Catalan", "Arabic",   "Mandarin",  "Cantonese",
        "Hindi",   "Urdu",     "Romanian",   "Greek",   "Swedish",  "Norwegian", "Danish",
        "Finnish", "Russian",  "Ukrainian",  "Turkish", "Japanese", "Korean",    "Yoruba",
        "Twi",     "Gaelic",   "Lithuanian", "Tagalog", "Punjabi",  "Bengali",   "Somali",
        "Czech",   "Hungarian"};
    return names;
}

// Levels a language can be given at.
const std::regex& levelPattern() {
    // Level words must stand as whole words. "[ABC][12]" covers the CEFR grades, so "B2" matches
    // but the "B2" inside "B2B" does not, and everyday words such as "good" and "some" count as
    // levels too.
    static const std::regex pattern = icase(
        "\\b(native|mother tongue|fluent(ly)?|bilingual|conversational|basic|intermediate|"
        "advanced|business[- ]level|working knowledge|proficient|good|some|learning|beginner|"
        "[ABC][12])\\b");
    return pattern;
}

// Each level is lowered, and every "fluent"/"fluently" becomes "fluent", so levels from the CV and
// from the letter compare as equal strings. Example: "Fluently" and "fluent" are both stored as
// "fluent"; "B2" is stored as "b2".
std::vector<std::string> levelsIn(const std::string& text) {
    std::vector<std::string> levels;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), levelPattern());
         it != std::sregex_iterator(); ++it) {
        auto level = lower(it->str());
        // Only the fluent forms are merged. "business-level" and "business level" stay two
        // different levels.
        level = level.starts_with("fluent") ? "fluent" : level;
        levels.push_back(level);
    }
    return levels;
}

// The levels given to the language at `at` in `text`: right after it
// ("German (B1)", "German: B2", "Welsh (learning, about A2)", "my German is
// B2 now") or right before it ("basic German").
std::vector<std::string> levelsNear(const std::string& text, std::size_t at,
                                    const std::string& language) {
    // Looks at up to 48 bytes after the language name; substr stops at the end of the text.
    auto rest = text.substr(at + language.size(), 48);
    // When the next non-space character opens a bracket, the window ends at the closing bracket.
    // Otherwise it ends at the first comma, semicolon, bar or the listed byte. Example: "German
    // (B1), French" gives the window " (B1", so the levels are {"b1"}.
    auto open = rest.find_first_not_of(' ');
    auto end = open != std::string::npos && rest[open] == '(' ? rest.find(')')
                                                              : rest.find_first_of(",;|\xC2");
    rest = rest.substr(0, end);
    // Cutting at " and " keeps the next language's level out. In "German B2 and French A1" German
    // gets only "b2".
    rest = rest.substr(0, rest.find(" and "));
    auto levels = levelsIn(rest);
    // The word just before the language counts too, as in "basic German". It is tested only when
    // it is all letters, so "my" gives nothing and a code like "B2" before the name is left out.
    auto head = trim(text.substr(0, at));
    auto space = head.find_last_of(' ');
    auto word = head.substr(space == std::string::npos ? 0 : space + 1);
    if (std::all_of(word.begin(), word.end(),
                    [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
        auto before = levelsIn(word);
        levels.insert(levels.end(), before.begin(), before.end());
    }
    return levels;
}

// Judges one letter against one application. The constructor does all the parsing into sentences,
// figures and words. run applies every check once and hands back the faults. a_ is a reference, so
// the Application must outlive the object; the tests build and use both within one full
// expression.
class LetterChecks {
  public:
    // The input figures and words are computed once here, since almost every check compares body
    // sentences against them.
    LetterChecks(const Application& a, std::string letter) : a_(a), letter_(std::move(letter)) {
        inputs_ = a.inputs();
        inputsLower_ = lower(inputs_);
        // Words are taken from the lowered inputs, so every lookup in inputWords_ must use a
        // lowered word.
        for (const auto& w : wordsOf(inputsLower_)) {
            inputWords_.insert(w);
        }
        // Number words count, so "five years" in the CV allows "5" in the letter.
        inputFigures_ = figuresOf(inputs_, true);
        // A duration worked out from two years on one line ("2012-2015":
        // three years) is the applicant's own figure too.
        static const std::regex year("\\b(19[5-9]\\d|20[0-3]\\d)\\b");
        for (const auto& line : linesOf(inputs_)) {
            std::vector<int> years;
            for (auto it = std::sregex_iterator(line.begin(), line.end(), year);
                 it != std::sregex_iterator(); ++it) {
                years.push_back(std::stoi(it->str()));
            }
            // Every pair of years on the same line adds their difference. A line with 2010, 2012
            // and 2015 adds 2, 5 and 3. Only years from 1950 to 2039 are recognised.
            for (int a : years) {
                for (int b : years) {
                    if (b > a) {
                        inputFigures_.insert(std::to_string(b - a));
                    }
                }
            }
        }
        // The first paragraph is taken as the greeting and the last as the closing, whatever they
        // say. A one-paragraph letter has an empty closing, which greetingAndClosing then reports.
        auto paragraphs = splitParagraphs(letter_);
        if (!paragraphs.empty()) {
            greeting_ = paragraphs.front();
            paragraphs.erase(paragraphs.begin());
        }
        if (!paragraphs.empty()) {
            closing_ = paragraphs.back();
            paragraphs.pop_back();
        }
        // Only body paragraphs are split into sentences_, so most checks never see the greeting or
        // the sign-off; the Markdown, length and phrase checks read letter_ whole.
        body_ = paragraphs;
        for (const auto& p : body_) {
            for (auto& s : sentencesOf(p)) {
                sentences_.push_back(s);
            }
        }
    }

    // The checks only add to faults_ and change nothing else, so their order decides the order of
    // the reported faults, not which faults fire. The vector is moved out.
    std::vector<Fault> run() {
        commentsNotQuoted();
        noInstructions();
        noPartialRemarks();
        adNotCopied();
        employersAreEmployers();
        placesAreNotSkills();
        achievementsUnderTheirEmployer();
        figuresFromTheInputs();
        namesFromTheInputs();
        languageLevels();
        namesKeepTheirCase();
        unitsNamedWhole();
        noSelfNameNoRepeats();
        greetingAndClosing();
        welcomeIsNotAskedFor();
        noMarkdown();
        noBrokenPhrases();
        length();
        expectedPhrases();
        return std::move(faults_);
    }

  private:
    // A rule of the form "class: detail" is counted in the summary under "class".
    void fault(const std::string& rule, const std::string& text) {
        faults_.push_back({rule, text});
    }

    // The comments are notes to the writer: none of their sentences is
    // copied, except a plain statement of fact in the applicant's own voice.
    void commentsNotQuoted() {
        // The comments are split at sentence marks, semicolons, newlines and spaced dashes (a
        // hyphen or the listed multi-byte characters), so each remark is tested on its own. Token
        // index -1 yields the pieces between the matches.
        static const std::regex split("[.!?;\\n]|\\s[\xE2][\x80][\x94\x93]\\s|\\s-\\s");
        // "Present teaching as a strength" asks; "I present the figures to the
        // board" tells: the verbs that ask do so from the sentence's start.
        static const std::regex instruction = icase(
            "\\b(please|mention|don'?t|do not|cv|they|their|them|sign off|tone|words|make sure|"
            "rather)\\b|^\\s*(say|lead|keep|present|draw|address|sign)\\b");
        // The whole letter is normalised once, greeting and closing included, for the long-remark
        // search.
        auto letter = normalised(letter_);
        std::vector<std::string> letterSentences;
        // Each body sentence is normalised once here, for the exact-sentence test that short
        // remarks get.
        letterSentences.reserve(sentences_.size());
        for (const auto& s : sentences_) {
            letterSentences.push_back(normalised(s));
        }
        for (auto it =
                 std::sregex_token_iterator(a_.comments.begin(), a_.comments.end(), split, -1);
             it != std::sregex_token_iterator(); ++it) {
            auto sentence = trim(it->str());
            auto n = normalised(sentence);
            auto words = countWords(sentence);
            // Adjacent separators leave empty pieces; they have no words and are skipped.
            if (words == 0) {
                continue;
            }
            bool fact = std::regex_search(n, std::regex("^ (i|my) ")) &&
                        !std::regex_search(sentence, instruction);
            // A long one anywhere in the letter; a short remark standing as
            // a sentence of its own.
            // "available to start 2 weeks after offer" said as "I am
            // available to start ..." is the applicant's fact in their voice.
            bool ownVoice = contains(letter, " i am" + n) || contains(letter, " i" + n);
            // A remark of four words or more is quoted when its normalised form appears anywhere
            // in the letter, unless it is a fact or said in the applicant's voice. A shorter
            // remark is quoted only when a whole body sentence equals it. So "Plain and
            // confident." standing alone is caught, while the same three words inside a longer
            // sentence are not caught here.
            bool quoted = words >= 4 ? !fact && !ownVoice && contains(letter, n)
                                     : std::find(letterSentences.begin(), letterSentences.end(),
                                                 n) != letterSentences.end();
            if (quoted) {
                fault("comment quoted", sentence);
            }
        }
    }

    // Part of a remark to the writer: five or more words of the comments,
    // found in neither the CV nor the ad, that speak of the employer in the
    // third person or of the CV ("so a civilian gets them").
    void noPartialRemarks() {
        // The meta words are padded with spaces because the five-word windows are normalised and
        // space-bounded.
        static const std::regex meta = icase(" (they|them|their|cv|letter|please|mention) ");
        auto words = [](const std::string& text) {
            std::vector<std::string> out;
            std::istringstream in(normalised(text));
            for (std::string w; in >> w;) {
                out.push_back(w);
            }
            return out;
        };
        // Text that the CV or the ad also says is the applicant's or the employer's own wording,
        // not a remark.
        auto others = normalised(a_.cv + " " + a_.jd);
        auto comments = words(a_.comments);
        // Each letter sentence is reported once, however many of its windows match.
        std::set<std::string> reported;
        for (const auto& sentence : sentences_) {
            auto n = normalised(sentence);
            // Every five-word window of the comments is tried, including windows that run across
            // two remarks. Comments of fewer than five words give no window at all.
            for (std::size_t i = 0; i + 5 <= comments.size(); ++i) {
                std::string gram = " ";
                for (std::size_t k = i; k < i + 5; ++k) {
                    gram += comments[k] + " ";
                }
                // Example: the comment "so a civilian gets them" appearing in a sentence, absent
                // from the CV and the ad and holding "them", makes that sentence a fault.
                if (contains(n, gram) && !contains(others, gram) && std::regex_search(gram, meta) &&
                    reported.insert(sentence).second) {
                    fault("part of a remark in the comments", sentence);
                }
            }
        }
    }

    // The ad describing itself ("X is a fast-growing, award-winning ...",
    // "we make ...") copied into the letter: eight words or more of such a
    // sentence that the CV does not share.
    void adNotCopied() {
        // Only ad sentences that speak of the employer as "is a", "we" or "our" are taken;
        // requirements and duties may be echoed freely.
        static const std::regex selfDescription = icase("\\b(is an?|are an?|we|we're|our|us)\\b");
        auto cv = normalised(a_.cv);
        std::vector<std::vector<std::string>> adSentences;
        // The ad is split into lines first, so each bullet line stands alone even without a full
        // stop.
        for (const auto& line : linesOf(a_.jd)) {
            for (const auto& sentence : sentencesOf(line)) {
                if (std::regex_search(sentence, selfDescription)) {
                    std::vector<std::string> words;
                    std::istringstream in(normalised(sentence));
                    for (std::string w; in >> w;) {
                        words.push_back(w);
                    }
                    adSentences.push_back(words);
                }
            }
        }
        // Eight words in a row is the copy threshold. Example: a sentence holding eight
        // consecutive words of "we are the partner of choice for every forecourt" that the CV does
        // not hold is a fault.
        constexpr std::size_t kCopied = 8;
        for (const auto& s : sentences_) {
            auto n = normalised(s);
            bool copied = false;
            for (const auto& words : adSentences) {
                // The loop stops at the first copied window, so each letter sentence is reported
                // at most once.
                for (std::size_t i = 0; !copied && i + kCopied <= words.size(); ++i) {
                    std::string gram = " ";
                    for (std::size_t k = i; k < i + kCopied; ++k) {
                        gram += words[k] + " ";
                    }
                    // A window the CV also holds is the applicant's own wording and is not
                    // counted.
                    copied = contains(n, gram) && !contains(cv, gram);
                }
            }
            if (copied) {
                fault("the ad's description of itself copied", s);
            }
        }
    }

    // Requests to the writer said in the letter.
    void noInstructions() {
        static const std::vector<std::regex> patterns = {
            icase("\\bplease (mention|say|add|include|note|put|use|keep|make|don'?t|do not|"
                  "highlight|stress|lead|sign|address|present|avoid|leave|write|call)\\b"),
            icase("\\bmention (it|that|this|them)\\b"),
            icase("^(mention|lead with|start with|open with|keep it|say|highlight|stress|"
                  "emphasi[sz]e|focus on|avoid|present)\\b"),
            icase("^(don'?t|do not) (mention|say|use|include|apologi[sz]e)\\b"),
            icase("\\bkeep it (short|brief|warm|formal|plain|under|to|about|simple|concise)\\b"),
            icase("\\bpresent\\b.{0,60}\\bas (a|an|my) (strength|positive|asset)\\b"),
            icase("\\bdraw your attention\\b.{0,160}\\bsince\\b"),
            icase("\\b(map|maps|mapped) directly to their\\b"),
            icase("\\bsign (it )?off\\b"),
            icase("\\baddress (it|the letter) to\\b"),
            icase("\\b(on|in|to) my cv\\b|\\bthe cv\\b|\\bmy cv (is|says)\\b"),
            icase("\\bthey (say|said|want|ask|asked|mention|are asking|need|don'?t say|call)\\b"),
            icase("\\bmake sure (they|you) know\\b"),
            icase("\\b(british|american|us) spelling\\b"),
            icase("\\b(formal|warm|plain|confident|friendly|professional) tone\\b"),
            icase("\\b(under|about|no more than|at most|maximum of|max) \\d+ words\\b"),
            icase("\\bnot gushing\\b|\\bnot an apology\\b"),
            icase("\\bi'?d rather not\\b|\\buse the word\\b"),
            icase("\\bit'?s actually\\b|\\bout of date\\b|\\bdidn'?t put it\\b"),
            icase("\\bplain and confident\\b"),
            icase("\\badd (that|this|it)\\b|\\boversell\\b|\\bundersell\\b"),
            icase(", not \\d+[.!]?$|\\bactually[.!]?$"),
        };
        // The first matching pattern reports the sentence and the rest are skipped, so a sentence
        // gives at most one fault of this rule.
        for (const auto& s : sentences_) {
            for (const auto& p : patterns) {
                if (std::regex_search(s, p)) {
                    fault("instruction in the letter", s);
                    break;
                }
            }
        }
    }

    // "at X" names an employer or a place of study, never a town, ward,
    // department, team or client.
    void employersAreEmployers() {
        // Captures the capitalised run after "at" or "At", minus a leading "the". Words may start
        // with A–Z or the listed lead bytes and may be joined by of, and, &, for, de, da, do or
        // the. Tokens stop at whitespace, commas, semicolons, colons and brackets, but full stops
        // stay inside and are handled below.
        static const std::regex at(
            "\\b[Aa]t (?:the )?((?:[A-Z\xC3\xC5][^\\s,;:()]*)(?:\\s+(?:(?:of|and|&|for|de|da|do|"
            "the)\\s+)?[A-Z\xC3\xC5][^\\s,;:()]*)*)");
        // The employer and the organisations of expect.json are what "at" may name.
        std::vector<std::string> allowed = a_.list("organisations");
        if (a_.expect.contains("employer")) {
            allowed.push_back(a_.expect["employer"].get<std::string>());
        }
        auto notEmployers = a_.list("not_employers");
        // s is a copy because names that hold " at " are replaced by "it" in it, so their inner
        // "at" is not read as a new employer.
        for (auto s : sentences_) {
            // "University of Texas at Austin" is one name.
            for (const auto& org : allowed) {
                if (contains(org, " at ")) {
                    s = replaceAll(s, org, "it");
                }
            }
            for (auto it = std::sregex_iterator(s.begin(), s.end(), at);
                 it != std::sregex_iterator(); ++it) {
                // "Helping Hands at Home", "First Aid at Work": an "at" inside a
                // name the CV or the ad writes, with the same word before it.
                {
                    // If the word before "at" is capitalised and "that word at first-word" appears
                    // in the CV or the ad, the "at" is inside a name, as in "Helping Hands at
                    // Home", and the match is passed over.
                    const auto from = static_cast<std::size_t>(it->position(0));
                    auto before = s.substr(0, from);
                    while (!before.empty() && before.back() == ' ') {
                        before.pop_back();
                    }
                    auto space = before.rfind(' ');
                    auto previous = space == std::string::npos ? before : before.substr(space + 1);
                    auto named = (*it)[0].str();
                    // named starts with "at " or "At ", so searching from index 3 finds the space
                    // after the first name word. "at Home" has no such space and is taken whole.
                    auto firstWord = named.substr(0, named.find(' ', 3));
                    auto phrase = previous + " " + firstWord;
                    if (!previous.empty() &&
                        std::isupper(static_cast<unsigned char>(previous[0])) &&
                        (contains(a_.cv, phrase) || contains(a_.jd, phrase))) {
                        continue;
                    }
                }
                // The name ends at a full stop that is not an initial's.
                std::string name;
                std::vector<std::string> tokens;
                // The captured name is cut into tokens with their trailing dots stripped, and
                // tokens are added until one is followed by a full stop in the capture.
                std::istringstream split((*it)[1].str());
                for (std::string token; split >> token;) {
                    while (!token.empty() && token.back() == '.') {
                        token.pop_back();
                    }
                    tokens.push_back(token);
                }
                for (const auto& token : tokens) {
                    name += (name.empty() ? "" : " ") + token;
                    auto raw = (*it)[1].str();
                    auto at = raw.find(token);
                    // Only a token longer than two bytes ends the name at its full stop. "J. Fahy"
                    // stays whole; "Ledgerline. Then" gives "Ledgerline".
                    bool stop = at != std::string::npos && at + token.size() < raw.size() &&
                                raw[at + token.size()] == '.' && token.size() > 2;
                    if (stop) {
                        break;
                    }
                }
                while (!name.empty() && (name.back() == '\'' || name.ends_with("\xE2\x80\x99"))) {
                    name.pop_back();
                }
                // A possessive is dropped, so "X Ltd's" is compared as "X Ltd".
                if (name.ends_with("'s")) {
                    name.resize(name.size() - 2);
                }
                // Names holding a digit are not judged by this rule.
                if (std::any_of(name.begin(), name.end(), [](char c) {
                        return std::isdigit(static_cast<unsigned char>(c));
                    })) {
                    continue;
                }
                // Compared without case or punctuation ("J Fahy" is "J. Fahy");
                // the letter may shorten a name or add a site to it.
                // "the Old Mill" in a sentence is the ad's "The Old Mill".
                auto same = [&](const std::string& org) {
                    auto x = normalised(name), o = normalised(org);
                    for (auto* text : {&x, &o}) {
                        if (text->starts_with(" the ")) {
                            text->erase(0, 4);
                        }
                    }
                    return x.starts_with(o) || o.starts_with(x);
                };
                // A place matches when the letter's name is its normalised prefix, so a shortened
                // ward or team name is still recognised.
                auto shortFor = [&](const std::string& place) {
                    return normalised(place).starts_with(normalised(name));
                };
                // An allowed organisation is never a fault, even if a not-employer begins the same
                // way.
                if (std::any_of(allowed.begin(), allowed.end(), same)) {
                    continue;
                }
                // A known place, ward, team or client is always reported. Any other name is
                // reported only when expect.json states an employer.
                if (std::any_of(notEmployers.begin(), notEmployers.end(), shortFor)) {
                    fault("\"at\" names a place, ward, team or client: " + name, s);
                } else if (a_.expect.contains("employer")) {
                    fault("\"at\" names what is not an employer of the CV or the ad: " + name, s);
                }
            }
        }
    }

    // "At X, I ..." says what the CV lists under X: the line the achievement
    // comes from is found in the CV, and the nearest organisation above it
    // (or a heading that is no position, such as "Home lab" or "Career
    // break") must be X.
    void achievementsUnderTheirEmployer() {
        static const std::regex atThen(
            "\\b[Aa]t ((?:the )?[A-Z][^,]*?),? I (?:also )?([a-z][^;:.()]*)");
        // cv_sections lists headings that hold no position, such as a career break. An achievement
        // found under one was not done for X.
        auto orgs = a_.list("organisations");
        auto sections = a_.list("cv_sections");
        auto cvLines = linesOf(a_.cv);
        std::vector<std::string> normalLines;
        normalLines.reserve(cvLines.size());
        for (const auto& line : cvLines) {
            normalLines.push_back(normalised(line));
        }
        // Returns the longest listed name found on a normalised line, so a long organisation wins
        // over a shorter one inside it.
        auto longestIn = [](const std::string& line, const std::vector<std::string>& names) {
            std::string best;
            for (const auto& name : names) {
                if (contains(line, normalised(name)) && name.size() > best.size()) {
                    best = name;
                }
            }
            return best;
        };
        for (const auto& s : sentences_) {
            std::smatch m;
            if (!std::regex_search(s, m, atThen)) {
                continue;
            }
            auto said = normalised(m[1].str());
            std::vector<std::string> words;
            std::istringstream in(normalised(m[2].str()));
            // At most eight words of the achievement are kept, enough to find its place in the CV.
            for (std::string w; in >> w && words.size() < 8;) {
                words.push_back(w);
            }
            // Short achievements, and an X that is no listed organisation, are left to
            // employersAreEmployers.
            if (words.size() < 4 || std::none_of(orgs.begin(), orgs.end(), [&](const auto& o) {
                    return normalised(o).starts_with(said) || said.starts_with(normalised(o));
                })) {
                continue;
            }
            // The achievement without its first word, which the letter may
            // inflect ("Help" -> "help", "Rewrote" -> "rewrote").
            std::string key = " ";
            for (std::size_t k = 1; k < words.size(); ++k) {
                key += words[k] + " ";
            }
            // Found across the CV's line wraps; the line it starts on.
            std::string joined;
            std::vector<std::size_t> starts;
            // Each normalised line goes in without its leading space, so the lines join with
            // single spaces and a key that wraps across a line break is still found. starts
            // records where each line begins.
            for (const auto& l : normalLines) {
                starts.push_back(joined.size());
                joined += l.substr(joined.empty() ? 0 : 1);
            }
            // An achievement not found in the CV is not judged by this rule.
            auto found = joined.find(key);
            if (found != std::string::npos) {
                // upper_bound less one gives the last line starting at or before the match, the
                // line where the achievement begins; blank lines add no text, so they never win.
                auto line = static_cast<std::size_t>(
                    std::upper_bound(starts.begin(), starts.end(), found) - starts.begin() - 1);
                auto offset = found - starts[line];
                // On the achievement's own line only what stands before it
                // ("2015-now Trunking driver, Mourne Freight Ltd - nights").
                std::string above;
                bool isSection = false;
                // "Staff Nurse, Royal Derby Hospital, University Hospitals of
                // Derby and Burton NHS FT": either organisation of the line.
                bool ownerSaid = false;
                // Walks upward from that line until some line names an organisation or a section.
                // On the achievement's own line only the text before it counts.
                for (std::size_t up = line + 1; up-- > 0 && above.empty();) {
                    auto text =
                        up == line ? normalLines[up].substr(0, offset + 1) : normalLines[up];
                    // An organisation on the line takes precedence; a section heading counts only
                    // when the line names no organisation.
                    above = longestIn(text, orgs);
                    // Any organisation on the line that matches X sets ownerSaid, so a line naming
                    // a site and its trust is accepted under either name.
                    for (const auto& org : orgs) {
                        auto o = normalised(org);
                        if (contains(text, o) && (o.starts_with(said) || said.starts_with(o))) {
                            ownerSaid = true;
                        }
                    }
                    auto section = longestIn(text, sections);
                    if (!section.empty() && above.empty()) {
                        above = section;
                        isSection = true;
                    }
                }
                // Fault when the owner is a section heading, or when no organisation on the owning
                // line is X.
                if (!above.empty() && (isSection || !ownerSaid)) {
                    fault("an achievement put under another employer: " + above, s);
                }
            }
        }
    }

    // A town, ward or team is not a skill: "experience with ICE and Leeds".
    void placesAreNotSkills() {
        // Only skill phrases followed by "with", "in", "of" or "across" open a list to be checked.
        static const std::regex skill = icase(
            "\\b(experience|skills?|knowledge|background|grounding|expertise) "
            "(with|in|of|across)\\b");
        for (const auto& s : sentences_) {
            std::smatch m;
            if (!std::regex_search(s, m, skill)) {
                continue;
            }
            // The list that follows, up to where the sentence moves on.
            auto after = m.suffix().str();
            // The list is cut at the first " for ", " at ", ". " or "; ", each applied in turn, so
            // the shortest cut wins.
            for (const char* end : {" for ", " at ", ". ", "; "}) {
                after = after.substr(0, after.find(end));
            }
            for (const auto& place : a_.list("not_employers")) {
                // The place is found case-sensitively, and only its end is checked for a word
                // boundary.
                auto at = after.find(place);
                bool whole = at != std::string::npos &&
                             (at + place.size() == after.size() ||
                              !isWordByte(static_cast<unsigned char>(after[at + place.size()])));
                // Not when the letter says it as the CV does ("accounts in the
                // UK and the DACH region").
                auto before = normalised(after.substr(0, whole ? at : 0));
                // The context is the normalised text before the place, cut back to a word boundary
                // about 24 bytes before it. If the CV has this context followed by the place, the
                // letter says it as the CV does. The place's leading space is dropped because the
                // context already ends with one.
                auto from = before.size() > 24 ? before.rfind(' ', before.size() - 24) : 0;
                // Example: the list "accounts in the UK and the DACH region" passes when the CV
                // holds "accounts in the uk and the dach" in normalised form.
                if (whole && !contains(normalised(a_.cv),
                                       before.substr(from) + normalised(place).substr(1))) {
                    fault("a place, ward or team said as a skill: " + place, s);
                    break;
                }
            }
        }
    }

    // Every figure comes from the applicant's texts; a figure the comments
    // correct is not said, nor are two figures for the same experience.
    void figuresFromTheInputs() {
        // Every figure of every body sentence, number words included, must be among the input
        // figures or the year differences.
        for (const auto& s : sentences_) {
            for (const auto& figure : figuresOf(s, true)) {
                // "1" is always allowed; it comes from words such as "once".
                if (!inputFigures_.contains(figure) && figure != "1") {
                    fault("figure not in the CV, the ad or the comments: " + figure, s);
                }
            }
        }
        // Each override pairs what the CV says ("cv") with the correction in the comments
        // ("comments"); the correction is only shown in the message.
        if (a_.expect.contains("overrides")) {
            for (const auto& o : a_.expect["overrides"]) {
                auto said = o["cv"].get<std::string>();
                // The CV's phrase is widened so its figure matches as digits or as a word. An
                // override "5 years" also catches "Five years".
                auto pattern = figurePhrase(said);
                for (const auto& s : sentences_) {
                    if (std::regex_search(s, pattern)) {
                        fault("says what the comments correct: \"" + said + "\", now \"" +
                                  o["comments"].get<std::string>() + "\"",
                              s);
                    }
                }
            }
        }
        // Matches a count from a digit run or a word up to "twenty", an optional "+", "year" or
        // "years" with an optional apostrophe, an optional "of", up to two words, then
        // "experience". Example: "7 years' post-registration experience" gives "7".
        static const std::regex experience = icase(
            "\\b(\\d+|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|"
            "fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty)\\+? "
            "years?(?:'|\xE2\x80\x99)?"
            " (?:of )?(?:[a-z-]+ ){0,2}experience");
        // The figures are collected as a set, with words turned into digits, so "seven years'
        // experience" and "7 years of experience" count as one figure.
        std::set<std::string> stated;
        std::string where;
        for (const auto& s : sentences_) {
            for (auto it = std::sregex_iterator(s.begin(), s.end(), experience);
                 it != std::sregex_iterator(); ++it) {
                auto figure = lower((*it)[1].str());
                auto word = numberWords().find(figure);
                // where gathers every matching sentence, so the fault shows all the places that
                // state a count.
                stated.insert(word == numberWords().end() ? figure : word->second);
                where += s + " ";
            }
        }
        // Two different counts anywhere in the body give one fault, not one per sentence.
        if (stated.size() > 1) {
            fault("two figures for the same experience", where);
        }
    }

    // Capitalised words and runs of them, and codes such as "B2" or
    // "2391-52", come from the applicant's texts.
    void namesFromTheInputs() {
        // check takes a text, whether it is a whole sentence (which turns on the title-case test),
        // and whether runs of capitals are judged. Single capitalised words and codes are judged
        // in every call.
        auto check = [&](const std::string& s, bool whole, bool runs = true) {
            auto words = wordsOf(s);
            std::vector<std::string> run;
            // Trims template words from both ends of the run, then lower-case words from its
            // front. The rest must appear in the normalised inputs. Example: "At X Ltd" is looked
            // up as "X Ltd".
            auto flushRun = [&] {
                if (runs && run.size() >= 2) {
                    std::vector<std::string> r = run;
                    // Runs shorter than two words are not judged, and a run trimmed below two
                    // words passes.
                    while (!r.empty() && templateWords().contains(r.front())) {
                        r.erase(r.begin());
                    }
                    while (!r.empty() && templateWords().contains(r.back())) {
                        r.pop_back();
                    }
                    // Only the front is cleared of lower-case joiners; trailing ones were removed
                    // before the flush.
                    while (!r.empty() && std::islower(static_cast<unsigned char>(r.front()[0]))) {
                        r.erase(r.begin());
                    }
                    std::string joined;
                    for (const auto& w : r) {
                        joined += (joined.empty() ? "" : " ") + w;
                    }
                    // "Café Manager of Fernhill Roasters": two names the inputs
                    // give, joined by a lower-case word.
                    auto inputs = normalised(inputs_);
                    // parts holds when the run contains a lower-case joiner and every capitalised
                    // stretch on either side appears in the inputs on its own.
                    bool parts = false;
                    std::string part;
                    for (const auto& w : r) {
                        if (std::islower(static_cast<unsigned char>(w[0]))) {
                            parts = true;
                            if (!part.empty() && !contains(inputs, normalised(part))) {
                                parts = false;
                                break;
                            }
                            part.clear();
                        } else {
                            part += " " + w;
                        }
                    }
                    parts = parts && (part.empty() || contains(inputs, normalised(part)));
                    // A run written together in the inputs passes. So does a run whose parts are
                    // each written in the inputs.
                    if (r.size() >= 2 && !contains(inputs, normalised(joined)) && !parts) {
                        fault("name not written so in the CV, the ad or the comments: " + joined,
                              s);
                    }
                }
                run.clear();
            };
            // Each word is judged as a code, as a capitalised word, and for title-case joiners,
            // and the run is grown or flushed as the words go by.
            for (std::size_t i = 0; i < words.size(); ++i) {
                const auto& w = words[i];
                auto c = static_cast<unsigned char>(w[0]);
                bool capital = std::isupper(c);
                bool hasDigit = std::any_of(w.begin(), w.end(), [](char ch) {
                    return std::isdigit(static_cast<unsigned char>(ch));
                });
                bool hasAlpha = std::any_of(w.begin(), w.end(), [](char ch) {
                    return std::isalpha(static_cast<unsigned char>(ch));
                });
                // A word mixing digits and letters, such as "B2" or "p95", must be an input word
                // or a lowered substring of the inputs.
                if (hasDigit && hasAlpha && !inputWords_.contains(lower(w))) {
                    auto bare = lower(w);
                    if (!contains(inputsLower_, bare)) {
                        fault("code not in the CV, the ad or the comments: " + w, s);
                    }
                }
                if (capital) {
                    // A possessive ending is dropped: two bytes for the straight form, four for
                    // the three-byte apostrophe plus "s".
                    auto key = w;
                    if (key.ends_with("'s") || key.ends_with("\xE2\x80\x99s")) {
                        key.resize(key.size() - (key.ends_with("'s") ? 2 : 4));
                    }
                    // A trailing "s" is dropped as a plural, so "Engineers" passes when the inputs
                    // say "engineer".
                    auto singular = key.ends_with("s") ? key.substr(0, key.size() - 1) : key;
                    // A sentence may open with another form of the applicant's
                    // word ("Training" for "train").
                    auto stem = lower(key);
                    // Only the first matching ending is removed, and only from words longer than
                    // five bytes. "Training" gives "train"; "Rewrote" stays whole.
                    for (const char* ending : {"ing", "ed", "s"}) {
                        if (stem.size() > 5 && stem.ends_with(ending)) {
                            stem.resize(stem.size() - std::string_view(ending).size());
                            break;
                        }
                    }
                    // Only the first word of the piece may pass through its stem, and the stem
                    // must begin a word in the lowered inputs.
                    bool opensWithInputWord = i == 0 && contains(inputsLower_, " " + stem);
                    // A capitalised word passes as a template word, as an input word, as a lowered
                    // substring of the inputs, in its singular form, or as an opening word with an
                    // input stem.
                    if (!templateWords().contains(key) && !inputWords_.contains(lower(key)) &&
                        !contains(inputsLower_, lower(key)) &&
                        !inputWords_.contains(lower(singular)) && !opensWithInputWord) {
                        fault("word not in the CV, the ad or the comments: " + w, s);
                    }
                    // A run is broken by punctuation after a word.
                    run.push_back(w);
                } else if (!run.empty() &&
                           (w == "of" || w == "&" || w == "for" || w == "de" || w == "the")) {
                    run.push_back(w);
                } else {
                    // Any other word ends the run. Trailing joiners other than "&" are dropped
                    // first, so "Highways & Drainage of" hmm is flushed as "Highways & Drainage".
                    while (!run.empty() &&
                           !std::isupper(static_cast<unsigned char>(run.back()[0])) &&
                           run.back() != "&") {
                        run.pop_back();
                    }
                    flushRun();
                }
                // Title case the inputs do not use: "Director Of Nursing".
                static const std::set<std::string, std::less<>> connectors = {
                    "Of", "And", "For", "The", "To", "In", "On", "With", "At", "A", "An"};
                // A capitalised joiner after a capitalised word must be written that way in the
                // inputs. Example: "Director Of Nursing" is a fault when the inputs write
                // "Director of Nursing".
                if (i > 0 && connectors.contains(w) &&
                    std::isupper(static_cast<unsigned char>(words[i - 1][0])) &&
                    !contains(inputs_, words[i - 1] + " " + w) && whole) {
                    auto at = s.find(words[i - 1] + " " + w);
                    // A pair at the very start of the sentence, or one that wordsOf changed so it
                    // no longer appears as written, is not reported.
                    bool startsSentence = at == std::string::npos || at == 0;
                    if (!startsSentence) {
                        fault("title case the inputs do not use: " + words[i - 1] + " " + w, s);
                    }
                }
            }
            // The end of the piece flushes the last run in the same way as a non-name word.
            while (!run.empty() && !std::isupper(static_cast<unsigned char>(run.back()[0])) &&
                   run.back() != "&") {
                run.pop_back();
            }
            flushRun();
        };
        // The greeting is checked word by word and for title case, but not for runs, since it
        // holds the contact's name and title.
        check(greeting_, true, false);
        // Each sentence is checked in pieces between commas, semicolons, colons and brackets with
        // runs on, then whole for title case, so a run never spans punctuation.
        for (const auto& s : sentences_) {
            // Runs are taken between punctuation marks only.
            std::string piece;
            for (char c : s) {
                if (c == ',' || c == ';' || c == ':' || c == '(' || c == ')') {
                    check(piece, false);
                    piece.clear();
                } else {
                    piece += c;
                }
            }
            check(piece, false);
            check(s, true, false);
        }
    }

    // Names keep the case the applicant gives them: "Riverside Dental Care",
    // not "riverside dental care"; "PyTorch", not "pyTorch". A name is cut
    // short when the inputs always go on with more of it ("experience with
    // Construction Site" from "Construction Site Management").
    void namesKeepTheirCase() {
        // Names are the organisations plus the employer, both from expect.json.
        auto names = a_.list("organisations");
        for (const auto* key : {"employer"}) {
            auto more = a_.list(key);
            names.insert(names.end(), more.begin(), more.end());
        }
        // The applicant's own name: "I am an oluwaseun."
        std::set<std::string, std::less<>> nameWords;
        // Name words of three bytes or more that start with a capital are stored lowered, for the
        // lower-case test below.
        for (const auto& name : a_.list("name")) {
            for (const auto& w : wordsOf(name)) {
                if (w.size() >= 3 && std::isupper(static_cast<unsigned char>(w[0]))) {
                    nameWords.insert(lower(w));
                }
            }
        }
        for (const auto& s : sentences_) {
            for (const auto& w : wordsOf(s)) {
                if (nameWords.contains(w) &&
                    !std::regex_search(inputs_,
                                       std::regex("(^|[^A-Za-z])" + w + "([^A-Za-z]|$)"))) {
                    fault("a name in lower case: " + w, s);
                }
            }
        }
        for (const auto& s : sentences_) {
            // Names of two words or more: a one-word town may be a word too
            // ("Reading").
            for (const auto& name : names) {
                // Each name of two words or more is found case-insensitively; only its first hit
                // in the sentence is judged.
                auto at = lower(s).find(lower(name));
                bool whole = at != std::string::npos &&
                             (at == 0 || !isWordByte(static_cast<unsigned char>(s[at - 1]))) &&
                             (at + name.size() == s.size() ||
                              !isWordByte(static_cast<unsigned char>(s[at + name.size()])));
                // A whole-word hit starting with a lower-case letter that the inputs never write
                // that way is a fault, as in "riverside dental care".
                if (whole && contains(name, " ") &&
                    std::islower(static_cast<unsigned char>(s[at])) &&
                    !contains(inputs_, s.substr(at, name.size()))) {
                    fault("a name in lower case: " + s.substr(at, name.size()), s);
                }
            }
            auto words = wordsOf(s);
            // The first word is skipped because a sentence may open with any word. A word starting
            // lower-case with a capital inside, as in "pyTorch", is a fault when the inputs hold
            // it only in another case.
            for (std::size_t i = 1; i < words.size(); ++i) {
                const auto& w = words[i];
                bool innerCapital = std::any_of(w.begin() + 1, w.end(), [](char c) {
                    return std::isupper(static_cast<unsigned char>(c));
                });
                bool firstLower = std::islower(static_cast<unsigned char>(w[0]));
                if (firstLower && innerCapital && !contains(inputs_, w) &&
                    contains(inputsLower_, lower(w))) {
                    fault("a name's case changed: " + w, s);
                }
            }
        }
        // Runs of two or more capitalised words that the inputs never end there.
        for (const auto& s : sentences_) {
            std::string piece;
            // Splits each sentence at commas, semicolons, colons, brackets and full stops, and
            // collects runs of capitals not counting the piece's first word, which may be
            // capitalised only because it opens the sentence.
            auto checkPiece = [&](const std::string& text) {
                auto words = wordsOf(text);
                std::vector<std::string> run;
                // next is the word that ended the run, or empty at the piece's end.
                auto flush = [&](const std::string& next) {
                    if (run.size() >= 2) {
                        std::string joined;
                        for (const auto& w : run) {
                            joined += (joined.empty() ? "" : " ") + w;
                        }
                        // Every case-sensitive occurrence of the run in the inputs is examined.
                        // always stays true only if each one is followed by a space and another
                        // capital.
                        bool always = true, seen = false;
                        for (auto at = inputs_.find(joined); at != std::string::npos;
                             at = inputs_.find(joined, at + 1)) {
                            seen = true;
                            auto after = at + joined.size();
                            bool goesOn =
                                after + 1 < inputs_.size() && inputs_[after] == ' ' &&
                                std::isupper(static_cast<unsigned char>(inputs_[after + 1]));
                            always = always && goesOn;
                        }
                        bool endsHere =
                            next.empty() || !std::isupper(static_cast<unsigned char>(next[0]));
                        // "Orwell Packaging" for "Orwell Packaging Ltd" is the
                        // organisation's short name.
                        bool shortName = std::any_of(
                            names.begin(), names.end(),
                            [&](const std::string& n) { return n.starts_with(joined); });
                        // A fault needs at least one occurrence, every occurrence going on, the
                        // letter stopping there, and the run not being the start of a listed name.
                        // Example: "Construction Site" when the inputs say only "Construction Site
                        // Management".
                        if (seen && always && endsHere && !shortName) {
                            fault("a name cut short: " + joined, s);
                        }
                    }
                    run.clear();
                };
                for (std::size_t i = 0; i < words.size(); ++i) {
                    // A capitalised word joins the run only after the piece's first word.
                    if (std::isupper(static_cast<unsigned char>(words[i][0])) && i > 0) {
                        run.push_back(words[i]);
                    } else {
                        flush(words[i]);
                    }
                }
                flush("");
            };
            // The full stop splits here too, unlike in namesFromTheInputs, so an initial's dot
            // ends a run.
            for (char c : s) {
                if (c == ',' || c == ';' || c == ':' || c == '(' || c == ')' || c == '.') {
                    checkPiece(piece);
                    piece.clear();
                } else {
                    piece += c;
                }
            }
            checkPiece(piece);
        }
    }

    // "the Drainage team" for the ad's "Highways & Drainage team": a team,
    // ward or department is named whole.
    void unitsNamedWhole() {
        // Matches "the", "your", "a" or "our", a lazy run of capitalised words joined by "&",
        // "and", "of" or a space, then a unit word. Example: "in the Drainage team" gives the name
        // "Drainage team".
        static const std::regex unit(
            "\\b(?:the|your|a|our) ((?:[A-Z][\\w'&-]*(?: & | and | of | )?)+?) "
            "(team|squad|department|unit|ward|directorate|service)\\b");
        for (const auto& s : sentences_) {
            for (auto it = std::sregex_iterator(s.begin(), s.end(), unit);
                 it != std::sregex_iterator(); ++it) {
                auto name = (*it)[1].str() + " " + (*it)[2].str();
                bool whole = false, found = false;
                // Lowered inputs let the unit be found whatever its case in the CV or the ad.
                auto lowerInputs = lower(inputs_);
                auto key = lower(name);
                // Each occurrence of the unit in the inputs is examined. A unit the inputs never
                // name is not judged by this rule.
                for (auto at = lowerInputs.find(key); at != std::string::npos;
                     at = lowerInputs.find(key, at + 1)) {
                    found = true;
                    // What stands before it in the inputs: another word of the name?
                    auto head = trim(inputs_.substr(0, at));
                    auto space = head.find_last_of(" \n\t");
                    auto word = head.substr(space == std::string::npos ? 0 : space + 1);
                    // "Our Search & Discovery team" opening a sentence: "Our" is
                    // no word of the name.
                    const auto determiner = lower(std::string(word));
                    // The name goes on when the word before is "&", "and", "of", or a capitalised
                    // word joined to it by a single space. A determiner, checked without case,
                    // never counts. Example: inputs "Highways & Drainage team" give "&", so
                    // "Drainage team" continues there.
                    bool continues =
                        determiner != "our" && determiner != "the" && determiner != "your" &&
                        determiner != "their" && determiner != "a" && determiner != "an" &&
                        determiner != "my" &&
                        (word == "&" || word == "and" || word == "of" ||
                         (!word.empty() && std::isupper(static_cast<unsigned char>(word[0])) &&
                          at > 0 && inputs_[at - 1] == ' '));
                    // One occurrence that stands whole is enough to accept the letter's name.
                    whole = whole || !continues;
                }
                // Fault only when the inputs name the unit and every occurrence is part of a
                // longer name.
                if (found && !whole) {
                    fault("a team, ward or department cut short: " + name, s);
                }
            }
        }
    }

    // The applicant does not name themselves in the body ("My
    // qualifications include ... and KWAME ASANTE."), and says no long
    // phrase twice.
    void noSelfNameNoRepeats() {
        // Only the first name entry of two words or more is used; a one-word entry is skipped.
        for (const auto& name : a_.list("name")) {
            auto words = wordsOf(name);
            if (words.size() < 2) {
                continue;
            }
            // The last word is taken as the surname. It must stand as a word of its own: after the
            // start, whitespace, a comma or a bracket, and before whitespace, a comma, a bracket,
            // a semicolon, a colon, the end, or a full stop that ends the text or precedes
            // whitespace.
            auto surname = lower(words.back());
            // As a word of its own, not inside an address ("sofia-marchetti.design").
            auto own = icase("(^|[\\s,(])" + surname + "(?=[\\s,);:]|\\.(\\s|$)|$)");
            for (const auto& s : sentences_) {
                // Surnames under three bytes are not searched. A sentence saying "my name is" is
                // allowed. Example: "as Jo Doe, and" is a fault for the surname "doe".
                if (surname.size() >= 3 && std::regex_search(lower(s), own) &&
                    !contains(normalised(s), " my name is ")) {
                    fault("the applicant's own name in the body", s);
                }
            }
            break;
        }
        // Five words in a row said twice, other than names ("At Kanaal Pay,
        // I ...") and what the CV itself says twice.
        std::set<std::string, std::less<>> nameWords = {"at", "i",   "in", "the", "with", "for",
                                                        "of", "and", "to", "a",   "as",   "from"};
        // Every word of the employer, the organisations, the non-employers and the role joins the
        // function words. A five-word window made only of these is a name phrase, and a name may
        // be repeated.
        for (const auto* key : {"employer", "organisations", "not_employers", "role"}) {
            for (const auto& name : a_.list(key)) {
                std::istringstream in(normalised(name));
                for (std::string w; in >> w;) {
                    nameWords.insert(w);
                }
            }
        }
        auto inputs = normalised(inputs_);
        // Counts the occurrences of a window in the normalised inputs, overlapping ones included.
        auto timesIn = [&](std::string gram) {
            // "I managed a team of" is the CV's "Managed a team of".
            if (gram.starts_with(" i ")) {
                // Dropping " i" turns " i managed a team of " into " managed a team of ", so the
                // CV's line without its subject is found.
                gram.erase(0, 2);
            }
            int times = 0;
            for (auto at = inputs.find(gram); at != std::string::npos;
                 at = inputs.find(gram, at + 1)) {
                ++times;
            }
            return times;
        };
        // seen keeps the first sentence holding each window; emplace never replaces it.
        std::map<std::string, std::string> seen;
        std::set<std::string> reported;
        for (const auto& s : sentences_) {
            std::vector<std::string> words;
            std::istringstream in(normalised(s));
            for (std::string w; in >> w;) {
                words.push_back(w);
            }
            std::set<std::string> here;
            constexpr std::size_t kRepeat = 5;
            for (std::size_t i = 0; i + kRepeat <= words.size(); ++i) {
                std::string gram = " ";
                for (std::size_t k = i; k < i + kRepeat; ++k) {
                    gram += words[k] + " ";
                }
                // A window repeated within one sentence is counted once for that sentence.
                if (!here.insert(gram).second) {
                    continue;
                }
                bool onlyNames = true;
                for (std::size_t k = i; k < i + kRepeat; ++k) {
                    onlyNames = onlyNames && nameWords.contains(words[k]);
                }
                auto earlier = seen.find(gram);
                // Fault when an earlier, different sentence holds the same window, the window is
                // not only names, and the inputs hold it fewer than twice. Identical sentences are
                // left to noBrokenPhrases. Each sentence is reported once.
                if (earlier != seen.end() && earlier->second != s && !onlyNames &&
                    timesIn(gram) < 2 && reported.insert(s).second) {
                    fault("a phrase said twice: \"" + trim(gram) + "\"", s);
                }
                seen.emplace(gram, s);
            }
        }
    }

    // A language is said at the level the applicant gives it, and a level
    // the comments correct is not said.
    void languageLevels() {
        // Levels come from the CV and the comments line by line; the ad's language requirements
        // are not the applicant's levels.
        std::map<std::string, std::set<std::string>> given;  // language -> levels in the inputs
        // A language mentioned without a level still gets an entry, with an empty set.
        for (const auto& source : {a_.cv, a_.comments}) {
            for (const auto& line : linesOf(source)) {
                for (const auto& language : languages()) {
                    for (auto at = line.find(language); at != std::string::npos;
                         at = line.find(language, at + 1)) {
                        auto levels = levelsNear(line, at, language);
                        given[language].insert(levels.begin(), levels.end());
                    }
                }
            }
        }
        for (const auto& s : sentences_) {
            for (const auto& language : languages()) {
                // English is never judged. The case-sensitive test also skips sentences that do
                // not name the language.
                if (!contains(s, language) || language == "English") {
                    continue;
                }
                std::vector<std::string> said;
                // The levels at every mention of the language in the sentence are collected.
                for (auto at = s.find(language); at != std::string::npos;
                     at = s.find(language, at + 1)) {
                    auto near = levelsNear(s, at, language);
                    said.insert(said.end(), near.begin(), near.end());
                }
                // An empty set means the applicant gave no level, so nothing is judged for this
                // language.
                auto& levels = given[language];
                for (const auto& level : said) {
                    // Example: the CV gives "German (B2)", so levels is {"b2"}; a letter saying
                    // "German (C1)" gives "c1" and is a fault.
                    if (!levels.empty() && !levels.contains(level)) {
                        fault("level not as the applicant gives it: " + language + " " + level, s);
                    }
                }
                // Only a first-person sentence can claim the language, and only a claim must carry
                // a level.
                bool claims = std::regex_search(s, icase("\\b(I|my|me)\\b"));
                // The CV's own words ("sessions with drivers in German and
                // English") are not a new claim.
                auto around = normalised(s);
                // The language must stand as a whole normalised word; "Germany" holds "German" but
                // not " german ".
                auto lang = " " + lower(language) + " ";
                auto pos = around.find(lang);
                if (pos == std::string::npos) {
                    continue;  // "Germany", not "German"
                }
                // Three searches back from the language take in the three words before it.
                auto start = around.rfind(' ', pos > 0 ? pos - 1 : 0);
                start = around.rfind(' ', start > 0 ? start - 1 : 0);
                start = around.rfind(' ', start > 0 ? start - 1 : 0);
                auto phrase =
                    around.substr(start == std::string::npos ? 0 : start,
                                  pos + lang.size() - (start == std::string::npos ? 0 : start));
                // If those words with the language, or the language with its next word, appear in
                // the CV or the comments, the sentence repeats the applicant's own wording and
                // makes no new claim. Example: "in German and English" taken from a CV line.
                auto own = normalised(a_.cv + "\n" + a_.comments);
                // next ends two spaces after the language, so following is the language and the
                // word after it, such as " german and ".
                auto next = around.find(' ', pos + lang.size());
                next = next == std::string::npos ? next : around.find(' ', next + 1);
                auto following =
                    next == std::string::npos ? std::string() : around.substr(pos, next - pos + 1);
                // A matching phrase or following turns off the claim, whatever the sentence says
                // about the applicant.
                if (contains(own, phrase) || (!following.empty() && contains(own, following))) {
                    claims = false;
                }
                // Fault when a new claim gives no level and the applicant's level is known and is
                // not native, bilingual or mother tongue. The message shows the alphabetically
                // first given level.
                if (claims && said.empty() && !levels.empty() && !levels.contains("native") &&
                    !levels.contains("bilingual") && !levels.contains("mother tongue")) {
                    fault("language said without its level: " + language + " (" + *levels.begin() +
                              ")",
                          s);
                }
            }
        }
    }

    // Judges the greeting, which is the whole first paragraph, and the closing, which is the whole
    // last paragraph.
    void greetingAndClosing() {
        // With contacts listed, the greeting must equal one of them exactly, comma included. The
        // message shows the first contact.
        auto contacts = a_.list("contact");
        if (!contacts.empty()) {
            if (std::find(contacts.begin(), contacts.end(), greeting_) == contacts.end()) {
                fault("greeting is not the contact: " + contacts.front(), greeting_);
            }
        } else if (!greeting_.starts_with("Dear ") || !greeting_.ends_with(",")) {
            fault("greeting is not \"Dear ...,\"", greeting_);
        } else {
            // Strips "Dear " and the final comma. The employer's name is then removed, so "Dear X
            // Ltd Team," is judged on "Team".
            auto rest = greeting_.substr(5, greeting_.size() - 6);
            if (a_.expect.contains("employer")) {
                rest = replaceAll(rest, a_.expect["employer"].get<std::string>(), "");
            }
            // Every remaining word must be a generic greeting word. "Dear Hiring Manager," and
            // "Dear Sir or Madam," pass; any other word is reported once.
            for (const auto& w : wordsOf(rest)) {
                static const std::set<std::string, std::less<>> greetingWords = {
                    "Hiring", "Team", "Manager", "Recruitment", "Sir", "Madam", "or", "team"};
                if (!greetingWords.contains(w)) {
                    fault("greeting names neither the contact nor the employer: " + w, greeting_);
                    break;
                }
            }
        }
        // The closing paragraph must be exactly two lines, sign-off and name. A blank line between
        // them would put the name in a paragraph of its own.
        auto closing = linesOf(closing_);
        if (closing.size() != 2) {
            fault("the letter does not end with a sign-off and a name", closing_);
            return;
        }
        // A sign-off asked for in expect.json may be written with or without its comma.
        if (a_.expect.contains("sign_off")) {
            auto asked = a_.expect["sign_off"].get<std::string>();
            if (closing[0] != asked + "," && closing[0] != asked) {
                fault("sign-off is not the one the comments ask for: " + asked, closing[0]);
            }
        }
        // The name as the CV writes it; a title before it ("Dr") or letters
        // after it ("RVN", "CEng MICE") may stay.
        auto signature = closing[1];
        // Known titles are removed from the front of the signature before it is compared.
        for (const char* title : {"Dr. ", "Dr ", "Ms ", "Mr ", "Mrs ", "Miss ", "Prof. "}) {
            if (signature.starts_with(title)) {
                signature.erase(0, std::string_view(title).size());
            }
        }
        // Strips trailing groups of letters after the name: "Ph.D.", or tokens of two to five
        // bytes that start and end with a capital, each after a space or ", ". Example: "A Name,
        // RVN" becomes "A Name".
        static const std::regex postNominals("(,? (Ph\\.D\\.|[A-Z][A-Za-z]{0,3}[A-Z]))+$");
        signature = std::regex_replace(signature, postNominals, "");
        auto names = a_.list("name");
        // The remaining signature must equal a listed name exactly.
        if (!names.empty() && std::find(names.begin(), names.end(), signature) == names.end()) {
            fault("signed with another name: " + names.front(), closing[1]);
        }
    }

    // What the ad only welcomes is never said to be required.
    void welcomeIsNotAskedFor() {
        // Phrases that present something as asked for by the employer.
        static const std::regex asked = icase(
            "\\b(asks? for|asking for|requires?|required|you need|you want|you are looking for|"
            "you're looking for|calls? for|seeks?|is essential|must have|your requirements?|"
            "the role needs|needs)\\b");
        static const std::regex marker = icase(
            "\\b(a plus|bonus|nice to have|desirable|preferred|welcome|would be great|ideally)\\b");
        // welcome lists what the ad names only as welcome or desirable.
        auto welcome = a_.list("welcome");
        for (const auto& s : sentences_) {
            std::smatch m;
            // Only the first asking phrase in a sentence is examined.
            if (!std::regex_search(s, m, asked)) {
                continue;
            }
            // "X, which your posting asks for" or "you ask for X": the whole
            // sentence, unless it also says what is only welcome.
            auto after = m.suffix().str();
            std::smatch w;
            auto until = s;
            // A marker within 20 bytes after the asking phrase reads as a requirement itself, as
            // in "requires a plus in ...", and is a fault at once.
            if (std::regex_search(after, w, marker)) {
                if (w.position(0) < 20) {
                    fault("a welcome marker said as a requirement", s);
                    continue;
                }
                // A later marker limits the search to the text between the asking phrase and the
                // marker. A marker before the asking phrase limits it to the text after it. With
                // no marker the whole sentence is searched. Example: "Your posting asks for ISO
                // 20022" is a fault when "ISO 20022" is welcome only.
                until = after.substr(0, static_cast<std::size_t>(w.position(0)));
            } else if (std::regex_search(m.prefix().str(), marker)) {
                until = after;
            }
            for (const auto& item : welcome) {
                if (containsNoCase(until, item)) {
                    fault("a welcome-only requirement said to be asked for: " + item, s);
                    break;
                }
            }
        }
    }

    // Reads letter_ whole, so the greeting and the signature are checked too.
    void noMarkdown() {
        // Each mark is searched as plain text and reported once, with about 120 bytes of context
        // starting up to 60 before its first occurrence. A Markdown link such as "[a](b)" fires
        // for "](", "[" and "]".
        for (const char* mark : {"](", "*", "__", "`", "mailto:", "[", "]", "#"}) {
            if (contains(letter_, mark)) {
                fault(std::string("Markdown left in: ") + mark,
                      letter_.substr(letter_.find(mark) > 60 ? letter_.find(mark) - 60 : 0, 120));
            }
        }
        // Heading marks, list marks, numbered items and the bullet byte at a line's start are each
        // reported per line.
        for (const auto& line : linesOf(letter_)) {
            static const std::regex bullet("^\\s*(#+ |[-*+] |\xE2\x80\xA2|\\d+\\. )");
            if (std::regex_search(line, bullet)) {
                fault("Markdown or a bullet left at the start of a line", line);
            }
        }
        for (const auto& s : sentences_) {
            // A web address in the body must appear in the CV; a trailing full stop or comma is
            // taken as the sentence's punctuation, not as part of the address.
            static const std::regex url("https?://\\S+");
            for (auto it = std::sregex_iterator(s.begin(), s.end(), url);
                 it != std::sregex_iterator(); ++it) {
                auto address = it->str();
                while (!address.empty() && (address.back() == '.' || address.back() == ',')) {
                    address.pop_back();
                }
                if (!contains(a_.cv, address)) {
                    fault("web address not in the CV: " + address, s);
                }
            }
        }
    }

    // Tests each body sentence for whole-sentence repeats, unbalanced brackets, and a table of
    // rule names and patterns covering broken grammar, pasted list lines, spacing, punctuation and
    // articles.
    void noBrokenPhrases() {
        static const std::vector<std::pair<const char*, std::regex>> patterns = {
            {"phrase ends on a preposition or an article",
             icase("\\b(in|with|of|to|at|the|a|an|and|as|by|such as|including)[.!?]$")},
            {"a verb form where a noun phrase belongs",
             icase("\\b(who can|can) (strong|proven|solid|excellent|deep|good|a|an|the|"
                   "experience|knowledge|[a-z]+ing)\\b|\\bto "
                   "(strong|proven|solid|excellent|deep)\\b")},
            {"a list line pasted into a sentence",
             std::regex(
                 "\xC2\xB7|\xE2\x80\xA2|\\t| \\| | @ |\\b(to|who|can|for|with) [A-Z][a-z]+ing\\b")},
            {"a noun phrase after \"I\"",
             icase("\\bI (design|section|team|project|shift|clinical|practice|training|site|ward|"
                   "store|deputy|acting) (lead|leader|manager|officer|member|supervisor)\\b|"
                   "\\bI (member|mentor|preceptor|champion|accredited) (of|to|for)\\b")},
            // "I Mentor Of ..." and "I champion Falls Prevention" read as titles;
            // "I mentor two junior engineers" is a verb and its object.
            {"a noun phrase after \"I\"",
             std::regex("\\bI ([Mm]ember|[Mm]entor|[Pp]receptor|[Cc]hampion|[Aa]ccredited) [A-Z]")},
            {"a requirement pasted without its article",
             icase(
                 "\\b(looking for|asks? for|needs?|requires?|wants?|seeks?) (strong|proven|good|"
                 "solid|firm|excellent|great|keen) (grasp|track record|eye|ability|attention)\\b")},
            {"a sentence that joins two clauses wrongly",
             icase(
                 "\\b(someone|somebody|a candidate) (to|who) (you|we|they|I) (are|am|is|will)\\b")},
            {"a CV line pasted after \"I am\"",
             icase("\\bI am an? (\\S+s\\.|\\S+:|\\d)|\\bI am an? [a-z]+ of [a-z]+\\.")},
            {"two spaces", std::regex("\\S  +\\S")},
            {"space before punctuation", std::regex(" [,.;:!?]")},
            {"doubled punctuation", std::regex("[^.]\\.\\.(?!\\.)|,,|\\.,|,\\.|[,;:] ?[,;:.]")},
            {"preposition before a verb",
             icase("\\b(with|in|of|for) (move|moves|build|ensure|deliver|maintain|provide|"
                   "handle|manage|develop|create|drive|write|improve|reduce|increase|implement|"
                   "operate|prepare|achieve|identify|collaborate|communicate|assess|administer|"
                   "install|complete|carry|give|plan|lead and)\\b")},
            {"\"i\" in lower case", std::regex("(^|\\s)i(\\s|'|$)")},
            {"word repeated", icase("\\b([a-z]+) \\1\\b")},
            {"empty brackets", std::regex("\\(\\s*\\)|\\(\\s|\\s\\)")},
            {"sentence starts in lower case", std::regex("^[a-z]")},
            {"a before a vowel", std::regex("\\b[Aa] (a|e|i|o)[a-z]")},
            {"an before a consonant",
             std::regex("\\b[Aa]n (?!hour|honest|hono)[bcdfgjklmnpqrstvwxyz][a-z]")},
            {"the ad's offer said by the applicant",
             icase("\\b(help offer|we offer|offer (a|the) (permanent|fixed)|our (benefits|"
                   "package)|per annum|depending on experience)\\b")},
            {"list item is not a noun phrase", icase("\\b(asks? for|requires?|need) (bonus|a plus|"
                                                     "nice to have|desirable|essential)\\b")},
            // "I combined Authority: bus priority, ...": a CV's label and its
            // content, or a name cut at a wrap, pasted into prose; "on
            // Kubernetes: p95 latency 38 ms" gives a measure.
            {"a heading with its colon in a sentence",
             std::regex("\\b(?!I\\b)[A-Z][\\w&'-]*: [a-z][^0-9]*$")},
            {"a licence or card said as experience",
             icase("\\bexperience (with|in|of) [^.;]*?\\b(licen[cs]es?|cards?|certificates?|"
                   "certification|registration|tickets?|level \\d)\\b")},
            {"a headline with a bare figure", icase(", \\d+\\+? (years|yrs)\\.?$")},
            {"a year said as a count", icase("\\b(19|20)\\d\\d (years|months|weeks|days)\\b")},
            {"a first-person sentence without its \"I\"",
             std::regex("^(?!Thank|Please)[A-Z][a-z]+ and I\\b")},
        };
        // seen holds the normalised sentences of five words or more, in order.
        std::vector<std::string> seen;
        for (const auto& s : sentences_) {
            auto n = normalised(s);
            // Shorter sentences are neither compared nor stored. A sentence that contains an
            // earlier one, or lies inside one, counts as said twice.
            if (countWords(s) >= 5) {
                for (const auto& earlier : seen) {
                    if (contains(earlier, n) || contains(n, earlier)) {
                        fault("a sentence said twice", s);
                        break;
                    }
                }
                seen.push_back(n);
            }
            // Only round brackets are counted.
            if (std::count(s.begin(), s.end(), '(') != std::count(s.begin(), s.end(), ')')) {
                fault("unbalanced brackets", s);
            }
            // Each rule reports at most its first match in a sentence, and several rules may fire
            // on one sentence.
            for (const auto& [rule, pattern] : patterns) {
                std::smatch m;
                if (!std::regex_search(s, m, pattern)) {
                    continue;
                }
                // "Return to Teaching" is the name of a course.
                if (std::regex_search(m.str(), std::regex("[A-Z][a-z]+ing$")) &&
                    contains(inputs_, m.str())) {
                    continue;
                }
                {
                    // "that that" and "had had" are correct English, so the repeated-word rule
                    // lets them pass. The step above also passes a match ending in a capitalised
                    // "-ing" word when the inputs hold it, as in a course name such as "Return to
                    // Teaching".
                    auto word = lower(m.str());
                    if (std::string(rule) == "word repeated" &&
                        (word == "that that" || word == "had had")) {
                        continue;
                    }
                    fault(std::string(rule) + ": \"" + m.str() + "\"", s);
                }
            }
        }
    }

    // Counts the whole letter, greeting and signature included.
    void length() {
        // The bounds default to 180 and 400 words when expect.json does not set them.
        auto fewest = a_.expect.value("min_words", std::size_t{180});
        auto most = a_.expect.value("max_words", std::size_t{400});
        // A count outside the bounds is one fault with an empty text, since it concerns no single
        // sentence.
        auto words = countWords(letter_);
        if (words < fewest || words > most) {
            fault("length: " + std::to_string(words) + " words, not " + std::to_string(fewest) +
                      " to " + std::to_string(most),
                  "");
        }
    }

    // forbidden and must_mention are searched case-insensitively in the whole letter.
    void expectedPhrases() {
        for (const auto& phrase : a_.list("forbidden")) {
            if (containsNoCase(letter_, phrase)) {
                fault("says what it must not: " + phrase, "");
            }
        }
        for (const auto& phrase : a_.list("must_mention")) {
            if (!containsNoCase(letter_, phrase)) {
                fault("does not say what it must: " + phrase, "");
            }
        }
        // The role and the employer from expect.json must each be named, where stated.
        for (const auto& key : {"role", "employer"}) {
            if (!a_.expect.contains(key)) {
                continue;
            }
            auto name = a_.expect[key].get<std::string>();
            auto words = wordsOf(name);
            bool named = containsNoCase(letter_, name);
            // "Orwell Packaging" for "Orwell Packaging Ltd", "Moseley Park" for
            // "Moseley Park School".
            if (!named && std::string(key) == "employer" && words.size() >= 3) {
                // An employer of three words or more may be named without its last word, so "X Y
                // Ltd" is named by "X Y".
                named = containsNoCase(letter_, name.substr(0, name.rfind(' ')));
            }
            if (!named) {
                fault(std::string("does not name the ") + key + ": " + name, "");
            }
        }
    }

    // A reference to the application passed in; see the class comment for its lifetime.
    const Application& a_;
    std::string letter_;
    // The joined inputs and their lowered form, cached for the many searches.
    std::string inputs_, inputsLower_;
    // Lowered words of the inputs from wordsOf.
    std::set<std::string, std::less<>> inputWords_;
    // Figures of the inputs plus the year differences found on single lines.
    std::set<std::string> inputFigures_;
    // The letter's first and last paragraphs.
    std::string greeting_, closing_;
    std::vector<std::string> body_;
    std::vector<std::string> sentences_;
    // Filled by the checks and moved out by run.
    std::vector<Fault> faults_;
};

// Maps a language code from expect.json to the name used in the refusal message. An unknown code
// is returned as it stands, so the expected message then names the code.
std::string languageName(const std::string& code) {
    static const std::map<std::string, std::string> names = {
        {"de", "German"},  {"fr", "French"}, {"es", "Spanish"},   {"nl", "Dutch"},
        {"it", "Italian"}, {"pl", "Polish"}, {"pt", "Portuguese"}};
    auto found = names.find(code);
    return found == names.end() ? code : found->second;
}

// Reads the four files of a folder.
Application loadApplication(const std::string& folder) {
    Application a;
    a.folder = folder;
    auto dir = kCorpus / folder;
    a.cv = readFile(dir / "cv.txt");
    a.jd = readFile(dir / "jd.txt");
    a.comments = readFile(dir / "comments.txt");
    // nlohmann's parse throws when expect.json is not valid JSON, which ends the test that loads
    // it.
    a.expect = Json::parse(readFile(dir / "expect.json"));
    return a;
}

// One line per fault, in the form "[rule] text".
std::string describe(const std::vector<Fault>& faults) {
    std::string out;
    for (const auto& f : faults) {
        out += "[" + f.rule + "] " + f.text + "\n";
    }
    return out;
}

// ---- The run ------------------------------------------------------------

std::optional<std::string> outputDir() {
    // The directory is used only when the variable is set and not empty. create_directories makes
    // it, along with any missing parents, on each call.
    if (const char* dir = std::getenv("LETTER_CORPUS_OUT"); dir && *dir) {
        fs::create_directories(dir);
        return std::string(dir);
    }
    return std::nullopt;
}

// The corpus test fixture, one instance per corpus folder. Its static members are shared by all
// instances: one service for the whole suite, and tallies that grow over the run.
class LetterCorpus : public ::testing::TestWithParam<std::string> {
  protected:
    // The service is started once before the first test; each test checks that it is ok before
    // using it.
    static void SetUpTestSuite() { service_ = new service_testing::Service(); }
    // After the last test the service is deleted, then the summary is printed and, with an output
    // directory, written to faults.txt followed by the fault log.
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
        std::ostringstream summary;
        summary << "Letter corpus: " << letters_ << " letters, " << clean_ << " without a fault.\n";
        std::map<std::string, int> byClass;
        // Rules are grouped by the text before the first colon, so "figure not in ...: 9" and
        // "...: 12" count in one class.
        for (const auto& [rule, count] : faultCounts_) {
            auto cls = rule.substr(0, rule.find(':'));
            byClass[cls] += count;
        }
        for (const auto& [cls, count] : byClass) {
            summary << "  " << count << "  " << cls << "\n";
        }
        std::cout << summary.str();
        if (auto dir = outputDir()) {
            std::ofstream(fs::path(*dir) / "faults.txt") << summary.str() << "\n" << faultLog_;
        }
    }

    // The service shared by every test of the suite.
    static service_testing::Service* service_;
    // Letters judged, and letters with no fault, over the whole suite.
    static int letters_, clean_;
    static std::map<std::string, int> faultCounts_;
    static std::string faultLog_;
};

// Definitions of the fixture's statics; they start empty and are filled by the tests.
service_testing::Service* LetterCorpus::service_ = nullptr;
int LetterCorpus::letters_ = 0;
int LetterCorpus::clean_ = 0;
std::map<std::string, int> LetterCorpus::faultCounts_;
std::string LetterCorpus::faultLog_;

// One corpus folder end to end: build the prompt, send the request, check the reply, save the
// letter if asked, and judge it.
TEST_P(LetterCorpus, LetterHasNoFault) {
    // Every test fails here with the service's error if it did not start.
    ASSERT_TRUE(service_->ok()) << service_->error();
    auto a = loadApplication(GetParam());

    // The prompt and the request exactly as the app sends them.
    auto prompt = composer::letterPrompt(a.cv, a.jd, a.comments);
    // A raw connection to the service's port sends the request as bytes and reads the reply as it
    // comes back.
    service_testing::RawConnection connection(service_->port());
    ASSERT_TRUE(connection.connected());
    // The request goes to the same path with the body letterBody builds.
    ASSERT_TRUE(connection.send(
        service_testing::post("/letter_request.php", service_testing::letterBody(prompt, 750))));
    auto reply = connection.readReply();
    ASSERT_TRUE(reply.has_value()) << a.folder;
    // Parsing without exceptions returns a discarded value on bad JSON. is_object then fails, and
    // the raw body is shown.
    auto body = Json::parse(reply->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << a.folder << ": " << reply->body;

    // Applications without a language key are English.
    auto language = a.expect.value("language", std::string("en"));
    std::string letter = body.value("response", std::string());
    // The letter is saved before it is judged. A reply without "response" is saved as its status
    // and raw body.
    if (auto out = outputDir()) {
        std::ofstream(fs::path(*out) / (a.folder + ".txt"))
            << (body.contains("response") ? letter
                                          : std::to_string(reply->status) + " " + reply->body)
            << "\n";
    }
    // For any other language the service must refuse with status 422 and this exact message. It
    // counts as a letter and is clean only when both hold; otherwise the refusal class is tallied.
    if (language != "en") {
        auto reason =
            "The built-in writer writes English only; connect a model with "
            "--openai-url for letters in " +
            languageName(language) + ".";
        EXPECT_EQ(reply->status, 422) << a.folder << ": [refusal] a letter instead of a refusal\n"
                                      << letter;
        EXPECT_EQ(body.value("error", std::string()), reason) << a.folder << ": [refusal]";
        ++letters_;
        if (reply->status == 422 && body.value("error", std::string()) == reason) {
            ++clean_;
        } else {
            ++faultCounts_["not refused although not in English"];
            faultLog_ += a.folder + ": [not refused although not in English]\n";
        }
        return;
    }
    // An English application must get status 200 with a non-empty letter.
    ASSERT_EQ(reply->status, 200) << a.folder << ": " << reply->body;
    ASSERT_FALSE(letter.empty()) << a.folder;

    // Each judged letter counts once; a letter with no fault also counts as clean.
    auto faults = LetterChecks(a, letter).run();
    ++letters_;
    if (faults.empty()) {
        ++clean_;
    }
    // A fault the writer is known not to mend yet is reported, not failed, so
    // that every other letter still guards against going back; the key goes
    // once the letter is clean.
    auto known = a.expect.value("known_faults", std::string());
    for (const auto& f : faults) {
        // A folder with a non-empty known_faults value logs and tallies its faults but does not
        // fail; every other folder fails once per fault.
        if (known.empty()) {
            ADD_FAILURE() << a.folder << ": [" << f.rule << "] " << f.text;
        }
        // Every fault is tallied and logged, known or not, so the summary shows all classes.
        ++faultCounts_[f.rule];
        faultLog_ += a.folder + ": [" + f.rule + "] " + f.text + "\n";
    }
    if (!faults.empty()) {
        // A letter with faults is printed whole so each fault can be read in context.
        std::cout << "---- " << a.folder << " ----\n" << letter << "\n----\n";
        // The skip marks the folder as known to have faults and gives their list, with the
        // known_faults text.
        if (!known.empty()) {
            GTEST_SKIP() << a.folder << ": known faults (" << known << "):\n" << describe(faults);
        }
    }
}

// The checks themselves: a letter the applicant would send passes them, and
// each fault put into such a letter is caught by its own rule.
TEST(LetterCorpusChecks, PassALetterWorthSending) {
    // Every folder with a model_letter.txt must pass all the checks, after the letter is trimmed.
    int models = 0;
    for (const auto& folder : corpusFolders()) {
        auto path = kCorpus / folder / "model_letter.txt";
        if (!fs::exists(path)) {
            continue;
        }
        ++models;
        auto letter = trim(readFile(path));
        auto faults = LetterChecks(loadApplication(folder), letter).run();
        EXPECT_TRUE(faults.empty()) << folder << ":\n" << describe(faults);
    }
    // At least three model letters must exist, so the test cannot pass by finding none.
    EXPECT_GE(models, 3);
}

// Each case writes one fault into a model letter and expects its rule to fire.
TEST(LetterCorpusChecks, CatchEachFaultPutIntoAGoodLetter) {
    // A case replaces the first occurrence of from in the folder's model letter with to. rule is
    // the start of the rule that must fire, or "-" when the edited letter must still have no
    // fault.
    struct Case {
        const char* folder;
        const char* from;  // in the model letter
        const char* to;
        const char* rule;  // the start of the rule that must fire
    };
    // The "-" cases check that the checks do not fire on a correct variant, such as a different
    // standard sign-off or languages listed with the levels the applicant gives.
    const std::vector<Case> cases = {
        {"teacher-returner-break", "so I come back up to date with current practice.",
         "so I come back up to date. Plain and confident.", "comment quoted"},
        {"teacher-returner-break", "In May 2024 I completed",
         "I completed the DfE Return to Teaching refresher course in May 2024 — please mention "
         "it. In May 2024 I completed",
         "instruction in the letter"},
        {"software-payments-markdown", "which is the kind of processing your ledger depends on.",
         "since those map directly to their ledger.", "instruction in the letter"},
        {"icu-nurse-named-contact",
         "in the Intensive Care Unit at St Brendan's University Hospital", "at Intensive Care Unit",
         "\"at\" names a place"},
        {"icu-nurse-named-contact", "7 years' post-registration", "5 years' post-registration",
         "says what the comments correct"},
        {"icu-nurse-named-contact", "Dear Mrs O'Neill,",
         "Dear Deputy Director Of Nursing, Mrs Ann O'Neill,", "greeting is not the contact"},
        {"icu-nurse-named-contact", "as a BLS instructor", "as one of 9 BLS instructors",
         "figure not in the CV"},
        {"german-level-contradict",
         "and my German is now at B2: I passed the Goethe-Zertifikat B2 in November.",
         "and I work in German.", "language said without its level"},
        {"german-level-contradict", "my German is now at B2", "my German is at B1",
         "says what the comments correct"},
        {"german-level-contradict",
         "and my German is now at B2:", "and I speak English (native) and German (B2):", "-"},
        {"german-level-contradict", "and my German is now at B2:",
         "and I speak German (C1) and English (native):", "level not as the applicant gives it"},
        {"software-payments-markdown", "I also work with ISO 20022 messages",
         "Your posting asks for ISO 20022, and I also work with ISO 20022 messages",
         "a welcome-only requirement"},
        {"software-payments-markdown", "most recently as a Senior Software Engineer",
         "most recently as a Senior Software Engineer "
         "([github.com/lenavh](https://github.com/lenavh))",
         "Markdown left in"},
        {"software-payments-markdown", "At Kanaal Pay I led", "At Payments Platform, I led",
         "\"at\" names a place"},
        {"software-payments-markdown", "with no duplicate payouts since launch.",
         "with no duplicate payouts since launch with move money.", "preposition before a verb"},
        {"hgv-driver-tiny", "a current Driver CPC and an ADR tanker card.",
         "a current Driver CPC and 12 years of experience in.", "phrase ends on a preposition"},
        {"hgv-driver-tiny", "Yours sincerely,", "Sincerely,", "-"},
        {"hgv-driver-tiny", "no points on my licence.", "no points on my my licence.",
         "word repeated"},
        {"hgv-driver-tiny", "I would bring the same care",
         "I would be glad to join the partner of choice for every forecourt in Ulster. I would "
         "bring the same care",
         "the ad's description of itself copied"},
        {"icu-nurse-named-contact", "I am a critical care nurse with 7 years' post-registration",
         "I am a critical care nurse with 7 years' post-registration experience and 4 years of "
         "experience in critical care, with 7 years' post-registration",
         "two figures for the same experience"},
        {"icu-nurse-named-contact", "I would welcome the chance",
         "As the Deputy Director Of Nursing knows, I would welcome the chance",
         "title case the inputs do not use"},
        {"software-payments-markdown", "in the Payments Platform team at Ledgerline",
         "in the Platform team at Ledgerline", "a team, ward or department cut short"},
        {"software-payments-markdown", "I also work with ISO 20022 messages",
         "I also work with ISO 20022 messages, as Lena Vogt-Harris, and",
         "the applicant's own name"},
        {"icu-nurse-named-contact", "I have been preceptor to 6", "I preceptor to 6",
         "a noun phrase after"},
        {"hgv-driver-tiny", "Night work suits me",
         "You are looking for strong grasp of night work. Night work suits me",
         "a requirement pasted without its article"},
        {"teacher-returner-break", "I would welcome the chance",
         "I also ran fortnightly maths CPD for staff. I would welcome the chance",
         "a phrase said twice"},
        {"software-payments-markdown", "At Kanaal Pay I led", "At Tulpen Bank, I led",
         "an achievement put under another employer"},
        {"hgv-driver-tiny", "Night work suits me", "Night work suits me and i like it",
         "\"i\" in lower case"},
        {"hgv-driver-tiny", "I have driven HGVs", "I am a darren. I have driven HGVs",
         "a name in lower case"},
        {"teacher-returner-break", "Yours sincerely,\nHarriet Okonjo-Blake", "Yours sincerely,",
         "the letter does not end"},
        {"hgv-driver-tiny", "Night work suits me",
         "I combined Authority: bus priority and night runs. Night work suits me",
         "a heading with its colon"},
        {"hgv-driver-tiny", "Night work suits me",
         "I also bring experience with C+E licence. Night work suits me",
         "a licence or card said as experience"},
        {"hgv-driver-tiny", "Night work suits me",
         "I bring hands-on experience with Driver CPC and an ADR tanker card. Night work suits me",
         "a licence or card said as experience"},
        {"hgv-driver-tiny", "Night work suits me",
         "I am an HGV Class 1 (C+E) driver, 12 years. Night work suits me",
         "a headline with a bare figure"},
        {"hgv-driver-tiny", "Night work suits me",
         "Drive and I have my own car. Night work suits me", "a first-person sentence without"},
        {"hgv-driver-tiny", "Night work suits me",
         "I passed my ADR refresher in 2015 years. Night work suits me", "a year said as a count"},
    };
    for (const auto& c : cases) {
        auto model = trim(readFile(kCorpus / c.folder / "model_letter.txt"));
        auto at = model.find(c.from);
        // A missing from ends the whole test here, so one stale case stops the cases after it.
        ASSERT_NE(at, std::string::npos) << c.folder << ": " << c.from;
        auto letter = model;
        // Only the first occurrence is replaced.
        letter.replace(at, std::string_view(c.from).size(), c.to);
        auto faults = LetterChecks(loadApplication(c.folder), letter).run();
        if (std::string_view(c.rule) == "-") {
            EXPECT_TRUE(faults.empty()) << c.folder << ": " << c.to << "\n" << describe(faults);
            continue;
        }
        // Rules carry details after a colon, so a case matches on the start of the rule.
        bool caught = std::any_of(faults.begin(), faults.end(),
                                  [&](const Fault& f) { return f.rule.starts_with(c.rule); });
        EXPECT_TRUE(caught) << c.folder << ": \"" << c.to << "\" is not caught as " << c.rule
                            << "\n"
                            << describe(faults);
    }
}

// The folders are listed when the suite is registered, one test per folder. Test names may hold
// only letters, digits and underscores, so every other byte becomes '_': "hgv-driver-tiny" becomes
// "hgv_driver_tiny".
INSTANTIATE_TEST_SUITE_P(Applications, LetterCorpus, ::testing::ValuesIn(corpusFolders()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
