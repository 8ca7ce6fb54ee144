#pragma once

// The HTTP client the letter pipeline talks through. A request is created
// from a URL, method, JSON parameters and headers; handlers attached to it are
// delivered on the main queue, in the order they were attached, once the
// transfer has finished.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <letterpad/platform/error.h>

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using Bytes = std::vector<std::uint8_t>;

// What goes on the wire: the parameters already JSON-encoded.
struct HttpWireRequest {
    std::string url;
    std::string method;
    HttpHeaders headers;
    std::string body;
};

// Transports mark the error of a transfer that got no reply with how it
// failed, under this user-info key, so that callers can tell a person why.
inline constexpr const char* kTransportFailureKey = "transportFailure";
inline constexpr const char* kTransportTimedOut = "timedOut";
inline constexpr const char* kTransportNoConnection = "noConnection";
// Reached, but no secure connection could be made (handshake, certificate).
inline constexpr const char* kTransportInsecure = "insecure";
// Connected, but the connection broke before a whole reply came.
inline constexpr const char* kTransportConnectionLost = "connectionLost";

// What came back. `error` is set when no reply was received (connection,
// TLS, time-out); the status is then 0.
struct HttpWireResponse {
    long status = 0;
    std::optional<Bytes> body;
    std::optional<Error> error;
};

class DataRequest : public std::enable_shared_from_this<DataRequest> {
  public:
    using DataHandler = std::function<void(const std::optional<Bytes>& body)>;
    // Success carries the parsed value (absent for an empty body); top-level
    // fragments such as a bare string, number or null are accepted.
    using JsonHandler =
        std::function<void(const std::expected<std::optional<nlohmann::json>, Error>& result)>;

    // The whole reply, status included, for callers that tell an HTTP
    // error from a reply they cannot read.
    using ResponseHandler = std::function<void(const HttpWireResponse& response)>;

    DataRequest& responseData(DataHandler handler);
    DataRequest& responseJSON(JsonHandler handler);
    DataRequest& response(ResponseHandler handler);

    // Called by the transport, on any thread, exactly once.
    void finish(HttpWireResponse response);

  private:
    void deliver();

    std::vector<std::function<void(const HttpWireResponse&)>> handlers_;
    std::optional<HttpWireResponse> response_;
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;

    // Encodes `parameters` as compact JSON into the body. The transfer starts
    // on the next turn of the main loop, so handlers attached right after
    // this call are never missed.
    std::shared_ptr<DataRequest> request(const std::string& url, const std::string& method,
                                         const nlohmann::json& parameters,
                                         const HttpHeaders& headers);

  protected:
    // Performs the transfer and calls `request->finish` exactly once.
    virtual void perform(HttpWireRequest wire, std::shared_ptr<DataRequest> request) = 0;
};

// The domain of the error for a reply body that is not JSON.
inline constexpr const char* kJsonReplyErrorDomain = "letterpad.http";
inline constexpr long kJsonReplyNotJson = 1;

// Parses a reply body the way the JSON handler does. Exposed for tests.
std::expected<std::optional<nlohmann::json>, Error> parseJsonReply(
    const std::optional<Bytes>& body);

}  // namespace platform
