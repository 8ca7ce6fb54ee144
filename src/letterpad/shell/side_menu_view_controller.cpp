/*
 * Lists the stored letters a page at a time, with as many rows per page as the storyboard connects
 * row buttons. reloadLetters reads the list once into letters_, and showPage redraws every row,
 * label and paging button from letters_ and page_, so each action only changes the page and
 * redraws. A row tap maps the button and the page back to a letter and hands the letter's ID to
 * onChoose.
 */
#include <letterpad/shell/side_menu_view_controller.h>

#include <algorithm>

#include <ctime>

#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/job_heading.h>

namespace shell {

void SideMenuViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    reloadLetters();
}

void SideMenuViewController::reloadLetters() {
    // Cleared first, so a missing app delegate or context leaves an empty list rather than the
    // previous one.
    letters_.clear();
    if (auto* app = AppDelegate::current()) {
        if (auto* context = app->loadedViewContext()) {
            letters_ = LetterHistory(*context).letters();
        }
    }
    showPage(0);
}

long SideMenuViewController::pageCount() const {
    const auto rows = static_cast<long>(std::max<std::size_t>(1, rowButtons.size()));
    // Ceiling division with at least one page: 17 letters in 5 rows give (17 + 4) / 5 = 4 pages,
    // and no letters give 1. Without row buttons the divisor is taken as 1.
    return std::max(1L, (static_cast<long>(letters_.size()) + rows - 1) / rows);
}

void SideMenuViewController::showPage(long page) {
    // Clamping keeps page_ in range, so Newer on the first page or Older on the last one redraws
    // the same page.
    page_ = std::clamp(page, 0L, pageCount() - 1);
    const std::size_t rows = rowButtons.size();
    const std::size_t first = static_cast<std::size_t>(page_) * rows;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t index = first + i;
        auto& row = rowButtons[i];
        const bool shown = index < letters_.size();
        const std::string title = shown ? rowTitle(letters_[index]) : std::string();
        row->setTitle(title);
        row->setHidden(!shown);
        // The label lists may be shorter than rowButtons; rows beyond them get no label.
        const auto setLabel = [&](const auto& labels, const std::string& text) {
            if (i < labels.size()) {
                labels[i]->setText(shown ? text : std::string());
                labels[i]->setHidden(!shown);
            }
        };
        setLabel(rowDateLabels, shown ? rowDate(letters_[index]) : std::string());
        setLabel(rowOpeningLabels, shown ? letterOpening(letters_[index].letter) : std::string());
    }
    if (emptyLabel) {
        emptyLabel->setText(kEmptyText);
        emptyLabel->setHidden(!letters_.empty());
    }
    if (pageLabel) {
        // A range only where there are pages to move between.
        const std::size_t last = std::min(letters_.size(), first + rows);
        const std::size_t count = letters_.size();
        // With page_ 3, 17 letters and 5 rows, first is 15 and last is 17, giving "16–17 of 17"; a
        // single page reads "1 letter" or "4 letters".
        pageLabel->setText(count == 0 ? std::string()
                           : pageCount() < 2
                               ? std::to_string(count) + (count == 1 ? " letter" : " letters")
                               : std::to_string(first + 1) + "–" + std::to_string(last) + " of " +
                                     std::to_string(count));
    }
    if (btnNewer) {
        btnNewer->setEnabled(page_ > 0);
        btnNewer->setHidden(pageCount() < 2);
    }
    if (btnOlder) {
        btnOlder->setEnabled(page_ + 1 < pageCount());
        btnOlder->setHidden(pageCount() < 2);
    }
}

std::string SideMenuViewController::rowTitle(const StoredLetter& letter) {
    if (std::string job = describe(jobHeading(letter.jdText)); !job.empty()) {
        return job;
    }
    return letter.title.empty() ? std::string(kUntitled) : letter.title;
}

std::string SideMenuViewController::rowDate(const StoredLetter& letter) {
    const std::time_t seconds = platform::Clock::to_time_t(letter.date);
    std::tm local{};
    // A time that localtime_r cannot convert gives a fixed text instead of a date.
    if (localtime_r(&seconds, &local) == nullptr) {
        return "unknown date";
    }
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char time[8];
    std::strftime(time, sizeof time, "%H:%M", &local);
    return std::to_string(local.tm_mday) + " " + kMonths[local.tm_mon] + " " +
           std::to_string(local.tm_year + 1900) + ", " + time + (letter.edited ? kEditedMark : "");
}

void SideMenuViewController::btnRowTapped(platform::UIButton* sender) {
    auto it = std::find_if(rowButtons.begin(), rowButtons.end(),
                           [sender](const auto& row) { return row.get() == sender; });
    if (it == rowButtons.end()) {
        return;
    }
    // On page 2 with 5 rows, the third button gives index 12.
    const auto index = static_cast<std::size_t>(page_) * rowButtons.size() +
                       static_cast<std::size_t>(it - rowButtons.begin());
    // Blank rows past the last letter, and an unset onChoose, do nothing.
    if (index < letters_.size() && onChoose) {
        onChoose(letters_[index].id);
    }
}

void SideMenuViewController::btnCloseTapped(platform::UIButton* /*sender*/) {
    if (onClose) {
        onClose();
    }
}

void SideMenuViewController::btnNewerTapped(platform::UIButton* /*sender*/) {
    showPage(page_ - 1);
}

void SideMenuViewController::btnOlderTapped(platform::UIButton* /*sender*/) {
    showPage(page_ + 1);
}

}  // namespace shell
