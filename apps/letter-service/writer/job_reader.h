#pragma once

// Reads a job description: the role, the employer, the team and a named
// addressee, the duty and requirement lines, and what the employer does.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace letter_writer {

enum class JobLineKind { Duty, Requirement, About };

struct JobLine {
    std::string text;  // one sentence or list item, one line, no marker
    JobLineKind kind = JobLineKind::Requirement;
    // Under a "Nice to have" heading or marked "a plus", "desirable": welcome,
    // never asked for.
    bool welcome = false;
};

struct JobPosting {
    std::string role;
    std::string employer;
    std::string team;  // "Customer Insight"
    // "Ms. Patel", from a "Contact:" line or a person named with a title
    // ("Send your application to Dr Aoife Kelly").
    std::string addressee;
    // What the employer does, ready to follow "help ": "build the
    // scheduling platform that ...". Empty when the text does not say.
    std::string mission;
    // What the employer is, from "X is a ...": "a private outpatient clinic
    // in Barcelona that ...". Empty when the text does not say.
    std::string description;
    std::vector<JobLine> lines;
    std::set<std::string, std::less<>> notSkills;  // places, the employer, headings
    std::string body;                              // the lines that skills are read from
    std::set<std::string, std::less<>> wordKeys;   // every word, in lower case
    std::set<std::string> stems;                   // the stems of its words that say something
};

JobPosting readJob(std::string_view jobDescription);

// The first person named with a title in `text`: "Mrs Jane Doe" in "Deputy
// Director of Nursing, Mrs Jane Doe"; empty when there is none.
std::string titledPersonIn(std::string_view text);

// Whether a line (lower case) says what it asks for is only welcome.
bool saysWelcome(std::string_view lowerLine);

}  // namespace letter_writer
