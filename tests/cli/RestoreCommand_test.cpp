// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli restore: what a removal run took is put back from the run's journal, exactly as
// it was, over real files in a temporary home; a journal that lies moves nothing.
#include "support/ProgramRun.h"
#include "support/RemovalFixture.h"
#include "support/ScannerHarness.h"

#include "platform/ShellQuote.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A fixed past time with nine fractional digits. AgeEverything gives it to every planted entry,
// and Snapshot records seconds and nanoseconds, so a restore that sets a new time or keeps only
// whole seconds shows as a difference.
const QString kOldTime = QStringLiteral("2020-01-02 03:04:05.123456789");

// Every entry below `root` but those under `skipped`: its type, mode, contents or target, and its
// modification time. A folder's time is left out where something left it and came back (its
// entries changed), which `folderTimes` false says for every folder.
QStringList Snapshot(const QString& root, const QStringList& skipped, bool folderTimes = true) {
    // One text line per entry, so two snapshots compare as plain string lists and a failing
    // EXPECT_EQ prints the entries that differ.
    QStringList lines;
    // Hidden takes in dot files and System takes in entries such as broken links, sockets and
    // fifos; NoDotAndDotDot drops "." and "..". Without FollowSymlinks, a link to a folder is
    // listed but not walked into.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Drops the root and its slash, e.g. root "/t/h" and path "/t/h/Library/a" give
        // "Library/a"; this expects `root` without a trailing slash.
        const QString relative = path.mid(root.size() + 1);
        // A skipped name matches itself and everything under it; the added slash keeps "tools"
        // from also skipping a sibling such as "toolsbox".
        if (std::any_of(skipped.begin(), skipped.end(), [&](const QString& skip) {
                return relative == skip || relative.startsWith(skip + u'/');
            })) {
            continue;
        }
        // lstat rather than stat, so a link is described by its own mode and time and not by its
        // target's.
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            // An entry that cannot be read still gives a line, so it makes the comparison fail
            // instead of being silently dropped.
            lines << relative + QStringLiteral(" (unreadable)");
            continue;
        }
        // The whole st_mode in octal, type bits included. For example, the 0640 file of the first
        // test gives "mode 100640" and a 0755 folder gives "mode 40755".
        QString line = QStringLiteral("%1 mode %2").arg(relative).arg(info.st_mode, 0, 8);
        // Contents are compared through their SHA-1 hash, so a changed byte shows without keeping
        // the file in the list.
        if (S_ISREG(info.st_mode)) {
            line += QStringLiteral(" sha1 ") +
                    QString::fromLatin1(QCryptographicHash::hash(ReadWholeFile(path),
                                                                 QCryptographicHash::Sha1)
                                            .toHex());
        } else if (S_ISLNK(info.st_mode)) {
            // QFileInfo gives the target as an absolute path, so the relative link "kept.txt"
            // shows with the folder it resolves in.
            line += QStringLiteral(" -> ") + QFileInfo(path).symLinkTarget();
        }
        // With folderTimes false, every folder line lacks a time, while files and links keep
        // theirs.
        if (!S_ISDIR(info.st_mode) || folderTimes) {
            line += QStringLiteral(" time %1.%2").arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec);
        }
        lines << line;
    }
    // QDirIterator gives no fixed order, so the lines are sorted before two snapshots are
    // compared.
    lines.sort();
    return lines;
}

// The folder that holds `path`, relative to `root`.
QString ParentBelow(const QString& root, const QString& path) {
    // For example, root "/t/h" and path "/t/h/Library/LaunchAgents/ad.plist" give
    // "Library/LaunchAgents", the same prefix that the folder's Snapshot line starts with.
    return QFileInfo(path).path().mid(root.size() + 1);
}
// Executes `plan` in a child process, which a hook of the run ends with its own exit status at
// the moment under test (nothing unwinds, as for a kill); the status the child ended with, -1 when
// it did not exit.
int ExitOfRunInChild(RemovalRun& run, const RemovalPlan& plan) {
    // Forking lets a hook end only the child with _exit, which is like a kill at that step; the
    // test process lives on to look at the files and the journal that the child left.
    const pid_t child = ::fork();
    if (child == 0) {
        // If Execute returns, the child leaves through _exit(0), which runs none of the copied
        // test process's exit handlers. So the status is 0 or whatever a hook chose.
        run.Execute(plan);
        ::_exit(0);
    }
    int status = 0;
    // A failed fork, a failed wait and a child ended by a signal all give -1. That value lies
    // outside WEXITSTATUS's range of 0 to 255, so a caller expecting 9 fails.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
} // namespace

// A temporary home with its signatures, removed from and restored to through the command line.
class RestoreHome {
public:
    // `tools` is built from harness.home, which works only because `harness` is declared before
    // `tools` and members are built in declaration order.
    RestoreHome() : tools(harness.home.Path() + QStringLiteral("/tools")) {
        // Whatever the run tries to restart, quit or unload is recorded, never done; no browser
        // runs.
        for (const char* tool : {"systemctl", "launchctl", "pkill", "osascript", "ps"}) {
            // Each fake tool appends its name and arguments to a file "calls" beside its script. A
            // removal that disables a unit, for example, adds the line "systemctl --user disable
            // --now -- ad.service", which the tests read back.
            tools.AddTool(QString::fromLatin1(tool),
                          QStringLiteral("echo \"%1 $*\" >> \"$(dirname \"$0\")/calls\"")
                              .arg(QString::fromLatin1(tool)));
        }
    }
    QString Home() const { return harness.home.folders.home.NativePath(); }
    // Ends with a slash, so tests append a name directly, as in Folder() + "a.plist".
    QString Folder() const { return Home() + QStringLiteral("/.Trash/Purgewell Removals/"); }
    // What the run and the test make beside the home's own files.
    QStringList Skipped() const {
        // Paths relative to Home(), in the form Snapshot matches. The app folder is cut the same
        // way, so it must lie under Home() for the entry to mean anything.
        return {QStringLiteral(".Trash"), QStringLiteral("tools"), QStringLiteral("keys"),
                harness.AppFolder().mid(Home().size() + 1)};
    }
    ProgramRun Remove() {
        // --yes answers the removal's question; without it, nothing would be moved and the restore
        // tests would have nothing to restore.
        return RunCli({"scan", "--home", Home(), "--public-key", harness.Keys().PublicKey(),
                       "--offline", "--remove", "--yes"});
    }
    ProgramRun Restore(const QStringList& extra) {
        // The command and home come first, then the test's own arguments, e.g. {"LATEST", "--yes"}
        // or {"--forget", name}.
        return RunCli(QStringList{"restore", "--home", Home()} + extra);
    }
    void Signatures(const QString& items) {
        // Wraps the items in a version 3 document with a single family "AdCo"; both the 3 and the
        // family name come back in the list output of ListShowsEachRunAndItsItemsAsTextAndJson.
        harness.WriteSignatures(
            (QStringLiteral("<signatures version=\"3\">\n  <adware name=\"AdCo\">\n") + items +
             QStringLiteral("\n  </adware>\n</signatures>"))
                .toUtf8());
    }
    // Every planted item gets a time of its own, so that a restore that loses it shows.
    void AgeEverything() {
        // touch -h sets the time of links themselves rather than their targets, and "+" hands
        // find's results to touch in batches. Both paths are shell-quoted because homes here hold
        // names with spaces.
        RunOrFail(QStringLiteral("find %1 -exec touch -h -d %2 {} +")
                      .arg(ShellQuote(Home()), ShellQuote(kOldTime)));
    }
    QString JournalPath() const {
        // Matches only journal files by name in the removals folder; the moved items beside them
        // are not counted.
        const QStringList names =
            QDir(Folder()).entryList({QStringLiteral("Purgewell Removal *.json")}, QDir::Files);
        // Empty unless exactly one journal exists, so a test that expects one run can check for
        // emptiness before using it.
        return names.size() == 1 ? Folder() + names.first() : QString();
    }

    ScannerHarness harness;
    FakeToolsOnPath tools;
};

// Each case plants one kind of item, removes it and restores it in a fresh home. The whole home
// must then match its snapshot from before the removal, times included, except for one folder's
// time.
TEST(RestoreCommand, EachKindOfItemComesBackExactlyAsItWas) {
    // Used both as the extension's folder name and as the extId in its signature, so the scan
    // finds that folder by the id.
    const QString id = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
    const QString chrome = QStringLiteral(".config/google-chrome/Default/");
    struct Case {
        const char* label;
        // The returned path is the one the restore must report on its "Restored:" line.
        std::function<QString(TestHome&)> plant; // gives the item's path
        QString signature;
    };
    const Case cases[] = {
        {"a file",
         [](TestHome& home) {
             const QString path = home.WriteFile(QStringLiteral("Library/LaunchAgents/ad.plist"), "ad");
             // Owner read and write plus group read, i.e. 0640. This differs from what a newly
             // created file usually gets, so a restore that recreates the file instead of keeping
             // its mode fails.
             QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
             return path;
         },
         QStringLiteral(R"(<item type="path" relativeTo="home">Library/LaunchAgents/ad.plist</item>)")},
        {"a folder",
         [](TestHome& home) {
             home.WriteFile(QStringLiteral("Library/Application Support/Ad Co/bin/helper"), "h");
             // A hidden file inside the folder, so a restore that loses dot files shows in the
             // snapshot.
             home.WriteFile(QStringLiteral("Library/Application Support/Ad Co/.state"), "s");
             return home.PathOf(QStringLiteral("Library/Application Support/Ad Co"));
         },
         QStringLiteral(R"(<item type="path" relativeTo="home">Library/Application Support/Ad Co</item>)")},
        {"a symbolic link",
         [](TestHome& home) {
             home.WriteFile(QStringLiteral("Library/Application Support/kept.txt"), "kept");
             const QString link = home.PathOf(QStringLiteral("Library/Application Support/adlink"));
             // A relative target, which resolves only beside kept.txt; the link must come back
             // into the same folder to point at the same file.
             QFile::link(QStringLiteral("kept.txt"), link);
             return link;
         },
         QStringLiteral(R"(<item type="path" relativeTo="home">Library/Application Support/adlink</item>)")},
        {"an extension copy",
         [&](TestHome& home) {
             // A Preferences file beside the Extensions folder, so the folder sits inside what
             // looks like a browser profile.
             home.WriteFile(chrome + QStringLiteral("Preferences"), "{}");
             home.WriteFile(chrome + QStringLiteral("Extensions/") + id +
                                QStringLiteral("/1.0_0/manifest.json"),
                            R"({"manifest_version": 2, "version": "1.0", "name": "Ad Search"})");
             return home.PathOf(chrome + QStringLiteral("Extensions/") + id);
         },
         QStringLiteral(R"(<item type="extId">%1</item>)").arg(id)},
        {"a browser setting",
         [&](TestHome& home) {
             // Here the item is the Preferences file itself, and the signature matches its
             // homepage against the pattern hijack\.example.
             return home.WriteFile(
                 chrome + QStringLiteral("Preferences"),
                 R"({"homepage": "https://hijack.example/start", "homepage_is_newtabpage": false, "other": 1})");
         },
         QStringLiteral(R"(<item type="browserUrl">hijack\.example</item>)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new home per case, so each case has exactly one run and LATEST names it.
        RestoreHome fresh;
        const QString item = c.plant(fresh.harness.home);
        fresh.Signatures(c.signature);
        // Aged after everything is planted and before the snapshot, so every entry's recorded time
        // is kOldTime.
        fresh.AgeEverything();
        const QStringList before = Snapshot(fresh.Home(), fresh.Skipped());
        // The one folder whose time removal and restore are allowed to change, since an entry left
        // it and came back.
        const QString changedFolder = ParentBelow(fresh.Home(), item);

        const ProgramRun removed = fresh.Remove();
        ASSERT_EQ(removed.exitCode, 0) << removed.out.toStdString() << removed.err.toStdString();
        // The removal must have changed the home; otherwise the equality after the restore proves
        // nothing.
        ASSERT_NE(Snapshot(fresh.Home(), fresh.Skipped()), before);

        const ProgramRun restored = fresh.Restore({"LATEST", "--yes"});
        EXPECT_EQ(restored.exitCode, 0) << restored.out.toStdString() << restored.err.toStdString();
        // Exactly one line: the item's own path, and no other item.
        EXPECT_EQ(restored.out, QStringLiteral("Restored: ") + item + u'\n');
        // Only the time of the folder the item left and came back to changed.
        QStringList expected = before;
        QStringList got = Snapshot(fresh.Home(), fresh.Skipped());
        // Cuts " time ..." off one folder's line, e.g. "Library/LaunchAgents mode 40755 time 1.2"
        // becomes "Library/LaunchAgents mode 40755". Matching on the name plus " mode" leaves the
        // lines of that folder's children alone.
        const auto dropFolderTime = [&](QStringList& lines) {
            for (QString& line : lines) {
                if (line.startsWith(changedFolder + QStringLiteral(" mode"))) {
                    line = line.left(line.indexOf(QStringLiteral(" time ")));
                }
            }
        };
        // Both lists are cut the same way, so only that folder's time is ignored and its mode
        // still has to match.
        dropFolderTime(expected);
        dropFolderTime(got);
        EXPECT_EQ(got, expected);
    }
}

// Two items are removed, and then a new file takes the first one's place before the restore.
TEST(RestoreCommand, AnItemWhosePlaceIsTakenStaysInTheRemovalsFolderAndTheOccupantStays) {
    RestoreHome home;
    const QString first = home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"), "a");
    const QString second = home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/b.plist"), "b");
    home.Signatures(QStringLiteral(
        R"(<item type="path" relativeTo="home">Library/LaunchAgents/a.plist</item>
    <item type="path" relativeTo="home">Library/LaunchAgents/b.plist</item>)"));
    ASSERT_EQ(home.Remove().exitCode, 0);
    // The occupant has the same name but different contents, so the checks below can tell it from
    // the moved file.
    home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"), "occupant");

    const ProgramRun run = home.Restore({"LATEST", "--yes"});

    // 1 marks a run where some items were restored and some were not; the one blocked item does
    // not stop the second.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // Lines follow the journal's order, a before b, and the blocked item gives its reason.
    EXPECT_EQ(run.out, QStringLiteral("Not restored: %1: its place is taken\nRestored: %2\n")
                           .arg(first, second));
    EXPECT_EQ(ReadWholeFile(first), QByteArray("occupant"));
    // The moved file stays in the removals folder under its own name, untouched.
    EXPECT_EQ(ReadWholeFile(home.Folder() + QStringLiteral("a.plist")), QByteArray("a"));
    EXPECT_EQ(ReadWholeFile(second), QByteArray("b"));
}

// Another file under a moved item's name in the removals folder (the item itself deleted) is not
// that item: it is listed as not there, and a restore leaves it where it is.
TEST(RestoreCommand, AnotherFileUnderAMovedItemsNameIsNeverPutBack) {
    RestoreHome home;
    const QString agent =
        home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"), "a");
    home.Signatures(QStringLiteral(
        R"(<item type="path" relativeTo="home">Library/LaunchAgents/a.plist</item>)"));
    ASSERT_EQ(home.Remove().exitCode, 0);
    // The moved file is deleted and a different file is made under its name, so only the name
    // still matches the journal.
    const QString moved = home.Folder() + QStringLiteral("a.plist");
    ASSERT_TRUE(QFile::remove(moved));
    {
        QFile planted(moved);
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("planted");
    }

    const ProgramRun list = home.Restore({"--list"});
    // The list must not report the item as present just because its name is there.
    EXPECT_FALSE(list.out.contains(QStringLiteral("(still there)"))) << list.out.toStdString();
    const ProgramRun run = home.Restore({"LATEST", "--yes"});

    // 1 with the item not back: the planted file is not taken for the item and stays where it is.
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(agent));
    EXPECT_EQ(ReadWholeFile(moved), QByteArray("planted"));
}

// A settings file the browser wrote again since the reset keeps what it holds now.
TEST(RestoreCommand, ASettingsFileChangedSinceTheResetIsNotPutBack) {
    RestoreHome home;
    const QString prefs = home.harness.home.WriteFile(
        QStringLiteral(".config/google-chrome/Default/Preferences"),
        R"({"homepage": "https://hijack.example/start", "other": 1})");
    home.Signatures(QStringLiteral(R"(<item type="browserUrl">hijack\.example</item>)"));
    ASSERT_EQ(home.Remove().exitCode, 0);
    // The browser's own new contents after the reset; the restore must not overwrite them with the
    // copy made before the reset.
    const QByteArray written = R"({"homepage": "https://mine.example/", "other": 2})";
    home.harness.home.WriteFile(QStringLiteral(".config/google-chrome/Default/Preferences"), written);

    const ProgramRun run = home.Restore({"LATEST", "--yes"});

    // 1, with the line giving the reason, and the file keeps what was written since the reset.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out,
              QStringLiteral("Not restored: %1: the file changed since the setting was reset\n")
                  .arg(prefs));
    EXPECT_EQ(ReadWholeFile(prefs), written);
}

// A browser that runs would write its old settings back over the restored file: it is asked to
// quit first, as for the removal, and nothing goes back while it may not be.
TEST(RestoreCommand, ARunningBrowserIsAskedToQuitBeforeItsSettingGoesBack) {
    RestoreHome home;
    const QByteArray hijacked = R"({"homepage": "https://hijack.example/start", "other": 1})";
    const QString prefs = home.harness.home.WriteFile(
        QStringLiteral(".config/google-chrome/Default/Preferences"), hijacked);
    home.Signatures(QStringLiteral(R"(<item type="browserUrl">hijack\.example</item>)"));
    ASSERT_EQ(home.Remove().exitCode, 0);
    // The file as the reset left it, which must differ from the hijacked contents for the checks
    // below to mean anything.
    const QByteArray reset = ReadWholeFile(prefs);
    ASSERT_NE(reset, hijacked);
    // The fake ps prints a header and one process line, so the browser counts as running; the fake
    // pkill logs to "quit" instead of "calls", so its use is seen on its own.
    home.tools.AddTool(QStringLiteral("ps"), QStringLiteral("echo COMMAND; echo chrome"));
    home.tools.AddTool(QStringLiteral("pkill"),
                       QStringLiteral("echo \"pkill $*\" >> \"$(dirname \"$0\")/quit\""));
    const QString quit = home.harness.home.Path() + QStringLiteral("/tools/quit");

    // Without --yes and with no terminal, the question is declined: the file stays as reset and no
    // quit was asked for, so the quit follows the answer.
    const ProgramRun declined = home.Restore({"LATEST"});
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_EQ(declined.out, QStringLiteral("Nothing was put back.\n"));
    EXPECT_EQ(ReadWholeFile(prefs), reset);
    EXPECT_FALSE(QFileInfo::exists(quit));

    const ProgramRun run = home.Restore({"LATEST", "--yes"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Google Chrome need to be closed before proceeding")))
        << run.err.toStdString();
    EXPECT_TRUE(ReadWholeFile(quit).contains("chrome")) << ReadWholeFile(quit).toStdString();
    // The restore gives back exactly what the removal took, the hijacked homepage included, once
    // the browser has been asked to quit.
    EXPECT_EQ(ReadWholeFile(prefs), hijacked);
}

// The launch agent the run unloaded is loaded again once its file is back.
// What the removal stopped starts again once its file is back: the launch agent loaded, the
// user unit of the running user's own home enabled.
TEST(RestoreCommand, WhatTheRemovalStoppedStartsAgain) {
    // `stopped` is the call the removal must have made; `started` is the call the restore must
    // make, with HOME standing for the home path.
    struct Case {
        const char* label;
        QString relative;
        QString signature;
        QByteArray stopped;
        QByteArray started;
        QString note;
    };
    const Case cases[] = {
        {"a launch agent", QStringLiteral("Library/LaunchAgents/com.ad.agent.plist"),
         QStringLiteral(R"(<item type="path" relativeTo="home" unload="true">Library/LaunchAgents/com.ad.agent.plist</item>)"),
         "launchctl unload -w", "launchctl load -w HOME/Library/LaunchAgents/com.ad.agent.plist",
         QStringLiteral("the launch agent com.ad.agent is loaded again")},
        {"a user unit", QStringLiteral(".config/systemd/user/ad.service"),
         QStringLiteral(R"(<item type="path" relativeTo="home">.config/systemd/user/ad.service</item>)"),
         "systemctl --user disable --now -- ad.service",
         "systemctl --user enable --now -- ad.service",
         QStringLiteral("the user unit ad.service is enabled again")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RestoreHome home;
        // The home is the running user's own, whose units systemctl --user reaches.
        const ScopedEnvironment ownHome("HOME", QFile::encodeName(home.Home()));
        const QString item = home.harness.home.WriteFile(c.relative, "a");
        home.Signatures(c.signature);
        ASSERT_EQ(home.Remove().exitCode, 0);
        const QString calls = home.harness.home.Path() + QStringLiteral("/tools/calls");
        // Checks that the removal really stopped the item before the restore is tested to start it
        // again.
        ASSERT_TRUE(ReadWholeFile(calls).contains(c.stopped)) << ReadWholeFile(calls).toStdString();

        const ProgramRun run = home.Restore({"LATEST", "--yes"});

        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The note comes on its own line, indented two spaces below its item.
        EXPECT_EQ(run.out, QStringLiteral("Restored: %1\n  note: %2\n").arg(item, c.note));
        // The placeholder becomes the encoded home path, e.g. "launchctl load -w
        // /t/h/Library/LaunchAgents/com.ad.agent.plist"; the copy is needed because c.started is
        // const.
        EXPECT_TRUE(ReadWholeFile(calls).contains(QByteArray(c.started).replace("HOME", QFile::encodeName(home.Home()))))
            << ReadWholeFile(calls).toStdString();
        EXPECT_EQ(ReadWholeFile(item), QByteArray("a"));
    }
}

// Without --yes and with no terminal to ask on, nothing is put back.
TEST(RestoreCommand, WithoutYesNothingIsPutBack) {
    RestoreHome home;
    const QString item = home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"), "a");
    home.Signatures(QStringLiteral(R"(<item type="path" relativeTo="home">Library/LaunchAgents/a.plist</item>)"));
    // The removal itself ran with --yes; only the restore runs without it.
    ASSERT_EQ(home.Remove().exitCode, 0);

    const ProgramRun run = home.Restore({"LATEST"});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QStringLiteral("Nothing was put back.\n"));
    // The item stays away: a declined restore moves nothing.
    EXPECT_FALSE(QFileInfo::exists(item));
}

// The run is killed (the process ends at once, nothing unwinds) as it is about to move its third
// item: its journal still tells where the first two went, and they come back.
TEST(RestoreCommand, ARunKilledMidWayLeavesAJournalThatPutsBackWhatMoved) {
    RestoreHome home;
    TestHome& files = home.harness.home;
    const QStringList items{files.WriteFile(QStringLiteral("Library/one"), "1"),
                            files.WriteFile(QStringLiteral("Library/two/inside"), "2"),
                            files.WriteFile(QStringLiteral("Library/three"), "3")};
    // The second planned step moves the folder "Library/two" rather than the file inside it, so a
    // whole folder is one of the moved items.
    const QStringList planned{items[0], QFileInfo(items[1]).path(), items[2]};
    home.AgeEverything();
    // Folder times are left out, since the moves change the times of the folders items left and
    // came back to.
    const QStringList before = Snapshot(home.Home(), home.Skipped(), false);

    FakeUserInterface ui;
    RecordingScripts scripts;
    // A run built in-process with a fake interface and recorded scripts, so hooks can be set on it
    // and its plan given directly.
    RemovalRun run(files.folders, &ui, &scripts, [](const QString&) {}, [] {});
    int moves = 0;
    RemovalsFolder::Hooks hooks;
    // Counts move requests; the third one ends the process with 9 before that item moves, and
    // _exit skips every destructor, as a kill would.
    hooks.userMayMove = [&moves](const QString&) {
        if (++moves == 3) {
            ::_exit(9);
        }
        return true;
    };
    run.SetRemovalsFolderHooks(hooks);
    RemovalPlan plan;
    // One finding, "items", with a Move step per path. Each carries the identity taken before the
    // run, against which the move is made.
    plan.findings.push_back({QStringLiteral("items"), {}});
    for (const QString& path : planned) {
        plan.findings.back().steps.push_back(RemovalStep::Move(path, FileIdentity::Of(path)));
    }
    // 9 shows that the hook ended the child; 0 would mean all three moved, and -1 that it died
    // another way.
    ASSERT_EQ(ExitOfRunInChild(run, plan), 9);
    ASSERT_FALSE(QFileInfo::exists(items[0]));
    ASSERT_FALSE(QFileInfo::exists(items[1]));
    ASSERT_TRUE(QFileInfo::exists(items[2]));

    // A kill just after the second rename, before the journal took it in, leaves it "moving"
    // with no place known: it is found in the removals folder by what it is.
    QFile journal(home.JournalPath());
    // Opened for reading and writing, so the journal can be read, changed and written back in
    // place.
    ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
    QJsonObject root = QJsonDocument::fromJson(journal.readAll()).object();
    QJsonArray entries = root.value(QStringLiteral("items")).toArray();
    ASSERT_EQ(entries.size(), 3);
    // The third item is journaled as "moving" before the hook stopped it, so the run records its
    // intent before it moves.
    EXPECT_EQ(entries.at(2).toObject().value(QStringLiteral("state")), QStringLiteral("moving"));
    QJsonObject second = entries.at(1).toObject();
    // The second item is set back to "moving" with an empty place, as if the kill had come between
    // its rename and the journal's update.
    second.insert(QStringLiteral("state"), QStringLiteral("moving"));
    second.insert(QStringLiteral("now"), QString());
    entries.replace(1, second);
    root.insert(QStringLiteral("items"), entries);
    // The old contents are cut away before the changed document is written.
    journal.resize(0);
    journal.write(QJsonDocument(root).toJson());
    journal.close();

    const ProgramRun restored = home.Restore({"LATEST", "--yes"});

    EXPECT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    // The first two come back, the second found by what it is; the third never moved, so it is
    // already in place.
    EXPECT_EQ(restored.out, QStringLiteral("Restored: %1\nRestored: %2\nAlready in place: %3\n")
                                .arg(planned[0], planned[1], planned[2]));
    // The whole home matches its earlier snapshot, not just the three items.
    EXPECT_EQ(Snapshot(home.Home(), home.Skipped(), false), before);
}

// A run killed on either side of a setting's reset (its copy made and journaled, then the file
// changed) leaves a journal that gives the file back as it was.
TEST(RestoreCommand, ARunKilledAroundAResetPutsTheSettingBack) {
    struct Case {
        const char* label;
        // True ends the run after the copy is journaled but before the file is written; false ends
        // it just after the write.
        bool killBeforeTheChange;
        QString restored; // the line, with %1 for the file
    };
    const Case cases[] = {
        {"killed once the copy is made", true, QStringLiteral("Already in place: %1\n")},
        {"killed once the file changed", false, QStringLiteral("Restored: %1\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RestoreHome home;
        const QByteArray original =
            R"({"homepage": "https://hijack.example/start", "other": 1})";
        const QString preferences = home.harness.home.WriteFile(
            QStringLiteral(".config/google-chrome/Default/Preferences"), original);
        FakeUserInterface ui;
        RecordingScripts scripts;
        // Copied out so the lambdas capture a plain bool by value; they run in the forked child.
        const bool beforeChange = c.killBeforeTheChange;
        // The log hears "Reset: ..." just after the file changed.
        RemovalRun run(home.harness.home.folders, &ui, &scripts,
                       [beforeChange](const QString& line) {
                           // In the second case, the first "Reset: " line, heard once the file has
                           // changed, ends the child with 9.
                           if (!beforeChange && line.startsWith(QStringLiteral("Reset: "))) {
                               ::_exit(9);
                           }
                       },
                       [] {});
        RemovalsFolder::Hooks hooks;
        // In the first case, this hook ends the child with 9 before the reset writes the file.
        hooks.beforeReset = [beforeChange](const QString&) {
            if (beforeChange) {
                ::_exit(9);
            }
        };
        run.SetRemovalsFolderHooks(hooks);
        RemovalPlan plan;
        SettingSource source;
        source.file = preferences;
        // The key path to the homepage value in the JSON file, which the step resets.
        source.keyPath = QStringList{QStringLiteral("homepage")};
        plan.findings.push_back(
            {QStringLiteral("homepage"),
             {RemovalStep::Setting(RemovalStep::Kind::ResetSetting, QString(), source,
                                   QStringLiteral("https://hijack.example/start"),
                                   QStringLiteral("home page"))}});
        ASSERT_EQ(ExitOfRunInChild(run, plan), 9);
        // The file is unchanged exactly when the kill came before the change: true and true for
        // the first case, false and false for the second.
        ASSERT_EQ(ReadWholeFile(preferences) == original, c.killBeforeTheChange);

        const ProgramRun restored = home.Restore({"LATEST", "--yes"});

        EXPECT_EQ(restored.exitCode, 0) << restored.out.toStdString() << restored.err.toStdString();
        // The first case's file was never changed, so it is already in place; the second's is
        // restored from the journaled copy.
        EXPECT_EQ(restored.out, c.restored.arg(preferences));
        EXPECT_EQ(ReadWholeFile(preferences), original);
    }
}

// A journal is the home's data: one that lies is refused whole, with the reason, and moves nothing.
TEST(RestoreCommand, AJournalThatLiesMovesNothing) {
    struct Case {
        const char* label;
        std::function<QByteArray(QJsonObject journal, const QString& home)> edit;
        QString error;
    };
    // Gives an edit that sets one key of the first item. The journal is taken by value, so each
    // edit works on its own copy.
    const auto itemEdit = [](const char* key, const QJsonValue& value) {
        return [key, value](QJsonObject journal, const QString&) {
            QJsonArray items = journal.value(QStringLiteral("items")).toArray();
            QJsonObject item = items.at(0).toObject();
            item.insert(QLatin1String(key), value);
            items.replace(0, item);
            journal.insert(QStringLiteral("items"), items);
            return QJsonDocument(journal).toJson();
        };
    };
    // A file in the temp folder, outside the test home; its absence is checked after every case,
    // so nothing was written there.
    const QString outside = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/elsewhere.plist");
    const Case cases[] = {
        {"a place outside the home",
         [&](QJsonObject journal, const QString& home) {
             return itemEdit("path", outside)(std::move(journal), home);
         },
         QStringLiteral("item 1 of the journal cannot be put back: its place %1 is outside the "
                        "home and the machine's folders; nothing was put back")
             .arg(outside)},
        {"a place that climbs out of the home",
         [&](QJsonObject journal, const QString& home) {
             // Below the home by text, but ".." leads out of it, so a check on the path text alone
             // would let it through.
             return itemEdit("path", home + QStringLiteral("/../elsewhere.plist"))(
                 std::move(journal), home);
         },
         QStringLiteral("is outside the home and the machine's folders")},
        {"an item taken from outside the removals folder",
         [&](QJsonObject journal, const QString& home) {
             // Points the item's current place at b.plist in the home, outside the removals
             // folder. Accepting it would move b, which stays checked below.
             return itemEdit("now", home + QStringLiteral("/Library/LaunchAgents/b.plist"))(
                 std::move(journal), home);
         },
         QStringLiteral("/Library/LaunchAgents/b.plist is outside the removals folder")},
        {"a number as text",
         [&](QJsonObject journal, const QString& home) {
             // 420 as a string (0644 in octal as a number); the type is checked, not just the
             // value.
             return itemEdit("mode", QStringLiteral("420"))(std::move(journal), home);
         },
         QStringLiteral("item 1: \"mode\" is not a number")},
        {"items that are not a list",
         [](QJsonObject journal, const QString&) {
             journal.insert(QStringLiteral("items"), QStringLiteral("none"));
             return QJsonDocument(journal).toJson();
         },
         QStringLiteral(": \"items\" is not a list")},
        {"malformed JSON",
         [](QJsonObject journal, const QString&) { return QJsonDocument(journal).toJson().left(40); },
         QStringLiteral(" is not a journal: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RestoreHome home;
        const QString item =
            home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"), "a");
        const QString other =
            home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/b.plist"), "b");
        home.Signatures(QStringLiteral(R"(<item type="path" relativeTo="home">Library/LaunchAgents/a.plist</item>)"));
        ASSERT_EQ(home.Remove().exitCode, 0);
        const QString journalPath = home.JournalPath();
        ASSERT_FALSE(journalPath.isEmpty());
        QFile journal(journalPath);
        ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
        // Each case edits the journal the removal really wrote, so only the edited field lies.
        const QByteArray edited = c.edit(QJsonDocument::fromJson(journal.readAll()).object(), home.Home());
        journal.resize(0);
        journal.write(edited);
        journal.close();

        const ProgramRun run = home.Restore({"LATEST", "--yes"});

        // 2 means the journal was refused whole, unlike 1, which is a partial restore.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        // Nothing on standard output: no item was tried before the refusal.
        EXPECT_EQ(run.out, QString());
        EXPECT_FALSE(QFileInfo::exists(item));
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_EQ(ReadWholeFile(other), QByteArray("b"));
        // The moved file is still in the removals folder, unchanged.
        EXPECT_EQ(ReadWholeFile(home.Folder() + QStringLiteral("a.plist")), QByteArray("a"));

        // Nor does it delete anything: the item and its journal stay for a look by hand.
        const ProgramRun forget = home.Restore({"--forget", "LATEST", "--yes"});
        EXPECT_EQ(forget.exitCode, 2);
        EXPECT_TRUE(forget.err.contains(QStringLiteral("nothing was deleted"))) << forget.err.toStdString();
        EXPECT_EQ(ReadWholeFile(other), QByteArray("b"));
        EXPECT_EQ(ReadWholeFile(home.Folder() + QStringLiteral("a.plist")), QByteArray("a"));
        EXPECT_TRUE(QFileInfo::exists(journalPath));
    }
}

// Forgetting a run deletes what it put in the removals folder and its journal, after the
// question, never following a link out and never touching another run's items.
TEST(RestoreCommand, ForgetDeletesOneRunsItemsAndJournalForGood) {
    RestoreHome home;
    TestHome& files = home.harness.home;
    const QString keptOutside = files.WriteFile(QStringLiteral("Documents/keep.txt"), "keep");
    files.WriteFile(QStringLiteral("Library/Application Support/Ad Co/data"), "d");
    // An absolute link inside the folder pointing at a file outside it; forgetting must delete the
    // link, not its target.
    QFile::link(keptOutside, files.PathOf(QStringLiteral("Library/Application Support/Ad Co/link")));
    files.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"), "a");
    home.Signatures(QStringLiteral(
        R"(<item type="path" relativeTo="home">Library/Application Support/Ad Co</item>
    <item type="path" relativeTo="home">Library/LaunchAgents/a.plist</item>)"));
    ASSERT_EQ(home.Remove().exitCode, 0);
    const QString forgotten = home.JournalPath();
    ASSERT_FALSE(forgotten.isEmpty());
    // A later run of its own, which stays.
    files.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"), "second");
    ASSERT_EQ(home.Remove().exitCode, 0);
    QStringList journals =
        QDir(home.Folder()).entryList({QStringLiteral("Purgewell Removal *.json")}, QDir::Files);
    // Leaves only the later run's journal.
    journals.removeOne(QFileInfo(forgotten).fileName());
    ASSERT_EQ(journals.size(), 1);
    const QString later = home.Folder() + journals.first();
    const QString name = QFileInfo(forgotten).fileName();

    // Without --yes and with no terminal, nothing is deleted, and the exit is 1.
    const ProgramRun asked = home.Restore({"--forget", name});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_EQ(asked.out, QStringLiteral("Nothing was deleted.\n"));
    EXPECT_TRUE(QFileInfo::exists(forgotten));

    const ProgramRun run = home.Restore({"--forget", name, "--yes"});

    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // Items in journal order, then the journal itself, named by its file name.
    EXPECT_EQ(run.out, QStringLiteral("Deleted: %1Ad Co\nDeleted: %1a.plist\nForgot %2.\n")
                           .arg(home.Folder(), name));
    EXPECT_FALSE(QFileInfo::exists(forgotten));
    EXPECT_FALSE(QFileInfo::exists(home.Folder() + QStringLiteral("Ad Co")));
    // The link's target is untouched, so the deletion did not follow the link.
    EXPECT_EQ(ReadWholeFile(keptOutside), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo::exists(later));
    // The later run's journal and item survive the forget.
    EXPECT_EQ(ReadWholeFile(home.Folder() + QStringLiteral("a 2.plist")), QByteArray("second"));
}

// Something else under an item's name is not the run's to delete: the item is told as gone and
// what lies there now stays.
TEST(RestoreCommand, ForgetLeavesWhatIsNoLongerTheRunsItem) {
    RestoreHome home;
    home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"), "a");
    home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/b.plist"), "b");
    home.Signatures(QStringLiteral(
        R"(<item type="path" relativeTo="home">Library/LaunchAgents/a.plist</item>
    <item type="path" relativeTo="home">Library/LaunchAgents/b.plist</item>)"));
    ASSERT_EQ(home.Remove().exitCode, 0);
    const QString journal = QFileInfo(home.JournalPath()).fileName();
    const QString moved = home.Folder() + QStringLiteral("a.plist");
    ASSERT_TRUE(QFile::remove(moved));
    // A folder now sits under the moved file's name, so only the name matches.
    ASSERT_TRUE(QDir().mkdir(moved)); // a folder where the file was

    const ProgramRun run = home.Restore({"--forget", "LATEST", "--yes"});

    // 0 even though one item is gone: the forget still deletes what is the run's and forgets the
    // journal.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Gone: %1a.plist: it is no longer in the removals folder\n"
                                      "Deleted: %1b.plist\nForgot %2.\n")
                           .arg(home.Folder(), journal));
    // The folder is neither deleted nor emptied.
    EXPECT_TRUE(QFileInfo(moved).isDir());
    EXPECT_FALSE(QFileInfo::exists(home.Folder() + QStringLiteral("b.plist")));
}

TEST(RestoreCommand, AJournalThatIsALinkIsNotRead) {
    RestoreHome home;
    home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"), "a");
    home.Signatures(QStringLiteral(R"(<item type="path" relativeTo="home">Library/LaunchAgents/a.plist</item>)"));
    ASSERT_EQ(home.Remove().exitCode, 0);
    const QString journal = home.JournalPath();
    const QString planted = home.harness.home.Path() + QStringLiteral("/planted.json");
    // The journal's contents move outside the removals folder, and a link to them takes its name.
    ASSERT_TRUE(QFile::rename(journal, planted));
    ASSERT_TRUE(QFile::link(planted, journal));

    const ProgramRun run = home.Restore({"LATEST", "--yes"});

    EXPECT_EQ(run.exitCode, 2);
    // A journal that is a link is not counted, so no run is found and the exit is 2.
    EXPECT_TRUE(run.err.contains(QStringLiteral("there is no removal to put back"))) << run.err.toStdString();
    // The moved item stays in the removals folder.
    EXPECT_TRUE(QFileInfo::exists(home.Folder() + QStringLiteral("a.plist")));
}

TEST(RestoreCommand, ListShowsEachRunAndItsItemsAsTextAndJson) {
    RestoreHome home;
    const QString item =
        home.harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"), "a");
    home.Signatures(QStringLiteral(R"(<item type="path" relativeTo="home">Library/LaunchAgents/a.plist</item>)"));
    const ProgramRun empty = home.Restore({"--list"});
    EXPECT_EQ(empty.exitCode, 0);
    // With no runs, --list still succeeds and says so.
    EXPECT_EQ(empty.out, QStringLiteral("No removals to put back.\n"));
    ASSERT_EQ(home.Remove().exitCode, 0);
    const QString run = QFileInfo(home.JournalPath()).fileName();
    ASSERT_TRUE(run.startsWith(QStringLiteral("Purgewell Removal 20"))) << run.toStdString();

    const ProgramRun text = home.Restore({"--list"});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    // The start time is taken from the output itself, between "(started " and the first comma, so
    // the expected text does not depend on the clock.
    const QString started = text.out.section(QStringLiteral("(started "), 1).section(u',', 0, 0);
    // A run line, then each item numbered from 1, with its place in the removals folder and
    // whether it is still there.
    EXPECT_EQ(text.out, QStringLiteral("%1  (started %2, signatures 3)\n"
                                       "  1. %3\n"
                                       "     now: %4a.plist (still there)\n")
                            .arg(run, started, item, home.Folder()));

    const ProgramRun json = home.Restore({"--list", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
    const QJsonArray runs = root.value(QStringLiteral("runs")).toArray();
    ASSERT_EQ(runs.size(), 1) << json.out.toStdString();
    EXPECT_EQ(runs.at(0).toObject().value(QStringLiteral("run")).toString(), run);
    EXPECT_EQ(runs.at(0).toObject().value(QStringLiteral("started")).toString(), started);
    EXPECT_EQ(runs.at(0).toObject().value(QStringLiteral("signaturesVersion")).toInt(), 3);
    // The items array is compared whole, so an added or changed field fails too.
    EXPECT_EQ(runs.at(0).toObject().value(QStringLiteral("items")).toArray(),
              (QJsonArray{QJsonObject{{"item", 1},
                                      {"family", "AdCo"},
                                      {"finding", item},
                                      {"step", "moveItem"},
                                      {"from", item},
                                      {"now", home.Folder() + QStringLiteral("a.plist")},
                                      {"present", true},
                                      {"note", ""}}}));

    // Once put back, the item is listed as gone from the removals folder.
    ASSERT_EQ(home.Restore({run, "1", "--yes"}).exitCode, 0);
    EXPECT_TRUE(home.Restore({"--list"}).out.contains(QStringLiteral("a.plist (gone)\n")));
    const ProgramRun again = home.Restore({run, "--yes"});
    // Running the same restore again finds the item gone and exits 1.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.out, QStringLiteral("Gone: %1: it is no longer in the removals folder\n").arg(item));
    // Item 7 does not exist in a one-item run, so the request is refused with 2.
    EXPECT_EQ(home.Restore({run, "7", "--yes"}).exitCode, 2);
}

TEST(RestoreCommand, TheDemoHomeRemovedAndRestoredIsAsItWas) {
    TestHome scratch;
    const QString home = scratch.Path() + QStringLiteral("/demo");
    // cp -a keeps modes, times and links, so the copy's snapshot starts out like the example
    // home's.
    RunOrFail(QStringLiteral("cp -a %1 %2")
                  .arg(ShellQuote(QStringLiteral(PURGEWELL_SOURCE_DIR "/examples/demo-home")),
                       ShellQuote(home)));
    // The removals folder and the app's own folder change by design and are left out of the
    // comparison.
    const QStringList skipped{QStringLiteral(".Trash"),
                              QStringLiteral("Library/Application Support/net.purgewell.Purgewell")};
    const QStringList before = Snapshot(home, skipped, false);

    const ProgramRun removed = RunCli({"scan", "--home", home, "--offline", "--remove", "--yes"});
    ASSERT_EQ(removed.exitCode, 0) << removed.out.toStdString() << removed.err.toStdString();
    ASSERT_NE(Snapshot(home, skipped, false), before);

    const ProgramRun restored = RunCli({"restore", "--home", home, "LATEST", "--yes"});
    EXPECT_EQ(restored.exitCode, 0) << restored.out.toStdString() << restored.err.toStdString();
    // Folder times are left out; every other entry must match, times included.
    EXPECT_EQ(Snapshot(home, skipped, false), before);
}
