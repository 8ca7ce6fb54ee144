// A letter end to end against the reference service, then copy (with the
// toast) and the share menu.

#include <stdlib.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>

#include <letterpad/composer/send_letter_request.h>
#include "desktop_fixture.h"
#include "letter_writer.h"
#include "overlay_widgets.h"
#include "presentations.h"
#include "support/reference_service.h"

namespace desktop_testing {
namespace {

using letterpad::desktop::ProgressOverlayWidget;

// The expected letter is built from these same strings, so the test compares the app's output with
// the reference writer's output for identical input.
constexpr const char* kCv =
    "Ada Lovelace\nSoftware engineer with 6 years of experience in C++ and Qt.\n"
    "Built a compiler for the Analytical Engine.";
constexpr const char* kJob = "Role: Senior C++ Engineer\nCompany: Babbage Ltd\nWe want C++ and Qt.";
constexpr const char* kComments = "Keep it short.";

// Strips spaces, tabs, CR and LF at both ends; empty or all-blank input returns an empty string.
// For "  hi\n", first is 2 and last is 3, so substr(2, 2) gives "hi".
std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Endpoint, CA file and key file are set before runApp. An ASSERT inside the lambda only leaves
// the lambda, so the unsetenv after it still runs.
TEST_F(DesktopTest, WritesALetterAgainstTheReferenceServiceAndInvitesARating) {
    ReferenceService service;
    ASSERT_TRUE(service.ok());
    options.endpoint = service.endpoint();
    options.caFile = service.caFile();
    setenv("LETTERPAD_ATTESTATION_KEY_FILE", service.keyFile().c_str(), 1);
    runApp([&] {
        // Each input goes in through the clipboard and its page's Paste button. The third
        // Continue, from the comments page, lands on page 3.
        QGuiApplication::clipboard()->setText(kCv);
        click(find("CVSlide.paste"));
        click(find("Main.continue"));
        QGuiApplication::clipboard()->setText(kJob);
        click(find("JobDescriptionSlide.paste"));
        click(find("Main.continue"));
        auto* comments = find<QPlainTextEdit>("CommentsSlide.textView");
        click(comments);
        QTest::keyClicks(comments, kComments);
        click(find("Main.continue"));
        EXPECT_EQ(page(), 3);

        // The wait allows up to 60 seconds, since the request goes out to the reference service.
        ASSERT_TRUE(letterpad::desktop::DesktopApp::waitUntil(
            [&] { return composer().outcomesShown() > 0; }, 60000));
        settle();
        // The app must show exactly the reference writer's letter for the same prompt and
        // max_tokens, with outer whitespace stripped.
        const std::string expected = trimmed(letter_service::writeLetter(
            composer::letterPrompt(kCv, kJob, kComments), static_cast<int>(composer().max_tokens)));
        // The controller's text and the on-screen text box are both checked, so neither can lag
        // behind the other.
        EXPECT_EQ(composer().slide4->textView->text(), expected);
        EXPECT_EQ(find<QPlainTextEdit>("OutputSlide.textView")->toPlainText().toStdString(),
                  expected);
        EXPECT_TRUE(expected.starts_with("Dear Babbage Hiring Team,"));
        EXPECT_EQ(app().progressOverlay().phase(), ProgressOverlayWidget::Phase::Hidden);

        // The first letter of the day asks for a rating: a notice, no store.
        auto& notice = app().reviewNotice();
        // This expects the notice on this run; the debug line confirms the review request was
        // logged rather than sent to a store.
        EXPECT_TRUE(notice.isVisible());
        EXPECT_TRUE(visibleTexts(window()).contains(letterpad::desktop::ReviewNotice::kText));
        EXPECT_NE(std::find(debug.lines().begin(), debug.lines().end(),
                            "Review requested: please rate letterpad"),
                  debug.lines().end());
        click(notice.dismissButton());
        EXPECT_FALSE(notice.isVisible());
    });
    unsetenv("LETTERPAD_ATTESTATION_KEY_FILE");
}

TEST_F(DesktopTest, WithoutAnAttestationKeyTheLetterPageSaysSo) {
    // Unset first, so no key is left over from another test whatever the order.
    unsetenv("LETTERPAD_ATTESTATION_KEY_FILE");
    runApp([&] {
        // Jumps to the comments page and sends with whatever the draft holds; only the
        // verification failure is checked.
        composer().pageControl->userSelectPage(2);
        settle();
        click(find("Main.continue"));
        ASSERT_TRUE(letterpad::desktop::DesktopApp::waitUntil(
            [&] { return composer().outcomesShown() > 0; }, 10000));
        settle();
        EXPECT_EQ(find<QPlainTextEdit>("OutputSlide.textView")->toPlainText(),
                  composer::MainViewController::kVerificationFailedText);
    });
}

// The letter service stopped: the line under the letter box says so, and
// Retry sends the request again.
TEST_F(DesktopTest, AStoppedServiceIsNamedUnderTheLetterBoxWithRetry) {
    // The service here only supplies a CA file and key file; requests go to the endpoint below.
    ReferenceService service;
    ASSERT_TRUE(service.ok());
    // A port nothing listens on.
    options.endpoint = "127.0.0.1:1";
    options.caFile = service.caFile();
    setenv("LETTERPAD_ATTESTATION_KEY_FILE", service.keyFile().c_str(), 1);
    runApp([&] {
        // The observation records every outcome for the whole lambda. Counting entries lets the
        // test wait for exactly the first and then the second request.
        std::vector<composer::LetterOutcome> outcomes;
        composer::LetterOutcomeObservation observation(
            [&](const composer::LetterOutcome& outcome) { outcomes.push_back(outcome); });
        composer().pageControl->userSelectPage(2);
        settle();
        // Continue pressed with Ctrl+Enter from the comments box.
        auto* comments = find("CommentsSlide.textView");
        click(comments);
        QTest::keyClick(comments, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(
            letterpad::desktop::DesktopApp::waitUntil([&] { return outcomes.size() == 1; }, 20000));
        settle();
        EXPECT_EQ(find<QPlainTextEdit>("OutputSlide.textView")->toPlainText(),
                  composer::MainViewController::kRequestFailedText);
        auto* line = find<QLabel>("OutputSlide.failure");
        ASSERT_TRUE(line);
        EXPECT_TRUE(onScreen(line, window()));
        // The failure line names the endpoint the app was given.
        EXPECT_EQ(line->text(), "letterpad could not reach the letter service at 127.0.0.1:1");
        auto* box = find("OutputSlide.textView");
        EXPECT_LE(box->geometry().bottom(), line->geometry().top()) << "the line is under the box";
        auto* retry = find("OutputSlide.retry");
        ASSERT_TRUE(retry);
        EXPECT_TRUE(onScreen(retry, window()));
        // Continue does nothing on the letter page: Retry has the focus, and
        // Enter sends the request again.
        EXPECT_EQ(QApplication::focusWidget(), retry);

        // Return on the focused Retry sends a second request. It fails the same way, as
        // NoConnection, and logs the retry line.
        QTest::keyClick(retry, Qt::Key_Return);
        ASSERT_TRUE(
            letterpad::desktop::DesktopApp::waitUntil([&] { return outcomes.size() == 2; }, 20000));
        EXPECT_EQ(outcomes[1].error().kind, composer::LetterFailureKind::NoConnection);
        EXPECT_NE(
            std::find(debug.lines().begin(), debug.lines().end(), "Retrying the letter request."),
            debug.lines().end());
    });
    unsetenv("LETTERPAD_ATTESTATION_KEY_FILE");
}

// The letter on the output page, as the pipeline leaves it.
void showLetter(composer::MainViewController& c, const std::string& letter) {
    // Selects page 3 and sets the text directly, without any request.
    c.pageControl->userSelectPage(3);
    c.slide4->textView->setText(letter);
}

TEST_F(DesktopTest, CopyPutsTheLetterOnTheClipboardAndFadesAToast) {
    runApp([&] {
        showLetter(composer(), "Dear team,\nyours, Ada");
        settle();
        QWidget* copy = find("OutputSlide.copy");
        QTest::mouseClick(copy, Qt::LeftButton);
        // One round of event processing runs before the clipboard is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "Dear team,\nyours, Ada");
        // The toast stands over the page, then fades and goes.
        EXPECT_TRUE(letterpad::desktop::DesktopApp::waitUntil(
            [&] { return visibleTexts(window()).contains("Copied to clipboard"); }, 2000));
        EXPECT_TRUE(letterpad::desktop::DesktopApp::waitUntil(
            [&] { return !visibleTexts(window()).contains("Copied to clipboard"); }, 10000));
        // Then the overlay's check mark.
        EXPECT_TRUE(letterpad::desktop::DesktopApp::waitUntil(
            [&] {
                return app().progressOverlay().phase() == ProgressOverlayWidget::Phase::Success;
            },
            5000));
    });
}

TEST_F(DesktopTest, TheShareMenuOffersCopySaveAndMailAndItsCopyWorks) {
    runApp([&] {
        showLetter(composer(), "Dear team,\nshared.");
        settle();
        QWidget* share = find("OutputSlide.share");
        click(share);
        QMenu* menu = app().renderer().presenter().shareMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        QStringList titles;
        for (QAction* action : menu->actions()) {
            titles << action->text();
        }
        // The order matters, since the copy step below takes the first action.
        EXPECT_EQ(titles, QStringList({"Copy", "Save as Text File…", "Save as PDF…", "E-mail…"}));
        // Anchored at the share button.
        const QPoint anchor = share->mapToGlobal(QPoint(0, share->height()));
        EXPECT_LE((menu->pos() - anchor).manhattanLength(), 2);

        // Cleared first, so the text found afterwards can only have come from the Copy action.
        QGuiApplication::clipboard()->clear();
        QAction* copy = menu->actions().front();
        // The menu is hidden before triggering, as a choice from it would hide it. The presenter
        // must then drop the menu and leave nothing presented.
        menu->hide();
        copy->trigger();
        settle();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "Dear team,\nshared.");
        EXPECT_EQ(composer().presentedViewController(), nullptr);
        EXPECT_EQ(app().renderer().presenter().shareMenu(), nullptr);
    });
}

}  // namespace
}  // namespace desktop_testing
