/*
 * Scans and reshapes CV and letter text. decodeAt reads UTF-8 one code point at a time, and
 * lowerOf and upperOf map case only for the Latin-1, Latin Extended-A, Greek and Cyrillic ranges;
 * every case-aware helper below builds on those three. wordsOf cuts text into Word records keyed
 * by normalKey, and the word lists, isCommonWord, containsWord, writtenAsName and namesDoer all
 * compare against such lowercase, singular keys. linesOf, stripBullet, sentencesOf and unwrapLines
 * split or rejoin pasted text, with unwrapLines calling linesOf, stripBullet, endsSentence and
 * wordsOf as it goes. The only shared state is the function-local static sets, built on first use
 * and only read afterwards; returned string_views point into the caller's text, which must outlive
 * them.
 */
#include "text_scan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include <letterpad/text/text.h>

#include "lexicon.h"

namespace letter_writer {
namespace {

// One decoded code point and the number of bytes it took. The length defaults to one so that a
// caller always moves forward, even on bytes that do not decode.
struct Decoded {
    char32_t code = 0;
    std::size_t length = 1;
};

// One UTF-8 sequence; a malformed byte decodes as itself, one byte long.
Decoded decodeAt(std::string_view s, std::size_t i) {
    // A byte below 0x80 is ASCII and is its own code point.
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    // The lead byte's high bits give the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A
    // stray continuation byte (10xxxxxx) or a byte from 0xF8 up gets 0 and falls back to a single
    // byte.
    std::size_t len = (b0 & 0xE0) == 0xC0   ? 2
                      : (b0 & 0xF0) == 0xE0 ? 3
                      : (b0 & 0xF8) == 0xF0 ? 4
                                            : 0;
    // A sequence cut short by the end of the string is also read as one raw byte, so the loop
    // never reads past s.size().
    if (len == 0 || i + len > s.size()) {
        return {b0, 1};
    }
    // 0x7F >> len keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For "é" (C3 A9), C3 & 0x1F = 0x03, then (0x03 << 6) | (0xA9 & 0x3F) = 0xC0 | 0x29 =
    // 0xE9.
    char32_t code = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        // Every byte after the lead must have the form 10xxxxxx. Otherwise only the lead byte is
        // taken, and the next byte is decoded on its own on the following call.
        if ((b & 0xC0) != 0x80) {
            return {b0, 1};
        }
        code = (code << 6) | (b & 0x3F);
    }
    return {code, len};
}

// The inverse of decodeAt: writes c as one to four UTF-8 bytes, chosen by its range. For example,
// 0xE9 becomes C3 A9, and 0x451 becomes D1 91.
void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Capitals of Latin-1, Latin Extended-A, Greek and Cyrillic, with their
// small letters; enough for the names and words of a CV.
std::optional<char32_t> lowerOf(char32_t c) {
    // Returns the small letter for a capital, or nullopt when c is not a capital in the covered
    // ranges. startsUpper and allCapitals rely on that nullopt to mean "not a capital". ASCII
    // capitals sit 32 below their small letters.
    if (c >= 'A' && c <= 'Z') {
        return c + 32;
    }
    // Latin-1 capitals À (0xC0) to Þ (0xDE) sit 0x20 below their small letters. 0xD7, the
    // multiplication sign, is skipped. For example, É 0xC9 maps to é 0xE9.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return c + 0x20;
    }
    // In these Latin Extended-A runs the capital has the even code and the small letter follows
    // it: Ā 0x100 maps to ā 0x101. An odd code here is already small, so it gets nullopt.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return c % 2 == 0 ? std::optional<char32_t>(c + 1) : std::nullopt;
    }
    // In these runs the pairing is shifted by one, so the capital is odd: Ĺ 0x139 maps to ĺ 0x13A,
    // and Ź 0x179 maps to ź 0x17A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return c % 2 == 1 ? std::optional<char32_t>(c + 1) : std::nullopt;
    }
    // Ÿ lies outside every run, and its small letter ÿ is back in Latin-1 at 0xFF.
    if (c == 0x178) {
        return 0xFF;
    }
    // Greek capitals Α 0x391 to Ω 0x3A9 map 0x20 up to α to ω. 0x3A2 is skipped, so it is not
    // treated as a capital.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) {
        return c + 0x20;
    }
    // Cyrillic А 0x410 to Я 0x42F map 0x20 up to 0x430 to 0x44F.
    if (c >= 0x410 && c <= 0x42F) {
        return c + 0x20;
    }
    // Cyrillic capitals 0x400 to 0x40F, such as Ё 0x401, have their small letters 0x50 higher, at
    // 0x450 to 0x45F.
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    return std::nullopt;
}

// The mirror of lowerOf: gives the capital for a small letter in the same ranges, or nullopt.
// allCapitals takes a value here to mean the text holds a small letter.
std::optional<char32_t> upperOf(char32_t c) {
    if (c >= 'a' && c <= 'z') {
        return c - 32;
    }
    // 0xF7, the division sign, is skipped. ß 0xDF lies below this range and so has no capital
    // here.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return c - 0x20;
    }
    // ÿ 0xFF pairs with Ÿ 0x178 in Latin Extended-A, the reverse of the special case in lowerOf.
    if (c == 0xFF) {
        return 0x178;
    }
    // Here the small letter is odd and its capital is one below it: ā 0x101 maps to Ā 0x100. Even
    // codes are capitals and get nullopt.
    if ((c >= 0x101 && c <= 0x137) || (c >= 0x14B && c <= 0x177)) {
        return c % 2 == 1 ? std::optional<char32_t>(c - 1) : std::nullopt;
    }
    // These runs are shifted: the small letter is even, as with ĺ 0x13A mapping to Ĺ 0x139.
    if ((c >= 0x13A && c <= 0x148) || (c >= 0x17A && c <= 0x17E)) {
        return c % 2 == 0 ? std::optional<char32_t>(c - 1) : std::nullopt;
    }
    // Greek small letters α to ω map down by 0x20. 0x3C2, the final sigma, is skipped, so it has
    // no capital here.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
        return c - 0x20;
    }
    if (c >= 0x430 && c <= 0x44F) {
        return c - 0x20;
    }
    // ѐ 0x450 to џ 0x45F map down 0x50 to 0x400 to 0x40F, matching the lowerOf case.
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    return std::nullopt;
}

// Below 0x80 only A–Z and a–z count as letters. From 0xC0 up, anything outside the listed symbol
// blocks counts as a letter, so CJK characters and combining marks count too.
bool isLetterCode(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    // 0x80 to 0xBF holds C1 controls and Latin-1 punctuation such as « and °. 0xD7 and 0xF7 are ×
    // and ÷.
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) {
        return false;
    }
    // Punctuation, currency, arrows and other symbols.
    return !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F) && c != 0xFEFF;
}

// Digits, '+' and '#' also extend a word, so wordsOf keeps "C++", "C#" and "3D" whole.
bool isWordCode(char32_t c) {
    return isLetterCode(c) || (c >= '0' && c <= '9') || c == '+' || c == '#';
}

// Everyday and job-advert words, lowercase and mostly singular, in the form normalKey produces.
// The set is built once, on the first call; entries repeated in the list collapse to one.
// std::less<> lets string_view keys be looked up without building a std::string.
const std::set<std::string, std::less<>>& commonWords() {
    static const std::set<std::string, std::less<>> words = {"ability",
                                                             "able",
                                                             "about",
                                                             "above",
                                                             "according",
                                                             "across",
                                                             "additional",
                                                             "after",
                                                             "again",
                                                             "all",
                                                             "also",
                                                             "always",
                                                             "among",
                                                             "and",
                                                             "another",
                                                             "any",
                                                             "applicant",
                                                             "application",
                                                             "apply",
                                                             "appropriate",
                                                             "approach",
                                                             "are",
                                                             "area",
                                                             "around",
                                                             "based",
                                                             "basic",
                                                             "because",
                                                             "been",
                                                             "before",
                                                             "being",
                                                             "benefit",
                                                             "best",
                                                             "better",
                                                             "between",
                                                             "both",
                                                             "bring",
                                                             "but",
                                                             "can",
                                                             "candidate",
                                                             "capable",
                                                             "career",
                                                             "certain",
                                                             "chance",
                                                             "clear",
                                                             "colleague",
                                                             "come",
                                                             "company",
                                                             "competitive",
                                                             "consider",
                                                             "could",
                                                             "current",
                                                             "daily",
                                                             "day",
                                                             "deep",
                                                             "desirable",
                                                             "detail",
                                                             "different",
                                                             "do",
                                                             "does",
                                                             "done",
                                                             "during",
                                                             "each",
                                                             "early",
                                                             "effective",
                                                             "either",
                                                             "else",
                                                             "end",
                                                             "enjoy",
                                                             "ensure",
                                                             "environment",
                                                             "equal",
                                                             "essential",
                                                             "etc",
                                                             "even",
                                                             "every",
                                                             "excellent",
                                                             "exciting",
                                                             "expect",
                                                             "experience",
                                                             "experienced",
                                                             "fair",
                                                             "familiarity",
                                                             "fast",
                                                             "few",
                                                             "first",
                                                             "following",
                                                             "for",
                                                             "friendly",
                                                             "from",
                                                             "full",
                                                             "further",
                                                             "general",
                                                             "get",
                                                             "give",
                                                             "given",
                                                             "good",
                                                             "great",
                                                             "grow",
                                                             "growing",
                                                             "had",
                                                             "has",
                                                             "have",
                                                             "help",
                                                             "her",
                                                             "here",
                                                             "high",
                                                             "his",
                                                             "hour",
                                                             "how",
                                                             "ideal",
                                                             "ideally",
                                                             "important",
                                                             "including",
                                                             "into",
                                                             "involve",
                                                             "its",
                                                             "job",
                                                             "join",
                                                             "just",
                                                             "keen",
                                                             "key",
                                                             "kind",
                                                             "knowledge",
                                                             "large",
                                                             "last",
                                                             "lead",
                                                             "level",
                                                             "like",
                                                             "little",
                                                             "long",
                                                             "look",
                                                             "looking",
                                                             "lot",
                                                             "made",
                                                             "main",
                                                             "make",
                                                             "many",
                                                             "may",
                                                             "member",
                                                             "might",
                                                             "mission",
                                                             "month",
                                                             "more",
                                                             "most",
                                                             "much",
                                                             "must",
                                                             "need",
                                                             "new",
                                                             "next",
                                                             "nice",
                                                             "not",
                                                             "now",
                                                             "number",
                                                             "offer",
                                                             "often",
                                                             "one",
                                                             "ongoing",
                                                             "only",
                                                             "open",
                                                             "opportunity",
                                                             "other",
                                                             "our",
                                                             "ours",
                                                             "out",
                                                             "over",
                                                             "own",
                                                             "part",
                                                             "people",
                                                             "per",
                                                             "person",
                                                             "place",
                                                             "plus",
                                                             "position",
                                                             "positive",
                                                             "preferred",
                                                             "previous",
                                                             "primary",
                                                             "proven",
                                                             "provide",
                                                             "qualification",
                                                             "quality",
                                                             "range",
                                                             "real",
                                                             "related",
                                                             "relevant",
                                                             "required",
                                                             "requirement",
                                                             "responsibilities",
                                                             "responsibility",
                                                             "responsible",
                                                             "right",
                                                             "role",
                                                             "same",
                                                             "salary",
                                                             "see",
                                                             "seek",
                                                             "seeking",
                                                             "several",
                                                             "she",
                                                             "should",
                                                             "show",
                                                             "similar",
                                                             "skill",
                                                             "small",
                                                             "solid",
                                                             "some",
                                                             "someone",
                                                             "something",
                                                             "start",
                                                             "strong",
                                                             "such",
                                                             "support",
                                                             "sure",
                                                             "take",
                                                             "team",
                                                             "than",
                                                             "that",
                                                             "the",
                                                             "their",
                                                             "them",
                                                             "then",
                                                             "there",
                                                             "these",
                                                             "they",
                                                             "thing",
                                                             "this",
                                                             "those",
                                                             "through",
                                                             "time",
                                                             "today",
                                                             "together",
                                                             "too",
                                                             "top",
                                                             "toward",
                                                             "towards",
                                                             "under",
                                                             "understanding",
                                                             "until",
                                                             "up",
                                                             "us",
                                                             "use",
                                                             "used",
                                                             "useful",
                                                             "using",
                                                             "various",
                                                             "very",
                                                             "via",
                                                             "want",
                                                             "way",
                                                             "welcome",
                                                             "well",
                                                             "were",
                                                             "what",
                                                             "when",
                                                             "where",
                                                             "which",
                                                             "while",
                                                             "who",
                                                             "whom",
                                                             "whose",
                                                             "why",
                                                             "wide",
                                                             "will",
                                                             "with",
                                                             "within",
                                                             "without",
                                                             "work",
                                                             "worked",
                                                             "working",
                                                             "world",
                                                             "would",
                                                             "year",
                                                             "you",
                                                             "your",
                                                             "yours",
                                                             "yourself",
                                                             "we",
                                                             "i",
                                                             "me",
                                                             "my",
                                                             "mine",
                                                             "it",
                                                             "is",
                                                             "was",
                                                             "be",
                                                             "an",
                                                             "a",
                                                             "of",
                                                             "in",
                                                             "on",
                                                             "at",
                                                             "to",
                                                             "or",
                                                             "by",
                                                             "as",
                                                             "if",
                                                             "so",
                                                             "no",
                                                             "yes",
                                                             "our",
                                                             "hands-on",
                                                             "day-to-day",
                                                             "world-class",
                                                             "self-starter",
                                                             "dynamic",
                                                             "passionate",
                                                             "motivated",
                                                             "driven",
                                                             "talented",
                                                             "successful",
                                                             "track",
                                                             "plus",
                                                             "bonus",
                                                             "ability",
                                                             "abilities",
                                                             "willing",
                                                             "willingness",
                                                             "eager",
                                                             "happy",
                                                             "background",
                                                             "field",
                                                             "industry",
                                                             "sector",
                                                             "organisation",
                                                             "organization",
                                                             "business",
                                                             "service",
                                                             "product",
                                                             "customer",
                                                             "client",
                                                             "user",
                                                             "project",
                                                             "task",
                                                             "duty",
                                                             "goal",
                                                             "result",
                                                             "impact",
                                                             "value",
                                                             "problem",
                                                             "solution",
                                                             "process",
                                                             "system",
                                                             "tool",
                                                             "people",
                                                             "staff",
                                                             "colleagues",
                                                             "manager",
                                                             "management",
                                                             "office",
                                                             "location",
                                                             "remote",
                                                             "hybrid",
                                                             "onsite",
                                                             "week",
                                                             "weekly",
                                                             "monthly",
                                                             "annual",
                                                             "years",
                                                             "months",
                                                             "minimum",
                                                             "maximum",
                                                             "least",
                                                             "degree",
                                                             "equivalent",
                                                             "similar",
                                                             "comfortable",
                                                             "confident",
                                                             "proficient",
                                                             "proficiency",
                                                             "fluent",
                                                             "fluency",
                                                             "native",
                                                             "written",
                                                             "spoken",
                                                             "verbal",
                                                             "variety",
                                                             "multiple",
                                                             "diverse",
                                                             "overall",
                                                             "whole",
                                                             "able",
                                                             "communication",
                                                             "communicator",
                                                             "skills",
                                                             "strong",
                                                             "responsible",
                                                             "within",
                                                             "etc",
                                                             "building",
                                                             "running",
                                                             "writing",
                                                             "growing",
                                                             "making",
                                                             "leading",
                                                             "learning",
                                                             "helping",
                                                             "improving",
                                                             "delivering",
                                                             "developing",
                                                             "creating",
                                                             "ensuring",
                                                             "maintaining",
                                                             "managing",
                                                             "supporting",
                                                             "providing",
                                                             "including",
                                                             "following",
                                                             "existing",
                                                             "exciting",
                                                             "relevant",
                                                             "training",
                                                             "meeting",
                                                             "something",
                                                             "everything",
                                                             "anything",
                                                             "nothing",
                                                             "understanding",
                                                             "engineering",
                                                             "thinking",
                                                             "planning"};
    // The reference stays valid for the life of the program because the set is a function-local
    // static.
    return words;
}

// Articles, pronouns, auxiliaries, prepositions and conjunctions. "e.g" and "i.e" have no final
// dot because wordsOf stops a word before a dot that is not followed by a letter, so "e.g." yields
// the key "e.g".
const std::set<std::string, std::less<>>& functionWords() {
    static const std::set<std::string, std::less<>> words = {
        "a",      "an",      "the",     "of",      "in",      "on",     "at",      "to",
        "for",    "with",    "and",     "or",      "nor",     "but",    "by",      "from",
        "as",     "into",    "onto",    "over",    "under",   "our",    "your",    "their",
        "my",     "his",     "her",     "its",     "we",      "you",    "they",    "i",
        "he",     "she",     "it",      "is",      "are",     "was",    "were",    "be",
        "been",   "being",   "will",    "would",   "can",     "could",  "should",  "must",
        "may",    "might",   "shall",   "have",    "has",     "had",    "do",      "does",
        "did",    "this",    "that",    "these",   "those",   "who",    "whom",    "which",
        "what",   "when",    "where",   "how",     "why",     "per",    "via",     "across",
        "about",  "up",      "out",     "not",     "no",      "also",   "both",    "all",
        "any",    "each",    "every",   "more",    "most",    "other",  "some",    "such",
        "than",   "then",    "there",   "very",    "if",      "so",     "us",      "me",
        "them",   "him",     "while",   "through", "after",   "before", "during",  "including",
        "within", "without", "between", "among",   "around",  "plus",   "e.g",     "i.e",
        "etc",    "like",    "using",   "toward",  "towards", "upon",   "whether", "either",
        "neither"};
    return words;
}

// Decides whether the '.' at index dot closes an abbreviation rather than a sentence. The word
// before the dot runs back to the nearest space, newline or '('.
bool isAbbreviationBefore(std::string_view text, std::size_t dot) {
    std::size_t start = dot;
    while (start > 0 && text[start - 1] != ' ' && text[start - 1] != '\n' &&
           text[start - 1] != '(') {
        --start;
    }
    // The dot itself is not part of word. For "Dr." the word is "Dr", and for "(approx." the '('
    // stops the scan, leaving "approx".
    auto word = text.substr(start, dot - start);
    // A dot right after a space, a newline, a '(' or the start of the text has no word before it,
    // so it may end a sentence.
    if (word.empty()) {
        return false;
    }
    // "e.g", "M.Sc", "a.m" and single letters ("J. Smith"). A dotted word with
    // a digit, a slash, an "@" or a part longer than four letters is a figure
    // ("99.6%") or an address ("example.com/marta"), which may end a sentence.
    if (word.find('.') != std::string_view::npos) {
        if (word.find_first_of("/@0123456789") != std::string_view::npos) {
            return false;
        }
        // part counts the letters since the last dot. "M.Sc" reaches at most 2 and counts as an
        // abbreviation. "example.com" reaches 5 within "example" and returns false.
        std::size_t part = 0;
        for (char c : word) {
            part = c == '.' ? 0 : part + 1;
            if (part > 4) {
                return false;
            }
        }
        return true;
    }
    // A lone letter before a dot is taken as an initial, as in "J. Smith". A lone digit, as in
    // "step 3.", still ends the sentence.
    if (word.size() == 1 && !isDigit(word[0])) {
        return true;
    }
    static const std::set<std::string, std::less<>> abbreviations = {
        "dr", "mr",  "mrs", "ms",   "prof", "st", "jr",  "sr",  "vs",  "approx", "incl", "no",
        "co", "inc", "ltd", "dept", "fig",  "mt", "rev", "gen", "col", "lt",     "capt", "sgt"};
    // Only ASCII capitals are lowered, so "Dr", "DR" and "dr" all match.
    return abbreviations.contains(lowerAscii(word));
}

}  // namespace

// Delegates to the letterpad text library; linesOf, stripBullet, collapseSpaces and endsSentence
// all trim through this function.
std::string_view trim(std::string_view text) {
    return composer::trimmedView(text);
}

// Replaces each match in one left-to-right pass. The search resumes after the replaced text, so
// matches never overlap, and a `to` that contains `from` is not replaced again. For example,
// replaceAll("a-b-c", "-", " - ") gives "a - b - c".
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t last = 0;
    for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, last)) {
        out.append(text.substr(last, at - last)).append(to);
        // last moves past the match, so the text between two matches, and the tail after the final
        // one, is copied unchanged.
        last = at + from.size();
    }
    out.append(text.substr(last));
    return out;
}

std::string fill(std::string_view form, std::string_view value) {
    return replaceAll(form, "{}", value);
}

// Any run of ASCII whitespace, newlines included, becomes one space. For example, "  a \n\t b "
// gives "a b".
std::string collapseSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (char c : trim(text)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            pendingSpace = true;
            continue;
        }
        // The space is written only when another non-space character follows, so trailing
        // whitespace never reaches the output.
        if (pendingSpace) {
            out.push_back(' ');
            pendingSpace = false;
        }
        out.push_back(c);
    }
    return out;
}

// Splits on '\n' and trims each line. Blank and whitespace-only lines are dropped, so empty text
// gives an empty vector. The views point into text.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The `<=` lets the segment after the last '\n' be read even when it is empty. Setting start =
    // end + 1 past the size then ends the loop.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        auto line = trim(text.substr(start, end - start));
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

// Removes Markdown heading marks and "**"/"__" emphasis line by line, keeping the same number of
// lines; everything else is copied as written.
std::string plainFromMarkdown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        // With no further '\n', the substring runs to the end of the text, so the last line needs
        // no newline after it.
        auto line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        // ATX headings: up to six '#' and a space.
        auto hashes = line.find_first_not_of('#');
        // hashes is the index of the first non-'#' character, which is also the number of leading
        // '#'. "## Skills" becomes "Skills". "#hashtag" has no space after the marks and stays. A
        // line made only of '#' gives npos and stays.
        if (hashes != std::string_view::npos && hashes >= 1 && hashes <= 6 && line[hashes] == ' ') {
            line = line.substr(hashes + 1);
        }
        // Strong emphasis; single '*' and '_' stay, as they also mean bullets
        // and join words.
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Each doubled marker is skipped as a pair. "***" loses its first two characters and
            // keeps the third '*'.
            if (i + 1 < line.size() && ((line[i] == '*' && line[i + 1] == '*') ||
                                        (line[i] == '_' && line[i + 1] == '_'))) {
                ++i;
                continue;
            }
            out.push_back(line[i]);
        }
        // Returning before the '\n' append means the output gains no newline the input did not
        // have.
        if (end == std::string_view::npos) {
            break;
        }
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

// Rejoins lines that a PDF cut mid-sentence; other lines are kept with their original spacing. The
// first passes measure the text to decide whether it wraps at a fixed width at all. The main loop
// then joins each line to the one before it, or starts a new line.
std::string unwrapLines(std::string_view text) {
    // Lines with an e-mail address or web link are never joined, on either side of a break.
    const auto holdsAddress = [](std::string_view line) {
        return line.find('@') != std::string_view::npos ||
               line.find("http") != std::string_view::npos ||
               line.find("www.") != std::string_view::npos;
    };
    // A PDF wraps at a width: where several lines come close to the longest,
    // a long line the next line's first word would not have fitted on was
    // cut there, whatever case that word has ("NVQ Level 6 Construction" /
    // "Site Management · First Aid").
    const auto characters = [](std::string_view line) {
        // Counts code points rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx), so
        // "·" or "é" counts as one character of width.
        return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
        }));
    };
    // width is the longest line in the text, in characters.
    std::size_t width = 0;
    for (auto line : linesOf(text)) {
        width = std::max(width, characters(trim(line)));
    }
    // Counts the lines within 85% of that width. If width is 80, a line of 68 characters or more
    // counts.
    std::size_t nearWidth = 0;
    for (auto line : linesOf(text)) {
        nearWidth += characters(trim(line)) * 100 >= width * 85 ? 1 : 0;
    }
    // ... and where some line goes on in lower case: a text that wraps.
    bool continues = false;
    {
        // before holds the previous non-blank line; linesOf has already dropped blank ones.
        std::string_view before;
        for (auto line : linesOf(text)) {
            auto plain = trim(line);
            // True once any line starts with an ASCII small letter right after a line that is near
            // full width and has no closing . ! or ?.
            continues =
                continues || (!plain.empty() && isLowerAscii(plain.front()) && !before.empty() &&
                              !endsSentence(before) && characters(before) * 100 >= width * 85);
            before = plain;
        }
    }
    // Width-based joining is allowed only when the longest line has at least 50 characters, at
    // least four lines come near it, and some line carries on in lower case.
    const bool wrapsAtWidth = width >= 50 && nearWidth >= 4 && continues;
    std::string out;
    out.reserve(text.size());
    // previousStart is the offset in `out` where the current output line began. It is npos at the
    // start and after a blank line, so text is never joined across a blank line.
    std::size_t previousStart = std::string::npos;  // in `out`; none after a blank line
    std::size_t start = 0;
    // The same `<=` walk as in linesOf, but blank lines are kept here so that paragraph breaks
    // survive.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // raw keeps its indentation for when the line stands on its own; line is the trimmed form,
        // used for the tests and for appending after a join.
        const auto raw = text.substr(start, end - start);
        const auto line = trim(raw);
        bool joins = false;
        if (previousStart != std::string::npos && !line.empty()) {
            // previous covers everything already joined into the current output line, so a
            // sentence wrapped over three lines is judged as a whole when the third line is
            // tested.
            const auto previous = trim(std::string_view(out).substr(previousStart));
            bool bulleted = false;
            // Only the bulleted flag is used here. A line opening with a bullet or a number marker
            // is a new item and is never joined.
            stripBullet(line, &bulleted);
            const char last = previous.empty() ? ' ' : previous.back();
            // The previous line must hold at least five words and must not end a sentence, a
            // lead-in (':'), a ';' clause or an address.
            if (!bulleted && wordCount(previous) >= 5 && !endsSentence(previous) && last != ':' &&
                last != ';' && !holdsAddress(previous) && !holdsAddress(line)) {
                // The first word of the line, or the whole line if it has no space.
                const auto firstWord = line.substr(0, std::min(line.find(' '), line.size()));
                // "... scheme in Theale, phase 1" / "(96 homes) handed over ...".
                const bool goesOn =
                    isLowerAscii(line.front()) || (line.front() == '(' && line.size() > 1 &&
                                                   !isUpperAscii(line[1]) && wordCount(line) >= 3);
                // The line was cut at the width if the previous line plus a space plus this first
                // word would pass 93% of width. If width is 80 (limit 74.4), a 70-character line
                // followed by "Management" gives (70+1+10)*100 = 8100 > 7440, so the lines join.
                // Pipe-separated fields, a first word with digits, an all-capitals heading, a line
                // ending in ':' and a previous line ending in ')' all stay apart.
                const bool cutAtWidth =
                    wrapsAtWidth && characters(previous) >= 45 && last != ')' &&
                    (characters(previous) + 1 + characters(firstWord)) * 100 > width * 93 &&
                    previous.find(" | ") == std::string_view::npos &&
                    line.find(" | ") == std::string_view::npos && !hasDigit(firstWord) &&
                    !allCapitals(line) && !line.ends_with(':');
                if (goesOn || cutAtWidth) {
                    joins = true;
                } else if (isDigit(line.front())) {
                    const auto words = wordsOf(previous);
                    // isFunctionWord needs the key form, which wordsOf supplies.
                    joins = last == ',' || (!words.empty() && isFunctionWord(words.back().key));
                }
            }
        }
        // A joined line goes in trimmed after one space. previousStart is left as it is, so the
        // next line is tested against the whole joined text.
        if (joins) {
            out.push_back(' ');
            out.append(line);
        } else {
            // No newline goes in before the first line; every later kept line, blank ones
            // included, gets one.
            if (start > 0) {
                out.push_back('\n');
            }
            // Taken before the append, so it marks where this line begins in out. A blank line
            // sets npos, which keeps the next line from joining onto it.
            previousStart = line.empty() ? std::string::npos : out.size();
            out.append(raw);
        }
        start = end + 1;
    }
    return out;
}

// Removes leading list markers and reports, through the optional bulleted pointer, whether there
// were any. The loop strips stacked markers too, so "- • Led the team" becomes "Led the team".
std::string_view stripBullet(std::string_view line, bool* bulleted) {
    bool marked = false;
    for (;;) {
        // The ASCII markers - * > + count only when followed by a space, a tab or nothing. "-5%"
        // and "*args" are left as they are.
        if (!line.empty() &&
            (line.front() == '-' || line.front() == '*' || line.front() == '>' ||
             line.front() == '+') &&
            (line.size() == 1 || line[1] == ' ' || line[1] == '\t')) {
            line.remove_prefix(1);
        } else if (line.starts_with("\xE2\x80\xA2") || line.starts_with("\xE2\x80\x93") ||
                   line.starts_with("\xE2\x80\x94") || line.starts_with("\xE2\x96\xAA")) {
            // "•", "–", "—", "▪"
            line.remove_prefix(3);
        } else if (line.size() > 2 && isDigit(line[0]) && (line[1] == '.' || line[1] == ')') &&
                   line[2] == ' ') {
            // A single digit followed by '.' or ')' and a space, as in "1. " or "2) ", is a number
            // marker. The space left behind is removed by the trim below. "12. " has two digits
            // and is not stripped.
            line.remove_prefix(2);
        } else {
            break;
        }
        // Reached only after a marker was removed; the break above skips it when none was found.
        marked = true;
        line = trim(line);
    }
    // A null pointer is allowed; the caller then gets only the stripped line.
    if (bulleted != nullptr) {
        *bulleted = marked;
    }
    return line;
}

// Cuts text into trimmed sentence views, each keeping its closing mark. Empty pieces are dropped,
// and any text left after the last break becomes a final sentence without a closing mark.
std::vector<std::string_view> sentencesOf(std::string_view text) {
    std::vector<std::string_view> sentences;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A newline always ends a sentence, so each CV line is split apart even when it has no
        // punctuation.
        bool end = c == '\n';
        if (c == '.' || c == '!' || c == '?') {
            // A mark ends a sentence only when the text ends, or a space, newline, '"' or ')'
            // follows it. "3.5" and "example.com" are not split.
            bool atBreak = i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n' ||
                           text[i + 1] == '"' || text[i + 1] == ')';
            // A dot after an abbreviation such as "Dr" or "e.g" does not end the sentence, except
            // at the very end of the text.
            end = atBreak && !(c == '.' && isAbbreviationBefore(text, i));
            // Abbreviations at the very end still end the sentence.
            end = end || (c == '.' && i + 1 == text.size());
        }
        if (end) {
            // i + 1 - start keeps the mark inside the sentence.
            auto piece = trim(text.substr(start, i + 1 - start));
            if (!piece.empty()) {
                sentences.push_back(piece);
            }
            start = i + 1;
        }
    }
    // start is at most text.size() here, since it is only ever set to i + 1.
    auto rest = trim(text.substr(std::min(start, text.size())));
    if (!rest.empty()) {
        sentences.push_back(rest);
    }
    return sentences;
}

// Splits text into words of letters, digits, '+' and '#'. Inside a word, a joiner is kept when the
// right thing follows it. Each Word records its written view, its normalKey and its start and end
// byte offsets in text, so callers can copy the gaps between words exactly.
std::vector<Word> wordsOf(std::string_view text) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < text.size()) {
        // Code points that cannot start a word, such as spaces, punctuation and symbols, are
        // skipped whole, so a multi-byte dash is never split.
        auto d = decodeAt(text, i);
        if (!isWordCode(d.code)) {
            i += d.length;
            continue;
        }
        std::size_t start = i;
        i += d.length;
        while (i < text.size()) {
            auto here = decodeAt(text, i);
            if (isWordCode(here.code)) {
                i += here.length;
                continue;
            }
            // next is the byte after the non-word code point. At the end of the text the code
            // point cannot be joining anything, so the word stops.
            std::size_t next = i + here.length;
            if (next >= text.size()) {
                break;
            }
            auto after = decodeAt(text, next);
            // The byte just before the separator. It is only compared with ASCII digits and
            // capitals, so reading one byte of a multi-byte letter does no harm.
            char prev = text[i - 1];
            bool join = false;
            if (here.code == '.' || here.code == '-' || here.code == '\'' || here.code == 0x2019) {
                join = isLetterCode(after.code) || (isDigit(prev) && isDigit(text[next]));
            } else if (here.code == '/' || here.code == '&') {
                // "CI/CD", "R&D"; "Go/Python" is two words.
                join = isUpperAscii(prev) && isUpperAscii(text[next]);
            }
            // After a joiner the scan resumes past it, and the next code point is tested as part
            // of the same word.
            if (!join) {
                break;
            }
            i = next;
        }
        // "Python," and "end." lose only their final punctuation; "C++" keeps its pluses.
        auto written = text.substr(start, i - start);
        // "Python," and "end." lose nothing; "C++" keeps its pluses.
        words.push_back(Word{written, normalKey(written), start, i});
    }
    return words;
}

// Delegates to the letterpad text library; the count is not taken from wordsOf.
std::size_t wordCount(std::string_view text) {
    return static_cast<std::size_t>(composer::wordCount(text));
}

// Lowers only A–Z. Every other byte is copied, so UTF-8 stays valid and non-ASCII capitals keep
// their case.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Lowers one code point at a time through lowerOf. Code points without a mapping, and bytes that
// do not decode, are copied as written, so "ÉMILE" becomes "émile".
std::string lowerText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto d = decodeAt(text, i);
        if (auto lower = lowerOf(d.code)) {
            encode(*lower, out);
        } else {
            out.append(text.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}

// Builds the comparison key for a word: lowercase, with a trailing possessive removed, and a
// simple plural made singular. For example, "Companies" gives "company", "Skills" gives "skill",
// "Employer's" gives "employer", while "class", "status" and "analysis" stay as they are.
std::string normalKey(std::string_view word) {
    std::string key;
    bool ascii = std::all_of(word.begin(), word.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The ASCII path needs no decoding. The non-ASCII path also turns curly apostrophes into
    // straight ones, so that "employer’s" loses its "'s" too.
    if (ascii) {
        // Most words: no decoding, one allocation at most.
        key.assign(word);
        for (auto& c : key) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
    } else {
        key = replaceAll(lowerText(word), "\xE2\x80\x99", "'");
    }
    // The possessive goes first, so "Supervisors's" is left as "supervisors" and is then made
    // singular below.
    if (key.ends_with("'s")) {
        key.resize(key.size() - 2);
    }
    // "ies" becomes "y" only when the key is longer than four characters. "abilities" becomes
    // "ability", but "ties" stays.
    if (key.size() > 4 && key.ends_with("ies")) {
        key = key.substr(0, key.size() - 3) + "y";
    } else if (key.size() > 3 && key.back() == 's' && !key.ends_with("ss") &&
               !key.ends_with("us") && !key.ends_with("is") && !key.ends_with("'s")) {
        // One trailing 's' is dropped when the key is longer than three characters and does not
        // end in "ss", "us" or "is". "bus" and "gas" stay.
        key.pop_back();
    }
    return key;
}

bool isUpperAscii(char c) {
    return c >= 'A' && c <= 'Z';
}

bool isLowerAscii(char c) {
    return c >= 'a' && c <= 'z';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when the first code point has a small letter through lowerOf. Capitals outside the covered
// ranges, and every non-letter, give false.
bool startsUpper(std::string_view word) {
    if (word.empty()) {
        return false;
    }
    // decodeAt is safe here because the empty case returned above.
    return lowerOf(decodeAt(word, 0).code).has_value();
}

// True when the text has at least one capital and no small letter. Digits and punctuation do not
// count, so "NVQ 6" is true, while "2024" is false because it has no letters.
bool allCapitals(std::string_view text) {
    bool letters = false;
    for (std::size_t i = 0; i < text.size();) {
        auto d = decodeAt(text, i);
        // Any code point with a capital form is a small letter, and that is enough to return
        // false.
        if (upperOf(d.code)) {
            return false;
        }
        letters = letters || lowerOf(d.code).has_value();
        i += d.length;
    }
    return letters;
}

// Keeps the first character of each part and lowers the rest. A part begins at the start and after
// '-', an apostrophe or a space, so "O'NEILL" gives "O'Neill" and "SMITH-JONES" gives
// "Smith-Jones". First letters are never raised: "mary" stays "mary".
std::string nameCase(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    bool startOfPart = true;
    for (std::size_t i = 0; i < word.size();) {
        auto d = decodeAt(word, i);
        // Only a lowered character skips the separator check below. It is not a separator, so
        // startOfPart stays false.
        if (!startOfPart) {
            if (auto lower = lowerOf(d.code)) {
                encode(*lower, out);
                i += d.length;
                continue;
            }
        }
        out.append(word.substr(i, d.length));
        // Characters copied as written decide whether the next one starts a new part.
        startOfPart = d.code == '-' || d.code == '\'' || d.code == 0x2019 || d.code == ' ';
        i += d.length;
    }
    return out;
}

// Lowers only the first code point, so "Led the move" gives "led the move" and "Émile" gives
// "émile". The rest, and empty text, are returned unchanged.
std::string lowerFirst(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    auto d = decodeAt(text, 0);
    std::string out;
    if (auto lower = lowerOf(d.code)) {
        encode(*lower, out);
    } else {
        out.append(text.substr(0, d.length));
    }
    out.append(text.substr(d.length));
    return out;
}

// Raises only the first code point through upperOf. A letter with no mapping here, such as ß,
// stays as written.
std::string upperFirst(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    auto d = decodeAt(text, 0);
    std::string out;
    if (auto upper = upperOf(d.code)) {
        encode(*upper, out);
    } else {
        out.append(text.substr(0, d.length));
    }
    out.append(text.substr(d.length));
    return out;
}

// Takes a normalKey-style key; a word on any of the four lists is common. "may" is on two lists,
// which makes no difference to the result.
bool isCommonWord(std::string_view key) {
    return commonWords().contains(key) || functionWords().contains(key) || isMonthOrDay(key) ||
           isNumberWord(key);
}

bool isFunctionWord(std::string_view key) {
    return functionWords().contains(key);
}

// Includes "present", "current", "today" and "now", the words that close a date range such as
// "2019 – Present", and the seasons.
bool isMonthOrDay(std::string_view key) {
    static const std::set<std::string, std::less<>> words = {
        "january",   "february", "march",     "april",    "may",    "june",     "july",   "august",
        "september", "october",  "november",  "december", "jan",    "feb",      "mar",    "apr",
        "jun",       "jul",      "aug",       "sep",      "sept",   "oct",      "nov",    "dec",
        "monday",    "tuesday",  "wednesday", "thursday", "friday", "saturday", "sunday", "present",
        "current",   "today",    "now",       "spring",   "summer", "autumn",   "winter", "fall"};
    return words.contains(key);
}

// Lowercase language names, checked by exact key.
bool isLanguageName(std::string_view key) {
    static const std::set<std::string, std::less<>> words = {
        "english",    "french",     "german",     "spanish",    "catalan",   "italian",
        "portuguese", "dutch",      "swedish",    "finnish",    "norwegian", "danish",
        "icelandic",  "polish",     "czech",      "slovak",     "hungarian", "romanian",
        "bulgarian",  "greek",      "turkish",    "russian",    "ukrainian", "arabic",
        "hebrew",     "persian",    "farsi",      "urdu",       "hindi",     "bengali",
        "punjabi",    "tamil",      "mandarin",   "cantonese",  "chinese",   "japanese",
        "korean",     "vietnamese", "thai",       "indonesian", "malay",     "tagalog",
        "filipino",   "swahili",    "yoruba",     "igbo",       "hausa",     "amharic",
        "somali",     "basque",     "galician",   "welsh",      "irish",     "gaelic",
        "estonian",   "latvian",    "lithuanian", "serbian",    "croatian",  "slovenian",
        "albanian",   "macedonian"};
    return words.contains(key);
}

// Number words and multipliers in lowercase key form. "one" is also on the common list.
bool isNumberWord(std::string_view key) {
    static const std::set<std::string, std::less<>> words = {
        "one",      "two",      "three",   "four",    "five",      "six",
        "seven",    "eight",    "nine",    "ten",     "eleven",    "twelve",
        "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen",
        "nineteen", "twenty",   "thirty",  "forty",   "fifty",     "sixty",
        "seventy",  "eighty",   "ninety",  "hundred", "thousand",  "million",
        "billion",  "dozen",    "half",    "double",  "triple",    "twice"};
    return words.contains(key);
}

// ASCII digits only.
bool hasDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isDigit);
}

// True when the trimmed text ends in '.', '!' or '?'. One closing ')' or '"' is looked through, so
// "(see above.)" and "\"Go!\"" both end sentences. Empty text does not.
bool endsSentence(std::string_view text) {
    text = trim(text);
    if (text.empty()) {
        return false;
    }
    char last = text.back();
    // last falls back to ' ' when the text was only that bracket or quote, so the result is then
    // false.
    if (last == ')' || last == '"') {
        text.remove_suffix(1);
        last = text.empty() ? ' ' : text.back();
    }
    return last == '.' || last == '!' || last == '?';
}

// Closes a phrase as a sentence. "Python, Go, -" gives "Python, Go." and "Led the team" gives "Led
// the team.". Empty or punctuation-only text gives an empty string, never a lone ".".
std::string asSentence(std::string_view text) {
    std::string out(trim(text));
    // Trailing commas, semicolons, colons and hyphens are removed one at a time, trimming after
    // each, so mixed runs such as ", -" all go.
    while (!out.empty() &&
           (out.back() == ',' || out.back() == ';' || out.back() == ':' || out.back() == '-')) {
        out.pop_back();
        out = std::string(trim(out));
    }
    if (!out.empty() && !endsSentence(out)) {
        out.push_back('.');
    }
    return out;
}

std::string expandContractions(std::string_view text) {
    // Exact, case-sensitive matches: "Don't" and "I'M" are not listed and are left as written. The
    // array has exactly 22 entries, the declared size.
    static const std::array<std::pair<std::string_view, std::string_view>, 22> forms = {{
        {"I'm", "I am"},           {"I've", "I have"},          {"I'd", "I would"},
        {"I'll", "I will"},        {"can't", "cannot"},         {"won't", "will not"},
        {"don't", "do not"},       {"doesn't", "does not"},     {"didn't", "did not"},
        {"isn't", "is not"},       {"aren't", "are not"},       {"wasn't", "was not"},
        {"haven't", "have not"},   {"hasn't", "has not"},       {"couldn't", "could not"},
        {"wouldn't", "would not"}, {"shouldn't", "should not"}, {"it's", "it is"},
        {"It's", "It is"},         {"that's", "that is"},       {"we're", "we are"},
        {"they're", "they are"},
    }};
    // Curly apostrophes read as straight ones here.
    auto straight = replaceAll(text, "\xE2\x80\x99", "'");
    // The expanded text keeps straight apostrophes throughout, since everything is copied from
    // `straight`.
    std::string out;
    std::size_t last = 0;
    for (const auto& word : wordsOf(straight)) {
        out.append(std::string_view(straight).substr(last, word.offset - last));
        auto form = std::find_if(forms.begin(), forms.end(),
                                 [&](const auto& f) { return f.first == word.text; });
        // A word not in the table is copied exactly as written, since only its written text is
        // compared.
        out.append(form == forms.end() ? word.text : form->second);
        last = word.end;
    }
    out.append(std::string_view(straight).substr(last));
    return out;
}

// Chooses "a" or "an" for the word that follows, by sound rather than by letter, looking at no
// more than its first four characters. Empty text gives "a".
std::string_view articleFor(std::string_view word) {
    // Only ASCII is lowered, so a word opening with a non-ASCII letter falls through to "a".
    auto lower = lowerAscii(word.substr(0, std::min<std::size_t>(word.size(), 4)));
    if (lower.empty()) {
        return "a";
    }
    // These open with a "y" or "w" sound: "a university", "a user", "a European", "a one-year
    // contract".
    if (lower.starts_with("uni") || lower.starts_with("use") || lower.starts_with("eu") ||
        lower.starts_with("one")) {
        return "a";
    }
    // A silent h: "an hour", "an honours degree".
    if (lower.starts_with("hour") || lower.starts_with("hon")) {
        return "an";
    }
    // Letters read out one by one ("an MBA", "an SQL developer").
    if (word.size() >= 2 && allCapitals(word.substr(0, 2)) &&
        std::string_view("AEFHILMNORSX").find(word[0]) != std::string_view::npos) {
        // When the first two characters are capitals, the word is read letter by letter. Letters
        // whose names start with a vowel sound take "an": "an MBA", "an SQL developer", "an NHS
        // trust". "Harbour" has a small second letter and goes on to the vowel test.
        return "an";
    }
    // Otherwise a word starting with a, e, i, o or u takes "an": "an Excel model", "an Oracle
    // database".
    return std::string_view("aeio").find(lower[0]) != std::string_view::npos || (lower[0] == 'u')
               ? "an"
               : "a";
}

// Joins items with ", ", using `last` only before the final item. ["Python", "Go", "SQL"] with "
// and " gives "Python, Go and SQL". Two items give "Python and Go", one item gives itself, and
// none give an empty string.
std::string joinList(const std::vector<std::string>& items, std::string_view last) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            // `last` carries its own spaces, so a caller who wants a serial comma passes ", and ".
            out += (i + 1 == items.size()) ? std::string(last) : std::string(", ");
        }
        out += items[i];
    }
    return out;
}

// Whole-word test on the written form, lowered in ASCII only. "Python," matches "python", but
// "skills" does not match "skill", because keys are not used here.
bool containsWord(std::string_view text, std::string_view lowerWord) {
    for (const auto& word : wordsOf(text)) {
        if (lowerAscii(word.text) == lowerWord) {
            return true;
        }
    }
    return false;
}

// Both arguments are expected to be lowercase already. The prefix must end at a word boundary, so
// "java" matches "java developer" but not "javascript", and "c" does not match "c++" because '+'
// is a word character.
bool startsWithWord(std::string_view lowered, std::string_view lowerWord) {
    // The byte after the prefix is tested as a code point. The lead byte of a multi-byte letter is
    // 0xC0 or above and counts as a letter, so it is no boundary either.
    return lowered.starts_with(lowerWord) &&
           (lowered.size() == lowerWord.size() ||
            !isWordCode(static_cast<unsigned char>(lowered[lowerWord.size()])));
}

// An FNV-1a step over the bytes: each byte is XORed in, then multiplied by the 64-bit FNV prime.
// The same text and seed give the same value in every run, without relying on std::hash.
std::size_t stableHash(std::string_view text, std::size_t seed) {
    std::size_t h = seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Decides whether a word is a proper name as body writes it. Capital shapes settle it first, then
// lowercase uses, then capitalised uses in running text.
bool writtenAsName(std::string_view word, std::string_view body) {
    // A word the text also writes in lower case is no name; one that opens
    // with initials ("HCPC-registered") is.
    const bool initials = word.size() > 1 && isUpperAscii(word[0]) && isUpperAscii(word[1]);
    // All capitals ("NHS"), two leading capitals ("HCPC-registered") or a capital after the first
    // letter ("iPhone", "McDonald") always count as a name.
    if (allCapitals(word) || initials || std::any_of(word.begin() + 1, word.end(), isUpperAscii)) {
        return true;
    }
    // lowerAscii lowers only A–Z, so for a word with non-ASCII capitals this check only catches
    // the ASCII part being written in lower case.
    const auto lower = lowerAscii(word);
    const auto words = wordsOf(body);
    // Exact match on written text: "python" anywhere in body rules out "Python", but "pythons"
    // does not.
    if (std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.text == lower; })) {
        return false;
    }
    // Written with a capital in running text, not only where a line or a
    // title-cased run begins.
    for (auto line : linesOf(body)) {
        // Words are taken per line, so words[0] is the line opener, whose capital says nothing;
        // the loop starts at 1.
        auto words = wordsOf(line);
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i].text != word) {
                continue;
            }
            // before is the line up to this word. A word after a sentence end or a ':' is
            // capitalised by position, so it does not count.
            auto before = trim(line.substr(0, words[i].offset));
            // A capitalised previous word marks a title-cased run such as "Senior Site
            // Supervisor", which does not count either. "at Harbour Bank" does count, because "at"
            // is in lower case.
            if (!before.empty() && !endsSentence(before) && before.back() != ':' &&
                !startsUpper(words[i - 1].text)) {
                return true;
            }
        }
    }
    return false;
}

// "Dispenser", "Groundsman", "Site Supervisor": a part whose last word
// names someone by what they do, as job titles the word list lacks do.
// Towns named like it ("Manchester", "Exeter") are left out.
bool namesDoer(std::string_view part) {
    // A part of more than four words, or one with a digit, is not treated as a job title.
    auto words = wordsOf(part);
    if (words.empty() || words.size() > 4 || hasDigit(part)) {
        return false;
    }
    // The key is made singular, so "Supervisors" is tested as "supervisor".
    auto last = std::string_view(words.back().key);
    // Listed job titles are accepted before any ending test, so short or town-like titles on the
    // list still count.
    if (lexicon::has(lexicon::WordClass::JobTitle, last)) {
        return true;
    }
    // Words under five characters ("Order", for instance, has five and passes) and endings shared
    // with town names are refused: "Manchester", "Exeter", "Oxford", "Andover", "Windsor".
    if (last.size() < 5 || last.ends_with("ster") || last.ends_with("eter") ||
        last.ends_with("ford") || last.ends_with("over") || last.ends_with("dsor")) {
        return false;
    }
    // Agent endings: "Dispenser", "Supervisor", "Pharmacist", "Technician", "Groundsman",
    // "Assistant". The first match returns true.
    for (std::string_view ending : {"er", "or", "ist", "ian", "man", "ant"}) {
        if (last.ends_with(ending)) {
            return true;
        }
    }
    return false;
}

}  // namespace letter_writer
