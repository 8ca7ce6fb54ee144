#include <letterpad/composer/send_letter_request.h>

#include <letterpad/build_settings.h>

#include <nlohmann/json.hpp>

#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/http.h>
#include <letterpad/platform/services.h>
#include <letterpad/text/text.h>

namespace composer {
namespace {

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
    const std::string host = letterEndpointHost();
    auto it = error.userInfo.find(platform::kTransportFailureKey);
    if (it != error.userInfo.end() && it->second == platform::kTransportTimedOut) {
        return {LetterFailureKind::TimedOut, timedOutReason(host), error};
    }
    return {LetterFailureKind::NoConnection, unreachableReason(host), error};
}

// A reason the service gave in another common shape ({"error":{"message":
// ...}} or {"message": ...}), where the reply holds neither key as text.
std::optional<std::string> otherReason(const nlohmann::json& reply) {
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

std::string reasonOrDefault(const std::string& reason) {
    auto trimmed = trimWhitespaceAndNewlines(reason);
    return trimmed.empty() ? refusedWithoutReason(letterEndpointHost()) : trimmed;
}

}  // namespace

void requestLetter(const std::string& prompt, long maxTokens, const std::string& token,
                   LetterOutcomeCompletion completion) {
    nlohmann::json parameters = {
        {"input", prompt}, {"max_tokens", maxTokens}, {"appCheckToken", token}};
    auto request = platform::services().http->request(letterEndpointUrl(), "POST", parameters,
                                                      {{"Content-Type", "application/json"}});

    request->responseData([](const std::optional<platform::Bytes>& body) {
        if (!body || body->empty()) {
            return;
        }
        std::string text(body->begin(), body->end());
        platform::debugLine("Raw Response: " +
                            (isValidUtf8(text) ? text : std::string("Failed to decode data")));
    });

    request->responseJSON(
        [completion = std::move(completion)](
            const std::expected<std::optional<nlohmann::json>, platform::Error>& result) {
            if (!result) {
                platform::debugLine("Error: " + result.error().description());
                platform::debugLine("Detailed Error: " + result.error().localizedDescription);
                // A body that is not JSON came from somewhere; anything else
                // is the transport's.
                const auto& e = result.error();
                if (!e.userInfo.contains(platform::kTransportFailureKey) &&
                    e.domain == platform::kJsonReplyErrorDomain &&
                    e.code == platform::kJsonReplyNotJson) {
                    completion(std::unexpected(LetterFailure{LetterFailureKind::UnreadableReply,
                                                             unreadableReason(letterEndpointHost()),
                                                             result.error()}));
                } else {
                    completion(std::unexpected(transportFailure(result.error())));
                }
                return;
            }
            // A value that is not an object is read as an object without
            // either key, rather than leaving the caller waiting forever.
            static const nlohmann::json kEmpty = nlohmann::json::object();
            const nlohmann::json& reply = (*result && (*result)->is_object()) ? **result : kEmpty;
            if (auto it = reply.find("response"); it != reply.end() && it->is_string()) {
                completion(trimWhitespaceAndNewlines(it->get<std::string>()));
                return;
            }
            if (auto it = reply.find("error"); it != reply.end() && it->is_string()) {
                auto text = it->get<std::string>();
                platform::debugLine("Server responded with error: " + text);
                completion(std::unexpected(LetterFailure{
                    LetterFailureKind::Refused, reasonOrDefault(text), letterError(text)}));
                return;
            }
            const auto error = letterError("Invalid response format");
            if (auto reason = otherReason(reply)) {
                completion(std::unexpected(
                    LetterFailure{LetterFailureKind::Refused, reasonOrDefault(*reason), error}));
                return;
            }
            completion(
                std::unexpected(LetterFailure{LetterFailureKind::UnreadableReply,
                                              unreadableReason(letterEndpointHost()), error}));
        });
}

void sendLetterRequest(const std::string& prompt, long maxTokens, const std::string& token,
                       LetterCompletion completion) {
    requestLetter(prompt, maxTokens, token,
                  [completion = std::move(completion)](LetterOutcome outcome) {
                      if (outcome) {
                          completion(std::move(*outcome), std::nullopt);
                      } else {
                          completion(std::nullopt, std::move(outcome.error().error));
                      }
                  });
}

}  // namespace composer
