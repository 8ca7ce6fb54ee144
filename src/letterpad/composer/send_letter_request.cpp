/*
 * Posts a prompt to the letter endpoint as JSON and turns the reply into a LetterOutcome: the
 * trimmed letter, or a failure of a kind with a reason that names the host. The host is a
 * process-wide override when one is set, otherwise the build setting, and letterEndpointStep sets
 * that override on install and clears it on uninstall. outcomeOf checks, in order: a transport
 * error, a body that does not parse, a "response" string, an "error" string, another common reason
 * shape, and finally the status alone. sendLetterRequest wraps requestLetter for callers that want
 * the letter and the error as two optionals.
 */
#include <letterpad/composer/send_letter_request.h>

#include <letterpad/build_settings.h>

#include <nlohmann/json.hpp>

#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/http.h>
#include <letterpad/platform/services.h>
#include <letterpad/text/text.h>

namespace composer {
namespace {

// A function-local static, so every caller shares one override; no value means the build setting
// is used.
std::optional<std::string>& endpointOverride() {
    static std::optional<std::string> host;
    return host;
}

}  // namespace

std::string letterEndpointHost() {
    return endpointOverride().value_or(letterpad::build::kEndpointHost);
}

void setLetterEndpointHost(std::optional<std::string> host) {
    endpointOverride() = std::move(host);
}

// The install action captures the host by value, and the undo action always clears the override
// rather than putting back whatever was set before.
platform::InstallStep letterEndpointStep(const std::optional<std::string>& host) {
    return {"letter endpoint", [host] { setLetterEndpointHost(host); },
            [] { setLetterEndpointHost(std::nullopt); }};
}

std::string letterEndpointUrl() {
    return "https://" + letterEndpointHost() + "/letter_request.php";
}

platform::Error letterError(const std::string& message) {
    return {"", 400, message, {}};
}

namespace {

// A transport error without a reply: reached or not, or too slow.
LetterFailure transportFailure(const platform::Error& error) {
    // A missing transport-failure key reads as an empty string and, like any value not listed
    // here, ends at the unreachable reason. Only a timeout gets the TimedOut kind; an insecure or
    // lost connection stays NoConnection but with its own reason.
    const std::string host = letterEndpointHost();
    auto it = error.userInfo.find(platform::kTransportFailureKey);
    const std::string failure = it != error.userInfo.end() ? it->second : std::string();
    if (failure == platform::kTransportTimedOut) {
        return {LetterFailureKind::TimedOut, timedOutReason(host), error};
    }
    if (failure == platform::kTransportInsecure) {
        return {LetterFailureKind::NoConnection, insecureReason(host), error};
    }
    if (failure == platform::kTransportConnectionLost) {
        return {LetterFailureKind::NoConnection, connectionLostReason(host), error};
    }
    return {LetterFailureKind::NoConnection, unreachableReason(host), error};
}

// A reason the service gave in another common shape ({"error":{"message":
// ...}} or {"message": ...}), where the reply holds neither key as text.
std::optional<std::string> otherReason(const nlohmann::json& reply) {
    // The nested shape is checked first, so {"error":{"message":"a"},"message":"b"} gives "a"; a
    // non-object "error" falls through to the top-level "message".
    if (auto it = reply.find("error"); it != reply.end() && it->is_object()) {
        if (auto m = it->find("message"); m != it->end() && m->is_string()) {
            return m->get<std::string>();
        }
    }
    if (auto m = reply.find("message"); m != reply.end() && m->is_string()) {
        return m->get<std::string>();
    }
    return std::nullopt;
}

// Both 4xx and 5xx count: 399 does not, 400 does.
bool isErrorStatus(long status) {
    return status >= 400;
}

// A reply without a letter or a reason: an error status says what happened
// (a stopped service behind a proxy, an empty 503); anything else is a reply
// that cannot be read.
LetterFailure withoutReason(long status, const platform::Error& error) {
    const std::string host = letterEndpointHost();
    // For example, an empty 503 becomes ServiceError with the status in its reason, while a 200
    // whose body cannot be read becomes UnreadableReply.
    if (isErrorStatus(status)) {
        return {LetterFailureKind::ServiceError, statusReason(host, status), error, status};
    }
    return {LetterFailureKind::UnreadableReply, unreadableReason(host), error, status};
}

LetterFailure refusal(const std::string& reason, long status, const platform::Error& error) {
    // A reason that is only whitespace counts as none, so it falls back to the status reason for
    // an error status, or else to the generic refusal; the kind is Refused in all three cases.
    auto trimmed = trimWhitespaceAndNewlines(reason);
    if (!trimmed.empty()) {
        return {LetterFailureKind::Refused, std::move(trimmed), error, status};
    }
    if (isErrorStatus(status)) {
        return {LetterFailureKind::Refused, statusReason(letterEndpointHost(), status), error,
                status};
    }
    return {LetterFailureKind::Refused, refusedWithoutReason(letterEndpointHost()), error, status};
}

LetterOutcome outcomeOf(const platform::HttpWireResponse& response) {
    if (response.error) {
        // A transport error is checked before the status and the body, so neither is consulted
        // when one is present.
        platform::debugLine("Error: " + response.error->description());
        platform::debugLine("Detailed Error: " + response.error->localizedDescription);
        return std::unexpected(transportFailure(*response.error));
    }
    const long status = response.status;
    auto parsed = platform::parseJsonReply(response.body);
    // The parse error itself becomes the failure's error, and the status decides between
    // ServiceError and UnreadableReply.
    if (!parsed) {
        platform::debugLine("Error: " + parsed.error().description());
        platform::debugLine("Detailed Error: " + parsed.error().localizedDescription);
        return std::unexpected(withoutReason(status, parsed.error()));
    }
    // A value that is not an object is read as an object without either
    // key, rather than leaving the caller waiting forever.
    static const nlohmann::json kEmpty = nlohmann::json::object();
    // A parse with no value, or a JSON array or number, reads as an empty object and ends at
    // withoutReason. A 200 array gives UnreadableReply, and a 500 array gives ServiceError.
    const nlohmann::json& reply = (*parsed && (*parsed)->is_object()) ? **parsed : kEmpty;
    // "response" wins when both keys are strings; a non-string "response" is ignored. The letter
    // is trimmed before it is returned.
    if (auto it = reply.find("response"); it != reply.end() && it->is_string()) {
        return trimWhitespaceAndNewlines(it->get<std::string>());
    }
    if (auto it = reply.find("error"); it != reply.end() && it->is_string()) {
        auto text = it->get<std::string>();
        platform::debugLine("Server responded with error: " + text);
        // The failure's error keeps the untrimmed text, while refusal trims the reason it shows.
        return std::unexpected(refusal(text, status, letterError(text)));
    }
    // Both remaining shapes carry this error, which is what sendLetterRequest hands on for them.
    const auto error = letterError("Invalid response format");
    if (auto reason = otherReason(reply)) {
        return std::unexpected(refusal(*reason, status, error));
    }
    return std::unexpected(withoutReason(status, error));
}

}  // namespace

void requestLetter(const std::string& prompt, long maxTokens, const std::string& token,
                   LetterOutcomeCompletion completion) {
    // The prompt is sent under "input" and the token under "appCheckToken".
    nlohmann::json parameters = {
        {"input", prompt}, {"max_tokens", maxTokens}, {"appCheckToken", token}};
    auto request = platform::services().http->request(letterEndpointUrl(), "POST", parameters,
                                                      {{"Content-Type", "application/json"}});

    // This handler only logs the raw body: an absent or empty body logs nothing, and a body that
    // is not UTF-8 logs a placeholder. The outcome does not depend on it.
    request->responseData([](const std::optional<platform::Bytes>& body) {
        if (!body || body->empty()) {
            return;
        }
        std::string text(body->begin(), body->end());
        platform::debugLine("Raw Response: " +
                            (isValidUtf8(text) ? text : std::string("Failed to decode data")));
    });

    request->response(
        [completion = std::move(completion)](const platform::HttpWireResponse& response) {
            completion(outcomeOf(response));
        });
}

void sendLetterRequest(const std::string& prompt, long maxTokens, const std::string& token,
                       LetterCompletion completion) {
    requestLetter(prompt, maxTokens, token,
                  [completion = std::move(completion)](LetterOutcome outcome) {
                      // A failure passes on only its platform::Error, so its kind and reason do
                      // not reach this caller.
                      if (outcome) {
                          completion(std::move(*outcome), std::nullopt);
                      } else {
                          completion(std::nullopt, std::move(outcome.error().error));
                      }
                  });
}

}  // namespace composer
