#pragma once

// Storyboards and nibs as declarative builders registered by name. A
// missing one is a programming error: the lookup asserts.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <letterpad/platform/ui/view.h>
#include <letterpad/platform/ui/view_controller.h>

namespace platform {

class UIStoryboard {
  public:
    using Builder = std::function<std::shared_ptr<UIViewController>(const std::string& identifier)>;
    UIStoryboard(std::string name, Builder builder, std::string initialIdentifier)
        : name_(std::move(name)),
          builder_(std::move(builder)),
          initial_(std::move(initialIdentifier)) {}

    static UIStoryboard storyboardWithName(const std::string& name);
    std::shared_ptr<UIViewController> instantiateViewControllerWithIdentifier(
        const std::string& identifier) const;
    std::shared_ptr<UIViewController> instantiateInitialViewController() const;
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    Builder builder_;
    std::string initial_;
};

class Bundle {
  public:
    using NibBuilder = std::function<std::vector<std::shared_ptr<UIView>>()>;

    static Bundle& mainBundle();

    void registerStoryboard(const std::string& name, UIStoryboard::Builder builder,
                            const std::string& initialIdentifier);
    void registerNib(const std::string& name, NibBuilder builder);
    // Forgets every storyboard and nib (the installation that registered them ends).
    void removeAll();
    bool hasStoryboard(const std::string& name) const { return storyboards_.contains(name); }
    bool hasNib(const std::string& name) const { return nibs_.contains(name); }

    // The nib's top-level objects, freshly built.
    std::vector<std::shared_ptr<UIView>> loadNibNamed(const std::string& name) const;

    // The first top-level object of a nib, of the class the caller expects.
    template <typename T>
    std::shared_ptr<T> loadFirstNibObject(const std::string& name) const;

  private:
    friend class UIStoryboard;
    std::map<std::string, std::pair<UIStoryboard::Builder, std::string>> storyboards_;
    std::map<std::string, NibBuilder> nibs_;
};

void bundleResourceMissing(const std::string& what);

template <typename T>
std::shared_ptr<T> Bundle::loadFirstNibObject(const std::string& name) const {
    auto objects = loadNibNamed(name);
    std::shared_ptr<T> first = objects.empty() ? nullptr : std::dynamic_pointer_cast<T>(objects[0]);
    if (!first) {
        bundleResourceMissing("nib \"" + name + "\" has no first object of the expected class");
    }
    return first;
}

}  // namespace platform
