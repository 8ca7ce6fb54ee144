#pragma once

#include <functional>
#include <optional>
#include <string>

#include <letterpad/composer/letter_outcome.h>
#include <letterpad/platform/error.h>
#include <letterpad/platform/installation.h>
// The prompt's format (letterPrompt) lives with the text helpers.
#include <letterpad/text/prompt.h>

namespace composer {

// Exactly one of the two is present in each completion.
using LetterCompletion =
    std::function<void(std::optional<std::string> letter, std::optional<platform::Error> error)>;

// The endpoint's host[:port]: the build setting, unless a front end
// overrides it for one run.
std::string letterEndpointHost();
// No value: back to the build setting.
void setLetterEndpointHost(std::optional<std::string> host);
// An override for the life of the platform installation.
platform::InstallStep letterEndpointStep(const std::optional<std::string>& host);
std::string letterEndpointUrl();

// Posts the letter request; the completion runs at most once, on the main
// queue. Replies whose top-level value is not an object complete with the
// "Invalid response format" error, so the caller always hears back.
void sendLetterRequest(const std::string& prompt, long maxTokens, const std::string& token,
                       LetterCompletion completion);

// The same request, its end told as one value: the letter, or a failure of
// a kind with its reason. The failure's error is what sendLetterRequest
// hands on, and the debug lines are the same.
using LetterOutcomeCompletion = std::function<void(LetterOutcome outcome)>;
void requestLetter(const std::string& prompt, long maxTokens, const std::string& token,
                   LetterOutcomeCompletion completion);

// An error made by the pipeline: empty domain, code 400, the message as
// its description.
platform::Error letterError(const std::string& message);

}  // namespace composer
