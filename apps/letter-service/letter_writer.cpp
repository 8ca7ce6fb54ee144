#include "letter_writer.h"

#include <letterpad/text/text.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace letter_service {
namespace {

constexpr std::string_view kInstruction =
    "You are an AI assistant tasked with writing a cover letter. Based on the following CV and "
    "job description, generate a cover letter that highlights relevant experiences and skills "
    "for the job.\nCV: ";
constexpr std::string_view kCvMarker = "CV: ";
constexpr std::string_view kJobMarker = "\nJob Description: ";
constexpr std::string_view kCommentsMarker = "\nComments: ";

// Words that say nothing about a candidate's fit.
const std::set<std::string, std::less<>>& stopWords() {
    static const std::set<std::string, std::less<>> words = {
        "about",     "above",     "across",       "after",
        "again",     "all",       "also",         "and",
        "any",       "are",       "able",         "ability",
        "around",    "based",     "been",         "before",
        "being",     "best",      "both",         "but",
        "can",       "candidate", "company",      "could",
        "day",       "did",       "does",         "each",
        "etc",       "every",     "experience",   "for",
        "from",      "further",   "good",         "great",
        "had",       "has",       "have",         "help",
        "her",       "here",      "his",          "how",
        "ideal",     "including", "into",         "its",
        "job",       "join",      "just",         "like",
        "looking",   "make",      "more",         "most",
        "much",      "must",      "new",          "nice",
        "not",       "now",       "off",          "one",
        "only",      "other",     "our",          "out",
        "over",      "own",       "per",          "plus",
        "preferred", "required",  "requirements", "responsibilities",
        "role",      "same",      "she",          "should",
        "skills",    "some",      "strong",       "such",
        "team",      "teams",     "than",         "that",
        "the",       "their",     "them",         "then",
        "there",     "these",     "they",         "this",
        "those",     "through",   "too",          "under",
        "until",     "very",      "was",          "way",
        "well",      "were",      "what",         "when",
        "where",     "which",     "while",        "who",
        "why",       "will",      "with",         "within",
        "work",      "working",   "would",        "year",
        "years",     "you",       "your",         "yours",
        "able",      "we",        "us",           "who",
        "whom",      "want",      "may",          "apply",
        "position",  "offer",     "benefits",     "salary",
        "hours",     "week",      "based",        "use",
        "using",     "used",      "across",       "via",
        "i",         "me",        "my",           "mine"};
    return words;
}

bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '#' || c >= 0x80;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string_view trim(std::string_view text) {
    return composer::trimmedView(text);
}

// Runs of white space become one space.
std::string collapseSpaces(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    for (char c : trim(text)) {
        if (isSpace(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace) {
            out.push_back(' ');
            pendingSpace = false;
        }
        out.push_back(c);
    }
    return out;
}

std::string endSentence(std::string text) {
    if (text.empty()) {
        return text;
    }
    char last = text.back();
    if (last != '.' && last != '!' && last != '?') {
        while (!text.empty() && (text.back() == ',' || text.back() == ';' || text.back() == ':')) {
            text.pop_back();
        }
        text.push_back('.');
    }
    return text;
}

struct Word {
    std::string key;   // lower-cased
    std::string text;  // as written
    std::size_t position;
    // Written like the name of a thing: an upper-case letter after the first
    // ("PostgreSQL", "API"), or a capital in the middle of a sentence.
    bool named = false;
};

// Words of letters, digits, '+' and '#' (so "C++" and "C#" survive), with
// inner '.', '-' and '/' kept ("Node.js", "real-time", "CI/CD").
std::vector<Word> wordsOf(std::string_view text) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isWordByte(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < text.size()) {
            auto c = static_cast<unsigned char>(text[i]);
            bool joiner = (c == '.' || c == '-' || c == '/') && i + 1 < text.size() &&
                          isWordByte(static_cast<unsigned char>(text[i + 1])) &&
                          text[i + 1] != '+' && text[i + 1] != '#';
            if (!isWordByte(c) && !joiner) {
                break;
            }
            ++i;
        }
        auto written = text.substr(start, i - start);
        bool innerCapital = std::any_of(written.begin() + 1, written.end(),
                                        [](char c) { return c >= 'A' && c <= 'Z'; });
        std::size_t before = start;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '(')) {
            --before;
        }
        bool midSentence = before > 0 && before < start && text[before - 1] != '.' &&
                           text[before - 1] != '\n' && text[before - 1] != ':' &&
                           text[before - 1] != '-' && text[before - 1] != '!' &&
                           text[before - 1] != '?';
        bool capital = written.front() >= 'A' && written.front() <= 'Z';
        words.push_back(Word{lowerAscii(written), std::string(written), start,
                             innerCapital || (capital && midSentence)});
    }
    // In a title line ("Senior Backend Engineer") every capital is style,
    // not a name.
    std::size_t lineStart = 0;
    while (lineStart < words.size()) {
        auto lineEnd = lineStart;
        auto breakAt = text.find('\n', words[lineStart].position);
        while (lineEnd < words.size() && words[lineEnd].position < breakAt) {
            ++lineEnd;
        }
        bool titleLine = std::all_of(
            words.begin() + static_cast<std::ptrdiff_t>(lineStart),
            words.begin() + static_cast<std::ptrdiff_t>(lineEnd), [](const Word& w) {
                return w.text.size() < 4 || (w.text.front() >= 'A' && w.text.front() <= 'Z');
            });
        for (auto k = lineStart; titleLine && k < lineEnd; ++k) {
            auto& w = words[k];
            w.named = std::any_of(w.text.begin() + 1, w.text.end(),
                                  [](char c) { return c >= 'A' && c <= 'Z'; });
        }
        lineStart = lineEnd;
    }
    return words;
}

bool isKeyword(const std::string& key, bool named) {
    bool hasSymbol = key.find_first_of("+#") != std::string::npos;
    bool allDigits =
        std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (allDigits) {
        return false;
    }
    // Two letters are a word only when written as a name ("Go", "UX").
    return (key.size() >= 3 || hasSymbol || (key.size() == 2 && named)) &&
           !stopWords().contains(key);
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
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

std::string_view stripBullet(std::string_view line) {
    while (!line.empty() && (line.front() == '-' || line.front() == '*' || line.front() == '#' ||
                             line.front() == '>')) {
        line.remove_prefix(1);
        line = trim(line);
    }
    // "•" (U+2022)
    while (line.starts_with("\xE2\x80\xA2")) {
        line.remove_prefix(3);
        line = trim(line);
    }
    return line;
}

std::size_t wordCount(std::string_view text) {
    return static_cast<std::size_t>(composer::wordCount(text));
}

std::optional<std::string> labelled(std::string_view line,
                                    std::initializer_list<std::string_view> labels) {
    auto lower = lowerAscii(line);
    for (auto label : labels) {
        if (lower.starts_with(label)) {
            auto value = trim(line.substr(label.size()));
            if (!value.empty()) {
                return std::string(value);
            }
        }
    }
    return std::nullopt;
}

std::string stripTrailingPunctuation(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ',' || text.back() == ':' ||
                             text.back() == ';' || text.back() == '!')) {
        text.pop_back();
    }
    return std::string(trim(text));
}

// A name looks like two to four capitalised words without digits or symbols.
std::optional<std::string> candidateName(std::string_view cv) {
    for (auto line : linesOf(cv)) {
        if (auto value = labelled(line, {"name:"})) {
            return collapseSpaces(*value);
        }
    }
    auto lines = linesOf(cv);
    if (lines.empty()) {
        return std::nullopt;
    }
    auto first = collapseSpaces(stripBullet(lines.front()));
    auto words = wordCount(first);
    if (words < 2 || words > 4 || first.size() > 60) {
        return std::nullopt;
    }
    bool atWordStart = true;
    for (unsigned char c : first) {
        if (c == ' ') {
            atWordStart = true;
            continue;
        }
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
        if (!letter && c != '-' && c != '\'' && c != '.') {
            return std::nullopt;
        }
        if (atWordStart && c >= 'a' && c <= 'z') {
            return std::nullopt;
        }
        atWordStart = false;
    }
    return first;
}

struct Position {
    std::optional<std::string> role;
    std::optional<std::string> company;
};

Position positionOf(std::string_view jobDescription) {
    Position position;
    auto lines = linesOf(jobDescription);
    for (auto line : lines) {
        auto plain = stripBullet(line);
        if (!position.role) {
            if (auto value = labelled(plain, {"job title:", "title:", "position:", "role:"})) {
                position.role = stripTrailingPunctuation(collapseSpaces(*value));
            }
        }
        if (!position.company) {
            if (auto value =
                    labelled(plain, {"company:", "employer:", "organisation:", "organization:"})) {
                position.company = stripTrailingPunctuation(collapseSpaces(*value));
            } else if (auto about = labelled(plain, {"about "})) {
                auto name = stripTrailingPunctuation(collapseSpaces(*about));
                auto lowerName = lowerAscii(name);
                if (wordCount(name) <= 5 && lowerName != "you" && lowerName != "us" &&
                    lowerName != "the role" && lowerName != "the job" && lowerName != "the team") {
                    position.company = name;
                }
            }
        }
    }
    if (!position.role && !lines.empty()) {
        auto first = stripTrailingPunctuation(collapseSpaces(stripBullet(lines.front())));
        // A title, not a sentence: short, and without the verbs that open an advert.
        auto lower = " " + lowerAscii(first) + " ";
        bool sentence = false;
        for (const char* verb : {" seeks ", " seeking ", " is ", " are ", " we ", " looking ",
                                 " hiring ", " wants ", " needs ", " join "}) {
            sentence = sentence || lower.find(verb) != std::string::npos;
        }
        if (!first.empty() && wordCount(first) <= 8 && !sentence &&
            first.find(':') == std::string::npos) {
            position.role = first;
        }
    }
    // "Platform Engineer at Tidewater Logistics"
    if (position.role) {
        auto at = position.role->find(" at ");
        if (at != std::string::npos && at > 0) {
            auto company = position.role->substr(at + 4);
            if (!position.company && !company.empty()) {
                position.company = company;
            }
            position.role = position.role->substr(0, at);
        }
    }
    return position;
}

std::optional<int> yearsOfExperience(std::string_view cv) {
    auto lower = lowerAscii(cv);
    std::size_t from = 0;
    while ((from = lower.find("years", from)) != std::string::npos) {
        std::size_t i = from;
        while (i > 0 && (lower[i - 1] == ' ' || lower[i - 1] == '+')) {
            --i;
        }
        std::size_t digitsEnd = i;
        while (i > 0 && lower[i - 1] >= '0' && lower[i - 1] <= '9') {
            --i;
        }
        if (i < digitsEnd && digitsEnd - i <= 2 && (i == 0 || !isWordByte(lower[i - 1]))) {
            int years = 0;
            for (std::size_t k = i; k < digitsEnd; ++k) {
                years = years * 10 + (lower[k] - '0');
            }
            if (years >= 1 && years <= 60) {
                return years;
            }
        }
        from += 5;
    }
    return std::nullopt;
}

std::string joinList(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += (i + 1 == items.size()) ? " and " : ", ";
        }
        out += items[i];
    }
    return out;
}

struct Match {
    std::vector<std::string> keywords;  // as the CV writes them, most wanted first
    std::set<std::string> keys;
};

Match sharedKeywords(std::string_view cv, std::string_view jobDescription) {
    std::map<std::string, std::string> cvForms;
    for (auto& word : wordsOf(cv)) {
        if (isKeyword(word.key, word.named)) {
            cvForms.emplace(word.key, word.text);
        }
    }
    struct Wanted {
        int count = 0;
        std::size_t first = 0;
        bool named = false;
    };
    // The title line and labelled lines ("Location: ...") describe the post,
    // not what it asks for.
    std::string asked;
    bool firstLine = true;
    for (auto line : linesOf(jobDescription)) {
        auto colon = line.find(':');
        bool labelledLine =
            colon != std::string_view::npos && wordCount(line.substr(0, colon)) <= 3;
        if (!firstLine && !labelledLine) {
            asked.append(line).push_back('\n');
        }
        firstLine = false;
    }
    std::map<std::string, Wanted> wanted;
    for (auto& word : wordsOf(asked)) {
        if (!cvForms.contains(word.key)) {
            continue;
        }
        auto [it, inserted] = wanted.emplace(word.key, Wanted{0, word.position, false});
        ++it->second.count;
        it->second.named = it->second.named || word.named;
    }
    std::vector<std::pair<std::string, Wanted>> ranked(wanted.begin(), wanted.end());
    // First positions differ, so the order is total and the same every time.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.second.named != b.second.named) {
            return a.second.named;
        }
        if (a.second.count != b.second.count) {
            return a.second.count > b.second.count;
        }
        return a.second.first < b.second.first;
    });
    Match match;
    for (const auto& [key, info] : ranked) {
        if (match.keywords.size() == 5) {
            break;
        }
        match.keywords.push_back(cvForms[key]);
        match.keys.insert(key);
    }
    return match;
}

// The CV line or sentence that names most of the shared keywords.
std::optional<std::string> strongestEvidence(std::string_view cv,
                                             const std::set<std::string>& keys) {
    std::optional<std::string> best;
    std::size_t bestScore = 0;
    for (auto line : linesOf(cv)) {
        auto plain = stripBullet(line);
        std::size_t start = 0;
        while (start < plain.size()) {
            auto end = plain.find(". ", start);
            auto piece = trim(plain.substr(
                start, end == std::string_view::npos ? std::string_view::npos : end + 1 - start));
            start = end == std::string_view::npos ? plain.size() : end + 2;
            auto words = wordCount(piece);
            auto commas = static_cast<std::size_t>(std::count(piece.begin(), piece.end(), ','));
            // Too short, too long, or a list of skills rather than something done.
            if (words < 5 || words > 60 || commas * 3 >= words) {
                continue;
            }
            std::set<std::string> seen;
            for (auto& word : wordsOf(piece)) {
                if (keys.contains(word.key)) {
                    seen.insert(word.key);
                }
            }
            if (seen.size() > bestScore) {
                bestScore = seen.size();
                best = collapseSpaces(piece);
            }
        }
    }
    return best;
}

// The comments' sentences, except those that instruct the writer ("Please
// keep the tone warm"), which are about the letter rather than the applicant.
std::string applicantNotes(std::string_view comments) {
    static const std::set<std::string, std::less<>> instructions = {
        "please",    "keep",      "mention",   "make",  "use",   "write",
        "emphasize", "emphasise", "highlight", "avoid", "don't", "do",
        "include",   "focus",     "stress",    "add",   "be"};
    auto text = collapseSpaces(comments);
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find_first_of(".!?", start);
        end = end == std::string::npos ? text.size() : end + 1;
        auto sentence = std::string(trim(std::string_view(text).substr(start, end - start)));
        start = end;
        auto first = lowerAscii(sentence.substr(0, sentence.find_first_of(" ,")));
        if (sentence.empty() || instructions.contains(first)) {
            continue;
        }
        if (!kept.empty()) {
            kept += " ";
        }
        kept += sentence;
    }
    return endSentence(kept);
}

// "Led the move ..." reads on as "In my recent work I led the move ...".
std::string evidenceSentence(const std::string& evidence) {
    static const std::set<std::string, std::less<>> irregular = {
        "built", "led",     "wrote",   "ran",     "made", "drove", "grew",
        "took",  "set",     "brought", "taught",  "won",  "kept",  "shipped",
        "cut",   "rebuilt", "rewrote", "oversaw", "began"};
    auto space = evidence.find(' ');
    auto first = lowerAscii(evidence.substr(0, space));
    bool capitalised = !evidence.empty() && evidence[0] >= 'A' && evidence[0] <= 'Z' &&
                       (first.size() < 2 || (evidence[1] >= 'a' && evidence[1] <= 'z'));
    if (capitalised && (first.ends_with("ed") || irregular.contains(first))) {
        return "In my recent work I " + first + evidence.substr(first.size());
    }
    return "One example from my experience: " + evidence;
}

std::string limitWords(const std::string& text, std::size_t maxWords) {
    std::size_t words = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isSpace(text[i])) {
            if (inWord && words == maxWords) {
                return text.substr(0, i);
            }
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return text;
}

}  // namespace

PromptSections splitPrompt(std::string_view prompt) {
    std::string_view rest = prompt;
    if (prompt.starts_with(kInstruction)) {
        rest.remove_prefix(kInstruction.size());
    } else if (auto cv = prompt.find(kCvMarker); cv != std::string_view::npos) {
        rest.remove_prefix(cv + kCvMarker.size());
    }
    PromptSections sections;
    auto job = rest.find(kJobMarker);
    if (job == std::string_view::npos) {
        sections.cv = rest;
        return sections;
    }
    sections.cv = rest.substr(0, job);
    auto after = rest.substr(job + kJobMarker.size());
    auto comments = after.rfind(kCommentsMarker);
    if (comments == std::string_view::npos) {
        sections.jobDescription = after;
        return sections;
    }
    sections.jobDescription = after.substr(0, comments);
    sections.comments = after.substr(comments + kCommentsMarker.size());
    return sections;
}

std::string writeLetter(std::string_view prompt, int maxTokens) {
    auto sections = splitPrompt(prompt);
    auto name = candidateName(sections.cv);
    auto position = positionOf(sections.jobDescription);
    auto years = yearsOfExperience(sections.cv);
    auto match = sharedKeywords(sections.cv, sections.jobDescription);
    auto evidence = strongestEvidence(sections.cv, match.keys);
    auto comments = applicantNotes(sections.comments);

    std::string letter;
    letter += position.company ? "Dear " + *position.company + " Hiring Team,\n\n"
                               : std::string("Dear Hiring Manager,\n\n");

    letter += "I am writing to apply for the ";
    letter += position.role ? *position.role + " position" : std::string("position you advertised");
    if (position.company) {
        letter += " at " + *position.company;
    }
    letter += ". ";
    if (years) {
        letter += "With " + std::to_string(*years) + (*years == 1 ? " year" : " years") +
                  " of professional experience, I am confident that I can contribute from the "
                  "first day.";
    } else {
        letter += "I am confident that my background makes me a strong fit for this role.";
    }
    letter += "\n\n";

    if (!match.keywords.empty()) {
        letter +=
            "My experience with " + joinList(match.keywords) + " matches what you are looking for.";
        if (evidence) {
            letter += " " + endSentence(evidenceSentence(*evidence));
        }
        letter +=
            " I enjoy applying this experience to new problems and would bring the same "
            "care and commitment to your team.";
    } else {
        letter +=
            "My experience has prepared me well for the responsibilities you describe, and "
            "I learn new tools and domains quickly. I would bring care, curiosity and "
            "commitment to your team.";
    }
    letter += "\n\n";

    if (!comments.empty()) {
        bool firstPerson = comments.starts_with("I ") || comments.starts_with("I'") ||
                           comments.starts_with("I\xE2\x80\x99");
        letter +=
            (firstPerson ? "In addition, " : "I would also like to mention: ") + comments + "\n\n";
    }

    letter +=
        "Thank you for considering my application. I would welcome the opportunity to "
        "discuss how I can support ";
    letter += position.company ? *position.company : std::string("your team");
    letter += ".\n\nSincerely,\n";
    letter += name ? *name : std::string("The Applicant");

    auto budget = static_cast<std::size_t>(std::max(1, maxTokens)) * 3 / 4;
    return limitWords(letter, std::max<std::size_t>(1, budget));
}

}  // namespace letter_service
