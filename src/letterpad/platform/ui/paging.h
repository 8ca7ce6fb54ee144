#pragma once

// A horizontal row of full-size pages in a paging scroll view, with a page
// control that follows it: the composer and the first-run tour both page so.

#include <memory>
#include <span>

#include <letterpad/platform/ui/controls.h>

namespace platform {

// The scroll view fills `container`; the pages stand side by side in it, each
// the scroll view's size, and paging is on. Missing pages leave their place.
void layOutPages(UIScrollView& scrollView, CGRect container,
                 std::span<const std::shared_ptr<UIView>> pages);

// Scrolls, animated, so that `page` fills the scroll view.
void scrollToPage(UIScrollView& scrollView, long page);

// Paging is horizontal only: a vertical drift is put back at once.
void keepHorizontal(UIScrollView& scrollView);

// After a swipe comes to rest, the page control shows the page it rests on.
// A zero-width page gives no page; the control then keeps its own.
void followRestingPage(const UIScrollView& scrollView, UIPageControl& pageControl,
                       double pageWidth);

}  // namespace platform
