#include "desktop_app.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <letterpad/app/host_installation.h>
#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/installation.h>
#include <letterpad/platform/paths.h>
#include <letterpad/platform/review.h>
#include <letterpad/platform/ui/application_main.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/shell/app_delegate.h>
#include <letterpad/text/host_port.h>
#include "file_chooser_qt.h"
#include "file_drop_qt.h"
#include "main_queue_qt.h"
#include "overlay_widgets.h"
#include "qt_animator.h"
#include "renderer.h"
#include "widgets.h"

namespace letterpad::desktop {

using namespace platform;

// The top-level window: reports resizes and its life, and turns the arrow
// keys into page swipes wherever the focus is not in a text view.
class AppWindow final : public QWidget {
  public:
    explicit AppWindow(DesktopApp& app) : app_(app) {
        setWindowTitle("letterpad");
        setMinimumSize(240, 420);
        // The window itself holds the focus at first, so that no text view
        // starts out editing and the arrow keys turn pages.
        setFocusPolicy(Qt::StrongFocus);
        qApp->installEventFilter(this);
    }
    ~AppWindow() override { qApp->removeEventFilter(this); }

    std::function<void()> resized;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (resized) {
            resized();
        }
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange) {
            if (isMinimized()) {
                app_.windowHidden();
            } else if (isVisible()) {
                app_.windowShown();
            }
        }
    }
    void closeEvent(QCloseEvent* event) override {
        // Closing quits: the application main function sends the scene to
        // the background once the event loop has ended.
        app_.windowClosing();
        QWidget::closeEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        app_.windowHidden();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!isMinimized()) {
            app_.windowShown();
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != this) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Left && key->key() != Qt::Key_Right) ||
            key->modifiers() != Qt::NoModifier || qobject_cast<QPlainTextEdit*>(widget) ||
            app_.progressOverlay().phase() == ProgressOverlayWidget::Phase::Spinning) {
            return false;
        }
        // The topmost visible paging scroll view takes the page turn.
        const auto scrolls = app_.renderer().stage()->findChildren<PagingScrollWidget*>();
        for (auto it = scrolls.rbegin(); it != scrolls.rend(); ++it) {
            if ((*it)->isVisible()) {
                (*it)->pageBy(key->key() == Qt::Key_Right ? 1 : -1);
                return true;
            }
        }
        return false;
    }

  private:
    DesktopApp& app_;
};

namespace {

// The host's rating request, and the notice that answers it on the desktop.
class NoticeReviewRequester final : public ReviewRequester {
  public:
    NoticeReviewRequester(std::shared_ptr<ReviewRequester> host, std::function<void()> notice)
        : host_(std::move(host)), notice_(std::move(notice)) {}
    void requestReview() override {
        if (host_) {
            host_->requestReview();
        }
        notice_();
    }

  private:
    std::shared_ptr<ReviewRequester> host_;
    std::function<void()> notice_;
};

}  // namespace

std::expected<DesktopOptions, std::string> desktopOptionsFromEnvironment() {
    DesktopOptions options;
    options.dataDirectory = dataDirectory();
    if (const char* endpoint = std::getenv("LETTERPAD_ENDPOINT"); endpoint && *endpoint) {
        if (!letterpad::parseHostPort(endpoint)) {
            return std::unexpected(std::string("LETTERPAD_ENDPOINT takes HOST[:PORT], got \"") +
                                   endpoint + "\"");
        }
        options.endpoint = endpoint;
    }
    if (const char* ca = std::getenv("LETTERPAD_CA_FILE"); ca && *ca) {
        options.caFile = ca;
    }
    return options;
}

DesktopApp::DesktopApp(const DesktopOptions& options) : queue_(std::make_unique<MainQueueQt>()) {
    window_ = std::make_unique<AppWindow>(*this);
    renderer_ = std::make_unique<Renderer>(window_.get());
    animator_ = std::make_shared<QtAnimator>(*renderer_);
    overlayWidget_ = new ProgressOverlayWidget(window_.get());
    notice_ = new ReviewNotice(window_.get());
    window_->resized = [this] { placeOverlays(); };
    fileChooser_ = std::make_shared<FileChooserQt>(window_.get());
    fileDrop_ = std::make_unique<FileDropFilter>(*renderer_);

    auto wiring = app::hostInstallation({options.dataDirectory, options.caFile, options.endpoint});
    host_ = wiring.host;
    auto& parts = wiring.parts;
    parts.mainLoop = queue_.get();
    parts.animator = animator_;
    parts.screenBounds = CGRect{0, 0, 390, 844};
    parts.pasteboard = UIPasteboard::Backend{
        []() -> std::optional<std::string> {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (!data || !data->hasText()) {
                return std::nullopt;
            }
            return data->text().toStdString();
        },
        [](const std::string& text) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        }};
    parts.services.fileChooser = fileChooser_;
    parts.services.review = std::make_shared<NoticeReviewRequester>(host_.review, [this] {
        placeOverlays();
        notice_->showNotice();
    });
    auto installed = Installation::create(std::move(parts));
    if (!installed) {
        // Two windows in one process would share every process-wide setting.
        std::fprintf(stderr, "letterpad: %s\n", installed.error().localizedDescription.c_str());
        std::abort();
    }
    installation_ = std::move(*installed);
    host_.overlay->setObserver([this](host::OverlayState::Phase phase, double) {
        using P = ProgressOverlayWidget::Phase;
        overlayWidget_->setScale(renderer_->scale());
        overlayWidget_->setPhase(phase == host::OverlayState::Phase::Spinning  ? P::Spinning
                                 : phase == host::OverlayState::Phase::Success ? P::Success
                                                                               : P::Hidden);
    });

    // Phone proportions, fitted to the desktop's screen when there is one.
    double fit = 1;
    if (QGuiApplication::platformName() != "offscreen") {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect room = screen->availableGeometry();
            fit = std::min({1.0, room.height() * 0.92 / 844, room.width() * 0.92 / 390});
        }
    }
    window_->resize(static_cast<int>(std::lround(390 * fit)),
                    static_cast<int>(std::lround(844 * fit)));
}

DesktopApp::~DesktopApp() {
    fileDrop_.reset();
    host_.overlay->setObserver({});
    scene_.reset();
    // Undoes every process-wide setting in reverse; the transport stops while
    // the main queue still exists.
    installation_.reset();
    renderer_.reset();
    animator_.reset();
    window_.reset();
}

QWidget* DesktopApp::window() const {
    return window_.get();
}

std::shared_ptr<UIViewController> DesktopApp::rootViewController() const {
    if (!scene_ || !scene_->window) {
        return nullptr;
    }
    return scene_->window->rootViewController();
}

void DesktopApp::placeOverlays() {
    overlayWidget_->setGeometry(window_->rect());
    overlayWidget_->setScale(renderer_->scale());
    notice_->place(renderer_->stage()->geometry(), renderer_->scale());
}

int DesktopApp::run(const EventLoop& eventLoop) {
    if (beforeLaunch_) {
        beforeLaunch_();
    }
    // The app's own launch and scene connection; the window is shown while
    // the event loop runs, and the application main function sends the
    // scene to the background and disconnects it afterwards.
    setApplicationEventLoop([this, &eventLoop](UIApplication& application) {
        if (application.connectedScenes().empty() ||
            !application.connectedScenes().front()->window) {
            debugLine("The app connected no window scene.");
            return 1;
        }
        scene_ = application.connectedScenes().front();
        renderer_->setWindow(scene_->window);
        window_->show();
        window_->setFocus(Qt::OtherFocusReason);
        placeOverlays();
        renderer_->sync();
        const int status = eventLoop ? eventLoop(*this) : QApplication::exec();
        // From here on the application main function owns the transitions.
        quitting_ = true;
        return status;
    });
    const int status = UIApplicationMain(0, nullptr, std::nullopt, shell::appDelegateClass());
    setApplicationEventLoop(nullptr);
    renderer_->setWindow(nullptr);
    scene_.reset();
    return status;
}

void DesktopApp::windowHidden() {
    if (background_ || !scene_ || quitting_) {
        return;
    }
    background_ = true;
    applicationEnterBackground(*scene_);
}

void DesktopApp::windowShown() {
    if (!background_ || !scene_ || quitting_) {
        return;
    }
    background_ = false;
    if (auto* delegate = dynamic_cast<UIWindowSceneDelegate*>(scene_->delegate.get())) {
        delegate->sceneWillEnterForeground(*scene_);
        delegate->sceneDidBecomeActive(*scene_);
    }
}

bool DesktopApp::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool DesktopApp::settle(int timeoutMs) {
    const bool idle = waitUntil(
        [this] {
            const auto scrolls = renderer_->stage()->findChildren<PagingScrollWidget*>();
            const bool scrolling = std::any_of(scrolls.begin(), scrolls.end(),
                                               [](auto* s) { return s->isUserScrolling(); });
            return animator_->running() == 0 && !scrolling;
        },
        timeoutMs);
    QCoreApplication::processEvents();
    renderer_->sync();
    return idle;
}

}  // namespace letterpad::desktop
