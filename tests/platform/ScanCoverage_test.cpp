// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"
#include "platform/FileItem.h"
#include "platform/ScanCoverage.h"
#include "support/TestHome.h"
#include "support/WithoutReadingEverything.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A gap met many times is noted and written once; a scope makes its coverage current and gives
// the former one back; outside any scope nothing is noted.
TEST(ScanCoverage, EachGapIsNotedOnceWhileItsScopeLasts) {
    ScanCoverage outer;
    ScanCoverage inner;
    ConsoleCapture console;
    {
        const ScanCoverage::Scope outerScope(outer);
        {
            const ScanCoverage::Scope innerScope(inner);
            EXPECT_EQ(ScanCoverage::Current(), &inner);
            inner.NoteCouldNotRead(QStringLiteral("/h/a"), QStringLiteral("Permission denied"));
            inner.NoteCouldNotRead(QStringLiteral("/h/a"), QStringLiteral("Permission denied"));
            inner.NoteNotFullySearched(QStringLiteral("/h/a"), QStringLiteral("too big"));
        }
        EXPECT_EQ(ScanCoverage::Current(), &outer);
    }
    EXPECT_EQ(ScanCoverage::Current(), nullptr);
    EXPECT_EQ(inner.Gaps().size(), 2U);
    EXPECT_TRUE(outer.Gaps().empty());
    EXPECT_EQ(console.Lines(), (QStringList{QStringLiteral("Could not read /h/a: Permission denied"),
                                            QStringLiteral("/h/a was not fully searched: too big")}));
}

// A folder that cannot be searched hides what is below it: the folder named is the one that
// cannot be searched, not the item asked for; an absent item is no gap.
TEST(ScanCoverage, AnUnsearchableFolderIsNamedWhereverItsContentsAreAsked) {
    TestHome home;
    home.WriteFile(QStringLiteral("Library/LaunchAgents/deep/a.plist"), "x");
    const QString agents = home.PathOf(QStringLiteral("Library/LaunchAgents"));
    ASSERT_EQ(::chmod(QFile::encodeName(agents).constData(), 0), 0);
    const WithoutReadingEverything asAnOwner;
    if (::geteuid() == 0 && !asAnOwner.Lowered()) {
        ::chmod(QFile::encodeName(agents).constData(), 0700);
        GTEST_SKIP() << "root reads every folder and could not give that up";
    }
    ScanCoverage coverage;
    {
        const ScanCoverage::Scope scope(coverage);
        EXPECT_FALSE(FileItem(agents + QStringLiteral("/deep/a.plist")).Exists());
        EXPECT_EQ(FileItem(agents).Count(), 0);
        EXPECT_FALSE(FileItem(home.PathOf(QStringLiteral("Library/none"))).Exists());
    }
    ::chmod(QFile::encodeName(agents).constData(), 0700);
    ASSERT_EQ(coverage.Gaps().size(), 1U);
    EXPECT_EQ(coverage.Gaps()[0].Line(),
              QStringLiteral("Could not read %1: Permission denied").arg(agents));
}

} // namespace
