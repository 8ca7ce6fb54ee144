/*
 * Checks a letter request in a fixed order, so the first failure decides the status. The order is
 * size (413), JSON shape, input and max_tokens (400), then the attestation token (401, or 400 for
 * a wrong type). Last comes whether the prompt holds enough to write from (400). A request that
 * passes comes back with its input moved out of the parsed JSON.
 */
#include "request_check.h"

#include <nlohmann/json.hpp>

#include <letterpad/platform/host/attestation_token.h>

#include "letter_writer.h"

namespace letter_service {

std::expected<LetterRequest, Rejection> checkLetterRequest(
    std::string_view body, std::string_view attestationKey,
    std::chrono::system_clock::time_point now) {
    auto reject = [](int status, std::string message) {
        return std::unexpected(Rejection{status, std::move(message)});
    };
    // This check runs before parsing, so a body over kMaximumBodyBytes is never parsed.
    if (body.size() > kMaximumBodyBytes) {
        return reject(413, "The request body is larger than 1 MiB.");
    }
    // This is the non-throwing overload: bad JSON gives a discarded value instead of an exception.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded()) {
        return reject(400, "The request body is not valid JSON.");
    }
    if (!json.is_object()) {
        return reject(400, "The request body must be a JSON object.");
    }

    auto input = json.find("input");
    if (input == json.end()) {
        return reject(400, "The field \"input\" is missing.");
    }
    if (!input->is_string()) {
        return reject(400, "The field \"input\" must be a string.");
    }

    auto maxTokens = json.find("max_tokens");
    if (maxTokens == json.end()) {
        return reject(400, "The field \"max_tokens\" is missing.");
    }
    // 750.0 and "750" are not integers.
    if (!maxTokens->is_number_integer()) {
        return reject(400, "The field \"max_tokens\" must be an integer.");
    }
    // Each branch reads the integer kind that nlohmann stored. For example, 4096 passes, while 0,
    // -3 and 5000 fail.
    bool inRange = maxTokens->is_number_unsigned()
                       ? maxTokens->get<std::uint64_t>() <= kMaximumTokens &&
                             maxTokens->get<std::uint64_t>() >= 1
                       : maxTokens->get<std::int64_t>() >= 1 &&
                             maxTokens->get<std::int64_t>() <= kMaximumTokens;
    if (!inRange) {
        return reject(400, "The field \"max_tokens\" must be between 1 and 4096.");
    }

    auto token = json.find("appCheckToken");
    if (token == json.end()) {
        return reject(401, "The field \"appCheckToken\" is missing.");
    }
    if (!token->is_string()) {
        return reject(400, "The field \"appCheckToken\" must be a string.");
    }
    // The token is checked against the time the caller passes in, not a clock read here.
    auto verified =
        platform::attestation::verify(attestationKey, token->get_ref<const std::string&>(), now);
    if (!verified) {
        return reject(401, "The attestation token is not valid: " + verified.error() + ".");
    }

    // No letter from nothing, whoever writes it.
    if (auto missing = missingLetterInput(input->get_ref<const std::string&>())) {
        // The writer's message goes into the reply unchanged.
        return reject(400, *missing);
    }

    // Moved, not copied: a prompt may be a megabyte.
    return LetterRequest{std::move(input->get_ref<std::string&>()),
                         static_cast<int>(maxTokens->get<std::int64_t>())};
}

}  // namespace letter_service
