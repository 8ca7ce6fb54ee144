#include "request_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <letterpad/platform/host/attestation_token.h>
#include <letterpad/text/prompt.h>

namespace {

using letter_service::checkLetterRequest;
using letter_service::Rejection;
using std::chrono::seconds;

const std::string kKey = "service-key-0123456789abcdefghij";
const std::chrono::system_clock::time_point kNow{seconds(1'720'000'000)};

std::string token() {
    return platform::attestation::mint(kKey, kNow).value();
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// The app's prompt for a CV and a job description of a few lines each.
const std::string kPrompt = composer::letterPrompt(
    "Ines Lobo\nPastry chef with 6 years of experience in hotel kitchens.",
    "Baker at Crumb & Co. Early shifts, sourdough and viennoiserie.", "Keep it short.");

std::string jsonString(const std::string& text) {
    return nlohmann::json(text).dump();
}

TEST(LetterRequestCheck, AcceptsTheAppsBodyInAnyMemberOrder) {
    const std::string t = inQuotes(token());
    const std::string input =
        composer::letterPrompt("Zoë \"Q\" Ångström\nBaker with 6 years of experience in Lyon.",
                               "Baker at Crumb & Co: early shifts and sourdough.", "");
    const std::string i = jsonString(input);
    const std::vector<std::pair<const char*, std::string>> bodies = {
        {"app order", R"({"input":)" + i + R"(,"max_tokens":750,"appCheckToken":)" + t + "}"},
        {"token first", R"({"appCheckToken":)" + t + R"(,"max_tokens":750,"input":)" + i + "}"},
        {"spaced, extra member", "{ \"max_tokens\" : 750 ,\n \"extra\": [1], \"input\": " + i +
                                     ", \"appCheckToken\": " + t + " }"},
    };
    for (const auto& [name, body] : bodies) {
        auto request = checkLetterRequest(body, kKey, kNow);
        ASSERT_TRUE(request.has_value()) << name << ": " << request.error().message;
        EXPECT_EQ(request->input, input) << name;
        EXPECT_EQ(request->maxTokens, 750) << name;
    }
}

TEST(LetterRequestCheck, AcceptsTheBoundsOfMaxTokens) {
    for (int value : {1, 4096}) {
        auto body = R"({"input":)" + jsonString(kPrompt) + R"(,"max_tokens":)" +
                    std::to_string(value) + R"(,"appCheckToken":)" + inQuotes(token()) + "}";
        EXPECT_EQ(checkLetterRequest(body, kKey, kNow).value().maxTokens, value);
    }
}

TEST(LetterRequestCheck, RejectsEachFaultWithItsStatusAndText) {
    const std::string t = inQuotes(token());
    auto with = [&](const std::string& input, const std::string& maxTokens,
                    const std::string& appCheckToken) {
        std::string body = "{";
        auto add = [&](const char* key, const std::string& value) {
            if (value.empty()) {
                return;
            }
            if (body.size() > 1) {
                body += ",";
            }
            body += inQuotes(key) + ":" + value;
        };
        add("input", input);
        add("max_tokens", maxTokens);
        add("appCheckToken", appCheckToken);
        return body + "}";
    };
    const std::string input = R"("Write it")";
    const std::string expired =
        inQuotes(platform::attestation::mint(kKey, kNow - seconds(301)).value());
    const std::string foreign =
        inQuotes(platform::attestation::mint("another-key-0123456789abcdef", kNow).value());

    struct Case {
        const char* name;
        std::string body;
        Rejection rejection;
    };
    const std::vector<Case> cases = {
        {"malformed JSON", R"({"input": "x", )", {400, "The request body is not valid JSON."}},
        {"empty body", "", {400, "The request body is not valid JSON."}},
        {"invalid UTF-8", "{\"input\":\"\xff\"}", {400, "The request body is not valid JSON."}},
        {"array", "[1,2,3]", {400, "The request body must be a JSON object."}},
        {"bare string", R"("input")", {400, "The request body must be a JSON object."}},
        {"null", "null", {400, "The request body must be a JSON object."}},
        {"missing input", with("", "750", t), {400, "The field \"input\" is missing."}},
        {"input a number", with("7", "750", t), {400, "The field \"input\" must be a string."}},
        {"input null", with("null", "750", t), {400, "The field \"input\" must be a string."}},
        {"missing max_tokens", with(input, "", t), {400, "The field \"max_tokens\" is missing."}},
        {"max_tokens 0",
         with(input, "0", t),
         {400, "The field \"max_tokens\" must be between 1 and 4096."}},
        {"max_tokens 4097",
         with(input, "4097", t),
         {400, "The field \"max_tokens\" must be between 1 and 4096."}},
        {"max_tokens negative",
         with(input, "-750", t),
         {400, "The field \"max_tokens\" must be between 1 and 4096."}},
        {"max_tokens huge",
         with(input, "18446744073709551615", t),
         {400, "The field \"max_tokens\" must be between 1 and 4096."}},
        {"max_tokens 750.5",
         with(input, "750.5", t),
         {400, "The field \"max_tokens\" must be an integer."}},
        {"max_tokens 750.0",
         with(input, "750.0", t),
         {400, "The field \"max_tokens\" must be an integer."}},
        {"max_tokens text",
         with(input, R"("750")", t),
         {400, "The field \"max_tokens\" must be an integer."}},
        {"max_tokens true",
         with(input, "true", t),
         {400, "The field \"max_tokens\" must be an integer."}},
        {"missing token", with(input, "750", ""), {401, "The field \"appCheckToken\" is missing."}},
        {"token a number",
         with(input, "750", "42"),
         {400, "The field \"appCheckToken\" must be a string."}},
        {"token garbage",
         with(input, "750", R"("not-a-token")"),
         {401, "The attestation token is not valid: the token is malformed."}},
        {"token expired",
         with(input, "750", expired),
         {401, "The attestation token is not valid: the token has expired."}},
        {"token of another key",
         with(input, "750", foreign),
         {401, "The attestation token is not valid: the token signature does not match."}},
    };
    for (const auto& c : cases) {
        auto result = checkLetterRequest(c.body, kKey, kNow);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.rejection) << c.name;
    }
}

TEST(LetterRequestCheck, RejectsBodiesOverOneMebibyteBeforeParsing) {
    // The limit counts bytes on the wire: exactly 1 MiB is still read.
    std::string prefix = R"({"max_tokens":750,"appCheckToken":)" + inQuotes(token()) +
                         R"(,"input":)" + jsonString(kPrompt);
    prefix.pop_back();  // the closing quote: the comments go on
    std::string atLimit =
        prefix + std::string(letter_service::kMaximumBodyBytes - prefix.size() - 2, 'a') + "\"}";
    ASSERT_EQ(atLimit.size(), letter_service::kMaximumBodyBytes);
    EXPECT_TRUE(checkLetterRequest(atLimit, kKey, kNow).has_value());

    std::string over(letter_service::kMaximumBodyBytes + 1, '{');
    EXPECT_EQ(checkLetterRequest(over, kKey, kNow).error(),
              (Rejection{413, "The request body is larger than 1 MiB."}));
}

TEST(LetterRequestCheck, RefusesAPromptWithoutACvOrAJobDescriptionToWriteFrom) {
    const std::string enough = "Pastry chef with 6 years of experience.";
    const std::string tail =
        ": a letter needs a CV and a job description of at least 5 words each.";
    struct Case {
        const char* name;
        std::string input;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"all empty", composer::letterPrompt("", "", ""),
         "The CV is empty and the job description is empty" + tail},
        {"blank CV", composer::letterPrompt(" \n\t ", enough, "I can start in May."),
         "The CV is empty" + tail},
        {"no job description", composer::letterPrompt(enough, "", ""),
         "The job description is empty" + tail},
        {"a name for a CV", composer::letterPrompt("Ines Lobo", enough, ""),
         "The CV has only 2 words" + tail},
        {"a title for a job", composer::letterPrompt(enough, "Baker at Crumb", ""),
         "The job description has only 3 words" + tail},
        {"not the app's prompt", "Write me a cover letter please.",
         "The job description is empty" + tail},
        {"empty input", "", "The CV is empty and the job description is empty" + tail},
    };
    for (const auto& c : cases) {
        auto body = R"({"input":)" + jsonString(c.input) + R"(,"max_tokens":750,"appCheckToken":)" +
                    inQuotes(token()) + "}";
        auto result = checkLetterRequest(body, kKey, kNow);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), (Rejection{400, c.message})) << c.name;
    }
    // The token is checked first: a stranger learns nothing about the input rules.
    auto stranger = R"({"input":"","max_tokens":750,"appCheckToken":"not-a-token"})";
    EXPECT_EQ(checkLetterRequest(stranger, kKey, kNow).error().status, 401);
}

TEST(LetterRequestCheck, NeverRepeatsTheTokenInARejection) {
    auto forged = token();
    forged[3] = forged[3] == 'a' ? 'b' : 'a';
    auto body = R"({"input":"x","max_tokens":750,"appCheckToken":)" + inQuotes(forged) + "}";
    auto result = checkLetterRequest(body, kKey, kNow);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message.find(forged), std::string::npos);
}

}  // namespace
