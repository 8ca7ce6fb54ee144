/*
 * End-to-end tests of letter composing against a local HTTPS server: the fixture builds TLS
 * material, writes the attestation key the server was given to a file and records the server's
 * endpoint. Tests drive either the composer screens on a test platform whose curl client trusts
 * the fixture's CA, or the headless compose command through runCompose with arguments and
 * environment variables. They check the letter text, the failure sentence and line when the
 * service refuses, the history listing, and that a wrong key or an untrusted server gives exit
 * status 1 with the reason on stderr.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <letterpad/composer/main_view_controller.h>
#include <letterpad/composer/send_letter_request.h>
#include <letterpad/platform/host/curl_http_client.h>
#include <letterpad/platform/host/hmac_attestation_provider.h>
#include <letterpad/platform/testing/test_platform.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/resources/resources.h>
#include "compose.h"
#include "support/document_fixtures.h"
#include "support/local_https_server.h"
#include "support/tls_fixture.h"

namespace {

// The server is constructed with this key and the key file holds the same text, so its tokens are
// accepted; another key is refused.
const std::string kKey = "end-to-end-key-0123456789abcdefgh";

class LetterOverHttps : public ::testing::Test {
  protected:
    void SetUp() override {
        // Nothing below works without the TLS material, so the test stops here.
        ASSERT_TRUE(tls.ok());
        keyFile = tls.writeFile("attestation.key", kKey);
        endpoint = "127.0.0.1:" + std::to_string(server.port());
    }

    network_testing::TlsFixture tls;
    // Declared after tls, so tls is constructed first and the server can use it.
    network_testing::LocalHttpsServer server{tls, kKey};
    std::filesystem::path keyFile;
    std::string endpoint;
};

// Every provider it creates is an HMAC provider over the same key file, whichever app asks.
class OneFactory final : public platform::AppCheckProviderFactory {
  public:
    explicit OneFactory(std::filesystem::path key) : key_(std::move(key)) {}
    std::shared_ptr<platform::AppCheckProvider> createProvider(
        const platform::BackendApp&) override {
        return std::make_shared<platform::HmacAttestationProvider>(key_);
    }

  private:
    std::filesystem::path key_;
};

TEST_F(LetterOverHttps, ComposerShowsTheServicesLetterBuiltFromThePages) {
    platform::CurlHttpClient::Options options;
    options.caFile = tls.caFile();
    // The platform's steps point the composer at the local server and register resources; the curl
    // client trusts only the fixture's CA file given above.
    platform::testing::TestPlatform p(
        {.start = platform::Clock::now(),
         .steps = {composer::letterEndpointStep(endpoint), resources::registrationStep()},
         .http = std::make_shared<platform::CurlHttpClient>(options),
         .appCheckProviderFactory = std::make_shared<OneFactory>(keyFile)});
    auto home =
        platform::UIStoryboard::storyboardWithName("Main").instantiateViewControllerWithIdentifier(
            "HomeNavigationController");
    // The navigation controller's first view controller is taken as the composer; the dynamic_cast
    // to a reference throws if home is not a navigation controller.
    auto c = std::static_pointer_cast<composer::MainViewController>(
        dynamic_cast<platform::UINavigationController&>(*home).viewControllers()[0]);
    home->loadViewIfNeeded();

    // Each slide's text is set and then Continue tapped; the CV holds non-ASCII text and quotes.
    c->slide1->textView->setText(
        "Ada Quill\nSenior C++ engineer: Linux, CMake, \"低延迟\" systems.");
    c->btnContinue->tap();
    c->slide2->textView->setText("Acme seeks a C++ engineer with Linux experience.");
    c->btnContinue->tap();
    c->slide3->textView->setText("Mention my open-source work.");
    c->btnContinue->tap();
    // Runs the event loop until an outcome is shown, with 60 as the limit; failing it ends the
    // test.
    ASSERT_TRUE(p.loop.runUntil([&] { return c->outcomesShown() > 0; }, 60));

    const std::string letter = c->slide4->textView->text();
    EXPECT_NE(letter, composer::MainViewController::kRequestFailedText);
    EXPECT_TRUE(letter.starts_with("Dear ")) << letter;
    EXPECT_NE(letter.find("Ada Quill"), std::string::npos) << letter;
    // The service's letter ends in a line break that the page trims.
    EXPECT_TRUE(letter.ends_with("Ada Quill")) << "trimmed of the trailing line break";
    // A successful letter is followed by a review request as the last logged event.
    EXPECT_EQ(p.log->back(), "review.request");
}

struct ComposeRun {
    int status;
    std::string out, err;
};

// Runs the compose command in process and captures its status, stdout and stderr.
ComposeRun compose(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = letterpad::runCompose(args, out, err);
    return {status, out.str(), err.str()};
}

// No letter from nothing: the service refuses an empty CV and the page shows
// the usual error sentence; what was missing reaches only a debug line.
TEST_F(LetterOverHttps, AnEmptyCvGetsTheUsualErrorSentence) {
    platform::CurlHttpClient::Options options;
    options.caFile = tls.caFile();
    platform::testing::TestPlatform p(
        {.start = platform::Clock::now(),
         .steps = {composer::letterEndpointStep(endpoint), resources::registrationStep()},
         .http = std::make_shared<platform::CurlHttpClient>(options),
         .appCheckProviderFactory = std::make_shared<OneFactory>(keyFile)});
    auto home =
        platform::UIStoryboard::storyboardWithName("Main").instantiateViewControllerWithIdentifier(
            "HomeNavigationController");
    auto c = std::static_pointer_cast<composer::MainViewController>(
        dynamic_cast<platform::UINavigationController&>(*home).viewControllers()[0]);
    home->loadViewIfNeeded();

    // Continue on the CV slide with no text, leaving the CV empty.
    c->btnContinue->tap();
    c->slide2->textView->setText("Acme seeks a C++ engineer with Linux experience.");
    c->btnContinue->tap();
    // The third slide is left empty too.
    c->btnContinue->tap();
    ASSERT_TRUE(p.loop.runUntil([&] { return c->outcomesShown() > 0; }, 60));

    EXPECT_EQ(c->slide4->textView->text(), composer::MainViewController::kRequestFailedText);
    const std::string refusal =
        "Server responded with error: The CV is empty: a letter needs a CV and a job "
        "description of at least 5 words each.";
    EXPECT_NE(std::find(p.debug.lines().begin(), p.debug.lines().end(), refusal),
              p.debug.lines().end());
    // A refused letter logs no review request.
    EXPECT_EQ(std::find(p.log->begin(), p.log->end(), "review.request"), p.log->end());
    // Under the letter box: the service's own reason, and no Retry (the same
    // texts would be refused again).
    EXPECT_FALSE(c->slide4->failureLabel->isHidden());
    EXPECT_EQ(c->slide4->failureLabel->text(),
              "The CV is empty: a letter needs a CV and a job description of at least 5 words "
              "each.");
    EXPECT_TRUE(c->slide4->btnRetry->isHidden());
    ASSERT_TRUE(c->lastOutcome());
    // The outcome records the failure as a refusal.
    EXPECT_EQ(c->lastOutcome()->error().kind, composer::LetterFailureKind::Refused);
}

TEST_F(LetterOverHttps, HeadlessComposerExitsByWhatThePageShows) {
    auto home = tls.directory() / "home";
    // History is kept under the fixture's directory, so this test's one letter is the only entry.
    setenv("LETTERPAD_HOME", home.c_str(), 1);
    auto cv = tls.writeFile("cv.txt", "Ada Quill\nC++ engineer with 6 years of experience.\n");
    auto jd = tls.writeFile("jd.txt", "Acme seeks a C++ engineer.\n");
    const std::vector<std::string> args = {"--cv",      cv.string(),          "--jd",
                                           jd.string(), "--endpoint",         endpoint,
                                           "--ca-file", tls.caFile().string()};

    // The command reads the attestation key from this file.
    setenv("LETTERPAD_ATTESTATION_KEY_FILE", keyFile.c_str(), 1);
    auto ok = compose(args);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(ok.out.starts_with("Dear ")) << ok.out;
    EXPECT_TRUE(ok.out.ends_with("Ada Quill\n")) << ok.out;
    // Debug output goes to stderr, so stdout holds only the letter.
    EXPECT_EQ(ok.out.find("Raw Response"), std::string::npos) << "debug lines go to stderr";
    EXPECT_NE(ok.err.find("word count "), std::string::npos);
    EXPECT_EQ(ok.err.find(kKey), std::string::npos) << "the key never reaches a log";

    // The letter went into the history, which --history reads back.
    auto listed = compose({"--history"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(listed.out.starts_with("1  ")) << listed.out;
    EXPECT_TRUE(listed.out.ends_with("  Acme seeks a C++ engineer.\n")) << listed.out;
    // Exactly one history line.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1);
    // Entry 1 prints the same text as the original run.
    auto first = compose({"--history", "1"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, ok.out);

    // A key the service does not share: the service refuses the token.
    setenv("LETTERPAD_ATTESTATION_KEY_FILE",
           tls.writeFile("other.key", "another-key-0123456789abcdefghij").c_str(), 1);
    // Same arguments, only the key changed.
    auto refused = compose(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "Sorry, there was an error processing your request.\n");
    EXPECT_NE(refused.err.find("Server responded with error: "), std::string::npos) << refused.err;
    // The service's reason, as the letter page's failure line gives it.
    EXPECT_NE(refused.err.find("\nletterpad-compose: The attestation token is not valid: "),
              std::string::npos)
        << refused.err;

    // Without the development CA the server is not trusted.
    setenv("LETTERPAD_ATTESTATION_KEY_FILE", keyFile.c_str(), 1);
    // No --ca-file, so the fixture's self-issued server certificate is not trusted.
    auto untrusted = compose({"--cv", cv.string(), "--jd", jd.string(), "--endpoint", endpoint});
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_EQ(untrusted.out, "Sorry, there was an error processing your request.\n");
    EXPECT_NE(untrusted.err.find("Detailed Error: "), std::string::npos) << untrusted.err;
    EXPECT_NE(untrusted.err.find("\nletterpad-compose: letterpad could not make a secure "
                                 "connection to the letter service at " +
                                 endpoint + "\n"),
              std::string::npos)
        << untrusted.err;

    // Cleared so later tests in the process do not see them.
    unsetenv("LETTERPAD_ATTESTATION_KEY_FILE");
    unsetenv("LETTERPAD_HOME");
}

TEST_F(LetterOverHttps, HeadlessComposerWritesTheLetterFromAPdfCvAndADocxJobDescription) {
    setenv("LETTERPAD_HOME", (tls.directory() / "home").c_str(), 1);
    setenv("LETTERPAD_ATTESTATION_KEY_FILE", keyFile.c_str(), 1);
    // A one-page PDF with two text lines at the given positions.
    auto cv = tls.writeFile("cv.pdf", testing_support::pdf({{{72, 700, "Ada Quill"},
                                                             {72, 680,
                                                              "Senior C++ engineer: "
                                                              "Linux, CMake."}}}));
    // A Word document with two paragraphs in its body.
    auto jd = tls.writeFile(
        "jd.docx",
        testing_support::docx({testing_support::wordParagraph("C++ engineer") +
                                   testing_support::wordParagraph("Acme seeks a C++ engineer."),
                               {},
                               {}}));
    auto run = compose({"--cv", cv.string(), "--jd", jd.string(), "--endpoint", endpoint,
                        "--ca-file", tls.caFile().string()});
    // The text pulled from both files is enough for a letter ending in the name from the PDF.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("Dear ")) << run.out;
    EXPECT_TRUE(run.out.ends_with("Ada Quill\n")) << run.out;
    unsetenv("LETTERPAD_ATTESTATION_KEY_FILE");
    unsetenv("LETTERPAD_HOME");
}

}  // namespace
