#include "chat_completions.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/tls_fixture.h"

namespace {

using letter_service::askChatServer;
using letter_service::chatEndpoint;
using letter_service::letterFromChatReply;

TEST(ChatEndpoint, CompletesTheChatCompletionsPath) {
    struct Case {
        const char* url;
        std::string origin, path;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "/v1/chat/completions"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", "/v1/chat/completions"},
        {"http://localhost:11434/v1", "http://localhost:11434", "/v1/chat/completions"},
        {"https://llm.internal/api/v1/chat/completions", "https://llm.internal",
         "/api/v1/chat/completions"},
    };
    for (const auto& c : cases) {
        auto endpoint = chatEndpoint(c.url);
        ASSERT_TRUE(endpoint.has_value()) << c.url;
        EXPECT_EQ(endpoint->origin, c.origin) << c.url;
        EXPECT_EQ(endpoint->path, c.path) << c.url;
    }
}

TEST(ChatEndpoint, RefusesUnusableUrls) {
    struct Case {
        const char* url;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1:8080", "The chat server URL needs a scheme (http or https)."},
        {"ftp://host/", "The chat server URL must use http or https."},
        {"http:///v1", "The chat server URL has no usable host."},
        {"http://host/v1?key=1", "The chat server URL must not carry a query or fragment."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chatEndpoint(c.url).error(), c.reason) << c.url;
    }
}

TEST(ChatReply, RelaysTheFirstChoiceOrAnError) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string letter;  // empty: an error is expected
        std::string error;
    };
    const std::vector<Case> cases = {
        {"answer", 200, R"({"choices":[{"message":{"role":"assistant","content":"Dear team,"}}]})",
         "Dear team,", ""},
        {"error object", 400, R"({"error":{"message":"model not found","type":"invalid"}})", "",
         "The letter writer failed: model not found"},
        {"error text", 500, R"({"error":"out of memory"})", "",
         "The letter writer failed: out of memory"},
        {"bare failure", 503, "<html>busy</html>", "",
         "The letter writer answered with status 503."},
        {"not JSON", 200, "hello", "", "The letter writer's reply is not a JSON object."},
        {"no choices", 200, R"({"choices":[]})", "", "The letter writer's reply has no choices."},
        {"no message", 200, R"({"choices":[{"text":"x"}]})", "",
         "The letter writer's reply has no message."},
        {"null content", 200, R"({"choices":[{"message":{"content":null}}]})", "",
         "The letter writer's reply has no text."},
    };
    for (const auto& c : cases) {
        auto result = letterFromChatReply(c.status, c.body);
        if (c.error.empty()) {
            EXPECT_EQ(result.value(), c.letter) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name;
        }
    }
}

// A local stand-in for a chat-completions server that records what it got.
class FakeChatServer {
  public:
    explicit FakeChatServer(std::string reply, int status = 200) {
        server_.Post("/v1/chat/completions",
                     [this, reply, status](const httplib::Request& req, httplib::Response& res) {
                         std::lock_guard lock(mutex_);
                         received_ = req.body;
                         res.status = status;
                         res.set_content(reply, "application/json");
                     });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::yield();
        }
    }
    ~FakeChatServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string received_;
};

TEST(AskChatServer, SendsThePromptAndBudgetAndRelaysTheAnswer) {
    FakeChatServer fake(R"({"choices":[{"message":{"content":"Dear Ms Vale,\n\nThanks."}}]})");
    auto letter = askChatServer({fake.url(), "tiny-model"}, "Prompt with \"quotes\" and é", 750);
    EXPECT_EQ(letter.value(), "Dear Ms Vale,\n\nThanks.");
    EXPECT_EQ(nlohmann::json::parse(fake.received()),
              nlohmann::json::parse(R"({"model":"tiny-model","max_tokens":750,"stream":false,
                  "messages":[{"role":"user","content":"Prompt with \"quotes\" and é"}]})"));
}

TEST(AskChatServer, ReportsAnUnreachableServer) {
    int port = network_testing::unusedLoopbackPort();
    auto letter = askChatServer({"http://127.0.0.1:" + std::to_string(port), "m"}, "p", 10);
    ASSERT_FALSE(letter.has_value());
    EXPECT_EQ(letter.error(), "The letter writer could not be reached (no connection).");
}

}  // namespace
