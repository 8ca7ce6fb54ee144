#include "planner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include "extra_readings.h"
#include "lexicon.h"
#include "phrase_match.h"
#include "realiser.h"
#include "text_scan.h"

namespace letter_writer {
namespace {

using plan::Paragraph;
using plan::Sentence;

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
std::vector<std::string> itemsOfOneSentence(std::string_view line, bool* headedOut) {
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

// "ECDL (2015). Leaving Certificate.": a line of short sentences names one
// qualification in each.
std::vector<std::string> qualificationItems(std::string_view line, bool* headedOut = nullptr) {
    const auto sentences = sentencesOf(line);
    // Not "Certificates: A. B.", whose heading names the rest; a degree's
    // line with its thesis after it ("... PhD Organic Chemistry, ... Brazil.
    // Thesis: ...") names the degree in its first sentence.
    const bool several = sentences.size() > 1 &&
                         sentences.front().find(": ") == std::string_view::npos &&
                         std::all_of(sentences.begin(), sentences.end(),
                                     [](std::string_view s) { return wordCount(s) <= 12; });
    if (!several) {
        return itemsOfOneSentence(line, headedOut);
    }
    std::vector<std::string> items;
    for (auto sentence : sentences) {
        auto more = itemsOfOneSentence(sentence, nullptr);
        items.insert(items.end(), more.begin(), more.end());
    }
    if (headedOut != nullptr) {
        *headedOut = false;
    }
    return items;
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

// "Go", "PostgreSQL", "SQL": a name, which takes no article.
bool isTermLike(std::string_view word) {
    return !word.empty() && (isUpperAscii(word[0]) || hasDigit(word));
}

// Facts said for their practical side: when to start, where, hours, pay.
bool isPractical(std::string_view fact) {
    auto lower = lowerAscii(fact);
    for (std::string_view practical :
         {"start",        "notice",    "relocat",   "remote",    "hybrid",    "salary",
          "pay",          "hours",     "visa",      "part-time", "part time", "full-time",
          "full time",    "commut",    "interview", "holiday",   "leave",     "licence",
          "license",      "available", "sponsor",   "permit",    "equity",    "shift",
          "weekend",      "per week",  "a week",    "days a",    "move to",   "moving to",
          "accommodation"}) {
        // "I started the Level 3 course in September" tells of a course,
        // not when the applicant can start.
        for (auto at = lower.find(practical); at != std::string::npos;
             at = lower.find(practical, at + 1)) {
            // "I covered for the cook during her holidays" tells of work
            // done; "my holiday in August" is the applicant's own time.
            if (practical == "holiday") {
                const auto before = wordsOf(lower.substr(0, at));
                if (before.empty() ||
                    (before.back().key != "my" && before.back().key != "a" &&
                     before.back().key != "booked" && before.back().key != "annual")) {
                    continue;
                }
            }
            // "Hybrid/EV Repair" names vehicles, not a way of working.
            const bool vehicles =
                practical == "hybrid" &&
                (lower.compare(at + 6, 1, "/") == 0 || lower.compare(at + 6, 8, " vehicle") == 0);
            if ((practical != "start" || lower.compare(at + 5, 2, "ed") != 0) && !vehicles) {
                return true;
            }
        }
    }
    const auto words = wordsOf(lower);
    return std::any_of(words.begin(), words.end(),
                       [](const Word& w) { return w.key == "car" || w.key == "cars"; });
}

// A sentence in the first person telling a time away from work: caring,
// raising children, a career break.
bool tellsBreak(std::string_view sentence) {
    const auto lower = " " + lowerAscii(sentence);
    if (lower.find(" i ") == std::string::npos && lower.find(" my ") == std::string::npos) {
        return false;
    }
    for (std::string_view gap :
         {"career break", "carer for my", "caring for my", "cared for my", "time out", "raising my",
          "to raise my", "parental leave", "maternity leave", "time off to"}) {
        if (lower.find(gap) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// What a CV says of driving, in one sentence: "I hold a full driving
// licence and have my own car."; empty when it says nothing.
std::string drivingFact(std::string_view cvBody) {
    const auto lower = lowerAscii(cvBody);
    const auto says = [&](std::string_view phrase) {
        return lower.find(phrase) != std::string::npos;
    };
    const bool full = says("full driving licen") || says("full uk driving licen") ||
                      says("full clean driving licen") || says("full licen") ||
                      says("full uk licen");
    const bool licence = full || says("driving licen") || says("driver's licen");
    const bool drives = says("i can drive") || says("i drive");
    const bool car =
        says("own car") || says("own transport") || says("own vehicle") || says("access to a car");
    std::string fact = licence
                           ? (full ? "I hold a full driving licence" : "I hold a driving licence")
                       : drives ? "I can drive"
                                : "";
    if (fact.empty()) {
        return {};
    }
    return fact + (car ? " and have my own car." : ".");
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

std::size_t overlap(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::size_t n = 0;
    for (const auto& s : a) {
        n += b.contains(s) ? 1 : 0;
    }
    return n;
}

// The words of a text as the two tests below need them, read once per text:
// a letter asks about its CV's body word after word.
struct BodyWords {
    std::string body;
    std::set<std::string, std::less<>> lower;              // every word, lower-cased
    std::set<std::string, std::less<>> capitalisedInText;  // "Go" in "in Go and Python"
};

const BodyWords& bodyWords(std::string_view body) {
    // A few texts are asked about in turn (the CV's body, the ad's): each is
    // kept until four others have been read since.
    static thread_local std::array<BodyWords, 4> cache;
    static thread_local std::size_t next = 0;
    for (const auto& entry : cache) {
        if (entry.body.size() == body.size() && entry.body == body && !entry.lower.empty()) {
            return entry;
        }
    }
    auto& cached = cache[next];
    next = (next + 1) % cache.size();
    cached = BodyWords{std::string(body), {}, {}};
    for (auto line : linesOf(body)) {
        auto words = wordsOf(line);
        for (std::size_t i = 0; i < words.size(); ++i) {
            cached.lower.insert(lowerAscii(words[i].text));
            if (i == 0) {
                continue;
            }
            // What ends before the word, read from its end only: a trim of
            // the whole line before each word made long lines quadratic.
            auto before = line.substr(0, words[i].offset);
            while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) {
                before.remove_suffix(1);
            }
            if (!before.empty() &&
                !endsSentence(
                    before.substr(before.size() - std::min<std::size_t>(before.size(), 8))) &&
                before.back() != ':' && !startsUpper(words[i - 1].text)) {
                cached.capitalisedInText.emplace(words[i].text);
            }
        }
    }
    return cached;
}

// Written with a capital in running text ("in Go and Python"), not only in
// a title-cased line ("Senior Backend Engineer").
bool capitalisedElsewhere(std::string_view body, std::string_view word) {
    return bodyWords(body).capitalisedInText.contains(word);
}

// Whether a capitalised word of a CV is a name, kept as written, rather than
// a word capitalised for its place.
bool keepsCapital(std::string_view word, std::string_view body) {
    // A word the text also writes in lower case is no name; one that opens
    // with initials ("HCPC-registered") is.
    const bool initials = word.size() > 1 && isUpperAscii(word[0]) && isUpperAscii(word[1]);
    if (bodyWords(body).lower.contains(lowerText(word)) && !allCapitals(word) && !initials) {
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
std::optional<plan::Item> introFromDegree(const CvProfile& cv) {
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
            return std::nullopt;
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
        plan::Degree said;
        said.degree = degree;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            auto lower = lowerAscii(parts[i]);
            if (said.institution.empty() && (lower.find("university") != std::string::npos ||
                                             lower.find("college") != std::string::npos ||
                                             lower.find("school") != std::string::npos ||
                                             lower.find("institute") != std::string::npos)) {
                said.institution = parts[i];
            } else if (said.honours.empty() && (lower.find("honours") != std::string::npos ||
                                                lower.find("distinction") != std::string::npos ||
                                                lower.find("merit") != std::string::npos)) {
                said.honours = parts[i];
            }
        }
        auto lowerLine = lowerAscii(line);
        said.ongoing = lowerLine.find("expected") != std::string::npos ||
                       lowerLine.find("present") != std::string::npos ||
                       lowerLine.find("ongoing") != std::string::npos;
        return said;
    }
    return std::nullopt;
}

// The CV's years of experience, when they are years in what the headline
// names: "Junior Software Developer" with "6 years in retail management" is
// a career changer's, not six years of software.
std::optional<int> yearsAsHeadline(const CvProfile& cv) {
    if (!cv.years) {
        return std::nullopt;
    }
    const auto headline = contentStems(cv.headline);
    for (const auto& w : wordsOf(cv.headline)) {
        if (w.key == "junior" || w.key == "trainee" || w.key == "apprentice" ||
            w.key == "graduate" || w.key == "aspiring" || w.key == "entry") {
            return std::nullopt;
        }
    }
    const auto lower = lowerAscii(cv.summary);
    if (auto at = lower.find(" years in "); at != std::string::npos) {
        auto field = std::string_view(cv.summary).substr(at + 10);
        field = field.substr(0, field.find_first_of(",.;"));
        const auto stems = contentStems(field);
        if (!stems.empty() && std::none_of(stems.begin(), stems.end(), [&](const std::string& s) {
                return headline.contains(s);
            })) {
            return std::nullopt;
        }
    }
    return cv.years;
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

std::optional<plan::Item> introFromSummary(const CvProfile& cv) {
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
            return plan::OwnWords{summary, true};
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
            return plan::IAm{phrase, !complement, {}};
        }
    }
    if (!cv.headline.empty() && namesJob(cv.headline, 6) && !hasDigit(cv.headline)) {
        return plan::Headline{
            lowerTitleWords(cv.headline, cv.body, false), yearsAsHeadline(cv), {}};
    }
    if (cv.years) {
        return plan::Years{*cv.years};
    }
    return introFromDegree(cv);
}

// A line of the job description spoken back to the employer:
// "Scale our PostgreSQL data layer" -> "You need someone to scale your
// PostgreSQL data layer". Empty when the line does not read well that way.
std::optional<plan::Ask> askFrom(const JobLine& line, const Chooser& choose, std::size_t salt) {
    if (line.welcome && !saysWelcome(lowerAscii(line.text))) {
        return std::nullopt;  // under a "Nice to have" heading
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
        return std::nullopt;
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
        return plan::Ask{plan::Ask::Kind::Involves, secondPerson(lowerLeadingWord(text, "")), false,
                         0};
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
        return std::nullopt;
    }
    // Lines that carry their own verb ("Python is a plus") do not follow "You want".
    auto spaced = " " + lower + " ";
    for (std::string_view verb :
         {" is ", " are ", " will ", " should ", " must ", " would ", " can ", " we ", " you "}) {
        if (spaced.find(verb) != std::string::npos && !duty) {
            return std::nullopt;
        }
    }
    auto body = secondPerson(lowerLeadingWord(text, ""));
    if (duty) {
        return plan::Ask{plan::Ask::Kind::Duty, body, false, choose.pick(plan::kAskForms, salt)};
    }
    // "strong grasp of WMS" is "a strong grasp of WMS".
    bool article = false;
    static const std::set<std::string, std::less<>> quality = {
        "strong", "solid", "good", "excellent", "proven", "deep", "great", "sound", "thorough"};
    if (words.size() > 2 && quality.contains(lowerAscii(words[0].text)) &&
        !words[1].text.ends_with("s") && !isTermLike(words[1].text)) {
        article = true;
    }
    return plan::Ask{plan::Ask::Kind::Requirement, body, article,
                     choose.pick(plan::kAskForms, salt)};
}

// Drops the sentences of `priority` and above, latest first, while the
// letter is longer than `limit`.
void trimTo(std::vector<Paragraph>& paragraphs, std::size_t limit, int keep) {
    // Each sentence worded once: the count goes down by what is dropped.
    std::size_t words = wordsIn(paragraphs);
    for (int level = plan::kFirst; level >= keep; --level) {
        for (std::size_t p = paragraphs.size(); p-- > 0;) {
            auto& paragraph = paragraphs[p];
            for (std::size_t s = paragraph.size(); s-- > 0;) {
                if (words <= limit) {
                    return;
                }
                if (paragraph[s].keep == level) {
                    words -= wordCount(realise(paragraph[s].item));
                    paragraph.erase(paragraph.begin() + static_cast<std::ptrdiff_t>(s));
                }
            }
        }
    }
}

// The figures the applicant states in the comments ("I have 6 years in
// retail now"): where the CV gives another number of the same thing, the
// comments win and the CV's figure is not said.
class StatedFigures {
  public:
    explicit StatedFigures(const CommentsReading& comments)
        : figures_(comments.statedFigures), levels_(comments.statedLevels) {}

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
    const std::vector<StatedFigure>& figures_;
    const std::vector<StatedLevel>& levels_;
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
constexpr std::size_t kMostDuties = 3;          // looked forward to, in a thin letter
constexpr std::size_t kThinWords = 200;         // below this, a confident word on the fit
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
    // Its employer is not to be named ("Don't mention the charity by name"):
    // the work is said, the name is not.
    bool unnamed = false;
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

// "HGV Class 1 (C+E) driver, 12 years" -> "HGV Class 1 (C+E) driver with
// 12 years of experience": a CV's shorthand for how long, said in full.
std::string yearsInFull(const std::string& phrase) {
    const auto words = wordsOf(phrase);
    if (words.size() < 4) {
        return phrase;
    }
    const auto& number = words[words.size() - 2];
    const auto& unit = words.back();
    const bool shorthand = (unit.key == "year") &&
                           std::all_of(number.text.begin(), number.text.end(), isDigit) &&
                           phrase.substr(0, number.offset).ends_with(", ") &&
                           trim(std::string_view(phrase).substr(unit.end)).find_first_not_of('.') ==
                               std::string_view::npos;
    if (!shorthand) {
        return phrase;
    }
    return phrase.substr(0, number.offset - 2) + " with " + std::string(number.text) + " " +
           std::string(unit.text) + " of experience";
}

std::string withoutStops(std::string_view text) {
    while (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Words that name a thing held: "ADR tanker card", "Driver CPC", "CSCS card".
bool isCredentialWord(std::string_view key) {
    static const std::set<std::string, std::less<>> kWords = {
        "card",  "licence", "license", "cpc",     "certificate", "ticket", "dbs",   "pvg", "cscs",
        "smsts", "sssts",   "nvq",     "diploma", "passport",    "ipaf",   "pasma", "adr", "hgv"};
    return kWords.contains(key);
}

// "cutting, colour, balayage. Around 25 clients a week" -> its first
// sentence: brackets hold a phrase, not a sentence and the next.
std::string firstSentenceOf(const std::string& details) {
    const auto sentences = sentencesOf(details);
    if (sentences.size() < 2) {
        return details;
    }
    return withoutStops(sentences.front());
}

// The most words in a row without one of `breaks`.
std::size_t longestRunBetween(const std::vector<Word>& words,
                              std::initializer_list<std::string_view> breaks) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const auto& w : words) {
        const bool isBreak = std::find(breaks.begin(), breaks.end(), w.key) != breaks.end();
        run = isBreak ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// "msc social policy" -> "msc in social policy".
std::string withIn(const std::string& degree) {
    const auto space = degree.find(' ');
    return space == std::string::npos ? degree
                                      : degree.substr(0, space) + " in" + degree.substr(space);
}

// "I am a nursery practitioner.": a headline of a few words and no more,
// that the post the CV lists first names too. A headline of its own ("IT
// Support Technician" over "IT Technician") is the applicant's word.
bool bareIntro(const plan::Item& intro, const CvProfile& cv) {
    std::string phrase;
    if (const auto* i = std::get_if<plan::IAm>(&intro)) {
        if (hasDigit(i->phrase)) {
            return false;
        }
        phrase = i->phrase;
    } else if (const auto* h = std::get_if<plan::Headline>(&intro); h != nullptr && !h->years) {
        phrase = h->headline;
    }
    if (phrase.empty() || wordCount(phrase) > 4 || cv.positions.empty()) {
        return false;
    }
    const auto title = lowerText(cv.positions.front().title);
    const auto said = lowerText(phrase);
    return title.find(said) != std::string::npos || said.find(title) != std::string::npos;
}

// "I am a pharmacy technician." says little on its own: where the applicant
// works, or has worked, as the CV names it.
template <class Avoided>
void sayWhereTheyWork(plan::Item& intro, const CvProfile& cv, const Avoided& avoided) {
    std::string* phrase = nullptr;
    plan::WorkedAt* at = nullptr;
    bool hasYears = false;
    if (auto* i = std::get_if<plan::IAm>(&intro)) {
        i->phrase = yearsInFull(i->phrase);
        phrase = &i->phrase;
        at = &i->at;
        hasYears = hasDigit(i->phrase);
    } else if (auto* h = std::get_if<plan::Headline>(&intro)) {
        phrase = &h->headline;
        at = &h->at;
        hasYears = h->years.has_value();
    }
    if (phrase == nullptr || wordCount(*phrase) > 4 || hasYears) {
        return;
    }
    // Where they work now; posts held before are the letter's to tell by
    // their titles ("I have also worked as a groundsman at ..."). "I am a
    // junior software developer": a newcomer to the field is not said to
    // have it from a post in another ("Store Manager").
    const auto phraseStems = contentStems(*phrase);
    const auto phraseWords = wordsOf(*phrase);
    const bool newcomer = std::any_of(phraseWords.begin(), phraseWords.end(), [](const Word& w) {
        return w.key == "junior" || w.key == "trainee" || w.key == "aspiring" || w.key == "entry";
    });
    for (const auto& position : cv.positions) {
        if (newcomer) {
            const auto titleStems = contentStems(position.title);
            if (std::none_of(titleStems.begin(), titleStems.end(),
                             [&](const std::string& s) { return phraseStems.contains(s); })) {
                continue;
            }
        }
        if (position.employer.empty() || isCourse(position.employer) ||
            avoided(position.title + " " + position.employer + " " + position.kind) ||
            position.lastYear != 9999) {
            continue;
        }
        at->employers.push_back(position.employer);
        at->current = true;
        return;
    }
}

// "supplies" -> "supply", "makes" -> "make", "builds" -> "build".
std::string baseForm(std::string_view verb) {
    std::string base(verb);
    if (base.ends_with("ies")) {
        return base.substr(0, base.size() - 3) + "y";
    }
    if (base.ends_with("ches") || base.ends_with("shes") || base.ends_with("sses") ||
        base.ends_with("xes")) {
        return base.substr(0, base.size() - 2);
    }
    if (base.ends_with("s") && !base.ends_with("ss")) {
        base.pop_back();
    }
    return base;
}

// Why this employer, from what the ad says it does ("We make camping gear
// that lasts" -> "make camping gear"): a few words of it in the applicant's
// sentence, never the ad's own sentence.
std::optional<plan::Drawn> drawnBy(const JobPosting& job) {
    static const std::set<std::string, std::less<>> kNotDoing = {
        "are",    "re",   "have",   "ve",   "offer", "need",  "want",    "would", "will",
        "can",    "d",    "ll",     "look", "seek",  "hire",  "recruit", "pay",   "believe",
        "invite", "hope", "expect", "ask",  "do",    "value", "welcome", "love",  "aim"};
    // Where the few words stop: before what they are for, where, or which.
    static const std::set<std::string, std::less<>> kStops = {
        "for",   "to",  "in",    "across", "with", "from",   "at",         "on",     "that",
        "which", "who", "since", "by",     "near", "around", "throughout", "within", "so"};
    constexpr std::size_t kFewest = 2;
    constexpr std::size_t kMost = 7;
    const auto employerWords = wordsOf(job.employer);
    for (const auto& line : job.lines) {
        for (auto sentence : sentencesOf(line.text)) {
            const auto words = wordsOf(sentence);
            if (words.size() < 3 || words[0].offset != 0) {
                continue;
            }
            // The subject: "We", or the employer by the first words of its name.
            std::size_t verb = 0;
            if (words[0].key == "we") {
                verb = 1;
            } else {
                while (verb < words.size() && verb < employerWords.size() &&
                       words[verb].text == employerWords[verb].text) {
                    ++verb;
                }
                if (verb == 0 || (verb < employerWords.size() && verb < 2)) {
                    continue;
                }
            }
            if (verb + 2 >= words.size()) {
                continue;
            }
            const auto& v = words[verb];
            // What it is: "We are a frozen food manufacturer ...".
            // What it does: "We make ...", "Ashworth & Hale supply ...". Not what
            // it is ("an independent restaurant"), the ad's praise of itself
            // that said back reads as flattery, nor "We also ..." or "We believe".
            if (v.key == "is" || v.key == "are" || kNotDoing.contains(v.key) ||
                !isLowerAscii(v.text.front()) || v.text.ends_with("ing") ||
                v.text.ends_with("ed") || (v.text.ends_with("ly") && !v.text.ends_with("ply")) ||
                isFunctionWord(v.key) || v.key == "also" || v.key == "just") {
                continue;
            }
            const std::size_t from = verb + 1;
            std::size_t to = from;
            // Up to a word that starts what it is for, where or which, a
            // participle after the noun ("... manufacturer supplying"), "and
            // we", or a comma.
            const auto stopsAt = [&](std::size_t at) {
                return at == words.size() || kStops.contains(words[at].key) ||
                       (at > from + 1 && words[at].text.ends_with("ing")) ||
                       (words[at].key == "and" &&
                        (at + 1 == words.size() || isFunctionWord(words[at + 1].key))) ||
                       sentence.substr(words[at - 1].end, words[at].offset - words[at - 1].end) !=
                           " ";
            };
            while (to - from <= kMost && !stopsAt(to)) {
                ++to;
            }
            // Too long to stop well, too short to say anything, or left
            // hanging on a word: "an app used".
            if (to - from > kMost || to - from < kFewest || words[to - 1].text.ends_with("ed") ||
                isFunctionWord(words[to - 1].key)) {
                continue;
            }
            std::string what(
                sentence.substr(words[from].offset, words[to - 1].end - words[from].offset));
            if (hasDigit(what)) {
                continue;
            }
            // "designs and builds" -> "design and build"; "We make" as it is.
            if (words[0].key == "we") {
                return plan::Drawn{toYou(std::string(v.text) + " " + what)};
            }
            std::string doing = baseForm(v.text) + " " + what;
            const auto rest = wordsOf(what);
            if (rest.size() > 1 && rest[0].key == "and" && isLowerAscii(rest[1].text.front())) {
                doing = baseForm(v.text) + " and " + baseForm(rest[1].text) +
                        std::string(std::string_view(what).substr(rest[1].end));
            }
            return plan::Drawn{toYou(doing)};
        }
    }
    return std::nullopt;
}

// The ad's requirements, item by item, that one line of the CV or of the
// applicant's own facts shows in every word that matters: "bread skills
// including sourdough" for "Built our sourdough range ... of bread sales".
// Praise the ad puts on them ("strong", "excellent") is not claimed.
std::vector<std::string> requirementsShown(const CvProfile& cv, const JobPosting& job,
                                           const CommentsReading& comments,
                                           const std::set<std::size_t>& askedLines) {
    static const std::set<std::string, std::less<>> kGeneric = {
        "experience",  "skill",        "knowledge",     "ability",       "strong",    "good",
        "excellent",   "proven",       "solid",         "qualification", "qualified", "certificate",
        "equivalent",  "valid",        "current",       "similar",       "relevant",  "recognised",
        "working",     "demonstrable", "understanding", "including",     "real",      "interest",
        "willingness", "confident",    "confidence",    "sound",         "great",     "excellent"};
    static const std::set<std::string, std::less<>> kPraise = {
        "strong", "good",         "excellent",   "proven",      "solid",    "great",
        "sound",  "demonstrable", "outstanding", "exceptional", "effective"};
    static constexpr std::array<std::string_view, 7> kAsked = {
        "must ", "essential", "required", "you need", "you'll need", "we need", "requirement"};
    std::vector<std::set<std::string>> evidence;
    const auto add = [&](std::string_view text) { evidence.push_back(contentStems(text)); };
    for (const auto& a : cv.achievements) {
        add(a.text);
    }
    for (const auto& p : cv.positions) {
        add(p.title + " " + p.details);
    }
    for (const auto* lines : {&cv.qualifications, &cv.skills, &cv.summaryRest, &comments.facts}) {
        for (const auto& line : *lines) {
            add(line);
        }
    }
    add(cv.summary);
    add(cv.headline);
    std::vector<std::string> shown;
    for (std::size_t at = 0; at < job.lines.size(); ++at) {
        const auto& line = job.lines[at];
        if (line.kind != JobLineKind::Requirement || line.welcome || askedLines.contains(at)) {
            continue;
        }
        // Only what the line itself says is asked for ("Must have: ...",
        // "... essential"): a list under a heading the reader may take
        // wrongly ("We'd love:") is never said to be asked for.
        const auto lowerLine = lowerAscii(line.text);
        if (!std::any_of(kAsked.begin(), kAsked.end(), [&](std::string_view marker) {
                return lowerLine.find(marker) != std::string::npos;
            })) {
            continue;
        }
        for (auto sentence : sentencesOf(line.text)) {
            if (saysWelcome(lowerText(sentence))) {
                continue;
            }
            if (auto colon = sentence.find(": "); colon != std::string_view::npos) {
                sentence = sentence.substr(colon + 2);
            }
            std::vector<std::string_view> items;
            for (std::size_t start = 0; start <= sentence.size();) {
                auto end = std::min(sentence.find("; ", start), sentence.size());
                items.push_back(trim(sentence.substr(start, end - start)));
                start = end + 2;
            }
            for (auto item : items) {
                while (!item.empty() && (item.back() == '.' || item.back() == ';')) {
                    item.remove_suffix(1);
                }
                // "CPA required" names "CPA".
                for (std::string_view tail :
                     {" required", " essential", " is essential", " is required", " preferred"}) {
                    if (lowerAscii(item).ends_with(tail)) {
                        item.remove_suffix(tail.size());
                    }
                }
                auto words = wordsOf(item);
                // A noun phrase, not "be a qualified teacher".
                if (!words.empty()) {
                    const auto& head = words.front().key;
                    const bool article = head == "a" || head == "an";
                    if ((isFunctionWord(head) && !article) || isActionVerb(head)) {
                        continue;
                    }
                }
                while (!words.empty() && kPraise.contains(words.front().key)) {
                    item = trim(item.substr(words.front().end));
                    words = wordsOf(item);
                }
                if (words.size() < 2 || words.size() > 8 || hasDigit(item) ||
                    item.find_first_of("(),:/") != std::string_view::npos ||
                    (!isLowerAscii(item.front()) && !startsUpper(item))) {
                    continue;
                }
                std::set<std::string> wanted;
                for (const auto& stem : contentStems(item)) {
                    if (!kGeneric.contains(stem)) {
                        wanted.insert(stem);
                    }
                }
                const bool seen =
                    !wanted.empty() &&
                    std::any_of(evidence.begin(), evidence.end(), [&](const auto& has) {
                        return overlap(wanted, has) == wanted.size();
                    });
                if (seen && shown.size() < 3) {
                    shown.emplace_back(item);
                }
            }
        }
    }
    return shown;
}

}  // namespace

LetterPlan planLetter(const CvProfile& cv, const JobPosting& job, const CommentsReading& comments,
                      std::size_t seed, std::size_t fewestWords, std::size_t mostWordsAsked) {
    auto phrases = sharedPhrases(cv, job);
    const Chooser choose(seed);

    auto mostWords = std::min(mostWordsAsked, comments.maxWords.value_or(mostWordsAsked));
    const StatedFigures stated(comments);
    // "I grew up near Harrogate" for a post in Harrogate: a tie to this job,
    // said with why the candidate wants it rather than among the practical
    // facts.
    const auto& jobWords = job.wordKeys;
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
    // "Don't mention my age or how long I've worked": no years, no "since".
    const bool noDurations =
        std::any_of(comments.avoid.begin(), comments.avoid.end(), [](const std::string& topic) {
            const auto lower = lowerAscii(topic);
            return lower.find("how long") != std::string::npos ||
                   lower.find("years") != std::string::npos ||
                   lower.find("dates") != std::string::npos;
        });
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
        // A post the comments leave out by its title goes; one whose
        // employer is only not to be named is said without the name.
        const auto where = a.position ? cv.positions[*a.position].title + " " +
                                            cv.positions[*a.position].employer + " " +
                                            cv.positions[*a.position].kind
                                      : std::string();
        const auto employerOnly =
            a.position ? cv.positions[*a.position].employer + " " + cv.positions[*a.position].kind
                       : std::string();
        const bool unnamed = !employerOnly.empty() && avoided(employerOnly);
        if (avoided(a.text) || (!where.empty() && avoided(where) && !unnamed)) {
            continue;
        }
        Evidence e;
        e.achievement = &a;
        e.unnamed = unnamed;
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
    const auto said = [](const Sentence& sentence) { return realise(sentence.item); };

    // Greeting; not "Dear The Old Mill Hiring Team".
    const std::string team = job.employer.starts_with("The ") ? "Hiring Team at " + job.employer
                                                              : job.employer + " Hiring Team";
    const std::string addressee = !comments.addressee.empty() ? comments.addressee
                                  : !job.addressee.empty()    ? job.addressee
                                  : !job.employer.empty()     ? team
                                                              : "Hiring Manager";
    letter.push_back({{plan::Greeting{addressee}, plan::kAlways}});

    // Opening: the role and the employer, who the candidate is, why this job.
    std::vector<std::string> introEmployers;
    std::string introPost;       // the employer the opening names, when it does
    std::size_t whoTheyAre = 0;  // where the opening's account of the applicant ends
    Paragraph opening;
    {
        plan::Application application;
        application.role = job.role;
        application.employer = job.employer;
        if (!job.team.empty() &&
            lowerAscii(job.role).find(lowerAscii(job.team)) == std::string::npos) {
            // "the School of Psychology" is no team; "Payments Platform" is.
            auto lowerTeam = lowerAscii(job.team);
            bool unitNamed = false;
            for (std::string_view unit :
                 {"school", "department", "faculty", "directorate", "division", "unit", "service",
                  "ward", "centre", "center", "institute", "team", "office", "clinic"}) {
                unitNamed = unitNamed || containsWord(lowerTeam, unit);
            }
            application.team = job.team;
            application.teamIsUnit = unitNamed;
        }
        if (!job.role.empty()) {
            static constexpr std::array<plan::Application::Form, plan::kApplicationForms> kForms = {
                plan::Application::Form::Apply, plan::Application::Form::Considered,
                plan::Application::Form::Accept};
            application.form = comments.tone == Tone::Enthusiastic
                                   ? plan::Application::Form::Excited
                                   : kForms[choose.pick(kForms.size(), 1)];
        }
        opening.push_back({application, plan::kAlways});
        auto intro = introFromSummary(cv);
        const auto contradicted = [&](const std::optional<plan::Item>& item) {
            return item && stated.contradicts(realise(*item));
        };
        // No summary or headline to say who the candidate is, or a bare
        // "I am a nursery practitioner.": the post they hold, or held last,
        // says more.
        if ((!intro || bareIntro(*intro, cv)) && !cv.positions.empty() &&
            !cv.positions.front().title.empty() && !cv.positions.front().employer.empty() &&
            namesJob(cv.positions.front().title, 6)) {
            const auto& post = cv.positions.front();
            plan::Post held;
            held.title = lowerTitleWords(post.title, cv.body, false);
            held.employer = post.employer;
            // "(toddler room, key person for 8 children)": what the post took
            // in, as the CV puts it.
            held.details = firstSentenceOf(post.details);
            held.years = noDurations ? 0 : post.years;
            held.current = post.lastYear == 9999;
            held.sinceYear = noDurations ? 0 : post.firstYear;
            intro = held;
            // A figure in the details the comments put otherwise: the post
            // without them.
            if (contradicted(intro)) {
                held.details.clear();
                intro = held;
            }
            introPost = post.employer;
        }
        if (contradicted(intro)) {
            // The comments put the figure right: who the candidate is, without it.
            auto plain = cv;
            plain.summary.clear();
            plain.summaryMore.clear();
            plain.years = stated.years();
            intro = introFromSummary(plain);
        }
        if (intro) {
            sayWhereTheyWork(*intro, cv, avoided);
            // "I am a nursery practitioner, currently at Little Acorns": the
            // employers the opening names are named.
            if (const auto* i = std::get_if<plan::IAm>(&*intro)) {
                introEmployers = i->at.employers;
            } else if (const auto* h = std::get_if<plan::Headline>(&*intro)) {
                introEmployers = h->at.employers;
            }
        }
        if (intro) {
            opening.push_back({*intro, plan::kLast});
            if (!cv.summaryMore.empty() && !stated.contradicts(cv.summaryMore)) {
                opening.push_back(
                    {plan::OwnWords{expandContractions(cv.summaryMore), true}, plan::kFirst});
            }
            // "From 2019 to 2024 I was a full-time carer for my mother.": a
            // returner's own account of the gap, where the letter opened on
            // the post before it.
            if (!introPost.empty() && tellsBreak(cv.summary) && !avoided(cv.summary)) {
                opening.push_back(
                    {plan::OwnWords{expandContractions(cv.summary), true}, plan::kAlways});
            }
        }
        whoTheyAre = opening.size();
        for (const auto& fact : comments.facts) {
            if (isCareerWish(fact) && !avoided(fact)) {
                opening.push_back({plan::OwnWords{fact}, plan::kAlways});
            }
        }
        // The ad's account of itself ("a fast-growing, award-winning installer
        // on a mission ...") is theirs: copied back it reads as flattery.
        for (const auto& fact : comments.facts) {
            if (tiesToJob(fact) && !avoided(fact)) {
                opening.push_back({plan::OwnWords{fact}, plan::kAlways});
            }
        }
    }
    // What the opening already says is not offered again as a skill.
    std::set<std::string> named;
    for (const auto& sentence : opening) {
        const auto text = said(sentence);
        for (const auto& p : phrases) {
            if (mentions(text, p)) {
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
    bool lastNamedEmployer = false;
    bool saidAlso = false;
    std::set<std::size_t> sameRoleUsed;
    std::set<std::string> beforeThat;  // employers a "Before that" has named
    for (std::size_t k = 0; k < evidence.size(); ++k) {
        const auto& e = evidence[k];
        auto& paragraph = k < 2 ? first : second;
        const int keep = k < 2 ? plan::kLast : k < 4 ? plan::kLater : plan::kFirst;
        if (!e.phrases.empty() && (k == 0 || k == 2 || paragraph.empty())) {
            const auto* p = e.phrases.front();
            if (!askedLines.contains(p->jobLine)) {
                if (auto ask = askFrom(job.lines[p->jobLine], choose, 10 + k)) {
                    askedLines.insert(p->jobLine);
                    const auto text = realise(*ask);
                    paragraph.push_back({*ask, keep});
                    for (const auto& other : phrases) {
                        if (mentions(text, other)) {
                            named.insert(other.text);
                        }
                    }
                }
            }
        }
        const auto& a = *e.achievement;
        if (a.ownWords) {
            paragraph.push_back({plan::OwnWords{a.text}, keep});
            for (const auto* p : e.phrases) {
                named.insert(p->text);
            }
            continue;
        }
        using Lead = plan::Example::Lead;
        plan::Example example;
        example.achievement = a;
        if (a.position) {
            example.employer = cv.positions[*a.position].employer;
            example.title = cv.positions[*a.position].title;
        }
        const auto& employer = example.employer;
        const auto& title = example.title;
        bool opensParagraph = k == 0 || k == 2;
        if (e.unnamed) {
            // "In a previous role, I ...": the post, not its name.
            example.lead = Lead::Unnamed;
            example.form = a.position.value_or(0) > 0 ? 1 : 0;
            example.employer.clear();
        } else if (lastPosition && a.position == lastPosition && opensParagraph &&
                   !employer.empty() && paragraphOpenedAt != a.position && !lastNamedEmployer) {
            example.lead = saidAlso ? Lead::At : Lead::AtAlso;
        } else if (lastPosition && a.position == lastPosition) {
            const auto alsoAt = [](std::size_t form) {
                plan::Example probe;
                probe.lead = Lead::SameRole;
                probe.form = form;
                return saysAlso(probe);
            };
            auto at = (choose.pick(plan::kSameRoleForms, 20) + k) % plan::kSameRoleForms;
            // Not "also" twice running, and each lead once while others are left.
            for (std::size_t tries = 0; tries < plan::kSameRoleForms; ++tries) {
                if (!(saidAlso && alsoAt(at)) && !sameRoleUsed.contains(at)) {
                    break;
                }
                at = (at + 1) % plan::kSameRoleForms;
            }
            if (saidAlso && alsoAt(at)) {
                at = 2;
            }
            sameRoleUsed.insert(at);
            example.lead = Lead::SameRole;
            example.form = at;
        } else if (isCourse(employer)) {
            example.lead = Lead::Course;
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
                example.lead = Lead::BeforeThatAs;
                example.title = lowerTitleWords(title, cv.body, false);
            } else if (earlier && !beforeThat.insert(employer).second) {
                // "Before that, at X" once; back at X later, "also".
                example.lead = Lead::AtAlso;
            } else {
                example.lead = earlier ? Lead::BeforeThatAt : Lead::At;
            }
        } else if (!title.empty()) {
            example.lead = Lead::AsTitle;
        } else {
            example.lead = k == 0 ? Lead::RecentWork : Lead::Also;
        }
        lastPosition = a.position;
        if (opensParagraph) {
            paragraphOpenedAt = a.position;
        }
        // "At the University of Glasgow, I ran ..." just before: the next
        // paragraph does not open on the same name again.
        lastNamedEmployer = example.lead == Lead::At || example.lead == Lead::AtAlso ||
                            example.lead == Lead::BeforeThatAt;
        saidAlso = saysAlso(example);
        // "At Acme, my work included a caseload of ...", "At Acme, the guest
        // review score rose ...", "At Acme, my results included ...".
        example.shape = a.workItem   ? plan::Example::Shape::WorkItem
                        : a.clause   ? plan::Example::Shape::Clause
                        : a.verbless ? plan::Example::Shape::Result
                                     : plan::Example::Shape::Action;
        // Only these say the line after words of their own; reading the CV
        // for its capitals costs.
        if (example.shape == plan::Example::Shape::WorkItem ||
            example.shape == plan::Example::Shape::Clause) {
            example.lowered = lowerLeadingWord(a.text, cv.body);
        }
        paragraph.push_back({example, keep});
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
            .push_back({plan::Standings{standings, !saidAlso, !welcomeSaid}, plan::kLater});
        saidAlso = true;
    }
    if (!held.empty()) {
        (second.empty() ? first : second)
            .push_back({plan::Held{held, !saidAlso, !welcomeSaid}, plan::kLater});
        saidAlso = true;
    }
    if (!more.empty()) {
        using Form = plan::Experience::Form;
        Form form = Form::Beyond;
        if (more.size() == 1) {
            form = saidAlso ? Form::OneAsWell : Form::One;
        } else if (!saidAlso && !welcomeSaid) {
            static constexpr std::array<Form, plan::kExperienceForms> kForms = {
                Form::AllMentioned, Form::Beyond, Form::AsksFor};
            form = kForms[choose.pick(kForms.size(), 3)];
        }
        // No examples for "beyond" to follow.
        if (form == Form::Beyond && evidence.empty()) {
            form = Form::Practical;
        }
        (second.empty() ? first : second).push_back({plan::Experience{more, form}, plan::kLater});
    }

    // "My GitHub": its address, said with the facts, answers it.
    const auto linkFor = [&](std::string_view kind) {
        for (const auto& [k, address] : cv.links) {
            if (k == kind) {
                return address;
            }
        }
        if (kind == "website" || kind == "site" || kind == "portfolio") {
            return cv.ownAddress;
        }
        return std::string();
    };
    // "my dissertation" with the CV's "Dissertation: Rail and the growth of
    // Victorian Leeds": the title the CV gives it.
    const auto titleFor = [&](std::string_view topic) {
        auto what = lowerAscii(topic);
        if (what.starts_with("my ")) {
            what.erase(0, 3);
        }
        if (what.empty() || wordCount(what) > 3) {
            return std::string();
        }
        for (const auto& [label, title] : cv.labelled) {
            if (label == what) {
                return title;
            }
        }
        return std::string();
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
            auto title = coveredBy(topic) ? std::string() : titleFor(topic);
            if (!title.empty()) {
                auto what = lowerAscii(topic).starts_with("my ") ? topic : "my " + topic;
                requested.push_back({plan::Attention{what, title, true}, plan::kLast});
            }
        }
    }
    // A thin letter names the dissertation or project the CV gives a title
    // of, when the comments have not already asked for it.
    if (requested.empty() && wordsIn(letter) + wordsIn({first, second}) < kFullBodyWords) {
        for (const auto& [label, title] : cv.labelled) {
            if ((label == "dissertation" || label == "thesis" || label.ends_with(" project") ||
                 label == "capstone") &&
                !avoided(title) && wordCount(title) <= 20) {
                requested.push_back({plan::Attention{"my " + label, title, false}, plan::kLater});
                break;
            }
        }
    }
    for (auto& sentence : requested) {
        // The realiser gives the title its quotes.
        auto& title = std::get<plan::Attention>(sentence.item).title;
        for (std::string_view quote : {"\"", "\xE2\x80\x9C", "\xE2\x80\x9D"}) {
            if (title.starts_with(quote)) {
                title.erase(0, quote.size());
            }
            if (title.ends_with(quote)) {
                title.resize(title.size() - quote.size());
            }
        }
    }
    // A title with quotes of its own inside ("\"Remote work\", using Python")
    // does not take ours.
    std::erase_if(requested, [](const Sentence& sentence) {
        const auto& title = std::get<plan::Attention>(sentence.item).title;
        return title.find('"') != std::string::npos ||
               title.find("\xE2\x80\x9D") != std::string::npos;
    });
    if (!requested.empty()) {
        auto& into = second.empty() ? first : second;
        into.insert(into.end(), requested.begin(), requested.end());
    }
    // A thin letter says more of what the CV holds: the other posts held and
    // the qualifications, as the CV names them. They are the first to go when
    // the letter runs long.
    {
        const auto words = wordsIn(letter) + wordsIn({first, second});
        if (words < kFullBodyWords) {
            Paragraph background;
            std::set<std::string> told = {introPost};  // employers the letter names
            told.insert(introEmployers.begin(), introEmployers.end());
            for (const auto& e : evidence) {
                if (e.achievement->position) {
                    told.insert(cv.positions[*e.achievement->position].employer);
                }
            }
            std::vector<plan::Post> posts;
            for (std::size_t i = 0; i < cv.positions.size() && posts.size() < 2; ++i) {
                const auto& position = cv.positions[i];
                // Where the opening's post began: "I joined Acme as an
                // apprentice in 2021."
                const bool openedAt = (!introPost.empty() && position.employer == introPost) ||
                                      std::find(introEmployers.begin(), introEmployers.end(),
                                                position.employer) != introEmployers.end();
                if (i > 0 && openedAt && position.firstYear > 0 && !position.title.empty() &&
                    position.title != cv.positions.front().title && namesJob(position.title, 6) &&
                    !avoided(position.title + " " + position.employer + " " + position.kind)) {
                    background.push_back(
                        {plan::Joined{position.employer,
                                      lowerTitleWords(position.title, cv.body, false),
                                      position.firstYear},
                         plan::kFirst});
                    continue;
                }
                if (told.contains(position.employer) || position.title.empty() ||
                    position.employer.empty() || !namesJob(position.title, 6) ||
                    avoided(position.title + " " + position.employer + " " + position.kind)) {
                    continue;
                }
                // "a trunking driver at Mourne Freight Ltd (nights, Belfast to
                // Dublin port runs)".
                plan::Post post;
                post.title = lowerTitleWords(position.title, cv.body, false);
                post.employer = position.employer;
                post.details = firstSentenceOf(position.details);
                post.current = position.lastYear == 9999;
                posts.push_back(std::move(post));
            }
            if (!posts.empty()) {
                background.push_back({plan::OtherPosts{posts}, plan::kFirst});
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
                lowerText(realise({letter.back()}) + " " + realise({first, second}));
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
                    // "an MSc in Social Policy" said names "MSc Social Policy".
                    saidSoFar.find(withIn(lowerText(withoutYear(name)))) == std::string::npos &&
                    !heldAlready && lowerText(name) != lowerText(cv.name) && !allCapitals(name) &&
                    named >= 2 && !language && wordCount(name) <= 10 &&
                    (listed.contains(name) || name.find(" at ") == std::string::npos) &&
                    std::find(held.begin(), held.end(), name) == held.end()) {
                    // "High school diploma" is said mid-sentence as "high
                    // school diploma"; "Level 3 ..." and "NVQ ..." keep theirs.
                    auto words = wordsOf(name);
                    const bool sentenceCase = std::all_of(
                        words.begin() + std::min<std::ptrdiff_t>(1, std::ssize(words)), words.end(),
                        [](const Word& w) { return !isUpperAscii(w.text[0]); });
                    if (!words.empty() && isUpperAscii(name[0]) && sentenceCase &&
                        !writtenAsName(words[0].text, cv.body) &&
                        !lexicon::has(lexicon::WordClass::QualificationWord, words[0].key) &&
                        words[0].key != "level" && !hasDigit(name)) {
                        name = lowerFirst(name);
                    }
                    qualifications.push_back(name);
                }
            }
            if (!qualifications.empty()) {
                background.push_back({plan::Qualifications{qualifications}, plan::kFirst});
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
                                met.push_back(item);
                                ++answered;
                                break;
                            }
                        }
                    }
                }
                if (!met.empty()) {
                    background.push_back(
                        {plan::Covers{met, qualifications.size() > 1}, plan::kFirst});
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
                    more.push_back(
                        {plan::OwnWords{expandContractions(sentence), true}, plan::kFirst});
                } else if (isDescriptive(firstWord)) {
                    more.push_back({plan::Description{sentence}, plan::kFirst});
                }
            }
            auto& opened = letter[1];
            opened.insert(opened.end(), more.begin(), more.end());
            // The CV's own list of skills, those the letter has not said.
            const auto saidHere = lowerText(realise({opened}) + " " + realise({first, second}));
            std::vector<std::string> skills;
            for (const auto& skill : cv.skills) {
                if (skills.size() < 5 && saidHere.find(lowerText(skill)) == std::string::npos &&
                    !avoided(skill)) {
                    skills.push_back(skill);
                }
            }
            if (skills.size() >= 2) {
                background.push_back({plan::Skills{skills}, plan::kFirst});
            }
            // School results the CV lists under their own label ("GCSEs
            // (2024): Maths 6, English 5"): what an apprentice's ad asks for.
            for (const auto& [label, results] : cv.labelled) {
                static constexpr std::array<std::pair<std::string_view, std::string_view>, 5>
                    kExams = {{{"gcse", "GCSEs"},
                               {"a level", "A levels"},
                               {"a-level", "A levels"},
                               {"highers", "Highers"},
                               {"leaving cert", "Leaving Certificate results"}}};
                for (const auto& [opening, name] : kExams) {
                    if (!label.starts_with(opening) || avoided(results)) {
                        continue;
                    }
                    std::vector<std::string> grades;
                    for (auto part : commaParts(results)) {
                        grades.emplace_back(part);
                    }
                    // "(2024)" as the label gives it.
                    std::string when;
                    if (auto open = label.find(" ("); open != std::string::npos) {
                        when = label.substr(open);
                    }
                    if (grades.size() >= 2 &&
                        std::all_of(grades.begin(), grades.end(), [](const std::string& g) {
                            return hasDigit(g) && wordCount(g) <= 4;
                        })) {
                        background.push_back(
                            {plan::Grades{std::string(name) + when, grades}, plan::kFirst});
                    }
                    break;
                }
            }
            // Cards, licences and tickets the summary names on their own ("ADR
            // tanker card. Driver CPC."): held, as the CV names them.
            std::vector<std::string> credentials;
            for (const auto& sentence : cv.summaryRest) {
                auto words = wordsOf(sentence);
                if (words.empty() || words.size() > 5 || isActionVerb(words[0].key) ||
                    words[0].key == "i" || stated.contradicts(sentence) || avoided(sentence) ||
                    saidHere.find(lowerText(withoutStops(sentence))) != std::string::npos ||
                    std::none_of(words.begin(), words.end(),
                                 [](const Word& w) { return isCredentialWord(w.key); })) {
                    continue;
                }
                // "an ADR tanker card", but "Driver CPC" is a name.
                auto name = withoutStops(sentence);
                const auto& last = words.back().text;
                credentials.push_back(startsUpper(last) || hasDigit(last)
                                          ? name
                                          : std::string(articleFor(name)) + " " + name);
            }
            if (!credentials.empty()) {
                background.push_back({plan::Held{credentials, true, false}, plan::kFirst});
            }
            auto& into = second.empty() ? first : second;
            into.insert(into.end(), background.begin(), background.end());
        }
    }
    // A thin letter says which of the ad's requirements the CV shows, in the
    // ad's words, and why this employer, in the applicant's.
    if (wordsIn(letter) + wordsIn({first, second}) < kFullBodyWords) {
        const auto said = lowerText(realise(letter) + " " + realise({first, second}));
        auto shown = requirementsShown(cv, job, comments, askedLines);
        std::erase_if(shown, [&](const std::string& item) {
            return said.find(lowerText(item)) != std::string::npos || avoided(item);
        });
        for (auto& item : shown) {
            item = lowerLeadingWord(item, "");
        }
        if (!shown.empty()) {
            (second.empty() ? first : second).push_back({plan::Shown{shown}, plan::kLater});
        }
    }
    if (wordsIn(letter) + wordsIn({first, second}) < kFullBodyWords) {
        if (auto drawn = drawnBy(job)) {
            letter[1].insert(letter[1].begin() + static_cast<std::ptrdiff_t>(whoTheyAre),
                             {*drawn, plan::kLater});
        }
    }
    letter.push_back(std::move(first));
    letter.push_back(std::move(second));

    // The comments' facts and the languages the job asks for.
    Paragraph facts;
    // "I have been doing this for 6 years" when the opening already says "with
    // 6 years of experience": said once.
    const auto openingFigures = figuresIn(realise({letter[1]}));
    const auto saidAlready = [&](const std::string& fact) {
        const auto figures = figuresIn(fact);
        return !figures.empty() && wordCount(fact) <= 8 &&
               std::all_of(figures.begin(), figures.end(), [&](const StatedFigure& f) {
                   return std::any_of(openingFigures.begin(), openingFigures.end(),
                                      [&](const StatedFigure& o) {
                                          return o.number == f.number && o.unit == f.unit;
                                      });
               });
    };
    for (std::size_t i = 0; i < comments.facts.size(); ++i) {
        const auto& text = comments.facts[i];
        if (avoided(text) || isCareerWish(text) || tiesToJob(text) || saidAlready(text)) {
            continue;
        }
        const bool lead =
            i == 0 && text.starts_with("I ") && isPractical(text) && choose.pick(2, 4) == 0;
        facts.push_back({plan::Fact{text, lead}, plan::kAlways});
    }
    // "Full UK driving licence and access to a car": where the ad asks for
    // driving and the comments say nothing of it, what the CV says.
    if ((job.wordKeys.contains("driving") || job.wordKeys.contains("driver") ||
         job.wordKeys.contains("car")) &&
        std::none_of(comments.facts.begin(), comments.facts.end(), [](const std::string& f) {
            const auto lower = lowerAscii(f);
            return lower.find("driv") != std::string::npos ||
                   lower.find("car") != std::string::npos ||
                   lower.find("licen") != std::string::npos;
        })) {
        const bool listed = std::any_of(
            cv.qualifications.begin(), cv.qualifications.end(),
            [](const auto& q) { return lowerAscii(q).find("driving licen") != std::string::npos; });
        // "I drive and I have my own car." said already from the CV.
        const auto saidAlready = " " + lowerText(realise(letter) + " " + realise({facts}));
        const bool drivingSaid = saidAlready.find(" drive") != std::string::npos ||
                                 saidAlready.find(" own car") != std::string::npos ||
                                 saidAlready.find("driving licen") != std::string::npos;
        if (auto driving = drivingFact(cv.body);
            !driving.empty() && !avoided(driving) && !listed && !drivingSaid) {
            facts.push_back({plan::Fact{driving, false}, plan::kLater});
        }
    }
    // The links the comments ask for, and those the ad asks to see ("a
    // portfolio or GitHub") that the CV gives.
    std::vector<std::string> linkKinds(comments.links.begin(), comments.links.end());
    for (std::string_view kind : {"portfolio", "github", "gitlab", "behance", "dribbble"}) {
        if (job.wordKeys.contains(kind) &&
            std::find(linkKinds.begin(), linkKinds.end(), kind) == linkKinds.end()) {
            linkKinds.emplace_back(kind);
        }
    }
    std::set<std::string> linked;
    for (const auto& kind : linkKinds) {
        if (auto link = linkFor(kind); !link.empty() && linked.insert(link).second) {
            facts.push_back({plan::Link{kind, link}, plan::kAlways});
        }
    }
    // The languages the job asks for, each with its level as the CV gives it;
    // one the comments speak of is theirs to say.
    plan::Languages languages;
    const auto& jobKeys = job.stems;
    std::string factsLower;
    for (const auto& fact : comments.facts) {
        factsLower += lowerAscii(fact) + "\n";
    }
    for (const auto& spoken : languagesOf(cv)) {
        auto key = lowerAscii(spoken.language);
        if (jobKeys.contains(stem(key)) && !containsWord(factsLower, key)) {
            languages.spoken.push_back({spoken.language, spoken.level});
        }
    }
    if (!languages.spoken.empty()) {
        facts.push_back({languages, plan::kLater});
    }
    letter.push_back(std::move(facts));

    // Closing. A thin letter first says which of the role's duties the
    // applicant looks forward to, in the ad's own words.
    Paragraph closing;
    if (wordsIn(letter) < kFullBodyWords) {
        std::vector<std::string> duties;
        for (std::size_t at = 0; at < job.lines.size(); ++at) {
            const auto& line = job.lines[at];
            // "You will support pupils 1:1 ...", "The post holder will design
            // ...": what follows is the duty.
            std::string_view text = line.text;
            bool toldToYou = false;
            for (std::string_view opener :
                 {"you will ", "you'll ", "the post holder will ", "the postholder will ",
                  "the successful candidate will ", "the successful applicant will "}) {
                if (lowerAscii(text.substr(0, opener.size())) == opener) {
                    text = text.substr(opener.size());
                    toldToYou = true;
                }
            }
            // "As an apprentice you will learn ...", "In this role, you'll ...".
            if (const auto lowerLine = lowerAscii(text);
                !toldToYou && (lowerLine.starts_with("as ") || lowerLine.starts_with("in "))) {
                for (std::string_view opener : {" you will ", " you'll "}) {
                    const auto at = lowerLine.find(opener);
                    if (at != std::string::npos && wordCount(lowerLine.substr(0, at)) <= 5) {
                        text = text.substr(at + opener.size());
                        toldToYou = true;
                        break;
                    }
                }
            }
            // "... repair our production lines: mechanical, electrical ...":
            // the duty, not its list.
            if (toldToYou) {
                text = text.substr(0, text.find(": "));
            }
            const auto lower = lowerAscii(text);
            auto words = wordsOf(text);
            // A duty opens on its verb: one the lexicon knows, or, under the
            // ad's own heading of duties or after "You will", a word before
            // "the", "out", "and" and the like ("Keep the salon clean",
            // "Carry out checks"), not "Password resets".
            static const std::set<std::string, std::less<>> kAfterVerb = {
                "the", "a", "an", "out", "up", "and", "our", "their", "all", "new", "with", "to"};
            // What an ad asks of a person, never a duty: "Experience and ...".
            static const std::set<std::string, std::less<>> kAsked = {
                "experience",    "knowledge",  "ability",    "understanding", "skill",
                "qualification", "degree",     "licence",    "license",       "fluency",
                "strong",        "excellent",  "good",       "flexibility",   "willingness",
                "availability",  "commitment", "enthusiasm", "passion",       "interest",
                "desire",        "right"};
            const bool opensWithVerb =
                words.size() > 1 && !kAsked.contains(words[0].key) &&
                // "Own hand tools" asks what the applicant has.
                !(line.kind == JobLineKind::Requirement && words[0].key == "own") &&
                (isActionVerb(words[0].key) ||
                 ((line.kind == JobLineKind::Duty || toldToYou) && !isCommonWord(words[0].key) &&
                  !isTitleWord(words[0].key) && kAfterVerb.contains(words[1].key)) ||
                 // A list of duties the reader took for requirements: "Put away
                 // pallets", "Carry out checks".
                 (line.kind == JobLineKind::Requirement && !isCommonWord(words[0].key) &&
                  (words[1].key == "out" || words[1].key == "away")));
            // A line about the job that reads as a duty ("Carry out safe
            // loading ..."), when it speaks to no one.
            const bool readsAsDuty =
                (line.kind == JobLineKind::Duty || line.kind == JobLineKind::About ||
                 line.kind == JobLineKind::Requirement) &&
                (line.kind == JobLineKind::Duty || toldToYou ||
                 (!containsWord(lower, "you") && !containsWord(lower, "your")));
            if (duties.size() == weights::kMostDuties || askedLines.contains(at) || !readsAsDuty ||
                line.welcome || words.size() < 3 || words.size() > (toldToYou ? 28U : 18U) ||
                // "Reports to ...": said of the post, not a duty to take on.
                lowerAscii(words[0].text) != words[0].key ||
                // "U.S. survey courses": a stop inside reads as two sentences.
                trim(text).substr(0, trim(text).size() - 1).find('.') != std::string_view::npos ||
                !opensWithVerb || isPastTense(words[0].key) || words[0].text.ends_with("ing") ||
                text.find(": ") != std::string::npos || containsWord(lower, "you") ||
                containsWord(lower, "your") ||
                // Told to the applicant, "our production lines" is theirs to
                // say as "your", in runs shorter than a copied sentence;
                // otherwise it is the ad speaking of itself.
                ((containsWord(lower, "our") || containsWord(lower, "us")) &&
                 (!toldToYou || longestRunBetween(words, {"our", "us"}) >= 8)) ||
                containsWord(lower, "we") ||
                std::any_of(words.begin(), words.end(),
                            [](const Word& w) { return isLanguageName(w.key); })) {
                continue;
            }
            // "... on a night rota (4 on, 4 off)": the aside stays the ad's.
            if (text.ends_with(")")) {
                if (auto open = text.rfind(" ("); open != std::string_view::npos) {
                    text = text.substr(0, open);
                }
            }
            auto duty = lowerLeadingWord(text, "");
            while (!duty.empty() && (duty.back() == '.' || duty.back() == ';')) {
                duty.pop_back();
            }
            duties.push_back(toYou(duty));
        }
        if (!duties.empty()) {
            closing.push_back({plan::Duties{duties}, plan::kFirst});
        }
    }
    // Still thin: a confident word on the fit, where a post the CV names is
    // the same trade as the role ("trunking driver" for "Tanker Driver").
    if (wordsIn(letter) + wordsIn({closing}) < weights::kThinWords &&
        comments.tone != Tone::Confident) {
        static const std::set<std::string, std::less<>> kRank = {
            "senior",    "junior", "assistant", "lead",    "head",    "trainee", "apprentice",
            "principal", "chief",  "deputy",    "manager", "officer", "worker",  "staff"};
        auto roleStems = contentStems(job.role);
        std::erase_if(roleStems, [](const std::string& s) { return kRank.contains(s); });
        for (const auto& position : cv.positions) {
            if (position.title.empty() || !namesJob(position.title, 6) ||
                position.title.find(" at ") != std::string::npos ||
                avoided(position.title + " " + position.employer + " " + position.kind)) {
                continue;
            }
            if (overlap(roleStems, contentStems(position.title)) > 0) {
                // Once named, "my experience" says it.
                auto title = lowerTitleWords(position.title, cv.body, false);
                if (lowerText(realise(letter)).find(lowerText(title)) != std::string::npos) {
                    title.clear();
                }
                closing.push_back({plan::Prepared{title, choose.pick(3, 31)}, plan::kLater});
                break;
            }
        }
    }
    closing.push_back({plan::Close{comments.tone, job.employer,
                                   comments.tone == Tone::Plain ? choose.pick(plan::kCloseForms, 5)
                                                                : std::size_t{0}},
                       plan::kAlways});
    // Still thin: the courtesy a reader expects, unless the comments already
    // say when the applicant can meet.
    if (wordsIn(letter) + wordsIn({closing}) < kFullBodyWords &&
        std::none_of(comments.facts.begin(), comments.facts.end(), [](const std::string& f) {
            auto lower = lowerAscii(f);
            return lower.find("interview") != std::string::npos ||
                   lower.find("available") != std::string::npos;
        })) {
        closing.push_back({plan::Courtesy{}, plan::kFirst});
    }
    letter.push_back(std::move(closing));

    std::string signOff = !comments.signOff.empty()       ? comments.signOff
                          : comments.tone == Tone::Warm   ? "Warm regards,"
                          : comments.tone == Tone::Formal ? "Yours sincerely,"
                          : comments.tone == Tone::Plain  ? "Sincerely,"
                                                          : "Best regards,";
    const auto signature = cv.name.empty() ? signOff : signOff + "\n" + cv.name;

    // Nothing the CV says against a figure the comments state.
    for (std::size_t p = 1; p + 1 < letter.size(); ++p) {
        std::erase_if(letter[p], [&](const Sentence& sentence) {
            const auto text = said(sentence);
            return std::find(comments.facts.begin(), comments.facts.end(), text) ==
                       comments.facts.end() &&
                   stated.contradicts(text);
        });
    }

    // Long enough to make the case, short enough to be read: the extras go
    // first, then the second example of each paragraph.
    auto budget = mostWords > wordCount(signature) ? mostWords - wordCount(signature) : 0;
    auto comfortable =
        std::max(fewestWords, std::min<std::size_t>(budget, weights::kComfortableWords));
    trimTo(letter, std::min(comfortable, budget), 3);
    trimTo(letter, budget, 2);
    trimTo(letter, budget, 1);

    return LetterPlan{std::move(letter), signOff, cv.name};
}

}  // namespace letter_writer
