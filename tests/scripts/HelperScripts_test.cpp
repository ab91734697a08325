// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/AppConfig.h"
#include "logging/RuntimeException.h"
#include "platform/ShellQuote.h"
#include "scripts/HelperScripts.h"
#include "support/TestHome.h"

#include "platform/Console.h"
#include "support/Watchdog.h"
#include <QDir>
#include <QFile>
#include <QProcess>

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

// An absent or unreadable file reads as <missing>, which no test writes, so a check can tell a
// file never made from an empty one.
QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("<missing>");
    }
    return QString::fromUtf8(file.readAll());
}

// What a recording fake tool writes for one run: each argument between brackets, one a line.
QString Bracketed(const QStringList& arguments) {
    // For {"a b", "c"} this gives "[a b]\n[c]\n"; an argument with a line break stays inside one
    // pair of brackets.
    QString text;
    for (const QString& argument : arguments) {
        text += u'[' + argument + QStringLiteral("]\n");
    }
    return text;
}

// The body of a fake tool that appends its arguments to `record` (see Bracketed), then runs
// `then`.
QString Recorder(const QString& record, const QString& then = QString()) {
    // Appends with >>, so several runs of a tool pile up in one record; ShellQuote keeps a record
    // path with spaces one word, and the then text runs after the recording.
    return QStringLiteral("for a; do printf '[%s]\\n' \"$a\"; done >> ") + ShellQuote(record) +
           u'\n' + then;
}

// Runs `call` and gives the error it raised; fails the test when it raised none.
template <typename Call> RuntimeException ErrorOf(Call call) {
    try {
        call();
    } catch (const RuntimeException& error) {
        return error;
    }
    ADD_FAILURE() << "no RuntimeException was raised";
    // The failure is already recorded; a default exception is returned so the caller's checks
    // still compile and run.
    return RuntimeException();
}

class HelperScriptsTest : public ::testing::Test {
protected:
    QString InRoot(const QString& relative) const { return home.Path() + u'/' + relative; }
    QString Script(const QString& name) const {
        return home.folders.resources.NativePath() + QStringLiteral("/scripts/") + name +
               QStringLiteral(".sh");
    }
    // The script as the unprivileged user can run it: a copy under the test's root, opened to that
    // user, since the build tree may lie where it cannot enter (a clone in /root).
    QString ScriptForNobody(const QString& name) const {
        const QString folder = InRoot(QStringLiteral("scripts for nobody"));
        const QString copy = folder + u'/' + name + QStringLiteral(".sh");
        const auto open = QFileDevice::ReadOther | QFileDevice::ExeOther;
        // The root, the copy's folder and the copy are all opened to others, since reaching the
        // copy needs each folder on its way.
        QFile::setPermissions(home.Path(), QFile::permissions(home.Path()) | open);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::permissions(folder) | open);
        // QFile::copy does not overwrite, so a copy left by an earlier call is removed first.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(Script(name), copy)) << Script(name).toStdString();
        QFile::setPermissions(copy, QFile::permissions(copy) | open);
        return copy;
    }
    QString Autostart(const QString& file) const {
        return home.PathOf(QStringLiteral(".config/autostart/") + file);
    }

    TestHome home;
    // home is declared first, so it is built before tools and scripts, whose initialisers read its
    // paths.
    FakeToolsOnPath tools{InRoot(QStringLiteral("tools"))};
    // Runs the scripts of the build over the test's home.
    HelperScripts scripts{home.folders.resources, home.folders.home};
    // The file the fake tools record their arguments in; it exists only once a recording tool has
    // run.
    QString record = InRoot(QStringLiteral("record.txt"));
};

// ---------------------------------------------------------------------------------------------
// The accessor itself, over a Resources folder of the test's own scripts.

class ScriptRunnerTest : public HelperScriptsTest {
protected:
    void WriteScript(const QString& name, const QByteArray& body) {
        // Truncating lets a test write a script of the same name again over an earlier one.
        QDir().mkpath(InRoot(QStringLiteral("Resources/scripts")));
        QFile file(InRoot(QStringLiteral("Resources/scripts/") + name + QStringLiteral(".sh")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body);
    }

    // A second runner whose Resources folder holds only what WriteScript puts there.
    HelperScripts own{FileItem(InRoot(QStringLiteral("Resources"))), home.folders.home};
};

TEST_F(ScriptRunnerTest, ArgumentsArriveAsTheyAreAndOnlyTheFinalLineBreakGoes) {
    // Each argument is printed between brackets; a word split, an expansion or a run command
    // would show in the output or leave the marker file.
    WriteScript(QStringLiteral("RemoveFiles"),
                "for a; do printf '<%s>' \"$a\"; done\nprintf '\\n%s|%s\\n\\n' "
                "\"$PURGEWELL_HOME\" \"$PURGEWELL_SUPPORT_EMAIL\"\n");
    const QString marker = InRoot(QStringLiteral("ran"));
    // Command substitution, backticks, a semicolon, quotes, a glob, an option-like word and a line
    // break, all in one argument.
    const QString hostile = QStringLiteral("$(touch ") + marker + QStringLiteral(") `touch ") +
                            marker + QStringLiteral("` ; 'q' \"d\" * -x\nline two");
    // The script prints each argument in angle brackets, then the home and support address it gets
    // in PURGEWELL_HOME and PURGEWELL_SUPPORT_EMAIL, and ends on two line breaks; the destination
    // comes before the items, and of the two breaks one is kept, as only the last goes.
    EXPECT_EQ(own.RemoveFiles({hostile}, QStringLiteral("-e")),
              QStringLiteral("<-e><") + hostile + QStringLiteral(">\n") +
                  home.folders.home.NativePath() + u'|' + AppConfig::SupportEmail() + u'\n');
    // The marker file is absent, so nothing in the argument was run.
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ScriptRunnerTest, AMissingOrFailingScriptRaisesWithItsErrorOutputAndFileName) {
    // Writes partial to standard output and it broke to standard error, then exits 3.
    WriteScript(QStringLiteral("GetLoginItems"), "echo partial; echo 'it broke' >&2; exit 3\n");
    WriteScript(QStringLiteral("GetSystemVersion"), "exit 4\n");
    struct Case {
        std::function<void()> call;
        int number;
        QString message;
    };
    // Worked cases: exit 3 with error output gives number 3 and that output, the standard output
    // dropped; exit 4 with none gives a stock message naming the code; an absent script, or no
    // Resources folder, gives 127.
    const Case cases[] = {
        {[&] { own.GetLoginItems(); }, 3, QStringLiteral("it broke\n\nGetLoginItems.sh")},
        {[&] { own.GetSystemVersion(); }, 4,
         QStringLiteral("The helper script ended with exit code 4.\n\nGetSystemVersion.sh")},
        {[&] { own.RestartComputer(); }, 127,
         QStringLiteral("The helper script could not be found in the Resources "
                        "folder.\n\nRestartComputer.sh")},
        {[&] { HelperScripts(FileItem(), home.folders.home).QuitApp(QStringLiteral("x")); }, 127,
         QStringLiteral(
             "The helper script could not be found in the Resources folder.\n\nQuitApp.sh")},
    };
    for (const Case& c : cases) {
        const RuntimeException error = ErrorOf(c.call);
        // Each message ends with a blank line and the script's file name.
        EXPECT_EQ(error.ErrorNumber(), c.number) << c.message.toStdString();
        EXPECT_EQ(error.Message(), c.message);
    }
}

TEST_F(ScriptRunnerTest, AScriptRunsWithoutATerminalAndAHungOneIsEndedWithItsChildren) {
    // The script's process id is its session id only when it leads a session of its own.
    WriteScript(QStringLiteral("GetSystemVersion"),
                "echo \"$$ $(cut -d' ' -f6 /proc/$$/stat) $(readlink /proc/$$/fd/0)\"\n");
    // The script prints its process id, its session id (the sixth field of /proc/PID/stat) and
    // what its standard input points to.
    const QStringList fields = own.GetSystemVersion().split(u' ');
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields.at(0), fields.at(1)) << "the script shares the caller's session";
    // Standard input is /dev/null, so the script has no terminal to read from.
    EXPECT_EQ(fields.at(2), QStringLiteral("/dev/null"));

    // A timeout of one second for the rest of this test.
    ScopedEnvironment timeout("PURGEWELL_COMMAND_TIMEOUT", "1");
    Watchdog watchdog(60);
    // One sleep runs in the background and one in the foreground; both must be ended, not just the
    // shell.
    WriteScript(QStringLiteral("GetLoginItems"), "sleep 40 &\nsleep 40\n");
    QElapsedTimer clock;
    clock.start();
    ConsoleCapture console;
    const RuntimeException error = ErrorOf([&] { own.GetLoginItems(); });
    // Both sleeps would last 40 seconds; the call must return well before that.
    EXPECT_LT(clock.elapsed(), 15000);
    // A timeout raises -1, and both the message and the one console line give the limit in
    // seconds.
    EXPECT_EQ(error.ErrorNumber(), -1);
    EXPECT_EQ(
        error.Message(),
        QStringLiteral("The helper script did not finish within 1 seconds.\n\nGetLoginItems.sh"));
    EXPECT_EQ(console.Lines(), QStringList{QStringLiteral(
                                   "Ended after 1 seconds without finishing: GetLoginItems.sh")});
    QElapsedTimer reaped;
    reaped.start();
    // Ending children is not immediate, so this polls for up to five seconds before the count is
    // checked.
    while (ChildProcessCount() > 0 && reaped.elapsed() < 5000) {
        QThread::msleep(50);
    }
    EXPECT_EQ(ChildProcessCount(), 0);
    EXPECT_FALSE(watchdog.Fired());
}

// ---------------------------------------------------------------------------------------------
// Login items: the XDG autostart entries of the home in use.

TEST_F(HelperScriptsTest, LoginItemsAreTheNamesOfTheHomesAutostartEntries) {
    // Without an autostart folder the result is empty text, not an error.
    EXPECT_EQ(scripts.GetLoginItems(), QString()) << "no autostart folder: no login items";

    // Name[de] is passed over, spaces around the equals sign are dropped, and Hidden=false keeps
    // the entry listed as Evil Updater.
    home.WriteFile(QStringLiteral(".config/autostart/a-updater.desktop"),
                   "[Desktop Entry]\nType=Application\nName[de]=Aktualisierung\n"
                   "Name = Evil Updater\nExec=/opt/evil/updater\nHidden=false\n");
    // Without a Name the entry is listed by its file name less .desktop.
    home.WriteFile(QStringLiteral(".config/autostart/Unnamed Helper.desktop"),
                   "[Desktop Entry]\nExec=/opt/helper\n");
    // Hidden=true leaves this entry out.
    home.WriteFile(QStringLiteral(".config/autostart/c-switched-off.desktop"),
                   "[Desktop Entry]\nName=Switched Off\nHidden=true\n");
    // Only the Name of the [Desktop Entry] group counts, CRLF line ends are taken, and the escapes
    // decode: a doubled backslash to one, \s to a space and \n to a space, giving Back\slash and
    // break.
    home.WriteFile(QStringLiteral(".config/autostart/d-escapes.desktop"),
                   "[Desktop Action x]\nName=Not The Entry\n[Desktop Entry]\r\n"
                   "Name=Back\\\\slash\\sand\\nbreak\r\n");
    // Files not ending in .desktop are not read.
    home.WriteFile(QStringLiteral(".config/autostart/readme.txt"), "Name=Not An Entry\n");
    // An empty entry is named by its file; a file name that reads like an awk assignment is still
    // a file; a pipe named like an entry is not read.
    home.WriteFile(QStringLiteral(".config/autostart/e-empty.desktop"), "");
    home.WriteFile(QStringLiteral(".config/autostart/f=assign.desktop"),
                   "[Desktop Entry]\nName=Assigned\n");
    // Listing must not block on opening this pipe, and the pipe is left out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.PathOf(QStringLiteral(".config/autostart/g.desktop")))
                           .constData(),
                       0600),
              0);
    // A sparse gigabyte named like an entry is passed over; the others are still listed.
    {
        QFile huge(home.PathOf(QStringLiteral(".config/autostart/h-huge.desktop")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("[Desktop Entry]\nName=Huge\n");
        // Resizing makes the file a sparse gigabyte; its valid Name, Huge, is not listed.
        ASSERT_TRUE(huge.resize(qint64(1) << 30));
    }
    // The user's real configuration folder is not the one of the home in use.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(InRoot(QStringLiteral("elsewhere"))));
    // This entry lies where XDG_CONFIG_HOME now points; X must not be listed.
    home.WriteFile(QStringLiteral("../elsewhere/autostart/x.desktop"), "[Desktop Entry]\nName=X\n");

    // Entries come in the byte order of their file names, capitals before small letters, which
    // puts Unnamed Helper ahead of a-updater; c-switched-off, g and h are missing.
    EXPECT_EQ(scripts.GetLoginItems(), QStringLiteral("Unnamed Helper\nEvil Updater\n"
                                                      "Back\\slash and break\ne-empty\n"
                                                      "Assigned"));
    // Unset so later tests see no moved configuration folder.
    qunsetenv("XDG_CONFIG_HOME");
}

// Off the Mac the application moves autostart entries itself (tests/removal); the script only
// says so and touches nothing.
TEST_F(HelperScriptsTest, OffTheMacRemovingALoginItemIsLeftToTheApplication) {
    home.WriteFile(QStringLiteral(".config/autostart/one.desktop"),
                   "[Desktop Entry]\nName=Evil Updater\n");

    EXPECT_EQ(scripts.RemoveLoginItem(QStringLiteral("Evil Updater")),
              QStringLiteral("The login item \"Evil Updater\" is removed by the application itself "
                             "on this system."));
    // The entry file stays and no removal folder is made.
    EXPECT_TRUE(QFile::exists(Autostart(QStringLiteral("one.desktop"))));
    EXPECT_FALSE(QFileInfo::exists(home.PathOf(QStringLiteral(".Trash/Purgewell Removals"))));
}

// ---------------------------------------------------------------------------------------------
// RemoveFiles.

class RemoveFilesTest : public HelperScriptsTest {
protected:
    // Made up front because a missing removal folder is an error of its own.
    RemoveFilesTest() { QDir().mkpath(destination); }

    QString InRemovals(const QString& name) const { return destination + name; }

    const QString destination =
        home.folders.trash.NativePath() + QStringLiteral("/Purgewell Removals/");
};

TEST_F(RemoveFilesTest, MovesFilesAndFoldersWithHostileNamesIntoTheRemovalFolder) {
    const QStringList names = {
        QStringLiteral("two words"),     QStringLiteral("single'quote"),
        QStringLiteral("double\"quote"), QStringLiteral("dollar$HOME"),
        QStringLiteral("back`tick`"),    QStringLiteral("star*"),
        QStringLiteral("-leading-dash"), QStringLiteral("back\\slash"),
        QStringLiteral("tab\there"),     QStringLiteral("semi;colon&amp|pipe>(x)"),
        QStringLiteral("Grüße ☃"),       QStringLiteral(" blank first"),
        QStringLiteral("line\nbreak"),   QStringLiteral("ends in a line break\n"),
    };
    QStringList paths;
    for (const QString& name : names) {
        // Each name becomes a file whose content is its name, so a file that landed under another
        // name would show.
        paths << home.WriteFile(QStringLiteral("Library/LaunchAgents/") + name, name.toUtf8());
        // section(u'/', 0, -3) drops the last two parts, turning .../x.app/Contents/Info.plist
        // into .../x.app, so the bundle folder moves as a whole.
        paths << home.WriteFile(QStringLiteral("Library/Application Support/") + name +
                                    QStringLiteral(".app/Contents/Info.plist"),
                                name.toUtf8())
                     .section(u'/', 0, -3);
    }
    // An item that is already gone changes nothing.
    EXPECT_EQ(
        scripts.RemoveFiles(paths + QStringList{home.PathOf(QStringLiteral("gone"))}, destination),
        QString());
    for (const QString& name : names) {
        EXPECT_EQ(ReadText(InRemovals(name)), name);
        EXPECT_EQ(ReadText(InRemovals(name + QStringLiteral(".app/Contents/Info.plist"))), name);
    }
    for (const QString& path : paths) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    // An empty list moves nothing and reports nothing.
    EXPECT_EQ(scripts.RemoveFiles({}, destination), QString()) << "nothing to move";
}

TEST_F(RemoveFilesTest, AClashGetsTheNextFreeNameAndNothingIsOverwritten) {
    struct Case {
        QString name;      // of the item and of what already lies in the removal folder
        QStringList taken; // further names already taken there
        QString expected;  // where the item must land
    };
    // Worked: evil.plist, with evil.plist and evil 2.plist taken, lands as evil 3.plist; the
    // number goes before the last extension, so a.b.c becomes a.b 2.c, while a leading dot is no
    // extension and .hidden becomes .hidden 2.
    const Case cases[] = {
        {QStringLiteral("evil.plist"),
         {QStringLiteral("evil 2.plist")},
         QStringLiteral("evil 3.plist")},
        {QStringLiteral("Helper"), {}, QStringLiteral("Helper 2")},
        {QStringLiteral(".hidden"), {}, QStringLiteral(".hidden 2")},
        {QStringLiteral("Evil Agent.app"), {}, QStringLiteral("Evil Agent 2.app")},
        {QStringLiteral("a.b.c"), {}, QStringLiteral("a.b 2.c")},
    };
    QStringList paths;
    for (const Case& c : cases) {
        // What is there already: a folder for ".app" (which the item must not land in), else a
        // file.
        if (c.name.endsWith(QStringLiteral(".app"))) {
            // An existing folder named like the item must make the item take a new name, not
            // receive it inside.
            QDir().mkpath(InRemovals(c.name));
            QFile keep(InRemovals(c.name + QStringLiteral("/keep")));
            ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
            keep.write("old");
        } else {
            home.WriteFile(QStringLiteral(".Trash/Purgewell Removals/") + c.name, "old");
        }
        for (const QString& taken : c.taken) {
            home.WriteFile(QStringLiteral(".Trash/Purgewell Removals/") + taken, "old");
        }
        paths << home.WriteFile(QStringLiteral("new/") + c.name, "new");
    }
    // Two items of one name in the same run.
    paths << home.WriteFile(QStringLiteral("first/twin"), "first");
    // The first twin takes the free name; the second finds it taken during the same run and gets
    // twin 2.
    paths << home.WriteFile(QStringLiteral("second/twin"), "second");

    EXPECT_EQ(scripts.RemoveFiles(paths, destination), QString());
    for (const Case& c : cases) {
        EXPECT_EQ(ReadText(InRemovals(c.expected)), QStringLiteral("new"))
            << c.expected.toStdString();
        for (const QString& taken : c.taken) {
            EXPECT_EQ(ReadText(InRemovals(taken)), QStringLiteral("old"));
        }
    }
    // What lay there before keeps its content.
    EXPECT_EQ(ReadText(InRemovals(QStringLiteral("evil.plist"))), QStringLiteral("old"));
    EXPECT_EQ(QDir(InRemovals(QStringLiteral("Evil Agent.app")))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("keep")});
    EXPECT_EQ(ReadText(InRemovals(QStringLiteral("twin"))), QStringLiteral("first"));
    EXPECT_EQ(ReadText(InRemovals(QStringLiteral("twin 2"))), QStringLiteral("second"));
}

TEST_F(RemoveFilesTest, ItemsThatCannotBeMovedAreReportedOneALine) {
    const QString file = home.WriteFile(QStringLiteral("item"), "x");
    const QString missingDestination = home.PathOf(QStringLiteral("no such folder/"));
    // A missing destination gives this single line and no line per item.
    EXPECT_EQ(scripts.RemoveFiles({file}, missingDestination),
              QStringLiteral("The removal folder \"") + missingDestination +
                  QStringLiteral("\" does not exist."));
    // The removal folder itself cannot go into itself; a relative path names nothing certain.
    const QString removals = home.folders.trash.NativePath();
    // The first item is the trash itself, which holds the destination, and its reason is mv's
    // error text; the relative path is refused before any move.
    EXPECT_EQ(scripts.RemoveFiles({removals, QStringLiteral("relative/item"), file}, destination),
              QStringLiteral("Could not move \"") + removals + QStringLiteral("\": cannot move '") +
                  removals + QStringLiteral("' to a subdirectory of itself, '") + destination +
                  QStringLiteral(".Trash'\nCould not move \"relative/item\": not a full path"));
    // The last item still moves after the two failures: one failure does not stop the rest.
    EXPECT_EQ(ReadText(InRemovals(QStringLiteral("item"))), QStringLiteral("x"));
}

// The tests run as root, whom no permission stops, so a fake mv plays the part of the user's
// rights: it refuses, as mv does, every item under a folder named "locked" with "Permission
// denied". The fake pkexec, like the real one, runs its command with a minimal environment (so
// the real mv does the privileged move) after recording its arguments.
class AdministratorMoveTest : public RemoveFilesTest {
protected:
    AdministratorMoveTest() {
        // The fake mv refuses at the first argument under a locked folder and otherwise hands all
        // its arguments to /bin/mv.
        tools.AddTool(QStringLiteral("mv"),
                      QStringLiteral("for a; do case $a in */locked/*) echo \"mv: cannot move "
                                     "'$a': Permission denied\" >&2; exit 1;; esac; done\n"
                                     "exec /bin/mv \"$@\""));
        // The locked items lie outside the home and one name holds a $ that must arrive
        // unexpanded; cleanPath takes out the .. so passed and recorded paths compare in one form.
        locked = {QDir::cleanPath(home.WriteFile(
                      QStringLiteral("../machine/Library/locked/Evil Daemon.plist"), "d")),
                  QDir::cleanPath(home.MakeFolder(
                      QStringLiteral("../machine/Library/locked/Evil $Helper.app")))};
        free = home.WriteFile(QStringLiteral("Library/free.plist"), "f");
    }

    void UsePkexec(const QString& then) {
        // The fake pkexec records its arguments, then runs then.
        tools.AddTool(QStringLiteral("pkexec"), Recorder(record, then));
    }

    QStringList locked;
    QString free;
};

TEST_F(AdministratorMoveTest, OnlyItemsTheUserCannotMoveGoThroughOneAdministratorRequest) {
    // cd / and env -i with a plain PATH run the command with the real mv, since the tools folder
    // is no longer on the path.
    UsePkexec(QStringLiteral("cd / && exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \"$@\""));
    EXPECT_EQ(scripts.RemoveFiles({free}, destination), QString());
    // A movable item needs no request, so the fake pkexec never ran and no record exists.
    EXPECT_EQ(ReadText(record), QStringLiteral("<missing>")) << "no request for a movable item";

    // A locked item whose name is taken already in the removal folder.
    home.WriteFile(QStringLiteral(".Trash/Purgewell Removals/Evil Daemon.plist"), "old");
    EXPECT_EQ(scripts.RemoveFiles(locked, destination), QString());
    // One request for both items: sh, the script, --elevated, the destination and the locked items
    // in their order.
    EXPECT_EQ(ReadText(record), Bracketed(QStringList{QStringLiteral("/bin/sh"),
                                                      Script(QStringLiteral("RemoveFiles")),
                                                      QStringLiteral("--elevated"), destination} +
                                          locked));
    // The elevated move keeps the clash rule: the taken name leads to Evil Daemon 2.plist and the
    // old file stays.
    EXPECT_EQ(ReadText(InRemovals(QStringLiteral("Evil Daemon 2.plist"))), QStringLiteral("d"));
    EXPECT_EQ(ReadText(InRemovals(QStringLiteral("Evil Daemon.plist"))), QStringLiteral("old"));
    EXPECT_TRUE(QFileInfo(InRemovals(QStringLiteral("Evil $Helper.app"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(locked[0]));
    EXPECT_FALSE(QFileInfo::exists(locked[1]));
}

TEST_F(AdministratorMoveTest, ARefusedOrDismissedRequestNamesEveryItemLeftBehind) {
    struct Case {
        QString pkexec;
        QString reason;
    };
    // Exit status 126 becomes the cancelled reason; 127 gives the first line of pkexec's error
    // output in parentheses, without the blank line or the closing line.
    const Case cases[] = {
        // 126: the user dismissed the prompt.
        {QStringLiteral("exit 126"),
         QStringLiteral("the administrator authentication was cancelled (-128)")},
        // 127: not authorised.
        {QStringLiteral("echo 'Error executing command as another user: Not authorized' >&2\n"
                        "echo >&2; echo 'This incident has been reported.' >&2; exit 127"),
         QStringLiteral("administrator rights were not granted (Error executing command as "
                        "another user: Not authorized)")},
    };
    for (const Case& c : cases) {
        UsePkexec(c.pkexec);
        // Written anew each round, since the round before moved it.
        const QString movable = home.WriteFile(QStringLiteral("Library/free.plist"), "f");
        // Each locked item gets its own line, in the order given, with the same reason; the
        // movable one is not named.
        EXPECT_EQ(scripts.RemoveFiles({locked[0], movable, locked[1]}, destination),
                  QStringLiteral("Could not move \"") + locked[0] + QStringLiteral("\": ") +
                      c.reason + QStringLiteral("\nCould not move \"") + locked[1] +
                      QStringLiteral("\": ") + c.reason);
        EXPECT_TRUE(QFileInfo::exists(locked[0]));
        EXPECT_TRUE(QFileInfo::exists(locked[1]));
        EXPECT_FALSE(QFileInfo::exists(movable)) << "the movable item still goes";
    }
}

// The same with real rights: the script runs as the unprivileged user "nobody" (through setpriv)
// over items that only root may move. What the user may not move must reach pkexec, and only that.
TEST_F(RemoveFilesTest, AsAnOrdinaryUserTheRealRightsDecideWhatNeedsAnAdministrator) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make items that an ordinary user cannot move";
    }
    // The home is opened to others so the unprivileged user can reach into it.
    QFile::setPermissions(home.Path(), QFile::permissions(home.Path()) | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    // Three items this user may not move: a root file outside the home, a root file in a sticky
    // folder and a root-owned folder inside the user's Library.
    const QString rootFile =
        QDir::cleanPath(home.WriteFile(QStringLiteral("../system/daemon"), "r"));
    const QString inSticky =
        QDir::cleanPath(home.WriteFile(QStringLiteral("../shared/cache"), "s"));
    // Mode 01777 makes the folder writable by all but sticky, so an entry there may be moved only
    // by its owner, the folder's owner or root.
    ASSERT_EQ(::chmod(QFile::encodeName(home.PathOf(QStringLiteral("../shared"))), 01777), 0);
    const QString rootFolder = home.MakeFolder(QStringLiteral("Library/Root Owned"));
    const QString mine = home.WriteFile(QStringLiteral("Library/mine"), "m");
    // The whole home goes to the unprivileged user and group, then the one folder back to root
    // with mode 755.
    RunOrFail(QStringLiteral("chown -R 65534:65534 ") +
              ShellQuote(home.Path() + QStringLiteral("/home")) + QStringLiteral(" && chown 0:0 ") +
              ShellQuote(rootFolder) + QStringLiteral(" && chmod 755 ") + ShellQuote(rootFolder));
    // The fake pkexec records and then declines, as a dismissed prompt does.
    tools.AddTool(QStringLiteral("pkexec"), Recorder(record, QStringLiteral("exit 126")));
    // The fake tool and the record belong to the unprivileged user so it can run the one and write
    // the other.
    RunOrFail(QStringLiteral("chown 65534:65534 ") +
              ShellQuote(InRoot(QStringLiteral("tools/pkexec"))) + QStringLiteral(" && touch ") +
              ShellQuote(record) + QStringLiteral(" && chown 65534 ") + ShellQuote(record));

    const QStringList needAdmin = {rootFile, inSticky, rootFolder};
    const QString script = ScriptForNobody(QStringLiteral("RemoveFiles"));
    QProcess process;
    process.setWorkingDirectory(QStringLiteral("/"));
    // setpriv switches user and group and clears the extra groups, then runs the script with the
    // destination first and the items after it.
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh"), script, destination,
                   rootFile, mine, inSticky, rootFolder});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Items left behind do not make the script fail: it exits 0 and reports them on standard
    // output.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Read straight from the script, the output keeps its final line break, unlike what the runner
    // returns.
    QString expected;
    for (const QString& path : needAdmin) {
        expected += QStringLiteral("Could not move \"") + path +
                    QStringLiteral("\": the administrator authentication was cancelled (-128)\n");
    }
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), expected);
    // Exactly the three items reach pkexec, in their order; mine does not.
    EXPECT_EQ(ReadText(record), Bracketed(QStringList{QStringLiteral("/bin/sh"), script,
                                                      QStringLiteral("--elevated"), destination} +
                                          needAdmin));
    EXPECT_EQ(ReadText(InRemovals(QStringLiteral("mine"))), QStringLiteral("m"));
    for (const QString& path : needAdmin) {
        // The declined request leaves all three in place.
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Quitting, restarting, mail, system facts.

TEST_F(HelperScriptsTest, QuitAppEndsTheProcessesOfExactlyThatName) {
    // Copies of sleep under chosen names stand for running applications. The kernel keeps 15
    // bytes of a name; a dot must not match any character.
    struct Running {
        QString name;
        bool quits;
    };
    // Worked names: PurgewellTestLongName has 21 bytes and runs as PurgewellTestLo, yet quitting
    // by the full name ends it; PwXQuit shows the dot is literal, and Pw.Quit Helper that the name
    // must match whole.
    const Running running[] = {
        {QStringLiteral("Pw.Quit"), true},
        {QStringLiteral("PwXQuit"), false},
        {QStringLiteral("Pw.Quit Helper"), false},
        {QStringLiteral("PurgewellTestLongName"), true},
    };
    // QProcess is a QObject and cannot be copied or moved, so each is held by pointer.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const Running& r : running) {
        const QString copy = InRoot(QStringLiteral("bin/") + r.name);
        QDir().mkpath(InRoot(QStringLiteral("bin")));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(copy, {QStringLiteral("60")});
        ASSERT_TRUE(processes.back()->waitForStarted());
    }

    scripts.QuitApp(QStringLiteral("Pw.Quit"));
    scripts.QuitApp(QStringLiteral("PurgewellTestLongName"));
    // An unknown name and an empty one raise nothing, and the survivors below show neither ends
    // the other processes.
    scripts.QuitApp(QStringLiteral("Nothing Running By This Name"));
    scripts.QuitApp(QString());

    // The survivors are looked at last, once the signals of the quits have long arrived.
    for (size_t i = 0; i < processes.size(); ++i) {
        if (running[i].quits) {
            EXPECT_TRUE(processes[i]->waitForFinished(10000)) << running[i].name.toStdString();
            // CrashExit shows the process was ended by a signal.
            EXPECT_EQ(processes[i]->exitStatus(), QProcess::CrashExit);
        }
    }
    for (size_t i = 0; i < processes.size(); ++i) {
        if (!running[i].quits) {
            // A survivor still runs a second later; the test then kills it itself.
            EXPECT_FALSE(processes[i]->waitForFinished(1000)) << running[i].name.toStdString();
            processes[i]->kill();
            processes[i]->waitForFinished();
        }
    }
}

TEST_F(HelperScriptsTest, RestartAsksSystemdAndReportsARefusal) {
    tools.AddTool(QStringLiteral("systemctl"), Recorder(record));
    scripts.RestartComputer();
    // The restart is a single systemctl reboot.
    EXPECT_EQ(ReadText(record), Bracketed({QStringLiteral("reboot")}));

    tools.AddTool(QStringLiteral("systemctl"),
                  QStringLiteral("echo 'Call to Reboot failed: Access denied' >&2; exit 1"));
    const RuntimeException error = ErrorOf([&] { scripts.RestartComputer(); });
    // A refusal raises the tool's exit status with its error output and the script's name.
    EXPECT_EQ(error.ErrorNumber(), 1);
    EXPECT_EQ(error.Message(),
              QStringLiteral("Call to Reboot failed: Access denied\n\nRestartComputer.sh"));
}

TEST_F(HelperScriptsTest, MailGoesToTheSupportAddressThroughXdgEmail) {
    const QString body = QStringLiteral("Affected browsers: Safari, Firefox\nIt's \"bad\" & $odd "
                                        "`x`\n\nPurgewell system report");
    tools.AddTool(QStringLiteral("xdg-email"), Recorder(record));
    scripts.SendEmailToMe(QStringLiteral("My system report"), body);
    // The body with quotes, $, backticks and line breaks reaches xdg-email as one argument, and
    // the support address comes last.
    EXPECT_EQ(ReadText(record),
              Bracketed({QStringLiteral("--utf8"), QStringLiteral("--subject"),
                         QStringLiteral("My system report"), QStringLiteral("--body"), body,
                         AppConfig::SupportEmail()}));

    tools.AddTool(QStringLiteral("xdg-email"),
                  QStringLiteral("echo \"xdg-email: no method available for opening "
                                 "'mailto:x'\" >&2; exit 3"));
    const RuntimeException error =
        ErrorOf([&] { scripts.SendEmailToMe(QStringLiteral("s"), body); });
    // The failure's number is xdg-email's exit status, 3.
    EXPECT_EQ(error.ErrorNumber(), 3);
    EXPECT_EQ(error.Message(), QStringLiteral("xdg-email: no method available for opening "
                                              "'mailto:x'\n\nSendEmailToMe.sh"));
}

TEST_F(HelperScriptsTest, AMailProgramThatStaysOpenDoesNotHoldTheApplication) {
    const QString pidFile = InRoot(QStringLiteral("mailer.pid"));
    // The pid is written before exec, so it is that of the sleep the shell becomes.
    tools.AddTool(QStringLiteral("xdg-email"), QStringLiteral("echo $$ > ") + ShellQuote(pidFile) +
                                                   QStringLiteral("\nexec sleep 60"));
    scripts.SendEmailToMe(QStringLiteral("My system report"), QStringLiteral("body"));
    // SendEmailToMe has returned while the mail program sleeps on.
    const pid_t mailer = ReadText(pidFile).trimmed().toInt();
    ASSERT_GT(mailer, 0);
    EXPECT_EQ(::kill(mailer, 0), 0) << "the mail program is left running";
    ::kill(mailer, SIGTERM);
}

TEST_F(HelperScriptsTest, SystemVersionIsThePrettyNameOfOsRelease) {
    QString expected;
    // Worked: the line PRETTY_NAME="Example OS 1" gives Example OS 1; the 12 characters of
    // PRETTY_NAME= go first, then one pair of enclosing quotes, and a later line of the name wins.
    for (const QString& line : ReadText(QStringLiteral("/etc/os-release")).split(u'\n')) {
        if (line.startsWith(QStringLiteral("PRETTY_NAME="))) {
            expected = line.mid(12);
            if (expected.startsWith(u'"') && expected.endsWith(u'"')) {
                expected = expected.mid(1, expected.size() - 2);
            }
        }
    }
    if (expected.isEmpty()) {
        GTEST_SKIP() << "this system's /etc/os-release has no PRETTY_NAME";
    }
    EXPECT_EQ(scripts.GetSystemVersion(), expected);
}

TEST_F(HelperScriptsTest, RootCronTasksComeFromCrontabOrSayWhyNot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "crontab -u root is asked only when running as root";
    }
    struct Case {
        QString crontab;
        QString expected;
    };
    // Worked cases: crontab's listing comes back less its final line break, no crontab for root
    // gives None, and another failure gives a sentence with the reason that follows crontab: in
    // the error.
    const Case cases[] = {
        {QStringLiteral("printf '# m h dom mon dow command\\n*/5 * * * * /opt/evil/beacon\\n'"),
         QStringLiteral("# m h dom mon dow command\n*/5 * * * * /opt/evil/beacon")},
        {QStringLiteral("echo 'no crontab for root' >&2; exit 1"), QStringLiteral("None")},
        {QStringLiteral("echo 'crontab: cannot read the spool' >&2; exit 1"),
         QStringLiteral("The cron tasks of root could not be read: cannot read the spool")},
    };
    for (const Case& c : cases) {
        // Removed each round so the record holds only this run's arguments.
        QFile::remove(record);
        tools.AddTool(QStringLiteral("crontab"), Recorder(record, c.crontab));
        EXPECT_EQ(scripts.GetRootCronTasks(), c.expected);
        // Each run asks crontab for -l -u root.
        EXPECT_EQ(ReadText(record),
                  Bracketed({QStringLiteral("-l"), QStringLiteral("-u"), QStringLiteral("root")}));
    }
    // An ordinary user is not asked for a password; the section says why it is empty.
    QProcess asNobody;
    // Run as the unprivileged user, the script answers without calling crontab, so no password is
    // asked for.
    asNobody.setWorkingDirectory(QStringLiteral("/"));
    asNobody.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh"),
                    ScriptForNobody(QStringLiteral("GetRootCronTasks"))});
    ASSERT_TRUE(asNobody.waitForFinished(60000));
    // Read straight from the process, the answer keeps its line break.
    EXPECT_EQ(asNobody.readAllStandardOutput(),
              QByteArray("The cron tasks of root can only be read by root.\n"));
}

// ---------------------------------------------------------------------------------------------
// The macOS side, driven by a fake uname and osascript: texts from the caller reach AppleScript
// as arguments of its run handler, never inside the script's own text.

TEST_F(HelperScriptsTest, OnMacOSCallerTextsReachOsascriptOnlyAsArguments) {
    // A fake uname reporting Darwin sends these calls down the macOS path to the fake osascript.
    tools.AddTool(QStringLiteral("uname"), QStringLiteral("echo Darwin"));
    // The fake prints A, B, which GetLoginItems returns as it is.
    tools.AddTool(QStringLiteral("osascript"), Recorder(record, QStringLiteral("echo 'A, B'")));
    // A quote, a line break and a do shell script that would run if the text were put inside
    // AppleScript source.
    const QString hostile = QStringLiteral("Evil\" to quit\ndo shell script \"touch /tmp/x");

    EXPECT_EQ(scripts.GetLoginItems(), QStringLiteral("A, B"));
    EXPECT_EQ(scripts.RemoveLoginItem(hostile), QString());
    scripts.QuitApp(hostile);
    scripts.SendEmailToMe(hostile, hostile + QStringLiteral(" body"));

    const QString recorded = ReadText(record);
    // Worked count: the hostile text stands whole as an argument three times, for the login item,
    // the app and the subject, and four times in all, the fourth inside the body argument.
    EXPECT_EQ(recorded.count(QStringLiteral("[") + hostile + QStringLiteral("]\n")), 3)
        << recorded.toStdString();
    EXPECT_EQ(recorded.count(hostile), 4) << "only as whole arguments";
    // The last call's arguments end with the script line end run, then the subject, body and
    // support address, each whole.
    EXPECT_TRUE(recorded.endsWith(
        Bracketed({QStringLiteral("end run"), hostile, hostile + QStringLiteral(" body"),
                   AppConfig::SupportEmail()})))
        << recorded.toStdString();
}

} // namespace
