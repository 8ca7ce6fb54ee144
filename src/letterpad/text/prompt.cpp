/*
 * Builds the letter prompt by appending the intro, the CV and the marked sections, and splits such
 * a prompt back at the same markers. The split returns the three original texts only when the CV
 * holds no job-description marker and the comments hold no comments marker.
 */
#include <letterpad/text/prompt.h>

namespace composer {

std::string letterPrompt(std::string_view cvText, std::string_view jdText,
                         std::string_view comments) {
    std::string prompt;
    // Reserving the summed length lets the appends run without reallocating.
    prompt.reserve(kPromptIntro.size() + cvText.size() + kJobDescriptionMarker.size() +
                   jdText.size() + kCommentsMarker.size() + comments.size());
    prompt.append(kPromptIntro)
        .append(cvText)
        .append(kJobDescriptionMarker)
        .append(jdText)
        .append(kCommentsMarker)
        .append(comments);
    return prompt;
}

PromptSections splitLetterPrompt(std::string_view prompt) {
    std::string_view rest = prompt;
    if (prompt.starts_with(kPromptIntro)) {
        rest.remove_prefix(kPromptIntro.size());
    } else if (auto cv = prompt.find(kCvMarker); cv != std::string_view::npos) {
        rest.remove_prefix(cv + kCvMarker.size());
    }
    PromptSections sections;
    auto job = rest.find(kJobDescriptionMarker);
    if (job == std::string_view::npos) {
        sections.cv = rest;
        return sections;
    }
    sections.cv = rest.substr(0, job);
    auto after = rest.substr(job + kJobDescriptionMarker.size());
    auto comments = after.rfind(kCommentsMarker);
    if (comments == std::string_view::npos) {
        sections.jobDescription = after;
        return sections;
    }
    sections.jobDescription = after.substr(0, comments);
    sections.comments = after.substr(comments + kCommentsMarker.size());
    return sections;
}

}  // namespace composer
