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
};

struct JobPosting {
    std::string role;
    std::string employer;
    std::string team;       // "Customer Insight"
    std::string addressee;  // "Ms. Patel", from a "Contact:" line
    // What the employer does, ready to follow "help ": "build the
    // scheduling platform that ...". Empty when the text does not say.
    std::string mission;
    // What the employer is, from "X is a ...": "a private outpatient clinic
    // in Barcelona that ...". Empty when the text does not say.
    std::string description;
    std::vector<JobLine> lines;
    std::set<std::string, std::less<>> notSkills;  // places, the employer, headings
    std::string body;                              // the lines that skills are read from
};

JobPosting readJob(std::string_view jobDescription);

}  // namespace letter_writer
