#include "ui/NextStepsWindow.h"

#include <QApplication>
#include <gtest/gtest.h>

// Qt's font and platform plugins keep caches for the life of the process; leak checks would only
// report those.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    NextStepsWindow::PrepareApplication();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
