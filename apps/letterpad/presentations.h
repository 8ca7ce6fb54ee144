#pragma once

// Shows the controllers that the model presents over the window's root:
// an alert as a window-modal dialog with its actions as buttons in their
// order, an activity sheet as a share menu anchored at its source view
// (copy, save as a text file, save as PDF, e-mail through the desktop's mail
// handler).
// A presentation that the model dismisses closes; a dialog or menu that the
// user closes without choosing dismisses its controller in the model.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include <letterpad/platform/ui/view_controller.h>

class QDate;
class QDialog;
class QLocale;
class QMenu;
class QPageSize;
class QString;
class QObject;
class QWidget;

namespace letterpad::desktop {

class Renderer;

// The paper a letter is printed on where `locale` is used: Letter in North
// America and the few other places that keep it, A4 elsewhere.
QPageSize letterPaper(const QLocale& locale);

// What stands above a printed letter: who sends it (the name, then the
// contact lines) and the date.
struct LetterHeading {
    std::vector<std::string> sender;
    std::string date;
};

// Lays `text` out as a letter (the system's font at 11 points, 25 mm
// margins, as many pages as it takes), under `heading` when it has lines,
// and writes it to `path` as PDF, atomically. Returns the reason when it
// cannot.
std::optional<QString> writeLetterPdf(const std::string& text, const QString& path,
                                      const QLocale& locale, const LetterHeading& heading = {});

// A letter's date as the locale writes it in full, without the weekday:
// "17 December 2026", "December 17, 2026".
QString letterDate(const QDate& date, const QLocale& locale);

// The style of a dialog's buttons: desktop push buttons, the default one
// filled, one that destroys in red, the focused one ringed.
QString dialogButtonStyle();

// Makes a dialog look and behave as the app's alerts: modal over `parent`,
// without the window manager's frame (some keep minimise and maximise on
// every framed dialog), drawn with an edge of its own.
void frameAsAlert(QDialog& dialog);

// A message with an OK button, framed as an alert; returns when it is closed.
void showMessage(QWidget* parent, const QString& text, const QString& detail = {},
                 const QString& objectName = "message");

// What the letter on screen was written from: its name on disk and the
// lines above it when printed come from these.
struct LetterSource {
    std::string cvText;
    std::string jobDescription;
};

class Presenter {
  public:
    explicit Presenter(Renderer& renderer);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    void sync();

    // What is on screen now, if anything.
    QDialog* alertDialog() const;
    QMenu* shareMenu() const;

    // The share menu's actions, also used by the menu itself.
    static void copyItems(const std::vector<std::string>& items);
    static void saveItems(const std::vector<std::string>& items, QWidget* parent,
                          const LetterSource& source);
    static void savePdfItems(const std::vector<std::string>& items, QWidget* parent,
                             const LetterSource& source);
    // The letter's text as a text file holds it: ending with a line feed.
    static std::string textFileContents(const std::vector<std::string>& items);
    // Where a save dialog starts: the folder last saved to (else the home
    // folder), with the name the letter's job suggests.
    static QString suggestedSavePath(const LetterSource& source, const QString& extension);

    // Says what the shown letter was written from; set by the front end.
    std::function<LetterSource()> letterSource;
    static void mailItems(const std::vector<std::string>& items, QWidget* parent);

  private:
    struct Shown {
        std::weak_ptr<platform::UIViewController> controller;
        QPointer<QWidget> ui;
    };
    QWidget* show(const std::shared_ptr<platform::UIViewController>& controller);
    QWidget* showAlert(const std::shared_ptr<platform::UIAlertController>& alert);
    QWidget* showShareMenu(const std::shared_ptr<platform::UIActivityViewController>& sheet);
    void later(std::function<void()> task);

    Renderer& renderer_;
    std::unique_ptr<QObject> context_;
    std::vector<Shown> shown_;
};

}  // namespace letterpad::desktop
