// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestHome.h"
#include "watch/FolderWatcher.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Waits (a minute at most) for the watcher to hand on a change.
QSet<QString> NextChange(QSet<QString>& heard) {
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(60000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!heard.isEmpty()) {
            loop.quit();
        }
    });
    poll.start(20);
    loop.exec();
    return std::exchange(heard, {});
}

struct Recorded {
    QSet<QString> changed;
    QStringList unwatched;
};

std::unique_ptr<FolderWatcher> Watcher(std::vector<WatchPlace> places, int budget, Recorded& seen) {
    return std::make_unique<FolderWatcher>(
        [places] { return places; }, budget,
        [&seen](const QSet<QString>& areas) { seen.changed.unite(areas); },
        [&seen](const QString& place, const QString& reason) {
            seen.unwatched << place + QStringLiteral(": ") + reason;
        });
}

// A place that does not exist yet is heard through its nearest parent and watched once it
// appears; a file in it is then heard.
TEST(FolderWatcher, HearsAPlaceAppearBelowItsNearestParentAndWatchesIt) {
    TestHome home;
    const QString place = home.PathOf(QStringLiteral(".config/google-chrome/Default"));
    Recorded seen;
    auto watcher = Watcher({{place, QStringLiteral("browsers"), 0, false}}, 100, seen);
    watcher->Arm();
    EXPECT_EQ(watcher->Watched(), QStringList{home.folders.home.NativePath()});
    home.MakeFolder(QStringLiteral(".config/google-chrome/Default"));
    EXPECT_EQ(NextChange(seen.changed), QSet<QString>{QStringLiteral("browsers")});
    EXPECT_EQ(watcher->Watched(), QStringList{place});
    home.WriteFile(QStringLiteral(".config/google-chrome/Default/Preferences"), "{}");
    EXPECT_EQ(NextChange(seen.changed), QSet<QString>{QStringLiteral("browsers")});
    EXPECT_TRUE(seen.unwatched.isEmpty());
}

// Past the budget a place is not watched: it is named once, however often the watches are set
// again, and the watches never pass the budget.
TEST(FolderWatcher, NamesAPlacePastTheBudgetOnce) {
    TestHome home;
    std::vector<WatchPlace> places;
    for (const char* name : {"a", "b", "c"}) {
        places.push_back({home.MakeFolder(QLatin1String(name)), QLatin1String(name), 0, false});
    }
    Recorded seen;
    auto watcher = Watcher(places, 2, seen);
    watcher->Arm();
    watcher->Arm();
    EXPECT_EQ(watcher->WatchCount(), 2);
    EXPECT_EQ(seen.unwatched,
              QStringList{home.PathOf(QStringLiteral("c")) + QStringLiteral(": too many watches")});
}

// Below a place, folders are followed to its depth and never through a link.
TEST(FolderWatcher, WatchesFoldersToTheDepthWithoutFollowingLinks) {
    TestHome home;
    home.MakeFolder(QStringLiteral("ext/id/1.0/deeper"));
    home.MakeFolder(QStringLiteral("outside/inner"));
    ASSERT_TRUE(QFile::link(home.PathOf(QStringLiteral("outside")),
                            home.PathOf(QStringLiteral("ext/linked"))));
    Recorded seen;
    auto watcher = Watcher(
        {{home.PathOf(QStringLiteral("ext")), QStringLiteral("browsers"), 2, false}}, 100, seen);
    watcher->Arm();
    QStringList watched = watcher->Watched();
    watched.sort();
    EXPECT_EQ(watched, (QStringList{home.PathOf(QStringLiteral("ext")),
                                    home.PathOf(QStringLiteral("ext/id")),
                                    home.PathOf(QStringLiteral("ext/id/1.0"))}));
}

TEST(FolderWatcher, BudgetIsBoundedByTheSystemLimit) {
    const int budget = FolderWatcher::Budget();
    EXPECT_GT(budget, 0);
    EXPECT_LE(budget, 4096);
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (limit.open(QIODevice::ReadOnly)) {
        EXPECT_LE(budget, limit.readAll().trimmed().toInt() / 2);
    }
}
} // namespace
