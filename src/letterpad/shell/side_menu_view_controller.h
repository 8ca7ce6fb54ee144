#pragma once

// The side menu: the letters kept in the data store, newest first, a page of
// rows at a time. Choosing a row hands the letter's ID to `onChoose`; the
// controller that shows the menu decides what showing a letter means.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <letterpad/platform/ui/controls.h>
#include <letterpad/platform/ui/view_controller.h>
#include <letterpad/shell/letter_history.h>

namespace shell {

class SideMenuViewController : public platform::UIViewController {
  public:
    // Outlets, connected by the storyboard; one button per row of a page.
    std::shared_ptr<platform::UILabel> titleLabel;
    std::shared_ptr<platform::UILabel> emptyLabel;
    std::shared_ptr<platform::UILabel> pageLabel;
    std::vector<std::shared_ptr<platform::UIButton>> rowButtons;
    // Each row's button is titled with the job the letter was for; over it,
    // below its title, the letter's local date and its first line.
    std::vector<std::shared_ptr<platform::UILabel>> rowDateLabels;
    std::vector<std::shared_ptr<platform::UILabel>> rowOpeningLabels;
    std::shared_ptr<platform::UIButton> btnClose;
    std::shared_ptr<platform::UIButton> btnNewer;
    std::shared_ptr<platform::UIButton> btnOlder;

    std::function<void(platform::NSManagedObjectID)> onChoose;
    std::function<void()> onClose;

    void viewDidLoad() override;

    // Reads the history again (from the app delegate's data store; none
    // without one) and shows its first page.
    void reloadLetters();
    const std::vector<StoredLetter>& letters() const { return letters_; }
    long currentPage() const { return page_; }

    // Actions.
    void btnRowTapped(platform::UIButton* sender);
    void btnCloseTapped(platform::UIButton* sender);
    void btnNewerTapped(platform::UIButton* sender);
    void btnOlderTapped(platform::UIButton* sender);

    // The role and employer the job description names, else its first
    // line; the renderer shortens it to the row's width.
    static std::string rowTitle(const StoredLetter& letter);
    // The letter's date and time, as "6 Mar 2024, 14:07" in the local time
    // zone, marked when it was edited.
    static std::string rowDate(const StoredLetter& letter);
    static constexpr const char* kEditedMark = " · edited";

    static constexpr const char* kEmptyText =
        "No letters yet. Every letter you get is kept here, newest first.";
    static constexpr const char* kUntitled = "No job description";

  private:
    void showPage(long page);
    long pageCount() const;

    std::vector<StoredLetter> letters_;
    long page_ = 0;
};

}  // namespace shell
