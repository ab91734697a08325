// SPDX-License-Identifier: GPL-3.0-or-later
// The lock that keeps two removals or updates of one home from running at once.
#include "platform/Console.h"
#include "platform/HomeLock.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

TEST(HomeLock, ASecondHolderWaitsUntilTheTimeOutOrUntilTheFirstLetsGo) {
    TestHome home;
    const FileItem folder = home.folders.ApplicationFolder();
    HomeLock first(folder);
    ASSERT_EQ(first.Acquire(0), HomeLock::Outcome::Held);

    HomeLock second(folder);
    int waits = 0;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(second.Acquire(1, [&waits] { ++waits; }), HomeLock::Outcome::Busy);
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_GT(waits, 0) << "the caller keeps its windows painted while it waits";

    first.Release();
    EXPECT_EQ(second.Acquire(0), HomeLock::Outcome::Held);
    EXPECT_EQ(first.Acquire(0), HomeLock::Outcome::Busy);
}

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
    EXPECT_EQ(HomeLock(FileItem()).Acquire(0), HomeLock::Outcome::NoLockFile);
}
