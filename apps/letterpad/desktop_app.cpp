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
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <letterpad/app/host_installation.h>
#include <letterpad/composer/main_view_controller.h>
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

// The top-level window: reports resizes and its life, and holds the app's
// keys: the arrows turn pages where the focus is not in a text box; Tab and
// Shift+Tab go round the controls shown (Ctrl+Tab types a tab); Ctrl+Enter
// presses Continue; Ctrl+C and Ctrl+V press the page's Copy and Paste
// unless a text box has a selection to copy or a cursor to paste at;
// Ctrl+Q closes the window, which quits through the scene's background.
class AppWindow final : public QWidget {
  public:
    explicit AppWindow(DesktopApp& app) : app_(app) {
        setWindowTitle("letterpad");
        // Below this, text would fall under a legible size.
        setMinimumSize(static_cast<int>(std::ceil(kPhoneScreen.width * kLegibleScale)),
                       static_cast<int>(std::ceil(kPhoneScreen.height * kLegibleScale)));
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
        return keyPressed(widget, static_cast<QKeyEvent*>(event));
    }

  private:
    // The app's keys, before the focused widget sees them. Returns whether
    // the key was taken.
    bool keyPressed(QWidget* target, QKeyEvent* key) {
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool waiting =
            app_.progressOverlay().phase() == ProgressOverlayWidget::Phase::Spinning;
        if (key->key() == Qt::Key_Q && modifiers == Qt::ControlModifier) {
            close();
            return true;
        }
        if (waiting) {
            return false;  // the overlay takes the rest
        }
        if (historyKey(*key)) {
            return true;
        }
        QWidget* stage = app_.renderer().stage();
        // A control scrolled off with its page never takes a key: typed
        // text would land there unseen.
        if (target != this && stage->isAncestorOf(target) && !onStage(target)) {
            setFocus(Qt::OtherFocusReason);
            keyPressed(this, key);
            return true;
        }
        auto* text = qobject_cast<QPlainTextEdit*>(target);
        if (undoKey(text, *key)) {
            return true;
        }
        switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                if (key->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier && text &&
                    !text->isReadOnly()) {
                    text->insertPlainText("\t");
                    return true;
                }
                if (modifiers & ~Qt::ShiftModifier) {
                    return false;
                }
                moveFocus(key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) ? -1
                                                                                           : 1);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (modifiers == Qt::ControlModifier) {
                    return press(".continue");
                }
                return false;
            case Qt::Key_C:
                // Copying a selection stays the text box's own.
                if (modifiers == Qt::ControlModifier &&
                    !(text && text->textCursor().hasSelection())) {
                    return press(".copy");
                }
                return false;
            case Qt::Key_V:
                // In a text box that takes typing, paste goes to the cursor.
                if (modifiers == Qt::ControlModifier && !(text && !text->isReadOnly())) {
                    return press(".paste");
                }
                return false;
            case Qt::Key_Left:
            case Qt::Key_Right:
                if (modifiers == Qt::NoModifier && !text) {
                    return turnPage(key->key() == Qt::Key_Right ? 1 : -1);
                }
                return false;
            default:
                return false;
        }
    }

    // Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y): typing in a text box is the box's
    // own to undo; past it, the page's named steps (a paste, an opened or
    // dropped file) come back.
    bool undoKey(QPlainTextEdit* text, const QKeyEvent& key) {
        const bool undo = key.matches(QKeySequence::Undo);
        const bool redo = key.matches(QKeySequence::Redo);
        if (!undo && !redo) {
            return false;
        }
        if (text && !text->isReadOnly() &&
            (undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable())) {
            return false;
        }
        if (auto* steps = app_.undoManager()) {
            if (undo) {
                steps->undo();
            } else {
                steps->redo();
            }
        }
        return true;
    }

    // Ctrl+H opens and closes the history; Escape closes it. While it is
    // open, the arrows do not turn the composer's pages under it.
    bool historyKey(const QKeyEvent& key) {
        auto* stack =
            dynamic_cast<platform::UINavigationController*>(app_.rootViewController().get());
        auto* composer =
            stack != nullptr
                ? dynamic_cast<composer::MainViewController*>(stack->topViewController())
                : nullptr;
        if (composer == nullptr) {
            return false;
        }
        const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
        if (key.key() == Qt::Key_H && modifiers == Qt::ControlModifier) {
            composer->toggleSideMenu();
            return true;
        }
        if (!composer->sideMenu()) {
            return false;
        }
        if (key.key() == Qt::Key_Escape) {
            composer->hideSideMenu();
            return true;
        }
        return key.key() == Qt::Key_Left || key.key() == Qt::Key_Right;
    }

    // Whether any part of `widget` shows within the stage.
    bool onStage(const QWidget* widget) const {
        const QWidget* stage = app_.renderer().stage();
        if (!stage->isAncestorOf(widget) || !widget->isVisibleTo(stage) ||
            widget->size().isEmpty()) {
            return false;
        }
        QRect area = stage->geometry();
        for (const QWidget* w = widget; w && w != stage; w = w->parentWidget()) {
            area &= QRect(w->mapTo(this, QPoint(0, 0)), w->size());
        }
        return !area.isEmpty();
    }

    // The controls of the screen as shown, in reading order.
    std::vector<QWidget*> focusChain() const {
        std::vector<QWidget*> chain;
        for (QWidget* w : app_.renderer().stage()->findChildren<QWidget*>()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && onStage(w)) {
                chain.push_back(w);
            }
        }
        const QWidget* stage = app_.renderer().stage();
        std::stable_sort(chain.begin(), chain.end(), [stage](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(stage->window(), QPoint(0, 0));
            const QPoint pb = b->mapTo(stage->window(), QPoint(0, 0));
            return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
        });
        return chain;
    }

    void moveFocus(int step) {
        const auto chain = focusChain();
        if (chain.empty()) {
            return;
        }
        const auto at = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
        const auto size = static_cast<long>(chain.size());
        long next = 0;
        if (at == chain.end()) {
            next = step > 0 ? 0 : size - 1;
        } else {
            next = ((at - chain.begin()) + step + size) % size;
        }
        chain[static_cast<std::size_t>(next)]->setFocus(step > 0 ? Qt::TabFocusReason
                                                                 : Qt::BacktabFocusReason);
    }

    // Clicks the shown button whose view's identifier ends with `suffix`.
    bool press(const QString& suffix) {
        for (auto* button : app_.renderer().stage()->findChildren<QPushButton*>()) {
            if (button->objectName().endsWith(suffix) && button->isEnabled() && onStage(button)) {
                button->click();
                return true;
            }
        }
        return false;
    }

    // The topmost shown paging scroll view takes the page turn.
    bool turnPage(int step) {
        const auto scrolls = app_.renderer().stage()->findChildren<PagingScrollWidget*>();
        for (auto it = scrolls.rbegin(); it != scrolls.rend(); ++it) {
            if ((*it)->isVisible()) {
                (*it)->pageBy(step);
                return true;
            }
        }
        return false;
    }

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
    // A letter takes a while: when it comes (or fails) while the window is
    // behind another, the window asks for attention.
    outcomes_ = std::make_unique<composer::LetterOutcomeObservation>(
        [this](const composer::LetterOutcome& /*outcome*/) {
            if (!window_->isActiveWindow()) {
                QApplication::alert(window_.get());
            }
        });
    notice_->shownChanged = [this](bool) { placeOverlays(); };
    overlayWidget_->cancelled = [this] { host_.overlay->cancel(); };

    auto wiring = app::hostInstallation({options.dataDirectory, options.caFile, options.endpoint});
    host_ = wiring.host;
    auto& parts = wiring.parts;
    parts.mainLoop = queue_.get();
    parts.animator = animator_;
    parts.screenBounds = CGRect{{0, 0}, kPhoneScreen};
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
        overlayWidget_->setCancelMessage(QString::fromStdString(host_.overlay->cancelMessage()));
    });

    // Phone proportions, fitted to the desktop's screen when there is one.
    double fit = 1;
    if (QGuiApplication::platformName() != "offscreen") {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect room = screen->availableGeometry();
            fit = std::min({1.0, room.height() * 0.92 / kPhoneScreen.height,
                            room.width() * 0.92 / kPhoneScreen.width});
        }
    }
    window_->resize(static_cast<int>(std::lround(kPhoneScreen.width * fit)),
                    static_cast<int>(std::lround(kPhoneScreen.height * fit)));
}

DesktopApp::~DesktopApp() {
    outcomes_.reset();
    fileDrop_.reset();
    notice_->shownChanged = nullptr;
    overlayWidget_->cancelled = nullptr;
    host_.overlay->setObserver({});
    scene_.reset();
    // Undoes every process-wide setting in reverse; the transport stops while
    // the main queue still exists.
    installation_.reset();
    renderer_.reset();
    animator_.reset();
    window_.reset();
}

platform::NSUndoManager* DesktopApp::undoManager() const {
    return scene_ && scene_->window ? scene_->window->undoManagerInFront() : nullptr;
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
    // The notice is a band the screen makes room for: it covers nothing.
    const int band = notice_->place(window_->width(), renderer_->scale());
    renderer_->setTopInset(notice_->isHidden() ? 0 : band);
    overlayWidget_->setGeometry(window_->rect());
    overlayWidget_->setScale(renderer_->scale());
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
