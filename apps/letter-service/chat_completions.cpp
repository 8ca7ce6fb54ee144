#include "chat_completions.h"

#include <httplib.h>

namespace letter_service {
namespace {

std::string describe(httplib::Error error) {
    switch (error) {
        case httplib::Error::Connection:
            return "no connection";
        case httplib::Error::ConnectionTimeout:
            return "the connection timed out";
        case httplib::Error::Read:
            return "no complete reply";
        case httplib::Error::Write:
            return "the request could not be sent";
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLServerVerification:
        case httplib::Error::SSLLoadingCerts:
            return "no trusted TLS connection";
        default:
            return httplib::to_string(error);
    }
}

}  // namespace

std::expected<ChatEndpoint, std::string> chatEndpoint(std::string_view url) {
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::unexpected("The chat server URL needs a scheme (http or https).");
    }
    auto scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") {
        return std::unexpected("The chat server URL must use http or https.");
    }
    auto hostStart = schemeEnd + 3;
    auto pathStart = url.find('/', hostStart);
    auto host = url.substr(hostStart, pathStart == std::string_view::npos ? std::string_view::npos
                                                                          : pathStart - hostStart);
    if (host.empty() || host.find_first_of("?#@ ") != std::string_view::npos) {
        return std::unexpected("The chat server URL has no usable host.");
    }
    std::string path(pathStart == std::string_view::npos ? "" : url.substr(pathStart));
    if (path.find_first_of("?# ") != std::string::npos) {
        return std::unexpected("The chat server URL must not carry a query or fragment.");
    }
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    if (!path.ends_with("/chat/completions")) {
        path += path.ends_with("/v1") ? "/chat/completions" : "/v1/chat/completions";
    }
    return ChatEndpoint{std::string(url.substr(0, hostStart)) + std::string(host), path};
}

nlohmann::json chatRequestBody(std::string_view model, std::string_view prompt, int maxTokens) {
    return {{"model", model},
            {"messages", nlohmann::json::array({{{"role", "user"}, {"content", prompt}}})},
            {"max_tokens", maxTokens},
            {"stream", false}};
}

std::expected<std::string, std::string> letterFromChatReply(int status, std::string_view body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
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
    return content->get<std::string>();
}

std::expected<std::string, std::string> askChatServer(const ChatServer& server,
                                                      std::string_view prompt, int maxTokens) {
    auto endpoint = chatEndpoint(server.url);
    if (!endpoint) {
        return std::unexpected(endpoint.error());
    }
    httplib::Client client(endpoint->origin);
    if (!client.is_valid()) {
        return std::unexpected("The chat server URL is not usable.");
    }
    client.set_connection_timeout(std::chrono::seconds(10));
    client.set_read_timeout(server.timeout);
    client.set_write_timeout(std::chrono::seconds(30));
    auto body = chatRequestBody(server.model, prompt, maxTokens)
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto result = client.Post(endpoint->path, body, "application/json");
    if (!result) {
        return std::unexpected("The letter writer could not be reached (" +
                               describe(result.error()) + ").");
    }
    return letterFromChatReply(result->status, result->body);
}

}  // namespace letter_service
