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

void sendLetterRequest(const std::string& prompt, long maxTokens, const std::string& token,
                       LetterCompletion completion) {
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
                completion(std::nullopt, result.error());
                return;
            }
            // A value that is not an object is read as an object without
            // either key, rather than leaving the caller waiting forever.
            static const nlohmann::json kEmpty = nlohmann::json::object();
            const nlohmann::json& reply = (*result && (*result)->is_object()) ? **result : kEmpty;
            if (auto it = reply.find("response"); it != reply.end() && it->is_string()) {
                completion(trimWhitespaceAndNewlines(it->get<std::string>()), std::nullopt);
                return;
            }
            if (auto it = reply.find("error"); it != reply.end() && it->is_string()) {
                auto text = it->get<std::string>();
                platform::debugLine("Server responded with error: " + text);
                completion(std::nullopt, letterError(text));
                return;
            }
            completion(std::nullopt, letterError("Invalid response format"));
        });
}

}  // namespace composer
