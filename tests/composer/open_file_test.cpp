// The CV and job-description pages filled from a file: chosen with Open…,
// or dropped onto the page. A file that cannot be used leaves the page's text
// and says why in an alert; nothing is sent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <letterpad/composer/slides.h>
#include <letterpad/platform/file_chooser.h>
#include "composer_fixture.h"
#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace {

using platform::UIAlertAction;
using platform::UIAlertController;
using ::testing::ElementsAre;
using testing_support::TempDir;
using testing_support::wordParagraph;
using testing_support::writeFile;

// Helpers for the file tests: file() writes the given bytes under a per-test temporary directory
// and returns the path; alert() gives the controller presented over the navigation stack only if
// it is an alert, and nullptr otherwise.
class OpenFileTest : public ComposerTest {
  protected:
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        writeFile(dir.path() / name, bytes);
        return dir.path() / name;
    }
    UIAlertController* alert() {
        return dynamic_cast<UIAlertController*>(nav->presentedViewController().get());
    }
    // Casts a page to the paste slide so a test can call openFile directly, without the chooser.
    composer::PasteSlide* pasteSlide(int page) {
        return dynamic_cast<composer::PasteSlide*>(slide(page));
    }

    // The directory lives as long as the fixture, so the written files exist for the whole test.
    TempDir dir;
};

// Open shows a chooser whose title, filter name and patterns depend on the page; the text changes
// only after a choice and a run of the loop. Each PDF line and each Word paragraph ends with a
// newline.
TEST_F(OpenFileTest, OpenFillsThePageFromTheChosenFile) {
    const auto cv =
        file("cv.pdf", testing_support::pdf({{{72, 700, "Jane Doe"}, {72, 680, "C++ engineer"}}}));
    const auto jd = file(
        "job.docx", testing_support::docx(
                        {wordParagraph("Acme seeks") + wordParagraph("an engineer."), {}, {}}));
    typeInto(0, "typed before");

    button("CVSlide.open")->tap();
    ASSERT_TRUE(p.fileChooser->isOpen());
    const platform::FileChooserRequest& request = p.fileChooser->requests().at(0);
    EXPECT_EQ(request.title, "Open your CV");
    EXPECT_EQ(request.filterName, "Documents");
    EXPECT_THAT(request.patterns,
                ElementsAre("*.pdf", "*.docx", "*.odt", "*.txt", "*.md", "*.markdown"));
    EXPECT_EQ(slide(0)->textView->text(), "typed before") << "nothing changes until a choice";

    // The chooser answers asynchronously, so runUntilIdle is needed before the new text is
    // visible.
    p.fileChooser->choose(cv);
    p.runUntilIdle();
    EXPECT_EQ(slide(0)->textView->text(), "Jane Doe\nC++ engineer\n");

    button("JobDescriptionSlide.open")->tap();
    EXPECT_EQ(p.fileChooser->requests().at(1).title, "Open the job description");
    p.fileChooser->choose(jd);
    p.runUntilIdle();
    EXPECT_EQ(slide(1)->textView->text(), "Acme seeks\nan engineer.\n");

    EXPECT_EQ(alert(), nullptr);
    EXPECT_THAT(*p.log, ElementsAre("fileChooser.open Open your CV", "fileChooser.chose cv.pdf",
                                    "fileChooser.open Open the job description",
                                    "fileChooser.chose job.docx"));
    // Byte counts: "Jane Doe\n" is 9 and "C++ engineer\n" is 13, giving 22; "Acme seeks\n" is 11
    // and "an engineer.\n" is 13, giving 24.
    EXPECT_THAT(p.debug.lines(), ElementsAre("Opened cv.pdf (22 bytes of text)",
                                             "Opened job.docx (24 bytes of text)"));
    // The comments page has no Open button.
    EXPECT_EQ(composer->view()->findByIdentifier("CommentsSlide.open"), nullptr);
}

// A cancelled chooser leaves the typed text, shows no alert and writes no debug line; only the
// open and cancel events are logged.
TEST_F(OpenFileTest, CancellingTheChooserChangesNothing) {
    typeInto(1, "my job description");
    button("JobDescriptionSlide.open")->tap();
    p.fileChooser->cancel();
    p.runUntilIdle();
    EXPECT_EQ(slide(1)->textView->text(), "my job description");
    EXPECT_EQ(alert(), nullptr);
    EXPECT_THAT(*p.log,
                ElementsAre("fileChooser.open Open the job description", "fileChooser.cancelled"));
    EXPECT_TRUE(p.debug.lines().empty());
}

// Each refused file keeps the typed text and presents an alert with a single cancel-style OK
// action, and the debug line repeats the alert's message.
TEST_F(OpenFileTest, ARefusedFileKeepsTheTextAndAnAlertSaysWhy) {
    struct Case {
        std::string name, bytes, message;
    } cases[] = {
        {"cv.pdf", testing_support::pdf({{{72, 700, "secret"}}}, {.encrypted = true}),
         "\"cv.pdf\" is protected by a password."},
        {"empty.txt", "", "\"empty.txt\" is empty."},
        {"photo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "\"photo.png\" is not a text, Markdown, PDF, Word (.docx) or OpenDocument (.odt) file."},
        {"cv.docx", "PK\x03\x04 cut short",
         "\"cv.docx\" is damaged: it is not a readable Word document."},
    };
    // "kept CV" is typed again at the start of every case, so each case checks its own refusal
    // rather than the state left by the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        typeInto(0, "kept CV");
        button("CVSlide.open")->tap();
        p.fileChooser->choose(file(c.name, c.bytes));
        p.runUntilIdle();

        EXPECT_EQ(slide(0)->textView->text(), "kept CV");
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), "The file could not be opened");
        EXPECT_EQ(alert()->message(), c.message);
        EXPECT_EQ(alert()->preferredStyle(), UIAlertController::Style::Alert);
        ASSERT_EQ(alert()->actions().size(), 1u);
        EXPECT_EQ(alert()->actions()[0].title, "OK");
        EXPECT_EQ(alert()->actions()[0].style, UIAlertAction::Style::Cancel);
        EXPECT_EQ(p.debug.lines().back(), "File refused: " + c.message);

        // The alert must be dismissed here, or the next case's alert() would find this one still
        // presented.
        alert()->tapAction(0);
        p.runUntilIdle();
        EXPECT_EQ(alert(), nullptr);
    }
    // Not one of the refused files causes a request.
    EXPECT_TRUE(p.http->sent().empty());
}

// Drops are accepted only on the CV and job pages. When several files are dropped, only the first
// is read, so the missing second file raises no alert.
TEST_F(OpenFileTest, AFileDroppedOnThePageOpensLikeAChosenOne) {
    const auto odt = file("cv.odt", testing_support::odt("<text:p>Dropped CV</text:p>"));
    const auto missing = dir.path() / "gone.pdf";
    ASSERT_EQ(slide(0)->interactions().size(), 1u);
    ASSERT_EQ(slide(1)->interactions().size(), 1u);
    EXPECT_TRUE(slide(2)->interactions().empty()) << "comments are typed";
    EXPECT_TRUE(slide(3)->interactions().empty());

    // Several files: the first one counts.
    slide(0)->interactions()[0]->performDrop({odt, missing});
    // A drop fills the page without runUntilIdle, unlike a chosen file.
    EXPECT_EQ(slide(0)->textView->text(), "Dropped CV\n");

    // A missing file is refused with the same kind of alert and leaves the page's existing text,
    // here empty.
    slide(1)->interactions()[0]->performDrop({missing});
    EXPECT_EQ(slide(1)->textView->text(), "");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "\"gone.pdf\" does not exist.");
    // A drop goes through no chooser, so no chooser events are logged.
    EXPECT_TRUE(p.log->empty()) << "a drop needs no chooser";
}

// Markdown is taken as plain text: the heading and list markers reach the request unchanged.
TEST_F(OpenFileTest, OpenedTextsAreWhatTheLetterRequestSends) {
    const auto cv = file("cv.md", "# Jane Doe\n\n- C++\n");
    pasteSlide(0)->openFile(cv);
    pressContinue();
    typeInto(1, "Engineer at Acme.");
    pressContinue();
    // Three Continues move from the CV page to the job page, then to the comments page, and then
    // send.
    pressContinue();
    p.runUntilIdle();
    ASSERT_EQ(p.http->sent().size(), 1u);
    EXPECT_NE(sentBody()["input"].get<std::string>().find("# Jane Doe\n\n- C++\n"),
              std::string::npos);
}

// The chooser answers after the navigation stack and the composer are gone: choose still reports
// an answer and the loop runs without touching the page.
TEST_F(OpenFileTest, AnswerAfterThePageIsGoneIsIgnored) {
    button("CVSlide.open")->tap();
    nav.reset();
    composer.reset();
    EXPECT_TRUE(p.fileChooser->choose(file("cv.txt", "late")));
    p.runUntilIdle();
    // A request that has been answered cannot be cancelled too.
    EXPECT_FALSE(p.fileChooser->cancel()) << "answered once";
}

}  // namespace
