#pragma once

// Asks an OpenAI-compatible chat-completions server for the letter: the
// prompt goes in as one user message with the request's max_tokens; the
// first choice's message content comes back.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace letter_service {

struct ChatServer {
    // http(s)://host[:port][/path]. A URL that does not end in
    // "/chat/completions" gets "/v1/chat/completions" appended (or only
    // "/chat/completions" after a trailing "/v1").
    std::string url;
    std::string model;
    std::chrono::seconds timeout{120};
};

struct ChatEndpoint {
    std::string origin;  // scheme://host[:port]
    std::string path;
};

std::expected<ChatEndpoint, std::string> chatEndpoint(std::string_view url);

nlohmann::json chatRequestBody(std::string_view model, std::string_view prompt, int maxTokens);

// The letter from a reply of the chat server, or the text for `error`.
std::expected<std::string, std::string> letterFromChatReply(int status, std::string_view body);

// One round trip. Never throws; every failure is a readable text.
std::expected<std::string, std::string> askChatServer(const ChatServer& server,
                                                      std::string_view prompt, int maxTokens);

}  // namespace letter_service
