// Drafts and the letter history as a user meets them: texts kept while
// typed and back at the next launch, every letter shown kept newest first,
// the side menu that lists them, and a stored letter read and deleted.

#include <cstdlib>
#include <ctime>

#include <gmock/gmock.h>

#include <letterpad/platform/testing/in_memory_persistence.h>
#include <letterpad/platform/ui/application.h>
#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/letter_history.h>
#include <letterpad/shell/side_menu_view_controller.h>
#include "composer_fixture.h"

namespace {

using namespace platform;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The composer test with an application delegate whose data store lives in
// memory, shared across launches.
class HistoryTest : public ComposerTest {
  protected:
    // Base members are built first, then store; the factory is installed before relaunch, so the
    // new delegate opens this shared in-memory store.
    HistoryTest() {
        // UTC keeps the menu's date labels the same on every machine.
        setenv("TZ", "UTC", 1);
        tzset();
        shell::AppDelegate::installStoreFactory(platform::testing::inMemoryStoreFactory(store));
        relaunch();
    }
    ~HistoryTest() override {
        // Both are cleared so a later test does not reach this fixture's store.
        UIApplication::shared().setDelegate(nullptr);
        shell::AppDelegate::installStoreFactory(nullptr);
    }

    // A new process: a new app delegate and composer over the same store.
    void relaunch() {
        // A fresh delegate opens the store again, as a new process would, and the new composer
        // loads whatever was kept.
        UIApplication::shared().setDelegate(std::make_shared<shell::AppDelegate>());
        nav = UIStoryboard::storyboardWithName("Main").instantiateViewControllerWithIdentifier(
            "HomeNavigationController");
        composer = std::static_pointer_cast<composer::MainViewController>(
            dynamic_cast<UINavigationController*>(nav.get())->viewControllers().at(0));
        nav->loadViewIfNeeded();
    }
    // What the scene's move to the background does.
    void enterBackground() { shell::AppDelegate::current()->saveChanges(); }

    // Every object of that entity, in the store's iteration order.
    std::vector<NSManagedObject> saved(const std::string& entity) const {
        std::vector<NSManagedObject> result;
        for (const auto& [id, object] : store->objects) {
            if (object.entityName == entity) {
                result.push_back(object);
            }
        }
        return result;
    }
    std::string savedDraft(const char* key) const {
        auto drafts = saved("Draft");
        return drafts.empty() ? "<none>" : drafts.back().values.at(key);
    }

    void getLetter(const std::string& jd, const std::string& letter) {
        // Going back to page 0 first lets composeLetter's three presses end on the letter page.
        // The letter goes through a JSON dump, so quotes and newlines arrive escaped.
        pressContinueTo(0);
        composeLetter("CV", jd, "Notes");
        p.http->reply(200, nlohmann::json{{"response", letter}}.dump());
        p.runUntilIdle();
    }
    // Selects the page through the page control; no Continue is pressed.
    void pressContinueTo(long target) { composer->pageControl->userSelectPage(target); }

    shell::SideMenuViewController& menu() { return *composer->sideMenu(); }
    // "<date label> | <button title>" of each row shown.
    std::vector<std::string> rowTitles() {
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < menu().rowButtons.size(); ++i) {
            const auto& row = menu().rowButtons[i];
            const auto& date = menu().rowDateLabels.at(i);
            // A row button and its date label are shown and hidden together; hidden pairs are
            // unused slots on a short page.
            EXPECT_EQ(row->isHidden(), date->isHidden());
            if (!row->isHidden()) {
                titles.push_back(date->text() + " | " + row->title());
            }
        }
        return titles;
    }
    std::shared_ptr<UIAlertController> alert() {
        // Null when nothing, or something other than an alert, is presented.
        return std::dynamic_pointer_cast<UIAlertController>(nav->presentedViewController());
    }

    std::shared_ptr<platform::testing::InMemoryStoreState> store =
        std::make_shared<platform::testing::InMemoryStoreState>();
};

TEST_F(HistoryTest, TypingIsSavedAtMostOnceASecondAndRestoredAtTheNextLaunch) {
    // The first keystroke at 0 s arms the one-second timer. "CV" at 0 s and "Job" at 0.5 s ride on
    // it, so the save at 1.0 s writes both.
    typeInto(0, "C");
    EXPECT_EQ(store->applies, 0) << "nothing written while typing starts";
    typeInto(0, "CV");
    p.advance(0.5);
    typeInto(1, "Job");
    EXPECT_EQ(store->applies, 0);
    p.advance(0.5);
    EXPECT_EQ(store->applies, 1) << "one save a second after the first keystroke";
    EXPECT_EQ(savedDraft("cvText"), "CV");
    EXPECT_EQ(savedDraft("jdText"), "Job");

    // Typed at 1.0 s, so there is nothing at 1.4 s and the second save comes at 2.0 s.
    typeInto(2, "Notes");
    p.advance(0.4);
    EXPECT_EQ(store->applies, 1);
    p.advance(0.6);
    EXPECT_EQ(store->applies, 2);
    EXPECT_EQ(savedDraft("comments"), "Notes");
    p.advance(10);
    EXPECT_EQ(store->applies, 2) << "no typing, no saves";

    // The new composer shows all three texts, and the letter page starts empty.
    relaunch();
    EXPECT_EQ(slide(0)->textView->text(), "CV");
    EXPECT_EQ(slide(1)->textView->text(), "Job");
    EXPECT_EQ(slide(2)->textView->text(), "Notes");
    EXPECT_EQ(output(), "");
    p.advance(5);
    EXPECT_EQ(store->applies, 2) << "restoring is no typing";
}

TEST_F(HistoryTest, BackgroundSavesWhatWasTypedWithinTheLastSecond) {
    typeInto(2, "last words");
    // Backgrounding writes at once, before the timer would have fired.
    enterBackground();
    EXPECT_EQ(store->applies, 1);
    EXPECT_EQ(savedDraft("comments"), "last words");
    relaunch();
    EXPECT_EQ(slide(2)->textView->text(), "last words");
}

TEST_F(HistoryTest, WithoutAStoreTheComposerWorksAndKeepsNothing) {
    // The store refuses to load, so the delegate has no store for this launch.
    store->loadError = Error{kNSCocoaErrorDomain, kNSPersistentStoreOpenError, "broken", {}};
    relaunch();
    typeInto(0, "CV");
    p.advance(2);
    getLetter("Job", "Dear team");
    EXPECT_EQ(output(), "Dear team");
    EXPECT_EQ(store->applies, 0);
    // No stored letter is shown, so delete stays hidden.
    EXPECT_FALSE(composer->shownLetter());
    EXPECT_TRUE(slide(3)->findByIdentifier("OutputSlide.delete")->isHidden());
    composer->showSideMenu();
    EXPECT_THAT(rowTitles(), IsEmpty());
    EXPECT_FALSE(menu().emptyLabel->isHidden());
}

TEST_F(HistoryTest, EveryLetterShownIsStoredWithDateTitleAndTheThreeTexts) {
    // The title is the job description's first non-empty line, trimmed. jdText keeps the raw text,
    // and the letter is trimmed at both ends.
    getLetter("\n  \n  Senior Baker at Crumb & Co  \nFull time", "  Dear Crumb,\nHire me.  ");
    ASSERT_EQ(saved("Letter").size(), 1u) << "saved at once";
    const auto values = saved("Letter")[0].values;
    EXPECT_EQ(values.at("title"), "Senior Baker at Crumb & Co");
    // Milliseconds since the epoch: 1709647629 s is the instant LetterHistoryText formats as 23:07
    // in Tokyo, which is 14:07 in UTC.
    EXPECT_EQ(values.at("date"), "1709647629000");
    EXPECT_EQ(values.at("cvText"), "CV");
    EXPECT_EQ(values.at("jdText"), "\n  \n  Senior Baker at Crumb & Co  \nFull time");
    EXPECT_EQ(values.at("comments"), "Notes");
    EXPECT_EQ(values.at("letter"), "Dear Crumb,\nHire me.");
    EXPECT_EQ(composer->shownLetter(), saved("Letter")[0].objectID);
    EXPECT_FALSE(slide(3)->findByIdentifier("OutputSlide.delete")->isHidden());

    // Errors are shown, never stored, and leave nothing to delete.
    pressContinueTo(2);
    pressContinue();
    p.runUntilIdle();
    p.http->reply(200, R"({"error":"busy"})");
    p.runUntilIdle();
    EXPECT_EQ(output(), composer::MainViewController::kRequestFailedText);
    EXPECT_EQ(saved("Letter").size(), 1u);
    // The error sentence replaces the shown letter, so no stored letter is linked to the page.
    EXPECT_FALSE(composer->shownLetter());
    EXPECT_TRUE(slide(3)->findByIdentifier("OutputSlide.delete")->isHidden());
}

TEST_F(HistoryTest, ALetterKeepsTheTextsOfItsOwnRequest) {
    composeLetter("CV one", "Job one", "");
    // The page changes while the request is pending; the letter still saves "Job one" as both its
    // text and its title.
    typeInto(1, "Job two");  // edited while the first reply is on its way
    p.http->reply(200, R"({"response":"Letter one"})");
    p.runUntilIdle();
    ASSERT_EQ(saved("Letter").size(), 1u);
    EXPECT_EQ(saved("Letter")[0].values.at("jdText"), "Job one");
    EXPECT_EQ(saved("Letter")[0].values.at("title"), "Job one");
}

TEST_F(HistoryTest, SideMenuListsLettersNewestFirstAPageAtATime) {
    composer->btnHistory->tap();
    ASSERT_TRUE(composer->sideMenu());
    EXPECT_EQ(composer->view()->subviews().back(), menu().view()) << "over the composer";
    EXPECT_THAT(rowTitles(), IsEmpty());
    EXPECT_EQ(menu().emptyLabel->text(), shell::SideMenuViewController::kEmptyText);
    EXPECT_FALSE(menu().emptyLabel->isHidden());
    menu().btnClose->tap();
    EXPECT_FALSE(composer->sideMenu());
    EXPECT_NE(composer->view()->subviews().back()->identifier(), "SideMenu.view");

    // Letters are 61 s apart: letter i lands (i − 1) × 61 s after the first at 14:07. That is 11
    // min 11 s later for letter 12, giving 14:18; 10 min 10 s for letter 11, giving 14:17; and 9
    // min 9 s for letter 10, giving 14:16. Letter 12 has an empty job description.
    for (int i = 1; i <= 12; ++i) {
        getLetter(i == 12 ? ""
                          : "Job " + std::to_string(i) +
                                (i == 11 ? " with a title far too long to fit on one row" : ""),
                  "Letter " + std::to_string(i));
        p.advance(61);
    }
    composer->btnHistory->tap();
    const auto perPage = menu().rowButtons.size();
    // Between 3 and 11 rows a page, so the three rows checked below exist and paging is needed.
    ASSERT_GE(perPage, 3u);
    ASSERT_LT(perPage, 12u);
    auto titles = rowTitles();
    ASSERT_EQ(titles.size(), perPage);
    // Newest first. An empty job description is titled "No job description", and a long title is
    // kept whole.
    EXPECT_EQ(titles[0], "5 Mar 2024, 14:18 | No job description");
    EXPECT_EQ(titles[1], "5 Mar 2024, 14:17 | Job 11 with a title far too long to fit on one row");
    EXPECT_EQ(titles[2], "5 Mar 2024, 14:16 | Job 10");
    EXPECT_EQ(menu().pageLabel->text(), "1–" + std::to_string(perPage) + " of 12");
    EXPECT_FALSE(menu().btnNewer->isEnabled());
    EXPECT_TRUE(menu().btnOlder->isEnabled());

    // Walks to the oldest page.
    while (menu().btnOlder->isEnabled()) {
        menu().btnOlder->tap();
    }
    titles = rowTitles();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "5 Mar 2024, 14:07 | Job 1");
    // The range starts at 12 − rows + 1; for example, 10–12 when three rows are left.
    EXPECT_EQ(menu().pageLabel->text(), std::to_string(12 - titles.size() + 1) + "–12 of 12");
    EXPECT_TRUE(menu().btnNewer->isEnabled());
    menu().btnNewer->tap();
    EXPECT_EQ(rowTitles().size(), perPage);
}

TEST_F(HistoryTest, ChoosingALetterShowsItOnTheLetterPageToCopyOrDelete) {
    getLetter("Baker", "Dear baker");
    getLetter("Tailor", "Dear tailor");
    typeInto(1, "Draft job");
    pressContinueTo(0);
    composer->toggleSideMenu();
    // One page: a count, not a range, and no paging buttons.
    EXPECT_EQ(menu().pageLabel->text(), "2 letters");
    EXPECT_TRUE(menu().btnOlder->isHidden());
    menu().rowButtons[1]->tap();  // the older one

    EXPECT_FALSE(composer->sideMenu()) << "the menu closes";
    // Choosing a letter jumps to the letter page at x = 3w.
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(composer->scrollView->contentOffset().x, 3 * composer->view()->frame().width());
    EXPECT_EQ(output(), "Dear baker");
    EXPECT_EQ(slide(1)->textView->text(), "Draft job") << "the draft stays as typed";

    button("OutputSlide.copy")->tap();
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "Dear baker");

    auto* deleteButton = dynamic_cast<UIButton*>(slide(3)->findByIdentifier("OutputSlide.delete"));
    ASSERT_TRUE(deleteButton);
    deleteButton->tap();
    // Delete asks first; action 0 is Cancel and action 1 the destructive Delete.
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Delete this letter?");
    EXPECT_EQ(alert()->message(), "It will be removed from your history.");
    ASSERT_EQ(alert()->actions().size(), 2u);
    EXPECT_EQ(alert()->actions()[0].title, "Cancel");
    EXPECT_EQ(alert()->actions()[1].title, "Delete");
    EXPECT_EQ(alert()->actions()[1].style, UIAlertAction::Style::Destructive);
    alert()->tapAction(0);
    EXPECT_EQ(saved("Letter").size(), 2u) << "Cancel keeps it";
    EXPECT_EQ(output(), "Dear baker");

    deleteButton->tap();
    alert()->tapAction(1);
    ASSERT_EQ(saved("Letter").size(), 1u);
    EXPECT_EQ(saved("Letter")[0].values.at("letter"), "Dear tailor");
    // After the delete, the letter box empties and delete hides.
    EXPECT_EQ(output(), "");
    EXPECT_TRUE(deleteButton->isHidden());

    composer->showSideMenu();
    EXPECT_THAT(rowTitles(), ElementsAre("5 Mar 2024, 14:07 | Tailor"));
    relaunch();
    composer->showSideMenu();
    EXPECT_THAT(rowTitles(), ElementsAre("5 Mar 2024, 14:07 | Tailor")) << "deleted for good";
}

TEST_F(HistoryTest, AnEditToTheLetterIsKeptInItsEntryAndComesBackAfterARelaunch) {
    getLetter("Baker", "Dear baker");
    getLetter("Tailor", "Dear tailor");
    // The id of the Tailor letter, which was shown last.
    const auto tailor = composer->shownLetter();
    ASSERT_TRUE(tailor);
    const int appliesBefore = store->applies;

    typeInto(3, "Dear tailor,\nI sew.");
    EXPECT_EQ(store->applies, appliesBefore) << "typing waits for the save timer";
    // Edits on a stored letter wait for the same draft timer.
    p.advance(composer::MainViewController::kDraftSaveInterval);
    EXPECT_EQ(store->applies, appliesBefore + 1);
    auto letters = saved("Letter");
    ASSERT_EQ(letters.size(), 2u);
    EXPECT_EQ(letters[1].values.at("letter"), "Dear tailor,\nI sew.");
    // The entry is marked edited with "1", and its row's date gains " · edited".
    EXPECT_EQ(letters[1].values.at("edited"), "1");
    EXPECT_FALSE(letters[0].values.contains("edited")) << "the other letter is untouched";

    composer->showSideMenu();
    EXPECT_THAT(rowTitles(),
                ElementsAre("5 Mar 2024, 14:07 · edited | Tailor", "5 Mar 2024, 14:07 | Baker"));
    menu().rowButtons[1]->tap();
    EXPECT_EQ(output(), "Dear baker");
    composer->showSideMenu();
    menu().rowButtons[0]->tap();
    EXPECT_EQ(output(), "Dear tailor,\nI sew.") << "the edit comes back with the letter";

    // The last keystrokes before leaving are saved with the rest.
    typeInto(3, "Dear tailor,\nI sew well.");
    // The edit typed just before backgrounding is flushed, then read back after the relaunch.
    enterBackground();
    relaunch();
    composer->showSideMenu();
    EXPECT_THAT(rowTitles(),
                ElementsAre("5 Mar 2024, 14:07 · edited | Tailor", "5 Mar 2024, 14:07 | Baker"));
    menu().rowButtons[0]->tap();
    EXPECT_EQ(output(), "Dear tailor,\nI sew well.");
    // The chosen row maps to the same object id as before the relaunch.
    EXPECT_EQ(composer->shownLetter(), tailor);
}

TEST_F(HistoryTest, OnlyTheUsersTypingCountsAsAnEdit) {
    getLetter("Baker", "Dear baker");
    // A letter shown by the app, an error sentence typed over, a letter
    // chosen from the history: none of them is an edit.
    EXPECT_FALSE(saved("Letter")[0].values.contains("edited"));
    // An error reply clears the shown letter, so typing after it touches no stored entry.
    pressContinueTo(2);
    pressContinue();
    p.runUntilIdle();
    p.http->reply(200, R"({"error":"busy"})");
    p.runUntilIdle();
    typeInto(3, "typed over the error");
    p.advance(5);
    EXPECT_EQ(saved("Letter")[0].values.at("letter"), "Dear baker");
    EXPECT_FALSE(saved("Letter")[0].values.contains("edited"));
    composer->showSideMenu();
    // Setting the text from the history is no typing, so five seconds later there is still no
    // mark.
    menu().rowButtons[0]->tap();
    p.advance(5);
    EXPECT_FALSE(saved("Letter")[0].values.contains("edited"));
}

TEST_F(HistoryTest, HistoryKeepsTheNewestFiveHundred) {
    // 500 letters already stored, one a minute, the oldest first.
    for (int i = 0; i < 500; ++i) {
        // Each preloaded letter takes a fresh id. Dates run (1700000000 + 60i) × 1000 ms, so Old
        // 499 is at 1700029940 s, before the test clock.
        const NSManagedObjectID id = store->nextID++;
        store->objects[id] =
            NSManagedObject{id,
                            "Letter",
                            {{"date", std::to_string((1700000000LL + 60LL * i) * 1000)},
                             {"title", "Old " + std::to_string(i)},
                             {"letter", "old"}}};
    }
    // One more than 500: the oldest, Old 0, is dropped as the new letter is saved.
    getLetter("New job", "New letter");
    auto letters = saved("Letter");
    ASSERT_EQ(letters.size(), 500u);
    for (const auto& letter : letters) {
        EXPECT_NE(letter.values.at("title"), "Old 0") << "the oldest went";
    }
    // LetterHistory over the delegate's loaded context lists newest first: the new letter, then
    // Old 499 down to Old 1.
    shell::LetterHistory history(shell::AppDelegate::current()->loadedViewContext()[0]);
    auto listed = history.letters();
    ASSERT_EQ(listed.size(), 500u);
    EXPECT_EQ(listed.front().title, "New job");
    EXPECT_EQ(listed[1].title, "Old 499");
    EXPECT_EQ(listed.back().title, "Old 1");
}

TEST(LetterHistoryText, FirstNonEmptyLineAndLocalDates) {
    // Each case pairs a text with the first non-empty line expected from it. A line of only
    // whitespace counts as empty, and \r and surrounding spaces are trimmed. The escaped UTF-8
    // sequences around the last title are trimmed like spaces, and a line holding only one of them
    // is empty.
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"", ""},
        {" \n\t\n", ""},
        {"Title", "Title"},
        {"\r\n  Head chef \r\nrest", "Head chef"},
        {"\xC2\xA0\n\xE2\x80\x83"
         "Caf\xC3\xA9 owner"
         "\xE2\x80\x83",
         "Caf\xC3\xA9 owner"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::firstNonEmptyLine(c.text), c.line) << c.text;
    }
    // Tokyo is nine hours ahead of UTC, so the instant stored as 14:07 in UTC reads 23:07 here.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    EXPECT_EQ(shell::localDateTime(Clock::from_time_t(1709647629)), "2024-03-05 23:07");
    // Restored to UTC so later tests in this process format dates as the fixture expects.
    setenv("TZ", "UTC", 1);
    tzset();
}

}  // namespace
