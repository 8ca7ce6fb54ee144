#pragma once

// Reads a CV as typed or pasted: the candidate's name, headline, summary,
// years of experience, positions held, and the achievement lines ranked
// with measured results first, then leadership and scope.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace letter_writer {

enum class CvSection { Header, Summary, Experience, Education, Skills, Languages, Other };

struct CvPosition {
    std::string title;
    // The organisation worked for; empty when the line names only a place,
    // a ward, a department or a team.
    std::string employer;
    std::string unit;   // "Intensive Care Unit", "Payments Platform"
    std::string place;  // "Leeds"
    std::string kind;   // what the CV says the employer is: "charity" in "Shelterwise (charity)"
    // What the post took in, in brackets at the line's end, as written:
    // "toddler room, key person for 8 children".
    std::string details;
    // The years its line gives, "present" as 9999; 0 when it gives none.
    int firstYear = 0;
    int lastYear = 0;
    // "3 years at Stopsley Primary School": how long, when the line gives a
    // duration rather than dates; 0 otherwise.
    int years = 0;
};

struct Achievement {
    std::string text;  // the line as written, one line, no list marker
    std::size_t order = 0;
    int measured = 0;    // numbers, percentages, money, counts
    int leadership = 0;  // leading, mentoring, owning, scope
    std::optional<std::size_t> position;
    // A result without a verb: "No pressure ulcers on my bays in 18 months".
    bool verbless = false;
    // A result told as a clause of its own ("Guest review score rose from
    // 8.6 to 9.3"): said after "the", not after "I".
    bool clause = false;
    // What a post's work took in, as a noun phrase: "Rotations in stroke".
    bool workItem = false;
    // Told in the applicant's own first person ("I fit around 12 home
    // chargers a month"): said as written.
    bool ownWords = false;
};

struct CvProfile {
    std::string name;         // empty when the CV does not say
    std::string headline;     // "Backend Engineer"
    std::string summary;      // the summary's first sentence
    std::string summaryMore;  // its second, when written in the first person
    std::optional<int> years;
    std::vector<CvPosition> positions;
    std::vector<Achievement> achievements;  // best first
    std::vector<std::string> languages;     // lines of the languages section
    // Lines of the education, qualifications and certifications sections,
    // as written: "Independent Prescriber, 2023".
    std::vector<std::string> qualifications;
    // Keys of words that are never a skill: the name, employers, places,
    // headings, the contact line.
    std::set<std::string, std::less<>> notSkills;
    // The skills section's items as written: "Power BI", "wound care".
    std::vector<std::string> skills;
    // The summary's sentences after the first, as written.
    std::vector<std::string> summaryRest;
    // Keys of the words the skills section lists ("statistics", "Python").
    std::set<std::string, std::less<>> skillWords;
    // The text the skills are read from: everything but the name and
    // contact lines.
    std::string body;
    // Addresses by kind ("github" -> "github.com/jo"), and the CV's own
    // site at its head when it has one.
    std::vector<std::pair<std::string, std::string>> links;
    std::string ownAddress;
    // Lines of a label and a title, label in lower case: "dissertation" ->
    // "Rail and the growth of Victorian Leeds".
    std::vector<std::pair<std::string, std::string>> labelled;
};

CvProfile readCv(std::string_view cv);

// Past-tense or present verbs that open an achievement line, in lower case.
bool isActionVerb(std::string_view lowerWord);
bool isPastTense(std::string_view lowerWord);
// Post-nominal letters ("RN", "ACCA", "M.Sc.").
bool isCredential(std::string_view word);
// Words that name a job ("nurse", "engineer", "senior").
bool isTitleWord(std::string_view key);

}  // namespace letter_writer
