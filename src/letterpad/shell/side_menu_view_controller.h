#pragma once

#include <letterpad/platform/ui/view_controller.h>

namespace shell {

// The class of the side-menu screen in the storyboards; it adds nothing.
class SideMenuViewController : public platform::UIViewController {
  public:
    void viewDidLoad() override { platform::UIViewController::viewDidLoad(); }
};

}  // namespace shell
