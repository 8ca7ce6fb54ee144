/*
 * Keeps a DataRequest's handlers and delivers a finished transfer to them on the main queue. Each
 * response method wraps its typed handler into one that takes the whole HttpWireResponse, so
 * delivery calls every handler the same way. HttpClient::request encodes the parameters, posts the
 * transfer to the main queue and returns the request, so callers can attach handlers first. The
 * transport then calls finish, which hops to the main queue, stores the response and queues one
 * task per handler.
 */
#include <letterpad/platform/http.h>

#include <letterpad/platform/runloop.h>

namespace platform {

DataRequest& DataRequest::responseData(DataHandler handler) {
    handlers_.push_back(
        [handler = std::move(handler)](const HttpWireResponse& r) { handler(r.body); });
    return *this;
}

DataRequest& DataRequest::responseJSON(JsonHandler handler) {
    handlers_.push_back([handler = std::move(handler)](const HttpWireResponse& r) {
        // A transport error goes to the handler unparsed, so it is never reported as a JSON error.
        if (r.error) {
            handler(std::unexpected(*r.error));
            return;
        }
        handler(parseJsonReply(r.body));
    });
    return *this;
}

DataRequest& DataRequest::response(ResponseHandler handler) {
    handlers_.push_back(std::move(handler));
    return *this;
}

void DataRequest::finish(HttpWireResponse response) {
    // Handlers belong to the main thread; the transport may be on another.
    auto self = shared_from_this();
    auto shared = std::make_shared<HttpWireResponse>(std::move(response));
    MainQueue::async([self, shared] {
        // The response is kept on the request, so each handler task can take its own copy.
        self->response_ = std::move(*shared);
        self->deliver();
    });
}

void DataRequest::deliver() {
    // Each handler is its own turn of the main queue, as separate
    // deliveries would be.
    for (auto& handler : handlers_) {
        // Each task copies the stored response, so one handler cannot change what a later one
        // sees.
        MainQueue::async([handler, response = *response_] { handler(response); });
    }
}

std::expected<std::optional<nlohmann::json>, Error> parseJsonReply(
    const std::optional<Bytes>& body) {
    // An absent or empty body is a success with no value, as for a reply with no content.
    if (!body || body->empty()) {
        return std::optional<nlohmann::json>{};
    }
    // Parsing without exceptions yields a discarded value on bad input, turned into an error
    // below. A body of 42 parses to the number 42, since fragments are accepted.
    auto parsed = nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
    if (parsed.is_discarded()) {
        Error error;
        error.domain = kJsonReplyErrorDomain;
        error.code = kJsonReplyNotJson;
        error.localizedDescription =
            "JSON could not be serialized because of error: The data couldn\xE2\x80\x99t be read "
            "because it isn\xE2\x80\x99t in the correct format.";
        return std::unexpected(error);
    }
    return std::optional<nlohmann::json>(std::move(parsed));
}

std::shared_ptr<DataRequest> HttpClient::request(const std::string& url, const std::string& method,
                                                 const nlohmann::json& parameters,
                                                 const HttpHeaders& headers) {
    auto request = std::make_shared<DataRequest>();
    // Invalid UTF-8 in a text must not abort the request: it is sent as U+FFFD.
    HttpWireRequest wire{url, method, headers,
                         parameters.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
    // The captured this means the client must outlive the queued transfer.
    MainQueue::async(
        [this, wire = std::move(wire), request]() mutable { perform(std::move(wire), request); });
    return request;
}

}  // namespace platform
