#pragma once

// Reads the comments as the user's own voice: what they ask of the letter
// (what to lead with, whom to address, length, tone, what to leave out)
// and the facts they want in it, written in the first person. An
// instruction steers the letter; it is never copied into it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv_reader.h"

namespace letter_writer {

// A figure the applicant states: "7 years" is {"7", "year"}.
struct StatedFigure {
    std::string number;
    std::string unit;  // the key of the word after it
};

struct StatedLevel {
    std::string language;             // "german"
    std::vector<std::string> levels;  // "b2"
};

enum class Tone { Plain, Warm, Confident, Formal, Enthusiastic };

struct CommentsReading {
    std::vector<std::string> facts;      // "I can relocate to Helsinki from April."
    std::vector<std::string> leadWith;   // topics to open the evidence with
    std::vector<std::string> highlight;  // topics to bring in
    std::vector<std::string> avoid;      // topics to leave out
    std::string addressee;               // "Customer Insight Hiring Manager"
    std::optional<std::size_t> maxWords;
    Tone tone = Tone::Plain;
    std::string signOff;  // "Kind regards," when the comments ask for it
    // What to give the link of, from the CV: "portfolio", "github".
    std::vector<std::string> links;
    // The name to sign with: "Jordan" for "sign it just Jordan"; empty when
    // the comments do not say.
    std::string signature;
    bool signFirstNameOnly = false;  // "sign with my first name"
    // Sentences (lower case) saying something is done now that the CV may
    // still give as under way: "my radiography certificate is finished now".
    std::vector<std::string> completed;
    // From every sentence, notes to the writer included: where the CV
    // says otherwise, these win.
    std::vector<StatedFigure> statedFigures;
    std::vector<StatedLevel> statedLevels;
};

CommentsReading readComments(std::string_view comments);

// The CV as the comments correct it: the name signed as they ask, and an
// "(in progress)" or "working towards" gone from what they say is finished.
void applyComments(CvProfile& cv, const CommentsReading& comments);

}  // namespace letter_writer
