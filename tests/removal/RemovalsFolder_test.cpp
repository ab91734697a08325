// SPDX-License-Identifier: GPL-3.0-or-later
// The removal folder opened once: moves through its descriptor, free names, other file systems,
// and a folder swapped for a link while the moves are under way.
#include "removal/CAdwareFileRemovalAction.h"
#include "removal/RemovalsFolder.h"
#include "support/RemovalFixture.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Kind = RemovalsFolder::Outcome::Kind;
// Tests of RemovalsFolder, which opens the removal folder in the Trash once and moves each item
// into it through that open folder. When a name is taken it uses Candidate to choose a free one.
// Each move is reported as an Outcome of Moved, Gone or Failed, with a reason whenever it was not
// moved or gone. The helpers here plant links, compare devices and snapshot a tree with file bytes
// and link texts, so a copy across file systems can be compared with its source. Hooks let a test
// act right after the folder opens or make a copy's writes fail, and the last test takes a folder
// swap through the whole removal run.
const QString kName = QStringLiteral("Purgewell Removals");

bool Link(const QString& target, const QString& link) {
    // Makes the link's parent folders first, so links can be planted where nothing exists yet.
    QDir().mkpath(QFileInfo(link).absolutePath());
    return QFile::link(target, link);
}

dev_t DeviceOf(const QString& path) {
    struct stat info {};
    // A failed stat gives device 0, so two unreadable paths compare equal and the cross-disk tests
    // are skipped.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(0);
}

// What the folder at `path` holds, by relative path: a file's bytes, a link's target, "<folder>".
QMap<QString, QString> TreeOf(const QString& path) {
    QMap<QString, QString> tree;
    for (const QString& name : FolderEntries(path)) {
        const QString child = path + u'/' + name;
        const QFileInfo info(child);
        if (info.isSymLink()) {
            // The link's own text, not where it leads from its place.
            QByteArray target(4096, '\0');
            // readlink adds no terminating zero, so the text is cut at the length it returns.
            const ssize_t length = ::readlink(QFile::encodeName(child).constData(), target.data(),
                                              size_t(target.size()));
            tree[name] = QStringLiteral("-> ") + QString::fromUtf8(target.left(length));
        } else if (info.isDir()) {
            tree[name] = QStringLiteral("<folder>");
            const QMap<QString, QString> inner = TreeOf(child);
            for (auto it = inner.begin(); it != inner.end(); ++it) {
                // Nested entries are keyed by their path from the top, for example
                // "Contents/helper".
                tree[name + u'/' + it.key()] = it.value();
            }
        } else if (info.isFile()) {
            tree[name] = QString::fromUtf8(ReadWholeFile(child));
        } else {
            tree[name] = QStringLiteral("<other>"); // a pipe is never opened
        }
    }
    return tree;
}

// A file, a folder of a file, a folder and a link (dangling, and to a file outside), made at
// `root/name`.
void PlantTree(const QString& root, const QString& name, const QString& outsideFile) {
    const QString top = root + u'/' + name;
    // Contents/Empty stays empty, so a copy must carry empty folders too.
    QDir().mkpath(top + QStringLiteral("/Contents/Empty"));
    QFile file(top + QStringLiteral("/Contents/helper"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 300000 bytes, more than the 70000 at which a failing case stops the writes, so a copy can
    // fail partway through a file.
    file.write(QByteArray(300000, 'h'));
    file.close();
    // One link leads to a file outside the tree and one dangles. Both must arrive as links, and
    // nothing may be written through them.
    ASSERT_TRUE(QFile::link(outsideFile, top + QStringLiteral("/Contents/outside")));
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), top + QStringLiteral("/dangling")));
}
} // namespace

TEST(RemovalsFolderNames, ATakenNameGetsItsNumberBeforeTheExtension) {
    struct Case {
        QByteArray name;
        int attempt;
        QByteArray candidate;
    };
    // The number goes before the last dot, unless that dot starts the name. ".hidden" becomes
    // ".hidden 2", "a.tar.gz" becomes "a.tar 2.gz", "dot." becomes "dot 2.", and attempt 1 is the
    // name itself.
    const Case cases[] = {
        {"Helper.plist", 1, "Helper.plist"},   {"Helper.plist", 2, "Helper 2.plist"},
        {"Agent.app", 3, "Agent 3.app"},       {".hidden", 2, ".hidden 2"},
        {".hidden.plist", 2, ".hidden 2.plist"}, {"a.tar.gz", 2, "a.tar 2.gz"},
        {"plain", 12, "plain 12"},             {"dot.", 2, "dot 2."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemovalsFolder::Candidate(c.name, c.attempt), c.candidate) << c.name.constData();
    }
}

class RemovalsFolderTest : public ::testing::Test {
protected:
    QString Trash() const { return home.folders.trash.NativePath(); }
    QString Folder() const { return Trash() + u'/' + kName; }
    QString Outside(const QString& relative) const {
        // A folder beside the test home, with ".." resolved, so it lies outside both home and
        // Trash.
        return QDir::cleanPath(home.PathOf(QStringLiteral("../outside/") + relative));
    }

    TestHome home;
};

TEST_F(RemovalsFolderTest, EachItemMovesItselfUnderAFreeNameAndEachOutcomeSaysWhatHappened) {
    const QString victim =
        QDir::cleanPath(home.WriteFile(QStringLiteral("../outside/victim.txt"), "mine"));
    const QString file = home.WriteFile(QStringLiteral("Library/LaunchAgents/Helper.plist"), "new");
    // Holds the name Helper.plist, so the new file must arrive as "Helper 2.plist" and this one
    // must keep its bytes.
    home.WriteFile(QStringLiteral(".Trash/Purgewell Removals/Helper.plist"), "earlier");
    const QString folder = home.MakeFolder(QStringLiteral("Library/Agent.app"));
    home.WriteFile(QStringLiteral("Library/Agent.app/x"), "x");
    const QString link = home.PathOf(QStringLiteral("Library/.hidden"));
    // Moving this link must move the link itself and leave victim untouched.
    ASSERT_TRUE(Link(victim, link));
    const QString replaced = home.WriteFile(QStringLiteral("Library/replaced"), "old");
    const FileIdentity seen = FileIdentity::Of(replaced);
    // Made before the old one goes, so it cannot get the old one's inode.
    const QString fresh = home.WriteFile(QStringLiteral("Library/fresh"), "new");
    // Renames fresh over replaced, so the path now names a different file than the one seen. That
    // move fails, and the new file stays in place.
    ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(),
                          QFile::encodeName(replaced).constData()),
              0);
    // A folder on the way that is a link: the item is not looked for through it.
    ASSERT_TRUE(Link(Outside(QString()), home.PathOf(QStringLiteral("Library/Linked"))));

    RemovalsFolder removals(Trash(), kName);
    ASSERT_TRUE(removals.IsOpen()) << removals.Error().toStdString();
    EXPECT_EQ(removals.Path(), Folder());

    struct Case {
        QString item;
        FileIdentity expected;
        Kind kind;
        QString to; // the name it has in the folder
    };
    // The trailing slash still moves the folder. "x" is Gone because its folder moved before it. A
    // path through the linked folder, a relative path and "/" all fail.
    const Case cases[] = {
        {file, {}, Kind::Moved, QStringLiteral("Helper 2.plist")},
        {folder + u'/', {}, Kind::Moved, QStringLiteral("Agent.app")},
        {link, {}, Kind::Moved, QStringLiteral(".hidden")},
        {home.PathOf(QStringLiteral("Library/missing")), {}, Kind::Gone, {}},
        {home.PathOf(QStringLiteral("Library/Agent.app/x")), {}, Kind::Gone, {}},
        {home.PathOf(QStringLiteral("Library/replaced")), seen, Kind::Failed, {}},
        {home.PathOf(QStringLiteral("Library/Linked/victim.txt")), {}, Kind::Failed, {}},
        {QStringLiteral("relative/item"), {}, Kind::Failed, {}},
        {QStringLiteral("/"), {}, Kind::Failed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        const RemovalsFolder::Outcome outcome = removals.Move(c.item, c.expected);
        EXPECT_EQ(outcome.kind, c.kind) << outcome.reason.toStdString();
        EXPECT_EQ(outcome.to, c.to.isEmpty() ? QString() : Folder() + u'/' + c.to);
        // A reason is given exactly when the item neither moved nor was already gone.
        EXPECT_EQ(outcome.reason.isEmpty(), c.kind == Kind::Moved || c.kind == Kind::Gone);
    }
    EXPECT_EQ(ReadWholeFile(Folder() + QStringLiteral("/Helper.plist")), QByteArray("earlier"));
    EXPECT_EQ(ReadWholeFile(Folder() + QStringLiteral("/Helper 2.plist")), QByteArray("new"));
    EXPECT_EQ(ReadWholeFile(Folder() + QStringLiteral("/Agent.app/x")), QByteArray("x"));
    EXPECT_TRUE(QFileInfo(Folder() + QStringLiteral("/.hidden")).isSymLink());
    EXPECT_EQ(ReadWholeFile(victim), QByteArray("mine"));
    EXPECT_EQ(ReadWholeFile(home.PathOf(QStringLiteral("Library/replaced"))), QByteArray("new"));
    // The outside folder still holds only victim, so nothing was moved through the linked folder.
    EXPECT_EQ(FolderEntries(Outside(QString())), QStringList{QStringLiteral("victim.txt")});
}

TEST_F(RemovalsFolderTest, ABrokenLinkHoldingTheNameIsPassedOverAndNeverWrittenThrough) {
    const QString target = Outside(QStringLiteral("planted.plist"));
    QDir().mkpath(Outside(QString()));
    // A dangling link in the removal folder, aimed at a file outside that does not exist yet.
    ASSERT_TRUE(Link(target, Folder() + QStringLiteral("/Helper.plist")));
    const QString item = home.WriteFile(QStringLiteral("Library/Helper.plist"), "ad");
    RemovalsFolder removals(Trash(), kName);

    const RemovalsFolder::Outcome outcome = removals.Move(item);

    EXPECT_EQ(outcome.kind, Kind::Moved) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.to, Folder() + QStringLiteral("/Helper 2.plist"));
    EXPECT_EQ(ReadWholeFile(outcome.to), QByteArray("ad"));
    // Had the move written through the link, planted.plist would now exist outside.
    EXPECT_FALSE(QFileInfo::exists(target)) << "nothing was written through the link";
    EXPECT_TRUE(QFileInfo(Folder() + QStringLiteral("/Helper.plist")).isSymLink());
}

TEST_F(RemovalsFolderTest, OnlyARealFolderOfTheUsersOwnIsOpened) {
    struct Case {
        const char* label;
        std::function<void()> plant;
        bool opens;
    };
    const QString elsewhere = Outside(QStringLiteral("folder"));
    const Case cases[] = {
        {"missing: made", [] {}, true},
        {"a link to a folder", [&] { QDir().mkpath(elsewhere); Link(elsewhere, Folder()); },
         false},
        {"a file", [&] { home.WriteFile(QStringLiteral(".Trash/") + kName, "x"); }, false},
        {"a Trash that is a link",
         [&] {
             QDir(Trash()).removeRecursively();
             QDir().mkpath(elsewhere);
             Link(elsewhere, Trash());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestHome caseHome;
        // Each case gets a fresh home whose folders replace the fixture's, so Trash() and Folder()
        // point into it.
        home.folders = caseHome.folders;
        c.plant();
        const RemovalsFolder removals(Trash(), kName);
        EXPECT_EQ(removals.IsOpen(), c.opens) << removals.Error().toStdString();
        EXPECT_EQ(removals.Error().isEmpty(), c.opens);
        if (c.opens) {
            EXPECT_TRUE(QFileInfo(Folder()).isDir());
            EXPECT_FALSE(QFileInfo(Folder()).isSymLink());
        }
        // Removes the link target, so the next case starts without it.
        QDir(elsewhere).removeRecursively();
    }
}

// The folder is swapped for a link to the outside once it is open, as a racing process would.
TEST_F(RemovalsFolderTest, AFolderSwappedForALinkAfterItWasOpenedStillReceivesEveryItem) {
    const QString aside = Trash() + QStringLiteral("/Purgewell Removals (real)");
    const QString outside = Outside(QStringLiteral("elsewhere"));
    QDir().mkpath(outside);
    RemovalsFolder::Hooks hooks;
    // Runs right after the folder is opened. It renames the real folder aside and puts a link to
    // the outside folder under the folder's name.
    hooks.opened = [&] {
        ASSERT_TRUE(QDir().rename(Folder(), aside));
        ASSERT_TRUE(QFile::link(outside, Folder()));
    };
    QStringList items;
    for (int n = 1; n <= 7; ++n) {
        items << home.WriteFile(QStringLiteral("Library/ad%1.plist").arg(n), "ad");
    }
    RemovalsFolder removals(Trash(), kName, hooks);
    ASSERT_TRUE(removals.IsOpen());

    for (const QString& item : items) {
        const RemovalsFolder::Outcome outcome = removals.Move(item);
        EXPECT_EQ(outcome.kind, Kind::Moved);
        // Each item lands in the renamed real folder under its own name, because the moves go
        // through the folder already open.
        EXPECT_EQ(outcome.to, aside + u'/' + FileItem(item).Name());
        EXPECT_TRUE(QFileInfo::exists(outcome.to));
    }
    EXPECT_TRUE(QDir(outside).isEmpty());
}

// Another file system: /dev/shm is a memory file system, the temporary folder usually is not.
class RemovalsFolderAcrossDisks : public RemovalsFolderTest {
protected:
    void SetUp() override {
        // Skipped when the temporary folder cannot be made or shares a device with the home, since
        // then no move crosses file systems.
        if (!other.isValid() || DeviceOf(other.path()) == DeviceOf(home.Path())) {
            GTEST_SKIP() << "/dev/shm is not another file system here";
        }
    }
    QTemporaryDir other{QStringLiteral("/dev/shm/purgewell-test-XXXXXX")};
};

TEST_F(RemovalsFolderAcrossDisks, AFolderIsCopiedWholeWithItsLinksAsLinksThenTakenFromItsPlace) {
    const QString victim = home.WriteFile(QStringLiteral("../outside/victim.txt"), "mine");
    PlantTree(other.path(), QStringLiteral("Agent.app"), victim);
    // The name Agent.app is taken, so the copied folder must arrive as "Agent 2.app".
    home.MakeFolder(QStringLiteral(".Trash/Purgewell Removals/Agent.app"));
    const QMap<QString, QString> before = TreeOf(other.path() + QStringLiteral("/Agent.app"));
    const QString single = other.path() + QStringLiteral("/single.plist");
    {
        QFile file(single);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("one");
    }
    RemovalsFolder removals(Trash(), kName);

    const RemovalsFolder::Outcome folder = removals.Move(other.path() + QStringLiteral("/Agent.app"));
    const RemovalsFolder::Outcome file = removals.Move(single);

    EXPECT_EQ(folder.kind, Kind::Moved) << folder.reason.toStdString();
    EXPECT_EQ(folder.to, Folder() + QStringLiteral("/Agent 2.app"));
    // Same files, bytes, empty folders and link texts as the source tree before the move.
    EXPECT_EQ(TreeOf(folder.to), before);
    EXPECT_TRUE(QFileInfo(folder.to + QStringLiteral("/dangling")).isSymLink());
    EXPECT_EQ(file.kind, Kind::Moved) << file.reason.toStdString();
    EXPECT_EQ(ReadWholeFile(file.to), QByteArray("one"));
    EXPECT_TRUE(FolderEntries(other.path()).isEmpty()) << "both left their place";
    EXPECT_EQ(FolderEntries(Folder()),
              QStringList({QStringLiteral("Agent 2.app"), QStringLiteral("Agent.app"),
                           QStringLiteral("single.plist")}));
    EXPECT_EQ(ReadWholeFile(victim), QByteArray("mine"));
}

TEST_F(RemovalsFolderAcrossDisks, AFailedCopyLeavesNoTraceAndTheItemWhole) {
    const QString victim = home.WriteFile(QStringLiteral("../outside/victim.txt"), "mine");
    struct Case {
        const char* label;
        bool fifo;     // a pipe inside the folder
        int failAfter; // bytes of a file written before the disk is full; -1: never
        QString reason;
    };
    // 70000 stops the writes partway through the 300000-byte helper, and 0 fails the first write.
    // A pipe inside cannot be copied at all.
    const Case cases[] = {
        {"the disk fills up", false, 70000, QString::fromLocal8Bit(std::strerror(ENOSPC))},
        {"the disk is full at once", false, 0, QString::fromLocal8Bit(std::strerror(ENOSPC))},
        {"a pipe inside", true, -1,
         QStringLiteral("\"pipe\" is neither a file, a folder nor a link, and is not copied to "
                        "another disk")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(other.path() + QStringLiteral("/Agent.app")).removeRecursively();
        PlantTree(other.path(), QStringLiteral("Agent.app"), victim);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(other.path() + QStringLiteral("/Agent.app/pipe"))
                                   .constData(),
                               0600),
                      0);
        }
        const QMap<QString, QString> before = TreeOf(other.path() + QStringLiteral("/Agent.app"));
        RemovalsFolder::Hooks hooks;
        // Returns ENOSPC once the bytes written reach failAfter, and 0, meaning go on, otherwise.
        // A failAfter of -1 never fails.
        hooks.beforeWrite = [&](qint64 written) {
            return c.failAfter >= 0 && written >= c.failAfter ? ENOSPC : 0;
        };
        RemovalsFolder removals(Trash(), kName, hooks);

        const RemovalsFolder::Outcome outcome =
            removals.Move(other.path() + QStringLiteral("/Agent.app"));

        EXPECT_EQ(outcome.kind, Kind::Failed);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_TRUE(outcome.to.isEmpty());
        // The partial copy is removed, and the source tree stays exactly as it was.
        EXPECT_TRUE(FolderEntries(Folder()).isEmpty()) << "no copy, whole or partial, is left";
        EXPECT_EQ(TreeOf(other.path() + QStringLiteral("/Agent.app")), before);
    }
}

// Through the whole run: the folder swapped once it is open, and the result names where every
// item really went.
class RemovalRunRaceTest : public RemovalFixture {};

TEST_F(RemovalRunRaceTest, ItemsNeverFollowAFolderSwappedForALinkAndTheResultNamesTheRealPlace) {
    CAdwareScanner& scanner = Scanner();
    const QString aside = home.folders.trash.NativePath() + QStringLiteral("/aside");
    const QString outside = QDir::cleanPath(home.PathOf(QStringLiteral("../outside")));
    QDir().mkpath(outside);
    RemovalsFolder::Hooks hooks;
    // The same swap as above, but made inside a full removal run through the run's own hooks.
    hooks.opened = [&] {
        ASSERT_TRUE(QDir().rename(RemovalFolder(), aside));
        ASSERT_TRUE(QFile::link(outside, RemovalFolder()));
    };
    Removal().SetRemovalsFolderHooks(hooks);
    QStringList items;
    std::vector<std::shared_ptr<CAdwareRemovalAction>> findings;
    for (int n = 1; n <= 7; ++n) {
        const QString relative = QStringLiteral("Library/LaunchAgents/ad%1.plist").arg(n);
        items << home.WriteFile(relative, "ad");
        // Each finding names its item relative to the home folder.
        findings.push_back(std::make_shared<CAdwareFileRemovalAction>(
            scanner.FindingsContext(), QStringLiteral("AdCo"), relative, QStringLiteral("home"), QString()));
    }

    const RemovalResult result = Removal().Run(findings);

    // Nothing reached the outside folder, and every move is reported at its real place in the
    // renamed folder.
    EXPECT_TRUE(QDir(outside).isEmpty());
    ASSERT_EQ(result.moved.size(), 7u);
    for (size_t n = 0; n < 7; ++n) {
        EXPECT_EQ(result.moved[n].from, items[qsizetype(n)]);
        EXPECT_EQ(result.moved[n].to, aside + u'/' + FileItem(items[qsizetype(n)]).Name());
        EXPECT_EQ(ReadWholeFile(result.moved[n].to), QByteArray("ad"));
    }
    EXPECT_TRUE(result.Complete());
}
