/*
 * Supplies what the desktop UI tests share: a throwaway data directory for each test, checks of
 * what a window really shows, and a gtest fixture that builds the app with options pointing at
 * that directory. The fixture runs a test body inside the app's run loop and feeds it synthetic
 * mouse input. Each input helper ends with settle(), so the test looks at the screen only after
 * the app has settled. The app object exists only during runApp, so window(), composer() and the
 * input helpers work only from inside the body passed to it.
 */
#include "desktop_fixture.h"

#include <stdlib.h>

#include <QMouseEvent>
#include <QRgb>

#include <letterpad/platform/defaults.h>

namespace desktop_testing {

TempDir::TempDir() {
    // mkdtemp rewrites the trailing Xs in place, so the pattern must be a writable buffer that
    // ends in them.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "letterpad-desktop-home-XXXXXX").string();
    // If creation fails, path_ stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data())) {
        path_ = pattern;
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        // Removal errors are swallowed so that the destructor never throws.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

bool onScreen(const QWidget* widget, const QWidget* window) {
    if (!widget->isVisibleTo(window) || widget->size().isEmpty()) {
        return false;
    }
    QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // Each ancestor clips the widget to its own rectangle. For example, a 100x40 widget at y=90
    // inside a 100x100 parent keeps only 10 rows, and it counts as off screen once it is scrolled
    // fully past a parent.
    for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget()) {
        area &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    }
    area &= window->rect();
    return !area.isEmpty();
}

QStringList visibleTexts(const QWidget* window) {
    QStringList texts;
    // findChildren searches at every depth, so nested widgets count too; visible widgets of other
    // kinds add no text.
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!onScreen(w, window)) {
            continue;
        }
        if (auto* label = qobject_cast<const QLabel*>(w)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
            texts << button->text();
        } else if (auto* text = qobject_cast<const QPlainTextEdit*>(w)) {
            texts << text->toPlainText();
        }
    }
    return texts;
}

bool notBlank(const QImage& image) {
    std::set<QRgb> colours;
    // Only every third pixel in each direction is sampled, so a 300x300 image checks at most
    // 10,000. True comes as soon as 17 distinct colours appear, so a flat-coloured or empty image
    // gives false.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
            if (colours.size() > 16) {
                return true;
            }
        }
    }
    return false;
}

DesktopTest::DesktopTest() {
    // The app's data lands in this test's own temp directory, so tests never share what they store
    // there.
    options.dataDirectory = data.path();
}

DesktopTest::~DesktopTest() = default;

void DesktopTest::runApp(const std::function<void()>& body) {
    app_ = std::make_unique<letterpad::desktop::DesktopApp>(options);
    app_->animator().setSpeed(20);
    // The hook runs before launch and only ever writes true, so a test that sets tourFinished to
    // false simply leaves the flag alone.
    app_->beforeLaunch([this] {
        if (tourFinished) {
            platform::UserDefaults::standard().setBool(true, "introShowed");
        }
    });
    // The body runs inside the app's loop after one settle, so the window is already up when the
    // test starts.
    app_->run([&](letterpad::desktop::DesktopApp& app) {
        app.settle();
        body();
        return 0;
    });
    // Dropping the app after each run lets one test call runApp twice with a fresh app, as the
    // Escape test does.
    app_.reset();
}

void DesktopTest::click(QWidget* widget) {
    // ASSERT_NE in a void helper returns from click only; the test itself carries on.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    settle();
}

void DesktopTest::clickAt(QPoint inWindow) {
    // childAt returns the deepest child at the point, and the click is mapped into that child's
    // own coordinates.
    QWidget* target = window()->childAt(inWindow);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window(), inWindow));
    settle();
}

void DesktopTest::drag(QPoint from, QPoint to, int steps) {
    QWidget* target = window()->childAt(from);
    ASSERT_NE(target, nullptr);
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window(), from));
    for (int step = 1; step <= steps; ++step) {
        // The step is rounded, for example from (0,0) to (100,0) in 3 steps visits (33,0), (67,0)
        // and (100,0), so the last move lands exactly on `to`. With steps of 0 no move is sent.
        const QPoint at = from + (to - from) * step / steps;
        // Each move reports that no button changed while left is held, which is how a drag in
        // progress reports its moves.
        QMouseEvent move(QEvent::MouseMove, QPointF(target->mapFrom(window(), at)),
                         QPointF(window()->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QTest::qWait(5);
    }
    // The release goes to the pressed widget even when the pointer ends over another one.
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window(), to));
    settle();
}

composer::MainViewController& DesktopTest::composer() {
    auto root = app_->rootViewController();
    // This relies on the root being a navigation controller whose first controller is the
    // MainViewController.
    auto* stack = dynamic_cast<platform::UINavigationController*>(root.get());
    return *std::dynamic_pointer_cast<composer::MainViewController>(
        stack->viewControllers().front());
}

}  // namespace desktop_testing
