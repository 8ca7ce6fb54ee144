// The relay to an OpenAI-compatible chat server: the URL, the reply
// parsing, and whole letter requests through the service to a fake model
// server on 127.0.0.1 (a letter, the model's errors, a slow answer past the
// time-out, a malformed answer, no server, TLS).

#include "chat_completions.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "service_test_support.h"
#include "support/tls_fixture.h"

namespace {

using letter_service::chatEndpoint;
using letter_service::letterFromChatReply;

// A base URL gains /v1/chat/completions whether it is bare, ends in a slash or already ends in
// /v1, while a URL that already ends in chat/completions keeps its path. The origin keeps the
// scheme, host and port but no path.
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
        // ASSERT ends the test at the first URL that fails to parse, before endpoint-> is used.
        ASSERT_TRUE(endpoint.has_value()) << c.url;
        EXPECT_EQ(endpoint->origin, c.origin) << c.url;
        EXPECT_EQ(endpoint->path, c.path) << c.url;
    }
}

// Refusal messages are compared word for word: a missing scheme, a scheme other than http or
// https, an empty host, and a query string each have their own text.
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

// Status and body go in. A message in the error field, whether an object's message or a plain
// string, is relayed with a prefix; a non-JSON failure body falls back to the status; and each way
// a 200 reply can lack usable text has its own message.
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
        {"empty content", 200, R"({"choices":[{"message":{"content":""}}]})", "",
         "The letter writer returned an empty letter."},
        {"white space only", 200, R"({"choices":[{"message":{"content":" \n\t\r\n "}}]})", "",
         "The letter writer returned an empty letter."},
    };
    for (const auto& c : cases) {
        auto result = letterFromChatReply(c.status, c.body);
        // The branch follows whether error is empty, not whether letter is empty.
        if (c.error.empty()) {
            EXPECT_EQ(result.value(), c.letter) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name;
        }
    }
}

// Missing ports default by scheme, 80 for http and 443 for https; brackets come off an IPv6 host;
// and the port is kept as a string.
TEST(ChatEndpoint, SplitsHostAndPortForTheConnection) {
    struct Case {
        const char* url;
        std::string host, port;
        bool tls;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8080/v1", "127.0.0.1", "8080", false},
        {"https://llm.internal/api", "llm.internal", "443", true},
        {"http://[::1]:11434", "::1", "11434", false},
        {"http://models", "models", "80", false},
    };
    for (const auto& c : cases) {
        auto endpoint = chatEndpoint(c.url);
        ASSERT_TRUE(endpoint.has_value()) << c.url;
        EXPECT_EQ(endpoint->host, c.host) << c.url;
        EXPECT_EQ(endpoint->port, c.port) << c.url;
        EXPECT_EQ(endpoint->tls, c.tls) << c.url;
    }
    // A port above 65535 and an empty port after the colon are both refused.
    EXPECT_FALSE(chatEndpoint("http://host:99999/v1").has_value());
    EXPECT_FALSE(chatEndpoint("http://host:/v1").has_value());
}

// A stand-in for an OpenAI-compatible server: records each call and answers
// with a fixed status and body, or holds every answer until it is destroyed.
class FakeModel {
  public:
    // Runs a real LetterServer whose extra route claims only the chat completions path and returns
    // false for any other. A status of 0 makes it hold every call: the responder is moved into
    // held_ and answered later by release or by the destructor.
    FakeModel(int status, std::string reply, const network_testing::TlsFixture* tls = nullptr) {
        letter_service::ServiceConfig config;
        config.attestationKey = "unused-key-0123456789abcdef";
        config.extraRoutes = [this, status, reply](const letter_service::HttpRequest& request,
                                                   letter_service::Responder& respond) {
            if (request.path != "/v1/chat/completions") {
                return false;
            }
            // The body and Authorization header are recorded under the same lock that waitForCalls
            // and the getters take; authorization_ keeps only the latest call's header.
            std::lock_guard lock(mutex_);
            bodies_.push_back(request.body);
            authorization_ = request.header("Authorization");
            if (status == 0) {
                held_.push_back(std::move(respond));
            } else {
                respond({status, "application/json", {}, reply});
            }
            // Notifies after recording, so a waiter's predicate sees the new body.
            arrived_.notify_all();
            return true;
        };
        letter_service::ServerOptions options;
        options.threads = 1;
        if (tls) {
            options.certFile = tls->certFile();
            options.keyFile = tls->keyFile();
        }
        // tls_ only selects the scheme that url() reports.
        tls_ = tls != nullptr;
        server_ = letter_service::LetterServer::create(
                      std::make_shared<letter_service::ServiceConfig>(std::move(config)), options)
                      .value();
        server_->start();
    }
    ~FakeModel() {
        {
            std::lock_guard lock(mutex_);
            for (auto& respond : held_) {
                // Held calls are answered with 500 first, so none is left open when the server
                // goes.
                respond({500, "application/json", {}, "{}"});
            }
        }
        // server_ is declared before the members the route uses, so by default it would be
        // destroyed after them; resetting it here destroys the server while mutex_ and the vectors
        // still exist.
        server_.reset();
    }

    std::string url() const {
        return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") +
               std::to_string(server_->port());
    }
    void waitForCalls(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Waits at most 30 seconds and returns quietly on time-out, leaving the failure to later
        // checks; the predicate also covers calls that arrived before the wait began.
        arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return bodies_.size() >= count; });
    }
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        // Returns a copy, so callers read it without holding the lock.
        return bodies_;
    }
    std::string authorization() {
        std::lock_guard lock(mutex_);
        return authorization_;
    }
    void release(const std::string& reply) {
        std::lock_guard lock(mutex_);
        // Answers only the calls held so far, with 200, and clears them so the destructor does not
        // answer them again; later calls are held anew.
        for (auto& respond : held_) {
            respond({200, "application/json", {}, reply});
        }
        held_.clear();
    }

  private:
    std::unique_ptr<letter_service::LetterServer> server_;
    bool tls_ = false;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> bodies_;
    std::string authorization_;
    std::vector<letter_service::Responder> held_;
};

// Its content holds an escaped newline, which the service is expected to hand on inside its own
// JSON response.
const std::string kLetterReply =
    R"({"choices":[{"message":{"role":"assistant","content":"Dear Ms Vale,\n\nThanks."}}]})";

// Only the chat settings are filled in; every other service setting keeps its default, and the
// model name reappears in the request body checks.
letter_service::ServiceConfig relayTo(
    const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    letter_service::ServiceConfig config;
    letter_service::ChatServer chat;
    chat.url = url;
    chat.model = "tiny-model";
    chat.timeout = timeout;
    config.chat = chat;
    return config;
}

service_testing::RawReply askForLetter(int port,
                                       const std::string& prompt = service_testing::kPrompt) {
    // Each letter gets its own connection.
    service_testing::RawConnection connection(port);
    connection.send(
        service_testing::post("/letter_request.php", service_testing::letterBody(prompt)));
    return connection.readReply(60).value();
}

TEST(Relay, SendsTheSystemMessageThePromptUnchangedAndTheKeyAndRelaysTheLetter) {
    FakeModel model(200, kLetterReply);
    auto config = relayTo(model.url());
    config.chat->apiKey = "sk-test-key";
    service_testing::Service service(config);
    ASSERT_TRUE(service.ok()) << service.error();
    // Quotes, a backslash, a non-ASCII letter, an ampersand and newlines check that the prompt
    // reaches the model byte for byte.
    const std::string prompt =
        "CV: \"Zoë\" Novak \\ baker for ten years in two family "
        "bakeries\nJob Description: Baker at Crumb & Co, early shifts, "
        "bread and pastry\nComments: ";
    auto reply = askForLetter(service.port(), prompt);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"response":"Dear Ms Vale,\n\nThanks."})");
    ASSERT_EQ(model.bodies().size(), 1U);
    // Compared as parsed JSON, so key order and spacing in the relayed request do not matter;
    // max_tokens 750 and stream false are set by the service.
    EXPECT_EQ(nlohmann::json::parse(model.bodies()[0]),
              (nlohmann::json{{"model", "tiny-model"},
                              {"max_tokens", 750},
                              {"stream", false},
                              {"messages",
                               {{{"role", "system"}, {"content", letter_service::kSystemMessage}},
                                {{"role", "user"}, {"content", prompt}}}}}));
    EXPECT_EQ(model.authorization(), "Bearer sk-test-key");
    // The API key must appear in no log line.
    for (const auto& line : service.logLines()) {
        EXPECT_EQ(line.find("sk-test-key"), std::string::npos) << line;
    }
}

TEST(Relay, CarriesTheModelsOwnReasonWith502) {
    struct Case {
        const char* name;
        int status;
        std::string reply;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"unknown model", 404, R"({"error":{"message":"model 'tiny-model' not found"}})",
         "The letter writer failed: model 'tiny-model' not found"},
        {"overloaded", 503, R"({"error":{"message":"server is busy, try later","code":503}})",
         "The letter writer failed: server is busy, try later"},
        {"context too long", 400,
         R"({"error":{"message":"the request exceeds the available context size"}})",
         "The letter writer failed: the request exceeds the available context size"},
        {"bare failure", 500, "<html>oops</html>", "The letter writer answered with status 500."},
        {"no choices", 200, R"({"id":"x","choices":[]})",
         "The letter writer's reply has no choices."},
        {"malformed", 200, R"({"choices":[{"message":)",
         "The letter writer's reply is not a JSON object."},
        {"blank letter", 200, R"({"choices":[{"message":{"content":"\n\n  "}}]})",
         "The letter writer returned an empty letter."},
    };
    // Each model failure becomes a 502 carrying the message that letterFromChatReply gives for it.
    // Every case starts a fresh model and service, so nothing carries over between cases.
    for (const auto& c : cases) {
        FakeModel model(c.status, c.reply);
        service_testing::Service service(relayTo(model.url()));
        ASSERT_TRUE(service.ok()) << service.error();
        auto reply = askForLetter(service.port());
        EXPECT_EQ(reply.status, 502) << c.name;
        EXPECT_EQ(nlohmann::json::parse(reply.body), (nlohmann::json{{"error", c.error}}))
            << c.name;
    }
}

TEST(Relay, GivesUpOnASlowModelWith504AndReportsAMissingOne) {
    // Status 0 holds the call, so the 300 ms time-out fires and the service answers 504, naming
    // that time-out in milliseconds.
    FakeModel slow(0, "");
    service_testing::Service service(relayTo(slow.url(), std::chrono::milliseconds(300)));
    ASSERT_TRUE(service.ok()) << service.error();
    auto reply = askForLetter(service.port());
    EXPECT_EQ(reply.status, 504);
    EXPECT_EQ(reply.body,
              R"({"error":"The letter writer did not answer within 300 milliseconds."})");

    // Nothing answers on this port, so the orphan service reports the model as unreachable.
    int port = network_testing::unusedLoopbackPort();
    service_testing::Service orphan(relayTo("http://127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(orphan.ok()) << orphan.error();
    reply = askForLetter(orphan.port());
    EXPECT_EQ(reply.status, 502);
    EXPECT_EQ(reply.body, R"({"error":"The letter writer could not be reached (no connection)."})");

    // These metrics come from the first service, so the count of 1 is the time-out alone; the
    // unreachable case belongs to the orphan service.
    service_testing::RawConnection metrics(service.port());
    metrics.send(service_testing::get("/metrics"));
    EXPECT_NE(metrics.readReply()->body.find("letter_service_relay_errors_total 1\n"),
              std::string::npos);
}

TEST(Relay, VerifiesAnHttpsModelServerAgainstTheGivenCa) {
    network_testing::TlsFixture tls;
    ASSERT_TRUE(tls.ok());
    FakeModel model(200, kLetterReply, &tls);
    struct Case {
        const char* name;
        std::string caFile;
        int status;
        std::string body;
    };
    // One model serves both cases; only the CA file given to the service changes between them.
    const std::vector<Case> cases = {
        {"trusted", tls.caFile(), 200, R"({"response":"Dear Ms Vale,\n\nThanks."})"},
        {"other CA", tls.otherCaFile(), 502,
         R"({"error":"The letter writer could not be reached (no trusted TLS connection)."})"},
    };
    for (const auto& c : cases) {
        auto config = relayTo(model.url());
        config.chat->caFile = c.caFile;
        service_testing::Service service(config);
        ASSERT_TRUE(service.ok()) << service.error();
        auto reply = askForLetter(service.port());
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
    }
}

TEST(Relay, QueuesLettersBeyondTheLimitRefusesPastTheQueueAndDrainsTheRest) {
    FakeModel model(0, "");
    auto config = relayTo(model.url());
    // One letter at a time and one queue place: the first request occupies the model, the second
    // waits, and the third is refused.
    config.maxLetters = 1;
    config.queueLength = 1;
    service_testing::Service service(config);
    ASSERT_TRUE(service.ok()) << service.error();
    const std::string busyBody =
        R"({"error":"The service is writing as many letters as it can; try again in 30 )"
        R"(seconds."})";

    service_testing::RawConnection first(service.port());
    first.send(service_testing::post("/letter_request.php", service_testing::letterBody()));
    // Waiting for the model's first call makes sure the first letter is in progress before the
    // second is sent.
    model.waitForCalls(1);
    // The second waits for the first; a third finds the queue full.
    service_testing::RawConnection second(service.port());
    second.send(service_testing::post("/letter_request.php", service_testing::letterBody()));
    service_testing::RawConnection metrics(service.port());
    // Polls the waiting gauge up to 3000 times at 10 ms intervals, about 30 seconds in all, so the
    // third request is sent only once the second is queued.
    for (int i = 0; i < 3000; ++i) {
        metrics.send(service_testing::get("/metrics"));
        if (metrics.readReply()->body.find("letter_service_letters_waiting 1\n") !=
            std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto busy = askForLetter(service.port());
    EXPECT_EQ(busy.status, 503);
    // Header names are looked up in lower case.
    EXPECT_EQ(busy.headers["retry-after"], "30");
    EXPECT_EQ(busy.body, busyBody);

    // An idle connection left open after one request, which the drain has to close.
    service_testing::RawConnection idle(service.port());
    idle.send(service_testing::get("/healthz"));
    ASSERT_EQ(idle.readReply()->status, 200);

    // Draining: the idle connection goes after its grace; the letter in
    // progress and the one queued behind it are both answered.
    std::thread drain([&] { service.server().drainAndStop(); });
    EXPECT_TRUE(idle.closedByPeer());
    // This release answers only the first letter; the queued one reaches the model only after it,
    // hence the second wait and release.
    model.release(kLetterReply);
    auto letter = first.readReply(60);
    model.waitForCalls(2);
    model.release(kLetterReply);
    auto queued = second.readReply(60);
    drain.join();
    for (auto& reply : {letter, queued}) {
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->status, 200);
        // Each reply sent during draining tells the client that the connection will close.
        EXPECT_EQ(reply->headers.at("connection"), "close");
    }
    EXPECT_TRUE(first.closedByPeer());
    EXPECT_TRUE(second.closedByPeer());
}

// With a 200 ms queue wait and no queue length set, the second request waits behind the held first
// one and is refused with 503 and Retry-After 30; the waiting gauge is back to 0 once it has gone.
TEST(Relay, RefusesALetterThatWaitedItsTimeInTheQueue) {
    FakeModel model(0, "");
    auto config = relayTo(model.url());
    config.maxLetters = 1;
    config.queueWait = std::chrono::milliseconds(200);
    service_testing::Service service(config);
    ASSERT_TRUE(service.ok()) << service.error();
    service_testing::RawConnection first(service.port());
    first.send(service_testing::post("/letter_request.php", service_testing::letterBody()));
    model.waitForCalls(1);
    auto busy = askForLetter(service.port());
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.headers["retry-after"], "30");
    service_testing::RawConnection metrics(service.port());
    metrics.send(service_testing::get("/metrics"));
    EXPECT_NE(metrics.readReply()->body.find("letter_service_letters_waiting 0\n"),
              std::string::npos);
    // Releasing the model afterwards shows that the first letter was unaffected.
    model.release(kLetterReply);
    EXPECT_EQ(first.readReply(60)->status, 200);
}

}  // namespace
