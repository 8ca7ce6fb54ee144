#include <letterpad/shell/side_menu_view_controller.h>

#include <algorithm>

#include <letterpad/shell/app_delegate.h>

namespace shell {

namespace {

constexpr std::size_t kTitleCharacters = 26;

// At most `count` characters (code points) of UTF-8 text, with an ellipsis
// when cut; a cut never splits a character.
std::string shortened(const std::string& text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            if (characters == count) {
                return text.substr(0, i) + "…";
            }
            ++characters;
        }
    }
    return text;
}

}  // namespace

void SideMenuViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    reloadLetters();
}

void SideMenuViewController::reloadLetters() {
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
    return std::max(1L, (static_cast<long>(letters_.size()) + rows - 1) / rows);
}

void SideMenuViewController::showPage(long page) {
    page_ = std::clamp(page, 0L, pageCount() - 1);
    const std::size_t rows = rowButtons.size();
    const std::size_t first = static_cast<std::size_t>(page_) * rows;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t index = first + i;
        auto& row = rowButtons[i];
        const bool shown = index < letters_.size();
        row->setTitle(shown ? rowTitle(letters_[index]) : std::string());
        row->setHidden(!shown);
        if (i < rowDateLabels.size()) {
            rowDateLabels[i]->setText(shown ? rowDate(letters_[index]) : std::string());
            rowDateLabels[i]->setHidden(!shown);
        }
    }
    if (emptyLabel) {
        emptyLabel->setText(kEmptyText);
        emptyLabel->setHidden(!letters_.empty());
    }
    if (pageLabel) {
        // A range only where there are pages to move between.
        const std::size_t last = std::min(letters_.size(), first + rows);
        const std::size_t count = letters_.size();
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

std::string SideMenuViewController::rowDate(const StoredLetter& letter) {
    return localDateTime(letter.date) + (letter.edited ? kEditedMark : "");
}

std::string SideMenuViewController::rowTitle(const StoredLetter& letter) {
    return letter.title.empty() ? std::string(kUntitled)
                                : shortened(letter.title, kTitleCharacters);
}

void SideMenuViewController::btnRowTapped(platform::UIButton* sender) {
    auto it = std::find_if(rowButtons.begin(), rowButtons.end(),
                           [sender](const auto& row) { return row.get() == sender; });
    if (it == rowButtons.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(page_) * rowButtons.size() +
                       static_cast<std::size_t>(it - rowButtons.begin());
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
