// SPDX-License-Identifier: GPL-3.0-or-later
// Wildcard paths expanded over a small tree built by each test: what a pattern names, in which
// order, and what it must never do (follow a link, cross a '/', open a pipe, mangle a name).
#include "platform/Console.h"
#include "platform/PathGlob.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"
#include "support/WithoutReadingEverything.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The fixture's tree has launch agent files differing only in case, plus a hidden one. Application
// Support holds AdCo folders in mixed case, one without an engine, and a plain file named like
// them. There is also a hidden folder and a name with an unclosed '['.
class PathGlobTest : public ::testing::Test {
protected:
    PathGlobTest() {
        for (const char* file : {
                 "Library/LaunchAgents/com.ad.agent.plist",
                 "Library/LaunchAgents/com.Ad.Helper.plist",
                 "Library/LaunchAgents/com.apple.x.plist",
                 "Library/LaunchAgents/org.other.plist",
                 "Library/LaunchAgents/.com.hidden.plist",
                 "Library/Application Support/AdCo1/engine",
                 "Library/Application Support/AdCo2/engine",
                 "Library/Application Support/adco3/engine",
                 "Library/Application Support/AdCo4/other",
                 "Library/Application Support/Other/engine",
                 "Library/Application Support/AdCoFile",
                 ".hidden/x",
                 "odd/a[b",
             }) {
            home.WriteFile(QString::fromUtf8(file));
        }
    }

    // Every pattern in these tests is expanded below this folder, and Relative strips it off
    // again.
    QString Base() const { return home.folders.home.NativePath(); }
    // The expansion's paths relative to the base.
    QStringList Relative(const PathGlob::Expansion& expansion) const {
        QStringList paths;
        for (const QString& path : expansion.paths) {
            // Drops the base and the '/' after it: with base "/t/h", the path "/t/h/odd/a[b" gives
            // "odd/a[b". Every path is assumed to start that way.
            paths << path.mid(Base().size() + 1);
        }
        return paths;
    }
    void Link(const QString& target, const QString& relative) {
        // ::symlink stores the target string as given, so the target need not exist, which the
        // dangling link below relies on.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(home.PathOf(relative)).constData()),
                  0);
    }

    TestHome home;
};

TEST(PathGlobName, MatchesOneComponentWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // "*a*b" against "xaxxab": the first '*' takes "x", 'a' matches, the second '*' takes "xxa"
    // and 'b' ends it; "xaxxba" ends in 'a', so nothing is left for 'b'. "[!a-z]x" refuses "Qx"
    // because classes ignore case too. '^' negates like '!'.
    const Case cases[] = {
        {"com.*.plist", "com.ad.plist", true},
        {"com.*.plist", "COM.AD.PLIST", true},
        {"com.*.plist", "com.plist", false},
        {"*a*b", "xaxxab", true}, // the last '*' gives back what the tail needs
        {"*a*b", "xaxxba", false},
        {"a*", "A", true},
        {"*.plist", ".plist", true}, // a leading dot is no exception
        {"?x", ".x", true},
        {"a?c", "ac", false},
        {"?", "\xc3\xa9", true},         // one character, two bytes
        {"?", "\xf0\x9f\x98\x80", true}, // one character outside the BMP
        {"\xc3\xa9t\xc3\xa9*", "\xc3\x89T\xc3\x89 2", true},
        {"[a-z]x", "Qx", true},
        {"[!a-z]x", "Qx", false},
        {"[^a-z]x", "1x", true},
        {"[abc]", "B", true},
        {"[abc]", "d", false},
        {"[]]", "]", true},   // a ']' first is a member
        {"[!]]", "]", false}, // also after the negation
        {"[a-]", "-", true},  // a '-' last is a member
        {"[ab", "[ab", true}, // never closes: ordinary characters
        {"[ab", "a", false},
        {"*", "anything at all", true},
    };
    // Both pattern and name come from UTF-8 bytes, so the multi-byte cases reach MatchesName as
    // whole characters, not single bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(PathGlob::MatchesName(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)),
                  c.matches)
            << c.pattern << " / " << c.name;
    }
}

// A '[' counts as a wildcard only when a ']' closes it within the same component: "a[/]b" has a
// '/' in between, so it has no wildcard.
TEST(PathGlobName, TellsWildcardsFromOrdinaryCharacters) {
    EXPECT_FALSE(PathGlob::HasWildcards(QStringLiteral("Library/LaunchAgents/com.ad.plist")));
    EXPECT_FALSE(PathGlob::HasWildcards(QStringLiteral("odd/a[b")));
    EXPECT_FALSE(PathGlob::HasWildcards(QStringLiteral("a[/]b"))); // a class never spans a '/'
    EXPECT_TRUE(PathGlob::HasWildcards(QStringLiteral("Library/*/x")));
    EXPECT_TRUE(PathGlob::HasWildcards(QStringLiteral("a?")));
    EXPECT_TRUE(PathGlob::HasWildcards(QStringLiteral("x/a[bc]")));
}

// Each pattern's matches come back in the order the expected lists give, which is case-insensitive
// by name: "com.ad.agent" comes before "com.Ad.Helper", and "adco3" falls between "AdCo2" and
// "AdCo4". A "." or empty component is skipped, a file is never descended into, and the empty
// pattern names nothing.
TEST_F(PathGlobTest, NamesWhatEachPatternNamesInListingOrder) {
    struct Case {
        const char* pattern;
        QStringList expected;
    };
    const QString support = QStringLiteral("Library/Application Support/");
    const Case cases[] = {
        {"Library/LaunchAgents/com.*.plist",
         {"Library/LaunchAgents/com.ad.agent.plist", "Library/LaunchAgents/com.Ad.Helper.plist",
          "Library/LaunchAgents/com.apple.x.plist"}},
        {"Library/LaunchAgents/COM.AD.*",
         {"Library/LaunchAgents/com.ad.agent.plist", "Library/LaunchAgents/com.Ad.Helper.plist"}},
        {"Library/LaunchAgents/*",
         {"Library/LaunchAgents/.com.hidden.plist", "Library/LaunchAgents/com.ad.agent.plist",
          "Library/LaunchAgents/com.Ad.Helper.plist", "Library/LaunchAgents/com.apple.x.plist",
          "Library/LaunchAgents/org.other.plist"}},
        {"Library/./LaunchAgents//org.*", {"Library/LaunchAgents/org.other.plist"}},
        // Wildcards in the middle, each component matched in its own folder only.
        {"Library/Application Support/AdCo?/engine",
         {support + "AdCo1/engine", support + "AdCo2/engine", support + "adco3/engine"}},
        {"Library/Application Support/adco[0-2]/engine",
         {support + "AdCo1/engine", support + "AdCo2/engine"}},
        {"Library/Application Support/AdCo[!1-2]/*",
         {support + "adco3/engine", support + "AdCo4/other"}},
        {"Library/*Support/*/engine",
         {support + "AdCo1/engine", support + "AdCo2/engine", support + "adco3/engine",
          support + "Other/engine"}},
        {"Library/*/engine", {}}, // never across a '/'
        {"*/engine", {}},
        {"Library/Application Support/AdCoFile/*", {}}, // a file on the way
        {"?hidden/x", {".hidden/x"}},
        {"odd/a[b", {"odd/a[b"}},
        {"odd/A[B*", {"odd/a[b"}},
        {"Library/LaunchAgents/*.txt", {}},
        {"Missing/*/x", {}},
        {"", {}}, // not the base itself
    };
    // Besides the paths, every pattern here must expand with no truncation, no unreadable folder
    // and no console output.
    for (const Case& c : cases) {
        ConsoleCapture console;
        const PathGlob::Expansion expansion =
            PathGlob::Expand(Base(), QString::fromUtf8(c.pattern));
        EXPECT_EQ(Relative(expansion), c.expected) << c.pattern;
        EXPECT_FALSE(expansion.truncated) << c.pattern;
        EXPECT_TRUE(expansion.unreadableFolders.isEmpty()) << c.pattern;
        EXPECT_TRUE(console.Lines().isEmpty()) << c.pattern;
    }
}

// With a limit of 3 and five matches, the first three in order are kept, `truncated` is set and
// one line says so. A limit of 5 equals the count, so reaching the limit without passing it is
// neither truncated nor reported.
TEST_F(PathGlobTest, StopsAtTheLimitAndSaysSo) {
    for (int n = 1; n <= 5; ++n) {
        home.WriteFile(QStringLiteral("many/item%1").arg(n));
    }
    ConsoleCapture console;
    const PathGlob::Expansion cut = PathGlob::Expand(Base(), QStringLiteral("many/item*"), 3);
    EXPECT_EQ(Relative(cut), (QStringList{"many/item1", "many/item2", "many/item3"}));
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("The pattern \"many/item*\" names more than 3 items below "
                                         "%1: only the first 3 are taken.")
                              .arg(Base())});

    // The capture is cleared so the second expansion's silence is checked on its own.
    console.Clear();
    const PathGlob::Expansion whole = PathGlob::Expand(Base(), QStringLiteral("many/item*"), 5);
    EXPECT_EQ(whole.paths.size(), 5);
    EXPECT_FALSE(whole.truncated);
    EXPECT_TRUE(console.Lines().isEmpty());
}

// A link matched as the last component comes back as the link itself, even a dangling one. It is
// never a way down, whether a wildcard or a literal name reaches it, and whether it points into
// the tree or out of it.
TEST_F(PathGlobTest, ALinkIsAMatchAsTheLastComponentButNeverAWayDown) {
    const QString outside = home.Path() + QStringLiteral("/outside");
    QDir().mkpath(outside + QStringLiteral("/AdCo9"));
    QFile(outside + QStringLiteral("/AdCo9/engine")).open(QIODevice::WriteOnly);
    Link(outside, QStringLiteral("Library/Application Support/AdCoLinked"));
    Link(home.PathOf(QStringLiteral("Library/Application Support")), QStringLiteral("Linked"));
    Link(QStringLiteral("/nowhere/at/all"), QStringLiteral("Library/LaunchAgents/com.dangling"));

    struct Case {
        const char* pattern;
        QStringList expected;
    };
    const Case cases[] = {
        {"Library/Application Support/AdCo*/*/engine", {}},
        {"Library/Application Support/AdCoLinked/*/engine", {}}, // literal, still a link
        {"Linked/AdCo1/engine", {}},
        {"*/AdCo1/engine", {}},
        // The link itself, not its target; a dangling one as much as any.
        {"Library/Application Support/AdCoL*", {"Library/Application Support/AdCoLinked"}},
        {"Library/LaunchAgents/com.d*", {"Library/LaunchAgents/com.dangling"}},
        {"Link?d", {"Linked"}},
    };
    for (const Case& c : cases) {
        const PathGlob::Expansion expansion =
            PathGlob::Expand(Base(), QString::fromUtf8(c.pattern));
        EXPECT_EQ(Relative(expansion), c.expected) << c.pattern;
    }
    const PathGlob::Expansion linked =
        PathGlob::Expand(Base(), QStringLiteral("Library/Application Support/AdCoL*"));
    ASSERT_EQ(linked.paths.size(), 1);
    // The single match is the link's own path, not the path it resolves to.
    EXPECT_TRUE(QFileInfo(linked.paths.first()).isSymLink());

    // The base is the caller's choice: it may itself be a link.
    const PathGlob::Expansion throughBase =
        PathGlob::Expand(home.PathOf(QStringLiteral("Linked")), QStringLiteral("AdCo[12]/engine"));
    // A link given as the base is followed, and the results keep the base exactly as given.
    EXPECT_EQ(throughBase.paths, (QStringList{home.PathOf(QStringLiteral("Linked/AdCo1/engine")),
                                              home.PathOf(QStringLiteral("Linked/AdCo2/engine"))}));
}

// A folder with mode 0 can be neither listed nor looked into. Expand still returns every match
// elsewhere, records the folder in unreadableFolders, and prints one line saying what the pattern
// names there is unknown.
TEST_F(PathGlobTest, AFolderThatCannotBeReadIsReportedNeverTakenAsEmpty) {
    const QString locked = home.PathOf(QStringLiteral("Library/Application Support/Locked"));
    home.WriteFile(QStringLiteral("Library/Application Support/Locked/engine"));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // The scope guard gives the folder back read, write and search permission for its owner when
    // the test ends, on any path out of it.
    const auto unlock = qScopeGuard([&] { ::chmod(QFile::encodeName(locked).constData(), 0700); });
    std::optional<WithoutReadingEverything> asAnyUser;
    // Only for root is WithoutReadingEverything created; the test is skipped if Lowered reports
    // that root's reading of every folder could not be given up.
    if (::geteuid() == 0 && !asAnyUser.emplace().Lowered()) {
        GTEST_SKIP() << "root reads every folder and cannot give that up here";
    }

    struct Case {
        const char* pattern;
        QStringList found;
    };
    const QString support = QStringLiteral("Library/Application Support/");
    const Case cases[] = {
        {"Library/Application Support/*/engine",
         {support + "AdCo1/engine", support + "AdCo2/engine", support + "adco3/engine",
          support + "Other/engine"}},
        {"Library/Application Support/Locked/e*", {}},     // cannot be listed
        {"Library/Application Support/Locked/engine", {}}, // cannot be looked into
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        const PathGlob::Expansion expansion =
            PathGlob::Expand(Base(), QString::fromUtf8(c.pattern));
        EXPECT_EQ(Relative(expansion), c.found) << c.pattern;
        // Whether the pattern reaches Locked through a wildcard or names it literally, the same
        // one folder is reported.
        EXPECT_EQ(expansion.unreadableFolders, QStringList{locked}) << c.pattern;
        ASSERT_EQ(console.Lines().size(), 1) << c.pattern;
        EXPECT_TRUE(console.Lines().first().startsWith(
            QStringLiteral("Could not read the folder %1 (Permission denied): what the pattern "
                           "\"%2\" names there is not known.")
                .arg(locked, QString::fromUtf8(c.pattern))))
            << console.Lines().first().toStdString();
    }
}

// One name is not valid UTF-8, so no QString path can spell it. Expand must pass it over rather
// than return it as its lookalike, list it in undecodableNames with the byte written as \xE9, and
// print one line. The lookalike and the valid UTF-8 name still match "*.PLIST", whatever their
// case.
TEST_F(PathGlobTest, NamesAreKeptByteForByteOrPassedOverWhenTheyCannotBe) {
    const QString folder = home.MakeFolder(QStringLiteral("bytes"));
    const QByteArray folderBytes = QFile::encodeName(folder);
    // Not valid UTF-8: the program's paths cannot spell it, so it must not come back as some
    // other name, such as the one its replacement characters spell, which exists here too.
    const QByteArray latin1 = folderBytes + "/caf\xe9.plist";
    const QByteArray lookalike = folderBytes + "/caf\xef\xbf\xbd.plist";
    const QByteArray utf8 = folderBytes + QStringLiteral("/Grüße.plist").toUtf8();
    // Qt cannot name it either, so the test removes it by its bytes.
    const auto removeLatin1 = qScopeGuard([&] { ::unlink(latin1.constData()); });
    for (const QByteArray& path : {latin1, lookalike, utf8}) {
        // The files are made with ::open on raw bytes, because QFile cannot name the Latin-1 one.
        const int descriptor = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(descriptor, 0);
        ::close(descriptor);
    }

    ConsoleCapture console;
    const PathGlob::Expansion expansion = PathGlob::Expand(Base(), QStringLiteral("bytes/*.PLIST"));

    QList<QByteArray> found;
    for (const QString& path : expansion.paths) {
        const QByteArray bytes = QFile::encodeName(path);
        struct stat info {};
        // Each returned path, encoded back to bytes, must exist through lstat, so no name came
        // back altered.
        EXPECT_EQ(::lstat(bytes.constData(), &info), 0) << path.toStdString();
        found << bytes;
    }
    // Both lists are sorted, so only which names were found is compared, not their order.
    std::sort(found.begin(), found.end());
    QList<QByteArray> expected{lookalike, utf8};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(expansion.undecodableNames, QStringList{folder + QStringLiteral("/caf\\xE9.plist")});
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("Passed over a name that is not valid UTF-8, matching "
                                         "the pattern \"bytes/*.PLIST\": %1/caf\\xE9.plist")
                              .arg(folder)});
}

// A pipe matched as the last component is returned like any entry. A pipe standing where a folder
// is needed is never descended into, whether '?' matches it or it is named literally.
TEST_F(PathGlobTest, APipeIsMatchedButNeverOpened) {
    Watchdog watchdog(60);
    const QString pipe = home.PathOf(QStringLiteral("Library/LaunchAgents/com.pipe.plist"));
    const QString pipeFolder = home.PathOf(QStringLiteral("pipes"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipeFolder).constData(), 0600), 0);
    watchdog.AddPipe(pipe);
    watchdog.AddPipe(pipeFolder);

    EXPECT_EQ(PathGlob::Expand(Base(), QStringLiteral("Library/LaunchAgents/com.p*")).paths,
              QStringList{pipe});
    EXPECT_TRUE(PathGlob::Expand(Base(), QStringLiteral("pipe?/*")).paths.isEmpty());
    EXPECT_TRUE(PathGlob::Expand(Base(), QStringLiteral("pipes/x")).paths.isEmpty());
    EXPECT_FALSE(watchdog.Fired());
}

// With a shared FolderCache, a folder is listed once, and later expansions reuse that listing even
// after a file is added. An expansion without the cache lists the folder again and sees the new
// file first, by name order.
TEST_F(PathGlobTest, ACacheListsEachFolderOnceForEveryPatternOfTheScan) {
    PathGlob::FolderCache cache;
    EXPECT_EQ(Relative(PathGlob::Expand(Base(), QStringLiteral("Library/LaunchAgents/org.*"),
                                        PathGlob::kDefaultLimit, &cache)),
              QStringList{"Library/LaunchAgents/org.other.plist"});
    home.WriteFile(QStringLiteral("Library/LaunchAgents/org.later.plist"));

    // The folder was read once for this scan: a later pattern sees that same listing.
    EXPECT_EQ(Relative(PathGlob::Expand(Base(), QStringLiteral("Library/LaunchAgents/org.*"),
                                        PathGlob::kDefaultLimit, &cache)),
              QStringList{"Library/LaunchAgents/org.other.plist"});
    EXPECT_EQ(Relative(PathGlob::Expand(Base(), QStringLiteral("Library/LaunchAgents/org.*"))),
              (QStringList{"Library/LaunchAgents/org.later.plist",
                           "Library/LaunchAgents/org.other.plist"}));
}

// A leading ".." that leaves the base names nothing, even when it comes back into the base by its
// own name, and one console line says the pattern climbs out.
TEST_F(PathGlobTest, APatternThatClimbsOutNamesNothing) {
    ConsoleCapture console;
    const QString name = QFileInfo(Base()).fileName();
    EXPECT_TRUE(
        PathGlob::Expand(Base(), QStringLiteral("../") + name + QStringLiteral("/Library/*"))
            .paths.isEmpty());
    ASSERT_EQ(console.Lines().size(), 1);
    EXPECT_TRUE(console.Lines().first().contains(QStringLiteral("climbs out")));
}

} // namespace
