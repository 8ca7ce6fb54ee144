#include "letter_service.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

#include "letter_writer.h"
#include "rate_limiter.h"
#include "request_check.h"

namespace letter_service {
namespace {

std::string dumpJson(const nlohmann::json& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HttpResponse jsonResponse(int status, const nlohmann::json& body) {
    return {status, "application/json", {}, dumpJson(body)};
}

HttpResponse withHeader(HttpResponse response, std::string name, std::string value) {
    response.headers.emplace_back(std::move(name), std::move(value));
    return response;
}

int cores() {
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

}  // namespace

struct LetterServer::State {
    std::shared_ptr<const ServiceConfig> config;
    std::shared_ptr<Metrics> metrics = std::make_shared<Metrics>();
    std::optional<RateLimiter> limiter;
    int maxLetters = 0;
    int busyRetryAfter = 1;
    std::atomic<int> letters{0};
    std::shared_ptr<ChatClient> chat;
    // The built-in writer is CPU work: it runs here, off the I/O threads.
    std::optional<boost::asio::thread_pool> writers;
    std::function<bool()> draining;

    void handle(const HttpRequest& request, Responder respond);
    void letter(const HttpRequest& request, Responder respond);
    void finishLetter() {
        letters.fetch_sub(1);
        metrics->letterFinished();
    }
};

void LetterServer::State::handle(const HttpRequest& request, Responder respond) {
    if (config->extraRoutes && config->extraRoutes(request, respond)) {
        return;
    }
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (request.path == "/letter_request.php") {
        if (request.method != "POST") {
            return respond(withHeader(errorResponse(405, "Use POST for /letter_request.php."),
                                      "Allow", "POST"));
        }
        return letter(request, std::move(respond));
    }
    if (request.path == "/healthz") {
        if (!get) {
            return respond(
                withHeader(errorResponse(405, "Use GET for /healthz."), "Allow", "GET, HEAD"));
        }
        return respond(draining() ? jsonResponse(503, {{"status", "draining"}})
                                  : jsonResponse(200, {{"status", "ok"}}));
    }
    if (request.path == "/metrics") {
        if (!get) {
            return respond(
                withHeader(errorResponse(405, "Use GET for /metrics."), "Allow", "GET, HEAD"));
        }
        return respond({200, "text/plain; version=0.0.4; charset=utf-8", {}, metrics->render()});
    }
    respond(errorResponse(404, "Not found."));
}

void LetterServer::State::letter(const HttpRequest& request, Responder respond) {
    if (limiter) {
        if (auto wait = limiter->take(request.client, RateLimiter::Clock::now())) {
            return respond(withHeader(
                errorResponse(429, "Too many letter requests from this address; try again in " +
                                       std::to_string(*wait) +
                                       (*wait == 1 ? " second." : " seconds.")),
                "Retry-After", std::to_string(*wait)));
        }
    }
    auto now = config->clock ? config->clock() : std::chrono::system_clock::now();
    auto checked = checkLetterRequest(request.body, config->attestationKey, now);
    if (!checked) {
        return respond(errorResponse(checked.error().status, checked.error().message));
    }
    if (letters.fetch_add(1) >= maxLetters) {
        letters.fetch_sub(1);
        return respond(withHeader(
            errorResponse(503, "The service is writing as many letters as it can; try again in " +
                                   std::to_string(busyRetryAfter) +
                                   (busyRetryAfter == 1 ? " second." : " seconds.")),
            "Retry-After", std::to_string(busyRetryAfter)));
    }
    metrics->letterStarted();
    if (chat) {
        chat->ask(
            checked->input, checked->maxTokens,
            [this, respond = std::move(respond)](ChatResult result) {
                finishLetter();
                if (!result) {
                    metrics->relayError();
                    return respond(errorResponse(result.error().status, result.error().message));
                }
                respond(jsonResponse(200, {{"response", *result}}));
            });
        return;
    }
    boost::asio::post(*writers, [this, input = std::move(checked->input),
                                 maxTokens = checked->maxTokens, respond = std::move(respond)] {
        HttpResponse response;
        try {
            if (auto reason = refusalReason(input)) {
                response = errorResponse(422, *reason);
            } else {
                response = jsonResponse(200, {{"response", writeLetter(input, maxTokens)}});
            }
        } catch (const std::exception&) {
            response = errorResponse(500, "The server could not handle the request.");
        }
        finishLetter();
        respond(std::move(response));
    });
}

std::expected<std::unique_ptr<LetterServer>, std::string> LetterServer::create(
    std::shared_ptr<const ServiceConfig> config, ServerOptions options) {
    std::unique_ptr<LetterServer> server(new LetterServer());
    auto state = std::make_shared<State>();
    state->config = std::move(config);
    const auto& c = *state->config;
    state->maxLetters = c.maxLetters > 0 ? c.maxLetters : (c.chat ? 4 : 4 * cores());
    state->busyRetryAfter = c.chat ? 30 : 1;
    if (c.rateLimit > 0) {
        state->limiter.emplace(c.rateLimit);
    }
    auto* raw = state.get();
    auto http = HttpServer::create(
        std::move(options),
        [raw](const HttpRequest& request, Responder respond) {
            raw->handle(request, std::move(respond));
        },
        state->metrics);
    if (!http) {
        return std::unexpected(http.error());
    }
    server->http_ = std::move(*http);
    state->draining = [http = server->http_.get()] { return http->draining(); };
    if (c.chat) {
        auto chat = ChatClient::create(server->http_->ioContext(), *c.chat);
        if (!chat) {
            return std::unexpected(chat.error());
        }
        state->chat = std::move(*chat);
    } else {
        state->writers.emplace(static_cast<std::size_t>(cores()));
    }
    server->state_ = std::move(state);
    return server;
}

LetterServer::~LetterServer() {
    // The I/O threads go first; writers still running then answer no one.
    http_.reset();
    if (state_ && state_->writers) {
        state_->writers->join();
    }
}

int LetterServer::port() const {
    return http_->port();
}

int LetterServer::maxLetters() const {
    return state_->maxLetters;
}

void LetterServer::start() {
    http_->start();
}

void LetterServer::drainAndStop() {
    http_->drainAndStop();
}

const Metrics& LetterServer::metrics() const {
    return *state_->metrics;
}

}  // namespace letter_service
