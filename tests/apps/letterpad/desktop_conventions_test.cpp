// What a person expects of a desktop app: Enter presses the default button
// of the tour and of every alert, the focus is seen, the wheel scrolls what
// is under it, a menu bar offers the app's commands, the window comes back
// where it was, and files open and save where and as a person expects.

#include <poppler-document.h>
#include <poppler-page.h>
#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <fstream>

#include <letterpad/platform/defaults.h>
#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/letter_history.h>
#include "desktop_fixture.h"
#include "file_chooser_qt.h"
#include "overlay_widgets.h"
#include "presentations.h"
#include "widgets.h"

namespace desktop_testing {
namespace {

using letterpad::desktop::ButtonWidget;
using letterpad::desktop::Presenter;

// The contrast ratio of two colours, as accessibility guidelines measure it.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel in the 0 to 1 range is linearised (divided by 12.92 at or
    // below 0.04045, otherwise raised to the power 2.4), then weighted 0.2126, 0.7152 and 0.0722
    // for red, green and blue.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter luminance goes on top, so the ratio is at least 1. White on black gives (1 +
    // 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(DesktopTest, EnterPressesTheToursContinueAndEveryAlertsDefaultButton) {
    // With tourFinished false before runApp, the first focus is expected on the tour's Continue.
    tourFinished = false;
    runApp([&] {
        ASSERT_NE(window()->focusWidget(), nullptr);
        EXPECT_EQ(window()->focusWidget()->objectName(), "OnBoarding.continue")
            << "Continue has the focus at first";
        // Return on Continue must bring up an alert from the presenter.
        QTest::keyClick(window()->focusWidget(), Qt::Key_Return);
        settle();
        QDialog* alert = app().renderer().presenter().alertDialog();
        ASSERT_NE(alert, nullptr);
        // A modal dialog over the window, without the window manager's
        // frame (so without minimise or maximise buttons under any of them),
        // its size fixed (minimum = maximum) and wide enough for its title.
        EXPECT_EQ(alert->windowType(), Qt::Dialog);
        EXPECT_TRUE(alert->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(alert->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(alert->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_NE(alert->findChild<QWidget*>("alert.edge"), nullptr);
        EXPECT_EQ(alert->parentWidget(), window());
        EXPECT_EQ(alert->minimumSize(), alert->maximumSize());
        EXPECT_EQ(alert->size(), alert->minimumSize());
        auto* title = alert->findChild<QLabel*>("alert.title");
        ASSERT_NE(title, nullptr);
        // A title on one line is one line spacing plus its top and bottom margins. A wrapped title
        // would be taller and fail the check.
        EXPECT_EQ(title->height(), title->fontMetrics().lineSpacing() +
                                       title->contentsMargins().top() +
                                       title->contentsMargins().bottom())
            << "\"" << title->text().toStdString() << "\" on one line";
        // The second action is the default here, so Return on the dialog presses it.
        auto* sure = alert->findChild<QPushButton*>("alert.action.1");
        ASSERT_NE(sure, nullptr);
        EXPECT_TRUE(sure->isDefault());
        QTest::keyClick(alert, Qt::Key_Return);
        settle();
        EXPECT_EQ(app().renderer().presenter().alertDialog(), nullptr);
        EXPECT_TRUE(app().reviewNotice().isVisible()) << "Enter was \"Sure!\"";
        // Key_Enter, the keypad key, is sent this time, so both Return and Enter are covered.
        QTest::keyClick(window()->focusWidget(), Qt::Key_Enter);
        settle();
        EXPECT_TRUE(visibleTexts(window()).contains("Get your letter"));
    });
}

TEST_F(DesktopTest, EnterOnTheDeleteConfirmationKeepsTheLetter) {
    runApp([&] {
        auto* context = shell::AppDelegate::current()->loadedViewContext();
        ASSERT_NE(context, nullptr);
        // One stored letter. Showing it puts its text on the output page, where the delete button
        // acts.
        const auto id = shell::LetterHistory(*context).add(
            platform::Clock::from_time_t(1709647629), "CV", "Baker at Crumb", "", "Dear Crumb");
        composer().showStoredLetter(id);
        settle();
        click(find("OutputSlide.delete"));
        QDialog* alert = app().renderer().presenter().alertDialog();
        ASSERT_NE(alert, nullptr);
        auto* cancel = alert->findChild<QPushButton*>("alert.action.0");
        auto* remove = alert->findChild<QPushButton*>("alert.action.1");
        ASSERT_TRUE(cancel && remove);
        EXPECT_EQ(remove->text(), "Delete");
        EXPECT_TRUE(remove->property("destructive").toBool());
        // The first action, Cancel, is the default even though Delete is marked destructive, so
        // Return cancels.
        EXPECT_TRUE(cancel->isDefault()) << "a stray Enter never destroys";
        EXPECT_FALSE(remove->isDefault());
        QTest::keyClick(alert, Qt::Key_Return);
        settle();
        EXPECT_EQ(app().renderer().presenter().alertDialog(), nullptr);
        // After Return, the history still holds exactly one letter and the output still shows its
        // text.
        EXPECT_EQ(shell::LetterHistory(*context).letters().size(), 1u);
        EXPECT_EQ(composer().slide4->textView->text(), "Dear Crumb");
    });
}

TEST_F(DesktopTest, EnterClosesTheFileError) {
    runApp([&] {
        const auto bad = data.path() / "cv.doc";
        // A file named cv.doc made of a fixed 8-byte header and 600 zero bytes. openFile must
        // answer it with an alert that has an OK button.
        std::ofstream(bad, std::ios::binary)
            << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(600, '\0');
        composer().slide1->openFile(bad);
        settle();
        QDialog* alert = app().renderer().presenter().alertDialog();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(visibleTexts(alert).contains("OK"));
        // Return on that alert must close it, and alertDialog then gives null.
        QTest::keyClick(alert, Qt::Key_Return);
        settle();
        EXPECT_EQ(app().renderer().presenter().alertDialog(), nullptr);
    });
}

TEST_F(DesktopTest, TheFocusRingIsTwoPixelsThatStandOutFromPageAndButton) {
    runApp([&] {
        // The ring is measured against the window's background colour from the palette.
        const QColor page = app().window()->palette().color(QPalette::Window);
        for (const char* id : {"Main.continue", "CVSlide.paste"}) {
            auto* button = find<ButtonWidget>(id);
            ASSERT_NE(button, nullptr) << id;
            button->setFocus(Qt::TabFocusReason);
            settle();
            const QImage image = button->grab().toImage();
            // grab() works in device pixels, so logical coordinates are scaled by
            // devicePixelRatio; at ratio 2, logical x = 1 is pixel 2.
            const double ratio = image.devicePixelRatio();
            const QRectF face = button->face();
            // The ring's two pixels, beside the face's left edge.
            const int y = static_cast<int>(face.center().y() * ratio);
            // Logical x 0 and 1 are the two pixels to the left of the face. Each must contrast at
            // least 3:1 both with the page and with a point a quarter of the way into the face.
            for (int x = 0; x < 2; ++x) {
                const QColor ring = image.pixelColor(static_cast<int>(x * ratio), y);
                EXPECT_GE(contrast(ring, page), 3.0) << id << " x=" << x;
                const QColor inside =
                    image.pixelColor(static_cast<int>((face.left() + face.width() / 4) * ratio), y);
                EXPECT_GE(contrast(ring, inside), 3.0) << id << " against its face";
            }
            button->clearFocus();
            settle();
            const QImage plain = button->grab().toImage();
            // Without focus, the same left pixel must be nearly the page colour, below 1.2:1.
            EXPECT_LT(contrast(plain.pixelColor(0, y), page), 1.2) << "no ring without focus";
        }
    });
}

TEST_F(DesktopTest, TheWheelOverATextBoxScrollsOnlyTheTextBox) {
    runApp([&] {
        std::string cv;
        // Two hundred lines make the box scrollable, which the check on a maximum above 0
        // confirms.
        for (int i = 0; i < 200; ++i) {
            cv += "Line " + std::to_string(i) + " of a long CV\n";
        }
        composer().slide1->textView->setText(cv);
        settle();
        auto* box = find<QPlainTextEdit>("CVSlide.textView");
        ASSERT_NE(box, nullptr);
        const auto turn = [&](int delta) {
            // QPlainTextEdit takes wheel events on its viewport, so the event is built at the
            // viewport's centre and sent there.
            const QPointF at = box->viewport()->rect().center();
            QWheelEvent wheel(at, box->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box->viewport(), &wheel);
        };
        // 400 notches down go far past the text. The scroll bar stops at its maximum, and the
        // extra must not pass on to the page.
        for (int i = 0; i < 400; ++i) {
            turn(-120);  // far past the end of the text
        }
        settle();
        EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
        EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(page(), 0) << "the page stays";
        for (int i = 0; i < 400; ++i) {
            turn(120);
        }
        settle();
        EXPECT_EQ(box->verticalScrollBar()->value(), 0);
        EXPECT_EQ(page(), 0);
        // A short text that does not scroll keeps the wheel too.
        composer().slide1->textView->setText("short");
        settle();
        // With too little text to scroll, two notches still must not turn the page.
        turn(-120);
        turn(-120);
        settle();
        EXPECT_EQ(page(), 0);
    });
}

TEST_F(DesktopTest, TheMenuBarOffersTheAppsCommands) {
    runApp([&] {
        auto* bar = window()->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        QStringList menus;
        for (QAction* a : bar->actions()) {
            menus << a->text();
        }
        // Menu titles keep their & mnemonic markers in text().
        EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&View", "&Help"}));
        // Lists a menu's item texts with "-" for each separator, so order and grouping are
        // compared in one check.
        const auto items = [&](const char* name) {
            QStringList texts;
            for (QAction* a : window()->findChild<QMenu*>(name)->actions()) {
                texts << (a->isSeparator() ? QString("-") : a->text());
            }
            return texts;
        };
        EXPECT_EQ(items("menu.file"),
                  QStringList({"Open CV…", "Open Job Description…", "-", "Save Letter as Text…",
                               "Save Letter as PDF…", "-", "Quit"}));
        EXPECT_EQ(items("menu.edit"),
                  QStringList({"Undo", "Redo", "-", "Cut", "Copy", "Paste", "-", "Select All"}));
        EXPECT_EQ(items("menu.view"), QStringList({"History"}));
        EXPECT_EQ(items("menu.help"), QStringList({"About letterpad"}));
        const auto action = [&](const char* name) { return window()->findChild<QAction*>(name); };
        // Undo uses the platform's standard key sequence, while Quit is fixed to Ctrl+Q.
        EXPECT_EQ(action("edit.undo")->shortcut(), QKeySequence(QKeySequence::Undo));
        EXPECT_EQ(action("file.quit")->shortcut(), QKeySequence("Ctrl+Q"));

        // The title names the page, and the role once the job says it.
        EXPECT_EQ(window()->windowTitle(), "Your CV — letterpad");
        // The title shows the role, the job's first line up to " at ": here "Senior Backend
        // Engineer".
        composer().slide2->textView->setText("Senior Backend Engineer at Northwind\nAbout us");
        composer().pageControl->userSelectPage(1);
        settle();
        EXPECT_EQ(window()->windowTitle(), "The job — Senior Backend Engineer — letterpad");
        // A letter from the history names its own role on the letter page;
        // the job's page names the job being written.
        auto* context = shell::AppDelegate::current()->loadedViewContext();
        ASSERT_NE(context, nullptr);
        // On the letter page, the title takes the stored letter's role. Page 1 keeps the role from
        // the job box.
        composer().showStoredLetter(
            shell::LetterHistory(*context).add(platform::Clock::from_time_t(1709647629), "CV",
                                               "Pastry Chef at Crumb & Co", "", "Dear Crumb"));
        settle();
        EXPECT_EQ(window()->windowTitle(), "Your letter — Pastry Chef — letterpad");
        composer().pageControl->userSelectPage(1);
        settle();
        EXPECT_EQ(window()->windowTitle(), "The job — Senior Backend Engineer — letterpad");

        // Open Job Description… goes to the job's page and opens its dialog.
        composer().pageControl->userSelectPage(3);
        settle();
        action("file.openJob")->trigger();
        settle();
        EXPECT_EQ(page(), 1);
        QFileDialog* dialog = app().fileChooser().dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Open the job description");
        // Escape cancels the dialog without choosing a file.
        QTest::keyClick(dialog, Qt::Key_Escape);
        settle();
        // The window manager gives the window back its activation.
        QApplication::setActiveWindow(window());
        settle();

        // Edit → Paste into the focused box at its cursor; Select All, Cut.
        QGuiApplication::clipboard()->setText(" and Rust");
        auto* box = find<QPlainTextEdit>("JobDescriptionSlide.textView");
        click(box);
        // The cursor goes to the end, so the paste is appended and the box ends with "About us and
        // Rust".
        box->moveCursor(QTextCursor::End);
        action("edit.paste")->trigger();
        settle();
        EXPECT_EQ(composer().slide2->textView->text(),
                  "Senior Backend Engineer at Northwind\nAbout us and Rust");
        action("edit.selectAll")->trigger();
        // Select All then Cut empties the box and puts the whole text on the clipboard. Undo then
        // brings it back.
        action("edit.cut")->trigger();
        settle();
        EXPECT_EQ(composer().slide2->textView->text(), "");
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  "Senior Backend Engineer at Northwind\nAbout us and Rust");
        action("edit.undo")->trigger();
        settle();
        EXPECT_EQ(composer().slide2->textView->text(),
                  "Senior Backend Engineer at Northwind\nAbout us and Rust");

        // About says the version and the licence.
        QString about;
        bool framedAsAlert = false;
        // Armed before trigger, the timer fires after 50 ms while the About box is up. It copies
        // the box's texts and frame flags, then accepts it, so the checks after trigger can read
        // them.
        QTimer::singleShot(50, [&] {
            if (auto* box = window()->findChild<QMessageBox*>("about")) {
                about = box->text() + "\n" + box->informativeText();
                framedAsAlert = (box->windowFlags() & Qt::FramelessWindowHint) &&
                                box->windowModality() == Qt::WindowModal &&
                                box->findChild<QWidget*>("alert.edge") != nullptr;
                box->accept();
            }
        });
        action("help.about")->trigger();
        EXPECT_TRUE(about.startsWith("letterpad " + QCoreApplication::applicationVersion()))
            << about.toStdString();
        EXPECT_TRUE(framedAsAlert) << "About is a dialog as the alerts are";
        // No licence is granted: the copyright line of the LICENSE file.
        std::ifstream licence(LETTERPAD_LICENSE_FILE);
        std::string copyright;
        std::getline(licence, copyright);
        EXPECT_EQ(copyright, "Copyright © 2026 the letterpad developers. All rights reserved.");
        EXPECT_TRUE(about.contains("\n\n" + QString::fromStdString(copyright) + "\n\n"))
            << about.toStdString();

        action("file.quit")->trigger();
        // Quit must hide the main window.
        EXPECT_FALSE(window()->isVisible());
    });
}

// Two runApp calls in one test: the geometry set in the first run must come back in the second.
TEST_F(DesktopTest, TheWindowComesBackAtTheSizeAndPlaceItWasClosed) {
    runApp([&] {
        EXPECT_EQ(window()->size(), letterpad::desktop::kDesktopWindowSize)
            << "a desktop size at first";
        window()->setGeometry(QRect(40, 30, 1100, 700));
        settle();
    });
    runApp([&] {
        EXPECT_EQ(window()->geometry().size(), QSize(1100, 700));
        EXPECT_EQ(window()->geometry().topLeft(), QPoint(40, 30));
    });
}

TEST(DesktopWindowSize, FitsTheRoomTheScreenLeaves) {
    using letterpad::desktop::desktopWindowSize;
    using letterpad::desktop::kDesktopWindowSize;
    // A 1920 × 1080 screen with a 40-pixel panel, at scale factors 1, 1.5, 2.
    for (const double scale : {1.0, 1.5, 2.0}) {
        // The room is the screen in logical pixels, less the panel; at scale 1.5 that is 1280 ×
        // 693.
        const QSize room(static_cast<int>(1920 / scale), static_cast<int>(1040 / scale));
        const QSize size = desktopWindowSize(room);
        // At most nine tenths of the room, for example 1152 × 623 at scale 1.5. The width must be
        // at least the default width or eight tenths of the room's width (1024 there), whichever
        // is smaller.
        EXPECT_LE(size.width(), room.width() * 9 / 10) << scale;
        EXPECT_LE(size.height(), room.height() * 9 / 10) << scale;
        EXPECT_GE(size.width(), std::min(kDesktopWindowSize.width(), room.width() * 8 / 10));
    }
    // A large enough room leaves the default size as it is.
    EXPECT_EQ(desktopWindowSize(QSize(2560, 1400)), kDesktopWindowSize);
}

class FileTest : public DesktopTest {
  protected:
    // The test sets HOME before runApp, and unsetting it here keeps it from reaching later tests.
    void TearDown() override { qunsetenv("HOME"); }
};

TEST_F(FileTest, OpenStartsAtHomeThenWhereTheLastFileCameFrom) {
    const auto home = data.path() / "home";
    const auto folder = home / "Documents" / "applications";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "cv.txt") << "Jane Doe\n";
    // HOME points at the temporary home, so the first Open dialog must start there.
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    runApp([&] {
        window()->findChild<QAction*>("file.openCv")->trigger();
        settle();
        QFileDialog* dialog = app().fileChooser().dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(home.string()));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // Typing the full path into the file name field and pressing Return opens the file without
        // browsing to it.
        QTest::keyClicks(name, QString::fromStdString((folder / "cv.txt").string()));
        QTest::keyClick(name, Qt::Key_Return);
        settle();
        EXPECT_EQ(composer().slide1->textView->text(), "Jane Doe\n");

        window()->findChild<QAction*>("file.openJob")->trigger();
        settle();
        dialog = app().fileChooser().dialog();
        ASSERT_NE(dialog, nullptr);
        // The job's Open dialog starts in the folder the CV came from, not at home, so the last
        // folder is shared by both Open commands.
        EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(folder.string()));
        QTest::keyClick(dialog, Qt::Key_Escape);
        settle();
    });
}

TEST_F(DesktopTest, SavingSuggestsTheJobsNameAndTheTextEndsWithALineFeed) {
    runApp([&] {
        const letterpad::desktop::LetterSource source{
            "Jane Doe", "Senior Backend Engineer at Northwind Freight Labs\n\nAbout us"};
        // The job's first line is split at " at " into role and company, and both follow "Cover
        // letter", joined with en dashes.
        const QString path = Presenter::suggestedSavePath(source, ".txt");
        EXPECT_TRUE(
            path.endsWith("/Cover letter – Senior Backend Engineer – Northwind Freight Labs.txt"))
            << path.toStdString();
        // With an empty source there is no job, so the name is only "Cover letter" plus the
        // extension.
        EXPECT_TRUE(Presenter::suggestedSavePath({}, ".pdf").endsWith("/Cover letter.pdf"));
        // The saved text ends with exactly one line feed: one is added when missing, none is added
        // when already present, and an empty letter becomes a single line feed.
        EXPECT_EQ(Presenter::textFileContents({"Dear team,\n\nYours,\nJane"}),
                  "Dear team,\n\nYours,\nJane\n");
        EXPECT_EQ(Presenter::textFileContents({"Dear team,\n"}), "Dear team,\n");
        EXPECT_EQ(Presenter::textFileContents({""}), "\n");
    });
}

TEST(SaveLetter, TheDateIsWrittenInFullWithoutTheWeekday) {
    const QDate date(2026, 12, 17);
    // The same date follows each locale's own order, punctuation and month names.
    EXPECT_EQ(letterpad::desktop::letterDate(date, QLocale("en_GB")), "17 December 2026");
    EXPECT_EQ(letterpad::desktop::letterDate(date, QLocale("en_US")), "December 17, 2026");
    EXPECT_EQ(letterpad::desktop::letterDate(date, QLocale("de_DE")), "17. Dezember 2026");
}

TEST(SaveLetter, ThePdfCarriesTheSenderAndTheDateAboveTheLetter) {
    TempDir dir;
    const auto path = dir.path() / "letter.pdf";
    letterpad::desktop::LetterHeading heading;
    heading.sender = {"Marta Ilveskold", "Backend Engineer · Tampere · marta@example.org"};
    heading.date = "17 December 2026";
    // writeLetterPdf reports success with std::nullopt, so any returned value fails the test.
    ASSERT_EQ(letterpad::desktop::writeLetterPdf("Dear Hiring Team,\n\nI write to apply.",
                                                 QString::fromStdString(path.string()),
                                                 QLocale("en_GB"), heading),
              std::nullopt);
    // poppler reads the file back. load_from_file gives null on a failure, and the page text comes
    // out as UTF-8 bytes.
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(path.string()));
    ASSERT_NE(pdf, nullptr);
    std::unique_ptr<poppler::page> page(pdf->create_page(0));
    const auto bytes = page->text().to_utf8();
    const std::string text(bytes.begin(), bytes.end());
    const auto name = text.find("Marta Ilveskold");
    const auto contact = text.find("marta@example.org");
    const auto date = text.find("17 December 2026");
    const auto greeting = text.find("Dear Hiring Team,");
    ASSERT_NE(name, std::string::npos) << text;
    ASSERT_NE(contact, std::string::npos) << text;
    ASSERT_NE(date, std::string::npos) << text;
    ASSERT_NE(greeting, std::string::npos) << text;
    // Positions in the extracted text fix the order: name, then contact line, then date, then
    // greeting.
    EXPECT_LT(name, contact);
    EXPECT_LT(contact, date);
    EXPECT_LT(date, greeting);
}

}  // namespace
}  // namespace desktop_testing
