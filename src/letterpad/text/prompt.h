#pragma once

// The letter prompt: the fixed instruction, then the CV, the job description
// and the comments behind their markers. The app builds it; the reference
// service reads it back. Both sides use these functions, so the format is
// written down once.

#include <string>
#include <string_view>

namespace composer {

inline constexpr std::string_view kPromptIntro =
    "You are an AI assistant tasked with writing a cover letter. Based on the following CV and "
    "job description, generate a cover letter that highlights relevant experiences and skills "
    "for the job.\nCV: ";
inline constexpr std::string_view kCvMarker = "CV: ";
inline constexpr std::string_view kJobDescriptionMarker = "\nJob Description: ";
inline constexpr std::string_view kCommentsMarker = "\nComments: ";

// The texts go in verbatim: no trimming, filtering or length limit.
std::string letterPrompt(std::string_view cvText, std::string_view jdText,
                         std::string_view comments);

struct PromptSections {
    std::string cv;
    std::string jobDescription;
    std::string comments;
};

// Splits a prompt at its markers. The CV ends at the first job-description
// marker and the comments start at the last comments marker, so a marker
// typed inside the job description stays there. A prompt with another
// instruction is read from its first "CV: "; text without markers is taken
// as the CV.
PromptSections splitLetterPrompt(std::string_view prompt);

}  // namespace composer
