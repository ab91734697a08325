// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"
#include "platform/HomeLock.h"
#include "platform/RealLocation.h"
#include "platform/RegularFile.h"
#include "platform/Shell.h"
#include "platform/SpecialFolders.h"
#include "support/RunningCopy.h"
#include "support/TestHome.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Shell, ACommandHasNoTerminalAndReadsNothing) {
    // The shell's process id is its session id only when it leads a session of its own.
    const ShellResult result = Shell::Run(QStringLiteral(
        "echo \"$$ $(cut -d' ' -f6 /proc/$$/stat) $(readlink /proc/$$/fd/0)\"; cat"));
    EXPECT_EQ(result.exitCode, 0);
    const QStringList fields = result.output.trimmed().split(u' ');
    ASSERT_EQ(fields.size(), 3) << result.output.toStdString();
    EXPECT_EQ(fields.at(0), fields.at(1)) << "the command shares the caller's session";
    EXPECT_EQ(fields.at(2), QStringLiteral("/dev/null"));
}

TEST(Shell, TheTimeOutEndsTheCommandAndEverythingItStarted) {
    TestHome home;
    ScopedEnvironment timeout("PURGEWELL_COMMAND_TIMEOUT", "1");
    Watchdog watchdog(60);
    const QString pidFile = home.PathOf(QStringLiteral("background.pid"));
    ConsoleCapture console;
    QElapsedTimer clock;
    clock.start();
    const QString command =
        QStringLiteral("sleep 40 & echo $! > '%1'; echo started; sleep 40").arg(pidFile);
    const ShellResult result = Shell::Run(command);
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.output, QStringLiteral("started\n"));
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("Ended after 1 seconds without finishing: ") + command});

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t background = file.readAll().trimmed().toInt();
    ASSERT_GT(background, 1);
    // Killed and reaped with its group, or at the latest a zombie of an ended parent.
    QElapsedTimer wait;
    wait.start();
    while (::kill(background, 0) == 0 && wait.elapsed() < 5000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(background));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ")) {
            break;
        }
        ::usleep(50000);
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(background));
    EXPECT_TRUE(!stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z "))
        << "the command's background child outlived it";
    EXPECT_FALSE(watchdog.Fired());
}

TEST(Shell, EndlessOutputIsReadWithinItsCap) {
    ScopedEnvironment timeout("PURGEWELL_COMMAND_TIMEOUT", "10");
    // Kept whole, this output would take some 1.8 GB as bytes and text.
    Watchdog watchdog(60, 900);
    const ShellResult result = Shell::Run(QStringLiteral("head -c 600000000 /dev/zero"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.size(), 8 * 1024 * 1024);
    EXPECT_FALSE(watchdog.Fired());
}

// The signatures, the home lock and the scan log live in the application's folder. A link in its
// place, or in place of a folder above it, would send those writes out of the home, and a folder
// another user owns would let that user redirect them: a private folder of this run is used
// instead, and nothing is written where the link points.
TEST(SpecialFolders, AnApplicationFolderThatIsNotTheUsersOwnIsNeverWrittenThrough) {
    const QString appFolder =
        QStringLiteral("Library/Application Support/") + SpecialFolders::ApplicationIdentifier();
    enum class Plant { Link, File, OtherOwner };
    const struct {
        const char* name;
        QString replaced; // what becomes a link to the outside folder, a file or another's folder
        Plant plant;
        const char* why;
    } cases[] = {
        {"the application folder a link", appFolder, Plant::Link,
         "net.purgewell.Purgewell is a symbolic link or a file"},
        {"Application Support a link", QStringLiteral("Library/Application Support"), Plant::Link,
         "Application Support is a symbolic link or a file"},
        {"Library a link", QStringLiteral("Library"), Plant::Link,
         "Library is a symbolic link or a file"},
        {"a file in place of the application folder", appFolder, Plant::File,
         "net.purgewell.Purgewell is a symbolic link or a file"},
        {"Application Support owned by another user", QStringLiteral("Library/Application Support"),
         Plant::OtherOwner, "Application Support: it is owned by another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plant == Plant::OtherOwner && ::geteuid() != 0) {
            continue; // only root can give a folder away
        }
        TestHome scratch;
        const QString outside = scratch.MakeFolder(QStringLiteral("outside"));
        // The link's target looks like the real thing: an application folder already there.
        QDir().mkpath(outside + QStringLiteral("/Application Support/") +
                      SpecialFolders::ApplicationIdentifier());
        QDir().mkpath(outside + u'/' + SpecialFolders::ApplicationIdentifier());
        const QStringList outsideBefore = TreeBelow(outside);

        TestHome home;
        const QString replaced = home.PathOf(c.replaced);
        QDir(replaced).removeRecursively();
        QFile::remove(replaced);
        if (c.plant == Plant::File) {
            home.WriteFile(c.replaced, "x");
        } else if (c.plant == Plant::OtherOwner) {
            home.MakeFolder(c.replaced);
            ASSERT_EQ(::chown(QFile::encodeName(replaced).constData(), 65534, 65534), 0);
        } else {
            const QString target =
                c.replaced.endsWith(SpecialFolders::ApplicationIdentifier())
                    ? outside + u'/' + SpecialFolders::ApplicationIdentifier()
                : c.replaced == u"Library" ? outside
                                           : outside + QStringLiteral("/Application Support");
            ASSERT_TRUE(QFile::link(target, replaced));
        }

        ConsoleCapture console;
        const FileItem folder = home.folders.ApplicationFolder();
        ASSERT_TRUE(folder.IsFolder());
        EXPECT_FALSE(folder.NativePath().startsWith(home.folders.home.NativePath()))
            << folder.NativePath().toStdString();
        EXPECT_FALSE(folder.NativePath().startsWith(outside));
        EXPECT_EQ(home.folders.ApplicationFolder().NativePath(), folder.NativePath());
        EXPECT_EQ(console.Lines(),
                  QStringList{QStringLiteral("The application folder %1 is not used: %2; using "
                                             "the private temporary folder %3 instead")
                                  .arg(home.PathOf(appFolder), QString::fromUtf8(c.why),
                                       folder.NativePath())})
            << "said once however often the folder is asked for";

        HomeLock lock(folder);
        EXPECT_EQ(lock.Acquire(0), HomeLock::Outcome::Held);
        EXPECT_EQ(TreeBelow(outside), outsideBefore);
    }
}

// An elevated run (root) on another user's home: the application folder there is that user's,
// so neither the signatures nor the lock go there; a lock the user holds does not stop the run.
TEST(SpecialFolders, AnElevatedRunOnAnotherUsersHomeWorksInAPrivateFolderOfItsOwn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a home away";
    }
    TestHome home;
    const QString own = home.folders.ApplicationFolder().NativePath();
    ASSERT_TRUE(own.startsWith(home.folders.home.NativePath()));
    RunOrFail(QStringLiteral("chown -R 65534:65534 '%1'").arg(home.folders.home.NativePath()));
    // A process of that user holds the lock file of the home's application folder.
    const FlockHolder holder(own + u'/' + HomeLock::LockFileName());
    ASSERT_TRUE(holder.Holding());

    ConsoleCapture console;
    const FileItem folder = home.folders.ApplicationFolder();
    EXPECT_FALSE(folder.NativePath().startsWith(home.folders.home.NativePath()));
    EXPECT_EQ(console.Lines().value(0),
              QStringLiteral("The application folder %1 is not used: the home folder is owned by "
                             "another user; using the private temporary folder %2 instead")
                  .arg(own, folder.NativePath()));
    HomeLock lock(folder);
    EXPECT_EQ(lock.Acquire(0), HomeLock::Outcome::Held);
}

// A home without a Library: the application's folder and every folder above it are made there,
// the application's own readable by the user alone, without a word. A run that only reads makes
// nothing and is given the path as it would be.
TEST(SpecialFolders, AMissingApplicationFolderIsMadeInTheHomeUnlessTheRunOnlyReads) {
    TestHome home;
    const QString appFolder = home.PathOf(QStringLiteral("Library/Application Support/") +
                                          SpecialFolders::ApplicationIdentifier());
    QDir(home.PathOf(QStringLiteral("Library"))).removeRecursively();
    ConsoleCapture console;

    const SpecialFolders reading = SpecialFolders::BuildToRead(
        home.folders.home.NativePath(), home.folders.resources.NativePath());
    EXPECT_EQ(reading.ApplicationFolder().NativePath(), appFolder);
    EXPECT_FALSE(QFileInfo::exists(home.PathOf(QStringLiteral("Library"))));

    const FileItem made = home.folders.ApplicationFolder();
    EXPECT_EQ(made.NativePath(), appFolder);
    EXPECT_TRUE(made.IsFolder());
    EXPECT_EQ(made.Permissions(), 0700);
    EXPECT_TRUE(console.Lines().isEmpty()) << console.Lines().join(u'\n').toStdString();
}

} // namespace

namespace {
TEST(RealLocation, InsideMeansStrictlyBelowTheFolderNotBesideItUnderALongerName) {
    const struct {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/x/home/a", "/x/home", true},
        {"/x/home/a/b", "/x/home", true},
        {"/x/home", "/x/home", false},
        {"/x/home2", "/x/home", false},
        {"/x/home2/a", "/x/home", false},
        {"/x/hom", "/x/home", false},
        {"/anything", "/", true},
        {"/", "/", false},
        {"", "/x/home", false},
        {"/x/home/a", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RealLocation::IsInside(QString::fromUtf8(c.path), QString::fromUtf8(c.folder)),
                  c.inside)
            << c.path << " in " << c.folder;
    }
}
} // namespace

namespace {
// A file that passes the size check when opened and grows past its cap before it is read (adware
// appending while it is read) is refused whole, never handed on cut at the cap as if complete.
TEST(RegularFile, AFileGrownPastItsCapAfterOpeningIsRefusedNotCut) {
    TestHome home;
    const QString path = home.WriteFile(QStringLiteral("grows"), QByteArray(10, 'a'));
    RegularFile file(path, 16);
    ASSERT_TRUE(file.Error().isEmpty()) << file.Error().toStdString();
    QFile appender(path);
    ASSERT_TRUE(appender.open(QIODevice::Append));
    appender.write(QByteArray(20, 'b'));
    appender.close();

    QByteArray content;
    EXPECT_FALSE(file.ReadAll(content));
    EXPECT_TRUE(content.isEmpty());
    EXPECT_EQ(file.Error(), QStringLiteral("larger than 16 bytes"));
}
} // namespace
