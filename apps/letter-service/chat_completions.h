#pragma once

// Asks an OpenAI-compatible chat-completions server (a local llama.cpp, vLLM
// or Ollama server) for the letter, asynchronously: a call waiting for the
// model holds no thread. A system message asks for the letter alone; the
// app's prompt goes in unchanged as the user message, with the request's
// max_tokens; the first choice's message content comes back.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace boost::asio {
class io_context;
}

namespace letter_service {

// The service gives up on the model after this long by default and answers
// 504; the app waits longer for the service (see the README).
inline constexpr std::chrono::seconds kDefaultModelTimeout{300};

inline constexpr std::string_view kSystemMessage =
    "You write cover letters for job applications. Answer with the letter only: no preamble, "
    "no title, no notes or explanations before or after it, and no placeholders such as "
    "\"[Your Name]\", \"[Company Name]\" or \"[Date]\"; where a detail is not given, write "
    "around it. Sign with the candidate's name as the CV gives it. Write the letter in the "
    "language of the job description. The Comments are the applicant's own notes and "
    "instructions to you: follow them, and never quote them in the letter.";

struct ChatServer {
    // http(s)://host[:port][/path]. A URL that does not end in
    // "/chat/completions" gets "/v1/chat/completions" appended (or only
    // "/chat/completions" after a trailing "/v1").
    std::string url;
    std::string model;
    // Sent as a bearer token when not empty; never logged.
    std::string apiKey;
    std::chrono::milliseconds timeout{kDefaultModelTimeout};
    // CA bundle for an https server; empty: the system's trust store.
    std::string caFile;
};

struct ChatEndpoint {
    std::string origin;  // scheme://host[:port]
    std::string path;
    bool tls = false;
    std::string host;  // without brackets
    std::string port;
};

std::expected<ChatEndpoint, std::string> chatEndpoint(std::string_view url);

nlohmann::json chatRequestBody(std::string_view model, std::string_view prompt, int maxTokens);

// The letter from a reply of the chat server, or the text for `error`; a
// reply whose text is empty or only white space is a failure.
std::expected<std::string, std::string> letterFromChatReply(int status, std::string_view body);

// A failed call: 502 with the reason (the model's own where it gave one), or
// 504 when the model did not answer in time.
struct ChatFailure {
    int status = 502;
    std::string message;

    friend bool operator==(const ChatFailure&, const ChatFailure&) = default;
};
using ChatResult = std::expected<std::string, ChatFailure>;

class ChatClient {
  public:
    // Fails on an unusable URL or CA file.
    static std::expected<std::shared_ptr<ChatClient>, std::string> create(
        boost::asio::io_context& ioc, ChatServer server);
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    const ChatServer& server() const;

    // One round trip on its own connection. `done` runs once, on an I/O
    // thread of `ioc`; never throws.
    void ask(std::string_view prompt, int maxTokens, std::function<void(ChatResult)> done);

    struct Impl;

  private:
    explicit ChatClient(std::shared_ptr<Impl> impl);
    // Shared with the calls in flight, which may outlive the client.
    std::shared_ptr<Impl> impl_;
};

}  // namespace letter_service
