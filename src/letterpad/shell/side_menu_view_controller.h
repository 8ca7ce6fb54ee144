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
    // Above each row's button: the letter's local date and time.
    std::vector<std::shared_ptr<platform::UILabel>> rowDateLabels;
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

    // The letter's local date and time, marked when it was edited.
    static std::string rowDate(const StoredLetter& letter);
    static constexpr const char* kEditedMark = " · edited";
    // The job description's first line, shortened to fit a row.
    static std::string rowTitle(const StoredLetter& letter);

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
