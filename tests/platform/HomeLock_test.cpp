// SPDX-License-Identifier: GPL-3.0-or-later
// The lock that keeps two removals or updates of one home from running at once.
#include "platform/Console.h"
#include "platform/HomeLock.h"
#include "support/RunningCopy.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

// Acquire(1) returns Busy only after at least 1000 ms, so its argument counts seconds, and while
// it waits it calls the given callback. Once the first holder lets go, the second gets the lock at
// once, and the first is then refused in turn.
TEST(HomeLock, ASecondHolderWaitsUntilTheTimeOutOrUntilTheFirstLetsGo) {
    TestHome home;
    const FileItem folder = home.folders.ApplicationFolder();
    HomeLock first(folder);
    ASSERT_EQ(first.Acquire(0), HomeLock::Outcome::Held);

    HomeLock second(folder);
    int waits = 0;
    QElapsedTimer timer;
    timer.start();
    // The lambda counts the calls made during the wait; at least one is required.
    EXPECT_EQ(second.Acquire(1, [&waits] { ++waits; }), HomeLock::Outcome::Busy);
    EXPECT_EQ(second.BusyText(), HomeLock::BusyMessage()) << "a Purgewell holds it";
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_GT(waits, 0) << "the caller keeps its windows painted while it waits";

    first.Release();
    EXPECT_EQ(second.Acquire(0), HomeLock::Outcome::Held);
    // Release does not make the lock the first holder's for good: with the second holding it, the
    // first's new Acquire is Busy.
    EXPECT_EQ(first.Acquire(0), HomeLock::Outcome::Busy);
}

// A symbolic link where the lock file belongs makes Acquire give NoLockFile, print one error line
// naming the path, and hold nothing. The link's target keeps its contents, so the link was not
// opened through.
TEST(HomeLock, ALinkInPlaceOfTheLockFileIsNeverFollowed) {
    TestHome home;
    const FileItem folder = home.folders.ApplicationFolder();
    const QString target = home.WriteFile(QStringLiteral("../elsewhere"), "keep");
    ASSERT_TRUE(QFile::link(target, folder.Child(HomeLock::LockFileName()).NativePath()));

    ConsoleCapture console;
    HomeLock lock(folder);
    EXPECT_EQ(lock.Acquire(0), HomeLock::Outcome::NoLockFile);
    EXPECT_EQ(console.Lines().value(0),
              QStringLiteral("Error in HomeLock.Acquire : cannot open the lock file ") +
                  folder.Child(HomeLock::LockFileName()).NativePath());
    EXPECT_FALSE(lock.IsHeld());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
    // A default FileItem, with no folder behind it, gives the same NoLockFile outcome.
    EXPECT_EQ(HomeLock(FileItem()).Acquire(0), HomeLock::Outcome::NoLockFile);
}

// Any program of the user can lock the file (here flock, as an adware agent would): the user is
// told which process holds the home, whatever the lock file says about its holder.
TEST(HomeLock, AnotherProgramHoldingTheLockIsNamedWhateverTheFileSays) {
    // The canonical path of /proc/self/exe is the test program's own executable, which the records
    // below put into the lock file.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const struct {
        const char* label;
        std::function<QByteArray(qint64 holder)> record;
    } cases[] = {
        {"nothing recorded", [](qint64) { return QByteArray(); }},
        {"a record naming this Purgewell",
         [&self](qint64) {
             return QByteArray::number(::getpid()) + '\n' + QFile::encodeName(self) + '\n';
         }},
        {"the holder's id with a Purgewell's executable",
         [&self](qint64 holder) {
             return QByteArray::number(holder) + '\n' + QFile::encodeName(self) + '\n';
         }},
        {"not a record", [](qint64) { return QByteArray("\x01\xff\n\n\n"); }},
    };
    // In every case another process holds flock on the lock file, and the file holds a record that
    // may be empty, may name this process or the holder's id, or may be garbage. The console line
    // and BusyText must name the real holder's id and FlockHolder::Executable() whatever the
    // record says.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestHome home;
        const FileItem folder = home.folders.ApplicationFolder();
        const QString lockFile = folder.Child(HomeLock::LockFileName()).NativePath();
        const FlockHolder holder(lockFile);
        ASSERT_TRUE(holder.Holding());
        QFile file(lockFile);
        // Truncate makes the record replace whatever the file held before, rather than being
        // appended to it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.record(holder.Pid()));
        file.close();

        ConsoleCapture console;
        HomeLock lock(folder);
        EXPECT_EQ(lock.Acquire(0), HomeLock::Outcome::Busy);
        EXPECT_EQ(console.Lines(),
                  QStringList{QStringLiteral("Error in HomeLock.Acquire : %1 is held by process "
                                             "%2 (%3)")
                                  .arg(lockFile)
                                  .arg(holder.Pid())
                                  .arg(FlockHolder::Executable())});
        // Only the first sentence of the message is pinned below; any text after it is left to
        // HeldByOtherProgramMessage.
        const QString expected =
            HomeLock::HeldByOtherProgramMessage(holder.Pid(), FlockHolder::Executable());
        EXPECT_EQ(lock.BusyText(), expected);
        EXPECT_TRUE(expected.startsWith(
            QStringLiteral("Another program is holding this home folder: process %1 (%2).")
                .arg(holder.Pid())
                .arg(FlockHolder::Executable())))
            << expected.toStdString();
    }
}

// The holder's record: its process id and executable, there while it holds the lock only.
TEST(HomeLock, TheHolderRecordsItselfInTheLockFileWhileItHoldsIt) {
    TestHome home;
    const FileItem folder = home.folders.ApplicationFolder();
    const QString lockFile = folder.Child(HomeLock::LockFileName()).NativePath();
    HomeLock lock(folder);
    ASSERT_EQ(lock.Acquire(0), HomeLock::Outcome::Held);
    // While the lock is held, the file holds this process's id and canonical executable path, each
    // followed by a newline.
    EXPECT_EQ(ReadWholeFile(lockFile),
              QByteArray::number(::getpid()) + '\n' +
                  QFile::encodeName(
                      QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()) +
                  '\n');
    lock.Release();
    // After Release the file reads as empty, so the record no longer names a holder.
    EXPECT_EQ(ReadWholeFile(lockFile), QByteArray());
}
