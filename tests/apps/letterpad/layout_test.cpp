// The screen at every window size the app allows: the column grows to a
// reading width and the text boxes take the height, text stays legible at
// the smallest window, and every label and button shows all of its text.

#include <QMenuBar>
#include <QPushButton>

#include <letterpad/platform/progress_overlay.h>

#include "desktop_fixture.h"
#include "overlay_widgets.h"
#include "renderer.h"

namespace desktop_testing {
namespace {

using letterpad::desktop::kColumnWidth;

// Starts at the 390 by 844 phone size to take the text box's height as a baseline. It then resizes
// to 1600 by 1200 plus the menu bar, which leaves exactly 1200 pixels of stage under the bar.
TEST_F(DesktopTest, TheColumnGrowsToAReadingWidthAndTheTextBoxesTakeTheHeight) {
    runApp([&] {
        // The window's height includes the menu bar, so every stage height below is the window
        // height less this value. The assertion stops the test if no bar height was measured.
        const int bar = window()->findChild<QMenuBar*>()->height();
        ASSERT_GT(bar, 0);
        window()->resize(390, 844);
        settle();
        const int boxAtStart = find("CVSlide.textView")->height();
        window()->resize(1600, 1200 + bar);
        settle();
        // Under the menu bar, the column.
        EXPECT_EQ(app().renderer().stage()->geometry(),
                  QRect((1600 - kColumnWidth) / 2, bar, kColumnWidth, 1200));
        QWidget* box = find("CVSlide.textView");
        EXPECT_GT(box->width(), 600);
        // Integer arithmetic: 13/10 of the baseline, truncated, so the box must come out more than
        // about 30% taller than at phone size.
        EXPECT_GT(box->height(), boxAtStart * 13 / 10) << "the text box takes the height";
        // Text grows with the smaller of the two factors only.
        EXPECT_DOUBLE_EQ(app().renderer().scale(), 1200.0 / 844);
        EXPECT_EQ(box->font().pixelSize(), 23);

        window()->resize(1000, 844 + bar);
        settle();
        // At 844 pixels of stage the height factor is exactly 1.0. The literal 140 agrees with the
        // centring checked above, (1000 - kColumnWidth) / 2, only when kColumnWidth is 720.
        EXPECT_EQ(app().renderer().stage()->geometry(), QRect(140, bar, kColumnWidth, 844));
        EXPECT_DOUBLE_EQ(app().renderer().scale(), 1.0);
        EXPECT_TRUE(visibleTexts(window()).contains("Your CV"));
        // Continue spans the column less its margins, as on the phone.
        QWidget* next = find("Main.continue");
        // The phone's 390-wide layout, less 48 of margin, scaled to the column. With a 720 column
        // that is 720 * 342 / 390, about 631.4, with a tolerance of one pixel.
        EXPECT_NEAR(next->width(), kColumnWidth * (390.0 - 48) / 390, 1);
        EXPECT_EQ(next->height(), 52);
    });
}

TEST_F(DesktopTest, AtTheSmallestWindowTextStaysLegible) {
    runApp([&] {
        // Asks for a 10 by 10 window; the test passes only if the window refuses it and stays at
        // least 312 by 675, the Smallest size below.
        window()->resize(10, 10);
        settle();
        EXPECT_GE(window()->width(), 312);
        EXPECT_GE(window()->height(), 675);
        // Checks every on-screen label, button and text box. QFont::pixelSize returns -1 for a
        // font sized in points, so such a font fails this check too.
        for (QWidget* w : window()->findChildren<QWidget*>()) {
            if (onScreen(w, window()) &&
                (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                 qobject_cast<QPlainTextEdit*>(w))) {
                EXPECT_GE(w->font().pixelSize(), 12) << w->objectName().toStdString();
            }
        }
    });
}

// Every label and button on screen shows its whole text.
void expectEveryTextFits(QWidget* window, const std::string& where) {
    // Word-wrapped labels must be as tall as heightForWidth asks at their current width. Other
    // labels must fit their sizeHint both ways. Push buttons must fit their one-line text metrics,
    // which ignore any padding.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!onScreen(w, window)) {
            continue;
        }
        // The context prefix, such as a page or overlay name, tells a failure which screen and
        // widget it came from.
        const std::string name = where + " " + w->objectName().toStdString();
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height())
                    << name << ": \"" << label->text().toStdString() << "\"";
            } else {
                EXPECT_LE(label->sizeHint().width(), label->width()) << name;
                EXPECT_LE(label->sizeHint().height(), label->height()) << name;
            }
        } else if (auto* button = qobject_cast<QPushButton*>(w);
                   button && !button->text().isEmpty()) {
            const QSize text = button->fontMetrics().size(Qt::TextSingleLine, button->text());
            EXPECT_LE(text.width(), button->width()) << name;
            EXPECT_LE(text.height(), button->height()) << name;
        }
    }
}

// The name labels the parameter, both in generated test names and in PrintTo output.
struct WindowSize {
    const char* name;
    QSize size;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the size's name in
// failure messages instead of the struct's bytes.
void PrintTo(const WindowSize& size, std::ostream* os) {
    *os << size.name;
}

class EveryWindowSize : public DesktopTest, public ::testing::WithParamInterface<WindowSize> {};

TEST_P(EveryWindowSize, TheTourShowsEveryTextWhole) {
    // Clearing this starts the app on the tour instead of the composer, as the tour tests also do.
    tourFinished = false;
    runApp([&] {
        window()->resize(GetParam().size);
        settle();
        // Checks the current page, then clicks the dot for the next one. The click made after the
        // third page is not followed by any check.
        for (int page = 0; page < 3; ++page) {
            expectEveryTextFits(window(), "tour page " + std::to_string(page));
            auto* dots = find<letterpad::desktop::PageDotsWidget>("OnBoarding.pageControl");
            ASSERT_NE(dots, nullptr);
            QTest::mouseClick(dots, Qt::LeftButton, Qt::NoModifier,
                              dots->dotCenter(page + 1).toPoint());
            settle();
        }
    });
}

TEST_P(EveryWindowSize, TheComposerShowsEveryTextWhole) {
    runApp([&] {
        window()->resize(GetParam().size);
        settle();
        for (long page = 0; page < 4; ++page) {
            composer().pageControl->userSelectPage(page);
            settle();
            expectEveryTextFits(window(), "page " + std::to_string(page));
        }
        // The toast over the letter page.
        click(find("OutputSlide.copy"));
        expectEveryTextFits(window(), "toast");
    });
}

TEST_P(EveryWindowSize, TheWaitAndTheNoticeShowEveryTextWhole) {
    runApp([&] {
        window()->resize(GetParam().size);
        settle();
        // The message label is asserted visible before the fit check, so the check has the
        // overlay's text to measure.
        platform::ProgressOverlay::Show(std::nullopt, true);
        platform::ProgressOverlay::OfferCancel("Writing your letter…", [] {});
        settle();
        EXPECT_TRUE(app().progressOverlay().messageLabel()->isVisible());
        expectEveryTextFits(window(), "overlay");
        // The overlay is dismissed first, so the notice is checked on its own.
        platform::ProgressOverlay::Dismiss();
        app().reviewNotice().showNotice();
        settle();
        expectEveryTextFits(window(), "notice");
    });
}

// Each TEST_P above runs once per size. The generator names instances after the field, for example
// Sizes/EveryWindowSize.TheTourShowsEveryTextWhole/Smallest.
INSTANTIATE_TEST_SUITE_P(Sizes, EveryWindowSize,
                         ::testing::Values(WindowSize{"Smallest", {312, 675}},
                                           WindowSize{"Phone", {390, 844}},
                                           WindowSize{"WideAndShort", {1400, 700}},
                                           WindowSize{"Large", {1600, 1200}},
                                           WindowSize{"NarrowAndTall", {312, 1400}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace desktop_testing
