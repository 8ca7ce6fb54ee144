/*
 * Builds the composer as the app's home screen holds it: the navigation stack from storyboard
 * "Main", whose first view controller is the composer, over a TestPlatform. Tests drive it through
 * the helpers below, then answer pending requests on p.http and move time with p.advance or
 * p.runUntilIdle. sentBody reads back what was posted.
 */
#pragma once

#include <gtest/gtest.h>

#include <letterpad/composer/main_view_controller.h>
#include <letterpad/platform/testing/test_platform.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/resources/resources.h>

// A composer loaded from storyboard "Main", as the app shows it, over the
// in-memory platform.
class ComposerTest : public ::testing::Test {
  protected:
    ComposerTest() {
        // p is declared before nav and composer, so it already exists when the storyboard is
        // instantiated here, and it is destroyed after them.
        nav = platform::UIStoryboard::storyboardWithName("Main")
                  .instantiateViewControllerWithIdentifier("HomeNavigationController");
        auto* stack = dynamic_cast<platform::UINavigationController*>(nav.get());
        composer =
            std::static_pointer_cast<composer::MainViewController>(stack->viewControllers().at(0));
        nav->loadViewIfNeeded();
        // Clearing after the view loads leaves the log with only what each test's own steps write.
        p.log->clear();
    }

    void typeInto(int page, const std::string& text) { slide(page)->textView->setText(text); }
    // page runs 0 to 3: CV, job description, comments, letter.
    composer::Slide* slide(int page) {
        composer::Slide* slides[] = {composer->slide1.get(), composer->slide2.get(),
                                     composer->slide3.get(), composer->slide4.get()};
        return slides[page];
    }
    void pressContinue() { composer->btnContinue->tap(); }
    long page() const { return composer->pageControl->currentPage(); }
    std::string output() const { return composer->slide4->textView->text(); }
    platform::UIButton* button(const std::string& id) {
        return dynamic_cast<platform::UIButton*>(composer->view()->findByIdentifier(id));
    }
    // Fills the three pages and presses Continue through to the letter.
    void composeLetter(const std::string& cv, const std::string& jd, const std::string& notes) {
        typeInto(0, cv);
        pressContinue();
        typeInto(1, jd);
        pressContinue();
        typeInto(2, notes);
        pressContinue();
        // The third press, on the comments page, starts the request; running until idle lets it
        // reach p.http, where it waits for the test's reply.
        p.runUntilIdle();
    }
    nlohmann::json sentBody(std::size_t i = 0) const {
        return nlohmann::json::parse(p.http->sent().at(i).body);
    }

    platform::testing::TestPlatform p{{.steps = {resources::registrationStep()}}};
    std::shared_ptr<platform::UIViewController> nav;
    std::shared_ptr<composer::MainViewController> composer;
};
