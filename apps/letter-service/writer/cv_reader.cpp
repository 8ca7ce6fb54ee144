#include "cv_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "extra_readings.h"
#include "lexicon.h"
#include "text_scan.h"

namespace letter_writer {
namespace {

const std::set<std::string, std::less<>>& credentials() {
    static const std::set<std::string, std::less<>> words = {
        "phd",  "msc",   "mba", "md",    "bsc",   "ba",    "ma",    "med",   "bed",  "pgce", "rn",
        "bsn",  "msn",   "cpa", "cfa",   "pmp",   "pe",    "esq",   "cissp", "acca", "cima", "frcp",
        "dnp",  "np",    "lpn", "meng",  "beng",  "dphil", "llb",   "llm",   "jd",   "rgn",  "cpsm",
        "ceng", "mcips", "aca", "fca",   "cipd",  "shrm",  "cscs",  "ccrn",  "aprn", "bn",   "mph",
        "mpa",  "edd",   "qts", "mcipd", "fcipd", "mrics", "frics", "fcca",  "mciob"};
    return words;
}

bool isParticle(std::string_view lowerWord) {
    static const std::set<std::string, std::less<>> words = {
        "van", "von", "der", "den", "de",    "da", "di",  "del", "della", "la", "le",
        "du",  "dos", "das", "bin", "binti", "al", "ter", "ten", "y",     "e"};
    return words.contains(lowerWord);
}

bool namesJobIn(std::string_view text) {
    auto words = wordsOf(text);
    return std::any_of(words.begin(), words.end(),
                       [](const Word& w) { return isTitleWord(w.key); });
}

// The part of a header line before its first separator.
std::string_view firstSegment(std::string_view line) {
    std::size_t cut = line.size();
    for (std::string_view sep : {"|", "\xC2\xB7", "\xE2\x80\xA2", "\t", " \xE2\x80\x93 ",
                                 " \xE2\x80\x94 ", " - ", ",", "(", "/"}) {
        cut = std::min(cut, line.find(sep));
    }
    return trim(line.substr(0, cut));
}

std::optional<std::string> nameFrom(std::string_view line) {
    auto lower = lowerAscii(line);
    if (lower.starts_with("name:")) {
        line = trim(line.substr(5));
    }
    // "Margaret (Peggy) Adeyemi": a name used day to day, in brackets, is no
    // separator; the name signs without it.
    std::string unbracketed(line);
    std::string nickname;  // " (Peggy)", put back after the first name
    if (auto open = unbracketed.find(" (");
        open != std::string::npos &&
        wordCount(std::string_view(unbracketed).substr(0, open)) <= 2) {
        auto close = unbracketed.find(')', open);
        if (close != std::string::npos && close - open <= 24 &&
            wordCount(std::string_view(unbracketed).substr(open + 2, close - open - 2)) == 1 &&
            close + 1 < unbracketed.size() && unbracketed[close + 1] == ' ') {
            nickname = unbracketed.substr(open, close + 1 - open);
            unbracketed.erase(open, close + 1 - open);
        }
    }
    line = unbracketed;
    auto segment = firstSegment(line);
    auto words = wordsOf(segment);
    // "Dr. Mateus Lins", "Ms Funmi Reid": a title is not signed.
    if (words.size() > 2 &&
        lexicon::has(lexicon::WordClass::Honorific, lowerAscii(words.front().text))) {
        auto rest = segment.substr(words.front().end);
        segment = trim(rest.substr(rest.find_first_not_of(". ") == std::string_view::npos
                                       ? rest.size()
                                       : rest.find_first_not_of(". ")));
        words = wordsOf(segment);
    }
    // Credentials written without a comma ("Amara Nwosu RN", "Raj Iyer
    // CEng MICE", "Jo Hart BSc (Hons)").
    const bool shouted = allCapitals(segment);
    // Everything from the first credential on: "Jo Hart BSc (Hons) Paramedic Science".
    for (std::size_t k = 2; k < words.size(); ++k) {
        if (isCredential(words[k].text)) {
            segment = trim(segment.substr(0, words[k].offset));
            words.resize(k);
            break;
        }
    }
    while (words.size() > 2 &&
           (isCredential(words.back().text) ||
            lexicon::has(lexicon::WordClass::QualificationWord, lowerAscii(words.back().text)) ||
            (!shouted && words.back().text.size() <= 5 && allCapitals(words.back().text)) ||
            (!shouted && words.back().text.size() <= 5 && isUpperAscii(words.back().text[0]) &&
             isUpperAscii(words.back().text.back())))) {
        segment = trim(segment.substr(0, words.back().offset));
        words.pop_back();
    }
    if (words.size() < 2 || words.size() > 5) {
        return std::nullopt;
    }
    int capitalised = 0;
    for (const auto& w : words) {
        if (hasDigit(w.text) || w.text.find('+') != std::string_view::npos ||
            w.text.find('#') != std::string_view::npos) {
            return std::nullopt;
        }
        static const std::set<std::string, std::less<>> notNames = {
            "curriculum", "vitae",   "resume",     "résumé", "cv",    "profile",
            "summary",    "contact", "experience", "page",   "cover", "letter"};
        if (notNames.contains(w.key) || notNames.contains(lowerAscii(w.text))) {
            return std::nullopt;
        }
        if (startsUpper(w.text)) {
            ++capitalised;
        } else if (!isParticle(w.key)) {
            return std::nullopt;
        }
    }
    // Nothing but the words and the spaces, dots and hyphens between them.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        auto gap = segment.substr(words[i].end, words[i + 1].offset - words[i].end);
        if (gap.find_first_not_of(" .") != std::string_view::npos) {
            return std::nullopt;
        }
    }
    if (capitalised < 2) {
        return std::nullopt;
    }
    // "Shift Lead" is a job, not a person; "Ann Cook" may well be a person.
    static const std::set<std::string, std::less<>> surnames = {
        "cook",  "head",   "fellow", "sister", "steward", "partner", "owner",  "driver", "baker",
        "mason", "porter", "coach",  "chief",  "carer",   "clerk",   "writer", "editor", "planner"};
    if (isTitleWord(words.back().key) && !surnames.contains(words.back().key)) {
        return std::nullopt;
    }
    auto name = collapseSpaces(segment.substr(0, words.back().end));
    if (!nickname.empty() && name.find(' ') != std::string::npos) {
        name.insert(name.find(' '), nickname);
    }
    if (!allCapitals(name)) {
        return name;
    }
    std::string cased;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            cased +=
                segment.substr(words[i - 1].end, words[i].offset - words[i - 1].end).find('.') !=
                        std::string_view::npos
                    ? ". "
                    : " ";
        }
        auto lowerWord = lowerAscii(words[i].text);
        cased +=
            (i > 0 && isParticle(lowerWord)) ? normalKey(words[i].text) : nameCase(words[i].text);
    }
    return cased;
}

std::optional<CvSection> headingOf(std::string_view line, bool capitalsAreHeadings) {
    bool bulleted = false;
    stripBullet(line, &bulleted);
    // "PUBLICATIONS (selected, 11 in total)": the heading is before the bracket.
    if (auto open = line.find(" ("); open != std::string_view::npos && line.ends_with(")")) {
        line = trim(line.substr(0, open));
    }
    if (bulleted || line.size() > 48 || endsSentence(line)) {
        return std::nullopt;
    }
    auto words = wordsOf(line);
    if (words.empty() || words.size() > 5) {
        return std::nullopt;
    }
    std::string lower = lowerAscii(line);
    while (!lower.empty() && (lower.back() == ':' || lower.back() == ' ')) {
        lower.pop_back();
    }
    // The sections a CV is made of, by the words their headings use.
    struct Kind {
        std::string_view word;
        CvSection section;
    };
    static constexpr std::array<Kind, 37> kinds = {{
        {"appointments", CvSection::Experience},
        {"posts held", CvSection::Experience},
        {"history", CvSection::Experience},
        {"service", CvSection::Experience},
        {"placement", CvSection::Experience},
        {"internship", CvSection::Experience},
        {"roles", CvSection::Experience},
        {"summary", CvSection::Summary},
        {"profile", CvSection::Summary},
        {"about me", CvSection::Summary},
        {"objective", CvSection::Summary},
        {"personal statement", CvSection::Summary},
        {"experience", CvSection::Experience},
        {"employment", CvSection::Experience},
        {"work history", CvSection::Experience},
        {"career", CvSection::Experience},
        {"positions", CvSection::Experience},
        {"projects", CvSection::Experience},
        {"achievements", CvSection::Experience},
        {"accomplishments", CvSection::Experience},
        {"volunteer", CvSection::Experience},
        {"leadership", CvSection::Experience},
        {"education", CvSection::Education},
        {"qualifications", CvSection::Education},
        {"certifications", CvSection::Education},
        {"certificates", CvSection::Education},
        {"licen", CvSection::Education},
        {"training", CvSection::Education},
        {"courses", CvSection::Education},
        {"publications", CvSection::Other},
        {"skills", CvSection::Skills},
        {"competenc", CvSection::Skills},
        {"expertise", CvSection::Skills},
        {"technologies", CvSection::Skills},
        {"languages", CvSection::Languages},
        {"interests", CvSection::Other},
        {"references", CvSection::Other},
    }};
    bool labelled = !line.empty() && line.back() == ':';
    for (const auto& kind : kinds) {
        if (lower.find(kind.word) != std::string::npos && (words.size() <= 4 || labelled)) {
            return kind.section;
        }
    }
    if ((labelled || (capitalsAreHeadings && allCapitals(line))) && words.size() <= 3) {
        return CvSection::Other;
    }
    return std::nullopt;
}

bool looksLikeContact(std::string_view line) {
    auto lower = lowerAscii(line);
    if (line.find('@') != std::string_view::npos || lower.find("linkedin") != std::string::npos ||
        lower.find("github.com") != std::string::npos || lower.find("http") != std::string::npos ||
        lower.find("www.") != std::string::npos || lower.starts_with("phone") ||
        lower.starts_with("email") || lower.starts_with("e-mail") || lower.starts_with("tel") ||
        lower.starts_with("address") || lower.starts_with("mobile")) {
        return true;
    }
    int digits = 0;
    for (char c : line) {
        digits += isDigit(c) ? 1 : 0;
    }
    return digits >= 7 && line.find('+') != std::string_view::npos;
}

bool isYear(std::string_view word) {
    return word.size() == 4 && (word.starts_with("19") || word.starts_with("20")) &&
           std::all_of(word.begin(), word.end(), isDigit);
}

// Where the next year written in the text starts, from `from` on: "2019",
// "2019-2021", "05/2020". npos when none.
std::size_t yearAt(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i + 4 <= text.size(); ++i) {
        bool start = i == 0 || !isDigit(text[i - 1]);
        bool end = i + 4 == text.size() || !isDigit(text[i + 4]);
        if (start && end && isYear(text.substr(i, 4))) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool holdsYear(std::string_view word) {
    return yearAt(word, 0) != std::string_view::npos;
}

bool hasDates(std::string_view line) {
    for (const auto& w : wordsOf(line)) {
        if (holdsYear(w.text) || w.key == "present" || w.key == "current" || w.key == "now") {
            return true;
        }
    }
    return false;
}

// "2019 - 2021", "(Jan 2022 - Present)", "2021-present": first and last.
std::pair<int, int> yearsOf(std::string_view line) {
    int first = 0;
    int last = 0;
    const auto see = [&](int year) {
        first = first == 0 ? year : std::min(first, year);
        last = std::max(last, year);
    };
    for (auto at = yearAt(line, 0); at != std::string_view::npos; at = yearAt(line, at + 4)) {
        see(std::stoi(std::string(line.substr(at, 4))));
    }
    // "(weekends since 2023)": held still.
    const auto lineWords = wordsOf(line);
    for (std::size_t k = 0; k + 1 < lineWords.size(); ++k) {
        if (lineWords[k].key == "since" && isYear(lineWords[k + 1].text) && first != 0) {
            last = 9999;
        }
    }
    for (const auto& w : lineWords) {
        // "2021-present" and "2022-now" are one word.
        std::string_view key = w.key;
        if (auto dash = key.rfind('-'); dash != std::string_view::npos) {
            key = key.substr(dash + 1);
        }
        if (first != 0 && (key == "present" || key == "current" || key == "now" || key == "today" ||
                           key == "date")) {
            last = 9999;
        }
    }
    return {first, last};
}

CvPosition positionFrom(std::string_view line) {
    const auto [firstYear, lastYear] = yearsOf(line);
    // Drop the dates: a trailing "(2021 to present)" or ", 2017 - 2021", or a
    // leading "2016 - 2019  Midlands Foods, ...". A bracket inside the line
    // stays: "Class Teacher (Year 4), St Anne's ...".
    std::string text(trim(line));
    if (!text.empty() && isDigit(text.front())) {
        auto words = wordsOf(text);
        std::size_t cut = 0;
        for (const auto& w : words) {
            bool dateWord = hasDigit(w.text) || w.key == "now" || w.key == "present" ||
                            w.key == "current" || w.key == "to" || w.key == "today";
            if (!dateWord) {
                break;
            }
            cut = w.end;
        }
        if (cut > 0 && cut < text.size()) {
            text = std::string(trim(std::string_view(text).substr(cut)));
            while (!text.empty() && (text.front() == '-' || text.front() == ':' ||
                                     text.front() == '|' || text.front() == ',')) {
                text = std::string(trim(std::string_view(text).substr(1)));
            }
            if (text.starts_with("\xE2\x80\x93") || text.starts_with("\xE2\x80\x94")) {
                text = std::string(trim(std::string_view(text).substr(3)));
            }
        }
    }
    if (auto open = text.rfind('(');
        open != std::string::npos && text.back() == ')' && hasDates(text.substr(open))) {
        text.resize(open);
    }
    // "..., Swindon (toddler room, key person for 8 children)": a list in
    // brackets at the end tells what the post took in, not a name.
    std::string details;
    if (auto open = text.rfind('('); open != std::string::npos && open + 1 < text.size() &&
                                     text.back() == ')' && isLowerAscii(text[open + 1]) &&
                                     text.find_first_of(",;", open) != std::string::npos &&
                                     text.find('(') == open) {
        details = trim(std::string_view(text).substr(open + 1, text.size() - open - 2));
        text = std::string(trim(std::string_view(text).substr(0, open)));
    }
    // "Trunking driver, Mourne Freight Ltd - nights, Belfast to Dublin port
    // runs": after the names, a dash and lower case tell what the post was.
    if (auto dash = text.find(" - "); details.empty() && dash != std::string::npos &&
                                      dash + 3 < text.size() && isLowerAscii(text[dash + 3]) &&
                                      text.find(", ") < dash) {
        details = trim(std::string_view(text).substr(dash + 3));
        while (details.ends_with('.')) {
            details.pop_back();
        }
        text.resize(dash);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    auto push = [&](std::size_t end) {
        auto part = std::string(trim(std::string_view(text).substr(start, end - start)));
        if (!part.empty() && !hasDates(part)) {
            parts.push_back(part);
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t skip = 0;
        if (text[i] == ',' || text[i] == '|') {
            skip = 1;
        } else if (text.compare(i, 3, " - ") == 0 || text.compare(i, 3, " @ ") == 0) {
            skip = 3;
        } else if (text.compare(i, 5, " \xE2\x80\x93 ") == 0 ||
                   text.compare(i, 5, " \xE2\x80\x94 ") == 0) {
            skip = 5;
        } else if (text.compare(i, 4, " at ") == 0 && text.find(", ") == std::string::npos &&
                   text.find(" | ") == std::string::npos) {
            skip = 4;
        } else if (text.compare(i, 3, "\xC2\xB7 ") == 0) {
            skip = 2;
        }
        if (skip > 0) {
            push(i);
            start = i + skip;
            i += skip - 1;
        }
    }
    push(text.size());
    CvPosition position;
    // The organisation by its own marker ("Hospital", "Ltd", "Council")
    // before anything else the line names; a ward, department or team is
    // part of one, and a name after the organisation is its place.
    std::vector<const std::string*> named;
    for (const auto& part : parts) {
        bool titled = false;
        for (const auto& w : wordsOf(part)) {
            titled = titled || isTitleWord(w.key);
        }
        if (titled && position.title.empty()) {
            position.title = part;
        } else if (wordCount(part) <= 6 && startsUpper(part)) {
            named.push_back(&part);
        }
    }
    const auto organisation = [](const std::string& part) {
        return lexicon::findIn(lexicon::WordClass::OrganisationMarker, lowerText(part)).has_value();
    };
    const auto unit = [&](const std::string& part) {
        auto lower = lowerText(part);
        auto marker = lexicon::findIn(lexicon::WordClass::UnitMarker, lower);
        // "University of Leeds" holds no unit; "Department of Chemistry" is one
        // even beside "University" further on.
        auto org = lexicon::findIn(lexicon::WordClass::OrganisationMarker, lower);
        return marker && (!org || marker->at <= org->at);
    };
    for (const auto* part : named) {
        if (organisation(*part) && !unit(*part)) {
            position.employer = *part;
            break;
        }
    }
    for (const auto* part : named) {
        if (*part == position.employer) {
            continue;
        }
        if (unit(*part)) {
            if (position.unit.empty()) {
                position.unit = *part;
            }
        } else if (position.employer.empty() && position.place.empty()) {
            position.employer = *part;
        } else if (position.place.empty()) {
            position.place = *part;
        }
    }
    // "Amazon-style fulfilment centre, Leicester (FastShip Logistics)": a
    // name of two words or more in brackets after a place is the employer;
    // "Queen Elizabeth Hospital (NHS)" is not.
    for (const auto& part : parts) {
        auto open = part.find('(');
        // "Southwark Council (Housing Strategy)": the organisation is outside.
        if (part == position.title || open == std::string::npos || !part.ends_with(")") ||
            wordCount(std::string_view(part).substr(0, open)) > 2 ||
            lexicon::findIn(lexicon::WordClass::OrganisationMarker,
                            lowerText(std::string_view(part).substr(0, open)))) {
            continue;
        }
        auto inside = trim(std::string_view(part).substr(open + 1, part.size() - open - 2));
        auto words = wordsOf(inside);
        bool named = words.size() >= 2 && words.size() <= 4 && !hasDigit(inside);
        for (const auto& w : words) {
            named = named && startsUpper(w.text);
        }
        if (named) {
            position.employer = std::string(inside);
            break;
        }
    }
    // "Bricolo (home improvement e-commerce)": what the employer does, said to
    // the reader of the CV.
    if (auto open = position.employer.find(" (");
        open != std::string::npos && position.employer.ends_with(")") &&
        open + 2 < position.employer.size() && isLowerAscii(position.employer[open + 2])) {
        position.kind = position.employer.substr(open + 2, position.employer.size() - open - 3);
        position.employer.resize(open);
    }
    // "CLOUDLEDGER INC." and "DELOITTE" as a letter writes them; short
    // capitals are initials ("NHS", "IBM").
    if (allCapitals(position.employer)) {
        std::string cased;
        std::size_t last = 0;
        for (const auto& w : wordsOf(position.employer)) {
            cased.append(position.employer.substr(last, w.offset - last));
            cased += w.key == "inc" || w.key == "ltd" || w.text.size() >= 5 ? nameCase(w.text)
                                                                            : std::string(w.text);
            last = w.end;
        }
        position.employer = cased + position.employer.substr(last);
    }
    // "Student Ambassador, University of Nottingham": with no title word
    // anywhere, the title comes first, as it mostly does.
    if (position.title.empty() && parts.size() >= 2 && wordCount(parts[0]) <= 5 &&
        startsUpper(parts[1]) && wordCount(parts[1]) <= 6) {
        position.title = parts[0];
        position.employer = parts[1];
        if (position.place == position.title) {
            position.place.clear();
        }
    }
    // "The Liffey Court Hotel (4": a bracket the separators cut.
    for (auto* part : {&position.employer, &position.title}) {
        if (auto open = part->rfind(" (");
            open != std::string::npos && part->find(')', open) == std::string::npos) {
            part->resize(open);
        }
    }
    position.details = details;
    position.firstYear = firstYear;
    position.lastYear = lastYear;
    return position;
}

int measuredScore(std::string_view line) {
    int score = 0;
    bool inNumber = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        bool digit = isDigit(line[i]);
        if (digit && !inNumber) {
            ++score;
        }
        inNumber = digit || (inNumber && (line[i] == ',' || line[i] == '.') &&
                             i + 1 < line.size() && isDigit(line[i + 1]));
    }
    for (std::string_view mark : {"%", "$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"}) {
        for (std::size_t at = line.find(mark); at != std::string_view::npos;
             at = line.find(mark, at + 1)) {
            ++score;
        }
    }
    for (const auto& w : wordsOf(line)) {
        if (isNumberWord(w.key) && w.key != "one" && w.key != "half") {
            ++score;
        }
        // A four-digit year dates the line rather than measuring it.
        if (isYear(w.text)) {
            --score;
        }
    }
    return std::max(score, 0);
}

int leadershipScore(std::string_view line) {
    static const std::set<std::string, std::less<>> words = {"led",
                                                             "lead",
                                                             "leading",
                                                             "managed",
                                                             "manage",
                                                             "managing",
                                                             "mentored",
                                                             "mentor",
                                                             "mentoring",
                                                             "supervised",
                                                             "supervise",
                                                             "coordinated",
                                                             "coordinate",
                                                             "headed",
                                                             "directed",
                                                             "trained",
                                                             "coached",
                                                             "owned",
                                                             "own",
                                                             "founded",
                                                             "launched",
                                                             "introduced",
                                                             "designed",
                                                             "established",
                                                             "initiated",
                                                             "spearheaded",
                                                             "chaired",
                                                             "oversaw",
                                                             "built",
                                                             "created",
                                                             "set",
                                                             "drove",
                                                             "pioneered",
                                                             "department",
                                                             "company-wide",
                                                             "organisation-wide",
                                                             "organization-wide",
                                                             "nationwide",
                                                             "national",
                                                             "international",
                                                             "region",
                                                             "regional",
                                                             "whole",
                                                             "entire",
                                                             "every",
                                                             "all",
                                                             "cross-functional",
                                                             "budget",
                                                             "strategy"};
    int score = 0;
    for (const auto& w : wordsOf(line)) {
        if (words.contains(w.key)) {
            ++score;
        }
    }
    auto lower = lowerAscii(line);
    if (lower.find("team of") != std::string::npos) {
        score += 2;
    }
    return score;
}

std::string sentenceCase(std::string_view text) {
    return upperFirst(lowerText(text));
}

}  // namespace

bool isCredential(std::string_view word) {
    std::string plain;
    for (char c : word) {
        if (c != '.' && c != ',') {
            plain.push_back(c);
        }
    }
    return credentials().contains(lowerAscii(plain));
}

bool isTitleWord(std::string_view key) {
    return lexicon::has(lexicon::WordClass::JobTitle, key);
}

bool isPastTense(std::string_view w) {
    static const std::set<std::string, std::less<>> irregular = {
        "built",    "led",     "wrote",      "ran",       "made",     "drove",      "grew",
        "took",     "set",     "brought",    "taught",    "won",      "kept",       "cut",
        "rebuilt",  "rewrote", "oversaw",    "began",     "sold",     "gave",       "held",
        "spent",    "sent",    "dealt",      "found",     "chose",    "became",     "broke",
        "drew",     "got",     "met",        "put",       "shipped",  "spoke",      "stood",
        "thought",  "told",    "understood", "undertook", "won",      "saw",        "rode",
        "read",     "brought", "paid",       "ran",       "sped",     "withdrew",   "overcame",
        "forecast", "outgrew", "upheld",     "co-led",    "co-wrote", "co-founded", "hit",
        "beat",     "chosen"};
    if (irregular.contains(w)) {
        return true;
    }
    return w.size() > 4 && w.ends_with("ed") && w != "need" && w != "seed" && w != "speed" &&
           w != "bed" && w != "red" && w != "based" && w != "skilled" && w != "detailed" &&
           w != "experienced" && w != "qualified" && w != "motivated" && w != "dedicated" &&
           w != "licensed" && w != "registered" && w != "certified" && w != "advanced";
}

bool isActionVerb(std::string_view w) {
    return isPastTense(w) || lexicon::has(lexicon::WordClass::AchievementVerb, w);
}

CvProfile readCv(std::string_view cv) {
    CvProfile profile;
    auto lines = linesOf(cv);
    if (lines.empty()) {
        return profile;
    }
    // A CV typed in capitals throughout has no capitalised headings to tell apart.
    std::size_t capitalLines = 0;
    for (auto line : lines) {
        capitalLines += allCapitals(line) ? 1 : 0;
    }
    bool capitalsAreHeadings = capitalLines * 2 < lines.size();

    std::size_t nameLine = lines.size();
    for (std::size_t i = 0; i < std::min<std::size_t>(3, lines.size()); ++i) {
        // A section heading ends the header; a name in capitals is no heading.
        if (auto heading = headingOf(lines[i], capitalsAreHeadings);
            heading && *heading != CvSection::Other) {
            break;
        }
        if (auto name = nameFrom(lines[i])) {
            profile.name = *name;
            nameLine = i;
            break;
        }
    }
    for (const auto& w : wordsOf(profile.name)) {
        profile.notSkills.insert(w.key);
    }

    CvSection section = CvSection::Header;
    std::optional<std::size_t> currentPosition;
    // A position line: the employer is no skill, and what follows belongs to it.
    const auto addPosition = [&](std::string_view line) {
        // "Licences: Cat D, D1", a project's name, the name again at a page's
        // top: a line without dates is a position only when it names a job.
        auto colon = line.find(':');
        if (colon != std::string_view::npos && wordCount(line.substr(0, colon)) <= 3 &&
            !hasDates(line.substr(0, colon))) {
            // "Part-time: Kitchen porter, The Swan Inn (weekends since 2023)"
            // is a post after its label; "Licences: Cat D" is not.
            auto rest = trim(line.substr(colon + 1));
            auto restWords = wordsOf(rest.substr(0, rest.find(',')));
            bool post =
                hasDates(rest) && std::any_of(restWords.begin(), restWords.end(),
                                              [](const Word& w) { return isTitleWord(w.key); });
            if (!post) {
                return false;
            }
            line = rest;
        }
        auto position = positionFrom(line);
        while (position.employer.ends_with('.')) {
            position.employer.pop_back();
        }
        if (position.title.empty() && position.employer.empty()) {
            return false;
        }
        if (!hasDates(line) && position.title.empty()) {
            return false;
        }
        if (position.title.find(". ") != std::string::npos ||
            (!profile.name.empty() && lowerText(position.title) == lowerText(profile.name)) ||
            allCapitals(position.title)) {
            return false;
        }
        for (const auto* part : {&position.employer, &position.place}) {
            for (const auto& w : wordsOf(*part)) {
                profile.notSkills.insert(w.key);
            }
        }
        profile.positions.push_back(std::move(position));
        currentPosition = profile.positions.size() - 1;
        return true;
    };
    std::string summaryText;
    std::size_t order = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto line = lines[i];
        if (i == nameLine) {
            continue;
        }
        if (auto heading = headingOf(line, capitalsAreHeadings)) {
            section = *heading;
            for (const auto& w : wordsOf(line)) {
                profile.notSkills.insert(w.key);
            }
            continue;
        }
        // "Skills: Go, Python" and "Languages: Finnish (native)" on one line.
        auto lower = lowerAscii(line);
        if (lower.starts_with("languages:")) {
            profile.languages.emplace_back(trim(line.substr(10)));
            for (const auto& w : wordsOf(line)) {
                profile.notSkills.insert(w.key);
            }
            continue;
        }
        // "GCSEs (2024): Maths 6, English 5", "Level 3 Early Years Educator
        // (CACHE)": a short CV's qualifications, before any heading.
        const auto headWords = wordsOf(firstSegment(line));
        if (section == CvSection::Header && !looksLikeContact(line) &&
            !hasDates(firstSegment(line)) && wordCount(line) <= 14 &&
            lexicon::findIn(lexicon::WordClass::QualificationWord, lowerText(line)) &&
            (std::none_of(headWords.begin(), headWords.end(),
                          [](const Word& w) { return isTitleWord(w.key); }) ||
             (!headWords.empty() &&
              lexicon::has(lexicon::WordClass::QualificationWord, headWords[0].key)))) {
            profile.qualifications.push_back(collapseSpaces(stripBullet(line)));
            continue;
        }
        // "Teaching Assistant, 3 years at Stopsley Primary School, Luton - 1:1
        // support ...": a post told by how long, before any heading; what
        // follows the dash is what it took in.
        if (section == CvSection::Header && !looksLikeContact(line)) {
            auto at = line.find(" years at ");
            auto comma = line.rfind(", ", at);
            if (at != std::string_view::npos && comma != std::string_view::npos && comma + 2 < at &&
                isDigit(line[comma + 2]) &&
                std::all_of(line.begin() + static_cast<std::ptrdiff_t>(comma + 2),
                            line.begin() + static_cast<std::ptrdiff_t>(at),
                            [](char c) { return isDigit(c); }) &&
                namesJobIn(firstSegment(line))) {
                const int years = std::stoi(std::string(line.substr(comma + 2, at - comma - 2)));
                auto rest = line.substr(at + 10);
                std::string details;
                if (auto dash = rest.find(" - "); dash != std::string_view::npos) {
                    details = std::string(trim(rest.substr(dash + 3)));
                    rest = rest.substr(0, dash);
                }
                auto post = std::string(line.substr(0, comma)) + ", " + std::string(rest);
                if (addPosition(post)) {
                    auto& added = profile.positions.back();
                    added.years = years;
                    added.details = details;
                    profile.body.append(line).push_back('\n');
                    continue;
                }
            }
        }
        // "2021-2022 Apprentice, Little Acorns Day Nursery" and "Part-time:
        // Kitchen porter, The Swan Inn (weekends since 2023)": a short CV's
        // dated post before any heading.
        const auto labelled = [](std::string_view l) {
            auto colon = l.find(": ");
            return colon != std::string_view::npos && wordCount(l.substr(0, colon)) <= 2 &&
                   !hasDates(l.substr(0, colon));
        };
        if (section == CvSection::Header && i > 0 && hasDates(line) &&
            (isDigit(line.front()) || labelled(line)) &&
            line.find(", ") != std::string_view::npos && !looksLikeContact(line) &&
            addPosition(line)) {
            profile.body.append(line).push_back('\n');
            continue;
        }
        if (section == CvSection::Header) {
            if (looksLikeContact(line) || (i < 4 && wordCount(line) <= 12 && !endsSentence(line))) {
                // "Backend Engineer · Tampere, Finland · marta@..."
                auto first = std::string(firstSegment(line));
                bool contact = looksLikeContact(first) || hasDigit(first);
                bool tookHeadline = false;
                // "London, UK | priya@..." and "Manchester | aisha@..." (one
                // word the CV also writes as a place, ", Manchester") are where
                // the candidate lives.
                auto firstWords = wordsOf(first);
                const auto afterFirst =
                    trim(line).substr(std::min(trim(line).size(), first.size()));
                bool place = afterFirst.starts_with(",") ||
                             (firstWords.size() == 1 && !isTitleWord(firstWords[0].key) &&
                              cv.find(", " + first) != std::string_view::npos);
                if (profile.headline.empty() && !contact && !place && wordCount(first) <= 6 &&
                    !looksLikeContact(line.substr(0, first.size()))) {
                    profile.headline = std::string(stripBullet(first));
                    tookHeadline = true;
                }
                // Places and contact details are not skills ("Bristol | tom@...").
                const auto rest =
                    tookHeadline ? line.substr(std::min(line.size(), first.size())) : line;
                for (const auto& w : wordsOf(rest)) {
                    profile.notSkills.insert(w.key);
                }
                continue;
            }
        }
        // "Training: SIA licence, Emergency First Aid at Work" under any
        // heading lists qualifications.
        if (auto label = lowerAscii(stripBullet(line)); section != CvSection::Education) {
            static const std::set<std::string, std::less<>> kLabels = {
                "training", "certificates", "certifications", "certification", "qualifications",
                "licences", "licenses",     "tickets",        "courses",       "accreditations"};
            if (auto colon = label.find(": ");
                colon != std::string::npos && kLabels.contains(trim(label.substr(0, colon)))) {
                profile.qualifications.push_back(collapseSpaces(stripBullet(line)));
                continue;
            }
        }
        if (section == CvSection::Languages) {
            profile.languages.emplace_back(line);
            for (const auto& w : wordsOf(line)) {
                profile.notSkills.insert(w.key);
            }
            continue;
        }
        profile.body.append(line).push_back('\n');
        if (section == CvSection::Summary ||
            (section == CvSection::Header && summaryText.empty() && !isDigit(line.front()) &&
             (wordCount(line) >= 8 || (endsSentence(line) && wordCount(line) >= 5)))) {
            if (summaryText.empty()) {
                summaryText = std::string(line);
                continue;
            }
            // A later paragraph of a CV written as prose tells what was done.
            if (section == CvSection::Summary && wordCount(line) < 8) {
                continue;
            }
        }
        if (section == CvSection::Skills || lower.starts_with("skills:")) {
            // Items of one word: "Python", "statistics"; "Power Query" is not "query".
            auto items = std::string(stripBullet(line));
            if (lower.starts_with("skills:")) {
                items = items.substr(7);
            }
            // "Technical: Python, SQL": the label is the CV's.
            if (auto colon = items.find(": ");
                colon != std::string::npos && wordCount(items.substr(0, colon)) <= 3) {
                items = items.substr(colon + 2);
            }
            std::size_t start = 0;
            for (std::size_t i = 0; i <= items.size(); ++i) {
                if (i == items.size() || items[i] == ',' || items[i] == ';' || items[i] == '(' ||
                    items[i] == ')' || items[i] == '.' || items[i] == '|' ||
                    items.compare(i, 2, "\xC2\xB7") == 0) {
                    auto item = trim(std::string_view(items).substr(start, i - start));
                    auto words = wordsOf(item);
                    if (words.size() == 1) {
                        profile.skillWords.insert(words[0].key);
                    }
                    // Only items a list can hold: a few words, nothing half-bracketed.
                    const bool bracketOpens = i < items.size() && items[i] == '(';
                    if (!words.empty() && words.size() <= 4 && !bracketOpens &&
                        item.find(':') == std::string_view::npos) {
                        profile.skills.emplace_back(item);
                    }
                    start = i + (i < items.size() && items[i] == '\xC2' ? 2 : 1);
                }
            }
        }
        // Under a heading the CV names in its own way ("BAKER | PASTRY"), a
        // dated line that names a job opens the experience.
        if (section == CvSection::Other && hasDates(line)) {
            auto words = wordsOf(firstSegment(stripBullet(line)));
            if (std::any_of(words.begin(), words.end(),
                            [](const Word& w) { return isTitleWord(w.key); })) {
                section = CvSection::Experience;
            }
        }
        if (section == CvSection::Education) {
            profile.qualifications.push_back(collapseSpaces(stripBullet(line)));
        }
        if (section == CvSection::Education || section == CvSection::Skills ||
            section == CvSection::Other) {
            continue;
        }
        bool bulleted = false;
        auto plain = stripBullet(line, &bulleted);
        // "2020 - now: Sous Chef, The Harbour Table" and "Account Executive at
        // CloudNest (2021-2024): Closed $1.4M ..." carry the position and
        // maybe the achievements on one line.
        std::string_view inlined;
        if (auto colon = plain.find(": ");
            !bulleted && colon != std::string_view::npos && hasDates(plain.substr(0, colon))) {
            auto before = plain.substr(0, colon);
            auto after = trim(plain.substr(colon + 2));
            if (wordCount(after) >= 8) {
                plain = before;
                inlined = after;
            } else if (wordsOf(before).size() <= 4) {
                plain = after;
                if (addPosition(plain)) {
                    continue;
                }
            }
        }
        if (!bulleted && (hasDates(plain) || (i + 1 < lines.size() && !endsSentence(plain) &&
                                              wordCount(plain) <= 12))) {
            if (addPosition(plain)) {
                if (inlined.empty()) {
                    continue;
                }
                plain = inlined;
            } else if (inlined.empty() && wordCount(plain) <= 6 && !hasDates(plain) &&
                       i + 1 < lines.size()) {
                // "Home lab (own project)" over its own list: what follows is
                // no longer the post above it.
                bool nextBulleted = false;
                stripBullet(lines[i + 1], &nextBulleted);
                if (nextBulleted) {
                    currentPosition = std::nullopt;
                    continue;
                }
            }
        }
        bool previousIsAchievement = false;  // the sentence before, on this line
        for (auto sentence : sentencesOf(plain)) {
            auto words = wordsOf(sentence);
            if (words.size() < 5 || words.size() > 70) {
                previousIsAchievement = false;
                continue;
            }
            std::string text = collapseSpaces(sentence);
            if (allCapitals(text)) {
                text = sentenceCase(text);
            }
            // "I redesigned the sign-up flow ...": a result told in the first
            // person reads as one told in a list.
            if (words.size() > 5 && words[0].text == "I" &&
                (isPastTense(words[1].key) || isActionVerb(words[1].key))) {
                text = upperFirst(std::string_view(text).substr(words[1].offset));
                words = wordsOf(text);
            }
            // "Mentor to student midwives", "Member of the pressure care group",
            // "Design lead for the £48m scheme": a role held, said as served.
            if (words.size() > 3) {
                const auto k0 = words[0].key;
                const auto k1 = words[1].key;
                const bool preposition = k1 == "of" || k1 == "to" || k1 == "for" || k1 == "on";
                const bool baseVerb = isActionVerb(k0) && !isPastTense(k0);
                std::string served;
                if ((isTitleWord(k0) || k0 == "member") && preposition) {
                    served = "Served as " + std::string(articleFor(words[0].text)) + " " +
                             lowerFirst(text);
                    if (k0 == "lead" || k0 == "head" || k0 == "chair") {
                        served = "Served as " + lowerFirst(text);
                    }
                } else if (baseVerb && k1 == "to") {
                    served = "Served as " + std::string(articleFor(words[0].text)) + " " +
                             lowerFirst(text);
                } else if (baseVerb && isTitleWord(k1) && words.size() > 2 &&
                           (words[2].key == "for" || words[2].key == "on" ||
                            words[2].key == "of")) {
                    served = "Served as " + lowerFirst(text);
                }
                if (!served.empty()) {
                    text = served;
                    words = wordsOf(text);
                }
            }
            // "I fit around 12 home chargers a month", "Last year I also
            // fitted 38 solar PV systems": the applicant's own sentence.
            bool own = false;
            for (std::size_t k = 0; k + 1 < words.size() && k < 4 && !own; ++k) {
                own = words[k].text == "I" && isLowerAscii(words[k + 1].text[0]) &&
                      words[k + 1].key != "am" && words.size() >= 6 && words.size() <= 40;
            }
            if (own && currentPosition == std::nullopt && section != CvSection::Experience) {
                Achievement a;
                a.text = asSentence(text);
                a.order = order++;
                a.measured = measuredScore(text);
                a.leadership = leadershipScore(text);
                a.ownWords = true;
                profile.achievements.push_back(std::move(a));
                previousIsAchievement = true;
                continue;
            }
            auto first = lowerAscii(words.front().text);
            bool responsible = first == "responsible" && words.size() > 2 && words[1].key == "for";
            // "Our team hit 104% of the pick rate target": a result shared.
            bool team = (first == "our" || first == "my") && words.size() > 3 &&
                        words[1].key == "team" && isPastTense(words[2].key);
            // "Accredited Checking Technician (ACT)": a title held, not a verb
            // and its object.
            bool titleFirst = false;
            for (std::size_t k = 1; k < words.size() && k < 5 && startsUpper(words[k].text) &&
                                    !allCapitals(words[k].text);
                 ++k) {
                titleFirst = titleFirst || isTitleWord(words[k].key);
            }
            if (titleFirst && isActionVerb(first) && startsUpper(words[0].text)) {
                previousIsAchievement = false;
                continue;
            }
            const bool verbless = !isActionVerb(first) && !responsible && !team;
            // "Guest review score for cleanliness rose from 8.6 to 9.3": a
            // measure and how it moved.
            if (verbless && currentPosition && measuredScore(text) > 0 && !isDigit(text.front()) &&
                first != "no" && first != "zero" && !isPastTense(first)) {
                static const std::set<std::string, std::less<>> kMoves = {
                    "rose",     "fell",    "grew",   "increased", "decreased", "dropped",
                    "improved", "doubled", "halved", "went",      "climbed",   "reached"};
                // Not "After launch, completed sign-ups rose ...": that goes
                // with the line before it.
                static const std::set<std::string, std::less<>> kOpeners = {
                    "after", "before", "when", "following", "since", "within", "over",
                    "in",    "by",     "on",   "during",    "once",  "then",   "as"};
                bool clause = false;
                for (std::size_t k = 1; !kOpeners.contains(first) && k < words.size() && k < 8;
                     ++k) {
                    if (kMoves.contains(words[k].key)) {
                        clause = std::all_of(
                            words.begin(), words.begin() + static_cast<std::ptrdiff_t>(k),
                            [](const Word& w) { return !isDigit(w.text.front()); });
                        break;
                    }
                }
                if (clause) {
                    previousIsAchievement = true;
                    Achievement a;
                    a.text = text;
                    a.order = order++;
                    a.measured = measuredScore(text);
                    a.leadership = leadershipScore(text);
                    a.position = currentPosition;
                    a.clause = true;
                    profile.achievements.push_back(std::move(a));
                    continue;
                }
            }
            if (verbless) {
                // "Redesigned the sign-up flow. After launch, completed
                // sign-ups rose from 38% to 71%.": the result goes with what
                // brought it.
                auto measured = measuredScore(text);
                if (previousIsAchievement && measured > 0 && !profile.achievements.empty() &&
                    words.size() <= 30) {
                    auto& before = profile.achievements.back();
                    while (!before.text.empty() && before.text.back() == '.') {
                        before.text.pop_back();
                    }
                    auto rest = text;
                    if (!(words[0].text.size() > 1 && allCapitals(words[0].text))) {
                        rest = lowerFirst(rest);
                    }
                    before.text += "; " + rest;
                    before.measured += measured;
                    previousIsAchievement = false;
                    continue;
                }
                // "No pressure ulcers on my bays in 18 months", "98% first-time
                // fix rate": a result on its own line of a role.
                bool result = first == "no" || first == "zero" ||
                              (isDigit(text.front()) && words[0].end < text.size() &&
                               text[words[0].end] == '%');
                // "Caseload of 12-14 patients a day", "Rotations in respiratory
                // and stroke": what the post's work took in, said as such.
                const bool workItem =
                    !result && currentPosition && words.size() >= 4 && words.size() <= 20 &&
                    startsUpper(words[0].text) && !allCapitals(words[0].text) &&
                    !isTitleWord(words[0].key) &&
                    ((words[0].text.ends_with("s") && !words[0].text.ends_with("ss") &&
                      (words[1].key == "in" || words[1].key == "across" || words[1].key == "on")) ||
                     words[1].key == "of") &&
                    text.find(';') == std::string::npos;
                if (workItem) {
                    previousIsAchievement = true;
                    Achievement a;
                    a.text = text;
                    a.order = order++;
                    a.measured = measured;
                    a.position = currentPosition;
                    a.workItem = true;
                    profile.achievements.push_back(std::move(a));
                    continue;
                }
                if (!result || (measured == 0 && first != "zero") || !currentPosition) {
                    previousIsAchievement = false;
                    continue;
                }
            }
            previousIsAchievement = true;
            Achievement a;
            a.text = text;
            a.order = order++;
            a.measured = measuredScore(text);
            a.leadership = leadershipScore(text);
            a.position = currentPosition;
            a.verbless = verbless;
            profile.achievements.push_back(std::move(a));
        }
    }

    // "Built a go-kart with my grandad; I fix bikes for friends.": a summary
    // that tells what was done is the applicant's own evidence.
    if (auto first = wordsOf(summaryText);
        !first.empty() && isPastTense(first[0].key) && wordCount(summaryText) <= 40 &&
        first[0].text.find('-') == std::string_view::npos &&
        !lexicon::has(lexicon::WordClass::QualificationWord, first[0].key) &&
        !std::set<std::string, std::less<>>{"experienced", "dedicated", "motivated", "skilled",
                                            "qualified", "licensed", "accredited", "trained",
                                            "talented", "seasoned", "accomplished"}
             .contains(first[0].key)) {
        Achievement a;
        a.text = asSentence(
            "I " + lowerFirst(replaceAll(collapseSpaces(summaryText), "; I ", ", and I ")));
        a.order = order++;
        a.measured = measuredScore(a.text);
        a.ownWords = true;
        profile.achievements.push_back(std::move(a));
        summaryText.clear();
    }
    auto summarySentences = sentencesOf(summaryText);
    if (!summarySentences.empty()) {
        profile.summary = collapseSpaces(summarySentences.front());
        if (summarySentences.size() > 1 && summarySentences[1].starts_with("I ") &&
            wordCount(summarySentences[1]) <= 40) {
            profile.summaryMore = collapseSpaces(summarySentences[1]);
        }
        for (std::size_t k = profile.summaryMore.empty() ? 1 : 2; k < summarySentences.size();
             ++k) {
            profile.summaryRest.push_back(collapseSpaces(summarySentences[k]));
        }
        if (allCapitals(profile.summary)) {
            profile.summary = sentenceCase(profile.summary);
        }
    }
    if (allCapitals(profile.headline)) {
        profile.headline = nameCase(profile.headline);
    }

    // Years of experience: "7 years", "7+ years", "over 12 years".
    auto lowerCv = lowerAscii(cv);
    for (std::size_t from = lowerCv.find("year"); from != std::string::npos;
         from = lowerCv.find("year", from + 4)) {
        std::size_t i = from;
        while (i > 0 && (lowerCv[i - 1] == ' ' || lowerCv[i - 1] == '+')) {
            --i;
        }
        std::size_t digitsEnd = i;
        while (i > 0 && isDigit(lowerCv[i - 1])) {
            --i;
        }
        // Only years of experience: "7 years of experience", "7 years in
        // retail", "7 years' experience"; not "kept it for 2 years".
        auto after = std::string_view(lowerCv).substr(from);
        const bool experience = [&] {
            for (std::string_view tail :
                 {"years of experience", "years' experience", "years\xE2\x80\x99 experience",
                  "years experience", "years in ", "years as ", "years working",
                  "years of professional", "years of work", "years of hands-on",
                  "years of clinical", "years of teaching", "years of industry",
                  "year of experience", "years of commercial", "years of relevant"}) {
                if (after.starts_with(tail)) {
                    return true;
                }
            }
            return false;
        }();
        if (experience && i < digitsEnd && digitsEnd - i <= 2 &&
            (i == 0 || !isDigit(lowerCv[i - 1]))) {
            int years = std::stoi(lowerCv.substr(i, digitsEnd - i));
            if (years >= 1 && years <= 50) {
                profile.years = years;
                break;
            }
        }
    }

    // "Teacher, Athenry": a name without an organisation's marker that the CV
    // also gives as a place (after another employer, or beside its contact
    // details) is where the candidate worked, not for whom.
    for (auto& position : profile.positions) {
        const auto& name = position.employer;
        if (name.empty() || wordCount(name) > 3 ||
            lexicon::findIn(lexicon::WordClass::OrganisationMarker, lowerText(name))) {
            continue;
        }
        bool place = std::any_of(profile.positions.begin(), profile.positions.end(),
                                 [&](const CvPosition& other) { return other.place == name; });
        for (std::size_t i = 0; i < lines.size() && i < 5 && !place; ++i) {
            place = looksLikeContact(lines[i]) && lines[i].find(name) != std::string_view::npos;
        }
        if (place) {
            position.place = position.employer;
            position.employer.clear();
        }
    }

    std::stable_sort(profile.achievements.begin(), profile.achievements.end(),
                     [](const Achievement& a, const Achievement& b) {
                         if ((a.measured > 0) != (b.measured > 0)) {
                             return a.measured > 0;
                         }
                         return a.leadership > b.leadership;
                     });
    readCvAddresses(cv, profile);
    return profile;
}

}  // namespace letter_writer
