/*
 * Lays out full-size pages side by side in a paging scroll view and keeps a page control in step
 * with it. layOutPages sets the scroll view's frame and content size, then reads the frame back to
 * size each page; the other helpers move or read the content offset.
 */
#include <letterpad/platform/ui/paging.h>

namespace platform {

void layOutPages(UIScrollView& scrollView, CGRect container,
                 std::span<const std::shared_ptr<UIView>> pages) {
    const double width = container.width();
    const double height = container.height();
    scrollView.setFrame({0, 0, width, height});
    // Null slots still count: three pages, 320 wide, give content 960 wide.
    scrollView.setContentSize({static_cast<double>(pages.size()) * width, height});
    scrollView.setPagingEnabled(true);
    const double w = scrollView.frame().width();
    const double h = scrollView.frame().height();
    for (std::size_t k = 0; k < pages.size(); ++k) {
        if (pages[k]) {
            // Page k starts at k times the width: page 2 at x 640.
            pages[k]->setFrame({static_cast<double>(k) * w, 0, w, h});
        }
    }
    for (const auto& page : pages) {
        if (page) {
            scrollView.addSubview(page);
        }
    }
}

void scrollToPage(UIScrollView& scrollView, long page) {
    // The page is not clamped here; the offset is simply the width times the page.
    scrollView.setContentOffset({scrollView.frame().width() * static_cast<double>(page), 0}, true);
}

void keepHorizontal(UIScrollView& scrollView) {
    const CGPoint offset = scrollView.contentOffset();
    // Only real drift is corrected, since every setContentOffset also calls the delegate.
    if (offset.y != 0) {
        scrollView.setContentOffset({offset.x, 0}, false);
    }
}

void followRestingPage(const UIScrollView& scrollView, UIPageControl& pageControl,
                       double pageWidth) {
    if (auto page = pageForScrollOffset(scrollView.contentOffset().x, pageWidth)) {
        pageControl.setCurrentPage(*page);
    }
}

}  // namespace platform
