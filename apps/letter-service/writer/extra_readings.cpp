/*
 * Pulls extra details from a CV, the writer's comments and a job posting: link addresses and
 * "label: title" lines from the CV, stated figures and language levels from the comments, and word
 * keys and stems from the job description. readCvAddresses lowers each CV line once into Line
 * pairs, which linkIn searches for each kind of link, while ownAddressIn scans only the CV's head
 * on its own. readStatedFigures splits the comments into lines and sentences and hands each
 * sentence to figuresIn and readLevels, which both append to the same CommentsReading. stem and
 * contentStems give the word stems that readJobWords stores on the posting.
 */
#include "extra_readings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "comments_reader.h"
#include "cv_reader.h"
#include "job_reader.h"
#include "lexicon.h"
#include "text_scan.h"

namespace letter_writer {
namespace {

// The CV's own address for a portfolio, a GitHub profile and the like:
// "portfolio: sofiarossi.design" or "github.com/jo". Empty when it gives none.
struct Line {
    // The line as written; lower is its lower-case copy of the same length, so an offset found in
    // lower picks the same characters out of text.
    std::string_view text;
    std::string lower;
};

// Tries each line in order and each occurrence of kind in it, returning the first token of at
// least four characters with a dot and no '@'. For "Portfolio: sofiarossi.design", the word
// holding "portfolio" is "Portfolio:", which ends in a colon, so the next word "sofiarossi.design"
// is taken.
std::string linkIn(const std::vector<Line>& lines, std::string_view kind) {
    for (const auto& [line, lower] : lines) {
        for (std::size_t at = lower.find(kind); at != std::string::npos;
             at = lower.find(kind, at + 1)) {
            // The word holding the kind ("github.com/jo"), or the one after
            // "portfolio:".
            auto start = lower.rfind(' ', at);
            // No space before the match means the word starts at the line's first character.
            start = start == std::string::npos ? 0 : start + 1;
            auto end = lower.find(' ', at);
            auto token = line.substr(start, end == std::string::npos ? line.npos : end - start);
            // A word with no dot, or one ending in a colon, is a label, and the address is the
            // word after it; this needs a space after the label.
            if ((token.find('.') == std::string_view::npos || token.ends_with(":")) &&
                end != std::string::npos) {
                auto next = line.substr(end + 1);
                token = next.substr(0, next.find(' '));
            }
            while (!token.empty() && (token.back() == '.' || token.back() == ',' ||
                                      token.back() == ';' || token.back() == ')')) {
                token.remove_suffix(1);
            }
            // "GitHub (https://github.com/jo)" as Markdown links read.
            while (!token.empty() &&
                   (token.front() == '(' || token.front() == '[' || token.front() == '<')) {
                token.remove_prefix(1);
            }
            // Rules out bare labels such as "site", words with no dot, and mail addresses.
            if (token.size() >= 4 && token.find('.') != std::string_view::npos &&
                token.find('@') == std::string_view::npos) {
                return std::string(token);
            }
        }
    }
    return {};
}

// A web address of the CV's own at its head ("lucasmoreau.dev"), for a
// website asked for that the CV does not label: not a mail address, nor a
// profile on a site of others.
std::string ownAddressIn(std::string_view cv) {
    auto lines = linesOf(cv);
    // Only the first six lines are searched, where a CV's contact details sit.
    lines.resize(std::min<std::size_t>(lines.size(), 6));
    for (auto line : lines) {
        for (std::size_t start = 0; start < line.size();) {
            // Clamping end to the line's size lets start pass the end after the last token, which
            // ends the loop.
            auto end = std::min(line.find_first_of(" \t|,;", start), line.size());
            auto token = line.substr(start, end - start);
            start = end + 1;
            while (!token.empty() && (token.back() == '.' || token.back() == ')')) {
                token.remove_suffix(1);
            }
            // In lower case, of the characters of an address: not "Node.js",
            // a mail address or a name.
            if (token.empty() || !std::all_of(token.begin(), token.end(), [](char c) {
                    return isLowerAscii(c) || isDigit(c) ||
                           std::string_view(".-/_:").find(c) != std::string_view::npos;
                })) {
                continue;
            }
            auto bare = token;
            for (std::string_view scheme : {"https://", "http://", "www."}) {
                if (bare.starts_with(scheme)) {
                    bare.remove_prefix(scheme.size());
                }
            }
            const auto host = bare.substr(0, bare.find('/'));
            const auto dot = host.rfind('.');
            // Without a dot, or with one only at the host's start, there is no suffix to check.
            if (dot == std::string_view::npos || dot == 0) {
                continue;
            }
            // A site's suffix, not a file's ("cv.pdf").
            const auto suffix = host.substr(dot + 1);
            bool address =
                suffix.size() >= 2 && std::all_of(suffix.begin(), suffix.end(), isLowerAscii);
            // Suffixes of files and of code names are not a site's, so "cv.pdf" and "app.py" are
            // skipped.
            for (std::string_view other : {"js", "ts", "py", "md", "pdf", "txt", "docx"}) {
                address = address && suffix != other;
            }
            // Profiles on others' sites are left to linkIn, which files them under their kind.
            for (std::string_view other : {"github.", "gitlab.", "linkedin.", "behance.",
                                           "dribbble.", "twitter.", "x.com"}) {
                address = address && !bare.starts_with(other);
            }
            if (address) {
                return std::string(token);
            }
        }
    }
    return {};
}

}  // namespace

// Pairs each word but the last that reads as a whole number with the key of the word after it.
// Commas are dropped and "one" to "twenty" are turned to digits, so "1,200 patients" gives
// ("1200", "patients") and "twelve nurses" gives ("12", "nurses").
std::vector<StatedFigure> figuresIn(std::string_view text) {
    std::vector<StatedFigure> out;
    auto words = wordsOf(text);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        auto number = std::string(words[i].text);
        std::erase(number, ',');
        static const std::array<std::string_view, 20> kNumbers = {
            "one",     "two",     "three",     "four",     "five",     "six",      "seven",
            "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen", "fourteen",
            "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
        for (std::size_t n = 0; n < kNumbers.size(); ++n) {
            // A spelled number is replaced by its index plus one: "twenty" at index 19 becomes
            // "20".
            if (lowerAscii(number) == kNumbers[n]) {
                number = std::to_string(n + 1);
            }
        }
        if (number.empty() || !std::all_of(number.begin(), number.end(), isDigit)) {
            continue;
        }
        // "1:1 pupil" is a ratio and "Year 5 pupil" a name, not counts.
        static const std::set<std::string, std::less<>> kLabels = {
            "year", "level", "grade", "stage", "band", "class", "key", "room", "ward"};
        // A number straight after ':' or '/' ("1:1", "24/7"), or after a label such as "Year" or
        // "ward", is skipped.
        if ((words[i].offset > 0 &&
             (text[words[i].offset - 1] == ':' || text[words[i].offset - 1] == '/')) ||
            (i > 0 && kLabels.contains(words[i - 1].key))) {
            continue;
        }
        // The word right after it: "6 years", "12 nurses" ("5 a year" is a rate).
        auto gap = text.substr(words[i].end, words[i + 1].offset - words[i].end);
        // "Keep it to one page": a measure of the letter, not of the applicant.
        static const std::set<std::string, std::less<>> kLetterUnits = {
            "page", "word", "paragraph", "line", "sentence", "minute"};
        if (kLetterUnits.contains(words[i + 1].key)) {
            continue;
        }
        // Only spaces, '+' or an apostrophe may stand between the two words, so "6+ years" counts
        // while "6, years" does not.
        if (gap.find_first_not_of(" +'") == std::string_view::npos) {
            out.push_back({number, words[i + 1].key});
        }
    }
    return out;
}

namespace {

// Levels are kept only when the sentence names exactly one language, so "French at B2 and some
// German" gives nothing. A level must be in the lexicon and either hold a digit or be one of the
// listed words.
void readLevels(std::string_view sentence, CommentsReading& reading) {
    auto words = wordsOf(sentence);
    std::vector<std::string> levels;
    std::vector<std::string> languages;
    for (const auto& w : words) {
        auto key = lowerAscii(w.text);
        if (isLanguageName(key)) {
            languages.push_back(key);
        } else if (lexicon::has(lexicon::WordClass::LanguageLevel, key) &&
                   (hasDigit(key) || key == "fluent" || key == "native" ||
                    key.find("intermediate") != std::string::npos || key == "advanced" ||
                    key == "basic" || key == "conversational")) {
            levels.push_back(key);
        }
    }
    if (languages.size() == 1 && !levels.empty()) {
        reading.statedLevels.push_back({languages.front(), std::move(levels)});
    }
}

}  // namespace

// Removes "ship" from words of eight letters or more, then the first matching suffix in list
// order, only when at least four letters stay: "nursing" becomes "nurs", "teaches" becomes
// "teach", "internship" becomes "intern".
std::string stem(std::string_view key) {
    std::string s(key);
    if (s.size() >= 8 && s.ends_with("ship")) {  // "internship" -> "intern"
        return stem(s.substr(0, s.size() - 4));
    }
    for (std::string_view suffix : {"ing", "ed", "ion", "es", "er", "s", "ly"}) {
        if (s.size() >= suffix.size() + 4 && s.ends_with(suffix)) {
            s.resize(s.size() - suffix.size());
            break;
        }
    }
    return s;
}

// Stems only words longer than two letters that are not common words; duplicates merge in the set.
std::set<std::string> contentStems(std::string_view text) {
    std::set<std::string> stems;
    for (const auto& w : wordsOf(text)) {
        if (!isCommonWord(w.key) && w.key.size() > 2) {
            stems.insert(stem(w.key));
        }
    }
    return stems;
}

// Appends to profile.links and profile.labelled without clearing them, and overwrites
// profile.ownAddress.
void readCvAddresses(std::string_view cv, CvProfile& profile) {
    // Lower case once, for every kind.
    std::vector<Line> lines;
    for (auto line : linesOf(cv)) {
        lines.push_back({line, lowerAscii(line)});
    }
    // One entry at most per kind, in this order; a "website:" line also matches "site", so the
    // same address can be listed under both kinds.
    for (std::string_view kind : {"portfolio", "github", "gitlab", "linkedin", "website", "site",
                                  "blog", "behance", "dribbble"}) {
        if (auto link = linkIn(lines, kind); !link.empty()) {
            profile.links.emplace_back(kind, std::move(link));
        }
    }
    profile.ownAddress = ownAddressIn(cv);
    // "Dissertation: Rail and the growth of Victorian Leeds".
    for (const auto& [text, lower] : lines) {
        // A cheap check before trimming and stripping the bullet; the check is repeated afterwards
        // on the stripped line.
        if (text.find(": ") == std::string_view::npos) {
            continue;
        }
        auto line = stripBullet(trim(text));
        auto colon = line.find(": ");
        if (colon == std::string_view::npos || colon == 0) {
            continue;
        }
        auto title = trim(line.substr(colon + 2));
        while (!title.empty() && title.back() == '.') {
            title.remove_suffix(1);
        }
        // The label may have at most three words and the title at least two, so "Dissertation:
        // Rail and the growth of Victorian Leeds" gives ("dissertation", "Rail and the growth of
        // Victorian Leeds").
        if (wordCount(line.substr(0, colon)) <= 3 && wordCount(title) >= 2) {
            profile.labelled.emplace_back(lowerAscii(line.substr(0, colon)), std::string(title));
        }
    }
}

// From every sentence of the comments, notes to the writer included: "It's
// actually 7 years now, the CV is out of date."
void readStatedFigures(std::string_view comments, CommentsReading& reading) {
    // Figures and levels are appended in the order the sentences appear; earlier entries in
    // reading are kept.
    for (auto line : linesOf(comments)) {
        for (auto sentence : sentencesOf(line)) {
            for (auto& figure : figuresIn(sentence)) {
                reading.statedFigures.push_back(std::move(figure));
            }
            readLevels(sentence, reading);
        }
    }
}

// wordKeys holds the lower-cased text of every word, common words included, while stems holds only
// the content stems.
void readJobWords(std::string_view jobDescription, JobPosting& job) {
    for (const auto& w : wordsOf(jobDescription)) {
        job.wordKeys.insert(lowerAscii(w.text));
    }
    job.stems = contentStems(jobDescription);
}

}  // namespace letter_writer
