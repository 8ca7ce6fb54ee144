#pragma once

// The letter service's HTTP/1.1 server on Boost.Asio + Boost.Beast: a few I/O
// threads serve every connection, and a handler answers through a Responder
// whenever it is ready, so requests that wait (a model call) hold no thread.
//
// Limits, each answered with a JSON {"error": ...} where a reply is possible:
// TLS handshake and request head within `headDeadline` in total, the body
// within `bodyDeadline`, an idle keep-alive connection closed after
// `idleTimeout`; at most `maxHeaderLines` header lines and `maxHeadBytes` of
// head (431); bodies counted as they arrive, whatever the framing (413 past
// `maxBodyBytes`); Content-Encoding (415); a transfer coding other than
// chunked (501); conflicting or repeated framing, an HTTP/1.1 request
// without exactly one Host (400). Beyond `maxConnections` open connections a
// new one is closed at once (and counted). Each reply goes out in one write
// on a socket with TCP_NODELAY.
//
// Plain HTTP is for a TLS-terminating proxy on the same machine and for
// in-process tests: it listens on loopback addresses only.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "metrics.h"

namespace boost::asio {
class io_context;
}

namespace letter_service {

struct HttpRequest {
    std::string method;
    std::string target;  // as sent
    std::string path;    // target without its query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The client's address: the peer's, or the X-Forwarded-For one when the
    // peer is a trusted proxy.
    std::string client;

    // The first header of that name (case-insensitive), or empty.
    std::string header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// A JSON reply {"error": message}.
HttpResponse errorResponse(int status, const std::string& message);

// Called exactly once per request, from any thread.
using Responder = std::function<void(HttpResponse)>;
using Handler = std::function<void(HttpRequest, Responder)>;

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;
    // Both empty: plain HTTP (loopback only).
    std::string certFile;
    std::string keyFile;
    int threads = 0;  // 0: one per core
    std::size_t maxConnections = 10'000;
    std::chrono::milliseconds headDeadline{10'000};
    std::chrono::milliseconds bodyDeadline{30'000};
    std::chrono::milliseconds idleTimeout{30'000};
    std::chrono::milliseconds drainTimeout{30'000};
    // While draining, how long a connection with no request yet is given to
    // deliver one that was already sent.
    std::chrono::milliseconds drainGrace{1'000};
    std::size_t maxHeaderLines = 100;
    std::size_t maxHeadBytes = 16 * 1024;
    std::size_t maxBodyBytes = 1024 * 1024;
    // A body from this size on makes a large request: once the last of a
    // burst of them is answered, freed memory is returned to the system.
    std::size_t largeBodyBytes = 64 * 1024;
    // Peers whose X-Forwarded-For names the client.
    std::vector<std::string> trustedProxies;
    // One line per request, without its body or token; nothing when empty.
    std::function<void(const std::string&)> log;
};

class HttpServer {
  public:
    // Binds and listens (backlog SOMAXCONN); serving starts with `start`.
    static std::expected<std::unique_ptr<HttpServer>, std::string> create(
        ServerOptions options, Handler handler, std::shared_ptr<Metrics> metrics);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const;
    // The I/O context of the server's threads, for handlers' own async work.
    boost::asio::io_context& ioContext();
    void start();
    bool draining() const;
    // Stops accepting (serving the connections the kernel had already
    // completed), gives connections without a request `drainGrace` to
    // deliver one already sent, answers every request that arrived (each
    // reply then says `Connection: close`), all within the drain time-out,
    // then stops the I/O threads. Returns once they have ended.
    void drainAndStop();

    struct Impl;

  private:
    explicit HttpServer(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

// Whether `text` is an IPv4 or IPv6 address.
bool isIpAddress(std::string_view text);

// The client address for a request from `peer`: the right-most
// X-Forwarded-For entry that is not itself a trusted proxy, when `peer` is
// one; else `peer`.
std::string clientAddress(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trustedProxies);

}  // namespace letter_service
