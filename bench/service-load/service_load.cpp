// Load and abuse for letter-service on loopback, over HTTPS (Boost.Beast
// clients, one thread per connection). Used by bench/service-load/measure.sh;
// prints one line of key=value figures per run.
//
//   service_load load  --port P --ca FILE --key FILE --concurrency C --seconds S
//                      [--new-connections] [--path /healthz]
//   service_load probe --port P --ca FILE --key FILE --idle N --slow M --samples K
//   service_load body  --port P --ca FILE --gzip-bytes N | --chunked-mib N
//   service_load count --port P --ca FILE --key FILE --requests N --concurrency C
//   service_load heavy --port P --ca FILE --key FILE --heavy N --samples K

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <letterpad/platform/host/attestation_token.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Where and what each client sends: `request` sends a POST carrying `body` when it is non-empty,
// otherwise a GET of `path`. `main` fills `body` only for the default path when a key file is
// given.
struct Target {
    int port = 0;
    std::string caFile;
    std::string path = "/letter_request.php";
    std::string body;  // empty: GET
};

// One blocking TLS client connection to 127.0.0.1. Construction connects and handshakes or throws.
// After that, `request`, `writeRaw` and `readStatus` share the stream and the read buffer, so
// several requests can follow one another on the same connection.
class Connection {
  public:
    Connection(asio::io_context& ioc, ssl::context& ctx, int port) : stream_(ioc, ctx) {
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                               static_cast<unsigned short>(port));
        // These are the throwing overloads, so a refused connection or a failed handshake leaves
        // the constructor by exception. Every caller wraps construction in try or lets it reach
        // `main`.
        beast::get_lowest_layer(stream_).connect(endpoint);
        // Turning off Nagle keeps small requests from waiting on delayed ACKs, which would
        // otherwise inflate loopback latencies.
        beast::get_lowest_layer(stream_).socket().set_option(tcp::no_delay(true));
        stream_.handshake(ssl::stream_base::client);
    }

    // Status of one request, 0 on failure.
    int request(const Target& target) {
        // The 11 is HTTP/1.1, so the connection stays open for the next request unless the server
        // closes it.
        http::request<http::string_body> req{
            target.body.empty() ? http::verb::get : http::verb::post, target.path, 11};
        req.set(http::field::host, "127.0.0.1");
        if (!target.body.empty()) {
            req.set(http::field::content_type, "application/json");
            req.body() = target.body;
        }
        // Sets Content-Length from the body, or leaves it out for a bodiless GET.
        req.prepare_payload();
        beast::error_code ec;
        http::write(stream_, req, ec);
        if (ec) {
            return 0;
        }
        http::response<http::string_body> res;
        // `buffer_` is a member, so bytes read past the end of one response remain for the next
        // read on this connection.
        http::read(stream_, buffer_, res, ec);
        if (ec) {
            return 0;
        }
        return res.result_int();
    }

    // Writes the bytes as given, with no HTTP framing. Errors land in `ec` rather than throwing,
    // which lets callers keep going or stop on their own terms.
    void writeRaw(std::string_view bytes, beast::error_code& ec) {
        asio::write(stream_, asio::buffer(bytes.data(), bytes.size()), ec);
    }

    // Reads one response after raw writes. It reports the read error on stderr and returns 0 for
    // it.
    int readStatus() {
        beast::error_code ec;
        http::response<http::string_body> res;
        http::read(stream_, buffer_, res, ec);
        if (ec) {
            std::fprintf(stderr, "service_load: reading the reply: %s\n", ec.message().c_str());
        }
        return ec ? 0 : res.result_int();
    }

  private:
    beast::ssl_stream<beast::tcp_stream> stream_;
    beast::flat_buffer buffer_;
};

// Clients verify the server against the CA file given by --ca. The context is shared by every
// connection of a run, so the session cache below spans all of its threads.
std::unique_ptr<ssl::context> clientContext(const std::string& caFile) {
    auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
    ctx->load_verify_file(caFile);
    ctx->set_verify_mode(ssl::verify_peer);
    // Resumed sessions keep new-connection runs about the server, not RSA/EC math.
    SSL_CTX_set_session_cache_mode(ctx->native_handle(), SSL_SESS_CACHE_CLIENT);
    return ctx;
}

// Sorts `values` in place and picks the nearest rank. Five values at p=0.5 give 0.5*4+0.5=2.5,
// truncated to index 2, the median. A hundred values at p=0.99 give 98.51, so index 98. An empty
// vector yields 0.
double percentile(std::vector<double>& values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    // The min keeps p above 1 inside the vector.
    return values[std::min(index, values.size() - 1)];
}

// Builds the ordinary letter request: a short fixed prompt, a 750-token limit and an app-check
// token minted now and valid for an hour.
std::string letterBody(const std::string& keyFile) {
    auto key = platform::attestation::readKeyFile(keyFile).value();
    auto token = platform::attestation::mint(key, std::chrono::system_clock::now(),
                                             std::chrono::seconds(3600))
                     .value();
    return nlohmann::json{{"input",
                           "CV: Ines Lobo\nPastry chef, 8 years. Led a team of 6; cut waste by "
                           "20%.\nJob Description: Head baker at Crumb & Co. You will run the "
                           "early shift and train apprentices.\nComments: "},
                          {"max_tokens", 750},
                          {"appCheckToken", token}}
        .dump();
}

// A prompt of nearly 1 MiB, the most a body may carry: a long CV of varied
// achievement lines and an ordinary job description.
std::string heavyBody(const std::string& keyFile) {
    // The token is minted with the same one-hour lifetime as in `letterBody`.
    auto key = platform::attestation::readKeyFile(keyFile).value();
    auto token = platform::attestation::mint(key, std::chrono::system_clock::now(),
                                             std::chrono::seconds(3600))
                     .value();
    std::string cv = "CV: Ines Lobo\nPastry chef and bakery manager.\n";
    // Appends lines until the CV reaches 1,030,000 bytes. The moduli vary each line, so i=0 gives
    // a team of 3, waste cut by 5% and 1 apprentice, while i=17 gives 3, 22% and 9. The text is
    // therefore not one line repeated.
    for (int i = 0; cv.size() < 1'030'000; ++i) {
        cv += "Led a team of " + std::to_string(3 + i % 17) + " bakers at Bakery " +
              std::to_string(i) + "; cut waste by " + std::to_string(5 + i % 40) +
              "% and trained " + std::to_string(1 + i % 9) + " apprentices in sourdough.\n";
    }
    return nlohmann::json{{"input", cv + "Job Description: Head baker at Crumb & Co. You will "
                                         "run the early shift and train apprentices.\nComments: "},
                          {"max_tokens", 750},
                          {"appCheckToken", token}}
        .dump();
}

// `heavy` largest prompts at once, each on its own connection, while one
// client writes ordinary letters one after another; then the same client's
// letters alone, for the ratio.
int runHeavy(const Target& target, const std::string& keyFile, int heavy, int samples) {
    // One client context serves the ordinary client and all heavy threads.
    auto ctx = clientContext(target.caFile);
    Target big = target;
    big.body = heavyBody(keyFile);
    // Runs `count` requests one after another on a single connection and records the latency only
    // of those answered 200.
    auto ordinary = [&](std::vector<double>& latencies, int count) {
        asio::io_context ioc;
        Connection connection(ioc, *ctx, target.port);
        for (int i = 0; i < count; ++i) {
            auto t0 = Clock::now();
            if (connection.request(target) == 200) {
                latencies.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        }
    };
    std::vector<double> alone, beside, heavyMs;
    // This baseline runs before any heavy request exists.
    ordinary(alone, samples);
    std::mutex mutex;
    // `running` lets the main thread wait until every heavy thread has started. The three outcome
    // counters are atomics because all the threads bump them.
    std::atomic<int> ok{0}, busy{0}, failures{0}, running{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < heavy; ++i) {
        threads.emplace_back([&] {
            asio::io_context ioc;
            ++running;
            auto t0 = Clock::now();
            int status = 0;
            try {
                // The time measured from `t0` includes connecting and the TLS handshake as well as
                // the request itself.
                Connection connection(ioc, *ctx, target.port);
                status = connection.request(big);
            } catch (const std::exception&) {
            }
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            (status == 200 ? ok : status == 503 ? busy : failures)++;
            std::lock_guard lock(mutex);
            heavyMs.push_back(ms);
        });
    }
    // Waits until every heavy thread has entered its body, then sleeps 100 ms below so their
    // requests are likely in flight before the beside samples begin.
    while (running.load() < heavy) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // These samples run on the main thread while the heavy threads are still going, and the join
    // follows.
    ordinary(beside, samples);
    for (auto& t : threads) {
        t.join();
    }
    std::printf(
        "heavy=%d heavy_ok=%d heavy_busy=%d heavy_failures=%d heavy_p50_ms=%.0f "
        "heavy_max_ms=%.0f alone_p50_ms=%.3f beside_p50_ms=%.3f beside_max_ms=%.3f "
        "beside_ok=%zu\n",
        heavy, ok.load(), busy.load(), failures.load(), percentile(heavyMs, 0.5),
        heavyMs.empty() ? 0.0 : *std::max_element(heavyMs.begin(), heavyMs.end()),
        percentile(alone, 0.5), percentile(beside, 0.5),
        beside.empty() ? 0.0 : *std::max_element(beside.begin(), beside.end()), beside.size());
    return 0;
}

// Runs `concurrency` threads, each with its own io_context, sending requests back to back until
// `seconds` elapse. Latencies are merged under the mutex only once, when each thread finishes.
int runLoad(const Target& target, int concurrency, double seconds, bool newConnections) {
    auto ctx = clientContext(target.caFile);
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<long> failures{0};
    std::atomic<long> busy{0};  // 503: more letters at once than --max-letters
    // The deadline is fixed before any thread starts. A request that is in flight when it passes
    // still completes, so the run can overrun slightly.
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < concurrency; ++i) {
        threads.emplace_back([&] {
            asio::io_context ioc;
            std::vector<double> mine;
            std::unique_ptr<Connection> connection;
            while (Clock::now() < end) {
                auto t0 = Clock::now();
                int status = 0;
                try {
                    // With --new-connections every request pays for a new TCP connection and TLS
                    // handshake, shortened by session resumption. Otherwise a connection is reused
                    // until it fails.
                    if (!connection || newConnections) {
                        connection.reset();
                        connection = std::make_unique<Connection>(ioc, *ctx, target.port);
                    }
                    status = connection->request(target);
                } catch (const std::exception&) {
                    status = 0;
                }
                // A 503 is counted and the request is retried at once on the same connection. Its
                // latency is not recorded.
                if (status == 503) {
                    ++busy;
                    continue;
                }
                if (status != 200) {
                    ++failures;
                    // Any other non-200 drops the connection, so the next pass reconnects.
                    connection.reset();
                    continue;
                }
                mine.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    auto count = latencies.size();
    // rps counts only 200 replies, divided by wall time including thread start-up and join.
    std::printf("requests=%zu failures=%ld busy=%ld rps=%.0f p50_ms=%.3f p99_ms=%.3f\n", count,
                failures.load(), busy.load(), static_cast<double>(count) / elapsed,
                percentile(latencies, 0.50), percentile(latencies, 0.99));
    return 0;
}

// Sends exactly `requests` requests shared among the threads. Each `fetch_add` claims one slot, so
// the total is the same whatever the thread count.
int runCount(const Target& target, long requests, int concurrency) {
    auto ctx = clientContext(target.caFile);
    std::atomic<long> next{0}, failures{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < concurrency; ++i) {
        threads.emplace_back([&] {
            asio::io_context ioc;
            std::unique_ptr<Connection> connection;
            while (next.fetch_add(1) < requests) {
                try {
                    if (!connection) {
                        connection = std::make_unique<Connection>(ioc, *ctx, target.port);
                    }
                    if (connection->request(target) != 200) {
                        ++failures;
                        connection.reset();
                    }
                } catch (const std::exception&) {
                    ++failures;
                    connection.reset();
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The rate divides every attempted request, failed ones included, by elapsed time.
    std::printf("requests=%ld failures=%ld rps=%.0f\n", requests, failures.load(),
                static_cast<double>(requests) / elapsed);
    return 0;
}

// Idle connections (TCP + TLS, then nothing) and slow ones (one header byte
// a second), then a well-behaved client's letters on new connections.
int runProbe(const Target& target, int idle, int slow, int samples) {
    // All held connections and the later sample connections use one io_context, each driven by
    // blocking calls.
    auto ctx = clientContext(target.caFile);
    asio::io_context ioc;
    std::vector<std::unique_ptr<Connection>> held;
    // Indices below `idle` stay silent after the handshake, and indices from `idle` up are the
    // slow ones fed by the dripper.
    for (int i = 0; i < idle + slow; ++i) {
        held.push_back(std::make_unique<Connection>(ioc, *ctx, target.port));
    }
    std::atomic<bool> stop{false};
    std::thread dripper([&] {
        // The text has no terminating blank line, and `at` wraps around it. The header the slow
        // connections send therefore never ends.
        const std::string head = "POST /letter_request.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow:";
        std::size_t at = 0;
        while (!stop.load()) {
            for (int i = idle; i < idle + slow; ++i) {
                beast::error_code ec;
                // Write errors are ignored, so a connection the server has closed is simply
                // written to again on the next round.
                held[static_cast<std::size_t>(i)]->writeRaw(
                    std::string_view(head).substr(at % head.size(), 1), ec);
            }
            ++at;
            // Sleeps one second in 100 ms steps, so setting `stop` ends the thread within about
            // 100 ms.
            for (int t = 0; t < 10 && !stop.load(); ++t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });
    // This head start gives the slow connections their first bytes before the samples begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> latencies;
    int failures = 0;
    for (int i = 0; i < samples; ++i) {
        auto t0 = Clock::now();
        int status = 0;
        try {
            // Each sample opens a new connection, so its latency includes the handshake while the
            // held connections are still open.
            Connection connection(ioc, *ctx, target.port);
            status = connection.request(target);
        } catch (const std::exception&) {
        }
        if (status == 200) {
            latencies.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        } else {
            ++failures;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop = true;
    dripper.join();
    auto worst = latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end());
    std::printf("idle=%d slow=%d samples=%d failures=%d p50_ms=%.3f max_ms=%.3f\n", idle, slow,
                samples, failures, percentile(latencies, 0.5), worst);
    return 0;
}

// Sends one hostile request on a single connection and reports the status of the reply. A nonzero
// --gzip-bytes takes precedence, and with neither option set only the chunked header is sent.
int runBody(const Target& target, long gzipBytes, long chunkedMiB) {
    auto ctx = clientContext(target.caFile);
    asio::io_context ioc;
    Connection connection(ioc, *ctx, target.port);
    beast::error_code ec;
    std::mt19937 random(7);
    if (gzipBytes > 0) {
        // A gzip stream of zeros: what a bomb looks like on the wire.
        std::string body(static_cast<std::size_t>(gzipBytes), '\0');
        // The rest of the body stays zero bytes.
        body[0] = '\x1f';
        body[1] = '\x8b';
        std::string head =
            "POST /letter_request.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/json\r\nContent-Encoding: gzip\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n";
        // Content-Length announces the full size, so the server must decide from the headers or
        // the first bytes whether to read it.
        connection.writeRaw(head + body, ec);
    } else {
        std::string head =
            "POST /letter_request.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        connection.writeRaw(head, ec);
        std::string chunk = "100000\r\n" + std::string(0x100000, 'x') + "\r\n";
        // Send until the server, having refused at 1 MiB, closes the
        // connection. (Readability says nothing here: the session tickets
        // of TLS 1.3 arrive right after the handshake.)
        for (long i = 0; i < chunkedMiB && !ec; ++i) {
            // The loop stops at the first write error. That error is what the output reports as
            // write_stopped=yes.
            connection.writeRaw(chunk, ec);
        }
    }
    // The reply is read even after a failed write, because the server may have sent its refusal
    // before closing.
    int status = connection.readStatus();
    std::printf("status=%d write_stopped=%s\n", status, ec ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Load and abuse for letter-service on loopback", "service_load"};
    // Exactly one subcommand must be given, so if none of load, count, probe or heavy matched, the
    // dispatch below can fall through to `runBody`.
    app.require_subcommand(1);
    Target target;
    std::string keyFile;
    // These defaults apply whenever an option is left out. Probe uses 1000 idle connections, 64
    // slow ones and 20 samples, and heavy shares the same `samples` variable.
    int concurrency = 1, idle = 1000, slow = 64, samples = 20;
    double seconds = 5;
    bool newConnections = false;
    long gzipBytes = 0, chunkedMiB = 0, requests = 0;
    // Every subcommand requires --port and --ca, and all of them write into the same `target`.
    auto common = [&](CLI::App* sub) {
        sub->add_option("--port", target.port)->required();
        sub->add_option("--ca", target.caFile)->required();
    };
    auto* load = app.add_subcommand("load");
    common(load);
    load->add_option("--key", keyFile);
    load->add_option("--concurrency", concurrency);
    load->add_option("--seconds", seconds);
    load->add_flag("--new-connections", newConnections);
    load->add_option("--path", target.path);
    auto* count = app.add_subcommand("count");
    common(count);
    count->add_option("--key", keyFile)->required();
    count->add_option("--requests", requests)->required();
    count->add_option("--concurrency", concurrency);
    auto* probe = app.add_subcommand("probe");
    common(probe);
    probe->add_option("--key", keyFile)->required();
    probe->add_option("--idle", idle);
    probe->add_option("--slow", slow);
    probe->add_option("--samples", samples);
    auto* body = app.add_subcommand("body");
    common(body);
    body->add_option("--gzip-bytes", gzipBytes);
    body->add_option("--chunked-mib", chunkedMiB);
    int heavy = 32;
    auto* heavyCommand = app.add_subcommand("heavy");
    common(heavyCommand);
    heavyCommand->add_option("--key", keyFile)->required();
    heavyCommand->add_option("--heavy", heavy);
    heavyCommand->add_option("--samples", samples);
    // On a parse error or --help this returns from main with CLI11's exit code.
    CLI11_PARSE(app, argc, argv);

    // The letter body is built once here and shared by every request of the run. Load with another
    // --path, or load without --key, sends plain GETs instead.
    if (target.path == "/letter_request.php" && !keyFile.empty()) {
        target.body = letterBody(keyFile);
    }
    // Exceptions from key reading, token minting or a failed connect in the main thread end the
    // run with status 1.
    try {
        if (*load) {
            return runLoad(target, concurrency, seconds, newConnections);
        }
        if (*count) {
            return runCount(target, requests, concurrency);
        }
        if (*probe) {
            return runProbe(target, idle, slow, samples);
        }
        if (*heavyCommand) {
            return runHeavy(target, keyFile, heavy, samples);
        }
        return runBody(target, gzipBytes, chunkedMiB);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "service_load: %s\n", e.what());
        return 1;
    }
}
