/*
 * Reads short facts from pasted texts, line by line and by heuristics: a job description's role
 * and employer, a letter's first line past its greeting, a file name built from the heading, and a
 * CV's name and contact block. jobHeading cleans the first lines, splits the first one on " at "
 * or a separator, and prefers an employer named on a later line. describe and
 * suggestedLetterFileName then format that result. Each scanner steps through its string_view one
 * newline at a time and stops at the end of the text or at its own limit.
 */
#include <letterpad/shell/job_heading.h>

#include <array>
#include <vector>

#include <letterpad/text/text.h>

namespace shell {

namespace {

// Counts kept lines only, so blank lines don't use up the limit; an employer named after the
// twelfth kept line is never found.
constexpr std::size_t kMaxLines = 12;

// Trimmed non-empty lines, with Markdown's heading and emphasis marks and a
// closing colon taken off.
std::vector<std::string> headLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < kMaxLines) {
        const auto end = text.find('\n');
        std::string line(composer::trimmedView(text.substr(0, end)));
        // Emphasis marks anywhere ("**Company:** Lumo"), heading marks in front.
        for (auto at = line.find("**"); at != std::string::npos; at = line.find("**")) {
            line.erase(at, 2);
        }
        // Trace "## **Company:** Lumo": the "**" marks go first ("## Company: Lumo"), then the
        // leading "#", and the final trim gives "Company: Lumo".
        while (!line.empty() && (line.front() == '#' || line.front() == '*')) {
            line.erase(0, 1);
        }
        // A trailing colon goes too, so "## Barista:" becomes "Barista".
        while (!line.empty() && (line.back() == '*' || line.back() == ':')) {
            line.pop_back();
        }
        line = std::string(composer::trimmedView(line));
        if (!line.empty()) {
            lines.push_back(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool startsWithWord(const std::string& line, std::string_view word) {
    // The word must be followed by a space and more text, so a bare "About" or "Aboutus" doesn't
    // match; lines are already trimmed.
    return line.size() > word.size() && line.compare(0, word.size(), word) == 0 &&
           line[word.size()] == ' ';
}

std::string after(const std::string& line, std::size_t at) {
    return std::string(composer::trimmedView(std::string_view(line).substr(at)));
}

std::string before(const std::string& line, std::size_t at) {
    return std::string(composer::trimmedView(std::string_view(line).substr(0, at)));
}

// The employer a later line names: "About X", "Company: X", "Employer: X".
std::string employerLine(const std::vector<std::string>& lines) {
    // Starts at index 1 because the first line is the title, read separately.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A limit of 60 characters and no full stop keep a sentence that begins with "About" from
        // being taken for a name; after(line, 6) skips "About ".
        if (startsWithWord(line, "About") && line.size() <= 60 &&
            line.find('.') == std::string::npos) {
            std::string name = after(line, 6);
            // These section headings are not employers, so the search goes on to later lines.
            if (name != "you" && name != "the role" && name != "the job" && name != "us" &&
                name != "the team" && name != "the company") {
                return name;
            }
        }
        for (std::string_view label :
             {"Company: ", "Employer: ", "Organisation: ", "Organization: "}) {
            // Labels match only at the start of the line and with their space, and the first
            // matching line wins.
            if (line.compare(0, label.size(), label) == 0) {
                return after(line, label.size());
            }
        }
    }
    return {};
}

}  // namespace

JobHeading jobHeading(std::string_view jobDescription) {
    const auto lines = headLines(jobDescription);
    JobHeading heading;
    if (lines.empty()) {
        return heading;
    }
    std::string first = lines.front();
    // A long first line is a sentence, not a title.
    if (first.size() > 100) {
        // The role stays empty here, but a later line can still name the employer.
        heading.employer = employerLine(lines);
        return heading;
    }
    std::string rest;
    // The last " at " splits the line: "Head of Work at Home at Lumo" gives role "Head of Work at
    // Home" and rest "Lumo". Separators are tried only when there is no " at ".
    if (const auto at = first.rfind(" at "); at != std::string::npos) {
        rest = after(first, at + 4);
        first = before(first, at);
    } else {
        // Tried in this order, and only the first one found splits the line: "Barista - Crumb &
        // Co" gives role "Barista" and rest "Crumb & Co".
        static constexpr std::array<std::string_view, 5> kSeparators = {" – ", " — ", " - ", " | ",
                                                                        " @ "};
        for (std::string_view separator : kSeparators) {
            if (const auto at = first.find(separator); at != std::string::npos) {
                rest = after(first, at + separator.size());
                first = before(first, at);
                break;
            }
        }
    }
    heading.role = first;
    heading.employer = employerLine(lines);
    // A later employer line wins over the text after the split. "Barista - Downtown" followed by
    // "About Crumb & Co" gives employer "Crumb & Co".
    if (heading.employer.empty()) {
        heading.employer = rest;
    }
    return heading;
}

std::string describe(const JobHeading& heading) {
    if (!heading.role.empty() && !heading.employer.empty()) {
        return heading.role + " at " + heading.employer;
    }
    // When one part is empty the other is returned as it is; when both are empty the result is
    // empty.
    return heading.role.empty() ? heading.employer : heading.role;
}

std::string letterOpening(std::string_view letter) {
    std::string first;
    while (!letter.empty()) {
        const auto end = letter.find('\n');
        const std::string_view line = composer::trimmedView(letter.substr(0, end));
        if (!line.empty()) {
            // The first non-blank line is kept as the fallback in case every line is a greeting.
            if (first.empty()) {
                first = line;
            }
            // The prefixes include their space and are case-sensitive, so "Dear Ms Lee," is
            // skipped but "dear Ms Lee," is returned.
            if (line.substr(0, 5) != "Dear " && line.substr(0, 3) != "To " &&
                line.substr(0, 3) != "Hi " && line.substr(0, 6) != "Hello ") {
                return std::string(line);
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        letter.remove_prefix(end + 1);
    }
    return first;
}

std::string suggestedLetterFileName(const JobHeading& heading) {
    std::string name = "Cover letter";
    // Role "Barista" and employer "Crumb & Co" give "Cover letter – Barista – Crumb & Co". The en
    // dash's bytes are 0x80 or above, so the loop below leaves them alone.
    for (const std::string* part : {&heading.role, &heading.employer}) {
        if (!part->empty()) {
            name += " – " + *part;
        }
    }
    for (char& c : name) {
        // Path separators and the characters other systems refuse.
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|' || static_cast<unsigned char>(c) < 0x20) {
            c = '-';
        }
    }
    return name;
}

namespace {

bool looksLikeContact(std::string_view line) {
    // Lines over 140 characters count as prose, whatever marks they hold.
    if (line.size() > 140) {
        return false;
    }
    int digits = 0;
    for (char c : line) {
        digits += (c >= '0' && c <= '9') ? 1 : 0;
    }
    // Any one of these marks is enough, for example an email address, a link, a "·" or "|"
    // separator, or a place such as "Leeds, UK".
    for (std::string_view mark : {"@", "http", "www.", "linkedin", "github", "·", "|", ", "}) {
        if (line.find(mark) != std::string_view::npos) {
            return true;
        }
    }
    // Otherwise, six digits or more count as a telephone number.
    return digits >= 6;
}

}  // namespace

std::vector<std::string> senderLines(std::string_view cv) {
    std::vector<std::string> lines;
    bool started = false;
    while (!cv.empty()) {
        const auto end = cv.find('\n');
        std::string line(composer::trimmedView(cv.substr(0, end)));
        while (!line.empty() && (line.front() == '#' || line.front() == '*')) {
            line.erase(0, 1);
        }
        while (!line.empty() && line.back() == '*') {
            line.pop_back();
        }
        line = std::string(composer::trimmedView(line));
        if (line.empty()) {
            if (started) {
                break;  // the opening block ends at its first blank line
            }
        } else if (!started) {
            started = true;
            if (line.size() > 80) {
                return {};  // a sentence, not a name
            }
            // The first non-blank line is taken as the name without any contact check.
            lines.push_back(line);
        } else if (looksLikeContact(line)) {
            lines.push_back(line);
            // Four lines means the name plus three contact lines.
            if (lines.size() == 4) {
                break;
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        cv.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace shell
