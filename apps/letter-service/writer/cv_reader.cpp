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
    // "Curriculum Vitae — Aisha Rahman", "CV: Tom Wood": the document's
    // heading before the name.
    for (std::string_view heading : {"curriculum vitae", "cv", "resume", "résumé"}) {
        if (!lower.starts_with(heading) || wordCount(line) > 8) {
            continue;
        }
        auto rest = trim(line.substr(heading.size()));
        auto start = rest.find_first_not_of(":|-\xE2\x80\x93\x94\xC2\xB7 ");
        if (start != 0 && start != std::string_view::npos) {
            line = rest.substr(start);
            lower = lowerAscii(line);
        }
        break;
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
    for (std::string_view other : {"other", "other information", "additional information",
                                   "personal details", "personal information", "additional"}) {
        if (lower == other) {
            return CvSection::Other;
        }
    }
    bool labelled = !line.empty() && line.back() == ':';
    // "Welsh Water Services", "Riverside Health Centre": an organisation's
    // name ends in its marker; a heading does not.
    if (!labelled && words.size() >= 2 &&
        lexicon::has(lexicon::WordClass::OrganisationMarker, lowerAscii(words.back().text))) {
        return std::nullopt;
    }
    // Headings of one plain word that other lines hold too ("Teamwork").
    for (std::string_view word : {"work", "jobs", "where i've worked", "where i have worked"}) {
        if (lower == word) {
            return CvSection::Experience;
        }
    }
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
    // "Receptionist, Fingal Family Practice (2005 – 2019)." ends a sentence.
    while (text.ends_with('.') && !text.ends_with("..")) {
        text.pop_back();
    }
    if (auto open = text.rfind('(');
        open != std::string::npos && text.back() == ')' && hasDates(text.substr(open))) {
        text.resize(open);
    }
    // "Brightlane Logistics Ltd [ Dunstable, United Kingdom ]": where, in
    // square brackets, as a European CV form writes it.
    std::string bracketedPlace;
    if (auto open = text.rfind(" ["); open != std::string::npos && text.ends_with("]")) {
        auto inside = trim(std::string_view(text).substr(open + 2, text.size() - open - 3));
        bracketedPlace = std::string(trim(inside.substr(0, inside.find(','))));
        text = std::string(trim(std::string_view(text).substr(0, open)));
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
        // "- cutting, colour, bridal hair. Around 25 clients a week": the
        // first sentence says what the post took in.
        if (auto stop = details.find(". "); stop != std::string::npos) {
            details.resize(stop);
        }
        while (details.ends_with('.')) {
            details.pop_back();
        }
        text.resize(dash);
    }
    std::vector<std::string> parts;
    std::size_t afterDash = std::string::npos;  // the part a dash opens
    std::size_t start = 0;
    // "Present" after a split date and "2 yrs 4 mos" after the dates are
    // when, not who.
    const auto saysWhen = [](std::string_view part) {
        auto words = wordsOf(part);
        return !words.empty() && std::all_of(words.begin(), words.end(), [](const Word& w) {
            static const std::set<std::string, std::less<>> kWhen = {
                "present", "now",  "current", "date", "to",    "today", "yr",
                "yrs",     "year", "mo",      "mos",  "month", "less",  "than"};
            return kWhen.contains(w.key) || std::all_of(w.text.begin(), w.text.end(), isDigit);
        });
    };
    auto push = [&](std::size_t end) {
        auto part = std::string(trim(std::string_view(text).substr(start, end - start)));
        if (!part.empty() && !hasDates(part) && !saysWhen(part)) {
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
        } else if (text.compare(i, 4, " at ") == 0 && text.find(" | ") == std::string::npos &&
                   (text.find(", ") == std::string::npos ||
                    (i < text.find(", ") && i < text.find('(') &&
                     namesJobIn(std::string_view(text).substr(start, i - start))))) {
            // "Forklift Driver at Fenland Cold Stores, Peterborough"; not
            // "Home Carer, Helping Hands at Home".
            skip = 4;
        } else if (text.compare(i, 3, "\xC2\xB7 ") == 0) {
            skip = 2;
        }
        if (skip > 0) {
            push(i);
            if ((skip == 3 && text.compare(i, 3, " - ") == 0) || skip == 5) {
                afterDash = parts.size();
            }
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
    // "Claims Handler", "Dispenser": with no word of the list, a part named
    // like someone who does something, and no organisation, is the title.
    const bool anyTitled = std::any_of(parts.begin(), parts.end(), [](const std::string& part) {
        auto words = wordsOf(part);
        return std::any_of(words.begin(), words.end(),
                           [](const Word& w) { return isTitleWord(w.key); });
    });
    for (const auto& part : parts) {
        bool titled = false;
        for (const auto& w : wordsOf(part)) {
            titled = titled || isTitleWord(w.key);
        }
        if (!anyTitled && !titled && namesDoer(part) && wordCount(part) >= 2 &&
            !lexicon::findIn(lexicon::WordClass::OrganisationMarker, lowerText(part))) {
            titled = true;
        }
        if (titled && position.title.empty()) {
            position.title = part;
        } else if (wordCount(part) <= 6 && startsUpper(part)) {
            named.push_back(&part);
        }
    }
    // "Brightway Chemist, Leeds — Sales Assistant": two parts name a job;
    // the one after the dash is the post, a name before it the business.
    if (afterDash < parts.size() && parts[afterDash] != position.title && !position.title.empty()) {
        const auto titleWords = wordsOf(position.title);
        const auto dashWords = wordsOf(parts[afterDash]);
        const bool dashTitled = std::any_of(dashWords.begin(), dashWords.end(),
                                            [](const Word& w) { return isTitleWord(w.key); });
        if (dashTitled && !titleWords.empty() && !isTitleWord(titleWords.front().key) &&
            !isCommonWord(titleWords.front().key) && titleWords.size() >= 2) {
            const std::string* former = nullptr;
            for (const auto& part : parts) {
                if (former == nullptr && part == position.title) {
                    former = &part;
                }
            }
            std::erase_if(named, [&](const std::string* p) { return p == &parts[afterDash]; });
            named.insert(named.begin(), former);
            position.title = parts[afterDash];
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
        // "Ward 7 (Acute Medicine)": the ward's specialty, beside a hospital
        // the line names.
        if (part == position.title || open == std::string::npos || !part.ends_with(")") ||
            wordCount(std::string_view(part).substr(0, open)) > 2 || unit(part) ||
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
    // "Agency (Blue Arrow) for Nene Foods": placed by an agency, the work
    // was done at the client's.
    if (auto lower = lowerAscii(position.employer); lower.find("agency") != std::string::npos) {
        if (auto forAt = position.employer.find(" for ");
            forAt != std::string::npos && forAt + 5 < position.employer.size() &&
            lower.find("agency") < forAt && isUpperAscii(position.employer[forAt + 5])) {
            position.employer.erase(0, forAt + 5);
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
    // "Community Pharmacy, Headingley — Dispenser": a title the word list
    // lacks, beside an organisation its own marker names, is the part left
    // over and named like a person who does something.
    if (position.title.empty() && !position.employer.empty() && organisation(position.employer)) {
        for (const auto* part : named) {
            if (part->find(position.employer) == std::string::npos && *part != position.unit &&
                *part != position.place && namesDoer(*part)) {
                position.title = *part;
                break;
            }
        }
        if (position.title.empty() && namesDoer(position.place)) {
            position.title = std::exchange(position.place, std::string());
        }
    }
    // "Student Ambassador, University of Nottingham": with no title word
    // anywhere, the title comes first, as it mostly does.
    if (position.title.empty() && parts.size() >= 2 && wordCount(parts[0]) <= 5 &&
        startsUpper(parts[1]) && wordCount(parts[1]) <= 6 && !organisation(parts[0])) {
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
    if (position.place.empty()) {
        position.place = bracketedPlace;
    }
    return position;
}

// "highest scores in the district 2023" -> "... in the district in 2023":
// a year left at a line's end says when.
std::string withYearSaidAsTime(const std::string& line) {
    auto words = wordsOf(line);
    if (words.size() < 4 || words.back().end != line.size() || !isYear(words.back().text)) {
        return line;
    }
    const auto& before = words[words.size() - 2];
    static const std::set<std::string, std::less<>> kLinks = {
        "in", "since", "of", "from", "to", "until", "by", "and", "or", "during", "for", "the", "a"};
    if (kLinks.contains(before.key) || !isLowerAscii(before.text.front()) ||
        line.substr(before.end, words.back().offset - before.end) != " ") {
        return line;
    }
    return line.substr(0, words.back().offset) + "in " + std::string(words.back().text);
}

// "CAREER BREAK (2021 – 2024)", "2019 - 2021 Parental leave", "Caring for my
// mother, 2020-2022": time away from work, which no employer's lines follow.
bool namesBreak(std::string_view line) {
    auto lower = lowerAscii(line);
    if (wordCount(line) > 9 || endsSentence(line)) {
        return false;
    }
    for (std::string_view words :
         {"career break", "career gap", "break from work", "sabbatical", "parental leave",
          "maternity leave", "paternity leave", "family leave", "carer's leave", "caring for",
          "full-time carer", "full-time parent", "stay-at-home", "gap year", "time out", "time off",
          "career pause", "family break", "caring responsibilities"}) {
        if (lower.find(words) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// "HGV Class 1 (C+E) driver, 12 years." -> "HGV Class 1 (C+E) driver with
// 12 years of experience", 12; nothing when the sentence is not a job and a
// bare number of years.
std::pair<std::string, int> withYearsSaid(std::string_view sentence) {
    auto text = trim(sentence);
    while (!text.empty() && (text.back() == '.' || text.back() == ')')) {
        text.remove_suffix(1);
    }
    // "HR advisor, 5 years in manufacturing and logistics": how long, and in what.
    std::string_view tail;
    if (auto comma = text.find(", "); comma != std::string_view::npos) {
        auto afterComma = wordsOf(text.substr(comma + 2));
        if (afterComma.size() >= 4 && isDigit(afterComma[0].text.front()) &&
            (afterComma[1].key == "years" || afterComma[1].key == "year" ||
             afterComma[1].key == "yrs") &&
            (afterComma[2].key == "in" || afterComma[2].key == "as")) {
            tail = text.substr(comma + 2 + afterComma[1].end);
            text = text.substr(0, comma + 2 + afterComma[1].end);
        }
    }
    auto words = wordsOf(text);
    if (words.size() < 3 || words.size() > 12) {
        return {};
    }
    const auto& unit = words.back();
    const auto& figure = words[words.size() - 2];
    if ((unit.key != "years" && unit.key != "yrs" && unit.key != "year") ||
        unit.end != text.size()) {
        return {};
    }
    auto digits = figure.text;
    while (!digits.empty() && digits.back() == '+') {
        digits.remove_suffix(1);
    }
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return {};
    }
    auto head = trim(text.substr(0, figure.offset));
    while (!head.empty() && (head.back() == ',' || head.back() == '-' || head.back() == ':' ||
                             head.back() == '(' || head.back() == ' ')) {
        head.remove_suffix(1);
    }
    if (head.ends_with("\xE2\x80\x93") || head.ends_with("\xE2\x80\x94")) {
        head = trim(head.substr(0, head.size() - 3));
    }
    auto headWords = wordsOf(head);
    if (headWords.empty() || !isTitleWord(headWords.back().key) || endsSentence(head) ||
        head.find(". ") != std::string_view::npos) {
        return {};
    }
    const int years = std::stoi(std::string(digits));
    if (!tail.empty()) {
        return {
            std::string(head) + " with " + std::string(figure.text) + " years" + std::string(tail),
            years};
    }
    return {std::string(head) + " with " + std::string(figure.text) + " years of experience",
            years};
}

std::string withoutRegisterNumber(const std::string& line) {
    std::string out = line;
    // "(GDC no. 298834)", "(PIN 12A3456)".
    if (auto open = out.find(" ("); open != std::string::npos) {
        auto close = out.find(')', open);
        auto inside = lowerAscii(std::string_view(out).substr(open + 2, close - open - 2));
        if (close != std::string::npos &&
            (inside.find("no.") != std::string::npos ||
             inside.find("number") != std::string::npos || inside.starts_with("pin ") ||
             inside.find(" pin ") != std::string::npos) &&
            hasDigit(inside)) {
            out.erase(open, close + 1 - open);
        }
    }
    // "license #123456".
    if (auto hash = out.find(" #");
        hash != std::string::npos && hash + 2 < out.size() && isDigit(out[hash + 2])) {
        auto end = out.find_first_of(" ,;)", hash + 2);
        out.erase(hash, (end == std::string::npos ? out.size() : end) - hash);
    }
    return out;
}

std::vector<std::string_view> commaPartsOf(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (auto at = text.find(", "); at != std::string_view::npos; at = text.find(", ", start)) {
        parts.push_back(trim(text.substr(start, at - start)));
        start = at + 2;
    }
    parts.push_back(trim(text.substr(start)));
    return parts;
}

// "receptionist at Harbour View Hotel Cork 2020-now (front desk, ...)" ->
// "2020-now Receptionist, Harbour View Hotel, Cork (front desk, ...)";
// "Self-employed gardener since 2018 (lawns, ...)" -> "2018-now
// Self-employed gardener (lawns, ...)"; "3 yrs at Greenscape Cardiff as
// groundsman" -> "Groundsman, 3 years at Greenscape Cardiff". Empty when the
// piece is none of these. `places` are the words the contact line gives.
std::string postAsLine(std::string_view piece, const std::vector<std::string>& places) {
    auto text = std::string(trim(piece));
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    auto lower = lowerAscii(text);
    for (std::string_view lead : {"before that ", "and ", "then ", "previously "}) {
        if (lower.starts_with(lead)) {
            text.erase(0, lead.size());
            lower.erase(0, lead.size());
        }
    }
    std::string details;
    if (auto open = text.find(" ("); open != std::string::npos && text.ends_with(")")) {
        details = text.substr(open);
        text.resize(open);
        lower.resize(open);
    }
    auto words = wordsOf(text);
    if (words.size() < 3) {
        return {};
    }
    // "N yrs at Org as title".
    if (isDigit(words[0].text.front()) && (words[1].key == "yrs" || words[1].key == "years")) {
        auto as = lower.rfind(" as ");
        if (lower.compare(words[1].end, 4, " at ") == 0 && as != std::string::npos &&
            namesJobIn(std::string_view(text).substr(as + 4))) {
            return upperFirst(std::string_view(text).substr(as + 4)) + ", " +
                   std::string(words[0].text) + " years at " +
                   text.substr(words[1].end + 4, as - words[1].end - 4) + details;
        }
        return {};
    }
    // "Social media intern, Lone Star Coffee Roasters, Summer 2024: grew
    // Instagram ...": the post, then what was done in it.
    if (auto colon = text.find(": "); colon != std::string::npos && details.empty()) {
        auto post = std::string_view(text).substr(0, colon);
        auto lastComma = post.rfind(", ");
        if (lastComma != std::string_view::npos && hasDates(post.substr(lastComma)) &&
            namesJobIn(firstSegment(post)) && wordCount(text.substr(colon + 2)) >= 3) {
            const auto [first, last] = yearsOf(post.substr(lastComma));
            auto dates = std::to_string(first);
            if (last != first) {
                dates += "-" + (last == 9999 ? std::string("now") : std::to_string(last));
            }
            // "Volunteer, Swords Library (2021 – present)": the name beside
            // the dates stays; "Summer 2024" is only when.
            auto named = std::string(trim(post.substr(lastComma + 2)));
            if (auto open = named.find(" ("); open != std::string::npos) {
                named.resize(open);
            } else {
                named.clear();
            }
            return dates + " " + upperFirst(post.substr(0, lastComma)) +
                   (named.empty() ? std::string() : ", " + named) + "\n- " +
                   upperFirst(std::string_view(text).substr(colon + 2));
        }
    }
    // "title since 2018".
    if (auto since = lower.find(" since "); since != std::string::npos &&
                                            namesJobIn(std::string_view(text).substr(0, since)) &&
                                            text.find(',') == std::string::npos) {
        auto year = trim(std::string_view(text).substr(since + 7));
        if (isYear(year)) {
            return std::string(year) + "-now " +
                   upperFirst(std::string_view(text).substr(0, since)) + details;
        }
    }
    // "title at Org [Place] dates".
    auto at = lower.find(" at ");
    if (at == std::string::npos || !namesJobIn(std::string_view(text).substr(0, at)) ||
        !hasDates(text)) {
        return {};
    }
    auto rest = std::string_view(text).substr(at + 4);
    auto restWords = wordsOf(rest);
    std::size_t datesAt = rest.size();
    for (const auto& w : restWords) {
        if (holdsYear(w.text)) {
            datesAt = w.offset;
            break;
        }
    }
    auto org = std::string(trim(rest.substr(0, datesAt)));
    auto dates = std::string(trim(rest.substr(datesAt)));
    if (org.empty() || dates.empty()) {
        return {};
    }
    // "Harbour View Hotel Cork": the town the contact line gives is where.
    for (const auto& place : places) {
        if (org.size() > place.size() + 1 && org.ends_with(" " + place)) {
            org.insert(org.size() - place.size() - 1, ",");
            break;
        }
    }
    return dates + " " + upperFirst(std::string_view(text).substr(0, at)) + ", " + org + details;
}

// The lines of a CV of one or a few long lines, each post and each
// qualification on its own; empty when the CV is not such a one.
std::string shortCvAsLines(const std::vector<std::string_view>& lines) {
    if (lines.size() > 6) {
        return {};
    }
    bool anyLong = false;
    for (auto line : lines) {
        if (headingOf(line, true)) {
            return {};
        }
        anyLong = anyLong || wordCount(line) >= 25;
    }
    std::vector<std::string> pieces;
    for (auto line : lines) {
        // "Name, address, phone, email - receptionist at ..., before that ...".
        std::string_view rest = line;
        if (auto dash = line.find(" - ");
            dash != std::string_view::npos && looksLikeContact(line.substr(0, dash))) {
            pieces.emplace_back(line.substr(0, dash));
            rest = line.substr(dash + 3);
        }
        std::size_t depth = 0;
        std::size_t start = 0;
        auto lower = lowerAscii(rest);
        for (std::size_t i = 0; i <= rest.size(); ++i) {
            if (i < rest.size() && rest[i] == '(') {
                ++depth;
            } else if (i < rest.size() && rest[i] == ')' && depth > 0) {
                --depth;
            }
            bool cut = i == rest.size();
            std::size_t skip = 0;
            if (!cut && depth == 0) {
                // A long line is parted at its commas too; a short one only
                // between sentences.
                for (std::string_view joint : {", ", ". ", "; "}) {
                    if (joint != ". " && wordCount(line) < 25) {
                        continue;
                    }
                    if (lower.compare(i, joint.size(), joint) == 0) {
                        auto next = std::string_view(lower).substr(i + joint.size());
                        auto nextEnd = std::min(next.find(", "), next.size());
                        auto nextPiece = next.substr(0, nextEnd);
                        // Only before a post, a course or a licence.
                        cut = next.starts_with("before that") || hasDates(nextPiece) ||
                              lexicon::findIn(lexicon::WordClass::QualificationWord, nextPiece) ||
                              nextPiece.find("cert") != std::string_view::npos;
                        skip = joint.size();
                        break;
                    }
                }
            }
            if (cut) {
                if (auto piece = trim(rest.substr(start, i - start)); !piece.empty()) {
                    pieces.emplace_back(piece);
                }
                if (i == rest.size()) {
                    break;
                }
                start = i + skip;
                i = start - 1;
            }
        }
    }
    // The contact line's words that are places.
    std::vector<std::string> places;
    for (auto part : commaPartsOf(pieces.empty() ? std::string_view() : pieces.front())) {
        if (wordCount(part) == 1 && !hasDigit(part) && startsUpper(part)) {
            places.emplace_back(part);
        }
    }
    bool changed = false;
    std::string out;
    for (const auto& piece : pieces) {
        auto post = postAsLine(piece, places);
        changed = changed || !post.empty();
        out += post.empty() ? piece : post;
        out += '\n';
    }
    return changed || (anyLong && pieces.size() > lines.size()) ? out : std::string();
}

// How a letter names the break `line` names: "my career break", "my
// parental leave".
std::string breakNamed(std::string_view line) {
    auto lower = lowerAscii(line);
    for (std::string_view leave :
         {"parental leave", "maternity leave", "paternity leave", "sabbatical", "gap year"}) {
        if (lower.find(leave) != std::string::npos) {
            return "my " + std::string(leave);
        }
    }
    return "my career break";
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
        "beat",     "chosen",  "did",        "fed",       "flew",     "swept",      "sewed"};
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

// "Jan 2022 - Present · 3 yrs", "August 2017 – present": a line of dates
// and durations only.
bool onlyWhen(std::string_view line) {
    auto words = wordsOf(line);
    return !words.empty() && std::all_of(words.begin(), words.end(), [](const Word& w) {
        static const std::set<std::string, std::less<>> kWhen = {
            "present", "now", "current", "date", "to",   "today", "yr",    "yrs",     "year",
            "mo",      "mos", "month",   "less", "than", "since", "until", "\xC2\xB7"};
        return kWhen.contains(w.key) || hasDigit(w.text) || isMonthOrDay(w.key);
    });
}

// "Cardiff, Wales, United Kingdom" -> its three names.
std::vector<std::string_view> commaSeparated(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (auto comma = line.find(','); start <= line.size(); comma = line.find(',', start)) {
        auto end = comma == std::string_view::npos ? line.size() : comma;
        parts.push_back(trim(line.substr(start, end - start)));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return parts;
}

// A post told in a sentence: "I worked as a senior carer at Beech House
// Care Home in Wigan from 2009 to 2019, where I looked after residents with
// dementia, did medication rounds and supervised the night shift."
struct ProseWork {
    CvPosition position;
    std::vector<std::string> deeds;  // "Looked after residents with dementia"
};

std::optional<ProseWork> proseWork(std::string_view sentence) {
    // "Before that I spent three years as ...": the link to the post before.
    for (std::string_view link : {"before that, ", "before that ", "previously, ", "previously ",
                                  "after that, ", "after that ", "then "}) {
        if (lowerAscii(sentence).starts_with(link)) {
            sentence.remove_prefix(link.size());
            break;
        }
    }
    const auto lower = lowerAscii(sentence);
    std::size_t at = std::string::npos;
    std::size_t skip = 0;
    int spentYears = 0;
    for (std::string_view opening :
         {"i worked as ", "i have worked as ", "i've worked as ", "i work as ",
          "i was employed as ", "i have been working as ", "i have been ", "i've been ", "i was ",
          "i am currently ", "i am ", "i spent "}) {
        if (lower.starts_with(opening)) {
            at = 0;
            skip = opening.size();
            break;
        }
    }
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // "I spent three years as a warehouse picker at ...".
    if (lower.starts_with("i spent ")) {
        auto words = wordsOf(sentence.substr(skip));
        static const std::array<std::string_view, 12> kNumbers = {
            "one",   "two",   "three", "four", "five",   "six",
            "seven", "eight", "nine",  "ten",  "eleven", "twelve"};
        if (words.size() < 4 || words[1].key != "year" ||
            (words[2].key != "as" && !(words[2].key == "working" && words[3].key == "as"))) {
            return std::nullopt;
        }
        for (std::size_t n = 0; n < kNumbers.size(); ++n) {
            if (words[0].key == kNumbers[n]) {
                spentYears = static_cast<int>(n + 1);
            }
        }
        if (std::all_of(words[0].text.begin(), words[0].text.end(), isDigit)) {
            spentYears = std::stoi(std::string(words[0].text));
        }
        skip += words[2].key == "as" ? words[2].end : words[3].end;
        while (skip < sentence.size() && sentence[skip] == ' ') {
            ++skip;
        }
    }
    auto rest = sentence.substr(skip);
    auto lowerRest = std::string_view(lower).substr(skip);
    for (std::string_view article : {"a ", "an ", "the "}) {
        if (lowerRest.starts_with(article)) {
            rest.remove_prefix(article.size());
            lowerRest.remove_prefix(article.size());
            break;
        }
    }
    // The title runs to "at", "for" or "with" and names a job.
    std::size_t by = std::string_view::npos;
    std::size_t byLength = 0;
    for (std::string_view preposition : {" at ", " for ", " with "}) {
        if (auto found = lowerRest.find(preposition); found < by) {
            by = found;
            byLength = preposition.size();
        }
    }
    if (by == std::string_view::npos) {
        return std::nullopt;
    }
    auto title = trim(rest.substr(0, by));
    auto titleWords = wordsOf(title);
    if (titleWords.empty() || titleWords.size() > 5 || !isTitleWord(titleWords.back().key)) {
        return std::nullopt;
    }
    auto afterTitle = rest.substr(by + byLength);
    // The organisation: capitalised words, "&" and "of" between them.
    auto words = wordsOf(afterTitle);
    std::size_t end = 0;
    std::size_t taken = 0;
    for (const auto& w : words) {
        auto gap = afterTitle.substr(end, w.offset - end);
        if (taken > 0 && gap.find_first_not_of(' ') != std::string_view::npos) {
            break;
        }
        if (startsUpper(w.text) || (taken > 0 && (w.key == "of" || w.text == "&"))) {
            end = w.end;
            ++taken;
        } else {
            break;
        }
    }
    if (taken == 0) {
        return std::nullopt;
    }
    ProseWork work;
    work.position.title = lowerAscii(title) == title ? upperFirst(title) : std::string(title);
    // "a senior carer": a title said in a sentence is a title in a letter.
    {
        std::string cased;
        std::size_t last = 0;
        for (const auto& w : wordsOf(work.position.title)) {
            cased.append(work.position.title.substr(last, w.offset - last));
            cased += upperFirst(w.text);
            last = w.end;
        }
        work.position.title = cased + work.position.title.substr(last);
    }
    work.position.employer = std::string(trim(afterTitle.substr(0, end)));
    auto tail = afterTitle.substr(end);
    auto lowerTail = lowerAscii(tail);
    if (lowerTail.starts_with(" in ")) {
        auto placeWords = wordsOf(tail.substr(4));
        if (!placeWords.empty() && startsUpper(placeWords[0].text)) {
            work.position.place = std::string(placeWords[0].text);
        }
    }
    // The years up to the clause of deeds.
    auto where = lowerTail.find(", where i ");
    auto span = tail.substr(0, where == std::string::npos ? tail.size() : where);
    std::vector<int> years;
    for (const auto& w : wordsOf(span)) {
        if (w.text.size() == 4 && std::all_of(w.text.begin(), w.text.end(), isDigit)) {
            years.push_back(std::stoi(std::string(w.text)));
        }
    }
    if (!years.empty()) {
        work.position.firstYear = years.front();
        work.position.lastYear = years.size() > 1 ? years.back() : 9999;
    }
    work.position.years = spentYears;
    if (lowerAscii(span).find("present") != std::string::npos ||
        lowerAscii(span).find(" now") != std::string::npos) {
        work.position.lastYear = 9999;
    }
    if (where != std::string::npos) {
        // "looked after ..., did medication rounds and supervised ...": each
        // deed begins with its verb.
        auto deeds = tail.substr(where + 10);
        while (!deeds.empty() && (deeds.back() == '.' || deeds.back() == ' ')) {
            deeds.remove_suffix(1);
        }
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (std::size_t k = 0; k <= deeds.size(); ++k) {
            bool cut = k == deeds.size();
            std::size_t width = 0;
            if (!cut && deeds.compare(k, 2, ", ") == 0) {
                width = deeds.compare(k, 6, ", and ") == 0 ? 6 : 2;
            } else if (!cut && deeds.compare(k, 5, " and ") == 0) {
                width = 5;
            }
            if (width > 0) {
                auto next = wordsOf(deeds.substr(k + width));
                cut = !next.empty() && isActionVerb(next[0].key);
            }
            if (cut) {
                parts.push_back(trim(deeds.substr(start, k - start)));
                start = k + width;
                k += width > 0 ? width - 1 : 0;
            }
        }
        for (auto part : parts) {
            auto partWords = wordsOf(part);
            if (partWords.size() >= 2 && isActionVerb(partWords[0].key)) {
                work.deeds.push_back(upperFirst(part));
            }
        }
    }
    return work;
}

// "I hold NVQ Level 3 Health and Social Care and I did my Care Certificate
// refresher in 2024": what a sentence says is held.
std::vector<std::string> heldIn(std::string_view sentence) {
    std::vector<std::string> held;
    // "Care Certificate refresher in 2024" is listed as "... (2024)".
    const auto add = [&](std::string_view what) {
        auto text = std::string(what);
        if (text.size() > 8 && text.compare(text.size() - 8, 4, " in ") == 0 &&
            std::all_of(text.end() - 4, text.end(), isDigit)) {
            text = text.substr(0, text.size() - 8) + " (" + text.substr(text.size() - 4) + ")";
        }
        held.push_back(std::move(text));
    };
    const auto lower = lowerAscii(sentence);
    for (std::string_view opening : {"i hold ", "i have a ", "i have an ", "i have the ",
                                     "i gained ", "i completed ", "i passed "}) {
        if (!lower.starts_with(opening)) {
            continue;
        }
        auto rest = sentence.substr(opening.size());
        while (!rest.empty() && rest.back() == '.') {
            rest.remove_suffix(1);
        }
        // "... and I did my Care Certificate refresher in 2024".
        auto more = lowerAscii(rest).find(" and i ");
        auto first = trim(rest.substr(0, more));
        if (lexicon::findIn(lexicon::WordClass::QualificationWord, lowerAscii(first)) ||
            startsUpper(first)) {
            // "I have a full clean driving licence": listed as "a full clean
            // driving licence"; a name ("NVQ Level 3 ...") as it is.
            const bool article = opening.ends_with(" a ") || opening.ends_with(" an ");
            add(article && !startsUpper(first)
                    ? std::string(
                          opening.substr(opening.size() - (opening.ends_with(" a ") ? 2 : 3))) +
                          std::string(first)
                    : std::string(first));
        }
        if (more != std::string::npos) {
            auto second = rest.substr(more + 7);
            for (std::string_view verb :
                 {"did my ", "did a ", "did the ", "completed my ", "completed a ",
                  "completed the ", "passed my ", "passed the ", "hold ", "have "}) {
                if (lowerAscii(second).starts_with(verb)) {
                    auto what = trim(second.substr(verb.size()));
                    if (startsUpper(what)) {
                        add(what);
                    }
                    break;
                }
            }
        }
        break;
    }
    return held;
}

// "Top seller" -> "top seller"; "Employee of the Month" keeps its capitals
// after the first word.
std::string lowerLeading(std::string_view text) {
    auto words = wordsOf(text);
    if (words.empty() || allCapitals(words[0].text)) {
        return std::string(text);
    }
    return lowerFirst(text);
}

CvProfile readCv(std::string_view cv) {
    CvProfile profile;
    auto lines = linesOf(cv);
    if (lines.empty()) {
        return profile;
    }
    // A CV typed as one paragraph: its sentences are its lines, the name
    // and address first.
    if (wordCount(lines.front()) > 30) {
        std::vector<std::string_view> split;
        for (auto sentence : sentencesOf(lines.front())) {
            split.push_back(trim(sentence));
        }
        split.insert(split.end(), lines.begin() + 1, lines.end());
        lines = std::move(split);
    }
    // A CV of a few lines written as prose: each post on a line of its own,
    // in the form the reader knows, before reading.
    // Posts told in the first person ("I worked as ... at ...") are read
    // sentence by sentence below instead.
    const bool toldInFirstPerson = std::any_of(lines.begin(), lines.end(), [](auto line) {
        auto sentences = sentencesOf(line);
        return std::any_of(sentences.begin(), sentences.end(),
                           [](auto sentence) { return proseWork(trim(sentence)).has_value(); });
    });
    static thread_local bool retelling = false;
    if (!retelling && !toldInFirstPerson) {
        if (auto told = shortCvAsLines(lines); !told.empty()) {
            retelling = true;
            auto read = readCv(told);
            retelling = false;
            return read;
        }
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
    std::size_t lineIndex = 0;
    std::optional<std::size_t> positionLineAt;  // the line the last post was read from
    std::optional<std::size_t> organisationAt;  // a line naming only an organisation
    std::string_view organisationLine;
    std::optional<std::size_t> datesAt;  // a line of dates only
    std::pair<int, int> datesAbove;
    // "my career break" while the lines are of one; empty otherwise.
    std::string onBreak;
    bool breakSaid = false;   // a line of the break has said when already
    std::size_t breakAt = 0;  // the achievement that says it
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
        // "Cardiff, Wales, United Kingdom" under a post's dates: where it was.
        if (!profile.positions.empty() && positionLineAt && *positionLineAt + 1 == lineIndex &&
            !hasDigit(line) && profile.positions.back().place.empty()) {
            bool place = true;
            std::size_t parts = 0;
            for (auto part : commaSeparated(line)) {
                auto partWords = wordsOf(part);
                ++parts;
                place = place && !partWords.empty() && partWords.size() <= 3 &&
                        std::all_of(partWords.begin(), partWords.end(), [](const Word& w) {
                            return startsUpper(w.text) && !isTitleWord(w.key) &&
                                   !lexicon::has(lexicon::WordClass::OrganisationMarker, w.key);
                        });
            }
            if (place && parts >= 1 && parts <= 4) {
                auto first = commaSeparated(line).front();
                profile.positions.back().place = std::string(first);
                positionLineAt = lineIndex;
                return true;
            }
        }
        // "Dates | Employer | Job title": the head of a table, not a post.
        {
            std::size_t headings = 0;
            auto cells = wordsOf(line);
            for (const auto& w : cells) {
                static const std::set<std::string, std::less<>> kColumns = {
                    "date",         "dates",        "employer", "job",   "title", "role",
                    "position",     "company",      "from",     "to",    "where", "location",
                    "organisation", "organization", "period",   "duties"};
                headings += kColumns.contains(w.key) ? 1 : 0;
            }
            if (headings == cells.size() && headings >= 2) {
                return false;
            }
        }
        auto position = positionFrom(line);
        while (position.employer.ends_with('.')) {
            position.employer.pop_back();
        }
        // "Software Engineer II" over "Brightwave Health | Austin, TX | 2021 -
        // Present": one post on two lines, the title first.
        if (!profile.positions.empty() && positionLineAt && *positionLineAt + 1 == lineIndex &&
            position.title.empty() && !position.employer.empty()) {
            // "01/2020 - CURRENT Warehouse Supervisor" over "Brightlane
            // Logistics Ltd [ Dunstable, United Kingdom ]": the dates above.
            auto& above = profile.positions.back();
            if (above.employer.empty() && above.unit.empty() &&
                (above.firstYear == 0 || position.firstYear == 0)) {
                above.employer = position.employer;
                above.place = above.place.empty() ? position.place : above.place;
                if (above.firstYear == 0) {
                    above.firstYear = position.firstYear;
                    above.lastYear = position.lastYear;
                }
                positionLineAt = lineIndex;
                return true;
            }
        }
        // "Principal Engineer, Irwell & Partners, Manchester" over "August
        // 2017 - present": the dates of the post above.
        if (position.title.empty() && position.employer.empty() && hasDates(line) &&
            onlyWhen(line) && !profile.positions.empty() && positionLineAt &&
            *positionLineAt + 1 == lineIndex && profile.positions.back().firstYear == 0) {
            auto [first, last] = yearsOf(line);
            profile.positions.back().firstYear = first;
            profile.positions.back().lastYear = last;
            positionLineAt = lineIndex;
            return true;
        }
        // "2019 - 2021" over "Senior Carer, Beech House Care Home": the dates
        // of the post below.
        if (position.title.empty() && position.employer.empty() && hasDates(line) &&
            onlyWhen(line)) {
            datesAbove = yearsOf(line);
            datesAt = lineIndex;
            return false;
        }
        if (position.firstYear == 0 && datesAt && *datesAt + 1 == lineIndex) {
            position.firstYear = datesAbove.first;
            position.lastYear = datesAbove.second;
        }
        // "Longlevens Housing Drainage, Gloucester (2010 - 2011)" over
        // "Client: private developer. Role: Drainage Engineer.": a project,
        // not a post, and what follows is not the post above's.
        if (position.title.empty() && lineIndex + 1 < lines.size()) {
            auto next = lowerAscii(stripBullet(lines[lineIndex + 1]));
            if (next.starts_with("client:") || next.starts_with("role:") ||
                next.starts_with("project:") || next.starts_with("client -")) {
                currentPosition = std::nullopt;
                return false;
            }
        }
        // "Brightwave Health | Austin, TX" over "Software Engineer II | Jun
        // 2021 - Present": the organisation first.
        if (position.employer.empty() && position.unit.empty() && !position.title.empty() &&
            organisationAt && *organisationAt + 1 == lineIndex) {
            auto above = positionFrom(organisationLine);
            if (above.title.empty() && !above.employer.empty()) {
                position.employer = above.employer;
                position.place = position.place.empty() ? above.place : position.place;
            }
        }
        if (position.title.empty() && position.employer.empty()) {
            return false;
        }
        if (!hasDates(line) && position.title.empty()) {
            return false;
        }
        // "Mum of two, school governor since 2023": no job named, no
        // organisation by its marker, no post.
        if (position.title.empty() && !lexicon::findIn(lexicon::WordClass::OrganisationMarker,
                                                       lowerText(position.employer))) {
            return false;
        }
        // "SCA Barista Skills Foundation + Intermediate", "Oregon Food
        // Handler Card": with neither dates nor a second part, a line after
        // the posts is a course or a card, not another post.
        // "Software Engineer II" over "Brightwave Health, Austin (2021 -
        // present)" is a post whose line below completes it.
        const bool completedBelow = lineIndex + 1 < lines.size() &&
                                    hasDates(lines[lineIndex + 1]) &&
                                    positionFrom(lines[lineIndex + 1]).title.empty();
        if (!hasDates(line) && position.employer.empty() && position.unit.empty() &&
            position.place.empty() && !completedBelow) {
            return false;
        }
        if (position.title.find(". ") != std::string::npos ||
            (!profile.name.empty() && lowerText(position.title) == lowerText(profile.name)) ||
            allCapitals(position.title)) {
            return false;
        }
        for (const auto* part : {&position.employer, &position.place, &position.unit}) {
            for (const auto& w : wordsOf(*part)) {
                profile.notSkills.insert(w.key);
            }
        }
        onBreak.clear();
        // A post met again (a table of posts, then each post with its lines):
        // one post, told the fuller way the second time.
        for (std::size_t k = 0; k < profile.positions.size(); ++k) {
            auto& earlier = profile.positions[k];
            if (lowerText(earlier.title) == lowerText(position.title) &&
                earlier.firstYear == position.firstYear && earlier.lastYear == position.lastYear &&
                position.firstYear != 0) {
                if (!position.employer.empty()) {
                    // "NUI Galway, James Hardiman Library" in the table and
                    // "NUI Galway" below: the other name is a part of it.
                    if (!earlier.employer.empty() && earlier.employer != position.employer &&
                        position.unit.empty()) {
                        position.unit = earlier.employer;
                    }
                    earlier = std::move(position);
                }
                currentPosition = k;
                return true;
            }
        }
        profile.positions.push_back(std::move(position));
        currentPosition = profile.positions.size() - 1;
        positionLineAt = lineIndex;
        return true;
    };
    std::string summaryText;
    std::size_t order = 0;
    // The next achievement in the CV's order, scored on `scored` (the line,
    // or the part of it that tells the result), under `position`.
    const auto addAchievement = [&](std::string text, std::string_view scored,
                                    std::optional<std::size_t> position,
                                    bool leads = true) -> Achievement& {
        Achievement a;
        a.measured = measuredScore(scored);
        a.leadership = leads ? leadershipScore(scored) : 0;
        a.text = std::move(text);
        a.order = order++;
        a.position = position;
        return profile.achievements.emplace_back(std::move(a));
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto line = lines[i];
        lineIndex = i;
        if (i == nameLine) {
            // "Gareth Pryce - Landscape Gardener - Cardiff - 07700 900811",
            // "Jade Whitmore — Dental Nurse": the role beside the name.
            auto rest = line;
            while (profile.headline.empty() && !rest.empty()) {
                auto first = firstSegment(rest);
                auto at = rest.find(first);
                rest = at == std::string_view::npos ? std::string_view()
                                                    : rest.substr(at + first.size());
                while (!rest.empty() &&
                       (rest.front() == ' ' || rest.front() == '-' || rest.front() == '|' ||
                        rest.front() == ',' || static_cast<unsigned char>(rest.front()) >= 0x80)) {
                    // Separators, "—" and "·" among them.
                    if (static_cast<unsigned char>(rest.front()) >= 0x80 &&
                        !rest.starts_with("\xE2\x80\x94") && !rest.starts_with("\xE2\x80\x93") &&
                        !rest.starts_with("\xC2\xB7")) {
                        break;
                    }
                    rest.remove_prefix(rest.starts_with("\xC2\xB7")                       ? 2
                                       : static_cast<unsigned char>(rest.front()) >= 0x80 ? 3
                                                                                          : 1);
                }
                auto next = firstSegment(rest);
                if (next.empty()) {
                    break;
                }
                if (namesJobIn(next) && wordCount(next) <= 6 && !hasDigit(next) &&
                    !looksLikeContact(next) && !lowerAscii(next).starts_with("curriculum")) {
                    profile.headline = std::string(next);
                }
                if (wordCount(next) == 0) {
                    break;
                }
            }
            continue;
        }
        // "Dates | Employer | Role": the heading row of a table of posts.
        if (const auto cells = wordsOf(line);
            cells.size() >= 2 && cells.size() <= 6 &&
            std::all_of(cells.begin(), cells.end(), [](const Word& w) {
                static const std::set<std::string, std::less<>> kColumns = {
                    "dates",        "date",         "employer", "role",     "position", "title",
                    "company",      "from",         "to",       "location", "duration", "job",
                    "organisation", "organization", "period",   "place"};
                return kColumns.contains(w.key);
            })) {
            continue;
        }
        // What follows a break belongs to no post, whatever the heading's words.
        if (auto plain = stripBullet(line); namesBreak(plain) && section != CvSection::Summary &&
                                            (section != CvSection::Header || hasDates(plain))) {
            currentPosition = std::nullopt;
            onBreak = breakNamed(plain);
            breakSaid = false;
            if (section != CvSection::Experience && headingOf(line, capitalsAreHeadings)) {
                section = CvSection::Experience;
            }
            for (const auto& w : wordsOf(line)) {
                profile.notSkills.insert(w.key);
            }
            continue;
        }
        // "Principal Engineer, Irwell & Partners, Manchester" over "August
        // 2017 – present": the post's dates on a line of their own.
        if (currentPosition && profile.positions[*currentPosition].firstYear == 0 &&
            hasDates(line) && wordCount(line) <= 6) {
            const auto dateWords = wordsOf(line);
            if (std::all_of(dateWords.begin(), dateWords.end(), [](const Word& w) {
                    return hasDigit(w.text) || isMonthOrDay(w.key) || w.key == "present" ||
                           w.key == "now" || w.key == "to" || w.key == "current" || w.key == "date";
                })) {
                const auto [first, last] = yearsOf(line);
                profile.positions[*currentPosition].firstYear = first;
                profile.positions[*currentPosition].lastYear = last;
                continue;
            }
        }
        // "Longlevens Housing Drainage, Gloucester (2010 – 2011)" over
        // "Client: ... Role: ...": a project, under whichever post.
        if (i + 1 < lines.size() && hasDates(line)) {
            auto next = lowerAscii(lines[i + 1]);
            if (next.starts_with("client:") || next.starts_with("role:") ||
                next.starts_with("scope:")) {
                currentPosition = std::nullopt;
                continue;
            }
        }
        if (auto heading = headingOf(line, capitalsAreHeadings)) {
            // A section of its own ("LEADERSHIP AND PEOPLE") follows no post.
            if (capitalsAreHeadings && allCapitals(line)) {
                currentPosition = std::nullopt;
            }
            section = *heading;
            // "Key achievements" after the posts is not the last post's list;
            // "Achievements:" right under a post's line is.
            const auto gap =
                i == 0 ? std::string_view()
                       : std::string_view(lines[i - 1].data() + lines[i - 1].size(),
                                          static_cast<std::size_t>(
                                              lines[i].data() - lines[i - 1].data() -
                                              static_cast<std::ptrdiff_t>(lines[i - 1].size())));
            const bool blankBefore = std::count(gap.begin(), gap.end(), '\n') >= 2;
            if (!positionLineAt || *positionLineAt + 1 != i || blankBefore) {
                currentPosition = std::nullopt;
            }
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
        // Posts and qualifications told in sentences, in a CV written as prose.
        if (section == CvSection::Header || section == CvSection::Summary ||
            section == CvSection::Experience) {
            std::size_t told = 0;
            std::size_t sentences = 0;
            for (auto sentence : sentencesOf(line)) {
                ++sentences;
                if (auto work = proseWork(trim(sentence))) {
                    for (const auto* part : {&work->position.employer, &work->position.place}) {
                        for (const auto& w : wordsOf(*part)) {
                            profile.notSkills.insert(w.key);
                        }
                    }
                    profile.positions.push_back(std::move(work->position));
                    currentPosition = profile.positions.size() - 1;
                    for (auto& deed : work->deeds) {
                        addAchievement(deed, deed, currentPosition);
                    }
                    ++told;
                } else if (auto held = heldIn(trim(sentence)); !held.empty()) {
                    profile.qualifications.insert(profile.qualifications.end(), held.begin(),
                                                  held.end());
                    ++told;
                }
            }
            // Every sentence of the line said: nothing is left for a summary.
            if (told > 0 && told == sentences) {
                profile.body.append(line).push_back('\n');
                continue;
            }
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
        // "Stumptown Alley Coffee — Shift Lead (2022–present)": an employer
        // and a job between dashes, dated.
        const bool dashed = line.find(" \xE2\x80\x94 ") != std::string_view::npos ||
                            line.find(" \xE2\x80\x93 ") != std::string_view::npos ||
                            line.find(" | ") != std::string_view::npos;
        if (section == CvSection::Header && i > 0 && hasDates(line) &&
            (isDigit(line.front()) || labelled(line) || (dashed && namesJobIn(line))) &&
            (line.find(", ") != std::string_view::npos || dashed) && !looksLikeContact(line) &&
            addPosition(line)) {
            profile.body.append(line).push_back('\n');
            continue;
        }
        // A list under the first post is the post's, not the header's.
        if (section == CvSection::Header &&
            !(currentPosition && stripBullet(line).size() < line.size())) {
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
        // "Skills: ...", "Tools: Canva, Meta Ads Manager": a skills line
        // under any heading, never the summary.
        std::size_t skillsLabel = 0;
        for (std::string_view label : {"skills:", "tools:", "software:", "systems:", "tech stack:",
                                       "technologies:", "key skills:"}) {
            if (lower.starts_with(label)) {
                skillsLabel = label.size();
            }
        }
        if (skillsLabel == 0 &&
            (section == CvSection::Summary ||
             (section == CvSection::Header && summaryText.empty() &&
              !(currentPosition && stripBullet(line).size() < line.size()) &&
              !isDigit(line.front()) &&
              (wordCount(line) >= 8 || (endsSentence(line) && wordCount(line) >= 5))))) {
            if (summaryText.empty()) {
                summaryText = std::string(line);
                continue;
            }
            // A later paragraph of a CV written as prose tells what was done.
            if (section == CvSection::Summary && wordCount(line) < 8) {
                continue;
            }
        }
        if (section == CvSection::Skills || skillsLabel > 0) {
            // Items of one word: "Python", "statistics"; "Power Query" is not "query".
            auto items = std::string(stripBullet(line));
            if (skillsLabel > 0) {
                items = items.substr(std::min(skillsLabel, items.size()));
            }
            // "Technical: Python, SQL": the label is the CV's.
            if (auto colon = items.find(": ");
                colon != std::string::npos && wordCount(items.substr(0, colon)) <= 3) {
                items = items.substr(colon + 2);
            }
            std::size_t start = 0;
            bool inBracket = false;
            for (std::size_t i = 0; i <= items.size(); ++i) {
                if (i == items.size() || items[i] == ',' || items[i] == ';' || items[i] == '(' ||
                    items[i] == ')' || items[i] == '.' || items[i] == '|' ||
                    items.compare(i, 2, "\xC2\xB7") == 0) {
                    auto item = trim(std::string_view(items).substr(start, i - start));
                    auto words = wordsOf(item);
                    // "Spanish (conversational)": a language and its level.
                    if (i < items.size() && items[i] == '(' && words.size() == 1 &&
                        isLanguageName(words[0].key)) {
                        auto close = items.find(')', i);
                        if (close != std::string::npos) {
                            profile.languages.emplace_back(
                                trim(std::string_view(items).substr(start, close + 1 - start)));
                            start = close + 1;
                            i = close;
                            continue;
                        }
                    }
                    // "Excel (advanced)": a lower-case word in a bracket
                    // qualifies the item before it; "(R, Stata)" names more.
                    const bool closing = i < items.size() && items[i] == ')';
                    if ((inBracket || closing) && !item.empty() && !startsUpper(item)) {
                        inBracket = !closing && inBracket;
                        start = i + 1;
                        continue;
                    }
                    inBracket = (inBracket && !closing) || (i < items.size() && items[i] == '(');
                    if (words.size() == 1) {
                        profile.skillWords.insert(words[0].key);
                    }
                    // Only items a list can hold: a few words, nothing half-bracketed.
                    const bool bracketOpens = i < items.size() && items[i] == '(';
                    // "qPCR and gel electrophoresis" is two items of the list.
                    const auto andAt = item.find(" and ");
                    if (andAt != std::string_view::npos && !bracketOpens &&
                        wordCount(item.substr(0, andAt)) <= 3 &&
                        wordCount(item.substr(andAt + 5)) <= 3) {
                        profile.skills.emplace_back(trim(item.substr(0, andAt)));
                        profile.skills.emplace_back(trim(item.substr(andAt + 5)));
                    } else if (!words.empty() && words.size() <= 4 && !bracketOpens &&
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
        // "Cardiff University" over "BSc Mathematics · (2016 - 2019)": where
        // it was studied is no qualification of its own.
        const bool institution =
            !hasDigit(line) && wordCount(line) <= 6 &&
            lexicon::findIn(lexicon::WordClass::OrganisationMarker, lowerText(line)) &&
            !lexicon::findIn(lexicon::WordClass::QualificationWord, lowerText(line)) &&
            line.find(',') == std::string_view::npos;
        if (section == CvSection::Education && !institution) {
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
            // "2017 - now: Site Joiner, Clyde Timber Frame Ltd - first and
            // second fix ...": the dates, then the post and what it took in.
            if (onlyWhen(before) && namesJobIn(firstSegment(after)) &&
                after.find(", ") != std::string_view::npos) {
                const std::string rejoined = std::string(before) + " " + std::string(after);
                if (addPosition(rejoined)) {
                    continue;
                }
            }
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
        // "* Dental Nurse, Riverside Dental Care, Norwich — 2022 to now" over
        // a nested list: a post written as a list item, named by its job.
        if (bulleted && section == CvSection::Experience && hasDates(plain) &&
            !endsSentence(plain) && wordCount(plain) <= 16) {
            const auto named = wordsOf(firstSegment(plain));
            if (std::any_of(named.begin(), named.end(),
                            [](const Word& w) { return isTitleWord(w.key); }) &&
                std::none_of(named.begin(), named.end(),
                             [](const Word& w) { return isActionVerb(w.key); }) &&
                addPosition(plain)) {
                continue;
            }
        }
        if (!bulleted && (hasDates(plain) || (i + 1 < lines.size() && !endsSentence(plain) &&
                                              wordCount(plain) <= 12))) {
            if (addPosition(plain)) {
                if (inlined.empty()) {
                    continue;
                }
                plain = inlined;
            } else {
                if (inlined.empty() && wordCount(plain) <= 8 && !hasDates(plain) &&
                    startsUpper(plain) && !endsSentence(plain)) {
                    organisationAt = i;
                    organisationLine = plain;
                }
                if (inlined.empty() && wordCount(plain) <= 6 && !hasDates(plain) &&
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
            // "Combined Authority: bus priority, ..." (a wrap cut before a
            // colon), "Client: Greater Manchester", "Scope: 2.8 km of ...": a
            // label and its content are no result; "Result: cut waits by 20%"
            // is one after its label.
            if (auto colon = text.find(": "); colon != std::string::npos) {
                auto label = wordsOf(std::string_view(text).substr(0, colon));
                if (!label.empty() && label.size() <= 4 &&
                    std::all_of(label.begin(), label.end(),
                                [](const Word& w) { return startsUpper(w.text); }) &&
                    label.back().end == colon) {
                    auto after = wordsOf(std::string_view(text).substr(colon + 2));
                    if (after.size() >= 4 && isPastTense(after[0].key)) {
                        text = upperFirst(std::string_view(text).substr(colon + 2));
                        words = wordsOf(text);
                    } else {
                        previousIsAchievement = false;
                        continue;
                    }
                } else if (!label.empty() && startsUpper(label.back().text) &&
                           label.back().end == colon &&
                           !hasDigit(std::string_view(text).substr(colon))) {
                    // "... for Greater Manchester Combined Authority: bus
                    // priority, ...": what was done ends at the name.
                    text.resize(colon);
                    words = wordsOf(text);
                }
            }
            // "I redesigned the sign-up flow ...": a result told in the first
            // person reads as one told in a list.
            // "I drive and I have my own car" is two clauses of the
            // applicant's own: it stays as written.
            const bool compound = std::any_of(words.begin() + 1, words.end(),
                                              [](const Word& w) { return w.text == "I"; });
            if (words.size() > 5 && words[0].text == "I" && !compound &&
                (isPastTense(words[1].key) || isActionVerb(words[1].key))) {
                text = upperFirst(std::string_view(text).substr(words[1].offset));
                words = wordsOf(text);
            }
            // "Mentor to student midwives", "Member of the pressure care group",
            // "Design lead for the £48m scheme": a role held, said as served.
            if (words.size() > 3) {
                const auto k0 = words[0].key;
                // "Mentor (practice assessor) for student nurses": the bracket
                // names the role again.
                std::size_t second = 1;
                if (words[0].end + 2 < text.size() && text.compare(words[0].end, 2, " (") == 0) {
                    auto close = text.find(')', words[0].end);
                    while (second < words.size() && close != std::string::npos &&
                           words[second].offset < close) {
                        ++second;
                    }
                }
                if (second >= words.size()) {
                    second = 1;
                }
                const auto k1 = words[second].key;
                const bool preposition = k1 == "of" || k1 == "to" || k1 == "for" || k1 == "on";
                const bool baseVerb = isActionVerb(k0) && !isPastTense(k0);
                std::string served;
                if ((isTitleWord(k0) || k0 == "member") && preposition) {
                    served = "Served as " + std::string(articleFor(words[0].text)) + " " +
                             lowerFirst(text);
                    if (k0 == "lead" || k0 == "head" || k0 == "chair") {
                        served = "Served as " + lowerFirst(text);
                    }
                } else if (baseVerb && (k1 == "to" || (second > 1 && preposition))) {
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
                addAchievement(asSentence(text), text, std::nullopt).ownWords = true;
                previousIsAchievement = true;
                continue;
            }
            // "Link nurse for sepsis: led teaching that raised screening
            // compliance from 71% to 93%": a role held, and what came of it.
            if (auto colon = text.find(": "); colon < 60) {
                auto head = std::string_view(text).substr(0, colon);
                auto tail = std::string_view(text).substr(colon + 2);
                auto headWords = wordsOf(head);
                auto tailWords = wordsOf(tail);
                const bool role = !headWords.empty() && headWords.size() <= 6 &&
                                  !isActionVerb(headWords[0].key) &&
                                  std::any_of(headWords.begin(), headWords.end(),
                                              [](const Word& w) { return isTitleWord(w.key); });
                if (role && tailWords.size() >= 4 && isPastTense(tailWords[0].key)) {
                    previousIsAchievement = true;
                    auto& a =
                        addAchievement(asSentence("As " + std::string(articleFor(head)) + " " +
                                                  lowerLeading(head) + ", I " + lowerFirst(tail)),
                                       tail, currentPosition);
                    a.leadership += 1;  // a role held is leading something
                    a.ownWords = true;
                    continue;
                }
            }
            auto first = lowerAscii(words.front().text);
            bool responsible = first == "responsible" && words.size() > 2 && words[1].key == "for";
            // "Our team hit 104% of the pick rate target": a result shared.
            // "Our store had the highest customer scores in the district".
            static const std::set<std::string, std::less<>> kShared = {
                "team",  "store",  "shop",       "branch",  "ward",     "unit",   "site",
                "depot", "school", "department", "kitchen", "practice", "clinic", "crew",
                "shift", "class",  "restaurant", "hotel",   "office",   "bar",    "squad"};
            bool team = (first == "our" || first == "my") && words.size() > 3 &&
                        kShared.contains(words[1].key) &&
                        (isPastTense(words[2].key) || words[2].key == "had");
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
                    addAchievement(text, text, currentPosition).clause = true;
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
                    text.find(';') == std::string::npos && !hasDates(text);
                // "Top seller in the North West region for Q4 2023", "Employee
                // of the Month (March 2024)": an honour, said as the applicant's.
                const bool honour =
                    !result && (((first == "top" || first == "best") && words.size() > 2 &&
                                 namesDoer(words[1].text)) ||
                                first == "winner" || first == "runner-up" || first == "finalist" ||
                                (first == "employee" && words.size() > 2 && words[1].key == "of") ||
                                (first == "colleague" && words.size() > 2 && words[1].key == "of"));
                if (honour) {
                    previousIsAchievement = true;
                    addAchievement(asSentence("I was " + lowerLeading(text)), text, currentPosition,
                                   false)
                        .ownWords = true;
                    continue;
                }
                if (workItem) {
                    previousIsAchievement = true;
                    addAchievement(text, text, currentPosition, false).workItem = true;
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
            // "Our store had the highest scores": the place's result, told
            // as a clause of its own ("the store had ..."); a team's stays
            // the applicant's part in it.
            if (team && currentPosition && words[1].key != "team") {
                a.text = std::string(std::string_view(text).substr(words[1].offset));
                a.clause = true;
            }
            a.text = withYearSaidAsTime(a.text);
            // "Completed 40 hours of CPE" under a career break: said with
            // when, so that no employer is taken to be where.
            // Each line of the break joins the first, so that the letter says
            // it once.
            if (!onBreak.empty() && !currentPosition && !verbless && isPastTense(words[0].key)) {
                if (breakSaid) {
                    auto& first = profile.achievements[breakAt];
                    first.text.pop_back();
                    first.text += ", and " + lowerFirst(asSentence(a.text));
                    previousIsAchievement = true;
                    continue;
                }
                a.text = asSentence("During " + onBreak + ", I " + lowerFirst(a.text));
                a.ownWords = true;
                breakSaid = true;
                breakAt = profile.achievements.size();
            }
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
            auto sentence = collapseSpaces(summarySentences[k]);
            // "Holder of a D licence and Driver CPC, clean record.": what the
            // applicant holds, in their own first person.
            if (sentence.starts_with("Holder of ") && wordCount(sentence) <= 25) {
                Achievement a;
                a.text = asSentence("I hold " + sentence.substr(10));
                a.order = order++;
                a.ownWords = true;
                profile.achievements.push_back(std::move(a));
                continue;
            }
            profile.summaryRest.push_back(std::move(sentence));
        }
        if (allCapitals(profile.summary)) {
            profile.summary = sentenceCase(profile.summary);
        }
        // "Profile: Chemistry teacher, ...": the heading written on the line.
        for (std::string_view label : {"profile: ", "summary: ", "about me: ", "about: ",
                                       "objective: ", "personal statement: "}) {
            if (lowerAscii(profile.summary).starts_with(label)) {
                profile.summary =
                    upperFirst(std::string_view(profile.summary).substr(label.size()));
            }
        }
        // "HGV Class 1 (C+E) driver, 12 years.": a headline and how long,
        // said as one.
        if (auto said = withYearsSaid(profile.summary); !said.first.empty()) {
            profile.summary = said.first;
            if (!profile.years) {
                profile.years = said.second;
            }
        }
    }
    if (allCapitals(profile.headline)) {
        profile.headline = nameCase(profile.headline);
    }

    // Years of experience: "7 years", "7+ years", "over 12 years". A career
    // changer's years are of the career they leave ("Career changer: 6 years
    // in retail management, now building web apps"), never of the role sought.
    auto lowerCv = lowerAscii(cv);
    const bool changingCareer = [&] {
        for (std::string_view marker :
             {"career changer", "career change", "changing career", "moving into", "retraining",
              "transitioning into", "transitioning to", "new career in"}) {
            if (lowerCv.find(marker) != std::string::npos) {
                return true;
            }
        }
        return false;
    }();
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
            // "11 years' operational service", "8 years of frontline experience".
            for (std::string_view lead : {"years' ", "years\xE2\x80\x99 ", "years of "}) {
                if (after.starts_with(lead)) {
                    auto rest = wordsOf(after.substr(lead.size()));
                    for (std::size_t k = 0; k < rest.size() && k < 3; ++k) {
                        if (rest[k].key == "service" || rest[k].key == "experience") {
                            return true;
                        }
                    }
                }
            }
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
                if (!changingCareer) {
                    profile.years = years;
                }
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

    // "Ran the till; praised in two mystery-shop reports": a second clause
    // that happened to the applicant keeps its "was".
    for (auto& a : profile.achievements) {
        for (std::string_view passive :
             {"praised", "commended", "recognised", "recognized", "promoted", "selected", "chosen",
              "awarded", "nominated", "shortlisted", "thanked", "named", "picked"}) {
            for (std::string_view joint : {"; ", ", and "}) {
                auto at = a.text.find(std::string(joint) + std::string(passive) + " ");
                if (at != std::string::npos) {
                    auto after =
                        std::string_view(a.text).substr(at + joint.size() + passive.size() + 1);
                    if (after.starts_with("in ") || after.starts_with("by ") ||
                        after.starts_with("for ") || after.starts_with("as ") ||
                        after.starts_with("to ")) {
                        a.text.replace(at, joint.size(), " and was ");
                    }
                }
            }
        }
    }
    // "Member of the pressure care group; ...; preceptor to 6 newly qualified
    // nurses": a role held, after a semicolon, is a line of its own.
    {
        std::vector<Achievement> split;
        for (auto& a : profile.achievements) {
            for (auto at = a.text.find("; "); at != std::string::npos;
                 at = a.text.find("; ", at + 2)) {
                auto rest = std::string_view(a.text).substr(at + 2);
                auto restWords = wordsOf(rest);
                if (restWords.size() >= 3 && isLowerAscii(rest.front()) &&
                    (isTitleWord(restWords[0].key) || restWords[0].key == "member" ||
                     restWords[0].key == "preceptor" || restWords[0].key == "mentor") &&
                    (restWords[1].key == "to" || restWords[1].key == "for" ||
                     restWords[1].key == "of")) {
                    Achievement role = a;
                    role.text = "Served as " + std::string(articleFor(restWords[0].text)) + " " +
                                std::string(rest);
                    role.verbless = false;
                    role.clause = false;
                    role.measured = measuredScore(role.text);
                    a.text.resize(at);
                    a.measured = measuredScore(a.text);
                    split.push_back(std::move(role));
                    break;
                }
            }
        }
        for (auto& role : split) {
            role.order = order++;
            profile.achievements.push_back(std::move(role));
        }
    }
    // "Picked to pilot the chat queue; now train new hires on it".
    for (auto& a : profile.achievements) {
        if (auto at = a.text.find("; now "); at != std::string::npos) {
            a.text.replace(at, 2, " and ");
        }
    }
    // "Texas OT license #123456", "GDC registered (GDC no. 298834)": a
    // register's number is for the form, not the letter.
    for (auto& q : profile.qualifications) {
        q = withoutRegisterNumber(q);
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
