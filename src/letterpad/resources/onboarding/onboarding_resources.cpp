// The first-run tour's storyboard scene and its three page nibs.

#include <letterpad/resources/resources.h>
#include <letterpad/resources/scene_kit.h>

#include <memory>
#include <string>
#include <vector>

#include <letterpad/onboarding/onboarding_view_controller.h>
#include <letterpad/platform/ui/application.h>
#include <letterpad/platform/ui/bundle.h>

namespace resources {
namespace {

using namespace platform;
using onboarding::OnBoardingViewController;

using namespace kit;

// One tour page: its nib name, the picture's image name, a title and a sentence.
struct Page {
    const char* nib;
    const char* picture;
    const char* title;
    const char* sentence;
};

// Registration below picks pages by index, so the order here decides which text goes to Slide1,
// Slide2 and Slide3.
const Page kPages[] = {
    {"Slide1", "tour-1", "Start with your CV",
     "Paste, open or type your CV on the first page, then press Continue."},
    {"Slide2", "tour-2", "Add the job",
     "Paste the job description, then add comments: the tone, what to stress, who to address."},
    {"Slide3", "tour-3", "Get your letter",
     "letterpad writes a cover letter from your three pages. Copy it, save it or share it."},
};

// One page: the picture above a title and a sentence; the bottom stays clear
// for the page control and Continue.
template <typename Slide>
std::vector<std::shared_ptr<UIView>> pageNib(const Page& page) {
    const double w = UIScreen::mainScreen().bounds().width();
    auto slide = std::make_shared<Slide>(UIScreen::mainScreen().bounds());
    slide->setIdentifier(page.nib);
    slide->setBackgroundColor(kPaper);
    const double pictureWidth = w - 48;
    // The height keeps the picture's 640 by 440 proportions: for w = 390 it is 342 wide and about
    // 235 tall.
    auto picture =
        std::make_shared<UIImageView>(CGRect{24, 96, pictureWidth, pictureWidth * 440 / 640});
    picture->setImageName(page.picture);
    picture->setIdentifier(std::string(page.nib) + ".imageView");
    slide->addSubview(picture);
    slide->setImageView(picture);
    // The text starts 32 points below the picture; for w = 390 that is about 363.
    const double textTop = 96 + pictureWidth * 440 / 640 + 32;
    slide->addSubview(makeLabel({24, textTop, w - 48, 36}, page.title,
                                UIFont::boldSystemFontOfSize(28), kInk,
                                std::string(page.nib) + ".title", NSTextAlignment::Center));
    // The sentence is inset 32 on each side and given 72 points of height for its wrapped lines.
    slide->addSubview(makeLabel({32, textTop + 48, w - 64, 72}, page.sentence,
                                UIFont::systemFontOfSize(17), kMuted,
                                std::string(page.nib) + ".sentence", NSTextAlignment::Center));
    return {slide};
}

// The tour's scene: the paging scroll view, the page control and Continue,
// connected to the controller's outlets and actions.
std::shared_ptr<UIView> tourScene(UIViewController& controller) {
    // Only tours built by onboardingStoryboard get this loader, so the downcast holds.
    auto& tour = static_cast<OnBoardingViewController&>(controller);
    PagedScene scene = makePagedScene("OnBoarding");
    // The end of the tour replaces the window's root: actions hold the tour
    // for the length of the call.
    std::weak_ptr<UIViewController> weak = tour.weak_from_this();
    scene.next->addTarget(
        actionOn<OnBoardingViewController>(weak,
                                           [](OnBoardingViewController& c, UIControl* s) {
                                               c.btnContinueTapped(static_cast<UIButton*>(s));
                                           }),
        UIControlEvent::TouchUpInside);
    // Unlike the composer, the tour listens to the page control's value changes only.
    scene.pages->addTarget(
        actionOn<OnBoardingViewController>(
            weak, [](OnBoardingViewController& c, UIControl* s) { c.pageChanged(s); }),
        UIControlEvent::ValueChanged);
    tour.scrollView = scene.scroll;
    tour.pageControl = scene.pages;
    tour.btnContinue = scene.next;
    return scene.view;
}

std::shared_ptr<UIViewController> onboardingStoryboard(const std::string& identifier) {
    // The storyboard has a single scene; any other identifier gives null.
    if (identifier != "OnBoardingViewController") {
        return nullptr;
    }
    auto tour = std::make_shared<OnBoardingViewController>();
    tour->setViewLoader(tourScene);
    return tour;
}

}  // namespace

void registerOnboardingResources() {
    auto& bundle = Bundle::mainBundle();
    bundle.registerStoryboard("OnBoarding", onboardingStoryboard, "OnBoardingViewController");
    // Each nib is built from its own entry in kPages by index.
    bundle.registerNib("Slide1", [] { return pageNib<onboarding::Slide1>(kPages[0]); });
    bundle.registerNib("Slide2", [] { return pageNib<onboarding::Slide2>(kPages[1]); });
    bundle.registerNib("Slide3", [] { return pageNib<onboarding::Slide3>(kPages[2]); });
}

}  // namespace resources
