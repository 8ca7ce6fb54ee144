/*
 * Sends one prompt to a chat-completions server over HTTP or HTTPS and turns its reply into letter
 * text or a failure with an HTTP status. chatEndpoint checks and splits the configured URL once,
 * in ChatClient::create, which also builds the TLS context when the scheme is https. Each ask
 * builds a JSON body with chatRequestBody and starts its own ChatCall. The call resolves,
 * connects, optionally handshakes, writes, reads and hands the reply to letterFromChatReply, all
 * under one timer. The call shares the client's Impl, so a call in flight keeps the endpoint, key
 * and TLS context alive after the ChatClient is gone.
 */
#include "chat_completions.h"

#include <openssl/ssl.h>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <optional>
#include <type_traits>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace letter_service {

// Splits the URL by hand into scheme, authority and path, and rejects anything the request line
// and Host header could not carry as given.
std::expected<ChatEndpoint, std::string> chatEndpoint(std::string_view url) {
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::unexpected("The chat server URL needs a scheme (http or https).");
    }
    auto scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") {
        return std::unexpected("The chat server URL must use http or https.");
    }
    // Skips the three characters of "://", so the authority runs from here to the first '/' or to
    // the end.
    auto hostStart = schemeEnd + 3;
    auto pathStart = url.find('/', hostStart);
    auto authority =
        url.substr(hostStart, pathStart == std::string_view::npos ? std::string_view::npos
                                                                  : pathStart - hostStart);
    // An '@' is refused, so user information in the authority never reaches the Host header or the
    // resolver.
    if (authority.empty() || authority.find_first_of("?#@ ") != std::string_view::npos) {
        return std::unexpected("The chat server URL has no usable host.");
    }
    std::string path(pathStart == std::string_view::npos ? "" : url.substr(pathStart));
    if (path.find_first_of("?# ") != std::string::npos) {
        return std::unexpected("The chat server URL must not carry a query or fragment.");
    }
    // Trailing slashes go first, so "/v1/" and "/v1" both end as "/v1/chat/completions". An empty
    // path becomes "/v1/chat/completions", and a path already ending in "/chat/completions" is
    // kept as it is.
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    if (!path.ends_with("/chat/completions")) {
        path += path.ends_with("/v1") ? "/chat/completions" : "/v1/chat/completions";
    }
    ChatEndpoint endpoint;
    // The origin keeps the authority exactly as written, port included; ChatCall takes the Host
    // header from it.
    endpoint.origin = std::string(url.substr(0, hostStart)) + std::string(authority);
    endpoint.path = path;
    endpoint.tls = scheme == "https";
    // The scheme's default port applies unless the authority names one below.
    endpoint.port = endpoint.tls ? "443" : "80";
    std::string_view host = authority;
    // A bracketed authority such as "[h]:8080" gives host "h" and port "8080". Only a ':' may
    // follow the closing bracket.
    if (host.starts_with('[')) {
        auto close = host.find(']');
        if (close == std::string_view::npos) {
            return std::unexpected("The chat server URL has no usable host.");
        }
        auto rest = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (rest.starts_with(':')) {
            endpoint.port = std::string(rest.substr(1));
        } else if (!rest.empty()) {
            return std::unexpected("The chat server URL has no usable host.");
        }
    } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
        endpoint.port = std::string(host.substr(colon + 1));
        host = host.substr(0, colon);
    }
    // The length test runs before std::stoi, so a long run of digits is rejected and never
    // overflows. "99999" passes the length test but fails the range test.
    if (host.empty() || endpoint.port.empty() ||
        endpoint.port.find_first_not_of("0123456789") != std::string::npos ||
        endpoint.port.size() > 5 || std::stoi(endpoint.port) > 65535) {
        return std::unexpected("The chat server URL has no usable host.");
    }
    endpoint.host = std::string(host);
    return endpoint;
}

// The system message comes first and the prompt goes in unchanged as the user message. With
// "stream" false, the server is expected to answer with one JSON document, which
// letterFromChatReply reads.
nlohmann::json chatRequestBody(std::string_view model, std::string_view prompt, int maxTokens) {
    return {{"model", model},
            {"messages", nlohmann::json::array({{{"role", "system"}, {"content", kSystemMessage}},
                                                {{"role", "user"}, {"content", prompt}}})},
            {"max_tokens", maxTokens},
            {"stream", false}};
}

std::expected<std::string, std::string> letterFromChatReply(int status, std::string_view body) {
    // Parsing without exceptions yields a discarded value for text that is not JSON, so a bad body
    // is tested below and never throws.
    auto json = nlohmann::json::parse(body, nullptr, false);
    // A non-2xx status takes the server's own reason when it gives one, either as a string "error"
    // or as "error.message". For example, status 500 with {"error":{"message":"x"}} gives "The
    // letter writer failed: x". Anything else gives only the status number.
    if (status < 200 || status >= 300) {
        if (!json.is_discarded() && json.is_object() && json.contains("error")) {
            const auto& error = json["error"];
            if (error.is_string()) {
                return std::unexpected("The letter writer failed: " + error.get<std::string>());
            }
            if (error.is_object() && error.contains("message") && error["message"].is_string()) {
                return std::unexpected("The letter writer failed: " +
                                       error["message"].get<std::string>());
            }
        }
        return std::unexpected("The letter writer answered with status " + std::to_string(status) +
                               ".");
    }
    if (json.is_discarded() || !json.is_object()) {
        return std::unexpected("The letter writer's reply is not a JSON object.");
    }
    auto choices = json.find("choices");
    // Only the first choice is read. An empty or missing array, or a first element that is not an
    // object, fails here.
    if (choices == json.end() || !choices->is_array() || choices->empty() ||
        !(*choices)[0].is_object()) {
        return std::unexpected("The letter writer's reply has no choices.");
    }
    const auto& first = (*choices)[0];
    auto message = first.find("message");
    if (message == first.end() || !message->is_object()) {
        return std::unexpected("The letter writer's reply has no message.");
    }
    auto content = message->find("content");
    if (content == message->end() || !content->is_string()) {
        return std::unexpected("The letter writer's reply has no text.");
    }
    const auto& letter = content->get_ref<const std::string&>();
    // A reply made only of white space counts as no letter, which ChatCall reports as 502.
    if (letter.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
        return std::unexpected("The letter writer returned an empty letter.");
    }
    return letter;
}

// Shared by the client and every call in flight. ssl is engaged only for an https endpoint.
struct ChatClient::Impl {
    asio::io_context& ioc;
    ChatServer server;
    ChatEndpoint endpoint;
    std::optional<asio::ssl::context> ssl;
};

namespace {

// Set as the parser's body limit. A longer reply makes the read fail and is reported as "no
// complete reply".
constexpr std::size_t kMaximumReplyBytes = 8 * 1024 * 1024;

// One request and reply on a fresh connection. Every handler captures a shared_ptr to the call, so
// the call lives until its last handler has run. All handlers and the timer run on the call's own
// strand, so timedOut_ and finished_ are never touched by two threads at once.
template <bool kTls>
class ChatCall final : public std::enable_shared_from_this<ChatCall<kTls>> {
    using Stream = std::conditional_t<kTls, asio::ssl::stream<tcp::socket>, tcp::socket>;

  public:
    // stream_ and the timer are built on strand_, so client_ and strand_ must be declared before
    // them, as they are below.
    ChatCall(std::shared_ptr<ChatClient::Impl> client, std::string body,
             std::function<void(ChatResult)> done)
        : client_(std::move(client)),
          strand_(asio::make_strand(client_->ioc)),
          resolver_(strand_),
          stream_(makeStream()),
          timer_(strand_),
          done_(std::move(done)) {
        const auto& e = client_->endpoint;
        request_.method(http::verb::post);
        request_.target(e.path);
        request_.version(11);
        // The Host value is the origin after "://", so a port written in the URL is sent with the
        // host.
        request_.set(http::field::host, e.origin.substr(e.origin.find("://") + 3));
        request_.set(http::field::content_type, "application/json");
        request_.set(http::field::accept, "application/json");
        request_.set(http::field::user_agent, "letter-service");
        if (!client_->server.apiKey.empty()) {
            request_.set(http::field::authorization, "Bearer " + client_->server.apiKey);
        }
        request_.body() = std::move(body);
        // Sets Content-Length from the body, so the server can read the request without chunking.
        request_.prepare_payload();
        parser_.body_limit(kMaximumReplyBytes);
    }

    // Must be called on an object owned by a shared_ptr, since begin and every handler depend on
    // shared_from_this.
    void run() {
        asio::dispatch(strand_, [self = this->shared_from_this()] { self->begin(); });
    }

  private:
    Stream makeStream() {
        if constexpr (kTls) {
            return Stream(strand_, *client_->ssl);
        } else {
            return Stream(strand_);
        }
    }

    tcp::socket& socket() {
        if constexpr (kTls) {
            return stream_.next_layer();
        } else {
            return stream_;
        }
    }

    // One deadline covers resolving, connecting, the handshake, the write and the read together.
    // When it fires, it marks the call timed out and closes the socket, so whichever operation is
    // pending fails and fail() turns that failure into a 504.
    void begin() {
        timer_.expires_after(client_->server.timeout);
        timer_.async_wait([self = this->shared_from_this()](const boost::system::error_code& ec) {
            // finish cancels the timer, which delivers an error here; finished_ also covers a
            // timer that had already expired before the cancel.
            if (ec || self->finished_) {
                return;
            }
            self->timedOut_ = true;
            self->resolver_.cancel();
            boost::system::error_code ignored;
            self->socket().close(ignored);
        });
        const auto& e = client_->endpoint;
        resolver_.async_resolve(
            e.host, e.port,
            [self = this->shared_from_this()](const boost::system::error_code& ec,
                                              const tcp::resolver::results_type& results) {
                if (ec) {
                    return self->fail("unknown host");
                }
                asio::async_connect(self->socket(), results,
                                    [self](const boost::system::error_code& error,
                                           const tcp::endpoint&) { self->onConnect(error); });
            });
    }

    void onConnect(const boost::system::error_code& ec) {
        if (ec) {
            return fail("no connection");
        }
        boost::system::error_code ignored;
        socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (kTls) {
            const auto& host = client_->endpoint.host;
            // Sets the SNI name and then requires a certificate that chains to the context's trust
            // store and matches the configured host name.
            SSL_set_tlsext_host_name(stream_.native_handle(), host.c_str());
            stream_.set_verify_mode(asio::ssl::verify_peer);
            stream_.set_verify_callback(asio::ssl::host_name_verification(host));
            stream_.async_handshake(
                asio::ssl::stream_base::client,
                [self = this->shared_from_this()](const boost::system::error_code& error) {
                    if (error) {
                        return self->fail("no trusted TLS connection");
                    }
                    self->send();
                });
        } else {
            send();
        }
    }

    void send() {
        http::async_write(
            stream_, request_,
            [self = this->shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                if (ec) {
                    return self->fail("the request could not be sent");
                }
                self->receive();
            });
    }

    void receive() {
        http::async_read(
            stream_, buffer_, parser_,
            [self = this->shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                if (ec) {
                    return self->fail("no complete reply");
                }
                auto& reply = self->parser_.get();
                // A complete reply with a non-2xx status, bad JSON or no text ends as a 502
                // carrying letterFromChatReply's message.
                auto letter = letterFromChatReply(reply.result_int(), reply.body());
                if (!letter) {
                    return self->finish(std::unexpected(ChatFailure{502, letter.error()}));
                }
                self->finish(std::move(*letter));
            });
    }

    // When the timer caused the failure, the I/O error is replaced by a timeout message. For
    // example, 300000 ms gives "300 seconds", 1000 gives "1 second", and 1500 gives "1500
    // milliseconds".
    void fail(const std::string& reason) {
        if (timedOut_) {
            auto ms = client_->server.timeout.count();
            auto within = ms % 1000 != 0 ? std::to_string(ms) + " milliseconds"
                          : ms == 1000   ? std::string("1 second")
                                         : std::to_string(ms / 1000) + " seconds";
            return finish(std::unexpected(
                ChatFailure{504, "The letter writer did not answer within " + within + "."}));
        }
        finish(std::unexpected(
            ChatFailure{502, "The letter writer could not be reached (" + reason + ")."}));
    }

    // Both the timer and an I/O handler can end the call; finished_ lets only the first result
    // through, so done runs once.
    void finish(ChatResult result) {
        if (finished_) {
            return;
        }
        finished_ = true;
        timer_.cancel();
        boost::system::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_both, ignored);
        socket().close(ignored);
        // done_ is moved out before it is called, so the member no longer holds the callback or
        // its captures while it runs.
        auto done = std::move(done_);
        done(std::move(result));
    }

    std::shared_ptr<ChatClient::Impl> client_;
    asio::strand<asio::io_context::executor_type> strand_;
    tcp::resolver resolver_;
    Stream stream_;
    asio::steady_timer timer_;
    std::function<void(ChatResult)> done_;
    http::request<http::string_body> request_;
    beast::flat_buffer buffer_;
    http::response_parser<http::string_body> parser_;
    bool timedOut_ = false;
    bool finished_ = false;
};

}  // namespace

// Returns the URL parser's message unchanged, or a CA error when TLS verification data cannot be
// loaded. An empty caFile means the system's default verify paths.
std::expected<std::shared_ptr<ChatClient>, std::string> ChatClient::create(asio::io_context& ioc,
                                                                           ChatServer server) {
    auto endpoint = chatEndpoint(server.url);
    if (!endpoint) {
        return std::unexpected(endpoint.error());
    }
    auto impl = std::make_shared<Impl>(Impl{ioc, std::move(server), std::move(*endpoint), {}});
    if (impl->endpoint.tls) {
        auto& ssl = impl->ssl.emplace(asio::ssl::context::tls_client);
        // SSLv2, SSLv3, TLS 1.0 and TLS 1.1 are refused, leaving TLS 1.2 and later.
        ssl.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1);
        boost::system::error_code ec;
        if (impl->server.caFile.empty()) {
            ssl.set_default_verify_paths(ec);
        } else {
            ssl.load_verify_file(impl->server.caFile, ec);
        }
        if (ec) {
            return std::unexpected("The CA file " + impl->server.caFile + " cannot be loaded.");
        }
    }
    // The constructor is private, so std::make_shared cannot reach it and the object is made with
    // new.
    return std::shared_ptr<ChatClient>(new ChatClient(std::move(impl)));
}

ChatClient::ChatClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChatClient::~ChatClient() = default;

const ChatServer& ChatClient::server() const {
    return impl_->server;
}

void ChatClient::ask(std::string_view prompt, int maxTokens, std::function<void(ChatResult)> done) {
    // The replace handler turns invalid UTF-8 in the prompt into replacement characters, so dump
    // does not throw on it.
    auto body = chatRequestBody(impl_->server.model, prompt, maxTokens)
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The stream type is fixed at compile time, so the endpoint's scheme chooses which
    // instantiation runs.
    if (impl_->endpoint.tls) {
        std::make_shared<ChatCall<true>>(impl_, std::move(body), std::move(done))->run();
    } else {
        std::make_shared<ChatCall<false>>(impl_, std::move(body), std::move(done))->run();
    }
}

}  // namespace letter_service
