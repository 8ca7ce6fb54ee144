/*
 * Runs HTTPS requests on libcurl from a queue served by worker threads. perform appends a Job
 * under mutex_ and wakes one worker; work takes jobs in order and passes each to transfer, whose
 * reply or transport Error goes back through DataRequest::finish outside the lock. transfer builds
 * a fresh easy handle per request, checks the method and headers before anything is sent, and maps
 * curl failures through describe and failureOf into an Error. stopping_ is shared by the workers,
 * the destructor and the progress callback, so setting it both ends the worker loops and aborts
 * transfers in flight; jobs still queued are failed by the destructor after the joins.
 */
#include <letterpad/platform/host/curl_http_client.h>

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <string>
#include <utility>

namespace platform {
namespace {

// Collects the reply body of one transfer; tooLarge lets transfer tell that the write error curl
// reports came from the size limit, not from the network.
struct ReplySink {
    Bytes body;
    bool tooLarge = false;
};

// curl's write callback, where size*count is the chunk length. A chunk that would push the body
// past kMaximumReplyBytes is dropped whole: with 16 MiB minus 10 bytes stored, a 20-byte chunk
// sets tooLarge and returns 0, which differs from n, so curl stops.
size_t collect(char* data, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<ReplySink*>(userData);
    size_t n = size * count;
    if (sink->body.size() + n > CurlHttpClient::kMaximumReplyBytes) {
        sink->tooLarge = true;
        return 0;  // curl ends the transfer with a write error
    }
    sink->body.insert(sink->body.end(), data, data + n);
    return n;
}

// Progress callback given &stopping_: a nonzero return makes curl abort with
// CURLE_ABORTED_BY_CALLBACK, so a shutdown that sets stopping_ ends transfers in flight at curl's
// next progress call. The byte counts are ignored.
int keepGoing(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(userData)->load() ? 1 : 0;
}

// Wording in the style of the platform's URL-loading errors; curl's own
// message follows in parentheses.
const char* describe(CURLcode code) {
    // Codes grouped here share one message; anything not listed, such as CURLE_FAILED_INIT or
    // CURLE_OUT_OF_MEMORY, gets the unknown-error text.
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return "Could not connect to the server.";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "A server with the specified hostname could not be found.";
        case CURLE_OPERATION_TIMEDOUT:
            return "The request timed out.";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "The certificate for this server is invalid.";
        case CURLE_SSL_CACERT_BADFILE:
            return "The certificate authority file could not be used.";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
            return "An SSL error has occurred and a secure connection to the server cannot be "
                   "made.";
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "The URL is not supported.";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return "The network connection was lost.";
        case CURLE_ABORTED_BY_CALLBACK:
            return "The request was cancelled.";
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return "The request is not valid.";
        default:
            return "An unknown network error occurred.";
    }
}

// Sorts a code into the transport failure kind stored under kTransportFailureKey. Everything
// outside the time-out, TLS and lost-connection groups, such as an unresolvable host, a bad
// argument or the shutdown abort, counts as kTransportNoConnection.
const char* failureOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return kTransportTimedOut;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
            return kTransportInsecure;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return kTransportConnectionLost;
        default:
            return kTransportNoConnection;
    }
}

// The code is curl's number in kErrorDomain, and an empty detail falls back to curl_easy_strerror,
// so the description ends in a parenthesised message; the shutdown abort, for one, reads "The
// request was cancelled. (the client was shut down)".
Error transportError(CURLcode code, const std::string& url, std::string detail) {
    if (detail.empty()) {
        detail = curl_easy_strerror(code);
    }
    Error error;
    error.domain = CurlHttpClient::kErrorDomain;
    error.code = static_cast<long>(code);
    error.localizedDescription = std::string(describe(code)) + " (" + detail + ")";
    error.userInfo = {
        {"url", url}, {"curlMessage", detail}, {kTransportFailureKey, failureOf(code)}};
    return error;
}

// True for a non-empty HTTP token: printable ASCII other than space and the separators listed.
// "GET" passes; "GE T", "X-A:b" or an empty name fail, so a method or header name cannot carry
// extra syntax into the request line or headers.
bool isToken(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || c == ':' || c == '(' || c == ')' || c == ',' || c == ';' ||
            c == '"' || c == '/' || c == '[' || c == ']' || c == '?' || c == '=' || c == '{' ||
            c == '}' || c == '\\' || c == '<' || c == '>' || c == '@') {
            return false;
        }
    }
    return true;
}

// Only CR, LF and NUL are refused, since each would end or split the header line; other bytes and
// an empty value pass.
bool isHeaderValue(const std::string& text) {
    for (unsigned char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return false;
        }
    }
    return true;
}

// ASCII-only case-insensitive comparison with the lengths checked first, so "Content-Type" matches
// "content-type" but not "content-type ".
bool equalsIgnoringCase(const std::string& a, const char* b) {
    std::string_view other(b);
    if (a.size() != other.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(other[i])) {
            return false;
        }
    }
    return true;
}

// Owns the easy handle and header list of one transfer and releases both on every return path of
// transfer. handle is null when curl_easy_init fails, which transfer checks before use.
struct EasyHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        curl_slist_free_all(headers);
        if (handle) {
            curl_easy_cleanup(handle);
        }
    }
};

}  // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options) : options_(std::move(options)) {
    // curl_global_init must run before any easy handle is made and is not thread-safe, so it runs
    // once per process however many clients are built.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // A workers option below 1 still gets one thread, so queued jobs are served.
    int count = options_.workers < 1 ? 1 : options_.workers;
    for (int i = 0; i < count; ++i) {
        // Threads start in the constructor body, after mutex_, wake_, jobs_ and stopping_ are
        // initialised; each runs work() until stopping_ is set.
        workers_.emplace_back([this] { work(); });
    }
}

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so no worker misses it between checking its wait predicate and
        // sleeping; the same store makes keepGoing abort transfers in progress.
        stopping_ = true;
    }
    wake_.notify_all();
    // After the joins no thread touches jobs_, so the remaining jobs are read without the lock.
    for (auto& worker : workers_) {
        worker.join();
    }
    // Every request still gets its one reply.
    for (auto& job : jobs_) {
        // Queued jobs fail the way an aborted transfer does: status 0, no body,
        // CURLE_ABORTED_BY_CALLBACK.
        job.request->finish(HttpWireResponse{
            0, std::nullopt,
            transportError(CURLE_ABORTED_BY_CALLBACK, job.wire.url, "the client was shut down")});
    }
}

// The job is queued under the lock and one sleeping worker is woken after it is released; jobs are
// served first in, first out.
void CurlHttpClient::perform(HttpWireRequest wire, std::shared_ptr<DataRequest> request) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(wire), std::move(request)});
    }
    wake_.notify_one();
}

void CurlHttpClient::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Wakes for a job or for shutdown; on shutdown it returns even if jobs remain, leaving
            // them to the destructor.
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // finish runs outside the lock, so a slow reply handler holds up only this worker, not
        // perform or the other workers.
        job.request->finish(transfer(job.wire));
    }
}

// Runs one request synchronously on the calling worker and returns a status with the body or, on
// any failure, status 0, no body and a transport Error; an HTTP status such as 404 counts as a
// reply, not a failure.
HttpWireResponse CurlHttpClient::transfer(const HttpWireRequest& wire) {
    auto fail = [&](CURLcode code, std::string detail) {
        return HttpWireResponse{0, std::nullopt, transportError(code, wire.url, std::move(detail))};
    };
    // Checked before curl is touched; CURLE_BAD_FUNCTION_ARGUMENT here reads "The request is not
    // valid."
    if (!isToken(wire.method)) {
        return fail(CURLE_BAD_FUNCTION_ARGUMENT, "invalid method");
    }
    EasyHandle easy;
    if (!easy.handle) {
        return fail(CURLE_FAILED_INIT, "");
    }
    bool hasContentType = false;
    // Any invalid name or value stops the whole request rather than dropping that one header.
    for (const auto& [name, value] : wire.headers) {
        if (!isToken(name) || !isHeaderValue(value)) {
            return fail(CURLE_BAD_FUNCTION_ARGUMENT, "invalid header");
        }
        hasContentType = hasContentType || equalsIgnoringCase(name, "content-type");
        // curl drops "Name:" but sends "Name;" as a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        easy.headers = curl_slist_append(easy.headers, line.c_str());
    }
    // Empty "Expect:" and "Content-Type:" lines tell curl to leave out its own Expect:
    // 100-continue and its form Content-Type; the latter is added only when the caller gave no
    // Content-Type in any letter case.
    easy.headers = curl_slist_append(easy.headers, "Expect:");
    if (!hasContentType) {
        easy.headers = curl_slist_append(easy.headers, "Content-Type:");
    }
    // curl_slist_append returns null when it cannot allocate; the transfer is then not started.
    if (!easy.headers) {
        return fail(CURLE_OUT_OF_MEMORY, "");
    }

    // curl writes its detailed message here on failure; zero-filled so an empty first byte means
    // it wrote none.
    std::array<char, CURL_ERROR_SIZE> message{};
    ReplySink sink;
    CURL* h = easy.handle;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message.data());
    curl_easy_setopt(h, CURLOPT_URL, wire.url.c_str());
    // Only https URLs are accepted, and with FOLLOWLOCATION off a redirect comes back as its 3xx
    // status instead of being followed.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // NOSIGNAL keeps curl from using signals for its time-outs, which is required when transfers
    // run on several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // VERIFYHOST 2 requires the certificate's name to match the URL's host, on top of verifying
    // the peer's chain.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caFile.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, options_.caFile.c_str());
        // Clearing CAPATH makes caFile the only trust source instead of an addition to a system
        // certificate folder.
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    // Both time-outs are in milliseconds; totalTimeout bounds the whole transfer, reply body
    // included.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // Progress reporting must be on for curl to call keepGoing at all.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, keepGoing);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &stopping_);
    // POST and GET use curl's own modes; any other token, such as "PUT" or "DELETE", is sent as a
    // custom method.
    if (wire.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else if (wire.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, wire.method.c_str());
    }
    // A body goes with POST even when empty, and with other non-GET methods only when non-empty: a
    // DELETE with no body sends none, a PUT of 12 bytes sends 12. The explicit size sends bodies
    // containing zero bytes whole, and wire.body stays alive through curl_easy_perform because
    // transfer holds it by reference.
    if (wire.method != "GET" && (wire.method == "POST" || !wire.body.empty())) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(wire.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, wire.body.data());
    }

    CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        // collect's refusal surfaces as a write error, so the size limit is reported instead of
        // curl's generic message.
        if (sink.tooLarge) {
            return fail(code, "the reply is larger than 16 MiB");
        }
        // curl's buffer text when it wrote one, otherwise an empty detail that transportError
        // replaces with curl_easy_strerror.
        return fail(code, message[0] ? std::string(message.data()) : std::string());
    }
    long status = 0;
    // The transport succeeded, so the HTTP status is returned with the body whatever its value.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return HttpWireResponse{status, std::move(sink.body), std::nullopt};
}

}  // namespace platform
