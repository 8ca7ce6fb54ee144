/*
 * Tests CurlHttpClient against a local HTTPS server that uses certificates from a TlsFixture.
 * SetUp installs a headless run loop as the main loop and TearDown removes it. The post helper
 * registers a data handler and then a JSON handler, and pumps the loop until the JSON handler has
 * run. Reply records the order of handler calls, their results and whether either ran off the
 * calling thread. The cases cover the echoed request, a round trip to the letter endpoint with
 * valid and invalid attestation tokens, each transport failure mapped to an error, the total
 * timeout, and shutdown with requests outstanding.
 */
#include <letterpad/platform/host/curl_http_client.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <letterpad/platform/headless_run_loop.h>
#include <letterpad/platform/host/attestation_token.h>
#include "support/local_https_server.h"

namespace {

using platform::Bytes;
using platform::CurlHttpClient;
using platform::Error;
using Json = nlohmann::json;
using JsonResult = std::expected<std::optional<Json>, Error>;

// The server is built with this key, so tokens minted with it verify there.
const std::string kKey = "round-trip-key-0123456789abcdef";
const platform::HttpHeaders kJsonHeaders = {{"Content-Type", "application/json"}};

struct Reply {
    std::vector<std::string> order;
    std::optional<Bytes> data;
    std::optional<JsonResult> json;
    // Set if either handler ran on a thread other than the one that called post.
    bool offMainThread = false;
};

class CurlHttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tls_.ok());
        // Tests expect handlers to be delivered on this loop, so it is installed before any
        // request is made.
        platform::setMainLoop(&loop_);
    }
    void TearDown() override { platform::setMainLoop(nullptr); }

    // Trusts only the fixture's CA file; a client with any other CA fails against the local
    // server, as the failure cases show.
    CurlHttpClient::Options trusting() const {
        CurlHttpClient::Options options;
        options.caFile = tls_.caFile();
        return options;
    }

    // Posts through the client and pumps the main loop until the JSON handler ran.
    std::shared_ptr<Reply> post(CurlHttpClient& client, const std::string& url, const Json& params,
                                const platform::HttpHeaders& headers = kJsonHeaders) {
        // Shared so the handlers keep the Reply alive for as long as they hold it.
        auto reply = std::make_shared<Reply>();
        auto mainThread = std::this_thread::get_id();
        client.request(url, "POST", params, headers)
            ->responseData([reply, mainThread](const std::optional<Bytes>& body) {
                reply->order.push_back("data");
                reply->data = body;
                reply->offMainThread |= std::this_thread::get_id() != mainThread;
            })
            .responseJSON([reply, mainThread](const JsonResult& result) {
                reply->order.push_back("json");
                reply->json = result;
                reply->offMainThread |= std::this_thread::get_id() != mainThread;
            });
        // If the JSON handler never runs within the limit, reply->json stays empty and the
        // callers' ASSERT reports it.
        loop_.runUntil([reply] { return reply->json.has_value(); }, 60);
        return reply;
    }

    network_testing::TlsFixture tls_;
    network_testing::LocalHttpsServer server_{tls_, kKey};
    platform::HeadlessRunLoop loop_{platform::Clock::now()};
};

TEST_F(CurlHttpClientTest, PostsTheBodyWithOnlyTheGivenHeaders) {
    CurlHttpClient client(trusting());
    // Over 1 KiB, where curl would otherwise ask "Expect: 100-continue".
    const Json params = {{"input", "CV: \"Zoë\" \\ \n" + std::string(4096, 'x')},
                         {"max_tokens", 750},
                         {"appCheckToken", "t"}};
    // /echo answers with the method, body and headers it received, as JSON.
    auto reply = post(client, server_.url("/echo"), params);

    ASSERT_TRUE(reply->json.has_value());
    ASSERT_TRUE(reply->json->has_value()) << reply->json->error().localizedDescription;
    const Json& echo = reply->json->value().value();
    EXPECT_EQ(echo["method"], "POST");
    // The body must equal params.dump() exactly, including the escaped quote, backslash, newline
    // and non-ASCII letter.
    EXPECT_EQ(echo["body"], params.dump());
    std::set<std::string> names;
    for (const auto& [name, value] : echo["headers"].items()) {
        names.insert(name);
    }
    // Exactly these four headers: beside the given Content-Type the client sends only Accept,
    // Content-Length and Host, so there is no Expect header.
    EXPECT_EQ(names, (std::set<std::string>{"Accept", "Content-Length", "Content-Type", "Host"}));
    EXPECT_EQ(echo["headers"]["Content-Type"], "application/json");

    // The data handler always runs before the JSON handler, and both run on the main thread.
    EXPECT_EQ(reply->order, (std::vector<std::string>{"data", "json"}));
    EXPECT_FALSE(reply->offMainThread);
    ASSERT_TRUE(reply->data.has_value());
    EXPECT_EQ(Json::parse(*reply->data), echo);
}

TEST_F(CurlHttpClientTest, CarriesALetterRequestToTheServiceAndBack) {
    CurlHttpClient client(trusting());
    // Minted at the real clock, so the server's check accepts it at the time of the request.
    auto token = platform::attestation::mint(kKey, platform::Clock::now()).value();
    const std::string prompt =
        "You are an AI assistant tasked with writing a cover letter. Based on the following CV "
        "and job description, generate a cover letter that highlights relevant experiences and "
        "skills for the job.\nCV: Noor Haddad\nSoftware tester with 5 years of experience in test "
        "automation.\nJob Description: QA Tester at Quay Labs\nTest our mobile apps before each "
        "release.\nComments: ";
    auto good = post(client, server_.url("/letter_request.php"),
                     {{"input", prompt}, {"max_tokens", 750}, {"appCheckToken", token}});
    // Appending "x" breaks the signature part; the server reports it as malformed.
    auto forged = post(client, server_.url("/letter_request.php"),
                       {{"input", prompt}, {"max_tokens", 750}, {"appCheckToken", token + "x"}});

    ASSERT_TRUE(good->json->has_value());
    const Json& letter = good->json->value().value();
    ASSERT_TRUE(letter["response"].is_string());
    EXPECT_TRUE(letter["response"].get<std::string>().starts_with("Dear Quay Labs Hiring Team,"));
    EXPECT_TRUE(letter["response"].get<std::string>().ends_with("Sincerely,\nNoor Haddad"));

    // The status (401) is not the client's business: the body parses.
    ASSERT_TRUE(forged->json->has_value());
    EXPECT_EQ(forged->json->value().value(),
              Json({{"error", "The attestation token is not valid: the token is malformed."}}));
}

TEST_F(CurlHttpClientTest, ReportsEachTransportFailureAsAnError) {
    struct Case {
        const char* name;
        std::string url;
        std::filesystem::path caFile;
        platform::HttpHeaders headers;
        long code;
        std::string description;  // prefix; curl's own words follow
        const char* failure;      // how the transport marks it
    };
    // Codes are curl result numbers: 60 certificate problem, 7 connect failure, 1 unsupported
    // protocol, 43 bad argument, 77 CA file problem. Descriptions are prefixes followed by curl's
    // own text, except for the header case, which the client rejects with a fixed message.
    const std::vector<Case> cases = {
        {"untrusted certificate", server_.url("/echo"), tls_.otherCaFile(), kJsonHeaders, 60,
         "The certificate for this server is invalid. (", platform::kTransportInsecure},
        {"host name not in certificate", server_.url("/echo", "localhost"), tls_.caFile(),
         kJsonHeaders, 60, "The certificate for this server is invalid. (",
         platform::kTransportInsecure},
        {"nothing listening",
         "https://127.0.0.1:" + std::to_string(network_testing::unusedLoopbackPort()) + "/echo",
         tls_.caFile(), kJsonHeaders, 7, "Could not connect to the server. (",
         platform::kTransportNoConnection},
        {"plain http", "http://127.0.0.1:" + std::to_string(server_.port()) + "/echo",
         tls_.caFile(), kJsonHeaders, 1, "The URL is not supported. (",
         platform::kTransportNoConnection},
        {"header with a line break",
         server_.url("/echo"),
         tls_.caFile(),
         {{"Content-Type", "application/json\r\nX-Injected: 1"}},
         43,
         "The request is not valid. (invalid header)",
         platform::kTransportNoConnection},
        {"missing CA file", server_.url("/echo"), tls_.directory() / "absent.pem", kJsonHeaders, 77,
         "The certificate authority file could not be used. (", platform::kTransportInsecure},
    };
    // A fresh client per case, so each one uses its own CA file.
    for (const auto& c : cases) {
        CurlHttpClient::Options options;
        options.caFile = c.caFile;
        CurlHttpClient client(options);
        auto reply = post(client, c.url, {{"input", "x"}}, c.headers);
        ASSERT_TRUE(reply->json.has_value()) << c.name;
        ASSERT_FALSE(reply->json->has_value()) << c.name;
        const Error& error = reply->json->error();
        EXPECT_EQ(error.domain, "letterpad.http.transport") << c.name;
        EXPECT_EQ(error.code, c.code) << c.name << ": " << error.localizedDescription;
        EXPECT_TRUE(error.localizedDescription.starts_with(c.description))
            << c.name << ": " << error.localizedDescription;
        // userInfo carries the requested URL and the transport's failure kind.
        EXPECT_EQ(error.userInfo.at("url"), c.url) << c.name;
        EXPECT_EQ(error.userInfo.at(platform::kTransportFailureKey), c.failure) << c.name;
        // On failure the data handler still runs, with no body, before the JSON handler.
        EXPECT_FALSE(reply->data.has_value()) << c.name;
        EXPECT_EQ(reply->order, (std::vector<std::string>{"data", "json"})) << c.name;
    }
}

TEST_F(CurlHttpClientTest, TheSystemTrustStoreDoesNotTrustTheDevelopmentCa) {
    // Default options set no CA file, so the system trust store is used.
    CurlHttpClient client;
    auto reply = post(client, server_.url("/echo"), {{"input", "x"}});
    ASSERT_TRUE(reply->json.has_value());
    ASSERT_FALSE(reply->json->has_value());
    EXPECT_EQ(reply->json->error().domain, "letterpad.http.transport");
    // 60: not trusted; 77: a machine without a system store at all.
    EXPECT_TRUE(reply->json->error().code == 60 || reply->json->error().code == 77)
        << reply->json->error().localizedDescription;
}

TEST_F(CurlHttpClientTest, GivesUpAfterTheTotalTimeOut) {
    auto options = trusting();
    // A 300 ms total limit; the /slow endpoint answers later than that.
    options.totalTimeout = std::chrono::milliseconds(300);
    CurlHttpClient client(options);
    auto reply = post(client, server_.url("/slow"), {{"input", "x"}});
    ASSERT_FALSE(reply->json->has_value());
    EXPECT_EQ(reply->json->error().code, 28);
    EXPECT_EQ(reply->json->error().userInfo.at(platform::kTransportFailureKey),
              platform::kTransportTimedOut);
    EXPECT_TRUE(reply->json->error().localizedDescription.starts_with("The request timed out. ("));
}

TEST_F(CurlHttpClientTest, ShuttingDownAnswersEveryOutstandingRequestOnce) {
    auto options = trusting();
    // With one worker, the second request queues behind the first.
    options.workers = 1;
    auto client = std::make_unique<CurlHttpClient>(options);
    std::vector<std::shared_ptr<Reply>> replies;
    for (const char* path : {"/slow", "/echo"}) {
        auto reply = std::make_shared<Reply>();
        client->request(server_.url(path), "POST", {{"input", "x"}}, kJsonHeaders)
            ->responseData([reply](const std::optional<Bytes>&) { reply->order.push_back("data"); })
            .responseJSON([reply](const JsonResult& result) {
                reply->order.push_back("json");
                reply->json = result;
            });
        replies.push_back(reply);
    }
    // Hand both to the client: the one worker takes /slow, /echo waits behind it.
    loop_.runUntilIdle();
    // Destroying the client with /slow in flight and /echo queued must answer both with a
    // cancellation.
    client.reset();
    loop_.runUntil([&] { return replies[0]->json && replies[1]->json; }, 60);
    // A further idle run lets any extra delivery land, which would make an order list longer than
    // two.
    loop_.runUntilIdle();

    for (const auto& reply : replies) {
        ASSERT_TRUE(reply->json.has_value());
        ASSERT_FALSE(reply->json->has_value());
        // Code 42 is curl's aborted-by-callback result, used here for cancellation.
        EXPECT_EQ(reply->json->error().code, 42);
        EXPECT_TRUE(
            reply->json->error().localizedDescription.starts_with("The request was cancelled. ("));
        // Each request gets exactly one data call followed by one JSON call.
        EXPECT_EQ(reply->order, (std::vector<std::string>{"data", "json"}));
    }
}

}  // namespace
