// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <gtest/gtest.h>

// The AddressSanitizer runtime reads these defaults when the program is built with it. This core
// test program keeps leak checking on.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1";
}

int main(int argc, char** argv) {
    // Set before the application object is made, so Qt never looks for a real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
