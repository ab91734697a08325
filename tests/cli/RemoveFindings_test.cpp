// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli scan --remove: the default choice of findings moved into the Trash through the
// real helper scripts, over a temporary home.
#include "support/ProgramRun.h"
#include "support/RemovalFixture.h"
#include "support/ScannerHarness.h"

#include "platform/Console.h"
#include "platform/ShellQuote.h"
#include "removal/RemovalJournal.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <unistd.h>

namespace {
// Gives the file as UTF-8 text, or an empty string when it cannot be opened.
QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Gives the first Purgewell_log.txt found anywhere under the home's Application Support, or an
// empty path.
QString FindScanLog(const QString& home) {
    QDirIterator it(home + QStringLiteral("/Library/Application Support"),
                    {QStringLiteral("Purgewell_log.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}
} // namespace

TEST(RemoveCommandDemo, MovesEveryNonOptionalFindingOfTheDemoHomeIntoItsTrash) {
    // Works on a copy of the shipped demo home, so the removal never changes the example in the
    // source tree.
    TestHome scratch;
    const QString home = scratch.Path() + QStringLiteral("/demo");
    RunOrFail(QStringLiteral("cp -a %1 %2")
                  .arg(ShellQuote(QStringLiteral(PURGEWELL_SOURCE_DIR "/examples/demo-home")),
                       ShellQuote(home)));

    // What the detection window would tick: the findings that are not optional.
    const ProgramRun listed = RunCli({"scan", "--home", home, "--offline", "--json"});
    // Exit status 1: the demo home has findings.
    ASSERT_EQ(listed.exitCode, 1) << listed.err.toStdString();
    QStringList chosen;
    QStringList optional;
    // Every description kept is used below as a file path, so findings of any other kind than
    // "file" are skipped.
    for (const auto family : QJsonDocument::fromJson(listed.out.toUtf8())
                                 .object()[QStringLiteral("families")]
                                 .toArray()) {
        for (const auto finding : family.toObject()[QStringLiteral("findings")].toArray()) {
            const QJsonObject item = finding.toObject();
            if (item[QStringLiteral("kind")].toString() != u"file") {
                continue;
            }
            (item[QStringLiteral("optional")].toBool() ? optional : chosen)
                << item[QStringLiteral("description")].toString();
        }
    }
    // Requiring at least three chosen findings and at least one optional one makes the test check
    // both sides: the chosen items move and the optional ones stay.
    ASSERT_GE(chosen.size(), 3);
    ASSERT_FALSE(optional.isEmpty());

    // With --yes the default choice is removed, which is the non-optional findings.
    const ProgramRun removal = RunCli({"scan", "--home", home, "--offline", "--remove", "--yes"});
    EXPECT_EQ(removal.exitCode, 0) << removal.out.toStdString() << removal.err.toStdString();
    const QString folder = home + QStringLiteral("/.Trash/Purgewell Removals/");
    EXPECT_TRUE(
        removal.out.contains(QStringLiteral("\nMoved into ") + folder + QStringLiteral(":\n")))
        << removal.out.toStdString();
    // Each chosen path is gone from its place, is present in the removal folder under its own file
    // name, and is listed in the output indented by two spaces.
    for (const QString& path : chosen) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(QFileInfo::exists(folder + QFileInfo(path).fileName()));
        EXPECT_TRUE(removal.out.contains(QStringLiteral("\n  ") + path + u'\n'));
    }
    for (const QString& path : optional) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }

    // A later scan exits 0 and finds nothing, even though the optional items are still in place.
    const ProgramRun again = RunCli({"scan", "--home", home, "--offline"});
    EXPECT_EQ(again.exitCode, 0) << again.out.toStdString();
    EXPECT_TRUE(again.out.endsWith(QStringLiteral("No adware found.\n")));

    const QString log = ReadAll(FindScanLog(home));
    // indexOf gives -1 when a marker is missing. The first assertion catches a missing start
    // marker, and the second catches a missing end marker or one placed before the start. Each
    // chosen path must be logged between the two markers.
    const qsizetype start =
        log.indexOf(QStringLiteral(": +++++ Attempting to remove adware +++++\n"));
    const qsizetype end = log.indexOf(QStringLiteral(": +++++ Adware removal complete +++++\n"));
    ASSERT_GE(start, 0) << log.toStdString();
    ASSERT_GT(end, start);
    for (const QString& path : chosen) {
        EXPECT_TRUE(log.mid(start, end - start).contains(QStringLiteral(": ") + path + u'\n'))
            << path.toStdString();
    }
}

class RemoveCommand : public ::testing::Test {
protected:
    // Each fake tool appends "name arguments" to a calls file in the tools folder, found through
    // dirname of $0. This relies on harness being declared before tools, since tools is built from
    // harness's home.
    RemoveCommand() : tools(harness.home.Path() + QStringLiteral("/tools")) {
        // Whatever the scripts try to restart, quit or unload is recorded, never done.
        for (const char* tool : {"systemctl", "launchctl", "pkill", "osascript"}) {
            tools.AddTool(QString::fromLatin1(tool),
                          QStringLiteral("echo \"%1 $*\" >> \"$(dirname \"$0\")/calls\"")
                              .arg(QString::fromLatin1(tool)));
        }
    }
    QString Home() const { return harness.home.folders.home.NativePath(); }
    QString Folder() const { return Home() + QStringLiteral("/.Trash/Purgewell Removals/"); }
    ProgramRun Scan(const QStringList& extra) {
        return RunCli(QStringList{"scan", "--home", Home(), "--public-key",
                                  harness.Keys().PublicKey(), "--offline"} +
                      extra);
    }
    // Empty when no tool was called, because the calls file is then never created.
    QString ToolCalls() const {
        return ReadAll(harness.home.Path() + QStringLiteral("/tools/calls"));
    }

    ScannerHarness harness;
    FakeToolsOnPath tools;
};

TEST_F(RemoveCommand, ANameTakenInTheRemovalFolderGetsANewOneAndARestartIsOnlyAdvised) {
    const QString agent =
        harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/agent.plist"), "new");
    const QString support =
        harness.home.MakeFolder(QStringLiteral("Library/Application Support/Ad Co"));
    harness.home.WriteFile(QStringLiteral("Library/Application Support/Ad Co/helper"), "h");
    const QString prefs = harness.home.WriteFile(QStringLiteral("Library/Preferences/p.plist"));
    // Takes the name agent.plist in the removal folder before the removal runs.
    const QString earlier =
        harness.home.WriteFile(QStringLiteral(".Trash/Purgewell Removals/agent.plist"), "earlier");
    // The agent is to be unloaded with a restart advised, the folder carries a quit name, and the
    // preferences file is optional, so it stays without --yes.
    harness.WriteSignatures(R"(<signatures version="3">
  <adware name="AdCo">
    <item type="path" relativeTo="home" unload="true" restart="true">Library/LaunchAgents/agent.plist</item>
    <item type="path" relativeTo="home" quit="Ad Co Helper">Library/Application Support/Ad Co</item>
    <item type="path" relativeTo="home" optional="true">Library/Preferences/p.plist</item>
  </adware>
</signatures>)");

    const ProgramRun run = Scan({QStringLiteral("--remove")});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The earlier file keeps its content; the new agent gets the name "agent 2.plist", with the
    // number placed before the extension.
    EXPECT_EQ(ReadAll(earlier), QStringLiteral("earlier"));
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("agent 2.plist")), QStringLiteral("new"));
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("Ad Co/helper")), QStringLiteral("h"));
    EXPECT_FALSE(QFileInfo::exists(agent));
    EXPECT_FALSE(QFileInfo::exists(support));
    EXPECT_TRUE(QFileInfo::exists(prefs));
    // A renamed item is shown as "from  ->  to", and an item that kept its name by its path alone.
    // The restart advice comes last, while the exit status is still 0.
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("Moved into %1:\n"
                                                "  %2  ->  %1agent 2.plist\n"
                                                "  %3\n"
                                                "Some items that were removed require a restart. "
                                                "Restart the computer, then scan again.\n")
                                     .arg(Folder(), agent, support)))
        << run.out.toStdString();
    const QString calls = ToolCalls();
    // The unload is recorded as "launchctl unload -w" followed by the agent's path.
    EXPECT_TRUE(calls.contains(QStringLiteral("launchctl unload -w ") + agent))
        << calls.toStdString();
    // The quit name is never handed to pkill: nothing runs from inside the folder found.
    EXPECT_FALSE(calls.contains(QStringLiteral("pkill"))) << calls.toStdString();
    // systemctl is never called: the restart is only advised.
    EXPECT_FALSE(calls.contains(QStringLiteral("systemctl"))) << calls.toStdString();
}

TEST_F(RemoveCommand, ALibraryThatLaunchdInsertsStaysAndTheExitStatusSaysSo) {
    const QString library = harness.home.WriteFile(QStringLiteral("Library/Ad/inject.dylib"));
    const QString other = harness.home.WriteFile(QStringLiteral("Library/Ad/other.plist"));
    // Fake launchctl answers "getenv" with the library's path, as if launchd were inserting it.
    // This is what the checklaunchd item is checked against.
    tools.AddTool(QStringLiteral("launchctl"),
                  QStringLiteral("[ \"$1\" = getenv ] && echo %1").arg(ShellQuote(library)));
    harness.WriteSignatures(R"(<signatures version="3">
  <adware name="AdCo">
    <item type="path" relativeTo="home" checklaunchd="true">Library/Ad/inject.dylib</item>
    <item type="path" relativeTo="home">Library/Ad/other.plist</item>
  </adware>
</signatures>)");

    // With --json, a --remove run adds a "removal" object to the output.
    const ProgramRun run = Scan({QStringLiteral("--remove"), QStringLiteral("--json")});

    EXPECT_EQ(run.exitCode, 1);
    // The error names the library in the form FileItem's ShellPath gives.
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("Unable to remove ") + FileItem(library).ShellPath()))
        << run.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(library));
    EXPECT_FALSE(QFileInfo::exists(other));
    // Parse errors are checked before the removal object is trusted, and the raw output is shown
    // if parsing failed.
    QJsonParseError error{};
    const QJsonObject removal =
        QJsonDocument::fromJson(run.out.toUtf8(), &error).object()["removal"].toObject();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    // The failure is flagged, and "moved" holds only the other item, with its destination in the
    // removal folder.
    EXPECT_TRUE(removal["findingsFailed"].toBool());
    EXPECT_EQ(removal["moved"].toArray(),
              (QJsonArray{QJsonObject{{"from", other}, {"to", Folder() + "other.plist"}}}));
}

TEST_F(RemoveCommand, YesGoesOnlyWithRemove) {
    // Empty signatures, so only the option check can fail the run: --yes without --remove exits 2
    // and names the option.
    harness.WriteSignatures(R"(<signatures version="3"/>)");
    const ProgramRun run = Scan({QStringLiteral("--yes")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--yes"))) << run.err.toStdString();
}

TEST(RemoveCommandBrowsers, ARunningBrowserIsQuitOnlyWhenTheAnswerIsYes) {
    TestHome scratch;
    FakeToolsOnPath tools(scratch.Path() + QStringLiteral("/tools"));
    // Chrome runs, and Chromium beside it; QuitApp asks Chrome alone to quit, through pkill.
    tools.AddTool(QStringLiteral("ps"), QStringLiteral("echo COMMAND; echo chromium; echo chrome"));
    tools.AddTool(QStringLiteral("pkill"),
                  QStringLiteral("echo \"pkill $*\" >> \"$(dirname \"$0\")/calls\""));
    const QString home = scratch.Path() + QStringLiteral("/demo");
    RunOrFail(QStringLiteral("cp -a %1 %2")
                  .arg(ShellQuote(QStringLiteral(PURGEWELL_SOURCE_DIR "/examples/demo-home")),
                       ShellQuote(home)));
    const QString extension =
        home + QStringLiteral("/Library/Application Support/Google/Chrome/Default/Extensions/"
                              "hinehnlkkmckjblijjpbpamhljokoohh");
    ASSERT_TRUE(QFileInfo(extension).isDir());

    // Standard input is no terminal and --yes is not given: the question is answered No.
    const ProgramRun declined = RunCli({"scan", "--home", home, "--offline", "--remove"});
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_TRUE(declined.err.contains(
        QStringLiteral("Some browsers need to be closed.\n\nGoogle Chrome need to be closed before "
                       "proceeding. Do you want to do this now?\n-> No\nFile removal cancelled.")))
        << declined.err.toStdString();
    EXPECT_TRUE(declined.out.endsWith(
        QStringLiteral("Removal cancelled: run the scan again to remove what is left.\n")))
        << declined.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(extension));
    // Login items go at once, before the question, with the run's journal; nothing else has
    // moved.
    QStringList arrived = QDir(home + QStringLiteral("/.Trash/Purgewell Removals"))
                              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ASSERT_EQ(arrived.size(), 2) << arrived.join(u' ').toStdString();
    EXPECT_TRUE(RemovalJournal::IsJournalName(arrived.takeLast()));
    EXPECT_EQ(arrived, QStringList{"MacDefender.desktop"});
    // No pkill call was made after the refusal, so the calls file was never created.
    EXPECT_EQ(ReadAll(scratch.Path() + QStringLiteral("/tools/calls")), QString());

    const ProgramRun accepted = RunCli({"scan", "--home", home, "--offline", "--remove", "--yes"});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err.toStdString();
    // Exactly one call: -x for an exact name match, -u with this user's id, and "--" before the
    // name. This is why chromium, which ps also lists, is left running.
    EXPECT_EQ(ReadAll(scratch.Path() + QStringLiteral("/tools/calls")),
              QStringLiteral("pkill -x -u %1 -- chrome\n").arg(::getuid()));
    EXPECT_FALSE(QFileInfo::exists(extension));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/.Trash/Purgewell Removals/") +
                                  QFileInfo(extension).fileName()));
}

// A rescue scan of a Mac disk mounted here: the disk's browsers and applications do not run on
// this machine, so nothing here is asked to quit, though this machine runs programs of the same
// names (pkill would have ended them).
TEST(RemoveCommandBrowsers, ARemovalFromADiskOfAnotherMachineQuitsNothingHere) {
    TestHome scratch;
    FakeToolsOnPath tools(scratch.Path() + QStringLiteral("/tools"));
    // This machine appears to run programs with the same names as those on the disk.
    tools.AddTool(QStringLiteral("ps"),
                  QStringLiteral("echo COMMAND; echo chrome; echo firefox-esr; echo Genieo"));
    tools.AddTool(QStringLiteral("pkill"),
                  QStringLiteral("echo \"pkill $*\" >> \"$(dirname \"$0\")/calls\""));
    // The disk is laid out like a Mac: the home lies under disk/Users, and the application lies
    // under disk/Applications.
    const QString disk = scratch.Path() + QStringLiteral("/disk");
    const QString home = disk + QStringLiteral("/Users/demo");
    QDir().mkpath(disk + QStringLiteral("/Users"));
    RunOrFail(QStringLiteral("cp -a %1 %2")
                  .arg(ShellQuote(QStringLiteral(PURGEWELL_SOURCE_DIR "/examples/demo-home")),
                       ShellQuote(home)));
    const QString genieo =
        scratch.WriteFile(QStringLiteral("../disk/Applications/Genieo.app/Contents/MacOS/Genieo"),
                          "binary");

    ConsoleCapture console;
    // --system-root points the scan at the disk, which makes it a scan of another machine.
    const ProgramRun run = RunCli(
        {"scan", "--home", home, "--system-root", disk, "--offline", "--remove", "--yes"});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // No pkill call and no browser question were made.
    EXPECT_EQ(ReadAll(scratch.Path() + QStringLiteral("/tools/calls")), QString());
    EXPECT_FALSE(run.err.contains(QStringLiteral("Some browsers need to be closed")))
        << run.err.toStdString();
    // Each note must appear as a whole console line: one for the disk's browsers, and one for the
    // application found on the disk.
    for (const QString& line :
         {QStringLiteral("The browsers of the disk at %1 do not run on this machine: none is "
                         "asked to quit")
              .arg(disk),
          QStringLiteral("%1/Applications/Genieo.app is not asked to quit: it lies on the disk "
                         "at %1, whose programs do not run on this machine")
              .arg(disk)}) {
        EXPECT_TRUE(console.Lines().contains(line))
            << line.toStdString() << console.Lines().join(u'\n').toStdString();
    }
    // The removal itself goes on.
    EXPECT_FALSE(QFileInfo::exists(genieo));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/.Trash/Purgewell Removals/Genieo.app")));
}

// The application folder replaced by a link out of the home: the signatures, the lock and the scan
// log of a whole scan and removal go to a private folder, never through the link.
TEST(RemoveCommandDemo, AnApplicationFolderThatIsALinkIsNeverWrittenThrough) {
    TestHome scratch;
    const QString home = scratch.Path() + QStringLiteral("/demo");
    RunOrFail(QStringLiteral("cp -a %1 %2")
                  .arg(ShellQuote(QStringLiteral(PURGEWELL_SOURCE_DIR "/examples/demo-home")),
                       ShellQuote(home)));
    const QString outside = scratch.MakeFolder(QStringLiteral("outside"));
    // The application folder is deleted and put back as a link to a folder outside the home.
    const QString appFolder = home + QStringLiteral("/Library/Application Support/") +
                              SpecialFolders::ApplicationIdentifier();
    QDir(appFolder).removeRecursively();
    ASSERT_TRUE(QFile::link(outside, appFolder));

    ConsoleCapture console;
    const ProgramRun run = RunCli({"scan", "--home", home, "--offline", "--remove", "--yes"});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\nMoved into "))) << run.out.toStdString();
    // Nothing, neither signatures, nor lock, nor log, lands in the folder behind the link.
    EXPECT_EQ(FolderEntries(outside), QStringList());
    // Only the start of the message is matched, because the private temporary folder's path
    // differs from run to run.
    const QString said = QStringLiteral("The application folder %1 is not used: "
                                        "net.purgewell.Purgewell is a symbolic link or a file; "
                                        "using the private temporary folder ")
                             .arg(appFolder);
    EXPECT_TRUE(std::any_of(console.Lines().begin(), console.Lines().end(),
                            [&said](const QString& line) { return line.startsWith(said); }))
        << console.Lines().join(u'\n').toStdString();
}
