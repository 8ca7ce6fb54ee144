/*
 * Routes the letter service's HTTP requests and runs each admitted letter either through a chat
 * model client or on a pool of writer threads. A POST to /letter_request.php passes the rate
 * limiter and checkLetterRequest, then becomes a Job that starts at once if a slot is free, waits
 * in a bounded queue for at most the queue wait, or is refused with 503 and Retry-After. Slot
 * counts and the queue live under State's mutex: take claims a slot, and finish frees it and hands
 * it to the first waiting job that fits. create builds the HTTP server first, because its I/O
 * context drives the queue timers and the chat client.
 */
#include "letter_service.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

#include "letter_writer.h"
#include "rate_limiter.h"
#include "request_check.h"

namespace letter_service {
namespace {

// Compact output without ASCII escaping; invalid UTF-8 in a string is replaced instead of making
// dump throw.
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

// hardware_concurrency may report 0, so the result is at least 1.
int cores() {
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

}  // namespace

// A letter admitted by the checks, before a writer takes it.
struct Job {
    LetterRequest request;
    Responder respond;
    bool large = false;
    // Under the State's mutex: taken by a writer, or refused after waiting.
    bool settled = false;
};

struct LetterServer::State {
    std::shared_ptr<const ServiceConfig> config;
    std::shared_ptr<Metrics> metrics = std::make_shared<Metrics>();
    std::optional<RateLimiter> limiter;
    int maxLetters = 0;
    // Large prompts at once (built-in writer only).
    int maxLarge = 0;
    int queueLength = 0;
    std::chrono::milliseconds queueWait{0};
    int busyRetryAfter = 1;
    std::shared_ptr<ChatClient> chat;
    // The built-in writer is CPU work: it runs here, off the I/O threads.
    std::optional<boost::asio::thread_pool> writers;
    boost::asio::io_context* ioc = nullptr;
    std::function<bool()> draining;

    std::mutex mutex;
    int letters = 0;
    int largeLetters = 0;
    std::deque<std::shared_ptr<Job>> waiting;

    void handle(const HttpRequest& request, Responder respond);
    void letter(const HttpRequest& request, Responder respond);
    // Caller holds the mutex. A large job needs both a free letter slot and a free large slot;
    // with a chat client no job is large, so maxLarge never applies.
    bool mayStart(const Job& job) const {
        return letters < maxLetters && (!job.large || largeLetters < maxLarge);
    }
    // Caller holds the mutex; setting settled makes a still-pending queue timer for this job
    // return without answering.
    void take(Job& job) {
        ++letters;
        largeLetters += job.large ? 1 : 0;
        job.settled = true;
    }
    void start(const std::shared_ptr<Job>& job);
    void finish(const Job& job);
    HttpResponse busy() const {
        return withHeader(
            errorResponse(503, "The service is writing as many letters as it can; try again in " +
                                   std::to_string(busyRetryAfter) +
                                   (busyRetryAfter == 1 ? " second." : " seconds.")),
            "Retry-After", std::to_string(busyRetryAfter));
    }
};

void LetterServer::State::handle(const HttpRequest& request, Responder respond) {
    // A route hook that returns true has taken the request, including any of the paths below.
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
        // take yields the seconds to wait when the address is over its limit, or nothing to let
        // the request through; the slot is spent before the body is checked, so rejected bodies
        // also count.
        if (auto wait = limiter->take(request.client, RateLimiter::Clock::now())) {
            return respond(withHeader(
                errorResponse(429, "Too many letter requests from this address; try again in " +
                                       std::to_string(*wait) +
                                       (*wait == 1 ? " second." : " seconds.")),
                "Retry-After", std::to_string(*wait)));
        }
    }
    // A configured clock replaces system time for the attestation check.
    auto now = config->clock ? config->clock() : std::chrono::system_clock::now();
    auto checked = checkLetterRequest(request.body, config->attestationKey, now);
    if (!checked) {
        return respond(errorResponse(checked.error().status, checked.error().message));
    }
    auto job = std::make_shared<Job>();
    // Only the built-in writer marks jobs large, for inputs above kLargePromptBytes.
    job->large = !chat && checked->input.size() > kLargePromptBytes;
    job->request = std::move(*checked);
    job->respond = std::move(respond);
    {
        std::unique_lock lock(mutex);
        // With maxLetters 4 and letters 4 the job cannot start; if 2 jobs already wait and
        // queueLength is 2 it gets 503 at once, and a queueLength of 0 means no job ever waits.
        if (mayStart(*job)) {
            take(*job);
            // start and the reply run without the lock, since finish takes the same mutex.
            lock.unlock();
            return start(job);
        }
        if (static_cast<int>(waiting.size()) >= queueLength) {
            lock.unlock();
            return job->respond(busy());
        }
        waiting.push_back(job);
    }
    metrics->letterQueued();
    // The timer holds the job until it fires; a job a writer took by then
    // has left only its flag behind.
    auto timer = std::make_shared<boost::asio::steady_timer>(*ioc, queueWait);
    timer->async_wait([this, job, timer](const boost::system::error_code&) {
        {
            std::lock_guard lock(mutex);
            // finish already took the job, so it is either running or answered.
            if (job->settled) {
                return;
            }
            job->settled = true;
            std::erase(waiting, job);
        }
        metrics->letterDequeued();
        job->respond(busy());
    });
}

void LetterServer::State::start(const std::shared_ptr<Job>& job) {
    metrics->letterStarted();
    // The job keeps only its large flag for finish; the request and responder move into the work.
    auto respond = std::move(job->respond);
    auto request = std::move(job->request);
    if (chat) {
        chat->ask(
            request.input, request.maxTokens,
            [this, job, respond = std::move(respond)](ChatResult result) {
                // The slot is freed before replying, and finish may start the next waiting job on
                // this same thread.
                finish(*job);
                if (!result) {
                    metrics->relayError();
                    return respond(errorResponse(result.error().status, result.error().message));
                }
                respond(jsonResponse(200, {{"response", *result}}));
            });
        return;
    }
    // The lambda is mutable so that request can be cleared inside it.
    boost::asio::post(*writers, [this, job, request = std::move(request),
                                 respond = std::move(respond)]() mutable {
        HttpResponse response;
        try {
            // A refused input gets 422 without a letter being written.
            if (auto reason = refusalReason(request.input)) {
                response = errorResponse(422, *reason);
            } else {
                response = jsonResponse(
                    200, {{"response", writeLetter(request.input, request.maxTokens)}});
            }
        } catch (const std::exception&) {
            // Any std::exception becomes a generic 500; its message is not sent to the client.
            response = errorResponse(500, "The server could not handle the request.");
        }
        // The prompt goes before the writer is free for the next one.
        request = {};
        finish(*job);
        respond(std::move(response));
    });
}

void LetterServer::State::finish(const Job& job) {
    metrics->letterFinished();
    std::shared_ptr<Job> next;
    {
        std::lock_guard lock(mutex);
        // With maxLarge 2, both large slots taken and a queue of [large, ordinary], the large job
        // fails mayStart and the ordinary one starts.
        --letters;
        largeLetters -= job.large ? 1 : 0;
        // First come, first served, except that a large prompt waiting for a
        // large slot lets an ordinary letter behind it go first.
        auto it = std::find_if(waiting.begin(), waiting.end(),
                               [this](const auto& waiter) { return mayStart(*waiter); });
        if (it != waiting.end()) {
            next = *it;
            waiting.erase(it);
            take(*next);
        }
    }
    if (next) {
        metrics->letterDequeued();
        // Started outside the lock, as in letter.
        start(next);
    }
}

std::expected<std::unique_ptr<LetterServer>, std::string> LetterServer::create(
    std::shared_ptr<const ServiceConfig> config, ServerOptions options) {
    std::unique_ptr<LetterServer> server(new LetterServer());
    auto state = std::make_shared<State>();
    state->config = std::move(config);
    const auto& c = *state->config;
    // Without a configured limit: 4 letters at once with a chat model, else 4 per core, so 8 cores
    // give 32.
    state->maxLetters = c.maxLetters > 0 ? c.maxLetters : (c.chat ? 4 : 4 * cores());
    // Half the cores, at least 1: one core gives max(1, 0) = 1.
    state->maxLarge = std::max(1, cores() / 2);
    // A negative queue length counts as 0.
    state->queueLength = std::max(0, c.queueLength);
    state->queueWait = c.queueWait.value_or(c.chat ? kDefaultModelQueueWait : kDefaultQueueWait);
    // Retry-After advertises 30 seconds with a model and 1 second with the built-in writer.
    state->busyRetryAfter = c.chat ? 30 : 1;
    if (c.rateLimit > 0) {
        state->limiter.emplace(c.rateLimit);
    }
    // The handler holds a plain pointer, so it does not keep State alive; the destructor resets
    // the HTTP server before state_ goes.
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
    // ioc and draining are set after the server exists, but handlers run only after start, so they
    // already see both.
    state->ioc = &server->http_->ioContext();
    state->draining = [http = server->http_.get()] { return http->draining(); };
    if (c.chat) {
        // The chat client runs on the server's I/O threads, so model calls hold no extra thread.
        auto chat = ChatClient::create(server->http_->ioContext(), *c.chat);
        if (!chat) {
            return std::unexpected(chat.error());
        }
        state->chat = std::move(*chat);
    } else {
        // One writer thread per core for the CPU-bound built-in writer.
        state->writers.emplace(static_cast<std::size_t>(cores()));
    }
    server->state_ = std::move(state);
    return server;
}

LetterServer::~LetterServer() {
    // The I/O threads go first; writers still running then answer no one.
    http_.reset();
    if (state_ && state_->writers) {
        // Waits for posted writer tasks, whose finish calls still use State, so State must outlive
        // them.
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
