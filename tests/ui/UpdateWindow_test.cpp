// SPDX-License-Identifier: GPL-3.0-or-later
// The update window tells what the feed says of the update: a critical one cannot be skipped, and
// news or an update to install by hand is not offered as an install.
#include "ui/UpdateWindow.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(UpdateWindowTest, ShowsWhatTheFeedSaysOfTheUpdate) {
    const QString offer =
        QStringLiteral("Purgewell 1.6 is now available, you have 1.5. Would you like to download "
                       "it now?");
    const struct {
        const char* name;
        bool critical;
        bool informational;
        bool manualInstall;
        bool skippable;
        QString action;
        QString message;
    } cases[] = {
        {"plain", false, false, false, true, "Install Update", offer},
        {"critical", true, false, false, false, "Install Update",
         offer + QStringLiteral(" This is a critical update.")},
        {"information only", false, true, false, true, "Learn More…", offer},
        {"installed by hand", false, false, true, true, "Download…", offer},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        AppcastItem update;
        update.version = QStringLiteral("6");
        update.shortVersion = QStringLiteral("1.6");
        update.critical = test.critical;
        update.informational = test.informational;
        update.manualInstall = test.manualInstall;
        const UpdateWindow window(update, QStringLiteral("1.5"));
        EXPECT_EQ(!window.SkipButton()->isHidden(), test.skippable);
        EXPECT_EQ(window.InstallButton()->text(), test.action);
        EXPECT_EQ(window.MessageLabel()->text(), test.message);
        EXPECT_FALSE(window.LaterButton()->isHidden());
    }
}
