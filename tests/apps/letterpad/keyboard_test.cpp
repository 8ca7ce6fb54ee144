// The app by keyboard alone: Tab goes round the controls of the page shown
// and nowhere else, the shortcuts press the page's own buttons, Escape
// closes what stands over the page and abandons a wait, Ctrl+Q quits.

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>

#include <letterpad/platform/ui/undo_manager.h>

#include <letterpad/platform/progress_overlay.h>
#include "desktop_fixture.h"
#include "overlay_widgets.h"
#include "presentations.h"

namespace desktop_testing {
namespace {

QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

// With nothing focused the key goes to the active window, so shortcuts still reach the app.
void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : QApplication::activeWindow(), static_cast<Qt::Key>(code),
                    modifiers);
}

TEST_F(DesktopTest, TabGoesRoundThePageShownAndNeverOntoAnother) {
    runApp([&] {
        QStringList order;
        // Focus starts on no control, so six Tabs record five stops and then the wrap back to
        // History.
        for (int i = 0; i < 6; ++i) {
            key(Qt::Key_Tab);
            order << focusName();
        }
        // The History button in the bar above the page starts the round.
        EXPECT_EQ(order, QStringList({"Main.history", "CVSlide.textView", "CVSlide.paste",
                                      "CVSlide.open", "Main.continue", "Main.history"}));
        // Backtab from History goes back to Continue, the last stop of the round.
        key(Qt::Key_Backtab);
        EXPECT_EQ(focusName(), "Main.continue");

        // On the next page the round is that page's.
        key(Qt::Key_Return, Qt::ControlModifier);
        settle();
        ASSERT_EQ(page(), 1);
        // After the turn, the round starts again at History and then enters the new page's
        // controls.
        key(Qt::Key_Tab);
        EXPECT_EQ(focusName(), "Main.history");
        key(Qt::Key_Tab);
        EXPECT_EQ(focusName(), "JobDescriptionSlide.textView");
        key(Qt::Key_Tab);
        EXPECT_EQ(focusName(), "JobDescriptionSlide.paste");
    });
}

TEST_F(DesktopTest, CtrlTabTypesATabAndTabLeavesTheTextBox) {
    runApp([&] {
        auto* text = find<QPlainTextEdit>("CVSlide.textView");
        click(text);
        QTest::keyClicks(text, "Skills");
        // Ctrl+Tab puts a literal tab into the text; a plain Tab below moves the focus and leaves
        // the text as it was.
        QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClicks(text, "C++");
        settle();
        EXPECT_EQ(composer().slide1->textView->text(), "Skills\tC++");
        QTest::keyClick(text, Qt::Key_Tab);
        EXPECT_EQ(focusName(), "CVSlide.paste");
        EXPECT_EQ(composer().slide1->textView->text(), "Skills\tC++");
    });
}

// Typing after the page turned (Ctrl+Enter from the CV box, or Right from
// nowhere) goes into the text box of the page in view: never onto the
// hidden page, and never nowhere. Keys that are not text keep their own
// meaning there.
TEST_F(DesktopTest, KeysTypedAfterThePageTurnedGoIntoThePageInView) {
    runApp([&] {
        auto* text = find<QPlainTextEdit>("CVSlide.textView");
        click(text);
        QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
        settle();
        ASSERT_EQ(page(), 1);
        // The keys go to whatever holds focus after the turn, which must be the job description
        // box.
        QTest::keyClicks(QApplication::focusWidget(), "Baker at Crumb");
        settle();
        EXPECT_EQ(composer().slide1->textView->text(), "");
        EXPECT_EQ(composer().slide2->textView->text(), "Baker at Crumb");
        EXPECT_EQ(focusName(), "JobDescriptionSlide.textView");

        // Putting focus on the window leaves no text box holding it, so Right turns the page.
        window()->setFocus(Qt::OtherFocusReason);
        key(Qt::Key_Right);
        settle();
        ASSERT_EQ(page(), 2) << "Right outside a text box still turns the page";
        // An unshifted letter key with focus outside any box types "q" into the box of the page in
        // view.
        key(Qt::Key_Q);
        settle();
        EXPECT_EQ(composer().slide3->textView->text(), "q");
        EXPECT_EQ(composer().slide2->textView->text(), "Baker at Crumb");
    });
}

TEST_F(DesktopTest, CtrlVAndCtrlCPressThePagesPasteAndCopy) {
    runApp([&] {
        QGuiApplication::clipboard()->setText("Ada Lovelace");
        // Ctrl+V presses the page's Paste even though no text box has focus.
        key(Qt::Key_V, Qt::ControlModifier);
        settle();
        EXPECT_EQ(composer().slide1->textView->text(), "Ada Lovelace");

        composer().pageControl->userSelectPage(3);
        composer().slide4->textView->setText("Dear team,");
        settle();
        // Clearing the clipboard first means any text found afterwards came from the copy itself.
        QGuiApplication::clipboard()->clear();
        key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "Dear team,");
        // The confirmation shows asynchronously, so the test waits up to 2000 ms for it.
        EXPECT_TRUE(letterpad::desktop::DesktopApp::waitUntil(
            [&] { return visibleTexts(window()).contains("Copied to clipboard"); }, 2000));
    });
}

// Typing is the text box's own to undo; past it, Ctrl+Z takes back the
// paste that replaced the page, wherever the focus is on the page.
TEST_F(DesktopTest, CtrlZTakesBackTypingThenThePaste) {
    runApp([&] {
        auto* cv = find<QPlainTextEdit>("CVSlide.textView");
        click(cv);
        QTest::keyClicks(cv, "typed");
        settle();
        QGuiApplication::clipboard()->setText("Pasted CV");
        click(find("CVSlide.paste"));
        EXPECT_EQ(cv->toPlainText(), "Pasted CV");
        ASSERT_TRUE(app().undoManager());
        EXPECT_EQ(app().undoManager()->undoMenuItemTitle(), "Undo Paste");

        // The focus sits on the Paste button, so this Ctrl+Z reaches the app's undo manager, not
        // the box's own undo.
        key(Qt::Key_Z, Qt::ControlModifier);  // the focus is on the Paste button
        settle();
        EXPECT_EQ(composer().slide1->textView->text(), "typed");
        EXPECT_EQ(cv->toPlainText(), "typed");

        // Ctrl+Shift+Z redoes the paste.
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
        EXPECT_EQ(cv->toPlainText(), "Pasted CV");

        click(cv);
        // This keystroke belongs to the box's own undo, so the first Ctrl+Z below takes it back
        // before the paste.
        QTest::keyClicks(cv, "!");
        settle();
        key(Qt::Key_Z, Qt::ControlModifier);
        settle();
        EXPECT_EQ(cv->toPlainText(), "Pasted CV") << "the box's own typing first";
        key(Qt::Key_Z, Qt::ControlModifier);
        settle();
        EXPECT_EQ(cv->toPlainText(), "typed") << "then the paste";
    });
}

TEST_F(DesktopTest, EscapeClosesTheInvitationAndTheShareMenu) {
    // With the tour left unfinished, turning the page shows an alert.
    tourFinished = false;
    runApp([&] {
        key(Qt::Key_Return, Qt::ControlModifier);
        settle();
        QDialog* alert = app().renderer().presenter().alertDialog();
        ASSERT_NE(alert, nullptr);
        QTest::keyClick(alert, Qt::Key_Escape);
        settle();
        EXPECT_EQ(app().renderer().presenter().alertDialog(), nullptr);
        // Escape must close the alert without taking its accepting action.
        EXPECT_FALSE(app().reviewNotice().isVisible()) << "Escape is not \"Sure!\"";
    });
    tourFinished = true;
    // A second run gets a fresh app with the tour finished.
    runApp([&] {
        composer().pageControl->userSelectPage(3);
        settle();
        click(find("OutputSlide.share"));
        QMenu* menu = app().renderer().presenter().shareMenu();
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Escape);
        settle();
        EXPECT_EQ(app().renderer().presenter().shareMenu(), nullptr);
        // After Escape, no presented controller is left over the composer.
        EXPECT_EQ(composer().presentedViewController(), nullptr);
    });
}

TEST_F(DesktopTest, EscapeOrCancelAbandonsTheWaitForTheLetter) {
    runApp([&] {
        // The wait is abandoned twice, first by Escape and then by the Cancel button. The counter
        // is reset each round and must reach exactly 1.
        for (const bool byEscape : {true, false}) {
            int cancelled = 0;
            platform::ProgressOverlay::Show(std::nullopt, true);
            platform::ProgressOverlay::OfferCancel("Writing your letter…", [&] {
                ++cancelled;
                // The callback dismisses the overlay itself, and the test checks below that it
                // did.
                platform::ProgressOverlay::Dismiss();
            });
            settle();
            auto& overlay = app().progressOverlay();
            ASSERT_TRUE(overlay.isVisible());
            EXPECT_TRUE(visibleTexts(window()).contains("Writing your letter…"));
            EXPECT_TRUE(visibleTexts(window()).contains("Cancel"));
            if (byEscape) {
                key(Qt::Key_Escape);
            } else {
                click(overlay.cancelButton());
            }
            settle();
            EXPECT_EQ(cancelled, 1);
            EXPECT_FALSE(overlay.isVisible());
        }
    });
}

TEST_F(DesktopTest, CtrlQClosesTheWindow) {
    runApp([&] {
        key(Qt::Key_Q, Qt::ControlModifier);
        // No settle() is called, so the window must already be hidden by the time the key press
        // returns.
        EXPECT_FALSE(window()->isVisible());
    });
}

}  // namespace
}  // namespace desktop_testing
