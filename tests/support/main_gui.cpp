// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/NextStepsWindow.h"

#include <QApplication>
#include <gtest/gtest.h>

// Qt's font and platform plugins keep caches for the life of the process; leak checks would only
// report those. The web engine's own library frees some objects through a base of another size,
// which the sanitizer would stop the process for when a web view closes.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:new_delete_type_mismatch=0";
}

int main(int argc, char** argv) {
    // Off screen, on Qt's default screen unless a test run asks for a screen of its own (the
    // window geometry test starts itself again on a configured screen).
    const QByteArray platform = qgetenv("PURGEWELL_TEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    NextStepsWindow::PrepareApplication();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
