// SPDX-License-Identifier: GPL-3.0-or-later
// What the findings do when the user removes them: the launchd.conf safeguard, unloading,
// quitting and the restart note of file findings; login items through their script; extensions
// handed over with their browsers noted.
#include "support/RemovalFixture.h"

#include "support/BrowserPlaces.h"
#include "support/RunningCopy.h"

#include "extensions/CChromeExtension.h"
#include "extensions/CFirefoxExtension.h"
#include "extensions/CSafariAppExtension.h"
#include "extensions/CSafariExtCollection.h"
#include "extensions/CSafariExtension.h"
#include "platform/Console.h"
#include "removal/CAdwareExtensionRemovalAction.h"
#include "removal/CAdwareFileRemovalAction.h"
#include "removal/CAdwareLoginRemovalAction.h"

#include <QDir>
#include <cstdio>

namespace {
// Tests what a removal run does with each kind of finding, judged by the result of the fixture's
// Removal().Run (outcomes, moved, stayed, refused, restartNeeded), together with recorded tool
// calls, UI messages and console lines. File findings get extra steps from their flags
// (CheckLaunchd, NeedsUnloading, QuitProcess, NeedsRestart), and the tests check the order those
// steps run in. Tools such as launchctl and systemctl are shell scripts registered with the
// fixture's tools; each appends its arguments to a .calls file beside itself, and ToolCalls reads
// that file back. Login items are matched among autostart entries through the real helper scripts.
// Extension findings are checked both through their planned Steps() and through a full run. The
// three constants are the parts of the message expected when a file loaded by launchd.conf has to
// stay.
const QString kLoadedByLaunchd = QStringLiteral(
    "The file is loaded by launchd.conf. Removal of this item would cause a crash, and could "
    "result in an inability to restart the computer.");
const QString kConfListed = QStringLiteral(
    "The launchd.conf file is on the list of files to be removed. After adware removal finishes, "
    "you should restart the computer and scan with Purgewell again to remove this file.");
const QString kConfNotListed = QStringLiteral(
    "The launchd.conf file is not on the list of files to be removed. You will need to remove or "
    "edit launchd.conf, restart your computer, then scan with Purgewell again to remove this "
    "file.");
} // namespace

// Fixture for file findings, with helpers that build a finding, place launchd.conf under the test
// root, and install a launchctl script whose getenv answer each case chooses.
class FileRemovalTest : public RemovalFixture {
protected:
    // Builds a finding from a path alone, leaving the last two string arguments empty. The systemd
    // test instead passes a relative path with "home" as the next argument.
    std::shared_ptr<CAdwareFileRemovalAction> FileFinding(const QString& path) {
        return std::make_shared<CAdwareFileRemovalAction>(Context(), QStringLiteral("AdCo"), path,
                                                          QString(), QString());
    }
    // The machine's launchd.conf, inside the test's stand-in for the root folder.
    QString LaunchdConf() const {
        return home.folders.system.Parent().NativePath() +
               QStringLiteral("/private/etc/launchd.conf");
    }
    // launchctl prints `libraries` for getenv (exit 0), or fails when `libraries` is null.
    void FakeLaunchctl(const QString& libraries) {
        // Each call appends its arguments as one line to launchctl.calls beside the script.
        // dirname "$0" finds that file wherever the tools folder lies, and ToolCalls reads it
        // back.
        QString script = QStringLiteral("echo \"$*\" >> \"$(dirname \"$0\")/launchctl.calls\"\n");
        // A null QString and an empty one differ here: QString() makes launchctl exit 1, while
        // QStringLiteral("") exits 0 and prints nothing, as in the "nothing inserted" case.
        if (libraries.isNull()) {
            script += QStringLiteral("exit 1");
        } else {
            // The answer is kept in a file and printed with cat, so the apostrophe in the library
            // path never has to be quoted for the shell.
            QFile printed(ToolsFile(QStringLiteral("getenv.out")));
            ASSERT_TRUE(printed.open(QIODevice::WriteOnly | QIODevice::Truncate));
            printed.write(libraries.toUtf8());
            // Only the getenv subcommand prints anything. Every other call, unload included, is
            // just logged and exits 0.
            script += QStringLiteral(
                "[ \"$1\" = getenv ] && cat \"$(dirname \"$0\")/getenv.out\"\nexit 0");
        }
        tools.AddTool(QStringLiteral("launchctl"), script);
    }
};

TEST_F(FileRemovalTest, LaunchdSafeguardKeepsAnInsertedLibraryAndSaysWhetherLaunchdConfGoesToo) {
    // The plan is whole before any step runs: the conf file is on the list wherever it stands.
    enum class Conf { Earlier, Later, Never };
    // checkLaunchd goes to CheckLaunchd, printed is launchctl's getenv output, conf says where the
    // launchd.conf finding sits in the chosen list, and keptInPlace is whether the library must
    // survive the run.
    struct Case {
        const char* label;
        bool checkLaunchd;
        QString printed; // null: launchctl fails
        Conf conf;
        bool keptInPlace;
    };
    // The space and the apostrophe in this path test that the path reaches launchctl and the
    // message text unharmed.
    const QString library = QStringLiteral("Library/Ad Co/lib'inject.dylib");
    const QString libraryPath = home.PathOf(library);
    // The "conf removed earlier" case prints the path upper-cased, after another library and a
    // colon, and ends it with a newline. It still counts as inserted, so the match has to split on
    // colons, ignore the newline and ignore case. A different library on its own does not trigger
    // the safeguard.
    const Case cases[] = {
        {"not asked to check", false, libraryPath, Conf::Never, false},
        {"launchctl fails", true, QString(), Conf::Never, false},
        {"nothing inserted", true, QStringLiteral(""), Conf::Never, false},
        {"another library inserted", true, QStringLiteral("/usr/lib/other.dylib"), Conf::Never,
         false},
        {"inserted, conf removed earlier", true,
         QStringLiteral("/usr/lib/a.dylib:") + libraryPath.toUpper() + u'\n', Conf::Earlier, true},
        {"inserted, conf removed later", true, libraryPath + u'\n', Conf::Later, true},
        {"inserted, conf not removed", true, libraryPath, Conf::Never, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a fresh Scanner() and cleared UI events, messages and quit
        // records, so the expectations see only this case's run.
        Scanner();
        ui.events.clear();
        ui.messages.clear();
        scripts.quitApps.clear();
        // Removing the log makes ToolCalls return only the launchctl calls of this case.
        QFile::remove(ToolsFile(QStringLiteral("launchctl.calls")));
        FakeLaunchctl(c.printed);
        // The library is a program that runs: quitting it ends that process.
        QFile::remove(libraryPath);
        RunningCopy running(libraryPath);
        ASSERT_TRUE(running.Started());
        // An empty launchd.conf is enough for confFinding->Exists(). Whether the library counts as
        // inserted comes only from launchctl's getenv answer, never from the file's content.
        QDir().mkpath(QFileInfo(LaunchdConf()).absolutePath());
        QFile conf(LaunchdConf());
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.close();

        auto confFinding = FileFinding(LaunchdConf());
        ASSERT_TRUE(confFinding->Exists());
        auto finding = FileFinding(libraryPath);
        ASSERT_TRUE(finding->Exists());
        // All four flags are set in every case, so any step the safeguard blocks would show up in
        // the outcomes or the tool log.
        finding->CheckLaunchd(c.checkLaunchd);
        finding->NeedsUnloading(true);
        finding->NeedsRestart(true);
        finding->QuitProcess(QStringLiteral("AdCo Helper"));

        // The conf finding is placed before, after or not at all beside the library finding.
        // Earlier and Later must give the same listed message.
        std::vector<std::shared_ptr<CAdwareRemovalAction>> chosen{finding};
        if (c.conf == Conf::Earlier) {
            chosen.insert(chosen.begin(), confFinding);
        } else if (c.conf == Conf::Later) {
            chosen.push_back(confFinding);
        }
        const RemovalResult result = Removal().Run(chosen);

        const QStringList launchctl = ToolCalls(QStringLiteral("launchctl"));
        // getenv is asked exactly when CheckLaunchd is true, even in the case where launchctl then
        // fails.
        EXPECT_EQ(launchctl.contains(QStringLiteral("getenv DYLD_INSERT_LIBRARIES")),
                  c.checkLaunchd);
        EXPECT_EQ(QFileInfo::exists(libraryPath), c.keptInPlace);
        // A kept file skips its Restart step, so restartNeeded is the opposite of keptInPlace in
        // every case.
        EXPECT_EQ(result.restartNeeded, !c.keptInPlace);
        if (c.keptInPlace) {
            // The message is "Unable to remove", the file's shell path, a blank line, the launchd
            // reason, a blank line, then the listed or not-listed note chosen by c.conf.
            const QString expected = QStringLiteral("Unable to remove ") +
                                     FileItem(libraryPath).ShellPath() + QStringLiteral("\n\n") +
                                     kLoadedByLaunchd + QStringLiteral("\n\n") +
                                     (c.conf == Conf::Never ? kConfNotListed : kConfListed);
            EXPECT_EQ(ui.messages, QStringList{expected});
            ASSERT_EQ(result.refused.size(), 1u);
            EXPECT_EQ(result.refused[0].problem, expected);
            // A kept file is neither unloaded nor its application quit, nor a restart noted: every
            // step after the safeguard is skipped, and the file is not named as staying.
            EXPECT_FALSE(launchctl.join(u'\n').contains(QStringLiteral("unload")));
            // The program is still running after a second, which shows the quit step was not
            // carried out.
            EXPECT_FALSE(running.EndsWithin(1000));
            for (const RemovalResult::Step& step : result.outcomes) {
                // Among the steps for this path, plus any Restart step, only GuardInsertedLibrary
                // is Refused; every other one of them must be Skipped.
                if (step.step.path == libraryPath || step.step.kind == RemovalStep::Kind::Restart) {
                    EXPECT_EQ(step.outcome.kind,
                              step.step.kind == RemovalStep::Kind::GuardInsertedLibrary
                                  ? StepOutcome::Kind::Refused
                                  : StepOutcome::Kind::Skipped);
                }
            }
            EXPECT_TRUE(result.stayed.empty());
        } else {
            EXPECT_TRUE(ui.messages.isEmpty());
            // The unload call passes the raw path after "unload -w", with no added quoting.
            EXPECT_TRUE(launchctl.contains(QStringLiteral("unload -w ") + libraryPath));
            EXPECT_TRUE(running.EndsWithin(10000));
        }
    }
}

// Checks that a file finding's steps run as unload, quit, restart, then move, and that a path
// containing shell syntax is never run through a shell.
TEST_F(FileRemovalTest, UnloadsThenQuitsThenNotesTheRestartThenHandsTheFileOver) {
    Scanner();
    const QString app = home.MakeFolder(QStringLiteral("Applications/Ad Co $(touch x).app"));
    RunningCopy running(app + QStringLiteral("/Contents/MacOS/adco"));
    ASSERT_TRUE(running.Started());
    // launchctl notes whether the application still ran when it was called.
    tools.AddTool(QStringLiteral("launchctl"),
                  QStringLiteral("calls=\"$(dirname \"$0\")/launchctl.calls\"\n"
                                 "printf '%s' \"$*\" >> \"$calls\"\n"
                                 "if kill -0 %1 2>/dev/null; then echo ' (running)'; "
                                 "else echo ' (gone)'; fi >> \"$calls\"")
                      .arg(running.Pid()));
    auto finding = FileFinding(app);
    finding->NeedsUnloading(true);
    finding->QuitProcess(QStringLiteral("AdCo"));
    finding->NeedsRestart(true);

    const RemovalResult result = Removal().Run({finding});

    // The script records "(running)" when kill -0 still finds the process id it was given, so this
    // single line shows that unload came before quit.
    EXPECT_EQ(ToolCalls(QStringLiteral("launchctl")),
              QStringList{QStringLiteral("unload -w ") + app + QStringLiteral(" (running)")});
    EXPECT_TRUE(running.EndsWithin(10000));
    EXPECT_TRUE(result.restartNeeded);
    using Kind = RemovalStep::Kind;
    std::vector<Kind> kinds;
    for (const RemovalResult::Step& step : result.outcomes) {
        kinds.push_back(step.step.kind);
    }
    // The outcomes list the steps in the order they ran, one of each kind.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::UnloadLaunchAgent, Kind::QuitApplication,
                                        Kind::Restart, Kind::MoveItem}));
    ASSERT_EQ(result.moved.size(), 1u);
    EXPECT_EQ(result.moved[0].from, app);
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/x")));
}

// The name the signature gives is anyone's to take: a program of that name running from anywhere
// but the application found is never asked to quit; nor is the application found in place of
// another since the scan, nor anything of a disk from another machine (--system-root).
TEST_F(FileRemovalTest, OnlyTheApplicationFoundIsAskedToQuitNeverAProgramOfItsName) {
    // The program inside the bundle and a program of the same name elsewhere are started together.
    // Only the first may end.
    const QString app = home.MakeFolder(QStringLiteral("Applications/PwQuitTest.app"));
    RunningCopy inside(app + QStringLiteral("/Contents/MacOS/PwQuitTest"));
    RunningCopy sameName(home.PathOf(QStringLiteral("elsewhere/PwQuitTest")));
    ASSERT_TRUE(inside.Started() && sameName.Started());
    auto finding = FileFinding(app);
    finding->QuitProcess(QStringLiteral("PwQuitTest"));

    const RemovalResult result = Removal().Run({finding});

    EXPECT_TRUE(inside.EndsWithin(10000));
    // Waiting 1.5 s without the same-named program ending shows it was not asked to quit.
    EXPECT_FALSE(sameName.EndsWithin(1500));
    ASSERT_EQ(result.moved.size(), 1u);
    EXPECT_EQ(result.moved[0].from, app);

    // Swapped for another folder since the scan: not the application found, nothing is asked.
    const QString swapped = home.MakeFolder(QStringLiteral("Applications/Swapped.app"));
    // The finding is built before the rename, so it describes the original folder. The copy
    // started afterwards at the old path is a different folder.
    auto stale = FileFinding(swapped);
    stale->QuitProcess(QStringLiteral("Swapped"));
    ASSERT_TRUE(QDir().rename(swapped, home.PathOf(QStringLiteral("found.app"))));
    RunningCopy replacement(swapped + QStringLiteral("/Contents/MacOS/Swapped"));
    ASSERT_TRUE(replacement.Started());
    const RemovalResult staleResult = Removal().Run({stale});
    EXPECT_FALSE(replacement.EndsWithin(1500));
    // Both outcomes of the stale finding are Refused: it neither quits the new program nor moves
    // the new folder.
    ASSERT_EQ(staleResult.outcomes.size(), 2u);
    EXPECT_EQ(staleResult.outcomes[0].outcome.kind, StepOutcome::Kind::Refused);
    EXPECT_EQ(staleResult.outcomes[1].outcome.kind, StepOutcome::Kind::Refused);
}

TEST_F(FileRemovalTest, NothingOfThisMachineIsAskedToQuitForADiskOfAnother) {
    // With a system root set, the absolute path in the finding is read below that folder rather
    // than below the machine's root.
    home.folders = home.folders.WithSystemRoot(BrowserPlaces::MachineFolder(home));
    const QString app = home.folders.applications.NativePath() + QStringLiteral("/PwDisk.app");
    RunningCopy fromTheDisk(app + QStringLiteral("/Contents/MacOS/PwDisk"));
    RunningCopy sameName(home.PathOf(QStringLiteral("elsewhere/PwDisk")));
    ASSERT_TRUE(fromTheDisk.Started() && sameName.Started());
    ConsoleCapture console;
    // The signature's absolute path, read below the disk's root.
    auto finding = FileFinding(QStringLiteral("/Applications/PwDisk.app"));
    finding->QuitProcess(QStringLiteral("PwDisk"));

    const RemovalResult result = Removal().Run({finding});

    EXPECT_FALSE(sameName.EndsWithin(1500));
    // fromTheDisk was started from the found bundle itself, yet it is still running. EndsWithin(0)
    // only checks without waiting, since sameName has already waited 1.5 s.
    EXPECT_FALSE(fromTheDisk.EndsWithin(0));
    ASSERT_EQ(result.moved.size(), 1u);
    EXPECT_EQ(result.moved[0].from, app);
    // The run prints exactly one console line, naming the application and the disk root as the
    // reason it was not asked to quit.
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("%1 is not asked to quit: it lies on the disk at %2, "
                                         "whose programs do not run on this machine")
                              .arg(app, home.folders.systemRoot.NativePath())});
}

TEST_F(FileRemovalTest, FailingLaunchctlOrQuitDoesNotStopTheHandOver) {
    Scanner();
    // launchctl writes to stderr and exits 3, so getenv fails as well as unload. As in the
    // "launchctl fails" case, that does not keep the file.
    tools.AddTool(QStringLiteral("launchctl"), QStringLiteral("echo nope >&2; exit 3"));
    scripts.quitError = true;
    const QString app = home.MakeFolder(QStringLiteral("Applications/AdCo.app"));
    auto finding = FileFinding(app);
    finding->CheckLaunchd(true);
    finding->NeedsUnloading(true);
    finding->QuitProcess(QStringLiteral("AdCo"));

    // Even with quitting set to fail, the folder is still moved and no message reaches the UI.
    const RemovalResult result = Removal().Run({finding});

    ASSERT_EQ(result.moved.size(), 1u);
    EXPECT_EQ(result.moved[0].from, app);
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(FileRemovalTest, AFileGoneSinceTheScanIsPassedOverSilently) {
    Scanner();
    const QString agent = home.WriteFile(QStringLiteral("Library/LaunchAgents/ad.plist"));
    auto finding = FileFinding(agent);
    // The file is deleted after the finding is built but before the run. Its only outcome is Gone,
    // nothing is moved or named as staying, and the result still counts as Complete.
    ASSERT_TRUE(QFile::remove(agent));

    const RemovalResult result = Removal().Run({finding});

    ASSERT_EQ(result.outcomes.size(), 1u);
    EXPECT_EQ(result.outcomes[0].outcome.kind, StepOutcome::Kind::Gone);
    EXPECT_TRUE(result.moved.empty());
    EXPECT_TRUE(result.stayed.empty());
    EXPECT_TRUE(result.Complete());
    EXPECT_TRUE(ui.messages.isEmpty());
}

// The systemctl script takes its last argument with eval and records whether a unit of that name
// still lay in $HOME/.config/systemd/user when called. "present" therefore proves the unit was
// stopped before its file moved.
TEST_F(FileRemovalTest, AUserUnitOfTheOwnHomeIsStoppedAndDisabledBeforeItsFileMoves) {
    // The stand-in records its arguments and whether the unit file still lay in its folder then.
    tools.AddTool(
        QStringLiteral("systemctl"),
        QStringLiteral("calls=\"$(dirname \"$0\")/systemctl.calls\"\n"
                       "printf '%s ' \"$@\" >> \"$calls\"\n"
                       "eval last=\\${$#}\n"
                       "if [ -e \"$HOME/.config/systemd/user/$last\" ]; then echo present; "
                       "else echo gone; fi >> \"$calls\""));
    // ownHome decides whether HOME points at the test home or the tools folder.
    // replacedSinceTheScan swaps the file for another after the finding is built.
    struct Case {
        const char* label;
        const char* relative;
        bool ownHome;
        bool replacedSinceTheScan;
        QStringList calls;
    };
    // Only the first case calls systemctl. A file outside systemd/user, a unit of another home, a
    // name starting with a dash, and a replaced file each get no call at all.
    const Case cases[] = {
        {"a unit of the own home",
         ".config/systemd/user/ad.service",
         true,
         false,
         {"--user disable --now -- ad.service present"}},
        {"a file elsewhere", ".config/systemd/ad.service", true, false, {}},
        {"a unit of another home", ".config/systemd/user/ad.service", false, false, {}},
        {"a name with a leading dash", ".config/systemd/user/--now.service", true, false, {}},
        {"a unit file replaced since the scan", ".config/systemd/user/ad.service", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scanner();
        scripts.removeFilesCalls.clear();
        QFile::remove(ToolsFile(QStringLiteral("systemctl.calls")));
        const QString relative = QString::fromUtf8(c.relative);
        const QString path = home.WriteFile(relative);
        // HOME is set for this iteration only. A unit counts as the user's own only when its home
        // matches the running user's HOME.
        const ScopedEnvironment runningUsersHome(
            "HOME", QFile::encodeName(c.ownHome ? home.folders.home.NativePath()
                                                : home.Path() + QStringLiteral("/tools")));
        ConsoleCapture console;

        // The relative path with "home" as the next argument resolves below the home folder, which
        // is why Exists() finds the file just written.
        auto finding = std::make_shared<CAdwareFileRemovalAction>(
            Context(), QStringLiteral("AdCo"), relative, QStringLiteral("home"), QString());
        ASSERT_TRUE(finding->Exists());
        // ::rename puts a different file at the same path, so what lies there is no longer what
        // the finding recorded.
        if (c.replacedSinceTheScan) {
            const QString other = home.WriteFile(QStringLiteral("other.service"));
            ASSERT_EQ(
                ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
                0);
        }
        Removal().Run({finding});

        EXPECT_EQ(ToolCalls(QStringLiteral("systemctl")), c.calls);
        // The move goes ahead whatever systemctl was or was not asked.
        EXPECT_EQ(QFileInfo::exists(path), c.replacedSinceTheScan);
        if (QByteArray(c.relative).contains("--now")) {
            EXPECT_TRUE(console.Contains(QStringLiteral(
                "Not stopping the user unit \"--now.service\": it is not a plain file name.")))
                << console.Lines().join(u'\n').toStdString();
        }
        // Several cases share one path, so it is deleted before the next case writes it again.
        QFile::remove(path);
    }
}

TEST_F(FileRemovalTest, ASystemctlThatFailsDoesNotStopTheMove) {
    tools.AddTool(QStringLiteral("systemctl"),
                  QStringLiteral("echo 'no user instance' >&2; exit 1"));
    const QString unit = home.WriteFile(QStringLiteral(".config/systemd/user/ad.service"));
    const ScopedEnvironment runningUsersHome("HOME",
                                             QFile::encodeName(home.folders.home.NativePath()));
    Scanner();
    ConsoleCapture console;
    auto finding = FileFinding(unit);

    Removal().Run({finding});

    // A failed systemctl call is logged as the full command, its exit status and its stderr. The
    // unit still moves into the removal folder under its own name.
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("systemctl --user disable --now -- ad.service failed "
                                         "(exit status 1): no user instance")});
    EXPECT_FALSE(QFileInfo::exists(unit));
    EXPECT_TRUE(QFileInfo::exists(RemovalFolder() + QStringLiteral("/ad.service")));
}

// Login items of a Linux home are its autostart entries, moved by the run itself through the
// real helper scripts' home (no script is asked).
class LoginItemRemovalTest : public RemovalFixture {
protected:
    // The run uses the helper scripts built from the test's resources and home folders, not the
    // fixture's recording scripts.
    HelperScripts* UsedScripts() override { return &realScripts; }
    QString Autostart(const QString& name) const {
        return home.PathOf(QStringLiteral(".config/autostart/") + name);
    }
    // home belongs to the base fixture, so it is already built when this member is initialised
    // from it.
    HelperScripts realScripts{home.folders.resources, home.folders.home};
};

TEST_F(LoginItemRemovalTest, EveryEntryOfThatNameMovesIntoTheRemovalFolderAndTheResultSaysWhere) {
    Scanner();
    // A Name key equal to the searched name, ignoring case, matches.
    home.WriteFile(QStringLiteral(".config/autostart/one.desktop"),
                   "[Desktop Entry]\nName=Evil Updater\n");
    // Spaces around "=", a CRLF line end, the \s escape for a space and a different case still
    // count as the same name, so this entry also moves.
    home.WriteFile(QStringLiteral(".config/autostart/two.desktop"),
                   "[Desktop Entry]\nName = EVIL\\supdater\r\nHidden=false\n");
    // This entry has no Name key, so its file name is used and "Evil Updater Helper" does not
    // match "evil Updater". It stays until the second run.
    home.WriteFile(QStringLiteral(".config/autostart/Evil Updater Helper.desktop"),
                   "[Desktop Entry]\nExec=/x\n");
    // An entry with Hidden=true is kept.
    home.WriteFile(QStringLiteral(".config/autostart/off.desktop"),
                   "[Desktop Entry]\nName=Evil Updater\nHidden=true\n");
    // Only Name in the [Desktop Entry] group counts. A matching Name in an action group does not.
    home.WriteFile(QStringLiteral(".config/autostart/other-group.desktop"),
                   "[Desktop Action x]\nName=Evil Updater\n[Desktop Entry]\nName=Other\n");
    // An entry of the same file name already sits in the removal folder and must survive.
    const QString earlier =
        home.WriteFile(QStringLiteral(".Trash/Purgewell Removals/one.desktop"), "earlier");
    auto finding = std::make_shared<CAdwareLoginRemovalAction>(Context(), QStringLiteral("AdCo"),
                                                               QStringLiteral("evil Updater"));

    const RemovalResult result = Removal().Run({finding});

    EXPECT_TRUE(result.refused.empty());
    // Exactly two entries move, in the order one then two, and each result pairs its source with
    // the name it got.
    ASSERT_EQ(result.moved.size(), 2u);
    EXPECT_EQ(result.moved[0].from, Autostart(QStringLiteral("one.desktop")));
    EXPECT_EQ(result.moved[0].to, RemovalFolder() + QStringLiteral("/one 2.desktop"));
    EXPECT_EQ(result.moved[1].from, Autostart(QStringLiteral("two.desktop")));
    EXPECT_EQ(result.moved[1].to, RemovalFolder() + QStringLiteral("/two.desktop"));
    EXPECT_EQ(ReadWholeFile(earlier), QByteArray("earlier"));
    EXPECT_EQ(ReadWholeFile(result.moved[0].to), QByteArray("[Desktop Entry]\nName=Evil Updater\n"));
    for (const char* kept : {"Evil Updater Helper.desktop", "off.desktop", "other-group.desktop"}) {
        EXPECT_TRUE(QFileInfo::exists(Autostart(QString::fromUtf8(kept)))) << kept;
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(result.Complete());

    // Named by its file when it has no name of its own.
    auto helper = std::make_shared<CAdwareLoginRemovalAction>(
        Context(), QStringLiteral("AdCo"), QStringLiteral("Evil Updater Helper"));
    const RemovalResult second = Removal().Run({helper});
    EXPECT_TRUE(second.refused.empty());
    EXPECT_FALSE(QFileInfo::exists(Autostart(QStringLiteral("Evil Updater Helper.desktop"))));
}

TEST_F(LoginItemRemovalTest, AnEntryThatCannotBeRemovedIsShownWithTheReasonAndNamedAsStaying) {
    Scanner();
    const QString entry = home.WriteFile(QStringLiteral(".config/autostart/ad.desktop"),
                                         "[Desktop Entry]\nName=AdCo Helper\n");
    // The removal folder is a link to the machine's autostart folder: it is never followed.
    const QString machine = QDir::cleanPath(home.PathOf(QStringLiteral("../machine/autostart")));
    QDir().mkpath(machine);
    ASSERT_TRUE(QFile::link(machine, RemovalFolder()));
    auto missing = std::make_shared<CAdwareLoginRemovalAction>(Context(), QStringLiteral("AdCo"),
                                                               QStringLiteral("Nothing Here"));
    auto linked = std::make_shared<CAdwareLoginRemovalAction>(Context(), QStringLiteral("AdCo"),
                                                              QStringLiteral("AdCo Helper"));
    ConsoleCapture console;

    // missing comes first, so refused[0] and the first UI message belong to it. The linked entry's
    // refusal carries the system error after a fixed prefix.
    const RemovalResult result = Removal().Run({missing, linked});

    EXPECT_TRUE(QDir(machine).isEmpty()) << "nothing goes where the link points";
    EXPECT_EQ(ReadWholeFile(entry), QByteArray("[Desktop Entry]\nName=AdCo Helper\n"));
    ASSERT_EQ(result.refused.size(), 2u);
    EXPECT_EQ(result.refused[0].problem,
              QStringLiteral("Unable to remove login item \"Nothing Here\"\n\nThere is no login "
                             "item named \"Nothing Here\"."));
    EXPECT_TRUE(result.refused[1].problem.startsWith(QStringLiteral(
        "Unable to remove login item \"AdCo Helper\"\n\nCould not remove the login item \"AdCo "
        "Helper\" (ad.desktop): ")))
        << result.refused[1].problem.toStdString();
    // The entry that could not move is named in stayed by its full path. The missing one is not,
    // since there is no file for it.
    ASSERT_FALSE(result.stayed.empty());
    EXPECT_EQ(result.stayed[0].path, entry);
    EXPECT_TRUE(console.Contains(QStringLiteral(
        "Error in CAdwareLoginRemovalAction.Remove : There is no login item named \"Nothing "
        "Here\".")));
    EXPECT_EQ(ui.messages.value(0), result.refused[0].problem);
}

class ExtensionRemovalTest : public RemovalFixture {};

// Checks the steps planned by extension findings, one RemoveExtension step per file together with
// its browser, and that planning asks no tool and quits nothing.
TEST_F(ExtensionRemovalTest, PlansEachFileWithItsBrowserWithoutQuittingAny) {
    Scanner();
    const QString safariFile =
        home.WriteFile(QStringLiteral("Library/Safari/Extensions/Ad.safariextz"));
    const QString firefoxFile = home.MakeFolder(
        QStringLiteral("Library/Application Support/Firefox/Profiles/x.default/extensions/ad@co"));
    const QString chromeFolder = home.MakeFolder(
        QStringLiteral("Library/Application Support/Google/Chrome/Default/Extensions/abcdefgh"));
    // The external entry's JSON points at this packed file. Both are handed over, the packed file
    // first.
    const QString crx = home.WriteFile(QStringLiteral("Library/Ad Co/ad.crx"), "Cr24");
    const QString json = home.WriteFile(
        QStringLiteral(
            "Library/Application Support/Google/Chrome/External Extensions/ijklmnop.json"),
        QStringLiteral("{\"External_CRX\": \"%1\", \"external_version\": \"1.0\"}")
            .arg(crx)
            .toUtf8());
    // A browser is listed as running, yet planning calls neither ps nor osascript and raises no UI
    // event.
    SetRunningProcesses("/Applications/Safari.app/Contents/MacOS/Safari\n");

    struct Case {
        const char* label;
        std::vector<std::shared_ptr<CBrowserExtension>> extensions;
        bool safari, chrome, firefox;
        QStringList handedOver;
    };
    const Case cases[] = {
        {"safari and unpacked chrome",
         {std::make_shared<CSafariExtension>(FileItem(safariFile), home.folders),
          std::make_shared<CChromeExtension>(FileItem(chromeFolder), home.folders)},
         true,
         true,
         false,
         {safariFile, chromeFolder}},
        {"external chrome entry takes its packed file along",
         {std::make_shared<CChromeExtension>(FileItem(json), home.folders)},
         false,
         true,
         false,
         {crx, json}},
        {"firefox",
         {std::make_shared<CFirefoxExtension>(FileItem(firefoxFile), home.folders)},
         false,
         false,
         true,
         {firefoxFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Built without a context, and only its Steps() are used.
        CAdwareExtensionRemovalAction finding(QStringLiteral("AdCo"), c.extensions);

        QStringList paths;
        QStringList browsers;
        for (const RemovalStep& step : finding.Steps()) {
            EXPECT_EQ(step.kind, RemovalStep::Kind::RemoveExtension);
            // Each step records the file's identity at planning time, which the run later compares
            // to detect a replaced item.
            EXPECT_EQ(step.seen, FileIdentity::Of(step.path)) << step.path.toStdString();
            paths << step.path;
            // Browsers are collected once each, however many steps name them.
            if (!browsers.contains(step.browser)) {
                browsers << step.browser;
            }
        }
        EXPECT_EQ(paths, c.handedOver);
        EXPECT_EQ(browsers.contains(QStringLiteral("Safari")), c.safari);
        EXPECT_EQ(browsers.contains(QStringLiteral("Google Chrome")), c.chrome);
        EXPECT_EQ(browsers.contains(QStringLiteral("Firefox")), c.firefox);
    }
    // Browsers are asked about and quit only by the removal run.
    EXPECT_TRUE(ToolCalls(QStringLiteral("ps")).isEmpty());
    EXPECT_TRUE(ToolCalls(QStringLiteral("osascript")).isEmpty());
    EXPECT_TRUE(ui.events.isEmpty());
}

TEST_F(ExtensionRemovalTest, AnAppExtensionQuitsItsApplicationAndMovesIt) {
    BrowserPlaces::Plant(home);
    Scanner();
    const CSafariExtCollection collection(home.folders);
    // The first extension found in the planted places is an app extension, which the next line
    // checks.
    const auto extension = collection.GetExtension(0);
    ASSERT_TRUE(std::dynamic_pointer_cast<CSafariAppExtension>(extension));
    const QString application = home.PathOf(BrowserPlaces::kTabSearchApp);
    // Found twice (by name and by content, say): the application is named, quit and moved once.
    auto finding = std::make_shared<CAdwareExtensionRemovalAction>(
        QStringLiteral("TabSearch"),
        std::vector<std::shared_ptr<CBrowserExtension>>{extension, extension});
    EXPECT_EQ(finding->Description(), application);

    // The application runs, and a program of its name runs from elsewhere.
    RunningCopy running(application + QStringLiteral("/Contents/MacOS/Tab Search"));
    RunningCopy sameName(home.PathOf(QStringLiteral("elsewhere/Tab Search")));
    ASSERT_TRUE(running.Started() && sameName.Started());

    // The application alone moves, as Safari's: the extension inside it goes with it.
    const std::vector<RemovalStep> steps = finding->Steps();
    // Both steps name the application bundle, not the .appex inside it: quit it, then remove it
    // for the browser.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, RemovalStep::Kind::QuitApplication);
    EXPECT_EQ(steps[1].kind, RemovalStep::Kind::RemoveExtension);
    EXPECT_EQ(steps[1].browser, QStringLiteral("Safari"));
    for (const RemovalStep& step : steps) {
        EXPECT_EQ(step.path, application);
    }

    const RemovalResult result = Removal().Run({finding});

    EXPECT_TRUE(running.EndsWithin(10000));
    EXPECT_FALSE(sameName.EndsWithin(1500));
    EXPECT_FALSE(QFileInfo::exists(application));
    ASSERT_EQ(result.moved.size(), 1u);
    // The whole bundle lands in the removal folder under its own name, with the extension still
    // inside it.
    EXPECT_EQ(result.moved[0].to, RemovalFolder() + QStringLiteral("/Tab Search.app"));
    EXPECT_TRUE(
        QFileInfo::exists(RemovalFolder() + QStringLiteral("/Tab Search.app/Contents/"
                                                           "PlugIns/TabSearch Extension.appex")));

    // An application put in the place of the one found is not the one the scan showed: it stays.
    BrowserPlaces::Plant(home);
    const CSafariExtCollection again(home.folders);
    auto second = std::make_shared<CAdwareExtensionRemovalAction>(
        QStringLiteral("TabSearch"),
        std::vector<std::shared_ptr<CBrowserExtension>>{again.GetExtension(0)});
    // Renamed, not deleted, so that the new one cannot be given the old one's inode.
    ASSERT_TRUE(QDir().rename(application, home.PathOf(QStringLiteral("found.app"))));
    BrowserPlaces::Plant(home);
    // After the rename and a new plant, the path holds a different folder, so the run leaves it in
    // place and names it in stayed with the reason shown.
    const RemovalResult stale = Removal().Run({second});
    EXPECT_TRUE(QFileInfo::exists(application));
    ASSERT_EQ(stale.stayed.size(), 1u);
    EXPECT_EQ(stale.stayed[0].reason,
              QStringLiteral("it is no longer the item that the scan found"));
    // Nothing was moved either: the numbered name a second copy would get beside "Tab Search.app"
    // does not exist.
    EXPECT_FALSE(QFileInfo::exists(RemovalFolder() + QStringLiteral("/Tab Search.app 2")));
}
