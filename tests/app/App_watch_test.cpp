// SPDX-License-Identifier: GPL-3.0-or-later
// Scanner > Watch for Adware in the Background: the watch's user unit turned on and off through
// systemctl (a fake one on PATH that records its arguments and answers is-enabled from a file).
#include "support/AppTestSupport.h"

#include "ui/MainMenuBar.h"

#include <QAction>
#include <QFile>
#include <gtest/gtest.h>

namespace {
void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

class AppWatch : public ::testing::Test {
protected:
    AppWatch() : fixture(&ui), tools(fixture.home.Path() + QStringLiteral("/tools")) {
        // "enable" writes the state file, "disable" removes it, "is-enabled" answers from it.
        tools.AddTool(QStringLiteral("systemctl"), QStringLiteral(R"(d=$(dirname "$0")
echo "$*" >> "$d/calls"
case "$2" in
enable) [ -e "$d/refuse" ] && { echo 'Failed to connect to bus' >&2; exit 1; }; touch "$d/enabled" ;;
disable) rm -f "$d/enabled" ;;
is-enabled) [ -e "$d/enabled" ] ;;
esac)"));
    }
    QStringList Calls() const {
        return QString::fromUtf8(
                   ReadWholeFile(fixture.home.Path() + QStringLiteral("/tools/calls")))
            .split(u'\n', Qt::SkipEmptyParts);
    }

    FakeUserInterface ui;
    AppFixture fixture;
    FakeToolsOnPath tools;
};

TEST_F(AppWatch, TheItemTurnsTheUnitOnAndOffAndShowsItsState) {
    App app(fixture.options);
    QAction* item = app.MenuBar()->Item(QStringLiteral("ScannerWatch"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isCheckable());
    item->trigger(); // unticked -> ticked
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(Calls(), (QStringList{"--user enable --now -- purgewell-watch.service",
                                    "--user is-enabled --quiet -- purgewell-watch.service",
                                    "--user disable --now -- purgewell-watch.service",
                                    "--user is-enabled --quiet -- purgewell-watch.service"}));
    EXPECT_TRUE(ui.events.isEmpty());
    // Turned on outside the application: the menu shows it when it opens.
    Touch(fixture.home.Path() + QStringLiteral("/tools/enabled"));
    emit app.MenuBar()->Menu(QStringLiteral("ScannerMenu"))->aboutToShow();
    EXPECT_TRUE(item->isChecked());
}

TEST_F(AppWatch, AUnitThatCannotBeTurnedOnIsToldAndStaysUnticked) {
    Touch(fixture.home.Path() + QStringLiteral("/tools/refuse"));
    App app(fixture.options);
    QAction* item = app.MenuBar()->Item(QStringLiteral("ScannerWatch"));
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(ui.events,
              QStringList{QStringLiteral("message: The background watch could not be turned on.")});
}
} // namespace
