#pragma once

#include <functional>
#include <optional>
#include <string>

#include <letterpad/platform/error.h>
#include <letterpad/platform/installation.h>

namespace composer {

// Exactly one of the two is present in each completion.
using LetterCompletion =
    std::function<void(std::optional<std::string> letter, std::optional<platform::Error> error)>;

inline constexpr const char* kPromptIntro =
    "You are an AI assistant tasked with writing a cover letter. Based on the following CV and "
    "job description, generate a cover letter that highlights relevant experiences and skills "
    "for the job.\nCV: ";

std::string letterPrompt(const std::string& cvText, const std::string& jdText,
                         const std::string& comments);

// The endpoint's host[:port]: the build setting, unless a front end
// overrides it for one run.
std::string letterEndpointHost();
// No value: back to the build setting.
void setLetterEndpointHost(std::optional<std::string> host);
// An override for the life of the platform installation.
platform::InstallStep letterEndpointStep(std::optional<std::string> host);
std::string letterEndpointUrl();

// Posts the letter request; the completion runs at most once, on the main
// queue. Replies whose top-level value is not an object complete with the
// "Invalid response format" error, so the caller always hears back.
void sendLetterRequest(const std::string& prompt, long maxTokens, const std::string& token,
                       LetterCompletion completion);

// An error made by the pipeline: empty domain, code 400, the message as
// its description.
platform::Error letterError(const std::string& message);

}  // namespace composer
