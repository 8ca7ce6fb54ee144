#include "desktop_app.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>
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
#include <letterpad/platform/defaults.h>
#include <letterpad/platform/installation.h>
#include <letterpad/platform/paths.h>
#include <letterpad/platform/review.h>
#include <letterpad/platform/ui/application_main.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/job_heading.h>
#include <letterpad/shell/letter_history.h>
#include <letterpad/shell/side_menu_view_controller.h>
#include <letterpad/text/host_port.h>
#include "file_chooser_qt.h"
#include "file_drop_qt.h"
#include "main_queue_qt.h"
#include "overlay_widgets.h"
#include "presentations.h"
#include "qt_animator.h"
#include "renderer.h"
#include "widgets.h"

namespace letterpad::desktop {

using namespace platform;

namespace {

// As the LICENSE file at the root of the source says: no licence has been
// granted yet.
constexpr const char* kCopyright =
    "Copyright © 2026 the letterpad developers. All rights reserved.";

}  // namespace

// The top-level window: its menu bar, its title (the page shown and the
// role applied for), its life (hidden, shown, closed) and the app's keys:
// the arrows turn pages where the focus is not in a text box; Tab and
// Shift+Tab go round the controls shown (Ctrl+Tab types a tab); Enter
// presses the focused button, or outside a text box the screen's Continue;
// Ctrl+Enter presses Continue; Ctrl+C and Ctrl+V press the page's Copy and
// Paste unless a text box has a selection to copy or a cursor to paste at;
// Ctrl+Q closes the window, which quits through the scene's background.
// While the history is open it holds the keyboard: focus stays in it and
// Escape closes it.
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
        buildMenus();
        qApp->installEventFilter(this);
    }
    ~AppWindow() override { qApp->removeEventFilter(this); }

    std::function<void()> resized;
    QMenuBar* menuBar() const { return menuBar_; }
    QAction* action(const QString& name) const { return findChild<QAction*>(name); }

    // After the widgets show the model: the title, the menus' states, and
    // where the focus belongs (in the history while it is open, on the
    // tour's Continue at first).
    void refresh() {
        auto* composer = currentComposer();
        QWidget* menu = sideMenuWidget();
        if (menu && !menuWasOpen_) {
            focusBeforeMenu_ = QApplication::focusWidget();
            const auto chain = focusChain();
            if (!chain.empty()) {
                chain.front()->setFocus(Qt::OtherFocusReason);
            }
        } else if (!menu && menuWasOpen_) {
            QWidget* back = focusBeforeMenu_ && onStage(focusBeforeMenu_)
                                ? focusBeforeMenu_.data()
                                : app_.renderer().stage()->findChild<QWidget*>("Main.history");
            if (back && onStage(back)) {
                back->setFocus(Qt::OtherFocusReason);
            } else {
                setFocus(Qt::OtherFocusReason);
            }
        }
        menuWasOpen_ = menu != nullptr;
        if (!composer) {
            // The tour: Continue is where Enter and Space go from the start.
            // The window's own focus: it may not be the active window yet.
            QWidget* focus = focusWidget();
            if (focus == nullptr || focus == this) {
                for (auto* button : app_.renderer().stage()->findChildren<QPushButton*>()) {
                    if (button->objectName().endsWith(".continue") && onStage(button)) {
                        button->setFocus(Qt::OtherFocusReason);
                        break;
                    }
                }
            }
        }
        const QString title = windowTitleFor(composer);
        if (windowTitle() != title) {
            setWindowTitle(title);
        }
        if (auto* history = action("view.history")) {
            history->setEnabled(composer != nullptr);
            history->setChecked(composer != nullptr && composer->sideMenu() != nullptr);
        }
        for (const char* name : {"file.openCv", "file.openJob", "file.saveText", "file.savePdf"}) {
            if (auto* a = action(name)) {
                a->setEnabled(composer != nullptr);
            }
        }
    }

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
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::Wheel) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != this) {
            return false;
        }
        if (event->type() == QEvent::Wheel) {
            return wheelTurned(widget, static_cast<QWheelEvent*>(event));
        }
        return keyPressed(widget, static_cast<QKeyEvent*>(event));
    }

  private:
    composer::MainViewController* currentComposer() const {
        const auto& window = app_.renderer().window();
        return window ? composer::composerOnScreen(*window) : nullptr;
    }

    // The history's widget while it is open.
    QWidget* sideMenuWidget() const {
        auto* composer = currentComposer();
        if (!composer || !composer->sideMenu() || !composer->sideMenu()->isViewLoaded()) {
            return nullptr;
        }
        return app_.renderer().widgetFor(composer->sideMenu()->view().get());
    }

    // "PAGE — ROLE — letterpad", the role when the job description names one.
    QString windowTitleFor(composer::MainViewController* composer) const {
        if (!composer) {
            return "Welcome — letterpad";
        }
        if (composer->sideMenu()) {
            return "History — letterpad";
        }
        const long page = composer->pageControl ? composer->pageControl->currentPage() : 0;
        composer::Slide* slides[] = {composer->slide1.get(), composer->slide2.get(),
                                     composer->slide3.get(), composer->slide4.get()};
        composer::Slide* slide = slides[std::clamp(page, 0L, 3L)];
        QString name = "letterpad";
        if (slide->titleLabel) {
            name = QString::fromStdString(slide->titleLabel->text());
        }
        // The letter page names the role of the letter it shows (a stored
        // one's own); the other pages, the job description being written.
        const std::string jobDescription = page == 3 ? app_.shownLetterSource().jobDescription
                                                     : composer->slide2->textView->text();
        const std::string role = shell::jobHeading(jobDescription).role;
        if (role.empty()) {
            return name + " — letterpad";
        }
        return name + " — " + QString::fromStdString(role) + " — letterpad";
    }

    void buildMenus() {
        menuBar_ = new QMenuBar(this);
        menuBar_->setObjectName("menuBar");
        // In the window on every desktop, so that what it offers is where
        // the window is.
        menuBar_->setNativeMenuBar(false);
        const auto add = [this](QMenu* menu, const QString& name, const QString& text,
                                const QKeySequence& keys, std::function<void()> run) {
            auto* a = menu->addAction(text);
            a->setObjectName(name);
            if (!keys.isEmpty()) {
                a->setShortcut(keys);
                // The keys themselves are handled where the focus is (a text
                // box's own, or the page's); the menu shows them.
                a->setShortcutContext(Qt::WidgetShortcut);
            }
            connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
            return a;
        };
        QMenu* file = menuBar_->addMenu("&File");
        file->setObjectName("menu.file");
        add(file, "file.openCv", "Open CV…", QKeySequence::Open, [this] { openOnPage(0); });
        add(file, "file.openJob", "Open Job Description…", QKeySequence("Ctrl+Shift+O"),
            [this] { openOnPage(1); });
        file->addSeparator();
        add(file, "file.saveText", "Save Letter as Text…", QKeySequence::Save,
            [this] { saveLetter(false); });
        add(file, "file.savePdf", "Save Letter as PDF…", QKeySequence("Ctrl+Shift+S"),
            [this] { saveLetter(true); });
        file->addSeparator();
        add(file, "file.quit", "Quit", QKeySequence("Ctrl+Q"), [this] { close(); });

        QMenu* edit = menuBar_->addMenu("&Edit");
        edit->setObjectName("menu.edit");
        add(edit, "edit.undo", "Undo", QKeySequence::Undo, [this] { undo(false); });
        add(edit, "edit.redo", "Redo", QKeySequence::Redo, [this] { undo(true); });
        edit->addSeparator();
        add(edit, "edit.cut", "Cut", QKeySequence::Cut, [] {
            if (auto* text = focusedText()) {
                text->cut();
            }
        });
        add(edit, "edit.copy", "Copy", QKeySequence::Copy, [this] { copy(focusedText()); });
        add(edit, "edit.paste", "Paste", QKeySequence::Paste, [this] { paste(focusedText()); });
        edit->addSeparator();
        add(edit, "edit.selectAll", "Select All", QKeySequence::SelectAll, [] {
            if (auto* text = focusedText()) {
                text->selectAll();
            }
        });
        connect(edit, &QMenu::aboutToShow, this, [this] { updateEditMenu(); });

        QMenu* view = menuBar_->addMenu("&View");
        view->setObjectName("menu.view");
        auto* history = add(view, "view.history", "History", QKeySequence("Ctrl+H"), [this] {
            if (auto* composer = currentComposer()) {
                composer->toggleSideMenu();
            }
        });
        history->setCheckable(true);

        QMenu* help = menuBar_->addMenu("&Help");
        help->setObjectName("menu.help");
        add(help, "help.about", "About letterpad", {}, [this] { about(); });
    }

    // The text box with the focus, if any.
    static QPlainTextEdit* focusedText() {
        return qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    }

    void updateEditMenu() {
        auto* text = focusedText();
        const bool editable = text && !text->isReadOnly();
        const bool selection = text && text->textCursor().hasSelection();
        // The box's own typing first, then the page's named steps, as the
        // keys take them back.
        const bool ownUndo = editable && text->document()->isUndoAvailable();
        const bool ownRedo = editable && text->document()->isRedoAvailable();
        const NSUndoManager* steps = app_.undoManager();
        action("edit.undo")->setEnabled(ownUndo || (steps && steps->canUndo()));
        action("edit.undo")
            ->setText(ownUndo || !steps ? QString("Undo")
                                        : QString::fromStdString(steps->undoMenuItemTitle()));
        action("edit.redo")->setEnabled(ownRedo || (steps && steps->canRedo()));
        action("edit.redo")
            ->setText(ownRedo || !steps ? QString("Redo")
                                        : QString::fromStdString(steps->redoMenuItemTitle()));
        action("edit.cut")->setEnabled(editable && selection);
        action("edit.copy")->setEnabled(selection || onStageButton(".copy"));
        action("edit.paste")->setEnabled(editable || onStageButton(".paste"));
        action("edit.selectAll")->setEnabled(text != nullptr);
    }

    void undo(bool redo) {
        auto* text = focusedText();
        if (text && !text->isReadOnly() &&
            (redo ? text->document()->isRedoAvailable() : text->document()->isUndoAvailable())) {
            redo ? text->redo() : text->undo();
        } else if (auto* steps = app_.undoManager()) {
            redo ? steps->redo() : steps->undo();
        }
    }

    // A selection in a text box is copied as a text box copies; otherwise
    // the page's Copy is pressed.
    void copy(QPlainTextEdit* text) {
        if (text && text->textCursor().hasSelection()) {
            text->copy();
        } else {
            press(".copy");
        }
    }

    // In a text box that takes typing, the clipboard goes to the cursor;
    // otherwise the page's Paste is pressed.
    void paste(QPlainTextEdit* text) {
        if (text && !text->isReadOnly()) {
            text->paste();
        } else {
            press(".paste");
        }
    }

    void openOnPage(long page) {
        auto* composer = currentComposer();
        if (!composer) {
            return;
        }
        composer->hideSideMenu();
        if (composer->pageControl->currentPage() != page) {
            composer->pageControl->userSelectPage(page);
        }
        auto* slide = page == 0 ? static_cast<composer::PasteSlide*>(composer->slide1.get())
                                : static_cast<composer::PasteSlide*>(composer->slide2.get());
        slide->btnOpenTapped(nullptr);
    }

    void saveLetter(bool pdf) {
        auto* composer = currentComposer();
        if (!composer) {
            return;
        }
        const std::vector<std::string> items{composer->slide4->textView->text()};
        const LetterSource source = app_.shownLetterSource();
        if (pdf) {
            Presenter::savePdfItems(items, this, source);
        } else {
            Presenter::saveItems(items, this, source);
        }
    }

    void about() {
        showMessage(this, "letterpad " + QCoreApplication::applicationVersion(),
                    "Writes job-application cover letters from your CV, the job description and "
                    "your comments.\n\n" +
                        QString(kCopyright) + "\n\nBuilt with Qt " + qVersion() +
                        ", used under the GNU Lesser General Public License version 3.",
                    "about");
    }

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
        if (target == menuBar_ || menuBar_->isAncestorOf(target)) {
            return false;
        }
        if (historyKey(target, *key)) {
            return true;
        }
        QWidget* stage = app_.renderer().stage();
        const bool offStage = stage->isAncestorOf(target) && !onStage(target);
        // Text typed where no text box has the focus (the window after a
        // page turned, or a control scrolled off with its page) goes into
        // the text box of the page in view rather than nowhere.
        if ((target == this || offStage) && typesText(*key)) {
            if (auto* box = pageTextBox(); box && box != target) {
                box->setFocus(Qt::OtherFocusReason);
                QApplication::sendEvent(box, key);
                return true;
            }
        }
        // A control scrolled off with its page never takes a key: typed
        // text would land there unseen.
        if (target != this && offStage) {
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
                if (modifiers != Qt::NoModifier) {
                    return false;
                }
                if (auto* button = qobject_cast<QPushButton*>(target)) {
                    button->click();
                    return true;
                }
                if (text) {
                    return false;  // a new line
                }
                return press(".continue");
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
            case Qt::Key_O:
                if (modifiers == Qt::ControlModifier) {
                    openOnPage(0);
                    return true;
                }
                if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
                    openOnPage(1);
                    return true;
                }
                return false;
            case Qt::Key_S:
                if (modifiers == Qt::ControlModifier ||
                    modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
                    saveLetter(modifiers & Qt::ShiftModifier);
                    return true;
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

    // Ctrl+H opens and closes the history. While it is open it is modal:
    // Escape closes it, Tab goes round its own controls, Enter presses the
    // focused one, and no key reaches the page under it.
    bool historyKey(QWidget* target, const QKeyEvent& key) {
        auto* composer = currentComposer();
        if (composer == nullptr) {
            return false;
        }
        const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
        if (key.key() == Qt::Key_H && modifiers == Qt::ControlModifier) {
            composer->toggleSideMenu();
            return true;
        }
        QWidget* menu = sideMenuWidget();
        if (!composer->sideMenu()) {
            return false;
        }
        if (key.key() == Qt::Key_Escape) {
            composer->hideSideMenu();
            return true;
        }
        if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
            return false;  // the round, kept inside the menu
        }
        if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
            qobject_cast<QPushButton*>(target) && menu && menu->isAncestorOf(target)) {
            return false;  // presses the focused entry
        }
        if (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down) {
            moveFocus(key.key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if (menu && target != menu && !menu->isAncestorOf(target)) {
            // Keys meant for the page under the menu go nowhere.
            const auto chain = focusChain();
            if (!chain.empty()) {
                chain.front()->setFocus(Qt::OtherFocusReason);
            }
            return true;
        }
        // Space on a focused control is its own; the rest is taken.
        return key.key() != Qt::Key_Space;
    }

    // The wheel over the history moves through its pages; over the dimmed
    // page under it, nothing.
    bool wheelTurned(QWidget* target, QWheelEvent* wheel) {
        auto* composer = currentComposer();
        QWidget* menu = sideMenuWidget();
        if (!composer || !composer->sideMenu() || !menu) {
            return false;
        }
        if (target != menu && !menu->isAncestorOf(target)) {
            return target != this;  // under the menu: taken
        }
        const QPoint delta = wheel->angleDelta();
        wheelAccumulator_ += std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x();
        auto& side = *composer->sideMenu();
        while (wheelAccumulator_ <= -120) {
            wheelAccumulator_ += 120;
            side.btnOlderTapped(nullptr);
        }
        while (wheelAccumulator_ >= 120) {
            wheelAccumulator_ -= 120;
            side.btnNewerTapped(nullptr);
        }
        return true;
    }

    static bool typesText(const QKeyEvent& key) {
        const auto commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        return (key.modifiers() & commands) == 0 && !key.text().isEmpty() &&
               key.text().front().isPrint();
    }

    // The text box of the composer's page in view, unless the history is
    // in front.
    QWidget* pageTextBox() const {
        auto* composer = currentComposer();
        if (!composer || composer->sideMenu() || !composer->pageControl) {
            return nullptr;
        }
        composer::Slide* slides[] = {composer->slide1.get(), composer->slide2.get(),
                                     composer->slide3.get(), composer->slide4.get()};
        const long page = std::clamp(composer->pageControl->currentPage(), 0L, 3L);
        QWidget* box = app_.renderer().widgetFor(slides[page]->textView.get());
        return box && onStage(box) ? box : nullptr;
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

    // The controls of the screen as shown, in reading order; while the
    // history is open, its own only.
    std::vector<QWidget*> focusChain() const {
        QWidget* root = sideMenuWidget();
        if (root == nullptr) {
            root = app_.renderer().stage();
        }
        std::vector<QWidget*> chain;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && onStage(w)) {
                chain.push_back(w);
            }
        }
        std::stable_sort(chain.begin(), chain.end(), [this](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(this, QPoint(0, 0));
            const QPoint pb = b->mapTo(this, QPoint(0, 0));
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

    QPushButton* onStageButton(const QString& suffix) const {
        for (auto* button : app_.renderer().stage()->findChildren<QPushButton*>()) {
            if (button->objectName().endsWith(suffix) && button->isEnabled() && onStage(button)) {
                return button;
            }
        }
        return nullptr;
    }

    // Clicks the shown button whose view's identifier ends with `suffix`.
    bool press(const QString& suffix) {
        if (sideMenuWidget()) {
            return false;  // the page's buttons lie under the history
        }
        if (auto* button = onStageButton(suffix)) {
            button->click();
            return true;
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
    QMenuBar* menuBar_ = nullptr;
    QPointer<QWidget> focusBeforeMenu_;
    bool menuWasOpen_ = false;
    int wheelAccumulator_ = 0;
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
        [this](const composer::LetterOutcome& outcome) {
            if (!window_->isActiveWindow()) {
                QApplication::alert(window_.get());
            }
            if (!outcome) {
                // Once the widgets show the failure line.
                QTimer::singleShot(0, window_.get(), [this] { focusRetry(); });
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

    renderer_->synced = [this] { window_->refresh(); };
    renderer_->presenter().letterSource = [this] { return shownLetterSource(); };
    placeWindow();
}

QSize desktopWindowSize(QSize available) {
    // A desktop window's size, never more than nine tenths of the room the
    // screen leaves (panels and docks excluded), whatever the scale factor.
    return {std::min(kDesktopWindowSize.width(), available.width() * 9 / 10),
            std::min(kDesktopWindowSize.height(), available.height() * 9 / 10)};
}

void DesktopApp::placeWindow() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const bool realScreen = QGuiApplication::platformName() != "offscreen" && !room.isEmpty();
    if (realScreen) {
        // On a small screen, or at a large scale factor, the window may be
        // made smaller than the size that keeps text at its legible least.
        const QSize least = window_->minimumSize().boundedTo(room.size() * 9 / 10);
        window_->setMinimumSize(least);
    }
    const QSize size = realScreen ? desktopWindowSize(room.size()) : kDesktopWindowSize;
    window_->resize(size);
    if (realScreen) {
        window_->move(room.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

void DesktopApp::restoreWindowGeometry() {
    auto stored = UserDefaults::standard().stringForKey(kWindowGeometryKey);
    if (!stored) {
        return;
    }
    // Qt puts a window stored on a screen that has gone (or grown smaller)
    // back where it can be seen.
    const QByteArray geometry = QByteArray::fromBase64(QByteArray::fromStdString(*stored));
    if (!geometry.isEmpty()) {
        window_->restoreGeometry(geometry);
    }
}

void DesktopApp::keepWindowGeometry() {
    UserDefaults::standard().setString(window_->saveGeometry().toBase64().toStdString(),
                                       kWindowGeometryKey);
    UserDefaults::standard().synchronize();
}

void DesktopApp::focusRetry() {
    const auto& window = renderer_->window();
    auto* composer = window ? composer::composerOnScreen(*window) : nullptr;
    if (!composer || !composer->pageControl || composer->pageControl->currentPage() != 3 ||
        composer->slide4->btnRetry->isHidden()) {
        return;
    }
    // Continue does nothing on the letter page: Enter sends the request
    // again instead, unless the user is typing in the letter box or is in
    // another window. (A text box of a page left behind keeps no claim.)
    renderer_->sync();
    QWidget* focus = QApplication::focusWidget();
    if ((focus && focus->window() != window_.get()) ||
        (focus && focus == renderer_->widgetFor(composer->slide4->textView.get()))) {
        return;
    }
    if (QWidget* retry = renderer_->widgetFor(composer->slide4->btnRetry.get());
        retry && retry->isVisible()) {
        retry->setFocus(Qt::OtherFocusReason);
    }
}

LetterSource DesktopApp::shownLetterSource() const {
    const auto& window = renderer_->window();
    auto* composer = window ? composer::composerOnScreen(*window) : nullptr;
    if (!composer) {
        return {};
    }
    if (auto id = composer->shownLetter()) {
        if (id != sourceCache_.first) {
            sourceCache_ = {id, LetterSource{}};
            if (auto* app = shell::AppDelegate::current()) {
                if (auto* context = app->loadedViewContext()) {
                    if (auto letter = shell::LetterHistory(*context).letter(*id)) {
                        sourceCache_.second = LetterSource{letter->cvText, letter->jdText};
                    }
                }
            }
        }
        return sourceCache_.second;
    }
    return LetterSource{composer->slide1->textView->text(), composer->slide2->textView->text()};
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
    QMenuBar* bar = window_->menuBar();
    const int barHeight = bar->sizeHint().height();
    bar->setGeometry(0, 0, window_->width(), barHeight);
    // The notice is a band the screen makes room for: it covers nothing.
    const int band = notice_->place(window_->width(), renderer_->scale());
    notice_->move(0, barHeight);
    renderer_->setTopInset(barHeight + (notice_->isHidden() ? 0 : band));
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
        restoreWindowGeometry();
        window_->show();
        window_->setFocus(Qt::OtherFocusReason);
        placeOverlays();
        renderer_->sync();
        const int status = eventLoop ? eventLoop(*this) : QApplication::exec();
        keepWindowGeometry();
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
