#pragma once

// The reference service's own letter writer: no network, no model. It reads
// the CV, job description and comments sections of the app's letter prompt
// and assembles a plain, well-formed cover letter from them. The same prompt
// and budget always give the same letter.

#include <string>
#include <string_view>

namespace letter_service {

struct PromptSections {
    std::string cv;
    std::string jobDescription;
    std::string comments;
};

// Splits the app's prompt at its "CV: ", "\nJob Description: " and
// "\nComments: " markers. The CV ends at the first job-description marker and
// the comments start at the last comments marker, so a marker inside the job
// description stays there. Text without markers is taken as the CV.
PromptSections splitPrompt(std::string_view prompt);

// A letter of at most about `maxTokens` tokens (counted as 3/4 of a word
// each, at least one word); `maxTokens` below 1 counts as 1.
std::string writeLetter(std::string_view prompt, int maxTokens);

}  // namespace letter_service
