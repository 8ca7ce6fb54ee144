#include "normalise.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "text_scan.h"

namespace letter_writer {
namespace {

// Bullets as Word, PDFs and web pages write them, UTF-8.
constexpr std::array<std::string_view, 16> kBullets = {
    "\xE2\x80\xA2", "\xE2\x97\x8F", "\xE2\x97\x8B", "\xE2\x97\xA6", "\xE2\x96\xAA", "\xE2\x96\xA0",
    "\xE2\x96\xBA", "\xE2\x96\xB8", "\xE2\x9E\xA2", "\xE2\x9E\xA4", "\xE2\x9C\x93", "\xE2\x9C\x94",
    "\xEF\x82\xB7", "\xEF\x82\xA7", "\xC2\xB7",     "\xE2\x81\x83"};

// Spaces other than ' ': tab, no-break, the typographic ones.
std::size_t oddSpaceAt(std::string_view s, std::size_t i) {
    if (s[i] == '\t' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v') {
        return 1;
    }
    if (s.compare(i, 2, "\xC2\xA0") == 0) {
        return 2;
    }
    const auto third = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 2]) : 0U;
    if (i + 2 < s.size() && s[i] == '\xE2' && s[i + 1] == '\x80' &&
        ((third >= 0x80 && third <= 0x8B) || third == 0xAF)) {
        return 3;
    }
    if (s.compare(i, 3, "\xE3\x80\x80") == 0) {
        return 3;
    }
    return 0;
}

// One line with its spaces made plain: a run of three or more (columns in a
// PDF or a table) parts like " | ", shorter runs are one space.
std::string plainSpaces(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t run = 0;
    bool tab = false;
    for (std::size_t i = 0; i < line.size();) {
        auto odd = oddSpaceAt(line, i);
        if (line[i] == ' ' || odd > 0) {
            tab = tab || line[i] == '\t';
            ++run;
            i += odd > 0 ? odd : 1;
            continue;
        }
        if (run > 0 && !out.empty()) {
            // "Job Title:<tab>Nurse" is a label and its value.
            out += (run >= 3 || tab) && out.back() != ':' ? " | " : " ";
        }
        run = 0;
        tab = false;
        out.push_back(line[i]);
        ++i;
    }
    return out;
}

bool isRule(std::string_view line) {
    if (line.size() < 3) {
        return false;
    }
    for (char c : line) {
        if (c != '-' && c != '*' && c != '_' && c != '=' && c != ' ') {
            return false;
        }
    }
    return true;
}

// "Page 2 of 3", "Page 2", "2 / 3", "- 2 -", "2": a page's number.
bool isPageNumber(std::string_view line) {
    auto lower = lowerAscii(line);
    std::string rest;
    for (char c : lower) {
        if (!isDigit(c) && c != ' ' && c != '/' && c != '-' && c != '|') {
            rest.push_back(c);
        }
    }
    bool digits = hasDigit(lower);
    return digits && (rest.empty() || rest == "page" || rest == "pageof" || rest == "of" ||
                      rest == "p." || rest == "pg");
}

std::string plainMarkdownLine(std::string_view line) {
    // ATX headings and quotes.
    auto hashes = line.find_first_not_of('#');
    if (hashes != std::string_view::npos && hashes >= 1 && hashes <= 6 && line[hashes] == ' ') {
        line = line.substr(hashes + 1);
    }
    if (line.starts_with("> ")) {
        line = line.substr(2);
    }
    // A table row: "| Skill | Years |" reads as "Skill | Years".
    if (line.starts_with("|") && line.ends_with("|") && line.size() > 2) {
        line = trim(line.substr(1, line.size() - 2));
    }
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Strong emphasis and code spans; a single '*' or '_' may be a
        // bullet or join words, so it stays.
        if (i + 1 < line.size() &&
            ((line[i] == '*' && line[i + 1] == '*') || (line[i] == '_' && line[i + 1] == '_'))) {
            ++i;
            continue;
        }
        if (line[i] == '`') {
            continue;
        }
        // "*Kanaal Pay*", "_2021_": emphasis at a word's edge goes; a bullet's
        // "* ", "2 * 3" and snake_case stay.
        if (line[i] == '*' || line[i] == '_') {
            const bool spaceBefore = i == 0 || line[i - 1] == ' ' || line[i - 1] == '(';
            const bool spaceAfter = i + 1 >= line.size() || line[i + 1] == ' ' ||
                                    line[i + 1] == ',' || line[i + 1] == '.' ||
                                    line[i + 1] == ')' || line[i + 1] == ';' || line[i + 1] == ':';
            if (spaceBefore != spaceAfter && !(i == 0 && line[i] == '*' && spaceAfter)) {
                continue;
            }
        }
        out.push_back(line[i]);
    }
    return withPlainLinks(out);
}

}  // namespace

std::string withPlainLinks(std::string_view line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        auto open = line.find('[', i);
        if (open == std::string_view::npos) {
            break;
        }
        auto close = line.find("](", open);
        auto end = close == std::string_view::npos ? close : line.find(')', close + 2);
        if (close == std::string_view::npos || end == std::string_view::npos ||
            line.substr(open, close - open).find('\n') != std::string_view::npos) {
            out.append(line.substr(i, open + 1 - i));
            i = open + 1;
            continue;
        }
        auto text = trim(line.substr(open + 1, close - open - 1));
        auto url = trim(line.substr(close + 2, end - close - 2));
        out.append(line.substr(i, open - i));
        auto bareUrl = url;
        for (std::string_view scheme : {"https://", "http://", "mailto:"}) {
            if (bareUrl.starts_with(scheme)) {
                bareUrl.remove_prefix(scheme.size());
            }
        }
        while (bareUrl.ends_with("/")) {
            bareUrl.remove_suffix(1);
        }
        auto bareText = text;
        while (bareText.ends_with("/")) {
            bareText.remove_suffix(1);
        }
        if (text.empty() || bareText == bareUrl || bareUrl.ends_with(bareText) ||
            text.find('.') != std::string_view::npos) {
            out.append(text.empty() ? url : text);
        } else {
            out.append(text).append(" (").append(url).append(")");
        }
        i = end + 1;
    }
    out.append(line.substr(std::min(i, line.size())));
    return out;
}

// "Mar '19" is "Mar 2019": a year shortened after its month, as CVs write
// them, in full for the readers.
std::string fullYears(std::string line) {
    for (auto at = line.find('\''); at != std::string::npos; at = line.find('\'', at + 1)) {
        if (at < 4 || at + 2 >= line.size() || !isDigit(line[at + 1]) || !isDigit(line[at + 2]) ||
            (at + 3 < line.size() && isDigit(line[at + 3])) || line[at - 1] != ' ') {
            continue;
        }
        auto before = std::string_view(line).substr(0, at - 1);
        auto space = before.rfind(' ');
        auto month = lowerAscii(before.substr(space == std::string_view::npos ? 0 : space + 1));
        while (!month.empty() && month.back() == '.') {
            month.pop_back();
        }
        if (!isMonthOrDay(month)) {
            continue;
        }
        const int yy = (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
        line.replace(at, 1, yy <= 40 ? "20" : "19");
    }
    return line;
}

std::string normaliseText(std::string_view text, std::size_t maxBytes) {
    if (text.size() > maxBytes) {
        auto cut = text.rfind('\n', maxBytes);
        text = text.substr(0, cut == std::string_view::npos ? maxBytes : cut);
    }
    std::vector<std::string> lines;
    std::unordered_map<std::string, int> seen;  // line -> where first met
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        auto raw = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        auto line = fullYears(plainSpaces(raw));
        std::string_view view = trim(line);
        if (view.starts_with("| ")) {
            view.remove_prefix(2);
        }
        if (isRule(view) || isPageNumber(view)) {
            lines.emplace_back();
            continue;
        }
        std::string plain = plainMarkdownLine(view);
        for (auto bullet : kBullets) {
            if (std::string_view(plain).starts_with(bullet)) {
                plain = "- " + std::string(trim(std::string_view(plain).substr(bullet.size())));
                break;
            }
        }
        // Word's "o" bullet.
        if (plain.starts_with("o ") && plain.size() > 2 && !isLowerAscii(plain[2])) {
            plain = "- " + plain.substr(2);
        }
        // A PDF's running header: a short line of the page's top met again
        // further on, or one that names the document or a contact.
        if (!plain.empty() && !plain.starts_with("- ") && wordCount(plain) <= 10) {
            auto [at, fresh] = seen.try_emplace(plain, static_cast<int>(lines.size()));
            auto lower = lowerAscii(plain);
            bool furniture = at->second < 5 || plain.find('@') != std::string::npos ||
                             lower.find("curriculum vitae") != std::string::npos ||
                             lower.find("resume") != std::string::npos || containsWord(lower, "cv");
            // "Data Analyst" as the headline and again over the post held
            // now: a title said twice is content, not a page's header.
            const bool bareTitle =
                wordCount(plain) <= 5 &&
                plain.find_first_of("|\xE2\xC2@,0123456789") == std::string::npos &&
                namesDoer(plain);
            if (!fresh && furniture && !bareTitle) {
                lines.emplace_back();
                continue;
            }
        }
        lines.push_back(std::move(plain));
    }
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            joined.push_back('\n');
        }
        joined += lines[i];
    }
    return unwrapLines(joined);
}

}  // namespace letter_writer
