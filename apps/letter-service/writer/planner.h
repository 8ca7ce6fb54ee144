#pragma once

// The letter's plan: what each paragraph says, chosen from the readers'
// models, with no English in it beyond the noun phrases and lines the
// applicant's texts give. The realiser words it; the planner never looks at
// a raw text.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "comments_reader.h"
#include "cv_reader.h"
#include "job_reader.h"

namespace letter_writer {

namespace plan {

// How many phrasings the realiser has of each, for the planner to pick among.
inline constexpr std::size_t kApplicationForms = 3;  // Excited is the tone's own
inline constexpr std::size_t kAskForms = 3;
inline constexpr std::size_t kSameRoleForms = 5;
inline constexpr std::size_t kExperienceForms = 3;
inline constexpr std::size_t kCloseForms = 3;

// "Dear <addressee>,": a person, a team or "Hiring Manager".
struct Greeting {
    std::string addressee;
};

// "I am writing to apply for the <role> position in the <team> team at <employer>."
struct Application {
    enum class Form { Apply, Considered, Accept, Excited };
    std::string role;  // empty: "the position you advertised"
    std::string team;
    bool teamIsUnit = false;  // "the School of Psychology" takes no " team"
    std::string employer;
    Form form = Form::Apply;
};

// A sentence in the applicant's own first person: a fact from the comments,
// a line of the CV written as "I ...".
struct OwnWords {
    std::string text;
    bool endSentence = false;  // give it its full stop
};

// Where a short account of who the applicant is says they work: ",
// currently at <employer>".
struct WorkedAt {
    std::vector<std::string> employers;
    bool current = false;
};

// "I am [a] <phrase>.": who the applicant is, from the CV's summary.
struct IAm {
    std::string phrase;
    bool article = true;
    WorkedAt at;
};

// "I am a <headline> [with <years> years of experience]."
struct Headline {
    std::string headline;
    std::optional<int> years;
    WorkedAt at;
};

// "I bring <years> years of professional experience."
struct Years {
    int years = 0;
};

// "I hold a BSc in Economics (First Class Honours) from the University of
// Nottingham." or "I am completing ...".
struct Degree {
    std::string degree;
    std::string honours;
    std::string institution;
    bool ongoing = false;
};

// "I have worked as a <title> at <employer> since 2021 (<details>)."
struct Post {
    std::string title;
    std::string employer;
    std::string details;
    int years = 0;      // "I have spent 3 years as ..."
    int sinceYear = 0;  // with current: "since 2021"
    bool current = false;
};

// A line of the ad spoken back to the employer.
struct Ask {
    enum class Kind { Duty, Involves, Requirement };
    Kind kind = Kind::Requirement;
    std::string body;      // in the second person: "scale your PostgreSQL data layer"
    bool article = false;  // "a strong grasp of ..."
    std::size_t form = 0;
};

// An achievement, said of the post it was in.
struct Example {
    enum class Lead {
        At,            // "At <employer>, I ..."
        AtAlso,        // "At <employer>, I also ..."
        SameRole,      // one of the same-role leads, by `form`
        Course,        // "As part of the <employer>, I ..."
        BeforeThatAt,  // "Before that, at <employer>, I ..."
        BeforeThatAs,  // "Before that, as a <title> there, I ..."
        AsTitle,       // "As a <title>, I ..."
        RecentWork,    // "In my recent work, I ..."
        Also,          // "I also ..."
        Unnamed,       // "In my current role, I ..." or "In a previous role, I ...", by `form`
    };
    // How the line is said after the lead.
    enum class Shape { Action, WorkItem, Clause, Result };
    Lead lead = Lead::At;
    std::size_t form = 0;
    std::string employer;
    std::string title;
    Shape shape = Shape::Action;
    Achievement achievement;  // the CV's line, as the reader gives it
    std::string lowered;      // the line with its first word in lower case unless a name
};

// "I am also NMC registered, as your posting asks."
struct Standings {
    std::vector<std::string> items;
    bool also = true;
    bool asked = true;
};

// "I also hold the qualifications your posting asks for: ..."
struct Held {
    std::vector<std::string> items;
    bool also = true;
    bool asked = true;
};

// The other requirements the CV shows, by their names.
struct Experience {
    enum class Form { One, OneAsWell, AllMentioned, Beyond, AsksFor, Practical };
    std::vector<std::string> items;
    Form form = Form::Beyond;
};

// "I would particularly like to draw your attention to my dissertation, "..."."
// when the comments ask for it; otherwise "My dissertation was "..."."
struct Attention {
    std::string what;
    std::string title;
    bool asked = true;
};

// "I joined <employer> as a <title> in <year>."
struct Joined {
    std::string employer;
    std::string title;
    int year = 0;
};

// "I have also worked as a <title> at <employer> (<details>) and ..."
struct OtherPosts {
    std::vector<Post> posts;
};

struct Qualifications {
    std::vector<std::string> items;
};

// "Together they cover your requirement for a Level 3 Early Years qualification."
struct Covers {
    std::vector<std::string> requirements;
    bool several = false;
};

// Why this employer, from what the ad says it does: "I would like to help
// you <doing>."
struct Drawn {
    std::string doing;
};

// Requirements of the ad, in its words, that the CV shows: "Your posting
// asks for <item> and <item>, and I have both."
struct Shown {
    std::vector<std::string> items;
};

// "I am confident that my experience as a <title> has prepared me well for
// this role."
struct Prepared {
    std::string title;
    std::size_t form = 0;  // which of the phrasings, so letters do not all close alike
};

// "My GCSEs (2024) include Maths 6 and English 5."
struct Grades {
    std::string exams;
    std::vector<std::string> results;
};

// "I am <description>.": "calm in an emergency".
struct Description {
    std::string text;
};

struct Skills {
    std::vector<std::string> items;
};

// A fact from the comments in the applicant's words.
struct Fact {
    std::string text;
    bool practicalLead = false;  // "On the practical side, ..."
};

// "My GitHub profile is at github.com/jo."
struct Link {
    std::string kind;
    std::string address;
};

struct Languages {
    struct Spoken {
        std::string language;
        std::string level;
    };
    std::vector<Spoken> spoken;
};

// "I am keen to <duty> and to <duty>."
struct Duties {
    std::vector<std::string> duties;
};

struct Close {
    Tone tone = Tone::Plain;
    std::string employer;  // empty: "your team"
    std::size_t form = 0;
};

// An interview at a time that suits, references on request.
struct Courtesy {};

using Item = std::variant<Greeting, Application, OwnWords, IAm, Headline, Years, Degree, Post, Ask,
                          Example, Standings, Held, Experience, Attention, Joined, OtherPosts,
                          Qualifications, Covers, Description, Skills, Fact, Link, Languages,
                          Duties, Close, Courtesy, Drawn, Shown, Prepared, Grades>;

// How readily a sentence goes when the letter runs long.
enum Keep : int { kAlways = 0, kLast = 1, kLater = 2, kFirst = 3 };

struct Sentence {
    Item item;
    int keep = kAlways;
};

using Paragraph = std::vector<Sentence>;

}  // namespace plan

struct LetterPlan {
    // In the letter's order: greeting, opening, two paragraphs of evidence,
    // practical facts, closing.
    std::vector<plan::Paragraph> paragraphs;
    std::string signOff;  // with its comma
    std::string name;     // empty when the CV gives none
};

// The plan for a letter from the three readings, trimmed to at most
// `mostWords` (nearer `fewestWords` when there is much to say). `seed` picks
// among phrasings.
LetterPlan planLetter(const CvProfile& cv, const JobPosting& job, const CommentsReading& comments,
                      std::size_t seed, std::size_t fewestWords, std::size_t mostWords);

}  // namespace letter_writer
