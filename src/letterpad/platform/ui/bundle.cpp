/*
 * Keeps one process-wide registry of storyboard and nib builders keyed by name, and turns lookups
 * into newly built views and view controllers. Registering a name again replaces its builder, and
 * removeAll empties both maps. A failed lookup, or a storyboard builder that returns null, goes to
 * bundleResourceMissing, which prints and aborts, so callers never get a missing result back.
 * UIStoryboard copies its builder and initial identifier out of the main bundle.
 */
#include <letterpad/platform/ui/bundle.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

// Because abort ends the process, callers may dereference their iterator right after calling this.
void bundleResourceMissing(const std::string& what) {
    // Resources are wired at build time; reaching this is a build fault.
    std::fprintf(stderr, "letterpad: missing resource: %s\n", what.c_str());
    std::abort();
}

Bundle& Bundle::mainBundle() {
    // Function-local static: built on first use and shared by every caller.
    static Bundle bundle;
    return bundle;
}

void Bundle::removeAll() {
    storyboards_.clear();
    nibs_.clear();
}

void Bundle::registerStoryboard(const std::string& name, UIStoryboard::Builder builder,
                                const std::string& initialIdentifier) {
    // operator[] overwrites an entry with the same name.
    storyboards_[name] = {std::move(builder), initialIdentifier};
}

void Bundle::registerNib(const std::string& name, NibBuilder builder) {
    nibs_[name] = std::move(builder);
}

std::vector<std::shared_ptr<UIView>> Bundle::loadNibNamed(const std::string& name) const {
    auto it = nibs_.find(name);
    if (it == nibs_.end()) {
        bundleResourceMissing("nib \"" + name + "\"");
    }
    // The builder runs on every call, so each load yields new objects.
    return it->second();
}

UIStoryboard UIStoryboard::storyboardWithName(const std::string& name) {
    auto& bundle = Bundle::mainBundle();
    auto it = bundle.storyboards_.find(name);
    if (it == bundle.storyboards_.end()) {
        bundleResourceMissing("storyboard \"" + name + "\"");
    }
    return UIStoryboard(name, it->second.first, it->second.second);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateViewControllerWithIdentifier(
    const std::string& identifier) const {
    auto controller = builder_(identifier);
    if (!controller) {
        bundleResourceMissing("identifier \"" + identifier + "\" in storyboard \"" + name_ + "\"");
    }
    // The controller is tagged with the identifier it was built under.
    controller->setStoryboardIdentifier(identifier);
    return controller;
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() const {
    return instantiateViewControllerWithIdentifier(initial_);
}

}  // namespace platform
