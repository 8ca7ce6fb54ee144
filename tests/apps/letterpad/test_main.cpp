// The tests need a QApplication; without a display they run offscreen.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

// Leak checking (sanitizer builds): Qt keeps the flick gesture recognizer
// that QScroller registers until the process ends. Only that allocation,
// Qt's own, is exempt.
// The sanitizer runtime looks this name up.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:QScroller::grabGesture\n";
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
