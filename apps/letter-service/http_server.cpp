/*
 * Serves HTTP/1.1, or HTTPS when a certificate and key are given, on a pool of threads running one
 * io_context, and hands each request to a handler that answers later through a Responder. An
 * acceptor on its own strand passes each socket to serve, which enforces the connection cap and
 * starts a Session on that socket's strand. A Session moves through its phases: it reads and
 * checks the head, reads the body, dispatches, writes the reply, then keeps the connection alive
 * or closes it. Impl holds the shared state that sessions, the accept loop and drainAndStop use,
 * namely the session registry, the open count, the draining flag and the Gate. Shutdown runs in a
 * fixed order: stop accepting, ask sessions to drain, wait up to drainTimeout, close the gate,
 * then stop and join the threads.
 */
#include "http_server.h"

#include <netinet/in.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include <fmt/format.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace letter_service {

// Matches case-insensitively and returns the first matching header. A missing header and an empty
// value both give an empty string.
std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (beast::iequals(key, name)) {
            return value;
        }
    }
    return {};
}

// The body is {"error": message}; the replace handler keeps invalid UTF-8 in the message from
// throwing.
HttpResponse errorResponse(int status, const std::string& message) {
    return {status,
            "application/json",
            {},
            nlohmann::json{{"error", message}}.dump(-1, ' ', false,
                                                    nlohmann::json::error_handler_t::replace)};
}

namespace {

// An IPv4 client reached over a dual-stack socket arrives as a v4-mapped IPv6 address. Reducing it
// to dotted IPv4 lets it compare equal to a trusted proxy written in IPv4.
std::string normalizedAddress(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

// Trims spaces and tabs, as found around X-Forwarded-For entries. Both configured proxies and
// forwarded entries pass through here, so they are compared in the same text form.
std::optional<std::string> parsedAddress(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    boost::system::error_code ec;
    auto address = asio::ip::make_address(std::string(text), ec);
    if (ec) {
        return std::nullopt;
    }
    return normalizedAddress(address);
}

// The Date header, formatted once a second per thread.
std::string_view httpDate() {
    // The view returned points into this thread's buffer and changes on the next call from the
    // same thread, so callers must use it at once, as serialize does.
    thread_local std::time_t cachedSecond = 0;
    thread_local std::array<char, 40> text{};
    std::time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        cachedSecond = now;
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
    }
    return text.data();
}

std::string logTime() {
    auto now = std::chrono::system_clock::now();
    auto seconds = std::chrono::system_clock::to_time_t(now);
    // Only the milliseconds within the current second are kept, printed with three digits, for
    // example ".007Z".
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc);
    return fmt::format("{}.{:03}Z", text.data(), millis.count());
}

// A path fit for a log line: no control characters, bounded length.
std::string loggable(std::string_view text) {
    // Truncates to 200 bytes before escaping, so the result is at most 600 characters. A space
    // becomes "%20", and '%' is escaped too, so an escape in the output is never ambiguous.
    std::string out;
    for (unsigned char c : text.substr(0, 200)) {
        if (c <= 0x20 || c >= 0x7f || c == '%' || c == '"') {
            out += fmt::format("%{:02X}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? "-" : out;
}

std::string serialize(const HttpResponse& response, bool keepAlive, bool headOnly) {
    std::string out;
    out.reserve(response.body.size() + 256);
    auto reason = http::obsolete_reason(static_cast<http::status>(response.status));
    out += fmt::format("HTTP/1.1 {} {}\r\nDate: {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n",
                       response.status, std::string_view(reason.data(), reason.size()), httpDate(),
                       response.contentType, response.body.size());
    for (const auto& [name, value] : response.headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!headOnly) {
        out += response.body;
    }
    return out;
}

// Lets the registry and drainAndStop reach plain and TLS sessions through one type.
class SessionBase {
  public:
    virtual ~SessionBase() = default;
    // The server is draining: a connection waiting for a request gets a short
    // grace for one already on its way, then closes; one with a request in
    // progress answers it and closes.
    virtual void requestDrain() = 0;
    // After the I/O threads have ended: let go of a request nobody answered.
    virtual void abandon() = 0;
};

// Replies reach a session only while the server lives.
struct Gate {
    std::mutex mutex;
    bool open = true;
};

}  // namespace

struct HttpServer::Impl {
    // Declared before the I/O context so that sessions, destroyed with it,
    // still find them.
    ServerOptions options;
    Handler handler;
    std::shared_ptr<Metrics> metrics;
    // Shared with every Responder, which can be called from a handler's thread after the server is
    // gone.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::atomic<bool> draining{false};
    // Counts sessions from serve until the Session destructor, including the short time before a
    // session registers itself.
    std::atomic<std::size_t> open{0};
    std::mutex sessionsMutex;
    std::condition_variable allClosed;
    // Keyed by raw pointer so the destructor can unregister after its weak_ptr can no longer lock.
    std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
    std::vector<std::string> trusted;
    std::mutex logMutex;

    asio::io_context ioc;
    std::optional<asio::ssl::context> ssl;
    // The acceptor, its pause timer and what is posted to them run here, one
    // at a time.
    std::optional<asio::strand<asio::io_context::executor_type>> acceptStrand;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> acceptPause;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    int port = 0;

    void accept();
    void stopAccepting();
    void serve(tcp::socket socket);
    void add(SessionBase* session, std::weak_ptr<SessionBase> weak) {
        std::lock_guard lock(sessionsMutex);
        sessions.emplace(session, std::move(weak));
    }
    // Called from the Session destructor. Notifying here wakes drainAndStop as soon as the
    // registry empties.
    void remove(SessionBase* session) {
        {
            std::lock_guard lock(sessionsMutex);
            sessions.erase(session);
        }
        open.fetch_sub(1);
        metrics->connectionClosed();
        allClosed.notify_all();
    }
    // Large requests in progress; when the last of a burst is answered, the
    // memory their bodies, parses and letters took goes back to the system
    // (the allocator would otherwise keep it for the life of the process).
    std::atomic<int> largeRequests{0};
    void largeRequestDone() {
        // fetch_sub returns the count before the decrement, so 1 means this was the last large
        // request in progress.
        if (largeRequests.fetch_sub(1) == 1) {
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        }
    }

    void writeLog(const std::string& line) {
        if (options.log) {
            std::lock_guard lock(logMutex);
            options.log(line);
        }
    }
    // Closes the gate before stopping the context, so no Responder posts into a context that is
    // being stopped. After the threads are joined, sessions still waiting for a handler drop their
    // self-reference; live holds each until this function returns.
    void stopThreads() {
        {
            std::lock_guard lock(gate->mutex);
            gate->open = false;
        }
        work.reset();
        ioc.stop();
        for (auto& thread : threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        threads.clear();
        std::vector<std::shared_ptr<SessionBase>> live;
        {
            std::lock_guard lock(sessionsMutex);
            for (auto& [raw, weak] : sessions) {
                if (auto session = weak.lock()) {
                    live.push_back(std::move(session));
                }
            }
        }
        for (auto& session : live) {
            session->abandon();
        }
    }
};

namespace {

// One connection, with all of its handlers on the socket's strand. A pending read or write handler
// keeps the session alive. While the handler is working, self_ does that instead. The phase
// records which of these holds, and drain and grace decisions read it.
template <bool kTls>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<kTls>> {
    using Stream =
        std::conditional_t<kTls, asio::ssl::stream<beast::tcp_stream>, beast::tcp_stream>;
    enum class Phase { Handshake, Head, Idle, Body, Handling, Writing, Closing };

  public:
    Session(HttpServer::Impl& server, tcp::socket socket)
        : server_(server),
          stream_(makeStream(server, std::move(socket))),
          grace_(stream_.get_executor()) {}

    // Gives back the large-request count if the reply was never written, and unregisters, which
    // lowers the open count.
    ~Session() override {
        if (large_) {
            server_.largeRequestDone();
        }
        server_.remove(this);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // add needs weak_from_this, so start must run after make_shared. The peer address is read once
    // here; "-" marks a socket whose remote end was already unknown.
    void start() {
        server_.add(this, this->weak_from_this());
        server_.metrics->connectionOpened();
        boost::system::error_code ec;
        auto endpoint = lowest().socket().remote_endpoint(ec);
        peer_ = ec ? std::string("-") : normalizedAddress(endpoint.address());
        asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
            // One deadline for the handshake and the first head together.
            self->lowest().expires_after(self->server_.options.headDeadline);
            if constexpr (kTls) {
                self->phase_ = Phase::Handshake;
                self->stream_.async_handshake(asio::ssl::stream_base::server,
                                              [self](const boost::system::error_code& error) {
                                                  // A failed handshake closes without a reply, since
                                                  // no HTTP can be written on that stream.
                                                  if (error) {
                                                      self->closeNow();
                                                      return;
                                                  }
                                                  self->readHead();
                                              });
            } else {
                self->readHead();
            }
        });
    }

    void requestDrain() override {
        // Called from the thread running drainAndStop, so the check is posted onto the session's
        // strand.
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            if (self->waitingForRequest()) {
                self->armGrace();
            }
        });
    }

    // Runs after the I/O threads have ended, so no handler can be touching self_.
    void abandon() override { self_.reset(); }

  private:
    static Stream makeStream(HttpServer::Impl& server, tcp::socket socket) {
        if constexpr (kTls) {
            return Stream(std::move(socket), *server.ssl);
        } else {
            return Stream(std::move(socket));
        }
    }

    beast::tcp_stream& lowest() {
        if constexpr (kTls) {
            return stream_.next_layer();
        } else {
            return stream_;
        }
    }

    // A fresh parser for every request, with the head and body limits set before any byte is
    // parsed.
    void readHead() {
        phase_ = Phase::Head;
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.options.maxHeadBytes));
        parser_->body_limit(server_.options.maxBodyBytes);
        method_.clear();
        path_.clear();
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                self->onHead(ec);
            });
        // A session that starts waiting for a head after the drain began would otherwise wait for
        // its full deadline.
        if (server_.draining.load() && waitingForRequest()) {
            armGrace();
        }
    }

    // No byte of a request has arrived: the connection is idle between
    // requests, or new and silent.
    bool waitingForRequest() {
        // Only a session with no bytes buffered and none in the kernel is silent. A partly read
        // head counts as a request in progress.
        if (phase_ != Phase::Idle && phase_ != Phase::Head) {
            return false;
        }
        boost::system::error_code ec;
        return buffer_.size() == 0 && lowest().socket().available(ec) == 0;
    }

    // While draining, a request already sent when the signal came may still
    // be on its way: wait a moment for it, then close. Cancelling the read
    // (rather than closing) lets a read that has just completed deliver its
    // bytes.
    void armGrace() {
        grace_.expires_after(server_.options.drainGrace);
        // If bytes arrived during the grace, the phase or the buffer has changed and the read goes
        // on. Otherwise the cancelled read fails and onHead closes the connection.
        grace_.async_wait([self = this->shared_from_this()](const boost::system::error_code& ec) {
            if (!ec && self->waitingForRequest()) {
                self->lowest().cancel();
            }
        });
    }

    // Bytes of another request are here already (pipelined, or sent as the
    // drain began): they are answered before the connection closes.
    bool moreInput() {
        boost::system::error_code ec;
        return buffer_.size() > 0 || lowest().socket().available(ec) > 0;
    }

    // Keep-alive: wait for the next request's first bytes, then give its head
    // the usual deadline.
    void awaitNextRequest() {
        // Pipelined bytes are already buffered, so the head can be parsed at once without an idle
        // wait.
        if (buffer_.size() > 0) {
            lowest().expires_after(server_.options.headDeadline);
            readHead();
            return;
        }
        phase_ = Phase::Idle;
        // Thousands of idle connections should not each keep a body's buffer.
        buffer_.shrink_to_fit();
        lowest().expires_after(server_.options.idleTimeout);
        // Reads a first chunk only, so an idle connection waits under idleTimeout and moves to
        // headDeadline once the client starts sending.
        stream_.async_read_some(
            buffer_.prepare(4096),
            [self = this->shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                if (ec) {
                    self->closeNow();
                    return;
                }
                self->buffer_.commit(n);
                self->lowest().expires_after(self->server_.options.headDeadline);
                self->readHead();
            });
        // Draining began while the reply was on its way, and the reply said
        // keep-alive: the client may be sending its next request.
        if (server_.draining.load()) {
            armGrace();
        }
    }

    // What is wrong with a request's framing. The parser stops at the field
    // that breaks it, so the fields before it say which fault it is.
    std::string framingFault(const boost::system::error_code& ec) const {
        // For example, a bad_transfer_encoding error with Transfer-Encoding already parsed means
        // chunked was applied twice. The same error with Content-Length already parsed means the
        // two headers conflict.
        const auto& fields = parser_->get();
        const bool chunked = fields.find(http::field::transfer_encoding) != fields.end();
        const bool length = fields.find(http::field::content_length) != fields.end();
        if (ec == http::error::multiple_content_length) {
            return "The request has Content-Length values that differ.";
        }
        if (ec == http::error::bad_transfer_encoding && chunked) {
            return "The request applies the chunked transfer coding more than once.";
        }
        if ((ec == http::error::bad_transfer_encoding && length) ||
            (ec == http::error::bad_content_length && chunked)) {
            return "The request's Content-Length and Transfer-Encoding conflict.";
        }
        return "The request's Content-Length is not a number of bytes.";
    }

    // Repeated X-Forwarded-For lines are one list, in their order.
    static std::string forwardedFor(const http::request_parser<http::string_body>::value_type& m) {
        std::string list;
        for (auto [it, end] = m.equal_range("X-Forwarded-For"); it != end; ++it) {
            if (!list.empty()) {
                list += ", ";
            }
            list.append(it->value().data(), it->value().size());
        }
        return list;
    }

    // end_of_stream and partial_message mean the client closed, so the connection closes without
    // an answer. Other Beast HTTP errors get a 400.
    static bool isHttpError(const boost::system::error_code& ec) {
        return ec.category() == http::make_error_code(http::error::bad_method).category() &&
               ec != http::error::end_of_stream && ec != http::error::partial_message;
    }

    void onHead(const boost::system::error_code& ec) {
        // The logged duration runs from here, so the time a keep-alive connection spends idle is
        // not counted.
        started_ = SteadyClock::now();
        if (ec) {
            if (ec == http::error::header_limit) {
                return refuse(431, fmt::format("The request head is larger than {} bytes.",
                                               server_.options.maxHeadBytes));
            }
            if (ec == http::error::body_limit) {
                return refuse(413, bodyLimitText());
            }
            if (ec == http::error::bad_content_length ||
                ec == http::error::multiple_content_length ||
                ec == http::error::bad_transfer_encoding) {
                return refuse(400, framingFault(ec));
            }
            if (isHttpError(ec)) {
                return refuse(400, "The request is not valid HTTP/1.1.");
            }
            closeNow();
            return;
        }
        auto& request = parser_->get();
        method_ = std::string(request.method_string());
        auto target = request.target();
        // path_ drops the query, so logs and metrics group by path. The full target still reaches
        // the handler.
        path_ = std::string(target.substr(0, target.find('?')));
        auto lines = static_cast<std::size_t>(std::distance(request.begin(), request.end()));
        if (lines > server_.options.maxHeaderLines) {
            return refuse(431, fmt::format("The request has more than {} header lines.",
                                           server_.options.maxHeaderLines));
        }
        // HTTP/1.1 names its host exactly once; HTTP/1.0 may leave it out.
        if (auto hosts = request.count(http::field::host);
            hosts > 1 || (hosts == 0 && request.version() >= 11)) {
            return refuse(400, hosts == 0 ? "The request has no Host header."
                                          : "The request has more than one Host header.");
        }
        if (request.find(http::field::content_encoding) != request.end()) {
            return refuse(415, "Request bodies are accepted without Content-Encoding only.");
        }
        // Only a value of exactly "chunked" passes, so a list such as "gzip, chunked" gets 501.
        if (auto coding = request.find(http::field::transfer_encoding);
            coding != request.end() && !beast::iequals(coding->value(), "chunked")) {
            return refuse(501, "Only the chunked transfer coding is accepted.");
        }
        client_ = clientAddress(peer_, forwardedFor(request), server_.trusted);
        // A request with no body is complete once its head is read.
        if (parser_->is_done()) {
            dispatch();
            return;
        }
        phase_ = Phase::Body;
        lowest().expires_after(server_.options.bodyDeadline);
        // The client waits for this interim reply before sending the body, so it must be written
        // before the body is read.
        if (beast::iequals(request[http::field::expect], "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                              [self = this->shared_from_this()](
                                  const boost::system::error_code& error, std::size_t) {
                                  if (error) {
                                      self->closeNow();
                                      return;
                                  }
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    std::string bodyLimitText() const {
        // Special wording for the 1 MiB value; any other limit is given in bytes.
        return server_.options.maxBodyBytes == 1024 * 1024
                   ? std::string("The request body is larger than 1 MiB.")
                   : fmt::format("The request body is larger than {} bytes.",
                                 server_.options.maxBodyBytes);
    }

    void readBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](const boost::system::error_code& ec,
                                                           std::size_t) { self->onBody(ec); });
    }

    void onBody(const boost::system::error_code& ec) {
        if (ec) {
            if (ec == http::error::body_limit) {
                return refuse(413, bodyLimitText());
            }
            if (isHttpError(ec)) {
                return refuse(400, "The request is not valid HTTP/1.1.");
            }
            closeNow();
            return;
        }
        dispatch();
    }

    void dispatch() {
        phase_ = Phase::Handling;
        // No deadline applies while the handler works, since the handler may itself wait on a slow
        // upstream.
        lowest().expires_never();
        auto message = parser_->release();
        // Read before the body is moved out and the parser is reset.
        keepAlive_ = message.keep_alive();
        HttpRequest request;
        request.method = method_;
        request.target = std::string(message.target());
        request.path = path_;
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
        }
        request.body = std::move(message.body());
        request.client = client_;
        parser_.reset();
        // Marks requests with large bodies so that largeRequestDone can hand memory back after the
        // last of a burst.
        if (request.body.size() >= server_.options.largeBodyBytes) {
            large_ = true;
            ++server_.largeRequests;
            buffer_.shrink_to_fit();  // the body's bytes are in `request` now
        }
        // No read or write is pending while the handler works: the session
        // keeps itself until the reply.
        self_ = this->shared_from_this();
        // May be called from any thread. The gate stops it once the server is stopping. The weak
        // reference drops the reply if the session is gone, and the post moves the write onto the
        // session's strand.
        Responder respond = [gate = server_.gate,
                             weak = this->weak_from_this()](HttpResponse response) {
            std::lock_guard lock(gate->mutex);
            if (!gate->open) {
                return;
            }
            if (auto self = weak.lock()) {
                auto executor = self->stream_.get_executor();
                asio::post(executor, [self, response = std::move(response)]() mutable {
                    self->reply(std::move(response), false);
                });
            }
        };
        try {
            server_.handler(std::move(request), std::move(respond));
        } catch (const std::exception&) {
            // If the handler throws after calling respond, the first answer wins and the later one
            // is ignored by reply.
            reply(errorResponse(500, "The server could not handle the request."), false);
        }
    }

    // A reply to a request that cannot be read on: the connection closes
    // after it.
    void refuse(int status, const std::string& message) {
        // A head refused before clientAddress ran is logged under the socket's peer address.
        if (client_.empty()) {
            client_ = peer_;
        }
        reply(errorResponse(status, message), true);
    }

    void reply(const HttpResponse& response, bool unreadInput) {
        if (phase_ == Phase::Writing || phase_ == Phase::Closing) {
            return;  // a second answer to one request
        }
        phase_ = Phase::Writing;
        // Dropping self_ is safe from here on, because the pending write's handler holds the
        // session.
        auto keep = std::move(self_);
        unreadInput_ = unreadInput;
        // While draining, a connection stays open only if more request bytes are already here. For
        // example, a keep-alive request answered during a drain with nothing else buffered gets
        // "Connection: close".
        keepAlive_ = keepAlive_ && !unreadInput && (!server_.draining.load() || moreInput());
        status_ = response.status;
        bytes_ = response.body.size();
        out_ = serialize(response, keepAlive_, method_ == "HEAD");
        // The body deadline also bounds the write, so a client that stops reading cannot hold the
        // session.
        lowest().expires_after(server_.options.bodyDeadline);
        asio::async_write(stream_, asio::buffer(out_),
                          [self = this->shared_from_this()](const boost::system::error_code& ec,
                                                            std::size_t) { self->onWritten(ec); });
    }

    void onWritten(const boost::system::error_code& ec) {
        auto seconds = std::chrono::duration<double>(SteadyClock::now() - started_).count();
        server_.metrics->requestDone(path_, status_, seconds);
        server_.writeLog(fmt::format("{} {} {} {} {} {} {}ms", logTime(), client_,
                                     method_.empty() ? std::string("-") : loggable(method_),
                                     loggable(path_), status_, bytes_,
                                     static_cast<long long>(seconds * 1000)));
        out_.clear();
        // Releases the serialized reply's memory before the connection sits idle.
        out_.shrink_to_fit();
        if (large_) {
            large_ = false;
            buffer_.shrink_to_fit();
            server_.largeRequestDone();
        }
        if (ec) {
            closeNow();
            return;
        }
        // The order matters: a write error closes at once, a refused request lingers so the client
        // can read the answer, and a reply without keep-alive is shut down.
        if (unreadInput_) {
            lingerAndClose();
            return;
        }
        if (!keepAlive_) {
            shutdown();
            return;
        }
        keepAlive_ = true;
        awaitNextRequest();
    }

    void shutdown() {
        phase_ = Phase::Closing;
        if constexpr (kTls) {
            // A TLS close_notify gets two seconds; the connection closes whether or not the peer
            // answers.
            lowest().expires_after(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](
                                       const boost::system::error_code&) { self->closeNow(); });
        } else {
            lingerAndClose();
        }
    }

    // Closing with unread input would reset the connection and could destroy
    // the reply before the client reads it: stop sending, read and drop what
    // still comes for a moment, then close.
    void lingerAndClose() {
        phase_ = Phase::Closing;
        boost::system::error_code ignored;
        // Half-closes the connection so the client sees the reply end, while its late bytes are
        // still read.
        lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        lowest().expires_after(std::chrono::seconds(2));
        discard();
    }

    void discard() {
        if (!scratch_) {
            scratch_ = std::make_unique<std::array<char, 4096>>();
        }
        lowest().async_read_some(
            asio::buffer(*scratch_),
            [self = this->shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                self->discarded_ += n;
                // Discarding stops at end of stream, an error, the two-second deadline set above,
                // or after 4 MiB.
                if (ec || self->discarded_ > 4 * 1024 * 1024) {
                    self->closeNow();
                    return;
                }
                self->discard();
            });
    }

    void closeNow() {
        phase_ = Phase::Closing;
        grace_.cancel();
        boost::system::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        // Closing fails any pending operation, whose handler then releases its reference and lets
        // the session be destroyed.
        lowest().close();
    }

    HttpServer::Impl& server_;
    // Set only during the Handling phase; it is the session's one owner while nothing is pending.
    std::shared_ptr<Session> self_;
    Stream stream_;
    beast::flat_buffer buffer_;
    // Reset after dispatch, so an idle connection holds no parser.
    std::optional<http::request_parser<http::string_body>> parser_;
    asio::steady_timer grace_;
    Phase phase_ = Phase::Head;
    std::string peer_;
    std::string client_;
    std::string method_;
    std::string path_;
    SteadyClock::time_point started_ = SteadyClock::now();
    bool keepAlive_ = false;
    bool unreadInput_ = false;
    int status_ = 0;
    std::size_t bytes_ = 0;
    std::string out_;
    std::unique_ptr<std::array<char, 4096>> scratch_;
    std::size_t discarded_ = 0;
    bool large_ = false;
};

}  // namespace

void HttpServer::Impl::accept() {
    // Each accepted socket gets its own strand, which becomes its session's executor. The accept
    // handler itself runs on the accept strand.
    acceptor->async_accept(
        asio::make_strand(ioc), [this](const boost::system::error_code& ec, tcp::socket socket) {
            // A connection accepted while the drain began is still served, so its request gets an
            // answer.
            if (!ec) {
                serve(std::move(socket));  // even when draining began meanwhile
            }
            if (draining.load() || !acceptor->is_open() || ec == asio::error::operation_aborted) {
                return;
            }
            // An accept error other than an abort, such as running out of descriptors, waits 50 ms
            // before the next try.
            if (ec) {
                // Out of descriptors and the like: pause rather than spin.
                acceptPause->expires_after(std::chrono::milliseconds(50));
                acceptPause->async_wait([this](const boost::system::error_code& error) {
                    if (!error && acceptor->is_open()) {
                        accept();
                    }
                });
                return;
            }
            accept();
        });
}

// Runs on the accept strand. Non-blocking accepts empty the kernel's queue until one fails,
// typically because it would block, and then the listener closes.
void HttpServer::Impl::stopAccepting() {
    boost::system::error_code ec;
    acceptor->cancel(ec);
    acceptPause->cancel();
    // Connections the kernel completed before now carry requests already
    // sent: take and serve them, then close the listener.
    acceptor->non_blocking(true, ec);
    while (!ec) {
        tcp::socket socket(asio::make_strand(ioc));
        acceptor->accept(socket, ec);
        if (!ec) {
            serve(std::move(socket));
        }
    }
    acceptor->close(ec);
}

void HttpServer::Impl::serve(tcp::socket socket) {
    // The cap counts open sessions, so a refused socket is closed before it is counted or reads
    // anything.
    if (open.load() >= options.maxConnections) {
        metrics->connectionRefused();
        boost::system::error_code ignored;
        socket.close(ignored);
        return;
    }
    open.fetch_add(1);
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (ssl) {
        std::make_shared<Session<true>>(*this, std::move(socket))->start();
    } else {
        std::make_shared<Session<false>>(*this, std::move(socket))->start();
    }
}

HttpServer::HttpServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Stopping the threads first means no handler runs while the acceptor and then the rest of Impl
// are destroyed.
HttpServer::~HttpServer() {
    impl_->stopThreads();
    // Sessions go with the I/O context, while the rest of Impl still stands.
    impl_->acceptor.reset();
}

std::expected<std::unique_ptr<HttpServer>, std::string> HttpServer::create(
    ServerOptions options, Handler handler, std::shared_ptr<Metrics> metrics) {
    auto impl = std::make_shared<Impl>();
    impl->options = std::move(options);
    impl->handler = std::move(handler);
    impl->metrics = metrics ? std::move(metrics) : std::make_shared<Metrics>();
    auto& o = impl->options;
    // Proxies are stored normalized, so a match in clientAddress is a plain string comparison.
    for (const auto& proxy : o.trustedProxies) {
        auto address = parsedAddress(proxy);
        if (!address) {
            return std::unexpected("--trusted-proxy needs an IP address, not " + proxy);
        }
        impl->trusted.push_back(*address);
    }
    const std::string where = o.host + ":" + std::to_string(o.port);
    boost::system::error_code ec;
    tcp::resolver resolver(impl->ioc);
    // The passive flag resolves an empty host to a wildcard address, and numeric_service takes the
    // port as a number. Only the first endpoint is used.
    auto endpoints = resolver.resolve(o.host, std::to_string(o.port),
                                      tcp::resolver::numeric_service | tcp::resolver::passive, ec);
    if (ec || endpoints.empty()) {
        return std::unexpected("cannot listen on " + where + " (unknown host)");
    }
    tcp::endpoint endpoint = *endpoints.begin();
    // Without both certificate and key, only a loopback address may listen. Giving only one of the
    // two leads to the TLS branch, where the load fails.
    if (o.certFile.empty() && o.keyFile.empty()) {
        if (!endpoint.address().is_loopback()) {
            return std::unexpected("plain HTTP listens on a loopback address only, not " + where);
        }
    } else {
        impl->ssl.emplace(asio::ssl::context::tls_server);
        impl->ssl->set_options(asio::ssl::context::default_workarounds |
                               asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                               asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                               asio::ssl::context::single_dh_use);
        impl->ssl->use_certificate_chain_file(o.certFile, ec);
        if (!ec) {
            impl->ssl->use_private_key_file(o.keyFile, asio::ssl::context::pem, ec);
        }
        if (ec) {
            return std::unexpected("the certificate or key cannot be loaded (" + o.certFile + ", " +
                                   o.keyFile + ")");
        }
    }
    // The acceptor and its pause timer share the accept strand, so accept, its retry and
    // stopAccepting never run at once.
    const auto& strand = impl->acceptStrand.emplace(asio::make_strand(impl->ioc));
    auto& acceptor = impl->acceptor.emplace(strand);
    impl->acceptPause.emplace(strand);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        return std::unexpected("cannot listen on " + where + " (" + ec.message() + ")");
    }
    // With port 0, this is the port the system chose.
    impl->port = acceptor.local_endpoint().port();
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

int HttpServer::port() const {
    return impl_->port;
}

asio::io_context& HttpServer::ioContext() {
    return impl_->ioc;
}

bool HttpServer::draining() const {
    return impl_->draining.load();
}

void HttpServer::start() {
    auto& impl = *impl_;
    // The work guard keeps run() from returning while nothing is queued; stopThreads releases it.
    impl.work.emplace(impl.ioc.get_executor());
    asio::post(*impl.acceptStrand, [&impl] { impl.accept(); });
    int threads = impl.options.threads > 0
                      ? impl.options.threads
                      : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    for (int i = 0; i < threads; ++i) {
        impl.threads.emplace_back([&impl] {
            // An exception escaping a handler is logged and the thread goes back into run(), so
            // one failure does not shrink the pool.
            for (;;) {
                try {
                    impl.ioc.run();
                    return;
                } catch (const std::exception& e) {
                    impl.writeLog(std::string("internal error: ") + e.what());
                }
            }
        });
    }
}

void HttpServer::drainAndStop() {
    auto& impl = *impl_;
    impl.draining.store(true);
    // Without threads, nothing would run the posted task and the wait would never end, so
    // accepting is not stopped that way.
    if (!impl.threads.empty()) {
        // Accepting stops first, so that every connection to drain exists
        // below.
        std::promise<void> stopped;
        asio::post(*impl.acceptStrand, [&impl, &stopped] {
            impl.stopAccepting();
            stopped.set_value();
        });
        stopped.get_future().wait();
    }
    std::vector<std::shared_ptr<SessionBase>> live;
    {
        std::lock_guard lock(impl.sessionsMutex);
        for (auto& [raw, weak] : impl.sessions) {
            if (auto session = weak.lock()) {
                live.push_back(std::move(session));
            }
        }
    }
    // requestDrain is called outside the registry lock, and the shared_ptrs are let go before the
    // wait, so the sessions can close and unregister.
    for (auto& session : live) {
        session->requestDrain();
    }
    live.clear();
    {
        std::unique_lock lock(impl.sessionsMutex);
        // Waits until every session has unregistered or drainTimeout passes, whichever comes
        // first.
        impl.allClosed.wait_for(lock, impl.options.drainTimeout,
                                [&impl] { return impl.sessions.empty(); });
    }
    impl.stopThreads();
}

bool isIpAddress(std::string_view text) {
    boost::system::error_code ec;
    asio::ip::make_address(std::string(text), ec);
    return !ec;
}

std::string clientAddress(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
    // Compares text for text, so the proxies must already be normalized, as create stores them.
    auto trusted = [&](const std::string& address) {
        return std::find(trustedProxies.begin(), trustedProxies.end(), address) !=
               trustedProxies.end();
    };
    // A forwarded list is believed only when the direct peer is a trusted proxy.
    if (forwardedFor.empty() || !trusted(peer)) {
        return peer;
    }
    // Walks the list from its right end, skipping trusted proxies, and returns the first untrusted
    // address. For example, with a trusted peer and "A, B" where B is trusted, the result is A. An
    // entry that is not an address ends the walk with the peer, and so does a list made only of
    // trusted proxies.
    while (!forwardedFor.empty()) {
        auto comma = forwardedFor.rfind(',');
        auto entry =
            comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1);
        forwardedFor =
            comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
        auto address = parsedAddress(entry);
        if (!address) {
            return peer;
        }
        if (!trusted(*address)) {
            return *address;
        }
    }
    return peer;
}

}  // namespace letter_service
