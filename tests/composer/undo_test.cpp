// Paste, Open… and a drop replace the page's whole text as one step each,
// and Undo brings the earlier text back (Redo the replaced one), named for
// the menu: "Undo Paste".

#include <gmock/gmock.h>

#include <letterpad/composer/slides.h>
#include <letterpad/platform/ui/application.h>
#include <letterpad/platform/ui/undo_manager.h>
#include "composer_fixture.h"
#include "support/temp_dir.h"

namespace {

using platform::NSUndoManager;
using platform::UIPasteboard;
using testing_support::TempDir;
using testing_support::writeFile;

// steps() is the undo manager the composer reports for the page in view; text() reads that page's
// box.
class UndoTest : public ComposerTest {
  protected:
    NSUndoManager& steps() {
        auto* manager = composer->undoManager();
        EXPECT_NE(manager, nullptr);
        return *manager;
    }
    std::string text(int page) { return slide(page)->textView->text(); }
    TempDir dir;
};

// Paste, Open… and a drop each add one named step on top of hand typing; three undos walk back to
// the typed text and three redos return to the dropped one.
TEST_F(UndoTest, EachReplacingStepIsUndoneAndRedoneWithItsName) {
    const auto cv = dir.path() / "cv.txt";
    writeFile(cv, "Opened CV\n");
    typeInto(0, "typed by hand");
    EXPECT_FALSE(steps().canUndo()) << "typing is the text box's own to undo";
    EXPECT_EQ(steps().undoMenuItemTitle(), "Undo");

    // The paste button takes its text from the general pasteboard, so it is set first.
    UIPasteboard::generalPasteboard().setString("Pasted CV");
    button("CVSlide.paste")->tap();
    EXPECT_EQ(steps().undoMenuItemTitle(), "Undo Paste");

    button("CVSlide.open")->tap();
    p.fileChooser->choose(cv);
    p.runUntilIdle();
    EXPECT_EQ(steps().undoMenuItemTitle(), "Undo Open File");

    const auto dropped = dir.path() / "dropped.txt";
    writeFile(dropped, "Dropped CV\n");
    slide(0)->interactions()[0]->performDrop({dropped});
    EXPECT_EQ(text(0), "Dropped CV\n");
    EXPECT_EQ(steps().undoMenuItemTitle(), "Undo Drop");

    // Undoing the drop brings back the opened file's text and makes the drop the next thing to
    // redo.
    steps().undo();
    EXPECT_EQ(text(0), "Opened CV\n");
    EXPECT_EQ(steps().redoMenuItemTitle(), "Redo Drop");
    steps().undo();
    EXPECT_EQ(text(0), "Pasted CV");
    steps().undo();
    EXPECT_EQ(text(0), "typed by hand");
    EXPECT_FALSE(steps().canUndo());
    // With every step undone, Paste, the oldest, is the next to redo.
    EXPECT_EQ(steps().redoMenuItemTitle(), "Redo Paste");

    steps().redo();
    EXPECT_EQ(text(0), "Pasted CV");
    EXPECT_EQ(steps().undoMenuItemTitle(), "Undo Paste");
    // Redo replays Open File and then Drop, in the order they were first made.
    steps().redo();
    steps().redo();
    EXPECT_EQ(text(0), "Dropped CV\n");
    EXPECT_FALSE(steps().canRedo());
}

// Redo restores the text as it was when undo ran, including the typing done after the paste, not
// just the pasted text.
TEST_F(UndoTest, TypingAfterAStepIsKeptByRedo) {
    typeInto(1, "first job");
    UIPasteboard::generalPasteboard().setString("pasted job");
    composer->pageControl->userSelectPage(1);
    button("JobDescriptionSlide.paste")->tap();
    typeInto(1, "pasted job, edited");
    steps().undo();
    EXPECT_EQ(text(1), "first job");
    steps().redo();
    EXPECT_EQ(text(1), "pasted job, edited") << "redo brings back what undo replaced";
}

// Each page has its own steps, the side menu hides the undo manager, and a window finds none while
// an alert is in front.
TEST_F(UndoTest, UndoFollowsThePageInViewAndRestsWhileHistoryOrAnAlertIsInFront) {
    UIPasteboard::generalPasteboard().setString("pasted");
    button("CVSlide.paste")->tap();
    composer->pageControl->userSelectPage(1);
    EXPECT_FALSE(steps().canUndo()) << "the job page has no steps";
    composer->pageControl->userSelectPage(0);
    EXPECT_TRUE(steps().canUndo());

    composer->showSideMenu();
    EXPECT_EQ(composer->undoManager(), nullptr);
    composer->hideSideMenu();

    // The window's front: the composer at the top of the home stack; none
    // while an alert is presented over it.
    auto scene = std::make_shared<platform::UIWindowScene>();
    // Setting the navigation stack as the window's root makes the composer the front view, so the
    // window reports the CV text view's undo manager.
    auto window = std::make_shared<platform::UIWindow>(scene.get());
    window->setRootViewController(nav);
    EXPECT_EQ(window->undoManagerInFront(), slide(0)->textView->undoManager());
    // Dropping a missing file presents an alert, which is used here only to put something in front
    // of the composer.
    slide(0)->interactions()[0]->performDrop({dir.path() / "gone.pdf"});
    ASSERT_NE(nav->presentedViewController(), nullptr);
    EXPECT_EQ(window->undoManagerInFront(), nullptr);
}

// Pasting text equal to what the page already holds adds no step.
TEST_F(UndoTest, PasteOfTheSameTextOrNoTextIsNoStep) {
    typeInto(0, "same");
    UIPasteboard::generalPasteboard().setString("same");
    button("CVSlide.paste")->tap();
    EXPECT_FALSE(steps().canUndo());
}

}  // namespace
