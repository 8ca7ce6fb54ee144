/*
 * Keeps desktop widgets in step with the controllers that the model presents over the window's
 * root. sync() walks that chain and closes the widget of any controller that left it. It then
 * shows each new one: an alert becomes an AlertDialog that reports the chosen action or a cancel
 * back to the model, and an activity sheet becomes a QMenu of share actions. Each Shown entry
 * pairs a weak controller with a QPointer to its widget, so neither keeps the other alive. The
 * share actions run on a later turn of the event loop through context_, and write files through
 * QSaveFile, so a failed save leaves the target untouched.
 */
#include "presentations.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/defaults.h>
#include <letterpad/platform/ui/application.h>
#include <letterpad/shell/job_heading.h>
#include "renderer.h"
#include "widgets.h"

namespace letterpad::desktop {

using namespace platform;

namespace {

// Separates the items by a blank line: {"a", "b"} gives "a\n\nb", a single item comes back as it
// is, and no items give an empty string.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i ? "\n\n" : "") + items[i];
    }
    return text;
}

// The chain of controllers presented over the window's root, bottom first.
std::vector<std::shared_ptr<UIViewController>> presentedChain(const UIWindow* window) {
    std::vector<std::shared_ptr<UIViewController>> chain;
    // With no window or no root there is nothing presented, and the chain is empty.
    if (!window || !window->rootViewController()) {
        return chain;
    }
    // Starts at what the root presents, so the root itself is never in the chain; each step
    // follows presentedViewController until it is null.
    for (auto c = window->rootViewController()->presentedViewController(); c;
         c = c->presentedViewController()) {
        chain.push_back(c);
    }
    return chain;
}

// The edge a window manager's frame would give a dialog: a line round it,
// drawn over its content and letting every click through.
class AlertEdge final : public QWidget {
  public:
    // Set up in frameAsAlert before the dialog's own widgets exist; watching the dialog's resize
    // and show events keeps the line over its whole area.
    explicit AlertEdge(QWidget& dialog) : QWidget(&dialog) {
        setObjectName("alert.edge");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        dialog.installEventFilter(this);
        follow();
    }

  protected:
    // Returns false so the dialog still handles every event it watches.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            follow();
        }
        return false;
    }
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setPen(QColor(0x8a, 0x8f, 0x99));
        // The -1 pulls the right and bottom lines of the 1-pixel pen inside the widget; without it
        // they would fall outside and not be drawn.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

  private:
    // raise() is needed because the dialog's labels and buttons are created after the edge and
    // would otherwise stack above it and hide the line.
    void follow() {
        setGeometry(parentWidget()->rect());
        raise();
    }
};

// A window-modal dialog built from a UIAlertController: the optional title and message as centred,
// wrapping labels, then one button per action, in order, along a row on the right.
class AlertDialog final : public QDialog {
  public:
    AlertDialog(const std::shared_ptr<UIAlertController>& alert, double scale, QWidget* parent)
        : QDialog(parent), alert_(alert) {
        setObjectName("alert");
        // Its title is in it, its buttons close it.
        frameAsAlert(*this);
        // An alert without a title still gets "letterpad" as its window title.
        setWindowTitle(QString::fromStdString(alert->title().value_or("letterpad")));
        auto* layout = new QVBoxLayout(this);
        // Every size is multiplied by scale: at 1.5 the margin is 30 and the spacing 15.
        const int margin = static_cast<int>(20 * scale);
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->setSpacing(static_cast<int>(10 * scale));
        if (alert->title()) {
            auto* title = new QLabel(QString::fromStdString(*alert->title()), this);
            title->setObjectName("alert.title");
            title->setFont(systemFont(18 * scale, true));
            title->setAlignment(Qt::AlignCenter);
            title->setWordWrap(true);
            layout->addWidget(title);
        }
        if (alert->message()) {
            auto* message = new QLabel(QString::fromStdString(*alert->message()), this);
            message->setObjectName("alert.message");
            message->setFont(systemFont(15 * scale, false));
            message->setAlignment(Qt::AlignCenter);
            message->setWordWrap(true);
            layout->addWidget(message);
        }
        auto* row = new QHBoxLayout();
        row->setSpacing(static_cast<int>(10 * scale));
        // The buttons sit at the right, as a desktop's dialogs place them.
        row->addStretch(1);
        const auto& actions = alert->actions();
        const std::size_t preferred = defaultAction(*alert);
        for (std::size_t i = 0; i < actions.size(); ++i) {
            auto* button = new QPushButton(QString::fromStdString(actions[i].title), this);
            button->setObjectName(QString("alert.action.%1").arg(i));
            button->setFont(systemFont(14 * scale, false));
            // With auto-default off, focusing another button does not make it the default, so
            // Enter stays on the preferred action.
            button->setAutoDefault(false);
            // The dialogButtonStyle sheet matches this property to draw destructive actions in
            // red.
            button->setProperty("destructive",
                                actions[i].style == UIAlertAction::Style::Destructive);
            if (i == preferred) {
                // Enter presses it, and it has the focus at first.
                button->setDefault(true);
                // Focus given to the dialog goes on to the preferred button.
                setFocusProxy(button);
                button->setFocus(Qt::OtherFocusReason);
            }
            connect(button, &QPushButton::clicked, this, [this, i] {
                // Marked before tapAction so that a later reject() does not also send a cancel; if
                // the model is gone, the click only closes the dialog.
                chosen_ = true;
                if (auto model = alert_.lock()) {
                    model->tapAction(i);
                }
                accept();
            });
            row->addWidget(button);
        }
        layout->addLayout(row);
        setStyleSheet(dialogButtonStyle());
        // The dialog is at least 320 pixels wide at scale 1, wider if its text needs more.
        fixSize(static_cast<int>(320 * scale));
    }

    // As big as its text and at least `least` wide, fixed before the window
    // is mapped: a window manager decides the frame's buttons when it maps a
    // window, and offers to maximise one whose size hints (minimum = maximum)
    // do not yet say it cannot be resized. (A layout's fixed-size constraint
    // sets them only once shown, and ignores the minimum width.)
    void fixSize(int least) {
        // Polishing first makes the style sheet's padding count in the size hints, and activate()
        // makes the layout compute them now.
        ensurePolished();
        auto* box = this->layout();
        box->activate();
        const int width = std::max(least, box->sizeHint().width());
        const int height =
            box->hasHeightForWidth() ? box->totalHeightForWidth(width) : box->sizeHint().height();
        setFixedSize(width, height);
    }

    // The button Enter presses: never one that destroys (then the cancel
    // action, so that a stray Enter loses nothing), else the last one, the
    // alert's main answer.
    static std::size_t defaultAction(const UIAlertController& alert) {
        const auto& actions = alert.actions();
        const bool destroys = std::any_of(actions.begin(), actions.end(), [](const auto& a) {
            return a.style == UIAlertAction::Style::Destructive;
        });
        if (destroys) {
            for (std::size_t i = 0; i < actions.size(); ++i) {
                if (actions[i].style == UIAlertAction::Style::Cancel) {
                    return i;
                }
            }
        }
        return actions.empty() ? 0 : actions.size() - 1;
    }

    // Closing without a choice is the cancel action when there is one;
    // otherwise the alert just goes away.
    void reject() override {
        // Escape, or any other path through reject(), reports back only once, and never after the
        // model itself closed the dialog.
        if (!chosen_ && !closedByModel_) {
            chosen_ = true;
            if (auto model = alert_.lock()) {
                const auto& actions = model->actions();
                auto cancel = std::find_if(actions.begin(), actions.end(), [](const auto& a) {
                    return a.style == UIAlertAction::Style::Cancel;
                });
                if (cancel != actions.end()) {
                    // The index of the cancel action is its distance from the start of the list.
                    model->tapAction(static_cast<std::size_t>(cancel - actions.begin()));
                } else {
                    model->dismissViewController(true, nullptr);
                }
            }
        }
        // The base reject() hides the dialog and ends it.
        QDialog::reject();
    }

    void closeForModel() {
        // Set before hiding so that any reject() reached from here on sends nothing back to a
        // model that has already moved on; deleteLater lets the call return before the object
        // goes.
        closedByModel_ = true;
        hide();
        deleteLater();
    }

  private:
    // Weak, so an open dialog does not keep a dismissed alert alive.
    std::weak_ptr<UIAlertController> alert_;
    bool chosen_ = false;
    bool closedByModel_ = false;
};

}  // namespace

void frameAsAlert(QDialog& dialog) {
    // Without a frame of the window manager's: some (openbox) keep minimise
    // and maximise buttons on every framed dialog whatever its hints ask,
    // and minimising a modal dialog hides the whole app.
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Window-modal blocks input to the parent's window only, not to the whole app.
    dialog.setWindowModality(Qt::WindowModal);
    new AlertEdge(dialog);
}

// exec() runs a nested event loop, so this returns only once the box is closed.
void showMessage(QWidget* parent, const QString& text, const QString& detail,
                 const QString& objectName) {
    QMessageBox box(parent);
    box.setObjectName(objectName);
    box.setWindowTitle("letterpad");
    // Plain text, so a path or error holding '<' is shown as typed and not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (!detail.isEmpty()) {
        box.setInformativeText(detail);
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.setStyleSheet(dialogButtonStyle());
    // Room a frame would have given round the text.
    box.setContentsMargins(12, 12, 12, 8);
    frameAsAlert(box);
    box.exec();
}

QString dialogButtonStyle() {
    // %1 is the text colour, %2 the default button's fill and border, %3 the focus ring. The
    // focused button's 2px border with 5/17px padding takes the same room as the 1px border with
    // 6/18px padding, so focus does not change its size.
    return QString(
               "QPushButton { background: white; color: %1; border: 1px solid #b0b5c2;"
               " border-radius: 6px; padding: 6px 18px; min-width: 64px; }"
               " QPushButton:hover { background: #f0f1f5; }"
               " QPushButton:pressed { background: #e2e4ea; }"
               " QPushButton:default { background: %2; color: white; border-color: %2; }"
               " QPushButton:default:hover { background: #4169e1; }"
               " QPushButton[destructive=\"true\"] { color: #b81c1c; }"
               " QPushButton:focus { border: 2px solid %3; padding: 5px 17px; }")
        .arg(QColor(28, 31, 41).name(), QColor(51, 92, 217).name(), kFocusRing.name());
}

Presenter::Presenter(Renderer& renderer)
    : renderer_(renderer), context_(std::make_unique<QObject>()) {}

Presenter::~Presenter() {
    // QPointer is null for a widget already deleted elsewhere, so only live widgets are deleted,
    // at once rather than later.
    for (auto& shown : shown_) {
        if (shown.ui) {
            shown.ui->hide();
            delete shown.ui;
        }
    }
}

void Presenter::later(std::function<void()> task) {
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

// Runs in two passes. The first drops every entry whose controller is gone, left the chain or lost
// its widget. The second shows each controller in the chain that no entry holds, so a controller
// still presented whose widget was deleted gets a new one.
void Presenter::sync() {
    const auto chain = presentedChain(renderer_.window().get());
    // Close what the model no longer presents.
    for (auto it = shown_.begin(); it != shown_.end();) {
        auto controller = it->controller.lock();
        const bool stillShown =
            controller && std::find(chain.begin(), chain.end(), controller) != chain.end();
        if (stillShown && it->ui) {
            ++it;
            continue;
        }
        if (it->ui) {
            // An alert is closed through closeForModel so that its closing does not tap the cancel
            // action on the model.
            if (auto* alert = dynamic_cast<AlertDialog*>(it->ui.data())) {
                alert->closeForModel();
            } else {
                it->ui->hide();
                it->ui->deleteLater();
            }
        }
        // erase returns the next entry, so the loop goes on without skipping one.
        it = shown_.erase(it);
    }
    // Bottom first, so a controller presented over another gets its widget after it.
    for (const auto& controller : chain) {
        const bool known = std::any_of(shown_.begin(), shown_.end(), [&](const Shown& s) {
            return s.controller.lock() == controller;
        });
        if (!known) {
            // Nothing is recorded for a controller that cannot be shown, so each later sync tries
            // it again.
            if (QWidget* ui = show(controller)) {
                shown_.push_back({controller, ui});
            }
        }
    }
}

QWidget* Presenter::show(const std::shared_ptr<UIViewController>& controller) {
    if (auto alert = std::dynamic_pointer_cast<UIAlertController>(controller)) {
        return showAlert(alert);
    }
    if (auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(controller)) {
        return showShareMenu(sheet);
    }
    debugLine("The desktop has no way to show this presented controller.");
    return nullptr;
}

QWidget* Presenter::showAlert(const std::shared_ptr<UIAlertController>& alert) {
    // The scale is at least 1, so a lower renderer scale never shrinks the alert. open() shows the
    // dialog window-modal and returns at once, unlike exec().
    auto* dialog =
        new AlertDialog(alert, std::max(1.0, renderer_.scale()), renderer_.surface()->window());
    dialog->open();
    return dialog;
}

QWidget* Presenter::showShareMenu(const std::shared_ptr<UIActivityViewController>& sheet) {
    QWidget* parent = renderer_.surface()->window();
    auto* menu = new QMenu(parent);
    menu->setObjectName("shareMenu");
    // The items are copied into every action's task, so a task still works after the sheet is
    // dismissed; dialogParent turns null if the window is deleted before the task runs.
    const std::vector<std::string> items = sheet->activityItems();
    QPointer<QWidget> dialogParent = parent;
    // The work runs on a later turn of the loop, away from the menu's own
    // call stack: a file dialog's nested loop may then delete the menu.
    menu->addAction("Copy", menu, [this, items] { later([items] { copyItems(items); }); })
        ->setObjectName("shareMenu.copy");
    // The source is read once, when the menu opens, and every save uses that copy.
    const LetterSource source = letterSource ? letterSource() : LetterSource{};
    menu->addAction(
            "Save as Text File…", menu,
            [this, items, dialogParent, source] {
                later([items, dialogParent, source] { saveItems(items, dialogParent, source); });
            })
        ->setObjectName("shareMenu.save");
    menu->addAction(
            "Save as PDF…", menu,
            [this, items, dialogParent, source] {
                later([items, dialogParent, source] { savePdfItems(items, dialogParent, source); });
            })
        ->setObjectName("shareMenu.pdf");
    menu->addAction("E-mail…", menu,
                    [this, items, dialogParent] {
                        later([items, dialogParent] { mailItems(items, dialogParent); });
                    })
        ->setObjectName("shareMenu.mail");
    std::weak_ptr<UIActivityViewController> weak = sheet;
    // aboutToHide fires on every close, whether an action was chosen or the menu was dismissed, so
    // the sheet is always dismissed. The check skips a sheet that is no longer presented.
    QObject::connect(menu, &QMenu::aboutToHide, context_.get(), [this, weak] {
        later([weak] {
            if (auto model = weak.lock(); model && model->presentingViewController()) {
                model->dismissViewController(true, nullptr);
            }
        });
    });
    // The menu opens at the window's centre unless the sheet's source view has a widget; then it
    // opens at that widget's bottom-left corner.
    QPoint at = parent->mapToGlobal(parent->rect().center());
    if (auto* popover = sheet->popoverPresentationController(); popover && popover->sourceView) {
        if (QWidget* anchor = renderer_.widgetFor(popover->sourceView)) {
            at = anchor->mapToGlobal(QPoint(0, anchor->height()));
        }
    }
    menu->popup(at);
    return menu;
}

QDialog* Presenter::alertDialog() const {
    for (const auto& shown : shown_) {
        // Returns the first shown widget that is a QDialog; a share menu never matches.
        if (auto* dialog = qobject_cast<QDialog*>(shown.ui.data())) {
            return dialog;
        }
    }
    return nullptr;
}

QMenu* Presenter::shareMenu() const {
    for (const auto& shown : shown_) {
        if (auto* menu = qobject_cast<QMenu*>(shown.ui.data())) {
            return menu;
        }
    }
    return nullptr;
}

void Presenter::copyItems(const std::vector<std::string>& items) {
    UIPasteboard::generalPasteboard().setString(joined(items));
}

namespace {

constexpr const char* kLastSaveFolderKey = "lastSaveFolder";

void rememberSaveFolder(const QString& path) {
    // Stores the folder that holds the file, not the file itself, and writes the defaults out at
    // once.
    platform::UserDefaults::standard().setString(QFileInfo(path).absolutePath().toStdString(),
                                                 kLastSaveFolderKey);
    platform::UserDefaults::standard().synchronize();
}

}  // namespace

std::string Presenter::textFileContents(const std::vector<std::string>& items) {
    // "a" gives "a\n", "a\n" stays as it is, and no items give "\n".
    std::string text = joined(items);
    if (text.empty() || text.back() != '\n') {
        text += '\n';
    }
    return text;
}

QString Presenter::suggestedSavePath(const LetterSource& source, const QString& extension) {
    QString folder = QDir::homePath();
    // A remembered folder is used only if it is still a folder on disk; otherwise the home folder
    // is used.
    if (auto last = platform::UserDefaults::standard().stringForKey(kLastSaveFolderKey);
        last && QFileInfo(QString::fromStdString(*last)).isDir()) {
        folder = QString::fromStdString(*last);
    }
    const std::string name =
        shell::suggestedLetterFileName(shell::jobHeading(source.jobDescription));
    return QDir(folder).filePath(QString::fromStdString(name) + extension);
}

void Presenter::saveItems(const std::vector<std::string>& items, QWidget* parent,
                          const LetterSource& source) {
    const QString path = QFileDialog::getSaveFileName(
        parent, "Save Letter as Text", suggestedSavePath(source, ".txt"), "Text files (*.txt)");
    // A cancelled dialog returns an empty path, and nothing is written.
    if (path.isEmpty()) {
        return;
    }
    // The folder is remembered before writing, so it is kept even when the write fails.
    rememberSaveFolder(path);
    QSaveFile file(path);
    const std::string text = textFileContents(items);
    // A failed open or short write skips commit(), so QSaveFile drops its temporary file and any
    // existing file at the path is left as it was.
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.write(text.data(), static_cast<qint64>(text.size())) ==
                        static_cast<qint64>(text.size()) &&
                    file.commit();
    if (!ok) {
        showMessage(parent, QString("The letter could not be saved to %1: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

QString letterDate(const QDate& date, const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The weekday and what parts it from the rest ("dddd, ").
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    return locale.toString(date, format.trimmed());
}

QPageSize letterPaper(const QLocale& locale) {
    static const QLocale::Territory kLetterTerritories[] = {
        QLocale::UnitedStates, QLocale::Canada,    QLocale::Mexico,    QLocale::Philippines,
        QLocale::Chile,        QLocale::Colombia,  QLocale::Venezuela, QLocale::Guatemala,
        QLocale::CostaRica,    QLocale::PuertoRico};
    // Letter is chosen for a locale that measures in US units or whose territory is listed, A4 for
    // every other.
    const bool letter = locale.measurementSystem() == QLocale::ImperialUSSystem ||
                        std::find(std::begin(kLetterTerritories), std::end(kLetterTerritories),
                                  locale.territory()) != std::end(kLetterTerritories);
    return QPageSize(letter ? QPageSize::Letter : QPageSize::A4);
}

std::optional<QString> writeLetterPdf(const std::string& text, const QString& path,
                                      const QLocale& locale, const LetterHeading& heading) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    {
        QPdfWriter writer(&file);
        writer.setPageSize(letterPaper(locale));
        writer.setPageMargins(QMarginsF(25, 25, 25, 25), QPageLayout::Millimeter);
        writer.setTitle("Cover letter");
        writer.setCreator("letterpad");
        QTextDocument document;
        // Lays the text out at the writer's resolution, so line breaks and page breaks match the
        // PDF's pixels.
        document.documentLayout()->setPaintDevice(&writer);
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(11);
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        QString body;
        for (const auto& line : heading.sender) {
            body += QString::fromStdString(line) + "\n";
        }
        // A blank line parts the sender's lines from the date; a date is likewise followed by a
        // blank line before the text.
        if (!heading.sender.empty()) {
            body += "\n";
        }
        if (!heading.date.empty()) {
            body += QString::fromStdString(heading.date) + "\n\n";
        }
        body += QString::fromStdString(text);
        document.setPlainText(body);
        if (!heading.sender.empty()) {
            // The sender's name stands out as a letterhead's does.
            QTextCursor name(&document);
            // The cursor starts at the document's beginning, so this selects the first block, the
            // first line of heading.sender.
            name.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            name.mergeCharFormat(bold);
        }
        // The painter's origin is the top left of the area inside the margins.
        const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
        // The document is split into pages as tall as the area inside the margins.
        document.setPageSize(page.size());
        QPainter painter(&writer);
        for (int i = 0; i < document.pageCount(); ++i) {
            if (i > 0) {
                writer.newPage();
            }
            // Page i shows the slice from i page heights down: with a 1000-pixel page, the second
            // page moves the document up by 1000 and draws y 1000 to 2000.
            const double top = page.height() * i;
            painter.save();
            painter.translate(0, -top);
            document.drawContents(&painter, QRectF(0, top, page.width(), page.height()));
            painter.restore();
        }
        // If painting failed, the writing is cancelled, so no commit can replace the file at the
        // path.
        if (!painter.end()) {
            file.cancelWriting();
            return QString("the PDF could not be written");
        }
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

void Presenter::savePdfItems(const std::vector<std::string>& items, QWidget* parent,
                             const LetterSource& source) {
    const QString path = QFileDialog::getSaveFileName(
        parent, "Save Letter as PDF", suggestedSavePath(source, ".pdf"), "PDF documents (*.pdf)");
    if (path.isEmpty()) {
        return;
    }
    rememberSaveFolder(path);
    LetterHeading heading;
    // The heading is taken from the CV text, and the date is today's in the default locale, which
    // also chooses the paper.
    heading.sender = shell::senderLines(source.cvText);
    const QLocale locale;
    heading.date = letterDate(QDate::currentDate(), locale).toStdString();
    if (auto failure = writeLetterPdf(joined(items), path, locale, heading)) {
        showMessage(parent, QString("The letter could not be saved to %1: %2")
                                .arg(QDir::toNativeSeparators(path), *failure));
    }
}

void Presenter::mailItems(const std::vector<std::string>& items, QWidget* parent) {
    // Every reserved character of the body is percent-encoded: a letter
    // holds '&', '=', '#' and '+' freely.
    const QByteArray body = QUrl::toPercentEncoding(QString::fromStdString(joined(items)));
    // fromEncoded keeps the body exactly as encoded; the subject's space is already written as
    // %20.
    const QUrl mail = QUrl::fromEncoded("mailto:?subject=Cover%20letter&body=" + body);
    // openUrl returns false when the desktop has no handler for mailto links, and the user is told
    // so.
    if (!QDesktopServices::openUrl(mail)) {
        showMessage(parent, "No e-mail program is set up on this desktop to send the letter.");
    }
}

}  // namespace letterpad::desktop
