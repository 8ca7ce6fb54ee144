#include "job_reader.h"

#include <algorithm>
#include <array>
#include <optional>

#include "cv_reader.h"
#include "extra_readings.h"
#include "lexicon.h"
#include "text_scan.h"

namespace letter_writer {
namespace {

bool anyOf(std::string_view lower, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view p) { return lower.find(p) != std::string_view::npos; });
}

bool isGlue(std::string_view word) {
    return word == "&" || word == "and" || word == "of" || word == "for" || word == "de" ||
           word == "the" || word == "y";
}

// Capitalised words from `at`, with "&", "of" and the like between them:
// "Northwind Freight Labs", "Bank of Åland".
std::string capitalisedRun(std::string_view text, std::size_t at) {
    auto rest = text.substr(std::min(at, text.size()));
    std::size_t end = 0;
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < rest.size() && count < 6) {
        while (pos < rest.size() && rest[pos] == ' ') {
            ++pos;
        }
        std::size_t wordEnd = pos;
        while (wordEnd < rest.size() && rest[wordEnd] != ' ' && rest[wordEnd] != ',' &&
               rest[wordEnd] != '.' && rest[wordEnd] != ';' && rest[wordEnd] != ':' &&
               rest[wordEnd] != '(' && rest[wordEnd] != ')' && rest[wordEnd] != '!' &&
               rest[wordEnd] != '?' && rest[wordEnd] != '\n') {
            ++wordEnd;
        }
        // "Inc." and "Ltd." keep their dots.
        auto word = rest.substr(pos, wordEnd - pos);
        if (word.empty()) {
            break;
        }
        if (startsUpper(word)) {
            end = wordEnd;
            ++count;
        } else if (!(count > 0 && isGlue(word))) {
            break;
        }
        pos = wordEnd;
        if (pos < rest.size() && rest[pos] != ' ') {
            break;
        }
    }
    auto run = std::string(trim(rest.substr(0, end)));
    static const std::set<std::string, std::less<>> notOpeners = {
        "We",    "You",    "Our", "This", "It",   "Your", "They", "A",   "An",
        "In",    "At",     "As",  "If",   "What", "Who",  "Why",  "How", "Join",
        "About", "Please", "The", "I",    "Are",  "Do",   "Is"};
    auto firstWord = run.substr(0, run.find(' '));
    if (notOpeners.contains(firstWord) &&
        (firstWord != "The" || run.find(' ') == std::string::npos)) {
        return {};
    }
    return run;
}

// A person named at the start of `text`: "Ms. Priya Patel", "Dr Jane Roe".
std::string firstSegmentName(std::string_view text);

// "Group Commander Alison Shaw", "Head Chef Sam Okafor": the person, after
// their rank or post.
std::string withoutRank(const std::string& name) {
    auto words = wordsOf(name);
    std::size_t cut = 0;
    for (std::size_t k = 0; k + 2 < words.size(); ++k) {
        if (isTitleWord(words[k].key)) {
            cut = k + 1;
        }
    }
    return cut == 0 ? name : std::string(trim(std::string_view(name).substr(words[cut].offset)));
}

std::string firstSegmentName(std::string_view text) {
    auto words = wordsOf(text);
    std::string name;
    std::size_t taken = 0;
    std::size_t last = 0;
    bool joined = false;
    for (const auto& w : words) {
        bool title = w.key == "ms" || w.key == "mr" || w.key == "mrs" || w.key == "mx" ||
                     w.key == "dr" || w.key == "prof";
        if (taken > 0 &&
            text.substr(last, w.offset - last).find_first_not_of(". ") != std::string_view::npos) {
            break;
        }
        // "Sarah and James Whitfield": two people greeted together.
        if ((w.key == "and" || w.text == "&") && taken > 0 && !joined) {
            joined = true;
            last = w.end;
            continue;
        }
        if (!startsUpper(w.text) || taken == 4) {
            break;
        }
        name = std::string(trim(text.substr(0, w.end)));
        if (title && w.end < text.size() && text[w.end] == '.') {
            name += ".";
        }
        last = w.end;
        ++taken;
    }
    return taken >= 2 ? name : std::string();
}

void addKeys(std::set<std::string, std::less<>>& keys, std::string_view text) {
    for (const auto& w : wordsOf(text)) {
        keys.insert(w.key);
    }
}

struct Label {
    std::string name;  // lower case
    std::string value;
};

std::optional<Label> labelOf(std::string_view line) {
    // "Job Title - Payroll Administrator", "Company – Northgate Foods": a
    // label a dash parts from its value, when it is one ads use.
    for (std::string_view dash : {" - ", " \xE2\x80\x93 ", " \xE2\x80\x94 "}) {
        auto at = line.find(dash);
        if (at > 24) {  // not found, or too far in for a label
            continue;
        }
        static const std::set<std::string, std::less<>> kLabels = {
            "job title", "title",    "position",   "role",      "company",       "employer",
            "location",  "salary",   "pay",        "contact",   "closing date",  "hours",
            "contract",  "job type", "start date", "reference", "hiring manager"};
        auto name = lowerAscii(trim(line.substr(0, at)));
        if (kLabels.contains(name)) {
            return Label{name, std::string(trim(line.substr(at + dash.size())))};
        }
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 32) {
        return std::nullopt;
    }
    auto name = trim(line.substr(0, colon));
    if (wordCount(name) > 3 || hasDigit(name)) {
        return std::nullopt;
    }
    return Label{lowerAscii(name), std::string(trim(line.substr(colon + 1)))};
}

struct EmployerGuess {
    std::string name;
    int score = 0;
};

struct TitleLine {
    std::string full;
    std::string role;      // before the separator
    std::string employer;  // after it, without a place that follows a comma
    bool withPlace = false;
};

// How a job is worked, not who offers it: "Remote, EU", "(Full-time)".
constexpr std::array<std::string_view, 23> kWorkModes = {
    "remote",     "hybrid",     "on-site",   "onsite",      "on site",   "full-time",
    "full time",  "part-time",  "part time", "contract",    "permanent", "temporary",
    "freelance",  "nights",     "days",      "weekends",    "evenings",  "maternity cover",
    "fixed term", "fixed-term", "locum",     "night shift", "day shift"};

// "Nights", "Maternity Cover", "Remote": how the job is worked, said after a
// dash in place of an employer.
bool isWorkMode(std::string_view text) {
    auto lower = lowerAscii(trim(text));
    return std::any_of(kWorkModes.begin(), kWorkModes.end(),
                       [&](std::string_view mode) { return lower == mode; });
}

// "September 2025 start", "Maternity cover", "12 month contract": when and
// on what terms, not who.
bool namesTerms(std::string_view text) {
    for (const auto& w : wordsOf(text)) {
        static const std::set<std::string, std::less<>> kTerms = {
            "start",     "starting", "cover", "contract", "temporary", "permanent",
            "maternity", "locum",    "fixed", "term",     "immediate", "asap",
            "interim",   "seasonal", "month", "week",     "ftc",       "secondment"};
        if (kTerms.contains(w.key) || isMonthOrDay(w.key)) {
            return true;
        }
    }
    return false;
}

bool namesOrganisation(std::string_view text);

// "£15.50/hr", "$68,000–$76,000", "Band 5", "Grade 7": the pay or grade.
bool namesPay(std::string_view text) {
    auto lower = lowerAscii(trim(text));
    if (lower.find('$') != std::string::npos || lower.find("\xC2\xA3") != std::string::npos ||
        lower.find("\xE2\x82\xAC") != std::string::npos || lower.find("/hr") != std::string::npos ||
        lower.find("per hour") != std::string::npos || lower.find(" p/h") != std::string::npos) {
        return true;
    }
    auto words = wordsOf(lower);
    return words.size() == 2 && hasDigit(words[1].text) &&
           (words[0].key == "band" || words[0].key == "grade" || words[0].key == "level" ||
            words[0].key == "scale");
}

// The parts of a line after a title or under it that say how, when, for
// what or on what grade, not who: "Days – £15.50/hr".
bool onlyTerms(std::string_view text) {
    std::size_t start = 0;
    bool any = false;
    for (std::size_t k = 0; k <= text.size(); ++k) {
        std::size_t width = 0;
        for (std::string_view sep :
             {" \xE2\x80\x93 ", " \xE2\x80\x94 ", " - ", " | ", " \xC2\xB7 "}) {
            if (text.compare(k, sep.size(), sep) == 0) {
                width = sep.size();
                break;
            }
        }
        if (k < text.size() && width == 0) {
            continue;
        }
        auto piece = trim(text.substr(start, k - start));
        if (!piece.empty()) {
            if (!(isWorkMode(piece) || namesPay(piece) ||
                  (namesTerms(piece) && !namesOrganisation(piece)))) {
                return false;
            }
            any = true;
        }
        start = k + width;
        k += width > 0 ? width - 1 : 0;
    }
    return any;
}

bool namesOrganisation(std::string_view text) {
    return lexicon::findIn(lexicon::WordClass::OrganisationMarker, lowerText(text)).has_value();
}

bool namesUnit(std::string_view text) {
    auto lower = lowerText(text);
    auto unit = lexicon::findIn(lexicon::WordClass::UnitMarker, lower);
    auto org = lexicon::findIn(lexicon::WordClass::OrganisationMarker, lower);
    return unit && (!org || unit->at <= org->at);
}

bool hasTitleWord(std::string_view text) {
    auto words = wordsOf(text);
    return std::any_of(words.begin(), words.end(),
                       [](const Word& w) { return isTitleWord(w.key); });
}

// "Fennel & Fig, Harrogate" -> "Harrogate": a last part of one to three
// capitalised words without digits, after a capitalised name.
std::string_view placeAfterComma(std::string_view text) {
    auto comma = text.rfind(", ");
    if (comma == std::string_view::npos || comma == 0) {
        return {};
    }
    auto place = trim(text.substr(comma + 2));
    auto words = wordsOf(place);
    if (words.empty() || words.size() > 3 || hasDigit(place) || !startsUpper(text)) {
        return {};
    }
    for (const auto& w : words) {
        if (!startsUpper(w.text)) {
            return {};
        }
    }
    return place;
}

// "Senior Backend Engineer at Northwind Freight Labs", "Staff Nurse - Clinica
// Sant Pau", "Data Analyst | Ledgerly". After a dash the second part may be a
// specialty ("Clinic Nurse - Wound Care"), so it is only a weak guess.
TitleLine readTitleLine(std::string_view line, std::vector<EmployerGuess>& guesses) {
    std::string text(line);
    for (std::string_view tail : {"(m/f/d)", "(f/m/d)", "(m/w/d)", "(all genders)"}) {
        if (auto at = text.find(tail); at != std::string::npos) {
            text = text.substr(0, at) + text.substr(at + tail.size());
        }
    }
    // "Senior Frontend Engineer (Remote - Europe)": how and where, not who.
    if (auto open = text.rfind(" ("); open != std::string::npos && trim(text).ends_with(")")) {
        auto inside = lowerAscii(std::string_view(text).substr(open));
        if (std::any_of(kWorkModes.begin(), kWorkModes.end(), [&](std::string_view mode) {
                return inside.find(mode) != std::string::npos;
            })) {
            text.resize(open);
        }
    }
    TitleLine title;
    title.full = std::string(trim(text));
    title.role = title.full;
    text = title.full;
    // A separator inside brackets parts nothing.
    const auto outsideBrackets = [&](std::string_view sep) {
        for (auto at = text.find(sep); at != std::string::npos; at = text.find(sep, at + 1)) {
            auto before = std::string_view(text).substr(0, at);
            if (std::count(before.begin(), before.end(), '(') ==
                std::count(before.begin(), before.end(), ')')) {
                return at;
            }
        }
        return std::string::npos;
    };
    for (std::string_view sep : {" at ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", " - ", " | ", ", "}) {
        auto at = outsideBrackets(sep);
        if (at == std::string::npos || at == 0) {
            continue;
        }
        auto other = std::string(trim(std::string_view(text).substr(at + sep.size())));
        auto first = std::string(trim(std::string_view(text).substr(0, at)));
        // "Voltpoint Homes — EV Charger Installer": the employer first.
        if (sep != " at " && !hasTitleWord(first) && hasTitleWord(other) && wordCount(first) <= 6 &&
            startsUpper(first)) {
            std::swap(first, other);
        }
        // "St James's University Hospital, Leeds Teaching Hospitals NHS
        // Trust": a site and the body that runs it; the site is greeted.
        if (auto comma = other.find(", "); sep != ", " && comma != std::string::npos &&
                                           namesOrganisation(other.substr(0, comma)) &&
                                           namesOrganisation(other.substr(comma + 2))) {
            other.resize(comma);
        }
        if (!other.empty() && startsUpper(other) &&
            (wordCount(other) <= 6 || (wordCount(other) <= 10 && namesOrganisation(other)))) {
            title.role = first;
            if (isWorkMode(other) || namesUnit(other) || onlyTerms(other)) {
                // "Class 1 Tanker Driver – Nights", "Staff Nurse – Intensive
                // Care Unit": how or where in the employer, not who.
                title.withPlace = true;
                break;
            }
            title.employer = other;
            // "Finch Robotics (San Francisco, hybrid)": where and how, not who.
            if (auto open = other.find(" ("); open != std::string::npos && other.ends_with(")")) {
                title.employer = other.substr(0, open);
                title.withPlace = true;
            } else if (sep != ", ") {
                if (auto place = placeAfterComma(other); !place.empty()) {
                    title.employer = std::string(
                        trim(std::string_view(other).substr(0, other.size() - place.size() - 2)));
                    title.withPlace = true;
                }
            }
            // After a dash, a specialty as often as an employer ("Clinic Nurse
            // – Wound Care"): strong only with an organisation's marker.
            guesses.push_back({title.employer, sep == " at "              ? 4
                                               : namesOrganisation(other) ? 2
                                                                          : 1});
        }
        break;
    }
    return title;
}

// "What We Offer", "About Northwind": most longer words start with a capital.
bool mostlyCapitalised(std::string_view line) {
    std::size_t longer = 0;
    std::size_t capitalised = 0;
    for (const auto& w : wordsOf(line)) {
        if (w.text.size() >= 4) {
            ++longer;
            capitalised += startsUpper(w.text) ? 1 : 0;
        }
    }
    return longer > 0 && capitalised * 2 > longer;
}

// "We are looking for an experienced Head Chef to lead ..." -> "Head Chef".
std::string roleFromProse(std::string_view prose) {
    auto lower = lowerAscii(prose);
    for (std::string_view marker :
         {"looking for a ", "looking for an ", "seeking a ", "seeking an ", "hiring a ",
          "hiring an ", "recruiting a ", "recruiting an ", "need a ", "need an "}) {
        auto at = lower.find(marker);
        if (at == std::string::npos) {
            continue;
        }
        auto rest = prose.substr(at + marker.size());
        std::string role;
        std::size_t taken = 0;
        std::size_t last = 0;
        for (const auto& w : wordsOf(rest)) {
            auto gap = rest.substr(last, w.offset - last);
            if (taken > 0 && gap.find_first_not_of(' ') != std::string_view::npos) {
                break;
            }
            if (w.key == "to" || w.key == "who" || w.key == "with" || w.key == "for" ||
                w.key == "at" || w.key == "in" || w.key == "and" || w.key == "that" || taken == 6) {
                break;
            }
            if (role.empty() && !startsUpper(w.text)) {
                last = w.end;
                continue;  // "experienced", "talented"
            }
            role = std::string(rest.substr(0, w.end));
            last = w.end;
            ++taken;
        }
        // Only the capitalised words: "an experienced Head Chef" -> "Head Chef".
        auto words = wordsOf(role);
        std::size_t first = 0;
        while (first < words.size() && !startsUpper(words[first].text)) {
            ++first;
        }
        if (first < words.size()) {
            return std::string(std::string_view(role).substr(words[first].offset));
        }
    }
    return {};
}

bool looksLikeTitle(std::string_view line) {
    if (endsSentence(line) || wordCount(line) > 12 || wordCount(line) == 0) {
        return false;
    }
    std::string lower = " ";
    lower += lowerAscii(line);
    lower += ' ';
    return !anyOf(lower, {" we ", " is ", " are ", " seeks ", " seeking ", " looking ", " hiring ",
                          " wants ", " needs ", " join ", " you "});
}

std::optional<JobLineKind> headingKind(std::string_view lower) {
    if (anyOf(lower, {"about us", "about the company", "who we are", "why ", "benefit", "offer",
                      "perks", "what we give", "our culture", "how to apply", "about "})) {
        return JobLineKind::About;
    }
    if (anyOf(lower, {"you will", "you'll", "responsib", "duties", "day to day", "day-to-day",
                      "the role", "your role", "tasks", "in this role", "what you do", "will do",
                      "what you'll do", "job description", "mission"})) {
        return JobLineKind::Duty;
    }
    if (anyOf(lower, {"looking for", "require", "qualif", "you have", "you bring", "about you",
                      "skills", "must", "nice to have", "bonus", "profile", "who you are", "ideal",
                      "experience", "need", "essential", "desirable", "criteria"})) {
        return JobLineKind::Requirement;
    }
    return std::nullopt;
}

const std::set<std::string, std::less<>>& missionVerbs() {
    static const std::set<std::string, std::less<>> verbs = {
        "build",   "make",    "run",     "develop", "design",  "create",      "provide",
        "deliver", "help",    "operate", "power",   "connect", "care",        "teach",
        "serve",   "support", "offer",   "bring",   "sell",    "manufacture", "give",
        "protect", "train",   "publish", "produce", "manage",  "maintain",    "educate",
        "treat",   "look",    "keep",    "empower", "enable",  "turn"};
    return verbs;
}

// "our" -> "your": the employer's words, spoken back to them.
std::string toSecondPerson(std::string_view text) {
    std::string out;
    std::size_t last = 0;
    for (const auto& w : wordsOf(text)) {
        out.append(text.substr(last, w.offset - last));
        auto lower = lowerAscii(w.text);
        if (lower == "our") {
            out += "your";
        } else if (lower == "ours") {
            out += "yours";
        } else if (lower == "we" || lower == "us") {
            out += "you";
        } else {
            out.append(w.text);
        }
        last = w.end;
    }
    out.append(text.substr(last));
    return out;
}

std::string missionFrom(std::string_view sentence) {
    auto text = std::string(trim(sentence));
    auto lower = lowerAscii(text);
    // "At Ledgerly, we build ..." reads as "we build ...".
    if (lower.starts_with("at ")) {
        auto comma = text.find(", we ");
        if (comma == std::string::npos) {
            return {};
        }
        text = text.substr(comma + 2);
        lower = lowerAscii(text);
    }
    if (!lower.starts_with("we ")) {
        return {};
    }
    auto rest = std::string_view(text).substr(3);
    auto words = wordsOf(rest);
    if (words.size() < 3 || words.size() > 32 || !missionVerbs().contains(words[0].key)) {
        return {};
    }
    auto mission = asSentence(toSecondPerson(rest));
    mission.pop_back();  // the full stop; the letter goes on after it
    return mission;
}

// The team: "the Customer Insight team", "Team: Payments".
void readTeam(const std::string& prose, JobPosting& job) {
    if (job.team.empty()) {
        for (auto at = prose.find(" team"); at != std::string::npos;
             at = prose.find(" team", at + 1)) {
            std::size_t start = at;
            std::size_t words = 0;
            while (start > 0 && words < 4) {
                auto prev = prose.rfind(' ', start - 1);
                auto wordStart = prev == std::string::npos ? 0 : prev + 1;
                auto word = std::string_view(prose).substr(wordStart, start - wordStart);
                // "Highways & Drainage team": the ampersand joins the name.
                if ((!startsUpper(word) && word != "&") || word == "The" || word == "Our" ||
                    word == "Join") {
                    break;
                }
                start = wordStart == 0 ? 0 : wordStart - 1;
                ++words;
                if (wordStart == 0) {
                    break;
                }
            }
            if (words > 0) {
                auto team = std::string(trim(std::string_view(prose).substr(start, at - start)));
                if (team != job.employer && !job.employer.starts_with(team)) {
                    job.team = team;
                    break;
                }
            }
        }
    }
}

// A line of a careers page's furniture: "Careers", "Vacancies", "Apply now".
bool tellsHowToApply(std::string_view lower) {
    for (std::string_view phrase : {"send your cv",
                                    "send your application",
                                    "send a cv",
                                    "send your c.v",
                                    "to apply",
                                    "apply by",
                                    "apply online",
                                    "apply now",
                                    "apply via",
                                    "apply through",
                                    "how to apply",
                                    "applications to",
                                    "applications should",
                                    "closing date",
                                    "informal enquiries",
                                    "for enquiries",
                                    "for more information",
                                    "covering letter to",
                                    "cover letter to",
                                    "interviews will",
                                    "contact us",
                                    "please contact",
                                    "email your"}) {
        if (lower.find(phrase) != std::string_view::npos) {
            return true;
        }
    }
    return lower.starts_with("contact ") || lower.starts_with("enquiries ");
}

bool offersSomething(std::string_view lower) {
    auto text = trim(lower);
    while (!text.empty() && (text.back() == '.' || text.back() == '!')) {
        text.remove_suffix(1);
    }
    for (std::string_view offered : {" available", " provided", " offered", " included"}) {
        if (text.ends_with(offered) && wordCount(text) <= 8) {
            return true;
        }
    }
    return false;
}

// "Housing management in social housing; court work": a cell's items.
std::vector<std::string_view> splitItems(std::string_view cell) {
    std::vector<std::string_view> items;
    std::size_t from = 0;
    for (auto semi = cell.find(';'); from <= cell.size(); semi = cell.find(';', from)) {
        auto item = trim(cell.substr(from, semi == std::string_view::npos ? semi : semi - from));
        if (!item.empty()) {
            items.push_back(item);
        }
        if (semi == std::string_view::npos) {
            break;
        }
        from = semi + 1;
    }
    return items;
}

// "Pay:" or " Benefits " as a heading's bare words.
std::string trimmedLower(std::string_view lower) {
    auto text = std::string(trim(lower));
    while (!text.empty() && text.back() == ':') {
        text.pop_back();
    }
    return text;
}

bool isPageHeader(std::string_view lower) {
    return lower.find(" > ") != std::string_view::npos ||
           lexicon::findIn(lexicon::WordClass::PageHeaderWord, lower).has_value();
}

}  // namespace

bool saysWelcome(std::string_view lowerLine) {
    return lexicon::findIn(lexicon::WordClass::WelcomeMarker, lowerLine).has_value();
}

// "Ó" is one letter, as "O" is: a surname's particle, not letters after a name.
std::size_t codePoints(std::string_view word) {
    return static_cast<std::size_t>(std::count_if(word.begin(), word.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

std::string titledPersonIn(std::string_view text) {
    const auto words = wordsOf(text);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const auto& w = words[i];
        if (!startsUpper(w.text) ||
            !lexicon::has(lexicon::WordClass::Honorific, lowerAscii(w.text))) {
            continue;
        }
        // "Dr Aoife Kelly", "Mrs. J. Doe": capitalised words right after it,
        // on the same line.
        std::size_t end = w.end;
        std::size_t taken = 0;
        for (std::size_t k = i + 1; k < words.size() && taken < 4; ++k) {
            auto gap = text.substr(end, words[k].offset - end);
            if (gap.find_first_not_of(". ") != std::string_view::npos || gap.empty() ||
                !startsUpper(words[k].text) || isCommonWord(words[k].key) ||
                (taken > 0 && codePoints(words[k].text) > 1 && allCapitals(words[k].text))) {
                break;
            }
            end = words[k].end;
            ++taken;
        }
        if (taken == 0) {
            continue;
        }
        auto name = std::string(text.substr(w.offset, end - w.offset));
        if (w.end < text.size() && text[w.end] == '.' && name.find('.') == std::string::npos) {
            name.insert(w.text.size(), ".");
        }
        return name;
    }
    return {};
}

// "Email us at jobs@x.example — Mara & Luis (owners)", "Thanks, Sam (Head
// Chef)", "Cheers, Dee and Kofi, owners": an ad signed by the people who
// will read the letters. Their names, as they sign; empty when the line is
// no such signature.
std::string signedBy(std::string_view line) {
    std::string_view rest;
    for (std::string_view sep : {" \xE2\x80\x94 ", " \xE2\x80\x93 ", " - "}) {
        if (auto at = line.rfind(sep); at != std::string_view::npos) {
            rest = trim(line.substr(at + sep.size()));
            break;
        }
    }
    if (rest.empty()) {
        auto lower = lowerAscii(line);
        for (std::string_view opener : {"thanks, ", "thank you, ", "cheers, ", "best, ",
                                        "regards, ", "\xE2\x80\x94 ", "- "}) {
            if (lower.starts_with(opener)) {
                rest = trim(line.substr(opener.size()));
                break;
            }
        }
    }
    // The names, then what they are: "(owners)" or ", owners".
    std::size_t cut = rest.find(" (");
    std::string_view what;
    if (cut != std::string_view::npos && rest.ends_with(")")) {
        what = rest.substr(cut + 2, rest.size() - cut - 3);
    } else if (cut = rest.find(", "); cut != std::string_view::npos) {
        what = trim(rest.substr(cut + 2));
    } else {
        return {};
    }
    auto names = trim(rest.substr(0, cut));
    auto whatWords = wordsOf(what);
    if (whatWords.empty() || whatWords.size() > 4 ||
        std::none_of(whatWords.begin(), whatWords.end(), [](const Word& w) {
            return isTitleWord(w.key) || w.key == "owner" || w.key == "owners" ||
                   w.key == "founder" || w.key == "founders";
        })) {
        return {};
    }
    // One or two people, each a capitalised name of up to three words.
    auto words = wordsOf(names);
    if (words.empty() || words.size() > 7) {
        return {};
    }
    std::size_t run = 0;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const auto& w = words[k];
        if (w.key == "and") {
            run = 0;
            continue;
        }
        if (!startsUpper(w.text) || isCommonWord(w.key) || isTitleWord(w.key) ||
            namesOrganisation(w.text) || ++run > 3) {
            return {};
        }
        if (k > 0) {
            auto gap = trim(names.substr(words[k - 1].end, w.offset - words[k - 1].end));
            if (!gap.empty() && gap != "&" && gap != ".") {
                return {};
            }
        }
    }
    return std::string(names);
}

// "LANDSCAPER WANTED!! 🌿" -> "Landscaper", "ARCHIVIST (GRADE V) – FIXED
// TERM 2 YEARS" -> "Archivist (Grade V)": the role as a letter names it.
std::string plainRole(std::string role) {
    // Pictographs and the exclamation of a poster.
    std::string kept;
    for (std::size_t i = 0; i < role.size(); ++i) {
        auto c = static_cast<unsigned char>(role[i]);
        bool pictograph = c == 0xF0 || (c == 0xE2 && i + 1 < role.size() &&
                                        static_cast<unsigned char>(role[i + 1]) >= 0x98 &&
                                        static_cast<unsigned char>(role[i + 1]) <= 0x9E);
        if (pictograph) {
            i += c == 0xF0 ? 3 : 2;
            continue;
        }
        if (role[i] == '!') {
            continue;
        }
        kept.push_back(role[i]);
    }
    role = collapseSpaces(trim(kept));
    for (std::string_view tail : {" wanted", " needed", " required", " - apply now", " hiring"}) {
        if (lowerAscii(role).ends_with(tail) && wordCount(role) > wordCount(tail)) {
            role.resize(role.size() - tail.size());
        }
    }
    // Terms after a dash are no part of the name.
    for (std::string_view dash : {" \xE2\x80\x93 ", " \xE2\x80\x94 ", " - "}) {
        if (auto at = role.find(dash); at != std::string::npos) {
            auto rest = lowerAscii(std::string_view(role).substr(at + dash.size()));
            for (std::string_view t :
                 {"fixed term", "fixed-term", "permanent", "temporary", "full-time", "full time",
                  "part-time", "part time", "maternity", "contract", "ftc", "locum"}) {
                if (rest.starts_with(t)) {
                    role.resize(at);
                    break;
                }
            }
        }
    }
    if (allCapitals(role) && wordCount(role) >= 1) {
        std::string cased;
        std::size_t last = 0;
        for (const auto& w : wordsOf(role)) {
            cased.append(role, last, w.offset - last);
            // "(GRADE V)", "HGV", "ICU": short capitals stay.
            bool initials = w.text.size() <= 3 && w.key != "and" && w.key != "for" &&
                            w.key != "of" && w.key != "the";
            cased += initials                ? std::string(w.text)
                     : isFunctionWord(w.key) ? std::string(w.key)
                                             : nameCase(w.text);
            last = w.end;
        }
        cased.append(role, last);
        role = cased;
    }
    return role;
}

JobPosting readJob(std::string_view jobDescription) {
    JobPosting job;
    std::vector<EmployerGuess> guesses;
    std::optional<TitleLine> title;
    auto lines = linesOf(jobDescription);
    std::optional<JobLineKind> kind;
    bool sawHeading = false;
    bool welcomeSection = false;
    std::size_t titleAt = 0;  // the line that may hold the title
    // While in a table of essential and desirable columns: the desirable one.
    bool inTable = false;
    std::size_t welcomeColumn = std::string::npos;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bool bulleted = false;
        auto line = stripBullet(lines[i], &bulleted);
        auto lower = lowerAscii(line);
        if (auto label = labelOf(line); label && !bulleted) {
            const auto& n = label->name;
            const auto& v = label->value;
            bool handled = true;
            if (n == "job title" || n == "title" || n == "position" || n == "role" || n == "job" ||
                n == "post" || n == "post title" || n == "vacancy" || n == "job role" ||
                n == "position title") {
                if (!title && !v.empty()) {
                    title = readTitleLine(v, guesses);
                }
            } else if (n == "company" || n == "employer" || n == "organisation" ||
                       n == "organization" || n == "hiring organisation" || n == "school" ||
                       n == "hospital" || n == "clinic") {
                if (!v.empty()) {
                    auto name = asSentence(v);
                    name.pop_back();
                    guesses.push_back({name, 5});
                }
            } else if (n == "team" || n == "department" || n == "unit" || n == "ward" ||
                       n == "directorate" || n == "service" || n == "division") {
                job.team = v;
            } else if (n == "hiring manager" || n == "contact" || n == "contact person" ||
                       n == "your contact" || n == "apply to" || n == "enquiries" || n == "fao" ||
                       n == "recruiter" || n == "send to" || n == "informal enquiries" ||
                       n == "applications to" || n == "attn" || n == "attention" ||
                       n == "for the attention of") {
                auto name = titledPersonIn(v);
                if (name.empty()) {
                    name = withoutRank(firstSegmentName(v));
                }
                if (!name.empty()) {
                    job.addressee = name;
                }
            } else if (n == "location" || n == "based in" || n == "office" || n == "where" ||
                       n == "salary" || n == "start date" || n == "start" || n == "hours" ||
                       n == "contract" || n == "type" || n == "closing date" || n == "deadline" ||
                       n == "reports to" || n == "pay" || n == "schedule" || n == "shift" ||
                       n == "employment type" || n == "remote" || n == "grade" || n == "band" ||
                       n == "post number" || n == "job reference" || n == "reference" ||
                       n == "responsible to" || n == "accountable to" || n == "work location" ||
                       n == "job types" || n == "job type" || n == "benefits" ||
                       n == "application deadline" || n == "expected start date" ||
                       n == "ability to commute" || n == "ability to relocate") {
                addKeys(job.notSkills, v);
            } else {
                handled = false;
            }
            addKeys(job.notSkills, n);
            if (handled) {
                continue;
            }
            if (v.empty()) {
                // A heading written with a colon.
                kind = headingKind(lower);
                sawHeading = true;
                welcomeSection = saysWelcome(lower);
                continue;
            }
            // "Nice to have: Power BI, dbt" is a requirement line, welcome only.
            auto labelKind = headingKind(n);
            job.lines.push_back(JobLine{collapseSpaces(v),
                                        labelKind.value_or(JobLineKind::Requirement),
                                        welcomeSection || saysWelcome(lower)});
            job.body.append(v).push_back('\n');
            continue;
        }
        // A job board's furniture: "Job details", "Pay", "Job type",
        // "Benefits" and what they list are the board's, never asked of the
        // applicant; "£30,500 a year - Full-time" under the title is pay.
        if (!bulleted) {
            static const std::set<std::string, std::less<>> kBoardHeadings = {
                "job details",
                "pay",
                "job type",
                "job types",
                "benefits",
                "schedule",
                "shift and schedule",
                "full job description",
                "work location",
                "location",
                "application question",
                "application questions",
                "salary",
                "hours"};
            if (kBoardHeadings.contains(trimmedLower(lower))) {
                const bool lists = trimmedLower(lower) != "job details" &&
                                   trimmedLower(lower) != "full job description";
                kind = lists ? std::optional(JobLineKind::About) : std::nullopt;
                sawHeading = lists;
                welcomeSection = false;
                addKeys(job.notSkills, line);
                continue;
            }
            if (i > titleAt && wordCount(line) <= 8 && (namesPay(line) || onlyTerms(line))) {
                addKeys(job.notSkills, line);
                continue;
            }
        }
        // "Criteria | Essential | Desirable": a table whose
        // columns say what is asked and what is only welcome; each row's
        // first cell names the criterion.
        if (!bulleted && line.find(" | ") != std::string_view::npos) {
            std::vector<std::string_view> cells;
            for (std::size_t from = 0;;) {
                auto bar = line.find(" | ", from);
                cells.push_back(
                    trim(line.substr(from, bar == std::string_view::npos ? bar : bar - from)));
                if (bar == std::string_view::npos) {
                    break;
                }
                from = bar + 3;
            }
            std::optional<std::size_t> essentialAt;
            std::optional<std::size_t> welcomeAt;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                auto cell = lowerAscii(cells[c]);
                if (cell == "essential" || cell == "essential criteria" || cell == "required") {
                    essentialAt = c;
                } else if (cell == "desirable" || cell == "desirable criteria" ||
                           cell == "preferred") {
                    welcomeAt = c;
                }
            }
            if (essentialAt || welcomeAt) {
                inTable = true;
                welcomeColumn = welcomeAt.value_or(std::string::npos);
                kind = JobLineKind::Requirement;
                sawHeading = true;
                welcomeSection = false;
                addKeys(job.notSkills, line);
                continue;
            }
            if (inTable && cells.size() >= 2) {
                addKeys(job.notSkills, cells[0]);
                for (std::size_t c = 1; c < cells.size(); ++c) {
                    if (cells[c].empty()) {
                        continue;
                    }
                    const bool welcome = c == welcomeColumn;
                    for (auto item : splitItems(cells[c])) {
                        job.lines.push_back(
                            JobLine{collapseSpaces(item), JobLineKind::Requirement, welcome});
                    }
                    job.body.append(cells[c]).push_back('\n');
                }
                continue;
            }
        } else if (!bulleted) {
            // Prose ends the table.
            inTable = false;
        }
        // "Redline Buses – Careers", "Jobs at Acme | Apply now": the page the
        // ad was copied from, not the role. Its name may be the employer's.
        if (i == titleAt && !bulleted && wordCount(line) <= 8 && isPageHeader(lower)) {
            auto name = std::string(
                trim(line.substr(0, std::min(line.find(" | "), line.find(" \xE2\x80\x93 ")))));
            name = std::string(trim(std::string_view(name).substr(0, name.find(" - "))));
            if (!isPageHeader(lowerAscii(name)) && startsUpper(name)) {
                guesses.push_back({name, 2});
            }
            ++titleAt;
            continue;
        }
        // Above the title: the organisation ("Aldermoor University"), its
        // department, a document heading ("JOB DESCRIPTION").
        // "School of Psychology & Neuroscience — University of St Andrews":
        // a department and its organisation make a longer line.
        const auto unitAndOrganisation = [&] {
            for (std::string_view sep : {" \xE2\x80\x94 ", " \xE2\x80\x93 ", " - ", " | "}) {
                if (auto at = line.find(sep); at != std::string_view::npos) {
                    return namesUnit(trim(line.substr(0, at))) &&
                           namesOrganisation(trim(line.substr(at + sep.size())));
                }
            }
            return false;
        };
        if (i == titleAt && i < 4 && !bulleted && !endsSentence(line) &&
            (wordCount(line) <= 6 || (wordCount(line) <= 12 && unitAndOrganisation())) &&
            !hasTitleWord(line) &&
            std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), i + 4)),
                        [](std::string_view next) { return hasTitleWord(next); })) {
            // "School of Psychology & Neuroscience — University of St Andrews".
            for (std::string_view sep : {" \xE2\x80\x94 ", " \xE2\x80\x93 ", " - ", ", ", " | "}) {
                if (auto at = line.find(sep); at != std::string_view::npos) {
                    auto before = trim(line.substr(0, at));
                    auto after = trim(line.substr(at + sep.size()));
                    if (namesUnit(before) && namesOrganisation(after) && !namesUnit(after)) {
                        job.team = std::string(before);
                        guesses.push_back({std::string(after), 3});
                        line = {};
                    }
                    break;
                }
            }
            if (line.empty()) {
            } else if (namesUnit(line)) {
                job.team = std::string(line);
            } else if (namesOrganisation(line)) {
                guesses.push_back({std::string(line), 3});
            }
            addKeys(job.notSkills, line);
            ++titleAt;
            continue;
        }
        // "Pharmacy Technician (Band 5) — St James's University Hospital,
        // Leeds Teaching Hospitals NHS Trust": long for a title, but a title
        // before its dash.
        const auto titleBeforeDash = [&] {
            for (std::string_view sep : {" \xE2\x80\x94 ", " \xE2\x80\x93 ", " - ", " | "}) {
                if (auto at = line.find(sep); at != std::string_view::npos) {
                    auto first = trim(line.substr(0, at));
                    return !endsSentence(line) && hasTitleWord(first) && looksLikeTitle(first) &&
                           wordCount(line) <= 20;
                }
            }
            return false;
        };
        if (i == titleAt && !bulleted && (looksLikeTitle(line) || titleBeforeDash())) {
            if (!title) {
                title = readTitleLine(line, guesses);
            }
            continue;
        }
        // A name on its own under the title: "Clinica Dermatologica Sant Jordi".
        // "Remote, EU" and "Full-time" under the title are how, not who.
        const bool workMode =
            std::any_of(kWorkModes.begin(), kWorkModes.end(),
                        [&](std::string_view mode) { return lower.starts_with(mode); });
        const auto firstPart = [&] {
            std::size_t cut = line.size();
            for (std::string_view sep :
                 {"|", "\xC2\xB7", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", "(", ","}) {
                cut = std::min(cut, line.find(sep));
            }
            return line.substr(0, cut);
        };
        // Judged by its first part: pay and hours after it make the line long.
        // "Bluebonnet Outdoor Co." ends in its own dot, not a sentence's.
        const auto trimDot = [](std::string_view part) {
            part = trim(part);
            return part.ends_with('.') ? part.substr(0, part.size() - 1) : part;
        };
        // "Band 5 | Nottingham University Hospitals NHS Trust | Queen's
        // Medical Centre": the grade first, then who.
        if (i == titleAt + 1 && !bulleted) {
            for (auto part = firstPart();
                 part.size() < line.size() && (namesPay(part) || onlyTerms(part));
                 part = firstPart()) {
                line = trim(line.substr(part.size()));
                for (bool stripped = true; stripped;) {
                    stripped = false;
                    for (std::string_view sep :
                         {"|", "\xC2\xB7", "-", "\xE2\x80\x93", "\xE2\x80\x94", ",", " "}) {
                        if (line.starts_with(sep)) {
                            line.remove_prefix(sep.size());
                            stripped = true;
                        }
                    }
                }
            }
        }
        if (i == titleAt + 1 && !bulleted && !workMode && !endsSentence(line) &&
            looksLikeTitle(trimDot(firstPart())) && wordsOf(firstPart()).size() <= 6 &&
            startsUpper(line) && headingKind(lower) == std::nullopt) {
            // "Ferncloud | Toronto (hybrid)": the name is the first part;
            // "Physiotherapy Department, Royal Cornwall Hospitals NHS Trust":
            // the organisation after its department.
            std::size_t cut = line.size();
            for (std::string_view sep :
                 {"|", "\xC2\xB7", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", "(", ","}) {
                cut = std::min(cut, line.find(sep));
            }
            if (namesUnit(line.substr(0, cut)) && cut < line.size()) {
                job.team = std::string(trim(line.substr(0, cut)));
                line = trim(line.substr(cut + 1));
                cut = line.size();
                for (std::string_view sep :
                     {"|", "\xC2\xB7", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", "(", ","}) {
                    cut = std::min(cut, line.find(sep));
                }
            }
            // "Ministry of Housing, Communities and Local Government": a comma
            // inside a name that lists what it is "of".
            if (cut < line.size() && line[cut] == ',') {
                auto rest = line.substr(cut + 2 <= line.size() ? cut + 2 : line.size());
                std::size_t end = rest.size();
                for (std::string_view sep :
                     {"|", "\xC2\xB7", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", "(", ","}) {
                    end = std::min(end, rest.find(sep));
                }
                auto tail = trim(rest.substr(0, end));
                auto lowerHead = lowerAscii(line.substr(0, cut));
                if (lowerHead.find(" of ") != std::string::npos &&
                    lowerAscii(tail).find(" and ") != std::string::npos &&
                    capitalisedRun(tail, 0).size() == tail.size()) {
                    cut = static_cast<std::size_t>(tail.data() + tail.size() - line.data());
                }
            }
            // "Wetherby, West Yorkshire | Full-time": a first part ended by a
            // comma is more often a town than a name; a sentence naming the
            // employer outweighs it.
            const auto first = trim(line.substr(0, cut));
            const bool townFirst =
                cut < line.size() && line[cut] == ',' && !namesOrganisation(first);
            // "Lisburn depot", "Leeds office": a site, not a name.
            const bool site = [&] {
                auto lowerFirst = lowerAscii(first);
                for (std::string_view word : {" depot", " site", " office", " branch", " store",
                                              " hub", " campus", " warehouse", " yard"}) {
                    if (lowerFirst.ends_with(word)) {
                        return true;
                    }
                }
                return false;
            }();
            if (site) {
                addKeys(job.notSkills, first);
                continue;
            }
            guesses.push_back({std::string(trim(line.substr(0, cut))), townFirst ? 2 : 3});
            continue;
        }
        if (!bulleted && !endsSentence(line) && wordCount(line) <= 7 &&
            (headingKind(lower) || mostlyCapitalised(line))) {
            // A heading: "What you will do", "About Northwind Freight Labs".
            // "Salford City Council" on a line of its own, as a document's
            // foot or letterhead gives it, names the employer.
            if (!headingKind(lower) && namesOrganisation(line) && !namesUnit(line) &&
                !lower.starts_with("about ") && startsUpper(line)) {
                guesses.push_back({std::string(line), 2});
            }
            if (lower.starts_with("about ")) {
                auto name = std::string(trim(line.substr(6)));
                if (startsUpper(name) && lowerAscii(name) != "you" && lowerAscii(name) != "us" &&
                    !lowerAscii(name).starts_with("the role")) {
                    guesses.push_back({name, 4});
                }
            }
            kind = headingKind(lower);
            sawHeading = true;
            welcomeSection = saysWelcome(lower);
            addKeys(job.notSkills, line);
            continue;
        }
        job.body.append(line).push_back('\n');
        for (auto sentence : sentencesOf(line)) {
            auto text = collapseSpaces(sentence);
            auto lowerText = lowerAscii(text);
            if (job.mission.empty()) {
                job.mission = missionFrom(text);
            }
            // Places: "based in Helsinki", "offices in Lyon and Porto".
            for (std::string_view marker : {"based in ", "located in ", "offices in ", "office in ",
                                            "remote within ", "relocate to "}) {
                if (auto at = lowerText.find(marker); at != std::string::npos) {
                    addKeys(job.notSkills, capitalisedRun(text, at + marker.size()));
                }
            }
            JobLineKind lineKind = JobLineKind::About;
            if (kind) {
                lineKind = *kind;
            } else if (sawHeading || bulleted) {
                auto words = wordsOf(text);
                lineKind =
                    !words.empty() && isActionVerb(words[0].key) && !isPastTense(words[0].key)
                        ? JobLineKind::Duty
                        : JobLineKind::Requirement;
            }
            // "Use of a HIAB crane to offload": a duty named as a noun is
            // done as a verb.
            if (lineKind == JobLineKind::Duty) {
                auto lineWords = wordsOf(text);
                if (lineWords.size() > 3 && lineWords[1].key == "of" &&
                    isActionVerb(lineWords[0].key) && !isPastTense(lineWords[0].key)) {
                    text = std::string(lineWords[0].text) + " " + text.substr(lineWords[2].offset);
                    lowerText = lowerAscii(text);
                }
            }
            // "Please send your CV to ...", "Live-in accommodation
            // available.": how to apply and what is offered, under whatever
            // heading, are never asked of the applicant.
            if (tellsHowToApply(lowerText) || offersSomething(lowerText)) {
                lineKind = JobLineKind::About;
            }
            job.lines.push_back(JobLine{
                text, lineKind,
                lineKind != JobLineKind::About && (welcomeSection || saysWelcome(lowerText))});
        }
    }

    // The employer from the prose when no heading or label named it.
    auto prose = collapseSpaces(job.body);
    auto tryEmployer = [&](std::string name, int score) {
        if (!name.empty() && wordCount(name) <= 6) {
            guesses.push_back({std::move(name), score});
        }
    };
    for (auto sentence : sentencesOf(job.body)) {
        auto lowerSentence = lowerAscii(sentence);
        // "We're Lumen Health, a digital clinic ..."; "At Quillon we build ...".
        for (std::string_view opening : {"we're ", "we are ", "at "}) {
            if (!lowerSentence.starts_with(opening)) {
                continue;
            }
            auto run = capitalisedRun(sentence, opening.size());
            auto next = sentence.substr(std::min(sentence.size(), opening.size() + run.size()));
            bool closed = opening == "at "
                              ? lowerAscii(next).starts_with(" we ") || next.starts_with(", we ")
                              : next.starts_with(",");
            if (!run.empty() && closed) {
                tryEmployer(run, 3);
            }
        }
        for (std::string_view verb :
             {" is a ",       " is an ",        " is the ",        " is one ",
              " is hiring",   " is looking",    " is seeking",     " seeks ",
              " are hiring",  " is recruiting", " are recruiting", " is on a mission",
              " are looking", " are seeking",   " is growing",     " is building",
              " builds ",     " makes ",        " runs ",          " provides ",
              " is "}) {
            auto at = lowerSentence.find(verb);
            if (at != std::string::npos) {
                auto run = capitalisedRun(sentence, 0);
                if (!run.empty() && run.size() == trim(sentence.substr(0, at)).size()) {
                    tryEmployer(run, 3);
                }
            }
        }
    }
    // "... the directorates of Hywel Dda University Health Board": a name
    // with an organisation's marker, after a word that introduces one.
    for (std::string_view marker : {" of ", " at ", " with ", " for ", "join "}) {
        auto lowerProse = lowerAscii(prose);
        for (auto at = lowerProse.find(marker); at != std::string::npos;
             at = lowerProse.find(marker, at + 1)) {
            auto run = capitalisedRun(prose, at + marker.size());
            if (wordCount(run) >= 2 && namesOrganisation(run) && !namesUnit(run)) {
                tryEmployer(run, 2);
                break;
            }
        }
    }
    for (std::string_view marker : {"join ", " at "}) {
        auto lowerProse = lowerAscii(prose);
        for (auto at = lowerProse.find(marker); at != std::string::npos;
             at = lowerProse.find(marker, at + 1)) {
            auto run = capitalisedRun(prose, at + marker.size());
            if (!run.empty() && !job.notSkills.contains(normalKey(run))) {
                tryEmployer(run, 1);
                break;
            }
        }
    }
    // The strongest guess wins; the first of equals.
    const EmployerGuess* best = nullptr;
    for (const auto& guess : guesses) {
        if (namesUnit(guess.name)) {
            continue;  // a department or team is part of the employer
        }
        if (best == nullptr || guess.score > best->score) {
            best = &guess;
        }
    }
    // "About Kestrel" names the "Kestrel Renewables" of the line under the
    // title by its first word.
    if (best != nullptr) {
        for (const auto& guess : guesses) {
            if (guess.name.starts_with(best->name + " ") && wordCount(guess.name) <= 5) {
                best = &guess;
                break;
            }
        }
    }
    // A lone guess after a title's dash without an organisation's marker is
    // too weak to name the employer by.
    if (best != nullptr && best->score >= 2) {
        job.employer = best->name;
        // "Tidewater Systems Ltd." is "Tidewater Systems" in a letter.
        for (std::string_view legal :
             {" Ltd.", " Ltd", " Limited", " Inc.", " Inc", " LLC", " plc", " PLC"}) {
            if (job.employer.size() > legal.size() + 1 && job.employer.ends_with(legal)) {
                job.employer.resize(job.employer.size() - legal.size());
                while (!job.employer.empty() && job.employer.back() == ',') {
                    job.employer.pop_back();
                }
                break;
            }
        }
    }
    // "Our client, a well-established builders' merchant, is looking for
    // ...": an agency's ad; the name it gives is the agency's, and the
    // employer is the client, named only when the ad names it.
    {
        const auto lowerProse = lowerAscii(prose);
        for (std::string_view marker :
             {"our client", "my client", "on behalf of a", "on behalf of our"}) {
            auto at = lowerProse.find(marker);
            if (at == std::string::npos) {
                continue;
            }
            std::string client;
            if (prose.compare(at + marker.size(), 2, ", ") == 0) {
                auto run = capitalisedRun(prose, at + marker.size() + 2);
                if (namesOrganisation(run)) {
                    client = run;
                }
            }
            addKeys(job.notSkills, job.employer);
            job.employer = client;
            break;
        }
    }
    // The team: "the Customer Insight team", "Team: Payments".
    readTeam(prose, job);
    // "Mobile Apps Squad · Brightwater Digital · Leeds": the team is the first part.
    for (std::string_view sep : {" \xC2\xB7 ", " | ", ", "}) {
        if (auto at = job.team.find(sep); at != std::string::npos) {
            job.team.resize(at);
        }
    }
    // "Brightline Energy is a renewable energy supplier with ..." -> "a renewable ...".
    if (!job.employer.empty()) {
        for (auto sentence : sentencesOf(job.body)) {
            for (std::string_view verb : {" is a ", " is an "}) {
                auto head = job.employer + std::string(verb);
                if (sentence.starts_with(head)) {
                    auto rest = sentence.substr(head.size() - verb.size() + 4);
                    auto words = wordCount(rest);
                    // "... is an equal opportunity employer": said of every employer.
                    const auto lowerRest = lowerAscii(rest);
                    const bool boilerplate =
                        lowerRest.find("equal opportunit") != std::string::npos ||
                        lowerRest.find("disability confident") != std::string::npos ||
                        lowerRest.find("committed to") != std::string::npos;
                    if (words >= 3 && words <= 28 && job.description.empty() && !boilerplate) {
                        job.description = asSentence(toSecondPerson(rest));
                        job.description.pop_back();
                    }
                }
            }
        }
    }
    if (!title) {
        job.role = roleFromProse(prose);
    }
    if (title) {
        // A dash that did not part the role from the employer, or from an
        // organisation and its place ("Clinical Pharmacist - Primary Care
        // Network, Stockport"), or the team is part of the title ("Clinic
        // Nurse - Wound Care").
        // "The Old Mill Restaurant & Rooms" is the "The Old Mill" of the prose.
        bool parted =
            title->employer.empty() || title->employer == job.employer ||
            title->employer.starts_with(job.employer + " ") ||
            (!title->employer.empty() && job.employer.starts_with(title->employer + " ")) ||
            title->withPlace ||
            (!job.team.empty() &&
             lowerAscii(title->employer).find(lowerAscii(job.team)) != std::string::npos);
        // "Warehouse Manager - Coventry" with "our Coventry site" or "based
        // in Coventry" in the text: where, not what.
        // ("experience in wound care" names no place.)
        if (!parted && wordCount(title->employer) <= 2) {
            const auto lowerProse = lowerAscii(prose);
            const auto place = lowerAscii(title->employer);
            const auto says = [&](const std::string& phrase) {
                return lowerProse.find(phrase) != std::string::npos;
            };
            parted = says(" based in " + place) || says(" located in " + place);
            for (std::string_view site : {" site", " office", " branch", " store", " depot", " hub",
                                          " warehouse", " campus"}) {
                parted = parted || says(" our " + place + std::string(site)) ||
                         says(" the " + place + std::string(site));
            }
        }
        // "Advanced Practitioner Physiotherapist – First Contact Practitioner
        // (FCP)": a second name of the role, ending in a job's word.
        {
            auto after = std::string_view(title->employer);
            after = trim(after.substr(0, after.find(" (")));
            auto words = wordsOf(after);
            if (!words.empty() && words.size() <= 5 && isTitleWord(words.back().key) &&
                title->employer != job.employer) {
                parted = false;
            }
        }
        job.role = parted ? title->role : title->full;
    }
    job.role = plainRole(job.role);
    // "Research Assistant (Grade 5), fixed term 24 months": the terms are
    // not the role's name.
    for (auto at = job.role.find(", "); at != std::string::npos; at = job.role.find(", ", at + 1)) {
        auto rest = lowerAscii(std::string_view(job.role).substr(at + 2));
        static constexpr std::array<std::string_view, 11> kTerms = {
            "fixed term", "fixed-term", "permanent", "temporary", "full-time", "full time",
            "part-time",  "part time",  "maternity", "contract",  "ftc"};
        if (std::any_of(kTerms.begin(), kTerms.end(),
                        [&](std::string_view t) { return rest.starts_with(t); })) {
            job.role.resize(at);
            break;
        }
    }
    // "Address your application to Ms. Patel".
    if (job.addressee.empty()) {
        auto lowerProse = lowerAscii(prose);
        // "Send your CV to Rhian Morgan, Installations Manager", "Apply to
        // Sarah Whitfield", "contact Lindsay Carr": the earliest named.
        std::size_t earliest = std::string::npos;
        for (std::string_view marker : {"address your application to ",
                                        "addressed to ",
                                        "applications to ",
                                        "contact ",
                                        "apply to ",
                                        "cv to ",
                                        "letter to ",
                                        "application to ",
                                        "write to ",
                                        "email to ",
                                        "apply directly to ",
                                        "details to ",
                                        "fao ",
                                        "letters to ",
                                        "ask our ",
                                        "ask ",
                                        "enquiries to ",
                                        "hiring manager: ",
                                        "contact: ",
                                        "directed to ",
                                        "call ",
                                        "speak to ",
                                        "talk to ",
                                        "questions to ",
                                        "ring "}) {
            for (auto at = lowerProse.find(marker); at != std::string::npos && at < earliest;
                 at = lowerProse.find(marker, at + 1)) {
                auto rest = std::string_view(prose).substr(at + marker.size());
                auto name = firstSegmentName(rest);
                // "Hiring Manager Dana Whitaker": the post before the person.
                if (!name.empty() && hasTitleWord(name) &&
                    !lexicon::has(lexicon::WordClass::Honorific,
                                  lowerAscii(wordsOf(name)[0].text))) {
                    auto words = wordsOf(name);
                    std::size_t first = 0;
                    while (first < words.size() &&
                           (isTitleWord(words[first].key) || words[first].key == "hiring" ||
                            words[first].key == "recruitment" || words[first].key == "practice")) {
                        ++first;
                    }
                    if (first > 0 && words.size() - first >= 2 &&
                        !hasTitleWord(name.substr(words[first].offset))) {
                        name = name.substr(words[first].offset);
                    }
                }
                // "Call Karen on 01942 555010": a first name alone, where
                // the ad speaks of a person.
                if (name.empty()) {
                    auto words = wordsOf(rest);
                    if (words.size() >= 2 && startsUpper(words[0].text) &&
                        !allCapitals(words[0].text) && !isCommonWord(words[0].key) &&
                        !isTitleWord(words[0].key) && !namesOrganisation(words[0].text) &&
                        !lexicon::has(lexicon::WordClass::PageHeaderWord, words[0].key) &&
                        words[0].key != "recruitment" && words[0].key != "reception" &&
                        !namesUnit(words[0].text) && words[0].text.size() >= 3 &&
                        trim(rest.substr(words[0].end, words[1].offset - words[0].end)).empty() &&
                        (words[1].key == "on" || words[1].key == "at" || words[1].key == "via")) {
                        name = std::string(words[0].text);
                    }
                }
                // "our Engineering Lead, Sam Okoro": the person after the post.
                if (!name.empty() && hasTitleWord(name)) {
                    auto comma = rest.find(", ");
                    name = comma < 60 ? firstSegmentName(rest.substr(comma + 2)) : std::string();
                }
                if (!name.empty() && !namesOrganisation(name) && !namesUnit(name) &&
                    !hasTitleWord(name)) {
                    job.addressee = name;
                    earliest = at;
                    break;
                }
            }
        }
    }
    // "ask for Steve", "speak to Marie": one name, the one to greet.
    if (job.addressee.empty()) {
        auto lowerText_ = lowerAscii(jobDescription);
        for (std::string_view marker : {"ask for ", "speak to ", "talk to ", "chat to "}) {
            if (auto at = lowerText_.find(marker); at != std::string::npos) {
                auto rest = jobDescription.substr(at + marker.size());
                auto words = wordsOf(rest);
                if (!words.empty() && words[0].offset == 0 && startsUpper(words[0].text) &&
                    !isCommonWord(words[0].key) && !isTitleWord(words[0].key) &&
                    (words.size() == 1 || !startsUpper(words[1].text) ||
                     rest.substr(words[0].end, words[1].offset - words[0].end) != " ")) {
                    job.addressee = std::string(words[0].text);
                    break;
                }
            }
        }
    }
    // The ad signed at its end by the people who read the letters.
    for (std::size_t i = lines.size(); job.addressee.empty() && i > 2 && i + 4 > lines.size();
         --i) {
        job.addressee = signedBy(stripBullet(lines[i - 1]));
    }
    // "Send your CV to Dr Aoife Kelly", "Deputy Director of Nursing, Mrs
    // Jane Doe": a person the ad names with a title is the one to greet.
    if (job.addressee.empty() || wordCount(job.addressee) < 2) {
        if (auto person = titledPersonIn(jobDescription); !person.empty()) {
            job.addressee = person;
        }
    }
    addKeys(job.notSkills, job.employer);
    addKeys(job.notSkills, job.addressee);
    readJobWords(jobDescription, job);
    return job;
}

}  // namespace letter_writer
