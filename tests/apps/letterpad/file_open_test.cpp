// Opening a CV or a job description from a file on the desktop: the Open…
// button's file dialog, and files dropped onto the page from a file manager.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <fstream>

#include "desktop_fixture.h"
#include "file_chooser_qt.h"
#include "presentations.h"
#include "support/document_fixtures.h"

namespace desktop_testing {
namespace {

// Drags the files from outside the app over `target` and drops them there,
// as a file manager does. Returns whether the window accepted the drag.
bool dropFiles(QWidget* target, const std::vector<std::filesystem::path>& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& file : files) {
        urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    }
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

class FileOpenTest : public DesktopTest {
  protected:
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        const auto path = data.path() / "files" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    QString text(const QString& identifier) {
        auto* edit = find<QPlainTextEdit>(identifier);
        return edit ? edit->toPlainText() : QString("<not on screen>");
    }
};

TEST_F(FileOpenTest, OpenShowsAFileDialogAndThePageTakesTheChosenFile) {
    const auto cv =
        file("cv.pdf", testing_support::pdf({{{72, 700, "Jane Doe"}, {72, 680, "C++ engineer"}}}));
    runApp([&] {
        click(find("CVSlide.open"));
        QFileDialog* dialog = app().fileChooser().dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), "Open your CV");
        EXPECT_EQ(
            dialog->nameFilters(),
            QStringList({"Documents (*.pdf *.docx *.odt *.txt *.md *.markdown)", "All files (*)"}));
        // Typed into the file name field, then Enter, as a user would.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QString::fromStdString(cv.string()));
        QTest::keyClick(name, Qt::Key_Return);
        settle();
        EXPECT_EQ(text("CVSlide.textView"), "Jane Doe\nC++ engineer\n");

        // Escape cancels: the page keeps its text.
        click(find("CVSlide.open"));
        dialog = app().fileChooser().dialog();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(dialog, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(app().fileChooser().dialog() && app().fileChooser().dialog()->isVisible());
        EXPECT_EQ(text("CVSlide.textView"), "Jane Doe\nC++ engineer\n");
    });
}

TEST_F(FileOpenTest, AFileDroppedOnThePageFillsIt) {
    const auto odt = file("cv.odt", testing_support::odt("<text:p>Dropped CV</text:p>"));
    runApp([&] {
        // Onto the text box and onto the page around it alike.
        ASSERT_TRUE(dropFiles(find<QPlainTextEdit>("CVSlide.textView")->viewport(), {odt}));
        settle();
        EXPECT_EQ(text("CVSlide.textView"), "Dropped CV\n");
        find<QPlainTextEdit>("CVSlide.textView")->setPlainText("typed");
        ASSERT_TRUE(dropFiles(find("CVSlide.title"), {odt}));
        settle();
        EXPECT_EQ(text("CVSlide.textView"), "Dropped CV\n");

        click(find("Main.continue"));
        click(find("Main.continue"));
        // The comments page takes no files, and never their paths as text.
        EXPECT_FALSE(dropFiles(find<QPlainTextEdit>("CommentsSlide.textView")->viewport(), {odt}));
        EXPECT_EQ(text("CommentsSlide.textView"), "");
    });
}

TEST_F(FileOpenTest, ARefusedFileShowsAnAlertAndThePageKeepsItsText) {
    const auto encrypted =
        file("cv.pdf", testing_support::pdf({{{72, 700, "secret"}}}, {.encrypted = true}));
    runApp([&] {
        find<QPlainTextEdit>("CVSlide.textView")->setPlainText("my CV");
        settle();
        ASSERT_TRUE(dropFiles(find<QPlainTextEdit>("CVSlide.textView")->viewport(), {encrypted}));
        settle();
        QDialog* alert = app().renderer().presenter().alertDialog();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_TRUE(visibleTexts(alert).contains("The file could not be opened"));
        EXPECT_TRUE(visibleTexts(alert).contains("\"cv.pdf\" is protected by a password."));
        EXPECT_EQ(text("CVSlide.textView"), "my CV");
        click(alert->findChild<QPushButton*>("alert.action.0"));
        settle();
        EXPECT_EQ(app().renderer().presenter().alertDialog(), nullptr);
        EXPECT_EQ(text("CVSlide.textView"), "my CV");
    });
}

}  // namespace
}  // namespace desktop_testing
