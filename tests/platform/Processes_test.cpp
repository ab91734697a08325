// SPDX-License-Identifier: GPL-3.0-or-later
// An application's processes are found by where their executables lie, never by their names.
#include "platform/Processes.h"
#include "support/RunningCopy.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

bool Contains(const std::vector<qint64>& pids, qint64 pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// Three processes of one name: one runs from inside the application, one from a folder beside it
// whose name begins with the application's, one from elsewhere. Only the first is the
// application's.
TEST(Processes, OnlyTheProcessesRunningFromInsideTheApplicationAreAskedToQuit) {
    TestHome home;
    const QString application = home.MakeFolder(QStringLiteral("Applications/Pw Probe.app"));
    RunningCopy inside(application + QStringLiteral("/Contents/MacOS/pwprobe"));
    RunningCopy beside(home.PathOf(QStringLiteral("Applications/Pw Probe.app2/pwprobe")));
    RunningCopy elsewhere(home.PathOf(QStringLiteral("elsewhere/pwprobe")));
    ASSERT_TRUE(inside.Started() && beside.Started() && elsewhere.Started());

    const std::vector<qint64> running = Processes::RunningFrom(application);
    EXPECT_EQ(running, std::vector<qint64>{inside.Pid()});
    // A program file is its own application.
    EXPECT_EQ(Processes::RunningFrom(home.PathOf(QStringLiteral("elsewhere/pwprobe"))),
              std::vector<qint64>{elsewhere.Pid()});
    EXPECT_EQ(Processes::ExecutableOf(inside.Pid()),
              QFileInfo(application + QStringLiteral("/Contents/MacOS/pwprobe"))
                  .canonicalFilePath());

    EXPECT_EQ(Processes::AskToQuit(application), 1);
    EXPECT_TRUE(inside.EndsWithin(10000));
    EXPECT_FALSE(beside.EndsWithin(1500));
    EXPECT_FALSE(elsewhere.EndsWithin(0));
}

// A link in place of the application (to the folder a process really runs from) is not the
// application: nothing runs from inside a link's name. Neither the root nor nothing names one.
TEST(Processes, ALinkOrTheRootIsNeverAnApplication) {
    TestHome home;
    const QString real = home.MakeFolder(QStringLiteral("real/Tool.app"));
    RunningCopy process(real + QStringLiteral("/Contents/MacOS/pwtool"));
    ASSERT_TRUE(process.Started());
    const QString link = home.PathOf(QStringLiteral("Applications/Tool.app"));
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(real, link));

    EXPECT_FALSE(Contains(Processes::RunningFrom(link), process.Pid()));
    EXPECT_EQ(Processes::AskToQuit(link), 0);
    // Every process runs from inside the root; none of them is asked through it.
    EXPECT_TRUE(Processes::RunningFrom(QStringLiteral("/")).empty());
    EXPECT_TRUE(Processes::RunningFrom(QString()).empty());
    EXPECT_FALSE(process.EndsWithin(1500));
    EXPECT_TRUE(Contains(Processes::RunningFrom(real), process.Pid()));
}

} // namespace
