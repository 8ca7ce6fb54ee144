#pragma once

// The desktop front end: installs the host services with the Qt main queue,
// binds the pasteboard to the system clipboard, launches the app through
// its own launch and scene sequence, renders the scene's window and feeds
// the window's life (hidden, shown, closed) back as scene transitions.
//
// Environment: LETTERPAD_ENDPOINT (host[:port] of the letter endpoint, for
// this run), LETTERPAD_CA_FILE (CA bundle that verifies it),
// LETTERPAD_ATTESTATION_KEY_FILE (the attestation key), LETTERPAD_HOME.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <letterpad/platform/host/host_platform.h>
#include <letterpad/platform/installation.h>
#include <letterpad/platform/persistence.h>
#include <letterpad/platform/ui/application.h>

#include <QSize>

#include "presentations.h"

class QWidget;

namespace platform {
class NSUndoManager;
}
namespace composer {
class LetterOutcomeObservation;
}

namespace letterpad::desktop {

class AppWindow;
class FileChooserQt;
class FileDropFilter;
class MainQueueQt;
class ProgressOverlayWidget;
class QtAnimator;
class Renderer;
class ReviewNotice;

struct DesktopOptions {
    std::filesystem::path dataDirectory;
    std::optional<std::string> endpoint;
    std::filesystem::path caFile;
};

// The size the window opens at on a screen with room for it.
inline constexpr QSize kDesktopWindowSize{1000, 820};
// The size it opens at with `available` pixels of screen to spare.
QSize desktopWindowSize(QSize available);

// The options the environment gives; an error names a malformed setting.
std::expected<DesktopOptions, std::string> desktopOptionsFromEnvironment();

class DesktopApp {
  public:
    // Needs a QApplication; one DesktopApp at a time.
    explicit DesktopApp(const DesktopOptions& options);
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Runs before the app launches (defaults a front end wants in place).
    void beforeLaunch(std::function<void()> step) { beforeLaunch_ = std::move(step); }

    // Launches the app, shows its window and runs `eventLoop` (by default
    // Qt's); then the scene goes to the background and disconnects.
    // Returns the event loop's status.
    using EventLoop = std::function<int(DesktopApp&)>;
    int run(const EventLoop& eventLoop = {});

    QWidget* window() const;
    Renderer& renderer() { return *renderer_; }
    QtAnimator& animator() { return *animator_; }
    ProgressOverlayWidget& progressOverlay() { return *overlayWidget_; }
    ReviewNotice& reviewNotice() { return *notice_; }
    FileChooserQt& fileChooser() { return *fileChooser_; }
    platform::host::OverlayState& overlayState() { return *host_.overlay; }
    // The root view controller of the scene's window.
    std::shared_ptr<platform::UIViewController> rootViewController() const;
    // The named steps (Paste, Open File, Drop) of the page in front, which
    // Ctrl+Z and Edit → Undo take back; none while History or an alert is
    // in front.
    platform::NSUndoManager* undoManager() const;

    // The window's life as scene transitions.
    void windowHidden();
    void windowShown();
    void windowClosing() { quitting_ = true; }
    // The user default that keeps the window's size and place between runs.
    static constexpr const char* kWindowGeometryKey = "windowGeometry";

    // What the letter on the letter page was written from: the stored
    // letter's texts when it came from the history, else the pages'.
    LetterSource shownLetterSource() const;
    bool inBackground() const { return background_; }

    // Runs the event loop until `done` holds or `timeoutMs` pass.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    // Until no animation runs and the widgets show the model.
    bool settle(int timeoutMs = 10000);

  private:
    // After a failure, Retry takes the focus where nothing else wants it.
    void focusRetry();
    void placeOverlays();
    void placeWindow();
    void restoreWindowGeometry();
    void keepWindowGeometry();

    std::unique_ptr<MainQueueQt> queue_;
    platform::host::HostPlatform host_;
    std::unique_ptr<platform::Installation> installation_;
    std::unique_ptr<AppWindow> window_;
    std::unique_ptr<Renderer> renderer_;
    std::shared_ptr<QtAnimator> animator_;
    ProgressOverlayWidget* overlayWidget_ = nullptr;
    ReviewNotice* notice_ = nullptr;
    std::shared_ptr<FileChooserQt> fileChooser_;
    std::unique_ptr<FileDropFilter> fileDrop_;
    std::unique_ptr<composer::LetterOutcomeObservation> outcomes_;
    std::shared_ptr<platform::UIWindowScene> scene_;
    std::function<void()> beforeLaunch_;
    mutable std::pair<std::optional<platform::NSManagedObjectID>, LetterSource> sourceCache_;
    bool background_ = false;
    bool quitting_ = false;
};

}  // namespace letterpad::desktop
