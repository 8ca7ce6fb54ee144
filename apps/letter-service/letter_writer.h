#pragma once

// The reference service's built-in writer, fed from the app's prompt: no
// network, no model. The prompt's sections are read with the app's own
// prompt format; the letter comes from the writer library.

#include <optional>
#include <string>
#include <string_view>

#include <letterpad/text/prompt.h>

namespace letter_service {

using PromptSections = composer::PromptSections;

// The app's prompt split into its CV, job description and comments.
PromptSections splitPrompt(std::string_view prompt);

// What the prompt lacks for a letter (an empty or near-empty CV or job
// description), as the text of an `error` reply; nothing when it will do.
std::optional<std::string> missingLetterInput(std::string_view prompt);

// Why the built-in writer declines the prompt (a CV or job description not
// in English), as the text of an `error` reply; nothing when it will write.
std::optional<std::string> refusalReason(std::string_view prompt);

// A letter of at most about `maxTokens` tokens (counted as 3/4 of a word
// each, at least one word); `maxTokens` below 1 counts as 1.
std::string writeLetter(std::string_view prompt, int maxTokens);

}  // namespace letter_service
