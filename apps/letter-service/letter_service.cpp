#include "letter_service.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "letter_writer.h"
#include "request_check.h"

namespace letter_service {
namespace {

void replyJson(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
}

void replyError(httplib::Response& res, int status, const std::string& message) {
    replyJson(res, status, {{"error", message}});
}

std::string statusText(int status) {
    switch (status) {
        case 400:
            return "The request is not valid.";
        case 404:
            return "Not found.";
        case 405:
            return "Method not allowed.";
        case 413:
            return "The request body is larger than 1 MiB.";
        case 414:
            return "The request URI is too long.";
        default:
            return status >= 500 ? "The server could not handle the request."
                                 : "The request could not be handled.";
    }
}

}  // namespace

void installRoutes(httplib::Server& server, const std::shared_ptr<const ServiceConfig>& config) {
    server.set_payload_max_length(kMaximumBodyBytes);

    server.Post("/letter_request.php", [config](const httplib::Request& req,
                                                httplib::Response& res) {
        auto now = config->clock ? config->clock() : std::chrono::system_clock::now();
        auto request = checkLetterRequest(req.body, config->attestationKey, now);
        if (!request) {
            replyError(res, request.error().status, request.error().message);
            return;
        }
        if (!config->chat) {
            replyJson(res, 200, {{"response", writeLetter(request->input, request->maxTokens)}});
            return;
        }
        auto letter = askChatServer(*config->chat, request->input, request->maxTokens);
        if (!letter) {
            replyError(res, 502, letter.error());
            return;
        }
        replyJson(res, 200, {{"response", *letter}});
    });

    server.Get("/letter_request.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", "POST");
        replyError(res, 405, "Use POST for /letter_request.php.");
    });

    // Replies that the library makes itself (404, 413, ...) get a JSON body too.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            replyError(res, res.status, statusText(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));

    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
            replyError(res, 500, statusText(500));
        });

    if (config->log) {
        server.set_logger([config](const httplib::Request& req, const httplib::Response& res) {
            config->log(req.method + " " + req.path + " " + std::to_string(res.status) + " (" +
                        std::to_string(req.body.size()) + " bytes in, " +
                        std::to_string(res.body.size()) + " bytes out)");
        });
    }
}

}  // namespace letter_service
