#pragma once

// Files dragged from the desktop onto the window. A drop goes to the topmost
// view under the pointer that has a drop interaction (the CV and job pages);
// elsewhere the window refuses it, so a file never lands in a text box as its
// path. Drags of text are left to the widgets.

#include <QObject>
#include <QPoint>
#include <memory>

namespace platform {
class UIDropInteraction;
}

namespace letterpad::desktop {

class Renderer;

class FileDropFilter final : public QObject {
  public:
    // Watches the application's events for the renderer's window.
    explicit FileDropFilter(Renderer& renderer);
    ~FileDropFilter() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::shared_ptr<platform::UIDropInteraction> targetAt(QPoint inWindow) const;
    Renderer& renderer_;
};

}  // namespace letterpad::desktop
