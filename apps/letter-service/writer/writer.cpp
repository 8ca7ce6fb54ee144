#include "writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include "comments_reader.h"
#include "cv_reader.h"
#include "job_reader.h"
#include "lexicon.h"
#include "normalise.h"
#include "phrase_match.h"
#include "text_scan.h"

namespace letter_writer {
namespace {

// A sentence of the letter and how readily it goes when the letter is too
// long: 0 never, 1 last, 3 first.
struct Sentence {
    std::string text;
    int priority = 0;
};

using Paragraph = std::vector<Sentence>;

// Picks one of the phrasings from the inputs' hash.
class Chooser {
  public:
    explicit Chooser(std::size_t seed) : seed_(seed) {}
    std::size_t pick(std::size_t count, std::size_t salt) const {
        return stableHash(std::to_string(salt), seed_) % count;
    }

  private:
    std::size_t seed_;
};

// The parts of a list line, parted by commas, middle dots or bars.
std::vector<std::string_view> commaParts(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        std::size_t skip = 0;
        if (i == line.size()) {
            skip = 1;
        } else if (line.compare(i, 2, ", ") == 0 || line.compare(i, 2, "; ") == 0 ||
                   line.compare(i, 3, " | ") == 0) {
            skip = line[i] == ' ' ? 3 : 2;
        } else if (line.compare(i, 4, " \xC2\xB7 ") == 0) {
            skip = 4;
        }
        if (skip > 0) {
            parts.push_back(trim(line.substr(start, i - start)));
            start = i + skip;
            i = start - 1;
        }
    }
    return parts;
}

bool isYear(std::string_view word) {
    return word.size() == 4 && std::all_of(word.begin(), word.end(), isDigit) &&
           (word.starts_with("19") || word.starts_with("20"));
}

// "Independent Prescriber, 2023" -> "Independent Prescriber (2023)"; "BSc
// Nursing, University of Leeds, 2015" -> "BSc Nursing (2015)": the part that
// names the qualification, and its year.
std::string qualificationName(std::string_view line) {
    // "2017–2021  PhD Organic Chemistry, ...": the years go after the name.
    auto words = wordsOf(line);
    std::size_t from = 0;
    for (const auto& w : words) {
        const bool dated = isYear(w.text.substr(0, std::min<std::size_t>(4, w.text.size())));
        if (!dated && w.key != "present" && w.key != "now") {
            break;
        }
        from = w.end;
    }
    if (from > 0 && from < line.size()) {
        line = trim(line.substr(from));
        while (!line.empty() &&
               (line.front() == '-' || line.front() == ':' || line.front() == '|')) {
            line = trim(line.substr(1));
        }
    }
    auto parts = commaParts(line);
    std::string name(parts.front());
    std::string_view year;
    for (auto part : parts) {
        auto bare = part;
        if (bare.size() == 6 && bare.front() == '(' && bare.back() == ')') {
            bare = bare.substr(1, 4);
        }
        if (bare.size() == 4 && std::all_of(bare.begin(), bare.end(), isDigit)) {
            year = bare;
        }
    }
    if (!year.empty() && name.find(year) == std::string::npos) {
        name += " (" + std::string(year) + ")";
    }
    return name;
}

// "Paediatric First Aid (2024)" -> "Paediatric First Aid".
std::string_view withoutYear(std::string_view name) {
    if (name.size() > 6 && name.ends_with(")") && name[name.size() - 6] == '(' &&
        isYear(name.substr(name.size() - 5, 4))) {
        return trim(name.substr(0, name.size() - 6));
    }
    return name;
}

// The qualifications one CV line names: "Certificates: Manual Handling, HACCP
// Level 1" is two, "Level 3 Early Years Educator (CACHE), Paediatric First Aid
// (2024)" two, but "BSc Chemistry, University of Leeds, 2019" one with its
// place and year.
std::vector<std::string> qualificationItems(std::string_view line, bool* headedOut = nullptr) {
    static const std::set<std::string, std::less<>> kListHeadings = {"certificates",
                                                                     "certifications",
                                                                     "certification",
                                                                     "training",
                                                                     "qualifications",
                                                                     "licences",
                                                                     "licenses",
                                                                     "tickets",
                                                                     "courses",
                                                                     "accreditations",
                                                                     "certificates and training",
                                                                     "training and certificates"};
    // Under its own heading every part is a name: "First Aid at Work".
    bool headed = false;
    if (auto colon = line.find(": "); colon != std::string_view::npos) {
        if (!kListHeadings.contains(lowerAscii(trim(line.substr(0, colon))))) {
            return {};
        }
        line = trim(line.substr(colon + 2));
        headed = true;
    }
    if (headedOut != nullptr) {
        *headedOut = headed;
    }
    while (!line.empty() && line.back() == '.') {
        line.remove_suffix(1);
    }
    auto parts = commaParts(line);
    bool list = parts.size() > 1;
    for (auto part : parts) {
        auto words = wordsOf(part);
        // Page furniture a PDF left on the line: "Page 2 of 2".
        if (words.size() == 4 && words[0].key == "page" && words[2].key == "of") {
            return {};
        }
        // Each item a name of its own: not "Pennsylvania (active)" after a
        // licence, nor "passed March 2025".
        std::size_t named = 0;
        const auto bracket = part.find('(');
        for (const auto& w : words) {
            if (w.offset < bracket && !isYear(w.text)) {
                ++named;
            }
            // A part that names where, not what: "University of Leeds".
            static const std::set<std::string, std::less<>> kPlaces = {
                "college",     "school",      "institute", "academy",
                "politecnico", "polytechnic", "hochschule"};
            list = list && !kPlaces.contains(w.key) && !w.key.starts_with("univers");
        }
        // "SMSTS" alone names a ticket.
        const bool acronym = named == 1 && words[0].text.size() >= 3 && allCapitals(words[0].text);
        list = list && (named >= 2 || acronym) && words.size() <= 8 && !words.empty() &&
               (startsUpper(words[0].text) || isDigit(words[0].text.front())) &&
               (headed || part.find(" at ") == std::string_view::npos);
    }
    if (!list) {
        return {qualificationName(line)};
    }
    std::vector<std::string> items;
    items.reserve(parts.size());
    for (auto part : parts) {
        items.emplace_back(part);
    }
    return items;
}

// "at the University of Nottingham", "at Harbour Bank".
std::string withArticle(std::string_view organisation) {
    for (std::string_view institution :
         {"University of ", "Department of ", "Institute of ", "Ministry of "}) {
        if (organisation.starts_with(institution)) {
            return "the " + std::string(organisation);
        }
    }
    return std::string(organisation);
}

// The CV's own address for a portfolio, a GitHub profile and the like:
// "portfolio: sofiarossi.design" or "github.com/jo". Empty when it gives none.
std::string linkIn(std::string_view cv, std::string_view kind) {
    for (auto line : linesOf(cv)) {
        auto lower = lowerAscii(line);
        for (std::size_t at = lower.find(kind); at != std::string::npos;
             at = lower.find(kind, at + 1)) {
            // The word holding the kind ("github.com/jo"), or the one after
            // "portfolio:".
            auto start = lower.rfind(' ', at);
            start = start == std::string::npos ? 0 : start + 1;
            auto end = lower.find(' ', at);
            auto token = line.substr(start, end == std::string::npos ? line.npos : end - start);
            if ((token.find('.') == std::string_view::npos || token.ends_with(":")) &&
                end != std::string::npos) {
                auto next = line.substr(end + 1);
                token = next.substr(0, next.find(' '));
            }
            while (!token.empty() && (token.back() == '.' || token.back() == ',' ||
                                      token.back() == ';' || token.back() == ')')) {
                token.remove_suffix(1);
            }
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
    lines.resize(std::min<std::size_t>(lines.size(), 6));
    for (auto line : lines) {
        for (std::size_t start = 0; start < line.size();) {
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
            if (dot == std::string_view::npos || dot == 0) {
                continue;
            }
            // A site's suffix, not a file's ("cv.pdf").
            const auto suffix = host.substr(dot + 1);
            bool address =
                suffix.size() >= 2 && std::all_of(suffix.begin(), suffix.end(), isLowerAscii);
            for (std::string_view other : {"js", "ts", "py", "md", "pdf", "txt", "docx"}) {
                address = address && suffix != other;
            }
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

// "my dissertation" with the CV's "Dissertation: Rail and the growth of
// Victorian Leeds" -> ", "Rail and the growth of Victorian Leeds"".
std::string titleIn(std::string_view cv, std::string_view topic) {
    auto what = lowerAscii(topic);
    if (what.starts_with("my ")) {
        what.erase(0, 3);
    }
    if (what.empty() || wordCount(what) > 3) {
        return {};
    }
    for (auto line : linesOf(cv)) {
        line = stripBullet(trim(line));
        if (lowerAscii(line).starts_with(what + ": ")) {
            auto title = trim(line.substr(what.size() + 2));
            while (!title.empty() && title.back() == '.') {
                title.remove_suffix(1);
            }
            if (wordCount(title) >= 2) {
                return ", \"" + std::string(title) + "\"";
            }
        }
    }
    return {};
}

struct SpokenLanguage {
    std::string language;  // "German"
    std::string level;     // "B1", "conversational", as the CV writes it; may be empty
};

// "German (B1), French – conversational" -> German with B1, French with
// conversational.
std::vector<SpokenLanguage> languagesOf(const CvProfile& cv) {
    std::vector<SpokenLanguage> out;
    for (const auto& line : cv.languages) {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == ',' || line[i] == ';' || line[i] == '|' ||
                line.compare(i, 2, "\xC2\xB7") == 0 || line.compare(i, 3, " / ") == 0) {
                parts.push_back(trim(std::string_view(line).substr(start, i - start)));
                start = i + 1;
            }
        }
        for (auto part : parts) {
            auto words = wordsOf(part);
            auto named = std::find_if(words.begin(), words.end(),
                                      [](const Word& w) { return isLanguageName(w.key); });
            if (named == words.end() || std::any_of(named + 1, words.end(), [](const Word& w) {
                    return isLanguageName(w.key);
                })) {
                // None, or a list without levels ("English and Polish").
                for (const auto& w : words) {
                    if (isLanguageName(w.key)) {
                        out.push_back({upperFirst(std::string(w.text)), {}});
                    }
                }
                continue;
            }
            std::string level;
            for (const auto& w : words) {
                if (&w != &*named && !isFunctionWord(w.key)) {
                    // "Native" -> "native"; "B1" stays.
                    level += (level.empty() ? "" : " ") +
                             (hasDigit(w.text) ? std::string(w.text) : lowerText(w.text));
                }
            }
            // Only words that say a level: "German (B1)", "Polish – native".
            bool isLevel = !level.empty() && wordCount(level) <= 3;
            for (const auto& w : wordsOf(level)) {
                isLevel = isLevel &&
                          (lexicon::has(lexicon::WordClass::LanguageLevel, lowerAscii(w.text)) ||
                           w.key == "speaker" || w.key == "level" || w.key == "language" ||
                           w.key == "tongue" || w.key == "proficiency" || w.key == "written" ||
                           w.key == "knowledge" || w.key == "understanding" || w.key == "limited" ||
                           w.key == "learning" || w.key == "spoken");
            }
            out.push_back({upperFirst(std::string(named->text)), isLevel ? level : std::string()});
        }
    }
    return out;
}

bool isSurnameParticle(std::string_view lower) {
    for (std::string_view p :
         {"\xC3\xB3", "o",  "n\xC3\xAD", "ni", "mac", "mc",  "van", "von", "de", "da",
          "di",       "du", "le",        "la", "der", "den", "ter", "bin", "al", "ua"}) {
        if (lower == p) {
            return true;
        }
    }
    return false;
}

// "Go", "PostgreSQL", "SQL": a name, which takes no article.
bool isTermLike(std::string_view word) {
    return !word.empty() && (isUpperAscii(word[0]) || hasDigit(word));
}

// "Ms. Aoife Byrne" is greeted as "Ms. Byrne", "Mrs Jane Mary Doe" as "Mrs
// Doe"; a name without a title is greeted whole.
std::string greetingName(std::string_view addressee) {
    auto words = wordsOf(addressee);
    // "Dr Euan Baird MRCVS": letters after the name are not greeted.
    while (words.size() > 2 && words.back().text.size() > 1 && allCapitals(words.back().text)) {
        addressee = trim(addressee.substr(0, words.back().offset));
        words.pop_back();
    }
    if (words.size() < 3 ||
        !lexicon::has(lexicon::WordClass::Honorific, lowerAscii(words[0].text))) {
        return std::string(addressee);
    }
    bool dotted = addressee.size() > words[0].end && addressee[words[0].end] == '.';
    // "Mr Seán Ó Súilleabháin" is "Mr Ó Súilleabháin"; "Dr Anna van Dijk", "Dr van Dijk".
    auto surname = words.size() - 1;
    while (surname > 2 && isSurnameParticle(lowerText(words[surname - 1].text))) {
        --surname;
    }
    return std::string(addressee.substr(0, words[0].end)) + (dotted ? ". " : " ") +
           std::string(addressee.substr(words[surname].offset));
}

// Facts said for their practical side: when to start, where, hours, pay.
bool isPractical(std::string_view fact) {
    auto lower = lowerAscii(fact);
    for (std::string_view practical :
         {"start",     "notice",  "relocat",   "remote",    "hybrid",    "salary",    "pay",
          "hours",     "visa",    "part-time", "part time", "full-time", "full time", "commut",
          "interview", "holiday", "leave",     "week",      "month",     "licence",   "license",
          "available", "sponsor", "permit",    "equity"}) {
        if (lower.find(practical) != std::string::npos) {
            return true;
        }
    }
    const auto words = wordsOf(lower);
    return std::any_of(words.begin(), words.end(),
                       [](const Word& w) { return w.key == "car" || w.key == "cars"; });
}

// "Google UX Design Certificate": work done for a course, not at an employer.
bool isCourse(std::string_view name) {
    auto lower = lowerAscii(name);
    for (std::string_view kind :
         {"certificate", "course", "bootcamp", "programme", "program", "diploma"}) {
        if (lower.find(kind) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A wish ("I want to move into primary care") rather than a practical fact.
bool isWish(std::string_view fact) {
    auto lower = lowerAscii(fact);
    for (std::string_view opening :
         {"i want ", "i would like ", "i'd like ", "i hope ", "i am keen ", "i'm keen ",
          "i am looking to ", "i'm looking to ", "i would love ", "i'd love "}) {
        if (lower.starts_with(opening)) {
            return true;
        }
    }
    return false;
}

// A wish about the work itself, which says why this job: it belongs with
// who the candidate is. Wishes about start dates, places, hours or pay stay
// with the practical facts.
bool isCareerWish(std::string_view fact) {
    return isWish(fact) && !isPractical(fact);
}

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

std::set<std::string> contentStems(std::string_view text) {
    std::set<std::string> stems;
    for (const auto& w : wordsOf(text)) {
        if (!isCommonWord(w.key) && w.key.size() > 2) {
            stems.insert(stem(w.key));
        }
    }
    return stems;
}

std::size_t overlap(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::size_t n = 0;
    for (const auto& s : a) {
        n += b.contains(s) ? 1 : 0;
    }
    return n;
}

// Written with a capital in running text ("in Go and Python"), not only in
// a title-cased line ("Senior Backend Engineer").
bool capitalisedElsewhere(std::string_view body, std::string_view word) {
    for (auto line : linesOf(body)) {
        auto words = wordsOf(line);
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i].text != word) {
                continue;
            }
            auto before = trim(line.substr(0, words[i].offset));
            if (!before.empty() && !endsSentence(before) && before.back() != ':' &&
                !startsUpper(words[i - 1].text)) {
                return true;
            }
        }
    }
    return false;
}

// Whether a capitalised word of a CV is a name, kept as written, rather than
// a word capitalised for its place.
bool keepsCapital(std::string_view word, std::string_view body) {
    // A word the text also writes in lower case is no name; one that opens
    // with initials ("HCPC-registered") is.
    const bool initials = word.size() > 1 && isUpperAscii(word[0]) && isUpperAscii(word[1]);
    if (containsWord(body, lowerText(word)) && !allCapitals(word) && !initials) {
        return false;
    }
    return allCapitals(word) || std::any_of(word.begin() + 1, word.end(), isUpperAscii) ||
           capitalisedElsewhere(body, word);
}

// The first word in lower case unless it is a name or an acronym.
std::string lowerLeadingWord(std::string_view text, std::string_view body) {
    auto words = wordsOf(text);
    if (words.empty() || keepsCapital(words.front().text, body)) {
        return std::string(text);
    }
    return lowerFirst(text);
}

// The capitalised words of a job's title in lower case where they are no
// names: "Data Analyst" -> "data analyst", "IT Support Technician" -> "IT
// support technician". With `leadingOnly`, only the run of them that opens
// the text ("Data Analyst with 4 years ...").
std::string lowerTitleWords(std::string_view text, std::string_view body, bool leadingOnly) {
    std::string out(text);
    const auto words = wordsOf(text);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& w = words[i];
        if (w.text.empty() || !isUpperAscii(w.text.front())) {
            if (leadingOnly) {
                break;
            }
            continue;
        }
        // "Level 3", "Year 5": a grade's name keeps its capital.
        const bool graded = i + 1 < words.size() && isDigit(words[i + 1].text.front()) &&
                            text.substr(w.end, words[i + 1].offset - w.end) == " ";
        if (!graded && !keepsCapital(w.text, body)) {
            out[w.offset] =
                static_cast<char>(std::tolower(static_cast<unsigned char>(out[w.offset])));
        }
    }
    return out;
}

// A graduate's CV says who they are through its first degree: "BSc
// Economics, University of Nottingham (2021-2024), First Class Honours" ->
// "I hold a BSc in Economics (First Class Honours) from the University of
// Nottingham."
std::string introFromDegree(const CvProfile& cv) {
    static constexpr std::array<std::string_view, 16> kDegrees = {
        "BSc",  "BA",  "BEng",  "BEd",  "LLB", "BBA", "MSc",    "MA",
        "MEng", "MBA", "MPhil", "MRes", "LLM", "PhD", "MPharm", "MMath"};
    for (const auto& line : cv.qualifications) {
        auto words = wordsOf(line);
        if (words.empty() || line.find(": ") != std::string::npos) {
            continue;
        }
        auto first = std::string(words[0].text);
        if (std::find(kDegrees.begin(), kDegrees.end(), first) == kDegrees.end()) {
            continue;
        }
        std::vector<std::string_view> parts;
        for (auto part : commaParts(line)) {
            if (auto open = part.find(" ("); open != std::string_view::npos && hasDigit(part)) {
                part = trim(part.substr(0, open));  // "(2021-2024)"
            }
            if (!part.empty() && !hasDigit(part)) {
                parts.push_back(part);
            }
        }
        // The degree's own part: "MSc 2024, ..." leaves nothing to name.
        if (parts.empty() || !parts[0].starts_with(first)) {
            return {};
        }
        std::string degree(parts[0]);
        // "BSc Economics" -> "BSc in Economics"; "BA (Hons) English" too.
        auto subjectAt = first.size();
        if (std::string_view(degree).substr(subjectAt).starts_with(" (Hons) ")) {
            subjectAt += 7;
        }
        if (subjectAt < degree.size() &&
            !lowerAscii(degree.substr(subjectAt)).starts_with(" in ") &&
            !lowerAscii(degree.substr(subjectAt)).starts_with(" of ")) {
            degree.insert(subjectAt, " in");
        }
        std::string from;
        std::string honours;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            auto lower = lowerAscii(parts[i]);
            if (from.empty() && (lower.find("university") != std::string::npos ||
                                 lower.find("college") != std::string::npos ||
                                 lower.find("school") != std::string::npos ||
                                 lower.find("institute") != std::string::npos)) {
                from = " from " + withArticle(parts[i]);
            } else if (honours.empty() && (lower.find("honours") != std::string::npos ||
                                           lower.find("distinction") != std::string::npos ||
                                           lower.find("merit") != std::string::npos)) {
                honours = " (" + std::string(parts[i]) + ")";
            }
        }
        auto lowerLine = lowerAscii(line);
        bool ongoing = lowerLine.find("expected") != std::string::npos ||
                       lowerLine.find("present") != std::string::npos ||
                       lowerLine.find("ongoing") != std::string::npos;
        // Letters said by name: "an MSc", "a BSc".
        auto article = first.front() == 'M' || first.front() == 'L' ? "an " : "a ";
        if (ongoing) {
            return "I am completing " + std::string(article) + degree +
                   (from.empty() ? "" : " at" + from.substr(5)) + ".";
        }
        return "I hold " + std::string(article) + degree + honours + from + ".";
    }
    return {};
}

// "Backend engineer with 7 years ..." -> "I am a backend engineer with 7 years ...".
// Names a job among its first words: "Kind, patient care assistant with ...".
bool namesJob(std::string_view text, std::size_t within) {
    auto words = wordsOf(text);
    for (std::size_t i = 0; i < words.size() && i < within; ++i) {
        if (isTitleWord(words[i].key)) {
            return true;
        }
    }
    return false;
}

std::string introFromSummary(const CvProfile& cv) {
    auto summary = expandContractions(cv.summary);
    // "Profile: Chemistry teacher, 6 years ...": the label is the CV's.
    if (auto colon = summary.find(": ");
        colon != std::string::npos && wordCount(std::string_view(summary).substr(0, colon)) <= 2) {
        summary = upperFirst(std::string_view(summary).substr(colon + 2));
    }
    auto words = wordsOf(summary);
    // "2022-now Nursery Practitioner, Little Acorns ...": a position line, not
    // who the candidate is.
    const bool sayable = !words.empty() && !hasDigit(words[0].text) && words[0].offset == 0 &&
                         summary.find(" | ") == std::string::npos &&
                         summary.find(" \xC2\xB7 ") == std::string::npos &&
                         summary.find(": ") == std::string::npos &&
                         (lowerAscii(words[0].text) == "i" || namesJob(summary, 8));
    if (sayable && words.size() >= 4 && words.size() <= 40) {
        auto first = lowerAscii(words[0].text);
        if (first == "i") {
            return asSentence(summary);
        }
        static const std::set<std::string, std::less<>> adjectives = {
            "chartered",      "experienced",    "qualified", "certified",   "registered",
            "licensed",       "dedicated",      "motivated", "talented",    "seasoned",
            "accomplished",   "skilled",        "trained",   "accredited",  "detail-oriented",
            "results-driven", "self-motivated", "bilingual", "enthusiastic"};
        // "HCPC-registered paramedic ...": the adjective ends the compound.
        const auto head = std::string_view(first).substr(first.rfind('-') + 1);
        bool verb = isActionVerb(first) && !adjectives.contains(head);
        if (!verb && first != "my" && first != "a" && first != "an" && first != "the") {
            auto phrase = lowerTitleWords(summary, cv.body, true);
            // "Fluent in ..." needs no article; "Electrician with ..." does.
            bool complement = words.size() > 1 && isFunctionWord(words[1].key) &&
                              words[1].key != "and" && words[1].key != "with" &&
                              !isTitleWord(words[0].key);
            return asSentence("I am " +
                              (complement ? std::string() : std::string(articleFor(phrase)) + " ") +
                              phrase);
        }
    }
    if (!cv.headline.empty() && namesJob(cv.headline, 6) && !hasDigit(cv.headline)) {
        const auto headline = lowerTitleWords(cv.headline, cv.body, false);
        std::string text = "I am " + std::string(articleFor(headline)) + " " + headline;
        if (cv.years) {
            text += " with " + std::to_string(*cv.years) + (*cv.years == 1 ? " year" : " years") +
                    " of experience";
        }
        return asSentence(text);
    }
    if (cv.years) {
        return "I bring " + std::to_string(*cv.years) + (*cv.years == 1 ? " year" : " years") +
               " of professional experience.";
    }
    return introFromDegree(cv);
}

// An achievement line as a first-person sentence: "Led the move ..." ->
// "led the move ...", ready to follow "I ".
std::string predicateOf(const Achievement& a) {
    auto words = wordsOf(a.text);
    if (words.empty()) {
        return a.text;
    }
    auto first = lowerAscii(words[0].text);
    std::string rest(std::string_view(a.text).substr(words[0].end));
    if (a.verbless) {
        auto text = first + rest;
        while (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
        return text;
    }
    if (first == "responsible") {
        return "was responsible" + rest;
    }
    // "Our team hit ..." -> "was part of a team that hit ...".
    if ((first == "our" || first == "my") && words.size() > 2 && words[1].key == "team") {
        auto text =
            "was part of a team that" + std::string(std::string_view(a.text).substr(words[1].end));
        while (!text.empty() && (text.back() == '.' || text.back() == ';' || text.back() == ',')) {
            text.pop_back();
        }
        return text;
    }
    // "Promoted to AE" happened to the candidate.
    static const std::set<std::string, std::less<>> passive = {
        "promoted",   "selected",   "chosen",      "awarded",   "nominated", "hired",
        "recruited",  "elected",    "named",       "appointed", "invited",   "asked",
        "recognised", "recognized", "shortlisted", "commended", "seconded"};
    // "Picked to pilot the chat queue", not "picked 300 orders".
    if (passive.contains(first) || (first == "picked" && rest.starts_with(" to "))) {
        return "was " + first + rest;
    }
    // "Manages a ward" -> "manage a ward".
    if (!isActionVerb(first)) {
        for (std::string_view s : {"es", "s"}) {
            if (first.ends_with(s) && isActionVerb(first.substr(0, first.size() - s.size()))) {
                first.resize(first.size() - s.size());
                break;
            }
        }
    }
    auto text = first + rest;
    while (!text.empty() && (text.back() == '.' || text.back() == ';' || text.back() == ',')) {
        text.pop_back();
    }
    // "Trained as the link nurse; cut incidents by 35%" -> "...link nurse and
    // cut incidents by 35%".
    if (auto semicolon = text.find("; "); semicolon != std::string::npos) {
        auto next = wordsOf(std::string_view(text).substr(semicolon + 2));
        if (!next.empty() && next[0].offset == 0 &&
            (isPastTense(next[0].key) || isActionVerb(next[0].key))) {
            text.replace(semicolon, 2, " and ");
        }
    }
    return text;
}

// A line of the job description spoken back to the employer:
// "Scale our PostgreSQL data layer" -> "You need someone to scale your
// PostgreSQL data layer". Empty when the line does not read well that way.
std::string askFrom(const JobLine& line, const Chooser& choose, std::size_t salt) {
    if (line.welcome && !saysWelcome(lowerAscii(line.text))) {
        return {};  // under a "Nice to have" heading
    }
    auto text = std::string(trim(line.text));
    while (!text.empty() && (text.back() == '.' || text.back() == ';')) {
        text.pop_back();
    }
    // "Advanced Excel; Power BI a plus": what is only welcome is not asked for.
    for (std::string_view sep : {"; ", ", "}) {
        if (auto at = text.rfind(sep); at != std::string::npos) {
            auto tail = lowerAscii(std::string_view(text).substr(at + sep.size()));
            for (std::string_view welcome :
                 {" a plus", " an advantage", " a bonus", " desirable", " nice to have"}) {
                if (tail.ends_with(welcome)) {
                    text.resize(at);
                    break;
                }
            }
        }
    }
    auto words = wordsOf(text);
    if (words.size() < 3 || words.size() > 28 || saysWelcome(lowerAscii(text)) ||
        lowerAscii(text).starts_with("you are ") || lowerAscii(text).starts_with("you're ") ||
        lowerAscii(text).starts_with("we are ") || lowerAscii(text).starts_with("we're ") ||
        // "The Directorate leads the government's work ...": a sentence about
        // the employer, with its own verb, asks for nothing.
        startsWithWord(lowerAscii(text), "the") || startsWithWord(lowerAscii(text), "this") ||
        startsWithWord(lowerAscii(text), "our") || startsWithWord(lowerAscii(text), "these")) {
        return {};
    }
    auto lower = lowerAscii(text);
    auto secondPerson = [](std::string_view s) {
        std::string out;
        std::size_t last = 0;
        for (const auto& w : wordsOf(s)) {
            out.append(s.substr(last, w.offset - last));
            auto l = lowerAscii(w.text);
            out += l == "our" ? "your" : (l == "we" || l == "us") ? "you" : std::string(w.text);
            last = w.end;
        }
        out.append(s.substr(last));
        return out;
    };
    // "You'll partner ...", and "As Senior HRBP you'll partner ..." or "In
    // this role, you will lead ...".
    for (std::string_view opener : {"you will ", "you'll ", "you would "}) {
        auto at = lower.find(opener);
        bool lead = at == 0 || (at != std::string::npos &&
                                (lower.starts_with("as ") || lower.starts_with("in ")) &&
                                wordCount(std::string_view(lower).substr(0, at)) <= 6);
        if (lead) {
            text = text.substr(at + opener.size());
            lower = lowerAscii(text);
            words = wordsOf(text);
        }
    }
    // "Setting up new starters": what the role involves, not someone "who can setting".
    const bool gerund =
        !words.empty() && lowerAscii(words[0].text).ends_with("ing") && words[0].text.size() > 5;
    if (gerund) {
        return asSentence("The role involves " + secondPerson(lowerLeadingWord(text, "")));
    }
    // A duty opens with a verb; "Strong Go and PostgreSQL" under "The role" is asked for.
    static const std::set<std::string, std::less<>> asksFor = {
        "strong",      "solid",         "good",       "excellent",
        "proven",      "deep",          "great",      "significant",
        "extensive",   "demonstrable",  "experience", "knowledge",
        "familiarity", "understanding", "ability",    "a",
        "an",          "the",           "at",         "minimum",
        "fluency",     "fluent",        "confident",  "working"};
    const bool opensWithAsk = !words.empty() && asksFor.contains(lowerAscii(words[0].text));
    bool duty = !opensWithAsk &&
                ((line.kind == JobLineKind::Duty) ||
                 (!words.empty() && isActionVerb(words[0].key) && !isPastTense(words[0].key)));
    if (!words.empty() && isPastTense(words[0].key)) {
        return {};
    }
    // Lines that carry their own verb ("Python is a plus") do not follow "You want".
    auto spaced = " " + lower + " ";
    for (std::string_view verb :
         {" is ", " are ", " will ", " should ", " must ", " would ", " can ", " we ", " you "}) {
        if (spaced.find(verb) != std::string::npos && !duty) {
            return {};
        }
    }
    auto body = secondPerson(lowerLeadingWord(text, ""));
    if (duty) {
        static constexpr std::array<std::string_view, 3> forms = {
            "You need someone to ", "The role calls for someone to ",
            "Your team needs someone who can "};
        return asSentence(std::string(forms[choose.pick(forms.size(), salt)]) + body);
    }
    // "strong grasp of WMS" is "a strong grasp of WMS".
    static const std::set<std::string, std::less<>> quality = {
        "strong", "solid", "good", "excellent", "proven", "deep", "great", "sound", "thorough"};
    if (words.size() > 2 && quality.contains(lowerAscii(words[0].text)) &&
        !words[1].text.ends_with("s") && !isTermLike(words[1].text)) {
        body = "a " + body;
    }
    static constexpr std::array<std::string_view, 3> forms = {
        "You are looking for ", "Your posting asks for ", "The role calls for "};
    return asSentence(std::string(forms[choose.pick(forms.size(), salt)]) + body);
}

std::size_t countWords(const std::vector<Paragraph>& paragraphs) {
    std::size_t n = 0;
    for (const auto& p : paragraphs) {
        for (const auto& s : p) {
            n += wordCount(s.text);
        }
    }
    return n;
}

// Drops the sentences of `priority` and above, latest first, while the
// letter is longer than `limit`.
void trimTo(std::vector<Paragraph>& paragraphs, std::size_t limit, int priority) {
    for (int level = 3; level >= priority; --level) {
        for (std::size_t p = paragraphs.size(); p-- > 0;) {
            auto& paragraph = paragraphs[p];
            for (std::size_t s = paragraph.size(); s-- > 0;) {
                if (countWords(paragraphs) <= limit) {
                    return;
                }
                if (paragraph[s].priority == level) {
                    paragraph.erase(paragraph.begin() + static_cast<std::ptrdiff_t>(s));
                }
            }
        }
    }
}

// "Co.." -> "Co.": a name's own stop ends the sentence; "..." stays.
std::string oneStop(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool doubled = text[i] == '.' && i > 0 && text[i - 1] == '.' &&
                       (i < 2 || text[i - 2] != '.') &&
                       (i + 1 >= text.size() || text[i + 1] != '.');
        if (!doubled) {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string render(const std::vector<Paragraph>& paragraphs) {
    std::string out;
    for (const auto& p : paragraphs) {
        std::string text;
        for (const auto& s : p) {
            if (s.text.empty()) {
                continue;
            }
            if (!text.empty()) {
                text += " ";
            }
            // "... at Bluebonnet Outdoor Co." ends with the name's own stop.
            if (s.text.ends_with("..") && !s.text.ends_with("...")) {
                text.append(s.text, 0, s.text.size() - 1);
                continue;
            }
            text += oneStop(s.text);
        }
        if (text.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += "\n\n";
        }
        out += text;
    }
    return out;
}

// The figures the applicant states in the comments ("I have 6 years in
// retail now"): where the CV gives another number of the same thing, the
// comments win and the CV's figure is not said.
class StatedFigures {
  public:
    // From every sentence of the comments, notes to the writer included: "It's
    // actually 7 years now, the CV is out of date."
    explicit StatedFigures(std::string_view comments) {
        for (auto line : linesOf(comments)) {
            for (auto sentence : sentencesOf(line)) {
                for (auto& figure : figuresIn(sentence)) {
                    figures_.push_back(std::move(figure));
                }
                readLevels(sentence);
            }
        }
    }

    // The years of experience the comments state, when they do.
    std::optional<int> years() const {
        for (const auto& f : figures_) {
            if (f.unit == "year" && f.number.size() <= 2) {
                return std::stoi(f.number);
            }
        }
        return std::nullopt;
    }

    bool contradicts(std::string_view text) const {
        // "basic German" where the comments say "my German is B2 now".
        for (const auto& [language, levels] : levels_) {
            if (!containsWord(lowerAscii(text), language)) {
                continue;
            }
            for (const auto& w : wordsOf(text)) {
                auto key = lowerAscii(w.text);
                if (lexicon::has(lexicon::WordClass::LanguageLevel, key) &&
                    std::find(levels.begin(), levels.end(), key) == levels.end()) {
                    return true;
                }
            }
        }
        if (figures_.empty()) {
            return false;
        }
        for (const auto& figure : figuresIn(text)) {
            for (const auto& own : figures_) {
                if (own.unit == figure.unit && own.number != figure.number) {
                    return true;
                }
            }
        }
        return false;
    }

  private:
    struct Figure {
        std::string number;
        std::string unit;  // the key of the word after it: "year", "people"
    };

    static std::vector<Figure> figuresIn(std::string_view text) {
        std::vector<Figure> out;
        auto words = wordsOf(text);
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            auto number = std::string(words[i].text);
            std::erase(number, ',');
            static const std::array<std::string_view, 20> kNumbers = {
                "one",     "two",     "three",     "four",     "five",     "six",      "seven",
                "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen", "fourteen",
                "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
            for (std::size_t n = 0; n < kNumbers.size(); ++n) {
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
            if ((words[i].offset > 0 &&
                 (text[words[i].offset - 1] == ':' || text[words[i].offset - 1] == '/')) ||
                (i > 0 && kLabels.contains(words[i - 1].key))) {
                continue;
            }
            // "6 years", "6+ years", "a team of 12 nurses": the next word that
            // is not a small one.
            // The word right after it: "6 years", "12 nurses" ("5 a year" is a rate).
            auto gap = text.substr(words[i].end, words[i + 1].offset - words[i].end);
            // "Keep it to one page": a measure of the letter, not of the applicant.
            static const std::set<std::string, std::less<>> kLetterUnits = {
                "page", "word", "paragraph", "line", "sentence", "minute"};
            if (kLetterUnits.contains(words[i + 1].key)) {
                continue;
            }
            if (gap.find_first_not_of(" +'") == std::string_view::npos) {
                out.push_back({number, words[i + 1].key});
            }
        }
        return out;
    }

    void readLevels(std::string_view sentence) {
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
            levels_.emplace_back(languages.front(), std::move(levels));
        }
    }

    std::vector<Figure> figures_;
    std::vector<std::pair<std::string, std::vector<std::string>>> levels_;
};

// What the plan weighs, in one place: which achievements become the letter's
// examples, in which order, and how long the letter runs.
namespace weights {
constexpr int kLeadWith = 1000;  // an achievement the comments ask to lead with
constexpr int kHighlight = 200;  // one they ask to bring in
constexpr int kMeasured = 30;    // any measured result at all
constexpr int kEachMeasure = 3;  // each number, percentage or sum, up to kCountedUpTo
constexpr int kEachLeadership = 2;
constexpr int kCountedUpTo = 3;
constexpr int kEachRequirementAnswered = 8;  // each phrase of the ad it shows
constexpr std::size_t kMostExamples = 6;
constexpr std::size_t kComfortableWords = 330;  // trimmed to this before the hard limit
}  // namespace weights

// "our" -> "your", "we" -> "you": the employer's words spoken back to them.
std::string toYou(std::string_view s) {
    std::string out;
    std::size_t last = 0;
    for (const auto& w : wordsOf(s)) {
        out.append(s.substr(last, w.offset - last));
        auto l = lowerAscii(w.text);
        out += l == "our" ? "your" : (l == "we" || l == "us") ? "you" : std::string(w.text);
        last = w.end;
    }
    out.append(s.substr(last));
    return out;
}

// Words that open a summary's fragment about the candidate: "Calm in an
// emergency", "Keen on teaching", "Bilingual English / Spanish".
bool isDescriptive(std::string_view lowerWord) {
    static const std::set<std::string, std::less<>> words = {
        "calm",      "keen",        "reliable", "patient",      "organised",   "organized",
        "confident", "comfortable", "happy",    "passionate",   "bilingual",   "fluent",
        "friendly",  "flexible",    "punctual", "hard-working", "hardworking", "enthusiastic",
        "motivated", "available",   "able",     "used",         "good",        "experienced",
        "skilled",   "proud",       "known",    "trusted",      "careful",     "meticulous"};
    return words.contains(lowerWord);
}

// Below this many words in the body, the letter says more of the CV.
constexpr std::size_t kFullBodyWords = 240;

struct Evidence {
    const Achievement* achievement = nullptr;
    std::vector<const SharedPhrase*> phrases;
    int score = 0;
    bool requested = false;
    // Of the achievement and of the role it was in: "the internship" asks
    // for what a Data Intern did.
    std::set<std::string> stems;
};

// How well each achievement (its stems) answers a topic the comments name
// ("lead with my wound care work"): by most of the topic's own words. Failing
// that, when no achievement uses some of them, by the words of the job's
// lines that do, which say what the topic means here ("complex wounds,
// including leg ulcers"): the one achievement sharing most, at least three.
// Otherwise by the topic's rarest word in the CV: "care" in every line of a
// nurse's CV says little, "wound" much.
std::vector<std::size_t> topicHits(std::string_view topic, const std::vector<Evidence>& evidence,
                                   const JobPosting& job) {
    std::vector<std::size_t> hits(evidence.size(), 0);
    const auto wanted = contentStems(topic);
    bool matched = false;
    for (std::size_t i = 0; i < evidence.size(); ++i) {
        const auto hit = overlap(wanted, evidence[i].stems);
        if (hit * 2 > wanted.size()) {
            hits[i] = hit;
            matched = true;
        }
    }
    if (matched || wanted.empty()) {
        return hits;
    }
    std::set<std::string> missing;
    std::string rarest;
    std::size_t fewest = evidence.size() + 1;
    for (const auto& w : wanted) {
        const auto n = static_cast<std::size_t>(
            std::count_if(evidence.begin(), evidence.end(),
                          [&](const Evidence& e) { return e.stems.contains(w); }));
        if (n == 0) {
            missing.insert(w);
        } else if (n < fewest) {
            fewest = n;
            rarest = w;
        }
    }
    if (missing.empty()) {
        for (std::size_t i = 0; i < evidence.size(); ++i) {
            hits[i] = evidence[i].stems.contains(rarest) ? 1 : 0;
        }
        return hits;
    }
    std::set<std::string> meaning;
    for (const auto& line : job.lines) {
        auto said = contentStems(line.text);
        if (overlap(missing, said) > 0) {
            meaning.insert(said.begin(), said.end());
        }
    }
    std::size_t best = 2;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < evidence.size(); ++i) {
        const auto hit = overlap(meaning, evidence[i].stems);
        if (hit > best) {
            best = hit;
            at = i;
        }
    }
    if (at) {
        hits[*at] = 1;
    }
    return hits;
}

}  // namespace

std::optional<std::string> missingInput(std::string_view cv, std::string_view jobDescription) {
    auto describe = [](std::string_view what, std::string_view text) -> std::string {
        auto words = wordCount(text);
        if (words == 0) {
            return std::string(what) + " is empty";
        }
        if (words < kFewestWords) {
            return std::string(what) + " has only " + std::to_string(words) +
                   (words == 1 ? " word" : " words");
        }
        return {};
    };
    auto cvProblem = describe("the CV", cv);
    auto jobProblem = describe("the job description", jobDescription);
    if (cvProblem.empty() && jobProblem.empty()) {
        return std::nullopt;
    }
    std::string problem = cvProblem.empty()    ? jobProblem
                          : jobProblem.empty() ? cvProblem
                                               : cvProblem + " and " + jobProblem;
    return upperFirst(problem) + ": a letter needs a CV and a job description of at least " +
           std::to_string(kFewestWords) + " words each.";
}

std::string writeLetter(std::string_view cvRaw, std::string_view jobRaw,
                        std::string_view commentsRaw, LetterLength length) {
    // Read from plain text of a bounded size: Markdown, bullets, a PDF's
    // breaks and page furniture are gone before any reader looks.
    const auto cvPlain = normaliseText(cvRaw, kMostCvBytes);
    const auto jobPlain = normaliseText(jobRaw, kMostJobBytes);
    const auto commentsPlain = normaliseText(commentsRaw, kMostCommentsBytes);
    const std::string_view cvText = cvPlain;
    const std::string_view jobText = jobPlain;
    const std::string_view commentsText = commentsPlain;
    // Texts taken from a PDF keep its line breaks; pasted ones may be Markdown.
    auto cv = readCv(cvPlain);
    auto job = readJob(jobPlain);
    auto comments = readComments(commentsText);
    applyComments(cv, comments);
    auto phrases = sharedPhrases(cv, job);
    Chooser choose(stableHash(commentsRaw, stableHash(jobRaw, stableHash(cvRaw))));

    auto mostWords = std::min(length.mostWords, comments.maxWords.value_or(length.mostWords));
    const StatedFigures stated(commentsText);
    // "I grew up near Harrogate" for a post in Harrogate: a tie to this job,
    // said with why the candidate wants it rather than among the practical
    // facts.
    std::set<std::string, std::less<>> jobWords;
    for (const auto& w : wordsOf(jobText)) {
        jobWords.insert(lowerAscii(w.text));
    }
    const auto tiesToJob = [&](const std::string& fact) {
        if (isPractical(fact) || isWish(fact)) {
            return false;
        }
        auto words = wordsOf(fact);
        return std::any_of(words.begin() + std::min<std::ptrdiff_t>(1, std::ssize(words)),
                           words.end(), [&](const Word& w) {
                               return w.text.size() >= 3 && startsUpper(w.text) &&
                                      jobWords.contains(lowerAscii(w.text));
                           });
    };
    std::vector<std::set<std::string>> avoid;
    avoid.reserve(comments.avoid.size());
    for (const auto& topic : comments.avoid) {
        avoid.push_back(contentStems(topic));
    }
    auto avoided = [&](std::string_view text) {
        auto stems = contentStems(text);
        return std::any_of(avoid.begin(), avoid.end(), [&](const std::set<std::string>& a) {
            return !a.empty() && overlap(a, stems) == a.size();
        });
    };
    std::erase_if(phrases, [&](const SharedPhrase& p) { return avoided(p.text); });

    // Evidence: the ranked achievements, lifted by what the job asks for and
    // by what the comments ask to lead with or highlight.
    std::vector<Evidence> evidence;
    for (const auto& a : cv.achievements) {
        // "Don't mention the charity by name": the employer the CV calls one.
        auto where = a.position
                         ? cv.positions[*a.position].employer + " " + cv.positions[*a.position].kind
                         : std::string();
        if (avoided(a.text) || (!where.empty() && avoided(where))) {
            continue;
        }
        Evidence e;
        e.achievement = &a;
        auto words = wordsOf(a.text);
        for (const auto& p : phrases) {
            if (mentions(words, p)) {
                e.phrases.push_back(&p);
            }
        }
        e.stems = contentStems(a.text);
        if (a.position) {
            for (const auto* part :
                 {&cv.positions[*a.position].employer, &cv.positions[*a.position].title}) {
                auto more = contentStems(*part);
                e.stems.insert(more.begin(), more.end());
            }
        }
        evidence.push_back(std::move(e));
    }
    const auto topicScores = [&](const std::vector<std::string>& topics, int weight) {
        std::vector<int> best(evidence.size(), 0);
        for (const auto& topic : topics) {
            auto hits = topicHits(topic, evidence, job);
            for (std::size_t i = 0; i < hits.size(); ++i) {
                best[i] = std::max(best[i], static_cast<int>(hits[i]) * weight);
            }
        }
        return best;
    };
    const auto leads = topicScores(comments.leadWith, weights::kLeadWith);
    const auto highlights = topicScores(comments.highlight, weights::kHighlight);
    for (std::size_t i = 0; i < evidence.size(); ++i) {
        auto& e = evidence[i];
        const auto& a = *e.achievement;
        e.requested = leads[i] > 0 || highlights[i] > 0;
        e.score = leads[i] + highlights[i] + (a.measured > 0 ? weights::kMeasured : 0) +
                  std::min(a.measured, weights::kCountedUpTo) * weights::kEachMeasure +
                  std::min(a.leadership, weights::kCountedUpTo) * weights::kEachLeadership +
                  static_cast<int>(e.phrases.size()) * weights::kEachRequirementAnswered -
                  static_cast<int>(e.achievement - cv.achievements.data());
    }
    std::stable_sort(evidence.begin(), evidence.end(),
                     [](const Evidence& a, const Evidence& b) { return a.score > b.score; });
    if (evidence.size() > weights::kMostExamples) {
        evidence.resize(weights::kMostExamples);
    }
    // After the two strongest, the rest read in the CV's order, role by role.
    if (evidence.size() > 3) {
        std::stable_sort(
            evidence.begin() + 2, evidence.end(), [](const Evidence& a, const Evidence& b) {
                return a.achievement->position.value_or(0) < b.achievement->position.value_or(0);
            });
    }

    std::vector<Paragraph> letter;

    // Greeting; not "Dear The Old Mill Hiring Team".
    const std::string team = job.employer.starts_with("The ") ? "Hiring Team at " + job.employer
                                                              : job.employer + " Hiring Team";
    std::string addressee = !comments.addressee.empty() ? comments.addressee
                            : !job.addressee.empty()    ? job.addressee
                            : !job.employer.empty()     ? team
                                                        : "Hiring Manager";
    addressee = greetingName(addressee);
    letter.push_back({{"Dear " + addressee + ",", 0}});

    // Opening: the role and the employer, who the candidate is, why this job.
    std::string introPost;  // the employer the opening names, when it does
    Paragraph opening;
    {
        std::string role = job.role.empty() ? std::string() : job.role;
        auto lowerRole = lowerAscii(role);
        bool namedRole = !role.empty();
        std::string where =
            job.employer.empty() ? std::string() : " at " + withArticle(job.employer);
        if (!job.team.empty() && lowerAscii(role).find(lowerAscii(job.team)) == std::string::npos) {
            // "the School of Psychology" is no team; "Payments Platform" is.
            auto lowerTeam = lowerAscii(job.team);
            bool unitNamed = false;
            for (std::string_view unit :
                 {"school", "department", "faculty", "directorate", "division", "unit", "service",
                  "ward", "centre", "center", "institute", "team", "office", "clinic"}) {
                unitNamed = unitNamed || containsWord(lowerTeam, unit);
            }
            where = " in the " + job.team + (unitNamed ? "" : " team") + where;
        }
        std::string text;
        if (!namedRole) {
            text = "I am writing to apply for the position you advertised" + where + ".";
        } else {
            bool endsWithKind = lowerRole.ends_with(" role") || lowerRole.ends_with(" position");
            auto kindOf = [&](std::string_view k) {
                return endsWithKind ? std::string() : std::string(" ") + std::string(k);
            };
            switch (comments.tone == Tone::Enthusiastic ? 3 : choose.pick(3, 1)) {
                case 0:
                    text =
                        "I am writing to apply for the " + role + kindOf("position") + where + ".";
                    break;
                case 1:
                    text = "I would like to be considered for the " + role + kindOf("role") +
                           where + ".";
                    break;
                case 2:
                    text = "Please accept my application for the " + role + kindOf("position") +
                           where + ".";
                    break;
                default:
                    text = "I was excited to see your opening for the " + role +
                           kindOf("position") + where + ", and I am writing to apply.";
                    break;
            }
        }
        opening.push_back({text, 0});
        auto intro = introFromSummary(cv);
        // No summary or headline to say who the candidate is: the post they
        // hold, or held last.
        if (intro.empty() && !cv.positions.empty() && !cv.positions.front().title.empty() &&
            !cv.positions.front().employer.empty() && namesJob(cv.positions.front().title, 6)) {
            const auto& post = cv.positions.front();
            const auto title = lowerTitleWords(post.title, cv.body, false);
            const auto held =
                std::string(articleFor(title)) + " " + title + " at " + withArticle(post.employer);
            // "(toddler room, key person for 8 children)": what the post took
            // in, as the CV puts it.
            const auto details = post.details.empty() ? std::string() : " (" + post.details + ")";
            const auto said = [&](const std::string& details) {
                return post.years > 0 ? "I have spent " + std::to_string(post.years) +
                                            (post.years == 1 ? " year as " : " years as ") + held +
                                            details + "."
                       : post.lastYear == 9999 && post.firstYear > 0
                           ? "I have worked as " + held + " since " +
                                 std::to_string(post.firstYear) + details + "."
                       : post.lastYear == 9999
                           ? "I currently work as " + held + details + "."
                           : "Most recently, I worked as " + held + details + ".";
            };
            intro = said(details);
            // A figure in the details the comments put otherwise: the post
            // without them.
            if (stated.contradicts(intro)) {
                intro = said("");
            }
            introPost = post.employer;
        }
        if (stated.contradicts(intro)) {
            // The comments put the figure right: who the candidate is, without it.
            auto plain = cv;
            plain.summary.clear();
            plain.summaryMore.clear();
            plain.years = stated.years();
            intro = introFromSummary(plain);
        }
        if (!intro.empty()) {
            opening.push_back({intro, 1});
            if (!cv.summaryMore.empty() && !stated.contradicts(cv.summaryMore)) {
                opening.push_back({asSentence(expandContractions(cv.summaryMore)), 3});
            }
        }
        for (const auto& fact : comments.facts) {
            if (isCareerWish(fact) && !avoided(fact)) {
                opening.push_back({fact, 0});
            }
        }
        // The ad's account of itself ("a fast-growing, award-winning installer
        // on a mission ...") is theirs: copied back it reads as flattery.
        for (const auto& fact : comments.facts) {
            if (tiesToJob(fact) && !avoided(fact)) {
                opening.push_back({fact, 0});
            }
        }
    }
    // What the opening already says is not offered again as a skill.
    std::set<std::string> named;
    for (const auto& sentence : opening) {
        for (const auto& p : phrases) {
            if (mentions(sentence.text, p)) {
                named.insert(p.text);
            }
        }
    }
    letter.push_back(std::move(opening));

    // Evidence: the strongest achievements, each after the requirement it answers.
    std::set<std::size_t> askedLines;
    Paragraph first;
    Paragraph second;
    std::optional<std::size_t> lastPosition;
    // The position the paragraph before opened with: the next one does not
    // open on the same employer again.
    std::optional<std::size_t> paragraphOpenedAt;
    bool saidAlso = false;
    std::set<std::size_t> sameRoleUsed;
    std::set<std::string> beforeThat;  // employers a "Before that" has named
    for (std::size_t k = 0; k < evidence.size(); ++k) {
        const auto& e = evidence[k];
        auto& paragraph = k < 2 ? first : second;
        int priority = k < 2 ? 1 : k < 4 ? 2 : 3;
        if (!e.phrases.empty() && (k == 0 || k == 2 || paragraph.empty())) {
            const auto* p = e.phrases.front();
            if (!askedLines.contains(p->jobLine)) {
                auto ask = askFrom(job.lines[p->jobLine], choose, 10 + k);
                if (!ask.empty()) {
                    askedLines.insert(p->jobLine);
                    paragraph.push_back({ask, priority});
                    for (const auto& other : phrases) {
                        if (mentions(ask, other)) {
                            named.insert(other.text);
                        }
                    }
                }
            }
        }
        const auto& a = *e.achievement;
        if (a.ownWords) {
            paragraph.push_back({a.text, priority});
            for (const auto* p : e.phrases) {
                named.insert(p->text);
            }
            continue;
        }
        std::string lead;
        std::string employer;
        std::string title;
        if (a.position) {
            employer = withArticle(cv.positions[*a.position].employer);
            title = cv.positions[*a.position].title;
        }
        bool opensParagraph = k == 0 || k == 2;
        if (lastPosition && a.position == lastPosition && opensParagraph && !employer.empty() &&
            paragraphOpenedAt != a.position) {
            lead = "At " + employer + (saidAlso ? ", I " : ", I also ");
        } else if (lastPosition && a.position == lastPosition) {
            static constexpr std::array<std::string_view, 5> sameRole = {
                "I also ", "There, I also ", "In the same role, I ", "Alongside that, I ",
                "In that role, I "};
            auto at = (choose.pick(sameRole.size(), 20) + k) % sameRole.size();
            // Not "also" twice running, and each lead once while others are left.
            for (std::size_t tries = 0; tries < sameRole.size(); ++tries) {
                bool alsoAgain = saidAlso && sameRole[at].find("also") != std::string_view::npos;
                if (!alsoAgain && !sameRoleUsed.contains(at)) {
                    break;
                }
                at = (at + 1) % sameRole.size();
            }
            if (saidAlso && sameRole[at].find("also") != std::string_view::npos) {
                at = 2;
            }
            sameRoleUsed.insert(at);
            lead = sameRole[at];
        } else if (isCourse(employer)) {
            lead = "As part of the " + employer + ", I ";
        } else if (!employer.empty()) {
            bool earlier = lastPosition && a.position && *a.position > *lastPosition;
            // Not "before" a role held at the same time ("2023 - 2025" twice).
            if (earlier) {
                const auto& older = cv.positions[*a.position];
                const auto& newer = cv.positions[*lastPosition];
                earlier = older.lastYear == 0 || newer.firstYear == 0 ||
                          older.lastYear <= newer.firstYear;
            }
            // An earlier post with the same employer: by its title.
            const auto& here = cv.positions[*a.position];
            if (earlier && here.employer == cv.positions[*lastPosition].employer &&
                !title.empty() && namesJob(title, 6)) {
                const auto lowered = lowerTitleWords(title, cv.body, false);
                lead = "Before that, as " + std::string(articleFor(lowered)) + " " + lowered +
                       " there, I ";
            } else if (earlier && !beforeThat.insert(employer).second) {
                // "Before that, at X" once; back at X later, "also".
                lead = "At " + employer + ", I also ";
            } else {
                lead = (earlier ? "Before that, at " : "At ") + employer + ", I ";
            }
        } else if (!title.empty()) {
            lead = "As " + std::string(articleFor(title)) + " " + title + ", I ";
        } else {
            lead = k == 0 ? "In my recent work, I " : "I also ";
        }
        if (lead == "I also " && lastPosition != a.position && !employer.empty()) {
            lead = "At " + employer + ", I ";
        }
        lastPosition = a.position;
        if (opensParagraph) {
            paragraphOpenedAt = a.position;
        }
        saidAlso = lead.find(" also ") != std::string::npos;
        auto predicate = predicateOf(a);
        // "At Acme, I" -> "At Acme, my work included a caseload of ...".
        if (a.workItem && (lead.ends_with("I ") || lead.ends_with("I also "))) {
            const bool also = lead.ends_with("I also ");
            lead.resize(lead.size() - (also ? 7 : 2));
            lead = upperFirst(lead + (also ? "my work also included " : "my work included "));
            auto words = wordsOf(a.text);
            predicate = (words.size() > 1 && words[1].key == "of" ? "a " : "") +
                        lowerLeadingWord(a.text, cv.body);
            while (!predicate.empty() && predicate.back() == '.') {
                predicate.pop_back();
            }
        }
        // "At Acme, I" -> "At Acme, the guest review score rose ...".
        if (a.clause && (lead.ends_with("I ") || lead.ends_with("I also "))) {
            lead.resize(lead.size() - (lead.ends_with("I also ") ? 7 : 2));
            lead = lead.empty() ? std::string("There, ") : upperFirst(lead);
            predicate = "the " + lowerLeadingWord(a.text, cv.body);
            while (!predicate.empty() && predicate.back() == '.') {
                predicate.pop_back();
            }
        }
        // "At Acme, I" -> "At Acme, my results included" before a result
        // without a verb.
        if (a.verbless && (lead.ends_with("I ") || lead.ends_with("I also "))) {
            const bool also = lead.ends_with("I also ");
            lead.resize(lead.size() - (also ? 7 : 2));
            lead = upperFirst(lead + (also ? "my results also included " : "my results included "));
        }
        // "I also was promoted" -> "I was also promoted".
        if (lead.ends_with("I also ") && predicate.starts_with("was ")) {
            lead.resize(lead.size() - 5);
            predicate.insert(4, "also ");
        }
        auto sentence = asSentence(lead + predicate);
        paragraph.push_back({sentence, priority});
        for (const auto* p : e.phrases) {
            named.insert(p->text);
        }
    }

    // The other requirements the CV shows, by their own names; those it
    // lists as qualifications, as held.
    std::vector<std::string> more;
    std::vector<std::string> held;
    // A requirement the ad only welcomes is never said to be asked for.
    bool welcomeSaid = false;
    std::vector<std::string> qualificationList;
    for (const auto& q : cv.qualifications) {
        auto items = qualificationItems(q);
        qualificationList.insert(qualificationList.end(), items.begin(), items.end());
    }
    for (const auto& p : phrases) {
        if (!named.contains(p.text) && more.size() + held.size() < 5) {
            bool said = std::any_of(named.begin(), named.end(), [&](const std::string& n) {
                return lowerAscii(n).find(lowerAscii(p.text)) != std::string::npos ||
                       contentStems(n) == contentStems(p.text);
            });
            if (said) {
                continue;
            }
            // Only a line the phrase names: "Independent Prescriber, 2023" for
            // "independent prescriber", not a dissertation that used Python.
            auto line = std::find_if(
                qualificationList.begin(), qualificationList.end(), [&](const std::string& q) {
                    // "Paediatric First Aid (2024)" names "paediatric first aid".
                    const auto head = withoutYear(q);
                    return mentions(head, p) && (wordCount(head) <= wordCount(p.text) + 2 ||
                                                 lowerAscii(head).starts_with(lowerAscii(p.text)));
                });
            // A word of a qualification line that does not name it ("NMC
            // registered (PIN ...)") is no experience to claim.
            bool onlyInQualifications =
                line == qualificationList.end() &&
                std::any_of(cv.qualifications.begin(), cv.qualifications.end(),
                            [&](const std::string& q) { return mentions(q, p); }) &&
                !std::any_of(cv.achievements.begin(), cv.achievements.end(),
                             [&](const Achievement& a) { return mentions(a.text, p); }) &&
                !mentions(cv.summary, p) &&
                !std::any_of(p.keys.begin(), p.keys.end(),
                             [&](const std::string& k) { return cv.skillWords.contains(k); });
            if (onlyInQualifications) {
                continue;
            }
            // "usability testing" and "usability tests" are one thing.
            auto sameThing = [&](const std::string& other) {
                return contentStems(other) == contentStems(p.text);
            };
            if (line == qualificationList.end()) {
                if (std::none_of(more.begin(), more.end(), sameThing)) {
                    more.push_back(p.text);
                    welcomeSaid = welcomeSaid || p.welcomeOnly;
                }
            } else if (auto name = *line; std::find(held.begin(), held.end(), name) == held.end()) {
                held.push_back(std::move(name));
                welcomeSaid = welcomeSaid || p.welcomeOnly;
            }
        }
    }
    // "NMC registered" or "DBS checked" names a standing, not a
    // qualification: "I am also NMC registered".
    std::vector<std::string> standings;
    std::erase_if(held, [&](const std::string& name) {
        auto bare = std::string_view(name).substr(0, name.find(" ("));
        auto words = wordsOf(bare);
        static const std::set<std::string, std::less<>> kStandings = {
            "registered", "certified", "licensed", "qualified", "accredited",
            "chartered",  "checked",   "cleared",  "vetted",    "approved"};
        if (words.size() < 2) {
            return false;
        }
        // "Accredited Checking Technician": a standing held as a title.
        if (kStandings.contains(words.front().key) && isTitleWord(words.back().key)) {
            standings.push_back(std::string(articleFor(bare)) + " " + std::string(bare));
            return true;
        }
        if (!kStandings.contains(words.back().key)) {
            return false;
        }
        standings.emplace_back(bare);
        return true;
    });
    if (!standings.empty()) {
        (second.empty() ? first : second)
            .push_back({std::string(saidAlso ? "I am " : "I am also ") + joinList(standings) +
                            (welcomeSaid ? "." : ", as your posting asks."),
                        2});
        saidAlso = true;
    }
    if (!held.empty()) {
        (second.empty() ? first : second)
            .push_back({std::string(saidAlso ? "I hold " : "I also hold ") +
                            (welcomeSaid ? std::string()
                                         : std::string(held.size() == 1 ? "the qualification"
                                                                        : "the qualifications") +
                                               " your posting asks for: ") +
                            joinList(held) + ".",
                        2});
        saidAlso = true;
    }
    if (!more.empty()) {
        auto list = joinList(more);
        std::string text;
        if (more.size() == 1) {
            text = saidAlso ? "I bring hands-on experience with " + list + " as well."
                            : "I also bring hands-on experience with " + list + ".";
        } else if (saidAlso) {
            text = "Beyond these examples, I bring practical experience with " + list + ".";
        } else {
            static constexpr std::array<std::string_view, 3> forms = {
                "My work has also given me hands-on experience with {}, all of which your posting "
                "mentions.",
                "Beyond these examples, I bring practical experience with {}.",
                "I also bring experience with {}, which your posting asks for."};
            text = welcomeSaid ? fill(forms[1], list)
                               : fill(forms[choose.pick(forms.size(), 3)], list);
        }
        (second.empty() ? first : second).push_back({text, 2});
    }

    // "My GitHub": its address, said with the facts, answers it.
    const auto linkFor = [&](std::string_view kind) {
        auto link = linkIn(cvText, kind);
        if (link.empty() && (kind == "website" || kind == "site" || kind == "portfolio")) {
            link = ownAddressIn(cvText);
        }
        return link;
    };
    // A topic the comments ask for that no achievement covers is said only
    // where the CV names it ("Dissertation: ..."); otherwise its words are
    // the applicant's notes, never the letter's.
    auto coveredBy = [&](const std::string& topic) {
        auto wanted = contentStems(topic);
        return std::any_of(evidence.begin(), evidence.end(), [&](const Evidence& e) {
            return e.requested && overlap(wanted, e.stems) > 0;
        });
    };
    Paragraph requested;
    for (const auto* topics : {&comments.leadWith, &comments.highlight}) {
        for (const auto& topic : *topics) {
            auto title = coveredBy(topic) ? std::string() : titleIn(cvText, topic);
            if (!title.empty()) {
                auto what = lowerAscii(topic).starts_with("my ") ? topic : "my " + topic;
                requested.push_back(
                    {asSentence("I would particularly like to draw your attention to " + what +
                                title),
                     1});
            }
        }
    }
    if (!requested.empty()) {
        auto& into = second.empty() ? first : second;
        into.insert(into.end(), requested.begin(), requested.end());
    }
    // A thin letter says more of what the CV holds: the other posts held and
    // the qualifications, as the CV names them. They are the first to go when
    // the letter runs long.
    {
        const auto words = countWords(letter) + countWords({first, second});
        if (words < kFullBodyWords) {
            Paragraph background;
            std::set<std::string> told = {introPost};  // employers the letter names
            for (const auto& e : evidence) {
                if (e.achievement->position) {
                    told.insert(cv.positions[*e.achievement->position].employer);
                }
            }
            std::vector<std::string> posts;
            for (std::size_t i = 0; i < cv.positions.size() && posts.size() < 2; ++i) {
                const auto& position = cv.positions[i];
                // Where the opening's post began: "I joined Acme as an
                // apprentice in 2021."
                if (i > 0 && !introPost.empty() && position.employer == introPost &&
                    position.firstYear > 0 && !position.title.empty() &&
                    position.title != cv.positions.front().title && namesJob(position.title, 6) &&
                    !avoided(position.employer + " " + position.kind)) {
                    const auto title = lowerTitleWords(position.title, cv.body, false);
                    background.push_back({"I joined " + withArticle(position.employer) + " as " +
                                              std::string(articleFor(title)) + " " + title +
                                              " in " + std::to_string(position.firstYear) + ".",
                                          3});
                    continue;
                }
                if (told.contains(position.employer) || position.title.empty() ||
                    position.employer.empty() || !namesJob(position.title, 6) ||
                    avoided(position.employer + " " + position.kind)) {
                    continue;
                }
                // "a trunking driver at Mourne Freight Ltd (nights, Belfast to
                // Dublin port runs)".
                const auto title = lowerTitleWords(position.title, cv.body, false);
                posts.push_back(std::string(articleFor(title)) + " " + title + " at " +
                                withArticle(position.employer) +
                                (position.details.empty() ? "" : " (" + position.details + ")"));
            }
            if (!posts.empty()) {
                background.push_back({"I have also worked as " + joinList(posts) + ".", 3});
            }
            std::vector<std::string> qualifications;
            std::vector<std::string> names;
            std::set<std::string> listed;  // named under their own heading
            for (const auto& line : cv.qualifications) {
                bool headed = false;
                auto items = qualificationItems(line, &headed);
                if (headed) {
                    listed.insert(items.begin(), items.end());
                }
                names.insert(names.end(), items.begin(), items.end());
            }
            const auto saidSoFar =
                lowerText(render({letter.back()}) + " " + render({first, second}));
            for (auto name : names) {
                if (auto dash = name.find(" \xE2\x80\x93 "); dash != std::string::npos) {
                    name.resize(dash);
                }
                // "IBCLC certification (2018": a bracket the commas cut.
                if (auto open = name.rfind(" (");
                    open != std::string::npos && name.find(')', open) == std::string::npos) {
                    name.resize(open);
                }
                // A name of its own, not "MSc 2024"; a language course's
                // name reads as a language without its level.
                std::size_t named = 0;
                bool language = false;
                for (const auto& w : wordsOf(name)) {
                    named += isYear(w.text) ? 0 : 1;
                    language = language || isLanguageName(w.key);
                }
                const bool heldAlready =
                    std::any_of(held.begin(), held.end(), [&](const std::string& h) {
                        return h.starts_with(name) || name.starts_with(h);
                    });
                if (qualifications.size() < 5 && name.find(':') == std::string::npos &&
                    saidSoFar.find(lowerText(withoutYear(name))) == std::string::npos &&
                    !heldAlready && lowerText(name) != lowerText(cv.name) && !allCapitals(name) &&
                    named >= 2 && !language && wordCount(name) <= 10 &&
                    (listed.contains(name) || name.find(" at ") == std::string::npos) &&
                    std::find(held.begin(), held.end(), name) == held.end()) {
                    qualifications.push_back(name);
                }
            }
            if (!qualifications.empty()) {
                background.push_back(
                    {"My qualifications include " + joinList(qualifications) + ".", 3});
                // "Level 3 Early Years Educator (CACHE)" answers the ad's
                // "Level 3 Early Years qualification": say which it meets,
                // when the ad words it otherwise.
                static const std::set<std::string, std::less<>> kGeneric = {
                    "qualification", "qualified", "certificate", "equivalent", "valid",
                    "current",       "similar",   "relevant",    "recognised"};
                std::size_t answered = 0;
                std::vector<std::string> met;
                // A line may ask in one sentence and welcome in the next
                // ("... nursery experience. SENCo training would be a plus.").
                std::vector<std::string_view> asked;
                for (const auto& line : job.lines) {
                    if (line.kind == JobLineKind::About) {
                        continue;
                    }
                    for (auto sentence : sentencesOf(line.text)) {
                        if (!saysWelcome(lowerText(sentence))) {
                            asked.push_back(sentence);
                        }
                    }
                }
                for (auto text : asked) {
                    if (auto colon = text.find(": "); colon != std::string_view::npos) {
                        text = text.substr(colon + 2);
                    }
                    std::size_t start = 0;
                    while (start < text.size() && answered < 2) {
                        auto end = std::min(text.find_first_of(",;", start), text.size());
                        auto item = std::string(trim(text.substr(start, end - start)));
                        start = end + 1;
                        while (!item.empty() && item.back() == '.') {
                            item.pop_back();
                        }
                        std::set<std::string> wanted;
                        for (const auto& w : wordsOf(item)) {
                            if (!kGeneric.contains(w.key) && !isFunctionWord(w.key)) {
                                wanted.insert(stem(w.key));
                            }
                        }
                        if (wanted.size() < 2 || wordCount(item) > 8) {
                            continue;
                        }
                        for (const auto& q : qualifications) {
                            std::set<std::string> has;
                            for (const auto& w : wordsOf(q)) {
                                has.insert(stem(w.key));
                            }
                            if (overlap(wanted, has) == wanted.size() &&
                                lowerText(q).find(lowerText(item)) == std::string::npos) {
                                met.push_back(std::string(articleFor(item)) + " " + item);
                                ++answered;
                                break;
                            }
                        }
                    }
                }
                if (!met.empty()) {
                    background.push_back(
                        {std::string(qualifications.size() > 1 ? "Together they cover"
                                                               : "It covers") +
                             " your requirement for " + joinList(met) + ".",
                         3});
                }
            }
            // The rest of the summary, in the first person: "Calm in an
            // emergency and keen on teaching." -> "I am calm in ...".
            Paragraph more;
            for (const auto& sentence : cv.summaryRest) {
                auto words = wordsOf(sentence);
                if (words.size() < 4 || words.size() > 30 || stated.contradicts(sentence)) {
                    continue;
                }
                auto firstWord = lowerAscii(words[0].text);
                if (firstWord == "i") {
                    more.push_back({asSentence(expandContractions(sentence)), 3});
                } else if (isDescriptive(firstWord)) {
                    more.push_back({asSentence("I am " + lowerFirst(sentence)), 3});
                }
            }
            auto& opened = letter[1];
            opened.insert(opened.end(), more.begin(), more.end());
            // The CV's own list of skills, those the letter has not said.
            std::string said = lowerText(render({opened}) + " " + render({first, second}));
            std::vector<std::string> skills;
            for (const auto& skill : cv.skills) {
                if (skills.size() < 5 && said.find(lowerText(skill)) == std::string::npos &&
                    !avoided(skill)) {
                    skills.push_back(skill);
                }
            }
            if (skills.size() >= 2) {
                background.push_back({"My skills include " + joinList(skills) + ".", 3});
            }
            auto& into = second.empty() ? first : second;
            into.insert(into.end(), background.begin(), background.end());
        }
    }
    letter.push_back(std::move(first));
    letter.push_back(std::move(second));

    // The comments' facts and the languages the job asks for.
    Paragraph facts;
    for (std::size_t i = 0; i < comments.facts.size(); ++i) {
        auto text = comments.facts[i];
        if (avoided(text) || isCareerWish(text) || tiesToJob(text)) {
            continue;
        }
        if (i == 0 && text.starts_with("I ") && isPractical(text) && choose.pick(2, 4) == 0) {
            text = "On the practical side, " + text;
        }
        facts.push_back({text, 0});
    }
    for (const auto& kind : comments.links) {
        if (auto link = linkFor(kind); !link.empty()) {
            auto name = kind == "github"                      ? std::string("My GitHub profile")
                        : kind == "linkedin"                  ? std::string("My LinkedIn profile")
                        : kind == "site" || kind == "website" ? std::string("My website")
                                                              : "My " + kind;
            facts.push_back({name + " is at " + link + ".", 0});
        }
    }
    // The languages the job asks for, each with its level as the CV gives it;
    // one the comments speak of is theirs to say.
    std::vector<std::string> languages;
    auto jobKeys = contentStems(jobText);
    std::string factsLower;
    for (const auto& fact : comments.facts) {
        factsLower += lowerAscii(fact) + "\n";
    }
    for (const auto& spoken : languagesOf(cv)) {
        auto key = lowerAscii(spoken.language);
        if (jobKeys.contains(stem(key)) && !containsWord(factsLower, key)) {
            languages.push_back(spoken.level.empty() ? spoken.language
                                                     : spoken.language + " (" + spoken.level + ")");
        }
    }
    if (!languages.empty()) {
        facts.push_back({"I speak " + joinList(languages) + ".", 2});
    }
    letter.push_back(std::move(facts));

    // Closing. A thin letter first says which of the role's duties the
    // applicant looks forward to, in the ad's own words.
    Paragraph closing;
    if (countWords(letter) < kFullBodyWords) {
        std::vector<std::string> duties;
        for (std::size_t at = 0; at < job.lines.size(); ++at) {
            const auto& line = job.lines[at];
            auto words = wordsOf(line.text);
            if (duties.size() == 2 || askedLines.contains(at) || line.kind != JobLineKind::Duty ||
                line.welcome || words.size() < 3 || words.size() > 18 ||
                !isActionVerb(words[0].key) || isPastTense(words[0].key) ||
                words[0].text.ends_with("ing") || hasDigit(line.text) ||
                line.text.find(':') != std::string::npos ||
                containsWord(lowerAscii(line.text), "our") ||
                containsWord(lowerAscii(line.text), "we") ||
                containsWord(lowerAscii(line.text), "us") ||
                std::any_of(words.begin(), words.end(),
                            [](const Word& w) { return isLanguageName(w.key); })) {
                continue;
            }
            auto duty = lowerLeadingWord(line.text, "");
            while (!duty.empty() && (duty.back() == '.' || duty.back() == ';')) {
                duty.pop_back();
            }
            duties.push_back(toYou(duty));
        }
        if (!duties.empty()) {
            closing.push_back({"I am keen to " + joinList(duties, ", and to ") + ".", 3});
        }
    }
    {
        std::string target = job.employer.empty() ? "your team" : withArticle(job.employer);
        std::string text;
        switch (comments.tone) {
            case Tone::Warm:
                text =
                    "Thank you for taking the time to read my application. I would love to "
                    "talk with you about how I could contribute to " +
                    target + ".";
                break;
            case Tone::Confident:
                text = "I am confident that I can make a real contribution to " + target +
                       " from the start, and I would welcome the chance to show you how.";
                break;
            case Tone::Formal:
                text =
                    "I would be grateful for the opportunity to discuss my application with "
                    "you. Thank you for your consideration.";
                break;
            case Tone::Enthusiastic:
                text = "I would be delighted to discuss how I could contribute to " + target +
                       ". Thank you for considering my application.";
                break;
            case Tone::Plain: {
                static constexpr std::array<std::string_view, 3> forms = {
                    "Thank you for considering my application. I would welcome the chance to "
                    "discuss how I could contribute to {}.",
                    "I would be glad to talk about how my experience could help {}. Thank you "
                    "for your time and consideration.",
                    "I would welcome a conversation about what I could bring to {}. Thank you "
                    "for reading my application."};
                text = fill(forms[choose.pick(forms.size(), 5)], target);
                break;
            }
        }
        closing.push_back({text, 0});
    }
    // Still thin: the courtesy a reader expects, unless the comments already
    // say when the applicant can meet.
    if (countWords(letter) + countWords({closing}) < kFullBodyWords &&
        std::none_of(comments.facts.begin(), comments.facts.end(), [](const std::string& f) {
            auto lower = lowerAscii(f);
            return lower.find("interview") != std::string::npos ||
                   lower.find("available") != std::string::npos;
        })) {
        closing.push_back(
            {"I am available for an interview at a time that suits you, and I would be happy to "
             "provide references on request.",
             3});
    }
    letter.push_back(std::move(closing));

    std::string signOff = !comments.signOff.empty()       ? comments.signOff
                          : comments.tone == Tone::Warm   ? "Warm regards,"
                          : comments.tone == Tone::Formal ? "Yours sincerely,"
                          : comments.tone == Tone::Plain  ? "Sincerely,"
                                                          : "Best regards,";
    auto signature = cv.name.empty() ? signOff : signOff + "\n" + cv.name;

    // Nothing the CV says against a figure the comments state.
    for (std::size_t p = 1; p + 1 < letter.size(); ++p) {
        std::erase_if(letter[p], [&](const Sentence& sentence) {
            return std::find(comments.facts.begin(), comments.facts.end(), sentence.text) ==
                       comments.facts.end() &&
                   stated.contradicts(sentence.text);
        });
    }

    // Long enough to make the case, short enough to be read: the extras go
    // first, then the second example of each paragraph.
    auto budget = mostWords > wordCount(signature) ? mostWords - wordCount(signature) : 0;
    auto comfortable =
        std::max(length.fewestWords, std::min<std::size_t>(budget, weights::kComfortableWords));
    trimTo(letter, std::min(comfortable, budget), 3);
    trimTo(letter, budget, 2);
    trimTo(letter, budget, 1);

    return render(letter) + "\n\n" + signature;
}

}  // namespace letter_writer
