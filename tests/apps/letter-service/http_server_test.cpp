// The service's HTTP side, driven with exact bytes over loopback: request
// limits and framings, deadlines, the connection bound, the per-client rate
// limit, health, metrics and the request log.

#include "http_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "rate_limiter.h"
#include "raw_http.h"
#include "service_test_support.h"

namespace {

using service_testing::get;
using service_testing::letterBody;
using service_testing::post;
using service_testing::RawConnection;
using service_testing::Service;

// Builds a chunked request body of `total` 'x' bytes cut into chunks of at most `chunk` bytes,
// then the zero-size last chunk and an empty trailer; chunked(5, 5) gives
// "5\r\nxxxxx\r\n0\r\n\r\n", and a `total` of 0 gives only "0\r\n\r\n".
std::string chunked(std::size_t total, std::size_t chunk) {
    std::string out;
    std::string piece(chunk, 'x');
    while (total > 0) {
        auto n = std::min(total, chunk);
        // The size line is lowercase hex, so a full 65536-byte chunk is written "10000";
        // chunked(1024 * 1024 + 1, 65536) yields sixteen such chunks and then a final "1" chunk.
        out += fmt::format("{:x}\r\n", n) + piece.substr(0, n) + "\r\n";
        total -= n;
    }
    return out + "0\r\n\r\n";
}

// Returns `count` distinct header lines, "X-Line-0: v" up to "X-Line-(count-1): v", each ending in
// CRLF, to push the header count of a request to an exact value.
std::string headerLines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "X-Line-" + std::to_string(i) + ": v\r\n";
    }
    return out;
}

// Each case is sent on its own fresh connection, and the reply's status, JSON body, content type
// and Connection header are checked; the boundary pairs are 99 against 100 extra header lines and
// a chunked body of exactly 1 MiB against 1 MiB plus one byte.
TEST(HttpServer, AnswersMalformedOversizedOrCodedRequestsAtOnce) {
    Service service;
    ASSERT_TRUE(service.ok()) << service.error();
    // A chunked POST head with no body yet; the 1 MiB cases append a body built by chunked() to
    // it.
    const std::string chunkedPost =
        "POST /letter_request.php HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
    // `closes` is true where the server must answer with "Connection: close" and then close the
    // socket; false means it must keep the connection alive.
    struct Case {
        const char* name;
        std::string request;
        int status;
        std::string body;
        bool closes;
    };
    // Per the case names, 99 added lines make 100 header lines, so get() supplies one line of its
    // own. The exact 1 MiB chunked body is not refused for size: it reaches JSON parsing and fails
    // there with 400 on a kept connection. The Content-Length of 1048577, one byte over 1 MiB, is
    // refused from the head alone, with no body sent.
    const std::vector<Case> cases = {
        {"garbage request line", "HELLO THERE\r\n\r\n", 400,
         R"({"error":"The request is not valid HTTP/1.1."})", true},
        {"100 header lines", get("/healthz", headerLines(99)), 200, R"({"status":"ok"})", false},
        {"101 header lines", get("/healthz", headerLines(100)), 431,
         R"({"error":"The request has more than 100 header lines."})", true},
        {"head over 16 KB", get("/healthz", "X-Big: " + std::string(17000, 'a') + "\r\n"), 431,
         R"({"error":"The request head is larger than 16384 bytes."})", true},
        {"Content-Encoding", post("/letter_request.php", "gzipped", "Content-Encoding: gzip\r\n"),
         415, R"({"error":"Request bodies are accepted without Content-Encoding only."})", true},
        {"chunked and Content-Length",
         "POST /letter_request.php HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
         "Content-Length: 5\r\n\r\n" +
             chunked(5, 5),
         400, R"({"error":"The request's Content-Length and Transfer-Encoding conflict."})", true},
        {"gzip transfer coding",
         "POST /letter_request.php HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, "
         "chunked\r\n\r\n" +
             chunked(5, 5),
         501, R"({"error":"Only the chunked transfer coding is accepted."})", true},
        {"Content-Length over 1 MiB",
         "POST /letter_request.php HTTP/1.1\r\nHost: h\r\nContent-Length: 1048577\r\n\r\n", 413,
         R"({"error":"The request body is larger than 1 MiB."})", true},
        {"chunked past 1 MiB", chunkedPost + chunked(1024 * 1024 + 1, 65536), 413,
         R"({"error":"The request body is larger than 1 MiB."})", true},
        {"chunked of exactly 1 MiB", chunkedPost + chunked(1024 * 1024, 65536), 400,
         R"({"error":"The request body is not valid JSON."})", false},
        {"chunked twice",
         "POST /letter_request.php HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
         "Transfer-Encoding: chunked\r\n\r\n" +
             chunked(5, 5),
         400, R"({"error":"The request applies the chunked transfer coding more than once."})",
         true},
        {"Content-Length before chunked",
         "POST /letter_request.php HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n"
         "Transfer-Encoding: chunked\r\n\r\n" +
             chunked(5, 5),
         400, R"({"error":"The request's Content-Length and Transfer-Encoding conflict."})", true},
        {"Content-Length not a number",
         "POST /letter_request.php HTTP/1.1\r\nHost: h\r\nContent-Length: 5x\r\n\r\nhello", 400,
         R"({"error":"The request's Content-Length is not a number of bytes."})", true},
        {"two Content-Lengths",
         "POST /letter_request.php HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n"
         "Content-Length: 6\r\n\r\nhello!",
         400, R"({"error":"The request has Content-Length values that differ."})", true},
        {"HTTP/1.1 without Host", "GET /healthz HTTP/1.1\r\n\r\n", 400,
         R"({"error":"The request has no Host header."})", true},
        {"two Hosts", "GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400,
         R"({"error":"The request has more than one Host header."})", true},
        {"HTTP/1.0 without Host", "GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200,
         R"({"status":"ok"})", false},
    };
    // A new connection per case, because every case with `closes` set ends its connection.
    for (const auto& c : cases) {
        RawConnection connection(service.port());
        ASSERT_TRUE(connection.connected()) << c.name;
        connection.send(c.request);
        auto reply = connection.readReply();
        ASSERT_TRUE(reply.has_value()) << c.name;
        EXPECT_EQ(reply->status, c.status) << c.name;
        EXPECT_EQ(reply->body, c.body) << c.name;
        // Header names are looked up in lowercase, and every reply, error or not, must be JSON.
        EXPECT_EQ(reply->headers["content-type"], "application/json") << c.name;
        EXPECT_EQ(reply->headers["connection"], c.closes ? "close" : "keep-alive") << c.name;
        // Only closing cases are probed for the close; kept-alive ones are not waited on.
        if (c.closes) {
            EXPECT_TRUE(connection.closedByPeer()) << c.name;
        }
    }
}

// Four requests are written in one send, so the server must parse them back to back from one
// buffer and answer in order.
TEST(HttpServer, ServesItsRoutesOverOneKeepAliveConnection) {
    Service service;
    ASSERT_TRUE(service.ok()) << service.error();
    RawConnection connection(service.port());
    // Pipelined: all four go out before the first reply is read.
    connection.send(get("/healthz") + get("/letter_request.php") + get("/nowhere?x=1") +
                    post("/letter_request.php", letterBody()));
    struct Expected {
        int status;
        std::string body;
        std::string allow;
    };
    // Of these expected replies only the 405 must carry an Allow value ("POST"); an empty string
    // stands for no Allow value on the others.
    const std::vector<Expected> expected = {
        {200, R"({"status":"ok"})", ""},
        {405, R"({"error":"Use POST for /letter_request.php."})", "POST"},
        {404, R"({"error":"Not found."})", ""},
    };
    for (const auto& e : expected) {
        auto reply = connection.readReply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->status, e.status);
        EXPECT_EQ(reply->body, e.body);
        EXPECT_EQ(reply->headers["allow"], e.allow);
    }
    // The letter's text is not fixed, so only its JSON shape and the "Dear " opening are checked.
    auto letter = connection.readReply();
    ASSERT_TRUE(letter.has_value());
    EXPECT_EQ(letter->status, 200);
    auto json = nlohmann::json::parse(letter->body);
    EXPECT_TRUE(json["response"].get<std::string>().starts_with("Dear ")) << letter->body;
    // After four replies, including a 404 and a 405, the connection must still be open, checked
    // with an argument of 0.
    EXPECT_FALSE(connection.closedByPeer(0));
}

// All three deadlines are 300 ms, and each stalled connection breaks one of them: a head cut off
// mid-header, a body 4 bytes into a declared 100, and a connection that sends nothing after its
// first reply.
TEST(HttpServer, ClosesConnectionsThatMissTheirDeadlinesWhileOthersAreServed) {
    letter_service::ServerOptions options;
    options.headDeadline = std::chrono::milliseconds(300);
    options.bodyDeadline = std::chrono::milliseconds(300);
    options.idleTimeout = std::chrono::milliseconds(300);
    Service service({}, options);
    ASSERT_TRUE(service.ok()) << service.error();

    RawConnection slowHead(service.port());
    slowHead.send("GET /healthz HTTP/1.1\r\nHost:");
    RawConnection slowBody(service.port());
    slowBody.send(
        "POST /letter_request.php HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\n{\"in");
    RawConnection idle(service.port());
    idle.send(get("/healthz"));
    ASSERT_TRUE(idle.readReply().has_value());

    // Opened after the stalled ones and served while they hang, so a stalled connection must not
    // block others.
    RawConnection wellBehaved(service.port());
    wellBehaved.send(get("/healthz"));
    auto reply = wellBehaved.readReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 200);

    // A connection past its deadline is closed: the stream cannot be read on.
    EXPECT_TRUE(slowBody.closedByPeer());
    EXPECT_TRUE(slowHead.closedByPeer());
    EXPECT_TRUE(idle.closedByPeer());
}

// With a bound of two, the third connection is closed without a reply, while the first two still
// get full service.
TEST(HttpServer, ClosesNewConnectionsBeyondTheLimitAtOnce) {
    letter_service::ServerOptions options;
    options.maxConnections = 2;
    Service service({}, options);
    ASSERT_TRUE(service.ok()) << service.error();
    RawConnection first(service.port());
    RawConnection second(service.port());
    RawConnection third(service.port());
    EXPECT_TRUE(third.closedByPeer());
    first.send(get("/healthz"));
    auto reply = first.readReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 200);
    first.send(get("/metrics"));
    // The newline on each side pins the whole metrics line, so a count of 10 or a longer metric
    // name would not match.
    EXPECT_THAT(first.readReply().value().body,
                testing::HasSubstr("\nletter_service_connections_refused_total 1\n"));
}

// Requests racing the stop signal, on new connections and on idle
// keep-alive ones: every request whose bytes were sent before the drain
// began is answered, each reply says `Connection: close`, and a keep-alive
// connection that sends nothing is closed after the grace.
TEST(HttpServer, DrainAnswersEveryRequestSentBeforeItBegan) {
    // 4 senders with 40 pre-opened keep-alive connections each: 160 idle connections plus up to
    // 160 new ones race the drain.
    constexpr int kSenders = 4;
    constexpr int kKeptAlivePerSender = 40;
    Service service;
    ASSERT_TRUE(service.ok()) << service.error();
    const int port = service.port();

    struct Sent {
        std::unique_ptr<RawConnection> connection;
        bool beforeDrain = false;
    };
    // Every pooled connection has already had one request answered, so it is an idle keep-alive
    // connection when its second request goes out.
    std::vector<std::vector<std::unique_ptr<RawConnection>>> idle(kSenders);
    for (auto& pool : idle) {
        for (int i = 0; i < kKeptAlivePerSender; ++i) {
            auto connection = std::make_unique<RawConnection>(port);
            connection->send(get("/healthz"));
            ASSERT_EQ(connection->readReply().value().status, 200);
            pool.push_back(std::move(connection));
        }
    }
    // Kept alive and then never used again; the drain must close it after its grace even though no
    // request arrives on it.
    RawConnection silent(port);
    silent.send(get("/healthz"));
    ASSERT_EQ(silent.readReply().value().headers["connection"], "keep-alive");

    // `draining` is set by the main thread just before drainAndStop(); `delivered` counts requests
    // whose send finished with the flag still clear.
    std::atomic<bool> draining{false};
    std::atomic<int> started{0};
    std::atomic<int> delivered{0};
    std::vector<std::vector<Sent>> sent(kSenders);
    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t) {
        senders.emplace_back([&, t] {
            ++started;
            const auto body = post("/letter_request.php", letterBody());
            // Alternately a kept-alive connection and a new one, until the
            // pool is used up well after the drain began.
            for (int i = 0; i < 2 * kKeptAlivePerSender; ++i) {
                std::unique_ptr<RawConnection> connection;
                // Even `i` takes pool entry `i / 2`, so 80 iterations use each of the 40 pooled
                // connections exactly once.
                if (i % 2 == 0) {
                    connection = std::move(idle[t][static_cast<std::size_t>(i / 2)]);
                } else {
                    connection = std::make_unique<RawConnection>(port);
                    if (!connection->connected()) {
                        continue;  // refused: the listener had closed
                    }
                }
                // The flag is read both before and after the send, so a send that overlaps the
                // flag being set is not counted as before the drain.
                bool before = !draining.load();
                bool wasSent = connection->send(body);
                before = before && wasSent && !draining.load();
                // The main thread waits for all threads to start and for at least kSenders such
                // requests in total before it sets the flag.
                delivered += before ? 1 : 0;
                sent[static_cast<std::size_t>(t)].push_back({std::move(connection), before});
                // The 300 µs pause spreads each sender's 80 sends over time, so the drain lands
                // while requests are still being sent.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    }
    // The signal comes once every sender has a request out, however slow
    // the build (a sanitizer's is), and while they go on sending.
    while (started.load() < kSenders || delivered.load() < kSenders) {
        std::this_thread::yield();
    }
    // Setting the flag before the call means any request marked `beforeDrain` finished sending
    // before drainAndStop() began.
    draining = true;
    service.server().drainAndStop();
    for (auto& sender : senders) {
        sender.join();
    }

    // Every reply is read, even those after the drain, but only those marked before it are
    // checked: each must be a 200 and its connection must then close.
    int answeredBefore = 0;
    int before = 0;
    for (auto& list : sent) {
        for (auto& s : list) {
            auto reply = s.connection->readReply(5);
            if (!s.beforeDrain) {
                continue;  // answered or refused: either is fair
            }
            ++before;
            ASSERT_TRUE(reply.has_value()) << "a request sent before the drain got no reply";
            EXPECT_EQ(reply->status, 200);
            answeredBefore += reply->status == 200;
            EXPECT_TRUE(s.connection->closedByPeer(5));
        }
    }
    // Guards against a pass with nothing checked, if no request had been counted as before the
    // drain.
    EXPECT_GT(before, 0);
    EXPECT_EQ(answeredBefore, before);
    EXPECT_TRUE(silent.closedByPeer(5));
}

// With a limit of 1 and loopback as the trusted proxy, the last X-Forwarded-For entry is the
// client the limit counts.
TEST(HttpServer, LimitsLettersPerClientAddressBehindATrustedProxy) {
    letter_service::ServiceConfig config;
    config.rateLimit = 1;
    letter_service::ServerOptions options;
    options.trustedProxies = {"127.0.0.1"};
    Service service(config, options);
    ASSERT_TRUE(service.ok()) << service.error();
    RawConnection connection(service.port());
    auto send = [&](const std::string& client) {
        connection.send(
            post("/letter_request.php", letterBody(), "X-Forwarded-For: " + client + "\r\n"));
        return connection.readReply().value();
    };
    // The second request's list ends in the same address, so it is refused even though its first
    // entry is new.
    EXPECT_EQ(send("203.0.113.7").status, 200);
    auto refused = send("198.51.100.1, 203.0.113.7");
    EXPECT_EQ(refused.status, 429);
    const auto& wait = refused.headers["retry-after"];
    ASSERT_FALSE(wait.empty());
    // With a limit of 1 the wait is at most 60 seconds, and the body repeats the Retry-After
    // value.
    EXPECT_LE(std::stoi(wait), 60);
    EXPECT_EQ(refused.body,
              R"({"error":"Too many letter requests from this address; try again in )" + wait +
                  R"( seconds."})");
    // A different last address has its own allowance and is served.
    EXPECT_EQ(send("203.0.113.8").status, 200);
    // A second X-Forwarded-For line continues the list: its last entry is the
    // client, whatever the first line says.
    EXPECT_EQ(send("203.0.113.9\r\nX-Forwarded-For: 203.0.113.7").status, 429);
    // Health and metrics are not letters.
    connection.send(get("/healthz", "X-Forwarded-For: 203.0.113.7\r\n"));
    EXPECT_EQ(connection.readReply().value().status, 200);
}

// Trusted peers hand over their X-Forwarded-For; the cases show the list read from its end,
// trusted proxies skipped, spaces trimmed, and the peer kept when the header is absent, unparsable
// or lists only proxies.
TEST(ClientAddress, TakesForwardedForOnlyFromTrustedProxies) {
    const std::vector<std::string> trusted = {"10.0.0.1", "10.0.0.2"};
    struct Case {
        const char* name;
        std::string peer, forwardedFor, client;
    };
    const std::vector<Case> cases = {
        {"direct client", "192.0.2.5", "", "192.0.2.5"},
        {"untrusted peer's header ignored", "192.0.2.5", "203.0.113.9", "192.0.2.5"},
        {"trusted proxy", "10.0.0.1", "203.0.113.9", "203.0.113.9"},
        {"client-supplied entries before the proxy's", "10.0.0.1", "1.2.3.4, 203.0.113.9",
         "203.0.113.9"},
        {"chain of trusted proxies", "10.0.0.1", "203.0.113.9, 10.0.0.2", "203.0.113.9"},
        {"IPv6 client", "10.0.0.1", " 2001:db8::1 ", "2001:db8::1"},
        {"garbage", "10.0.0.1", "not-an-address", "10.0.0.1"},
        {"only proxies", "10.0.0.1", "10.0.0.2", "10.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(letter_service::clientAddress(c.peer, c.forwardedFor, trusted), c.client)
            << c.name;
    }
}

// Time is passed in explicitly, starting an hour past the clock's epoch, so no real time passes in
// the test.
TEST(RateLimiter, AllowsABurstThenOneLetterPerShareOfTheMinute) {
    using namespace std::chrono_literals;
    letter_service::RateLimiter limiter(10);
    const auto t0 = letter_service::RateLimiter::Clock::time_point{} + 1h;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(limiter.take("a", t0), std::nullopt) << i;
    }
    // With 10 per minute a token returns every 6 seconds, so the 11th request at t0 must wait 6.
    EXPECT_EQ(limiter.take("a", t0), 6);
    // Each key has its own allowance; "b" is unaffected by "a" running dry.
    EXPECT_EQ(limiter.take("b", t0), std::nullopt);
    // At t0 + 5s one second of the 6 is left.
    EXPECT_EQ(limiter.take("a", t0 + 5s), 1);
    // At t0 + 6s one token has returned; taking it empties the bucket again, so the next request
    // waits the full 6.
    EXPECT_EQ(limiter.take("a", t0 + 6s), std::nullopt);
    EXPECT_EQ(limiter.take("a", t0 + 6s), 6);
    // Clients quiet for a minute are forgotten.
    EXPECT_EQ(limiter.take("c", t0 + 2min), std::nullopt);
    // "a" was last seen at t0 + 6s and "b" at t0, both over a minute before t0 + 2min, so only "c"
    // is still tracked.
    EXPECT_EQ(limiter.trackedClients(), 1U);
}

TEST(HttpServer, ReportsHealthMetricsAndOneLogLinePerRequestWithoutSecrets) {
    Service service;
    ASSERT_TRUE(service.ok()) << service.error();
    // The CV carries a marker string so the log can be searched for any trace of the request body.
    auto body = letterBody(
        "CV: Zofia Marek, unique-cv-marker, certified welder with nine years in shipyards\n"
        "Job Description: Welder at Steelworks, building frames for bridges and "
        "cranes\nComments: ");
    {
        // The scope closes this connection before the log is read.
        RawConnection connection(service.port());
        connection.send(post("/letter_request.php", body) + get("/healthz"));
        auto letter = connection.readReply().value();
        ASSERT_EQ(letter.status, 200);
        ASSERT_EQ(connection.readReply().value().status, 200);
        connection.send(get("/metrics"));
        auto metrics = connection.readReply().value();
        EXPECT_EQ(metrics.headers["content-type"], "text/plain; version=0.0.4; charset=utf-8");
        EXPECT_THAT(metrics.body, testing::HasSubstr(
                                      "letter_service_requests_total{route=\"/letter_request.php\","
                                      "status=\"200\"} 1\n"));
        EXPECT_THAT(metrics.body,
                    testing::HasSubstr("letter_service_requests_total{route=\"/healthz\",status="
                                       "\"200\"} 1\n"));
        // Two completed requests have been timed; the metrics request being answered is not yet
        // counted.
        EXPECT_THAT(metrics.body,
                    testing::HasSubstr("letter_service_request_duration_seconds_count 2\n"));
        EXPECT_THAT(metrics.body, testing::HasSubstr("letter_service_letters_in_progress 0\n"));
        EXPECT_THAT(metrics.body, testing::HasSubstr("letter_service_relay_errors_total 0\n"));
        // The one open connection is the one asking for metrics.
        EXPECT_THAT(metrics.body, testing::HasSubstr("letter_service_open_connections 1\n"));
    }
    auto lines = service.logLines();
    ASSERT_GE(lines.size(), 2U);
    // Each line: a UTC timestamp with milliseconds, the client address, method, path, status, two
    // whole numbers and a duration in milliseconds.
    const std::regex shape(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 (POST|GET) /[a-z_.]+ 200 \d+ \d+ms)");
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        EXPECT_EQ(line.find("unique-cv-marker"), std::string::npos) << line;
        // Neither the marker, the key nor the first 16 characters of the App Check token may
        // appear in any line.
        EXPECT_EQ(line.find(service_testing::kKey), std::string::npos) << line;
        auto token = nlohmann::json::parse(body)["appCheckToken"].get<std::string>();
        EXPECT_EQ(line.find(token.substr(0, 16)), std::string::npos) << line;
    }
    // The POST was the first request, so its line comes first.
    EXPECT_THAT(lines[0], testing::HasSubstr(" POST /letter_request.php 200 "));
}

}  // namespace
