// A failed letter says why: under the letter box a line with the reason (the
// service's own where it gave one) and Retry, which sends the same request
// again. The letter box keeps the fixed sentence, and every front end hears
// the outcome as one value.

#include <gmock/gmock.h>

#include <letterpad/composer/letter_outcome.h>
#include <letterpad/composer/send_letter_request.h>
#include <letterpad/platform/http.h>
#include "composer_fixture.h"

namespace {

using composer::LetterFailureKind;
using composer::LetterOutcome;
using ::testing::ElementsAre;

// The letter box shows this sentence after every failure in the table below; the service's reason
// goes to the line under it instead.
const std::string kSorry = "Sorry, there was an error processing your request.";

class FailureLineTest : public ComposerTest {
  protected:
    composer::OutputSlide& letterPage() { return *composer->slide4; }
    // Every call also checks that Retry is hidden whenever the line is; EXPECT rather than ASSERT
    // lets the caller's own check still report.
    bool lineShown() {
        const bool shown = !letterPage().failureLabel->isHidden();
        if (!shown) {
            EXPECT_TRUE(letterPage().btnRetry->isHidden()) << "no Retry without the line";
        }
        return shown;
    }
    bool retryShown() { return !letterPage().btnRetry->isHidden(); }
    std::string line() { return letterPage().failureLabel->text(); }
    // The bottom edge of the letter text view; it rises when the failure line takes room and
    // returns when the line goes.
    double letterBoxBottom() { return letterPage().textView->frame().maxY(); }

    // Every outcome delivered to the observation, in order. It is declared before observation, so
    // it exists before the callback can fire and outlives it.
    std::vector<LetterOutcome> heard;
    composer::LetterOutcomeObservation observation{
        [this](const LetterOutcome& outcome) { heard.push_back(outcome); }};
};

// Builds a transport error as the HTTP layer reports one. The value under kTransportFailureKey
// names the kind of failure, which picks the reason shown; an error without that key counts as no
// connection, as the table shows.
platform::Error transportError(const char* failure, const char* description) {
    return {
        "letterpad.http.transport", 7, description, {{platform::kTransportFailureKey, failure}}};
}

struct FailureCase {
    const char* name;
    // Either a reply (status, body) or a transport error.
    long status;
    std::string body;
    // Set only for cases that fail before any reply; status then stays 0 and body empty.
    std::optional<platform::Error> transport;
    LetterFailureKind kind;
    std::string reason;  // HOST stands for the endpoint's host
    bool retry;          // whether Retry is offered
};

[[maybe_unused]] void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Replaces the first HOST only; each expected reason holds at most one. The host comes from
// letterEndpointHost, so the cases do not fix it.
std::string withHost(std::string text) {
    if (auto at = text.find("HOST"); at != std::string::npos) {
        text.replace(at, 4, composer::letterEndpointHost());
    }
    return text;
}

class FailureKinds : public FailureLineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureKinds, TheLineGivesTheReasonAndTheBoxTheFixedSentence) {
    const auto& c = GetParam();
    // Taken before anything fails, so the shrink below can be measured against the full-height
    // box.
    const double fullBottom = letterBoxBottom();
    EXPECT_FALSE(lineShown());
    composeLetter("CV", "Job", "");
    // The request is pending after composeLetter; exactly one of these answers it.
    if (c.transport) {
        p.http->fail(*c.transport);
    } else {
        p.http->reply(c.status, c.body);
    }
    p.runUntilIdle();

    EXPECT_EQ(output(), kSorry);
    ASSERT_TRUE(lineShown());
    EXPECT_EQ(line(), withHost(c.reason));
    EXPECT_EQ(retryShown(), c.retry);
    // The box must end at or above the line's top and be shorter than before.
    EXPECT_LE(letterBoxBottom(), letterPage().failureLabel->frame().minY())
        << "the box makes room for the line";
    EXPECT_LT(letterBoxBottom(), fullBottom);

    ASSERT_EQ(heard.size(), 1u);
    // The outcome is the error side. Its kind, reason and status are all checked, with status 0
    // for transport cases.
    ASSERT_FALSE(heard[0].has_value());
    EXPECT_EQ(heard[0].error().kind, c.kind);
    EXPECT_EQ(heard[0].error().reason, withHost(c.reason));
    EXPECT_EQ(heard[0].error().status, c.status);
    // The composer keeps the last outcome, equal to what front ends heard.
    ASSERT_TRUE(composer->lastOutcome());
    EXPECT_EQ(*composer->lastOutcome(), heard[0]);
}

// Shared by the three 200 replies that hold neither a letter nor an error.
const std::string kUnreadable = "The letter service at HOST sent a reply letterpad could not read";

// Read across the cases: a non-blank "error" string, or an error object's "message", is shown as
// the service's own reason whatever the status. A blank one keeps the Refused kind but takes its
// wording from the status. Retry follows the status rather than the kind: 400, 401, 404, 413, 422
// and a 200 refusal offer none, while 429, 500, 502, 503 and 599 do, as does every transport
// failure and unreadable reply. A status with no known name, like 599, shows as the bare number.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureKinds,
    ::testing::Values(
        // The service's own reason; the same texts would be refused again.
        FailureCase{
            "refused_with_its_reason", 422,
            R"({"error":"a letter needs a CV and a job description of at least 5 words each"})",
            std::nullopt, LetterFailureKind::Refused,
            "a letter needs a CV and a job description of at least 5 words each", false},
        FailureCase{"refused_in_another_shape", 429,
                    R"({"error":{"message":"Too many letters; wait a minute."}})", std::nullopt,
                    LetterFailureKind::Refused, "Too many letters; wait a minute.", true},
        FailureCase{"busy_with_its_reason", 503,
                    R"({"error":"The letter service is busy; try again in 1 second."})",
                    std::nullopt, LetterFailureKind::Refused,
                    "The letter service is busy; try again in 1 second.", true},
        FailureCase{"refused_without_words", 400, R"({"error":"  "})", std::nullopt,
                    LetterFailureKind::Refused,
                    "The letter service at HOST turned the request down (HTTP 400 Bad Request)",
                    false},
        FailureCase{"an_error_in_a_success", 200, R"({"error":""})", std::nullopt,
                    LetterFailureKind::Refused,
                    "The letter service at HOST refused to write this letter", false},
        // An HTTP error without a reason: the status says what happened.
        FailureCase{"unavailable_with_an_empty_body", 503, "", std::nullopt,
                    LetterFailureKind::ServiceError,
                    "The letter service at HOST is unavailable at the moment (HTTP 503 Service "
                    "Unavailable)",
                    true},
        FailureCase{"a_proxy_page_for_a_stopped_service", 502,
                    "<html><body><h1>502 Bad Gateway</h1></body></html>", std::nullopt,
                    LetterFailureKind::ServiceError,
                    "The letter service at HOST is unavailable at the moment (HTTP 502 Bad "
                    "Gateway)",
                    true},
        FailureCase{"a_failure_of_the_service", 500, "", std::nullopt,
                    LetterFailureKind::ServiceError,
                    "The letter service at HOST failed while writing the letter (HTTP 500 "
                    "Internal Server Error)",
                    true},
        FailureCase{"too_many_letters_without_words", 429, "", std::nullopt,
                    LetterFailureKind::ServiceError,
                    "The letter service at HOST is busy with too many letters; try again in a "
                    "minute (HTTP 429 Too Many Requests)",
                    true},
        FailureCase{"too_long", 413, "", std::nullopt, LetterFailureKind::ServiceError,
                    "The texts are too long for the letter service at HOST (HTTP 413 Content "
                    "Too Large)",
                    false},
        FailureCase{"no_service_at_that_address", 404, "<html>Not Found</html>", std::nullopt,
                    LetterFailureKind::ServiceError,
                    "There is no letter service at HOST (HTTP 404 Not Found)", false},
        FailureCase{"a_json_error_without_either_key", 401, R"({"detail":"no"})", std::nullopt,
                    LetterFailureKind::ServiceError,
                    "The letter service at HOST turned the request down (HTTP 401 Unauthorized)",
                    false},
        FailureCase{"an_unknown_status", 599, "", std::nullopt, LetterFailureKind::ServiceError,
                    "The letter service at HOST failed while writing the letter (HTTP 599)", true},
        // No reply at all.
        FailureCase{
            "no_connection", 0, "",
            transportError(platform::kTransportNoConnection, "Could not connect to the server."),
            LetterFailureKind::NoConnection, "letterpad could not reach the letter service at HOST",
            true},
        FailureCase{"an_error_without_a_kind_is_no_connection", 0, "",
                    platform::Error{"elsewhere", 3, "Broken pipe", {}},
                    LetterFailureKind::NoConnection,
                    "letterpad could not reach the letter service at HOST", true},
        FailureCase{"no_secure_connection", 0, "",
                    transportError(platform::kTransportInsecure,
                                   "The certificate for this server is invalid."),
                    LetterFailureKind::NoConnection,
                    "letterpad could not make a secure connection to the letter service at HOST",
                    true},
        FailureCase{
            "connection_lost", 0, "",
            transportError(platform::kTransportConnectionLost, "The network connection was lost."),
            LetterFailureKind::NoConnection,
            "The connection to the letter service at HOST broke before it answered", true},
        FailureCase{"time_out", 0, "",
                    transportError(platform::kTransportTimedOut, "The request timed out."),
                    LetterFailureKind::TimedOut,
                    "The letter service at HOST did not answer in time", true},
        // A success that holds no letter.
        FailureCase{"html_page_with_success", 200, "<html>Welcome</html>", std::nullopt,
                    LetterFailureKind::UnreadableReply, kUnreadable, true},
        FailureCase{"empty_success", 200, "", std::nullopt, LetterFailureKind::UnreadableReply,
                    kUnreadable, true},
        FailureCase{"neither_key", 200, R"({"letter":"Dear"})", std::nullopt,
                    LetterFailureKind::UnreadableReply, kUnreadable, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An HTTP error without a reason logs as any reply without a letter does,
// and the overlay goes before the line shows.
TEST_F(FailureLineTest, AnHttpErrorWithoutAReasonLogsAsBeforeAndNamesItsStatus) {
    composeLetter("a", "b", "c");
    // Clearing both logs after composing leaves only what the reply itself causes.
    p.log->clear();
    p.debug.clear();
    p.http->reply(503, "");
    p.runUntilIdle();
    // An empty 503 body gives one debug line, and the log shows only the overlay's dismissal.
    EXPECT_THAT(p.debug.lines(),
                ElementsAre(R"(Error: Error Domain= Code=400 "Invalid response format")"));
    EXPECT_THAT(*p.log, ElementsAre("overlay.dismiss"));
    EXPECT_EQ(line(), withHost("The letter service at HOST is unavailable at the moment (HTTP "
                               "503 Service Unavailable)"));

    // Back on the comments page, Continue posts a new request for the 502 reply.
    composer->pageControl->userSelectPage(2);
    pressContinue();
    p.runUntilIdle();
    p.debug.clear();
    p.http->reply(502, "<html>Bad Gateway</html>");
    p.runUntilIdle();
    // An HTML body is logged raw, then as a failed JSON read, before the error line.
    EXPECT_THAT(p.debug.lines(),
                ElementsAre("Raw Response: <html>Bad Gateway</html>",
                            ::testing::StartsWith("Error: Error Domain=letterpad.http Code=1 "),
                            ::testing::StartsWith("Detailed Error: JSON could not be serialized"),
                            ::testing::StartsWith("Error: Error Domain=letterpad.http Code=1 ")));
    EXPECT_EQ(line(), withHost("The letter service at HOST is unavailable at the moment (HTTP "
                               "502 Bad Gateway)"));
}

TEST_F(FailureLineTest, ALongOrBrokenReasonFitsTheLineAndStaysWholeInTheOutcome) {
    std::string words;
    // Forty words make the reason far longer than the line allows.
    for (int i = 0; i < 40; ++i) {
        words += "word" + std::to_string(i) + " ";
    }
    // A blank line, a tab and a trailing space test how each side treats whitespace.
    const std::string reason = "First line\n\nsecond\tline " + words;
    composeLetter("CV", "Job", "");
    p.http->reply(400, nlohmann::json{{"error", reason}}.dump());
    p.runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    // The outcome keeps the reason as sent, minus the trailing space; the newlines and the tab
    // stay.
    EXPECT_EQ(heard[0].error().reason, reason.substr(0, reason.size() - 1)) << "trimmed only";
    // On the line, every whitespace run becomes one space and the text is cut with an ellipsis.
    // "First line second line " is 23 characters, word0 to word9 with their spaces are 60, and
    // word10 to word20 are 76, so 159 come before the ellipsis.
    const std::string expected =
        "First line second line word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 "
        "word10 word11 word12 word13 word14 word15 word16 word17 word18 word19 word20…";
    // The ellipsis is one character but several bytes in UTF-8, hence the size check in bytes.
    EXPECT_EQ(expected.size(), 159u + std::string("…").size()) << "160 characters at most";
    EXPECT_EQ(line(), expected);
}

TEST_F(FailureLineTest, ALetterHidesTheLineAndGivesTheBoxItsRoomBack) {
    const double fullBottom = letterBoxBottom();
    composeLetter("CV", "Job", "");
    // A 200 whose body carries an error is a failure, so the line shows.
    p.http->reply(200, R"({"error":"busy"})");
    p.runUntilIdle();
    ASSERT_TRUE(lineShown());

    // Retry posts a second request, which the next reply answers with a letter.
    letterPage().btnRetry->tap();
    p.runUntilIdle();
    p.http->reply(200, R"({"response":"Dear Ms Rao"})");
    p.runUntilIdle();
    EXPECT_EQ(output(), "Dear Ms Rao");
    EXPECT_FALSE(lineShown());
    // The box is back to its full height once the line hides.
    EXPECT_EQ(letterBoxBottom(), fullBottom);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], LetterOutcome("Dear Ms Rao"));
}

TEST_F(FailureLineTest, RetrySendsTheSameRequestAgainWithAFreshToken) {
    composeLetter("My CV", "The job", "Short, please");
    p.http->fail(transportError(platform::kTransportNoConnection, "Could not connect."));
    p.runUntilIdle();
    ASSERT_TRUE(lineShown());

    // The pages change after the failure; Retry sends what failed.
    typeInto(0, "Another CV");
    // Clearing here lets the checks below see only what Retry does.
    p.log->clear();
    p.debug.clear();
    letterPage().btnRetry->tap();
    p.runUntilIdle();

    ASSERT_EQ(p.http->sent().size(), 2u);
    EXPECT_EQ(p.http->sent()[1].body, p.http->sent()[0].body) << "the same JSON body";
    EXPECT_EQ(page(), 3);
    // Retry goes through the whole send: a fresh token, the overlay with its cancel offer, then
    // the POST to the letter endpoint.
    EXPECT_THAT(*p.log, ElementsAre("appcheck.getToken", "overlay.show nil interaction",
                                    "overlay.offerCancel Writing your letter…",
                                    "http.POST " + composer::letterEndpointUrl()));
    EXPECT_THAT(p.debug.lines(), ElementsAre("Retrying the letter request."));

    p.http->reply(200, R"({"response":"Dear reader"})");
    p.runUntilIdle();
    EXPECT_EQ(output(), "Dear reader");
    // cvText holds the request's texts, "My CV", not the "Another CV" typed after the failure.
    EXPECT_EQ(composer->cvText, "My CV") << "the captured texts are the request's";

    // Nothing failed last: Retry has nothing to send.
    letterPage().btnRetry->tap();
    p.runUntilIdle();
    EXPECT_EQ(p.http->sent().size(), 2u);
}

TEST_F(FailureLineTest, AVerificationFailureSaysSoAndRetryAsksForATokenAgain) {
    // Token fetching fails, so no request is ever posted.
    p.appCheck->nextError = platform::Error{"attest", 3, "Key file missing", {}};
    composeLetter("a", "b", "c");
    // A verification failure shows its own sentence in the box instead of kSorry.
    EXPECT_EQ(output(), "There was an issue verifying the request. Please try again later.");
    ASSERT_TRUE(lineShown());
    EXPECT_EQ(line(), "letterpad could not verify this request with the letter service");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].error().kind, LetterFailureKind::NotVerified);
    // The outcome carries the underlying error, here the token's failure text.
    EXPECT_EQ(heard[0].error().error.localizedDescription, "Key file missing");
    EXPECT_TRUE(p.http->sent().empty());

    // With the token failure gone, Retry asks for a token again and only then posts.
    p.appCheck->nextError.reset();
    letterPage().btnRetry->tap();
    p.runUntilIdle();
    ASSERT_EQ(p.http->sent().size(), 1u);
    // The body's input holds the three texts, labelled one per line, in page order.
    EXPECT_THAT(sentBody()["input"].get<std::string>(),
                ::testing::HasSubstr("CV: a\nJob Description: b\nComments: c"));
}

TEST_F(FailureLineTest, CopyAndShareKeepWorkingOnTheFixedSentence) {
    composeLetter("a", "b", "c");
    p.http->reply(500, R"({"error":"model offline"})");
    p.runUntilIdle();
    // The service's words "model offline" go to the line; copy still takes the box's fixed
    // sentence.
    button("OutputSlide.copy")->tap();
    EXPECT_EQ(platform::UIPasteboard::generalPasteboard().string(), kSorry);
}

// A new wait, from Retry or Continue: the old reason no longer holds, and
// the letter box has its room back until the new outcome.
TEST_F(FailureLineTest, TheLineGoesWhileANewRequestWaits) {
    const double fullBottom = letterBoxBottom();
    // Runs once with Retry and once with Continue as the way to start the new wait.
    for (const bool byRetry : {true, false}) {
        SCOPED_TRACE(byRetry ? "Retry" : "Continue");
        // Going back to the first page lets composeLetter's three presses reach the letter page
        // again.
        composer->pageControl->userSelectPage(0);
        composeLetter("a", "b", "c");
        // A 503 first and a 500 next give different wording, so the check after the second reply
        // proves the line was rewritten.
        p.http->reply(503, "");
        p.runUntilIdle();
        ASSERT_TRUE(lineShown());
        if (byRetry) {
            letterPage().btnRetry->tap();
        } else {
            composer->pageControl->userSelectPage(2);
            pressContinue();
        }
        p.runUntilIdle();
        // Checked while the overlay is still up, before any reply.
        EXPECT_TRUE(p.overlay->visible);
        EXPECT_FALSE(lineShown());
        EXPECT_EQ(letterBoxBottom(), fullBottom);
        p.http->reply(500, "");
        p.runUntilIdle();
        ASSERT_TRUE(lineShown());
        EXPECT_EQ(line(), withHost("The letter service at HOST failed while writing the letter "
                                   "(HTTP 500 Internal Server Error)"));
        EXPECT_TRUE(retryShown());
        // Retry from a second failure also hides the line at once.
        letterPage().btnRetry->tap();
        p.runUntilIdle();
        EXPECT_FALSE(lineShown());
        p.http->reply(200, R"({"response":"ok"})");
        p.runUntilIdle();
        EXPECT_EQ(output(), "ok");
        EXPECT_FALSE(lineShown());
    }
}

// Stopping the wait leaves the letter page as it was: the fixed sentence
// and, under it, the reason it failed.
TEST_F(FailureLineTest, CancellingTheWaitBringsTheReasonBack) {
    composeLetter("a", "b", "c");
    // A 422 refusal offers no Retry, so Continue is the only way to ask again.
    p.http->reply(422, R"({"error":"The job description is empty."})");
    p.runUntilIdle();
    ASSERT_TRUE(lineShown());
    EXPECT_FALSE(retryShown());
    composer->pageControl->userSelectPage(2);
    // Continue from the comments page starts a new wait and hides the line.
    pressContinue();
    p.runUntilIdle();
    EXPECT_FALSE(lineShown());
    // The user stops the wait from the overlay.
    ASSERT_TRUE(p.overlay->userCancels());
    p.runUntilIdle();
    EXPECT_EQ(output(), kSorry);
    ASSERT_TRUE(lineShown());
    // The line shows the earlier 422 reason again, not a new one for the cancel, and still without
    // Retry.
    EXPECT_EQ(line(), "The job description is empty.");
    EXPECT_FALSE(retryShown());
}

}  // namespace
