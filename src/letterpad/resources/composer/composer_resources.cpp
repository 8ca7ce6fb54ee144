// Storyboard "Main" (the home navigation stack with the composer at its
// root) and the composer's four page nibs.

#include <letterpad/composer/main_view_controller.h>
#include <letterpad/composer/slides.h>
#include <letterpad/platform/ui/application.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/resources/resources.h>
#include <letterpad/resources/scene_kit.h>
#include <letterpad/shell/side_menu_view_controller.h>

#include <algorithm>
#include <cmath>

namespace resources {
namespace {

using namespace platform;
using composer::MainViewController;

using namespace kit;

// What an empty text view of each page says belongs there.
std::string placeholderFor(const std::string& slide) {
    // OutputSlide, and any name not listed, gets the letter text.
    if (slide == "CVSlide") {
        return "Your experience, skills and education…";
    }
    if (slide == "JobDescriptionSlide") {
        return "The role, the company and what they ask for…";
    }
    if (slide == "CommentsSlide") {
        return "For example: keep it to one page.";
    }
    return "Your letter appears here.";
}

// The page layout every slide shares: a title, a hint, the text view and a
// row for the page's own buttons, above the composer's page control and
// Continue button.
template <typename Slide>
std::shared_ptr<Slide> makeSlide(const std::string& name, const std::string& title,
                                 const std::string& hint, bool editable) {
    // Every page is sized to the whole screen, so frames below are in screen points.
    const double w = UIScreen::mainScreen().bounds().width();
    const double h = UIScreen::mainScreen().bounds().height();
    auto slide = std::make_shared<Slide>(CGRect{0, 0, w, h});
    slide->setIdentifier(name);
    slide->setBackgroundColor(kPaper);
    auto titleLabel = makeLabel({24, 64, w - 48, 34}, title, UIFont::boldSystemFontOfSize(28), kInk,
                                name + ".title");
    slide->addSubview(titleLabel);
    slide->titleLabel = titleLabel;
    // Room for three lines of hint: the longest one wraps to three.
    slide->addSubview(
        makeLabel({24, 102, w - 48, 62}, hint, UIFont::systemFontOfSize(15), kInk, name + ".hint"));
    // The text view leaves 236 points at the bottom for the button row and the composer's
    // controls; on an 800-point screen it is 392 tall, ending at 564.
    auto text = std::make_shared<UITextView>(CGRect{24, 172, w - 48, h - 172 - 236});
    text->setFont(UIFont::systemFontOfSize(16));
    text->setBackgroundColor(kField);
    text->setCornerRadius(10);
    text->setEditable(editable);
    text->setIdentifier(name + ".textView");
    text->setPlaceholder(placeholderFor(name));
    slide->addSubview(text);
    slide->textView = text;
    return slide;
}

// The row starts 16 points below the text view's bottom edge, which sits at h - 236.
double buttonRowY(double h) {
    return h - 220;
}

// cv picks the CV page or the job description page; both get the same Paste and Open… buttons and
// file drop.
std::vector<std::shared_ptr<UIView>> pasteSlideNib(bool cv) {
    const double w = UIScreen::mainScreen().bounds().width();
    const double h = UIScreen::mainScreen().bounds().height();
    std::shared_ptr<composer::PasteSlide> slide;
    if (cv) {
        slide = makeSlide<composer::CVSlide>(
            "CVSlide", "Your CV", "Paste or open your CV or résumé, or type it in.", true);
        slide->openTitle = "Open your CV";
    } else {
        slide = makeSlide<composer::JobDescriptionSlide>(
            "JobDescriptionSlide", "The job",
            "Paste or open the job description you are applying for.", true);
        slide->openTitle = "Open the job description";
    }
    // A weak pointer lets the buttons' targets, held inside the slide's own subviews, refer to the
    // slide without owning it.
    std::weak_ptr<composer::PasteSlide> weak = slide;
    // Two equal buttons across 24-point margins with a 12-point gap: for w = 390 each is 165 wide,
    // and Open… starts at 201.
    auto paste = makeButton({24, buttonRowY(h), (w - 60) / 2, 44}, "Paste",
                            slide->identifier() + ".paste", ButtonStyle::Secondary);
    paste->addTarget(actionOn<composer::PasteSlide>(weak,
                                                    [](composer::PasteSlide& s, UIControl* b) {
                                                        s.btnPasteTapped(static_cast<UIButton*>(b));
                                                    }),
                     UIControlEvent::TouchUpInside);
    auto open = makeButton({36 + (w - 60) / 2, buttonRowY(h), (w - 60) / 2, 44}, "Open…",
                           slide->identifier() + ".open", ButtonStyle::Secondary);
    open->addTarget(actionOn<composer::PasteSlide>(weak,
                                                   [](composer::PasteSlide& s, UIControl* b) {
                                                       s.btnOpenTapped(static_cast<UIButton*>(b));
                                                   }),
                    UIControlEvent::TouchUpInside);
    slide->addSubview(paste);
    slide->addSubview(open);
    // A file dropped anywhere on the page opens like one chosen with Open….
    slide->addInteraction(std::make_shared<UIDropInteraction>(
        [weak](const std::vector<std::filesystem::path>& files) {
            if (auto s = weak.lock()) {
                s->filesDropped(files);
            }
        }));
    // The nib yields one top-level view, the slide.
    return {slide};
}

std::vector<std::shared_ptr<UIView>> commentsSlideNib() {
    return {makeSlide<composer::CommentsSlide>(
        "CommentsSlide", "Anything to add?",
        "Tone, achievements to stress, the hiring manager's name: whatever should shape the "
        "letter.",
        true)};
}

std::vector<std::shared_ptr<UIView>> outputSlideNib() {
    const double w = UIScreen::mainScreen().bounds().width();
    const double h = UIScreen::mainScreen().bounds().height();
    auto slide = makeSlide<composer::OutputSlide>("OutputSlide", "Your letter",
                                                  "Read it through, then copy or share it.", true);
    std::weak_ptr<composer::OutputSlide> weak = slide;
    // Copy and Share side by side; Delete, which cannot be undone, apart at
    // the row's other end.
    const double narrow = (w - 48 - 12 - 40) / 3;
    auto copy = makeButton({24, buttonRowY(h), narrow, 44}, "Copy", "OutputSlide.copy",
                           ButtonStyle::Secondary);
    copy->addTarget(actionOn<composer::OutputSlide>(weak,
                                                    [](composer::OutputSlide& s, UIControl* b) {
                                                        s.btnCopyTapped(static_cast<UIButton*>(b));
                                                    }),
                    UIControlEvent::TouchUpInside);
    auto share = makeButton({36 + narrow, buttonRowY(h), narrow, 44}, "Share", "OutputSlide.share",
                            ButtonStyle::Secondary);
    share->addTarget(actionOn<composer::OutputSlide>(
                         weak, [](composer::OutputSlide& s,
                                  UIControl* b) { s.btnShareTapped(static_cast<UIButton*>(b)); }),
                     UIControlEvent::TouchUpInside);
    slide->addSubview(copy);
    slide->addSubview(share);
    auto remove = makeButton({w - 24 - narrow, buttonRowY(h), narrow, 44}, "Delete",
                             "OutputSlide.delete", ButtonStyle::Destructive);
    remove->addTarget(actionOn<composer::OutputSlide>(
                          weak, [](composer::OutputSlide& s,
                                   UIControl* b) { s.btnDeleteTapped(static_cast<UIButton*>(b)); }),
                      UIControlEvent::TouchUpInside);
    // Delete starts hidden; btnDelete lets the slide show it later.
    remove->setHidden(true);
    slide->addSubview(remove);
    slide->btnDelete = remove;

    // The failure line takes the foot of the letter box while it shows.
    // Three lines: a service's own reason can be a long sentence.
    const double failureTop = h - 236 - composer::OutputSlide::kFailureGap - 60;
    auto failure = makeLabel({24, failureTop, w - 48 - 108, 60}, "", UIFont::systemFontOfSize(13),
                             kAlert, "OutputSlide.failure");
    failure->setNumberOfLines(3);
    failure->setHidden(true);
    slide->addSubview(failure);
    slide->failureLabel = failure;
    // A 36-tall button 12 below the label's top sits centred on the 60-tall label.
    auto retry = makeButton({w - 24 - 96, failureTop + 12, 96, 36}, "Retry", "OutputSlide.retry");
    retry->addTarget(actionOn<composer::OutputSlide>(
                         weak, [](composer::OutputSlide& s,
                                  UIControl* b) { s.btnRetryTapped(static_cast<UIButton*>(b)); }),
                     UIControlEvent::TouchUpInside);
    // Like the failure label, Retry starts hidden and is kept as btnRetry to be shown.
    retry->setHidden(true);
    slide->addSubview(retry);
    slide->btnRetry = retry;
    return {slide};
}

// The composer's scene: scroll view, page control and Continue button,
// connected to the controller's outlets and actions.
std::shared_ptr<UIView> composerScene(UIViewController& controller) {
    // This loader is set only on MainViewController instances in mainStoryboard, which makes the
    // downcast hold.
    auto& composer = static_cast<MainViewController&>(controller);
    PagedScene scene = makePagedScene("Main");
    // Actions hold the controller weakly, so the view tree it owns does not also keep it alive.
    std::weak_ptr<UIViewController> weak = composer.weak_from_this();
    scene.next->addTarget(
        actionOn<MainViewController>(weak,
                                     [](MainViewController& c, UIControl* s) {
                                         c.btnContinueTapped(static_cast<UIButton*>(s));
                                     }),
        UIControlEvent::TouchUpInside);
    // The page control reports both value changes and touch-ups, each to its own controller
    // method.
    scene.pages->addTarget(
        actionOn<MainViewController>(weak,
                                     [](MainViewController& c, UIControl* s) {
                                         c.pageControlChanged(static_cast<UIPageControl*>(s));
                                     }),
        UIControlEvent::ValueChanged);
    scene.pages->addTarget(
        actionOn<MainViewController>(weak,
                                     [](MainViewController& c, UIControl* s) {
                                         c.pageControlTouchupInside(static_cast<UIPageControl*>(s));
                                     }),
        UIControlEvent::TouchUpInside);
    // History sits in the top-right corner, 24 from the right edge.
    const double w = scene.view->frame().width();
    auto history =
        makeButton({w - 24 - 96, 20, 96, 36}, "History", "Main.history", ButtonStyle::Secondary);
    history->addTarget(
        actionOn<MainViewController>(weak,
                                     [](MainViewController& c, UIControl* s) {
                                         c.btnHistoryTapped(static_cast<UIButton*>(s));
                                     }),
        UIControlEvent::TouchUpInside);
    scene.view->addSubview(history);
    // Outlets are connected while the view is still being loaded, before viewDidLoad runs.
    composer.scrollView = scene.scroll;
    composer.pageControl = scene.pages;
    composer.btnContinue = scene.next;
    composer.btnHistory = history;
    return scene.view;
}

// The side menu: a dimmed backdrop and a panel at the left edge with the
// history's rows, a page at a time.
std::shared_ptr<UIView> sideMenuScene(UIViewController& controller) {
    auto& menu = static_cast<shell::SideMenuViewController&>(controller);
    std::weak_ptr<UIViewController> weak = menu.weak_from_this();
    const CGRect bounds = UIViewController::defaultViewFrame();
    const double h = bounds.height();
    // The panel is the screen width minus 40, capped at 360: 350 on a 390-wide screen, 360 on a
    // 1024-wide one.
    const double pw = std::min(bounds.width() - 40, 360.0);
    auto root = std::make_shared<UIView>(bounds);
    root->setIdentifier("SideMenu.view");
    auto backdrop = std::make_shared<UIView>(bounds);
    backdrop->setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(0.35));
    backdrop->setIdentifier("SideMenu.backdrop");
    root->addSubview(backdrop);
    auto panel = std::make_shared<UIView>(CGRect{0, 0, pw, h});
    panel->setBackgroundColor(kPaper);
    panel->setIdentifier("SideMenu.panel");
    root->addSubview(panel);

    // The title's width leaves pw - 136 so it stops before Close, which is 96 wide with 20-point
    // margins.
    menu.titleLabel = makeLabel({20, 56, pw - 136, 36}, "History", UIFont::boldSystemFontOfSize(28),
                                kInk, "SideMenu.title");
    panel->addSubview(menu.titleLabel);
    menu.btnClose =
        makeButton({pw - 20 - 96, 56, 96, 36}, "Close", "SideMenu.close", ButtonStyle::Secondary);
    menu.btnClose->addTarget(
        actionOn<shell::SideMenuViewController>(weak,
                                                [](shell::SideMenuViewController& m, UIControl* b) {
                                                    m.btnCloseTapped(static_cast<UIButton*>(b));
                                                }),
        UIControlEvent::TouchUpInside);
    panel->addSubview(menu.btnClose);

    menu.emptyLabel = makeLabel({20, 110, pw - 40, 66}, shell::SideMenuViewController::kEmptyText,
                                UIFont::systemFontOfSize(16), kMuted, "SideMenu.empty");
    menu.emptyLabel->setNumberOfLines(0);
    panel->addSubview(menu.emptyLabel);

    // Each entry: one button whose title (the job the letter was for) heads
    // it, with the date and the letter's first line on labels below.
    constexpr double kTop = 110, kRow = 70, kStep = 78, kFooter = 176;
    // As many rows as fit between the top of 110 and the 176-point footer, but never fewer than 3:
    // for h = 800, (800 - 176 - 110) / 78 is about 6.59, giving 6 rows.
    const auto rows = static_cast<int>(std::max(3.0, std::floor((h - kFooter - kTop) / kStep)));
    for (int i = 0; i < rows; ++i) {
        // Rows are 70 tall and step by 78, leaving 8 points between them.
        const double y = kTop + i * kStep;
        const std::string n = std::to_string(i);
        auto row =
            makeButton({20, y, pw - 40, kRow}, "", "SideMenu.row" + n, ButtonStyle::ListItem);
        row->addTarget(actionOn<shell::SideMenuViewController>(
                           weak, [](shell::SideMenuViewController& m,
                                    UIControl* b) { m.btnRowTapped(static_cast<UIButton*>(b)); }),
                       UIControlEvent::TouchUpInside);
        panel->addSubview(row);
        // rowButtons, rowDateLabels and rowOpeningLabels are filled together, so index i in each
        // belongs to the same row.
        menu.rowButtons.push_back(row);
        auto date = makeLabel({32, y + 30, pw - 64, 16}, "", UIFont::systemFontOfSize(13), kMuted,
                              "SideMenu.date" + n);
        date->setNumberOfLines(1);
        panel->addSubview(date);
        menu.rowDateLabels.push_back(date);
        auto opening = makeLabel({32, y + 47, pw - 64, 18}, "", UIFont::systemFontOfSize(14),
                                 kMuted, "SideMenu.opening" + n);
        opening->setNumberOfLines(1);
        panel->addSubview(opening);
        menu.rowOpeningLabels.push_back(opening);
    }

    menu.pageLabel = makeLabel({20, h - 160, pw - 40, 30}, "", UIFont::systemFontOfSize(15), kMuted,
                               "SideMenu.pageLabel", NSTextAlignment::Center);
    panel->addSubview(menu.pageLabel);
    // Newer and Older split the panel across 20-point margins with a 12-point gap: for pw = 360
    // each is 154 wide, and Older starts at 186.
    const double half = (pw - 52) / 2;
    menu.btnNewer =
        makeButton({20, h - 120, half, 44}, "Newer", "SideMenu.newer", ButtonStyle::Secondary);
    menu.btnNewer->addTarget(
        actionOn<shell::SideMenuViewController>(weak,
                                                [](shell::SideMenuViewController& m, UIControl* b) {
                                                    m.btnNewerTapped(static_cast<UIButton*>(b));
                                                }),
        UIControlEvent::TouchUpInside);
    panel->addSubview(menu.btnNewer);
    menu.btnOlder = makeButton({32 + half, h - 120, half, 44}, "Older", "SideMenu.older",
                               ButtonStyle::Secondary);
    menu.btnOlder->addTarget(
        actionOn<shell::SideMenuViewController>(weak,
                                                [](shell::SideMenuViewController& m, UIControl* b) {
                                                    m.btnOlderTapped(static_cast<UIButton*>(b));
                                                }),
        UIControlEvent::TouchUpInside);
    panel->addSubview(menu.btnOlder);
    return root;
}

// Answers three identifiers; any other gives null.
std::shared_ptr<UIViewController> mainStoryboard(const std::string& identifier) {
    auto makeComposer = [] {
        auto composer = std::make_shared<MainViewController>();
        composer->setViewLoader(composerScene);
        return composer;
    };
    if (identifier == "HomeNavigationController") {
        // The root gets the identifier it would have if built directly under "MainViewController".
        auto root = makeComposer();
        root->setStoryboardIdentifier("MainViewController");
        return std::make_shared<UINavigationController>(root);
    }
    if (identifier == "MainViewController") {
        return makeComposer();
    }
    if (identifier == "SideMenuViewController") {
        auto menu = std::make_shared<shell::SideMenuViewController>();
        menu->setViewLoader(sideMenuScene);
        return menu;
    }
    return nullptr;
}

}  // namespace

void registerComposerResources() {
    auto& bundle = Bundle::mainBundle();
    bundle.registerStoryboard("Main", mainStoryboard, "HomeNavigationController");
    // The CV and job description nibs share one builder, told apart by its flag.
    bundle.registerNib("CVSlide", [] { return pasteSlideNib(true); });
    bundle.registerNib("JobDescriptionSlide", [] { return pasteSlideNib(false); });
    bundle.registerNib("CommentsSlide", commentsSlideNib);
    bundle.registerNib("OutputSlide", outputSlideNib);
}

}  // namespace resources
