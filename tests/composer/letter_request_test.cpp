// The letter request as a user drives it: Continue on the comments page,
// the token, the request on the wire, the reply and what the page shows.

#include <gmock/gmock.h>

#include <letterpad/composer/send_letter_request.h>
#include "composer_fixture.h"

namespace {

using platform::debugLine;
using ::testing::ElementsAre;

// The fixed prompt prefix that the request puts before the CV; the expected input is this prefix,
// the CV, then "\nJob Description: " with the job text and "\nComments: " with the comments, so
// every label is there even when its field is empty.
constexpr const char* kIntro =
    "You are an AI assistant tasked with writing a cover letter. Based on the following CV and "
    "job description, generate a cover letter that highlights relevant experiences and skills "
    "for the job.\nCV: ";

// One whole successful generation: composing ends on page 3 with one POST sent and the overlay up,
// then a 200 reply fills the letter box, removes the overlay and asks for a review, in a fixed
// order of events.
TEST_F(ComposerTest, LetterArrivesTrimmedWithOverlayAndReviewInOrder) {
    composeLetter("CV text", "JD text", "Notes");
    EXPECT_EQ(page(), 3);
    // ASSERT rather than EXPECT because the next line reads sent()[0], which would be out of range
    // if nothing had been sent.
    ASSERT_EQ(p.http->sent().size(), 1u);
    const auto& wire = p.http->sent()[0];
    EXPECT_EQ(wire.method, "POST");
    EXPECT_EQ(wire.url, "https://" + composer::letterEndpointHost() + "/letter_request.php");
    EXPECT_EQ(wire.headers, (platform::HttpHeaders{{"Content-Type", "application/json"}}));
    // sentBody() parses the wire body, so this comparison ignores key order and spacing; the token
    // is the one the fake app check hands out by default.
    EXPECT_EQ(sentBody(),
              (nlohmann::json{{"input", std::string(kIntro) +
                                            "CV text\nJob Description: JD text\nComments: Notes"},
                              {"max_tokens", 750},
                              {"appCheckToken", "test-token"}}));
    EXPECT_TRUE(p.overlay->visible);

    // Clearing here keeps only the debug lines the reply produces, so the list below starts at the
    // raw echo.
    p.debug.clear();
    p.http->reply(200, R"({"response":"  \n Dear Ms Rao,\n\n  I apply.  \n\n"})");
    p.runUntilIdle();

    EXPECT_EQ(output(), "Dear Ms Rao,\n\n  I apply.");
    EXPECT_FALSE(p.overlay->visible);
    // The raw line echoes the body exactly as received, escapes included; the count splits the
    // trimmed letter on whitespace: "Dear", "Ms", "Rao,", "I", "apply." gives 5.
    EXPECT_THAT(p.debug.lines(),
                ElementsAre("Raw Response: {\"response\":\"  \\n Dear Ms Rao,\\n\\n  I apply.  "
                            "\\n\\n\"}",
                            "word count 5"));
    // The review request comes only after the overlay is dismissed; both analytics calls carry the
    // same "Asked:" / "First_Time" pair, one as a JSON object and one as a list of pairs.
    EXPECT_THAT(
        *p.log,
        ElementsAre(
            "appcheck.getToken", "overlay.show nil interaction",
            "overlay.offerCancel Writing your letter…",
            "http.POST https://" + composer::letterEndpointHost() + "/letter_request.php",
            "overlay.dismiss", R"(backendAnalytics.logEvent Review {"Asked:":"First_Time"})",
            R"(crashAnalytics.logEvent Review [["Asked:","First_Time"]])", "review.request"));
}

// The CV holds quotes, a backslash, a tab, a newline and non-ASCII bytes; the prompt must carry
// them unchanged, with escaping left to the JSON on the wire.
TEST_F(ComposerTest, BodyCarriesInputsVerbatimAndMaxTokensAsInteger) {
    const std::string cv = "Quote \" backslash \\ tab\t\nline two \xC3\xA9\xF0\x9F\x99\x8F";
    composeLetter(cv, "", "");
    auto body = sentBody();
    EXPECT_EQ(body["input"], std::string(kIntro) + cv + "\nJob Description: \nComments: ");
    EXPECT_TRUE(body["max_tokens"].is_number_integer());
    // Searching the raw text rather than the parsed JSON shows that 750 is written as a bare
    // integer, not as a string or a float.
    EXPECT_NE(p.http->sent()[0].body.find("\"max_tokens\":750"), std::string::npos);
    // No field value other than the prompt holds a space, so any space the serializer added
    // between keys or after colons would come before "You are" and fail here, whatever order the
    // keys are in.
    EXPECT_EQ(p.http->sent()[0].body.find(' '), p.http->sent()[0].body.find("You are") + 3)
        << "compact JSON: the first space is inside the prompt";
}

// Empty fields are not checked before sending: the request still goes out, and each label is
// followed directly by its empty value.
TEST_F(ComposerTest, AllEmptyInputsStillSendTheRequest) {
    composeLetter("", "", "");
    EXPECT_EQ(sentBody()["input"], std::string(kIntro) + "\nJob Description: \nComments: ");
}

// One row of the reply table: the status and body the fake server returns, the text the letter
// page must then show, and the debug lines expected after the raw echo.
struct ReplyCase {
    const char* name;
    long status;
    std::string body;
    std::string shown;
    std::vector<std::string> debugAfterRaw;  // debug lines after the "Raw Response" one
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row runs in its own fixture, so every reply meets a fresh composer with one request
// pending.
class ReplyTable : public ComposerTest, public ::testing::WithParamInterface<ReplyCase> {};

// Only the comments field is filled; the prompt does not matter here, only how each reply is
// turned into page text and debug lines.
TEST_P(ReplyTable, ShowsLetterOrFixedSentence) {
    const auto& c = GetParam();
    composeLetter("", "", "x");
    // Clearing after composing makes the expected list begin with the raw echo of the reply.
    p.debug.clear();
    p.http->reply(c.status, c.body);
    p.runUntilIdle();
    EXPECT_EQ(output(), c.shown);
    // Every body in this table is valid UTF-8, so each row's first debug line is the body itself
    // after "Raw Response: ".
    std::vector<std::string> expected{"Raw Response: " + c.body};
    expected.insert(expected.end(), c.debugAfterRaw.begin(), c.debugAfterRaw.end());
    EXPECT_EQ(p.debug.lines(), expected);
    EXPECT_FALSE(p.overlay->visible);
}

// kSorry is what the page shows when a reply yields no letter; kInvalid is the debug line, per the
// rows below, for a body that parses but has neither a string "response" nor a string "error".
const std::string kSorry = "Sorry, there was an error processing your request.";
const std::string kInvalid = R"(Error: Error Domain= Code=400 "Invalid response format")";

// The rows show the following. The status is ignored when the body has a string "response". A
// string "error" gives the sentence and two lines. A non-string "response" falls through to
// "error", and a string "response" wins in either key order. Top-level arrays, strings and null
// act like an empty object. A body that is not JSON logs its parse error three times. The last
// argument names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTable,
    ::testing::Values(
        ReplyCase{"status_500_with_response_is_a_letter",
                  500,
                  R"({"response":"Hi there"})",
                  "Hi there",
                  {"word count 2"}},
        ReplyCase{"status_200_with_error",
                  200,
                  R"({"error":"quota exceeded"})",
                  kSorry,
                  {"Server responded with error: quota exceeded",
                   R"(Error: Error Domain= Code=400 "quota exceeded")"}},
        ReplyCase{"response_number_falls_to_error",
                  200,
                  R"({"response":5,"error":"bad"})",
                  kSorry,
                  {"Server responded with error: bad", R"(Error: Error Domain= Code=400 "bad")"}},
        ReplyCase{"response_wins_over_error",
                  200,
                  R"({"error":"e","response":"ok"})",
                  "ok",
                  {"word count 1"}},
        ReplyCase{"response_number_alone", 200, R"({"response":5})", kSorry, {kInvalid}},
        ReplyCase{"empty_object", 200, "{}", kSorry, {kInvalid}},
        ReplyCase{
            "whitespace_letter_is_empty", 200, R"({"response":" \n\t "})", "", {"word count 0"}},
        // Not an object: read as an object with neither key.
        ReplyCase{"top_level_array", 200, "[1,2]", kSorry, {kInvalid}},
        ReplyCase{"top_level_string", 200, "\"hello\"", kSorry, {kInvalid}},
        ReplyCase{"top_level_null", 200, "null", kSorry, {kInvalid}},
        ReplyCase{"html_page",
                  502,
                  "<html><body>Bad gateway</body></html>",
                  kSorry,
                  {"Error: Error Domain=letterpad.http Code=1 \"JSON could not be serialized "
                   "because of error: The data couldn\xE2\x80\x99t be read because it isn\xE2\x80"
                   "\x99t in the correct format.\"",
                   "Detailed Error: JSON could not be serialized because of error: The data "
                   "couldn\xE2\x80\x99t be read because it isn\xE2\x80\x99t in the correct "
                   "format.",
                   "Error: Error Domain=letterpad.http Code=1 \"JSON could not be serialized "
                   "because of error: The data couldn\xE2\x80\x99t be read because it isn\xE2\x80"
                   "\x99t in the correct format.\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// A letter that trims to nothing still counts as a success: the box is emptied and the review
// request is still the last event.
TEST_F(ComposerTest, WhitespaceLetterStillAsksForReview) {
    composeLetter("a", "b", "c");
    p.http->reply(200, R"({"response":"   "})");
    p.runUntilIdle();
    EXPECT_EQ(output(), "");
    EXPECT_EQ(p.log->back(), "review.request");
}

// First, a body that is not valid UTF-8 is echoed as a fixed phrase yet still ends in the sorry
// sentence. Then a second request answered with no body logs only kInvalid, with no raw echo at
// all.
TEST_F(ComposerTest, RawResponseThatIsNotUtf8IsReportedAndEmptyBodyInvalid) {
    composeLetter("a", "b", "c");
    p.debug.clear();
    p.http->reply(200, "\xFF\xFE");
    p.runUntilIdle();
    EXPECT_EQ(p.debug.lines().at(0), "Raw Response: Failed to decode data");
    EXPECT_EQ(output(), kSorry);

    // Continue on the letter page sends nothing; to send again the test returns to the comments
    // page and presses Continue there.
    pressContinue();  // page 3: nothing
    composer->pageControl->setCurrentPage(2);
    pressContinue();
    p.runUntilIdle();
    p.debug.clear();
    // A 204 with no body, unlike the undecodable bytes above, produces no "Raw Response" line.
    p.http->replyWithoutBody(204);
    p.runUntilIdle();
    EXPECT_EQ(p.debug.lines(), std::vector<std::string>{kInvalid});
}

// A transport error is logged as its full description, then its message alone, then the
// description again, and the page shows the sorry sentence.
TEST_F(ComposerTest, TransportFailureLogsBothLinesThenShowsSentence) {
    composeLetter("a", "b", "c");
    p.debug.clear();
    p.http->fail({"letterpad.http", 7, "Could not connect to the server.", {}});
    p.runUntilIdle();
    EXPECT_THAT(
        p.debug.lines(),
        ElementsAre(
            R"(Error: Error Domain=letterpad.http Code=7 "Could not connect to the server.")",
            "Detailed Error: Could not connect to the server.",
            R"(Error: Error Domain=letterpad.http Code=7 "Could not connect to the server.")"));
    EXPECT_EQ(output(), kSorry);
    // Dismiss is the last event, so a failed request logs no analytics and asks for no review.
    EXPECT_EQ(p.log->back(), "overlay.dismiss");
}

// A failed attestation stops everything before the overlay: a fixed sentence in the letter box, no
// request, one log event, and one debug line carrying the error's message.
TEST_F(ComposerTest, AttestationErrorSendsNothingAndNeverShowsOverlay) {
    p.appCheck->nextError = platform::Error{"attest", 3, "Key file missing", {}};
    composeLetter("a", "b", "c");
    EXPECT_EQ(output(), "There was an issue verifying the request. Please try again later.");
    EXPECT_TRUE(p.http->sent().empty());
    EXPECT_THAT(*p.log, ElementsAre("appcheck.getToken"));
    EXPECT_EQ(p.debug.lines(),
              std::vector<std::string>{"Failed to fetch attestation token: Key file missing"});
}

// With the token reset and no error set, the token callback gets neither, and the composer changes
// nothing: the old letter stays and no outcome is counted.
TEST_F(ComposerTest, TokenCallbackWithNeitherTokenNorErrorDoesNothing) {
    typeInto(3, "previous letter");
    p.appCheck->nextToken.reset();
    composeLetter("a", "b", "c");
    EXPECT_EQ(output(), "previous letter");
    EXPECT_TRUE(p.http->sent().empty());
    EXPECT_EQ(composer->outcomesShown(), 0);
}

// Two requests are in flight at once; each reply writes the page when it arrives, so the older
// request answering last decides what is shown.
TEST_F(ComposerTest, OverlappingGenerationsLeaveTheLastArrivingResult) {
    composeLetter("first", "b", "c");
    composer->pageControl->userSelectPage(2);
    typeInto(0, "second");
    pressContinue();
    p.runUntilIdle();
    ASSERT_EQ(p.http->pendingCount(), 2u);
    // The second body has the CV as typed just before the second Continue, and the composer's
    // cvText follows it too.
    EXPECT_NE(sentBody(1)["input"].get<std::string>().find("CV: second"), std::string::npos);
    EXPECT_EQ(composer->cvText, "second");

    // The third argument picks which pending request answers; index 1 is the newer one, so this
    // reply comes first.
    p.http->reply(200, R"({"response":"Letter two"})", 1);
    p.runUntilIdle();
    p.http->reply(200, R"({"response":"Letter one"})", 0);
    p.runUntilIdle();
    EXPECT_EQ(output(), "Letter one");
    // Each reply dismisses the overlay, but only one review request is made for the two letters.
    EXPECT_EQ(std::count(p.log->begin(), p.log->end(), "overlay.dismiss"), 2);
    EXPECT_EQ(std::count(p.log->begin(), p.log->end(), "review.request"), 1)
        << "the second letter of the day asks for no review";
}

// The user may stop waiting for a letter: the overlay goes at once, the
// letter box keeps what it had, and the reply, whenever it comes, is ignored.
TEST_F(ComposerTest, AbandonedWaitKeepsTheLetterBoxAndIgnoresTheReply) {
    // The letter box starts with text, so the test can show that an abandoned wait leaves it
    // alone.
    typeInto(3, "previous letter");
    composeLetter("a", "b", "c");
    ASSERT_TRUE(p.overlay->visible);
    p.log->clear();
    p.debug.clear();

    // userCancels() reports whether there was a wait to abandon: true the first time, false once
    // it is gone.
    ASSERT_TRUE(p.overlay->userCancels());
    EXPECT_FALSE(p.overlay->visible);
    EXPECT_FALSE(p.overlay->userCancels()) << "one wait is abandoned once";

    p.http->reply(200, R"({"response":"Late letter"})");
    p.runUntilIdle();
    EXPECT_EQ(output(), "previous letter");
    EXPECT_EQ(composer->outcomesShown(), 0);
    // The clear above makes this list hold only what follows the cancel; the late reply adds no
    // event of its own.
    EXPECT_THAT(*p.log, ElementsAre("overlay.userCancels", "overlay.dismiss"))
        << "no second dismiss, no review";
    // The late reply is still echoed raw before it is dropped, between the two notes about the
    // abandoned wait.
    EXPECT_THAT(p.debug.lines(), ElementsAre("Letter request abandoned; its reply will be ignored.",
                                             R"(Raw Response: {"response":"Late letter"})",
                                             "Ignored the reply to an abandoned letter request."));
}

// The abandoned request stays pending while a new one is sent from the comments page, so two
// replies are outstanding and the overlay is back for the new wait.
TEST_F(ComposerTest, AfterAnAbandonedWaitTheNextLetterArrivesAsUsual) {
    composeLetter("a", "b", "c");
    ASSERT_TRUE(p.overlay->userCancels());
    composer->pageControl->userSelectPage(2);
    pressContinue();
    p.runUntilIdle();
    ASSERT_EQ(p.http->pendingCount(), 2u);
    EXPECT_TRUE(p.overlay->visible);

    // The abandoned reply comes while the new wait goes on: it leaves it be.
    p.http->reply(200, R"({"response":"Old letter"})", 0);
    // Answering the old request leaves the new wait's overlay up and writes nothing; the letter
    // box was empty before.
    p.runUntilIdle();
    EXPECT_TRUE(p.overlay->visible);
    EXPECT_EQ(output(), "");

    // Index 0 again: once the old request has been answered, the new one is the only request
    // pending.
    p.http->reply(200, R"({"response":"New letter"})", 0);
    p.runUntilIdle();
    EXPECT_FALSE(p.overlay->visible);
    EXPECT_EQ(output(), "New letter");
}

}  // namespace
