// SPDX-License-Identifier: GPL-3.0-or-later
// The system report: each source's text and replacement texts, the administrator test, the
// commands per system, and the layout of a whole report.
#include "extensions/BrowserInventory.h"
#include "extensions/CChromeExtCollection.h"
#include "platform/AppVersion.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/RegularFile.h"
#include "support/ChromiumFamilyHome.h"
#include "support/InventoryHome.h"
#include "support/ReportFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Joins gtest's Test with ReportFixture, whose members used below (Make, SectionText, Scanner,
// Write, tools, scripts, facts, harness) are built anew for each test, since gtest makes a new
// fixture object per test.
class Reporter : public ::testing::Test, public ReportFixture {};

// GetShellOutput turns a command's result into report text: the output with trailing blanks cut on
// success, "None" for blank output or exit status 1, and "Error getting <what>. (status)" for any
// other status.
TEST_F(Reporter, ShellOutputGivesTheTextOrItsReplacement) {
    // Each case names itself, gives the body of the fake crontab script and the text expected
    // back.
    const struct {
        const char* name;
        const char* tool;
        const char* expected;
    } cases[] = {
        {"text, trailing blanks cut", "printf '*/5 * * * * a\\n  0 1 * * * b \\t\\n\\n'",
         "*/5 * * * * a\n  0 1 * * * b"},
        {"only white space", "printf '  \\n\\t\\n'", "None"},
        {"exit 1 whatever it printed", "echo 'no crontab for tester'; exit 1", "None"},
        {"exit 2", "echo 'crontab: cannot open'; exit 2", "Error getting cron tasks. (2)"},
        {"ended by a signal", "kill -9 $$", "Error getting cron tasks. (137)"},
    };
    // One reporter serves every case because GetShellOutput runs the command on each call, so
    // replacing the fake tool between calls changes what it returns.
    auto reporter = Make();
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case name to any failure reported in this pass of the loop.
        SCOPED_TRACE(c.name);
        // AddTool overwrites the same fake crontab for each case, so only the current body runs.
        tools.AddTool(QStringLiteral("crontab"), QString::fromUtf8(c.tool));
        // In the signal case the expected 137 is 128 + 9, the status shells give a command ended
        // by signal 9.
        EXPECT_EQ(
            reporter->GetShellOutput(QStringLiteral("crontab -l"), QStringLiteral("cron tasks")),
            QString::fromUtf8(c.expected));
    }
}

// Uptime keeps leading blanks but cuts trailing ones, replaces blank output with a fixed sentence,
// and on failure quotes the status and the raw output, line break included, rather than the
// generic error text.
TEST_F(Reporter, UptimeIsTrimmedOrReplaced) {
    const struct {
        const char* tool;
        const char* expected;
    } cases[] = {
        {"echo ' 9:00  up 2 days, 3 users  '", " 9:00  up 2 days, 3 users"},
        {"printf ' \\n'", "System uptime not available"},
        {"echo 'uptime: no utmp'; exit 3", "Error (3) getting system uptime : uptime: no utmp\n"},
    };
    auto reporter = Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        tools.AddTool(QStringLiteral("uptime"), QString::fromUtf8(c.tool));
        // The uptime tool is replaced before each call, so each case sees only its own output and
        // status.
        EXPECT_EQ(reporter->GetSystemUptime(), QString::fromUtf8(c.expected));
    }
}

// The scan log passes through four states: no file, an empty file, a file with text, and a null
// FileItem; the last text also appears when the scanner has no logger.
TEST_F(Reporter, ScanLogMissingEmptyPresentOrNil) {
    auto reporter = Make();
    // The log item must be non-null even though no file exists on disk yet, which is what the
    // first two checks rely on.
    const FileItem log = Scanner().GetLogFile();
    ASSERT_TRUE(log);
    EXPECT_EQ(reporter->GetLogContents(log), QStringLiteral("No log file found"));
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("Scan log")),
              QStringLiteral("No log file found"));

    // Opening a QFile for writing creates it empty; the temporary closes it at the end of the
    // statement.
    QFile(log.NativePath()).open(QIODevice::WriteOnly);
    ASSERT_TRUE(log.Exists());
    EXPECT_EQ(reporter->GetLogContents(log), QStringLiteral("Log file is empty"));

    // The contents come unchanged, trailing line breaks included.
    QFile file(log.NativePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two line breaks at the end show that, unlike the other sections, log contents are returned
    // without trimming.
    file.write("2024-01-01 10:00:00 : ----- Scan Started -----\n\n");
    file.close();
    EXPECT_EQ(reporter->GetLogContents(log),
              QStringLiteral("2024-01-01 10:00:00 : ----- Scan Started -----\n\n"));

    // A default FileItem means there is no log file at all, which gives a different text from a
    // log file that is missing on disk.
    EXPECT_EQ(reporter->GetLogContents(FileItem()), QStringLiteral("Error getting log file"));
    // Only a reporter made after DropLogger shows the error text in its Scan log section, so the
    // section is filled when the reporter is made.
    harness.scanner->DropLogger();
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("Scan log")),
              QStringLiteral("Error getting log file"));
}

// The path holds a quote and a blank; the contents must still come back exactly as written.
TEST_F(Reporter, ScanLogWithAQuoteAndABlankInItsPathIsRead) {
    auto reporter = Make();
    const QString path = harness.home.WriteFile(QStringLiteral("it's a log.txt"), "line\n");
    EXPECT_EQ(reporter->GetLogContents(FileItem(path)), QStringLiteral("line\n"));
}

// Folder sections show ls output for the folder, and each state (missing, empty, listed, blank
// output, failing tool) has its own text.
TEST_F(Reporter, FolderListings) {
    const QString agents = QStringLiteral("User launch agents");
    // Missing.
    EXPECT_EQ(SectionText(*Make(), agents), QStringLiteral("Folder does not exist."));
    // Empty: ls prints its summary line.
    harness.home.MakeFolder(QStringLiteral("Library/LaunchAgents"));
    // An empty folder's listing is only the ls summary line.
    EXPECT_EQ(SectionText(*Make(), agents), QStringLiteral("total 0"));
    // Listed, hidden items included, exactly as ls prints it less the trailing line break.
    harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/com.example.agent.plist"), "x");
    harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/.hidden"), "y");
    // A new reporter is made so the two new files are seen.
    const QString listing = SectionText(*Make(), agents);
    const QStringList lines = listing.split(u'\n');
    // Exactly three lines are expected: the summary, then .hidden, then the plist, so hidden items
    // are listed.
    ASSERT_EQ(lines.size(), 3) << listing.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("total ")));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(" .hidden")));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral(" com.example.agent.plist")));
    EXPECT_FALSE(listing.endsWith(u'\n'));

    // Through a fake ls: nothing printed, and a failure.
    tools.AddTool(QStringLiteral("ls"), QStringLiteral("exit 0"));
    EXPECT_EQ(SectionText(*Make(), agents), QStringLiteral("None"));
    // What the tool writes to stderr is not shown; only the status 2 reaches the error text.
    tools.AddTool(QStringLiteral("ls"), QStringLiteral("echo 'ls: denied' >&2; exit 2"));
    EXPECT_EQ(SectionText(*Make(), agents), QStringLiteral("Error getting folder contents. (2)"));
}

// The launch agents section follows the user's home and the other four follow the machine folder,
// both taken from the folders the reporter is given.
TEST_F(Reporter, ListsTheFoldersOfTheHomeAndMachineInUse) {
    // A home whose path holds a quote and a blank is listed like any other.
    TestHome& home = harness.home;
    // Files planted under ../machine, the machine folder of the test home, one per machine-wide
    // section.
    home.WriteFile(QStringLiteral("../machine/Library/LaunchDaemons/com.example.daemon.plist"));
    home.WriteFile(QStringLiteral("../machine/Library/LaunchAgents/com.example.machine.plist"));
    home.WriteFile(QStringLiteral("../machine/Library/StartupItems/Helper/Helper"));
    home.WriteFile(QStringLiteral("../machine/System/Library/StartupItems/Core/Core"));
    // The home is moved to a folder whose name holds a quote and a blank, and the folders are
    // rebuilt with only the home path changed.
    const QString odd = home.Path() + QStringLiteral("/o'dd home");
    ASSERT_TRUE(QDir().rename(home.folders.home.NativePath(), odd));
    harness.folders = SpecialFolders::Build(odd, home.folders.resources.NativePath(),
                                                     home.folders.localLibrary.NativePath(),
                                                     home.folders.system.NativePath());
    // The moved home gets its own launch agent, so the user section must list com.odd.plist from
    // the new path.
    QDir().mkpath(odd + QStringLiteral("/Library/LaunchAgents"));
    QFile(odd + QStringLiteral("/Library/LaunchAgents/com.odd.plist")).open(QIODevice::WriteOnly);

    auto reporter = Make();
    const struct {
        const char* title;
        const char* item;
    } cases[] = {
        {"Startup items", " Helper"},
        {"System startup items", " Core"},
        {"User launch agents", " com.odd.plist"},
        {"System launch agents", " com.example.machine.plist"},
        {"System launch daemons", " com.example.daemon.plist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString text = SectionText(*reporter, QString::fromUtf8(c.title));
        // Each listing starts with the ls summary and ends with the planted item, its name
        // preceded by a blank.
        EXPECT_TRUE(text.startsWith(QStringLiteral("total "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.item))) << text.toStdString();
    }
}

// A browser without extensions gives "None"; Chrome with two extensions shows one block per
// extension: path, name, then modified time, joined by line breaks.
TEST_F(Reporter, BrowserWithoutExtensionsIsNoneAndOneWithThemIsListed) {
    auto reporter = Make();
    for (const char* title : {"Safari extensions", "Chrome extensions", "Firefox extensions"}) {
        EXPECT_EQ(SectionText(*reporter, QString::fromUtf8(title)), QStringLiteral("None"));
    }

    const QString base = QStringLiteral(
        "Library/Application Support/Google/Chrome/Default/Extensions/%1/1.0_0/manifest.json");
    // Two extension folders, each holding one version folder with a manifest naming the extension.
    harness.home.WriteFile(base.arg(QStringLiteral("aaaabbbbccccddddeeeeffffgggghhhh")),
                           R"({"name": "Reader", "version": "1.0"})");
    harness.home.WriteFile(base.arg(QStringLiteral("hhhhggggffffeeeeddddccccbbbbaaaa")),
                           R"({"name": "Notes", "version": "1.0"})");
    // A new reporter is needed because the first was made before the manifests existed.
    reporter = Make();
    // The expected text is built from the scanner's own Chrome collection, so its order follows
    // the collection's index order.
    const auto chrome = Scanner().Inventory()->Chrome();
    ASSERT_EQ(chrome->GetExtensionCount(), 2);
    QStringList blocks;
    for (int i = 0; i < 2; ++i) {
        const FileItem file = chrome->GetExtensionFile(i);
        blocks << file.NativePath() + QStringLiteral("\n     Name: ") +
                      chrome->GetExtensionName(i) + QStringLiteral("\n     Modified: ") +
                      LongDateAndTime(file.ModificationDate());
    }
    // Confirms the expected text holds a real name, so the equality below cannot pass on blocks
    // that came out empty.
    EXPECT_TRUE(blocks.join(u'\n').contains(QStringLiteral("     Name: Reader")));
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("Chrome extensions")), blocks.join(u'\n'));
}

// Browsers of the Chromium family that have data get their own sections, appended after the
// eighteen fixed ones.
TEST_F(Reporter, EachBrowserOfTheFamilyThatIsThereGetsASectionAfterTheScanLog) {
    // The planted home gives data to Chrome (two profiles), Brave, Edge, Vivaldi and Opera, going
    // by the expected titles below.
    const ChromiumFamilyHome planted(harness.home);
    auto reporter = Make();
    QStringList titles;
    for (const auto& section : reporter->SystemInfo()) {
        titles << section.first;
    }
    // The eighteen sections first, then the browsers found in the home or the machine, in the
    // family's order; Chromium, Arc and Yandex are not there.
    ASSERT_EQ(titles.size(), 22) << titles.join(u',').toStdString();
    // Indices 3 and 4 are the fourth and fifth fixed sections, between Firefox extensions and
    // Login items.
    EXPECT_EQ(titles.mid(3, 2),
              (QStringList{"Browser addresses", "Extensions forced by policy"}));
    // Index 17 is the last fixed section; family browsers start at index 18.
    EXPECT_EQ(titles.at(17), QStringLiteral("Scan log"));
    EXPECT_EQ(titles.mid(18), (QStringList{"Brave Browser extensions", "Microsoft Edge extensions",
                                           "Vivaldi extensions", "Opera extensions"}));

    // The same block as every browser's, and Chrome's lists each of its profiles.
    const auto block = [](const QString& path, const QString& name) {
        return path + QStringLiteral("\n     Name: ") + name + QStringLiteral("\n     Modified: ") +
               LongDateAndTime(FileItem(path).ModificationDate());
    };
    // Chrome's section lists the default profile's extension, then the second profile's.
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("Chrome extensions")),
              block(planted.chromeDefault, QStringLiteral("Default Helper")) + u'\n' +
                  block(planted.chromeProfile2, QStringLiteral("Free Twit Tube")));
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("Vivaldi extensions")),
              block(planted.vivaldiJson, QStringLiteral("Packed Tool")));

    // A browser whose data folder is there without extensions says so.
    harness.home.MakeFolder(QStringLiteral("Library/Application Support/Arc/User Data"));
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("Arc extensions")), QStringLiteral("None"));
}

// IsAdministrator judges the text printed by groups, with no fixture. On the Mac, "admin" must
// have a blank on both sides, in any case, so a first or last group never counts. Elsewhere the
// groups after the colon count only as whole names (admin, sudo, wheel); a user named root counts,
// names containing those words do not, a user named sudo without the groups does not, and empty
// text is false.
TEST(SystemFactsAdministrator, TheMacAndTheLinuxTests) {
    const struct {
        SystemFacts::Kind kind;
        const char* groups;
        bool admin;
    } cases[] = {
        // The Mac's test wants a blank on both sides of "admin".
        {SystemFacts::Kind::Mac, "admin staff everyone\n", false},
        {SystemFacts::Kind::Mac, "staff everyone admin\n", false},
        {SystemFacts::Kind::Mac, "staff admin everyone\n", true},
        {SystemFacts::Kind::Mac, "staff ADMIN everyone\n", true},
        {SystemFacts::Kind::Mac, "staff administrators everyone\n", false},
        // Elsewhere: membership of an administrators' group, or root itself.
        {SystemFacts::Kind::Linux, "tester : admin staff\n", true},
        {SystemFacts::Kind::Linux, "tester : staff admin\n", true},
        {SystemFacts::Kind::Linux, "tester : staff sudo audio\n", true},
        {SystemFacts::Kind::Linux, "tester : wheel\n", true},
        {SystemFacts::Kind::Linux, "root : root\n", true},
        {SystemFacts::Kind::Linux, "tester : staff administrators sudoers\n", false},
        {SystemFacts::Kind::Linux, "tester : root-like\n", false},
        {SystemFacts::Kind::Linux, "sudo : staff\n", false},
        {SystemFacts::Kind::Linux, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups);
        // Each case builds a fresh SystemFacts of its kind, so no state carries between cases.
        EXPECT_EQ(SystemFacts(c.kind).IsAdministrator(QString::fromUtf8(c.groups)), c.admin);
    }
}

// The groups output decides IsAdmin, and only for an administrator is the root cron script called;
// otherwise a fixed sentence fills the section.
TEST_F(Reporter, RootCronTasksOnlyForAnAdministrator) {
    const struct {
        const char* groups;
        bool admin;
    } cases[] = {
        {"tester : admin staff", true},
        {"tester : staff admin", true},
        {"tester : staff sudo audio", true},
        {"tester : staff audio", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups);
        // The groups text goes inside single quotes; none of these cases hold a quote, so echo
        // prints it unchanged.
        tools.AddTool(QStringLiteral("groups"), QStringLiteral("echo '%1'").arg(c.groups));
        // Clearing the log of calls lets the last check see only the calls made by this pass's
        // reporter.
        scripts.calls.clear();
        auto reporter = Make();
        EXPECT_EQ(reporter->IsAdmin(), c.admin);
        EXPECT_EQ(SectionText(*reporter, QStringLiteral("Root cron tasks")),
                  c.admin ? scripts.rootCronTasks
                          : QStringLiteral("Must log in as admin user to see root cron tasks."));
        EXPECT_EQ(scripts.calls.contains(QStringLiteral("GetRootCronTasks")), c.admin);
    }
}

TEST_F(Reporter, MacCommandLinesRunWithTheMacTools) {
    facts = SystemFacts(SystemFacts::Kind::Mac);
    // kextstat's columns: the bundle identifier starts at column 53; Apple's own are left out.
    const QString columns = QStringLiteral("  120    0 0xffffff7f82ab1000 0x5000     0x5000");
    tools.AddTool(QStringLiteral("kextstat"),
                  QStringLiteral("cat <<'EOF'\n%1com.apple.kpi.bsd (13.4.0)\n"
                                 "%1com.example.driver (2.1) <7 5 4>\nEOF")
                      .arg(columns.leftJustified(52)));
    // "admin" with a blank on both sides makes a Mac administrator, so the root cron script is
    // called exactly once.
    tools.AddTool(QStringLiteral("groups"), QStringLiteral("echo 'staff admin everyone'"));
    auto reporter = Make();
    EXPECT_TRUE(reporter->IsAdmin());
    EXPECT_EQ(scripts.calls.count(QStringLiteral("GetRootCronTasks")), 1);
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("Third-party kernel extensions")),
              QStringLiteral("com.example.driver (2.1) <7 5 4>"));
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("DNS settings")),
              QStringLiteral("Server:\t\t10.0.0.53"));
    // DNSSettingsCommand places the host name in the nslookup command line and keeps only the
    // Server lines.
    EXPECT_EQ(facts.DNSSettingsCommand(QStringLiteral("example.com")),
              QStringLiteral("nslookup example.com | grep Server.*"));
    EXPECT_EQ(facts.KernelExtensionsCommand(),
              QStringLiteral("kextstat -l | grep -v com.apple | cut -c53-"));
    EXPECT_EQ(facts.UserCronTasksCommand(), QStringLiteral("crontab -l"));
}

// On Linux the kernel extensions section reads the modules list and keeps modules whose taint
// flags hold O or E, each shown as name and flags: vboxdrv (OE), wl (POE), zfs (PO) and mystery
// (E) stay, while ext4 (no flags) and nvidia_drm (P only) are dropped.
TEST_F(Reporter, LinuxKernelModulesOutOfTreeOrUnsigned) {
    facts.modulesFile =
        Write(QStringLiteral("modules-tainted"),
              "vboxdrv 696320 2 vboxnetadp,vboxnetflt, Live 0x0000000000000000 (OE)\n"
              "ext4 1003520 1 - Live 0x0000000000000000\n"
              "wl 6463488 0 - Live 0x0000000000000000 (POE)\n"
              "nvidia_drm 77824 4 - Live 0x0000000000000000 (P)\n"
              "zfs 3792896 7 zunicode,zzstd, Live 0x0000000000000000 (PO)\n"
              "mystery 16384 0 - Live 0x0000000000000000 (E)\n");
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("Third-party kernel extensions")),
              QStringLiteral("vboxdrv (OE)\nwl (POE)\nzfs (PO)\nmystery (E)"));
    // None out of tree, a kernel without the list (no modules at all), and a list that cannot
    // be read.
    facts.modulesFile = Write(QStringLiteral("modules-clean"), "ext4 1003520 1 - Live 0x0\n");
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("Third-party kernel extensions")),
              QStringLiteral("None"));
    // A missing list file is taken as a kernel with no modules, also "None".
    facts.modulesFile = harness.home.Path() + QStringLiteral("/no-such-modules");
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("Third-party kernel extensions")),
              QStringLiteral("None"));
    // A folder in place of the list cannot be read as a file, which gives the error text with
    // status 2.
    facts.modulesFile = harness.home.MakeFolder(QStringLiteral("modules-folder"));
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("Third-party kernel extensions")),
              QStringLiteral("Error getting kext list. (2)"));
}

// With nslookup the DNS section shows its Server line; without it, the nameserver lines of the
// resolver file, with comments and search lines dropped.
TEST_F(Reporter, LinuxDNSFromNslookupOrTheResolver) {
    facts.hasNslookup = true;
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("DNS settings")),
              QStringLiteral("Server:\t\t10.0.0.53"));
    // nslookup that cannot reach a server prints no Server line.
    tools.AddTool(QStringLiteral("nslookup"),
                  QStringLiteral("echo ';; connection timed out; no servers could be reached'; "
                                 "exit 1"));
    // A failing nslookup prints no Server line, so the section is "None", not an error.
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("DNS settings")), QStringLiteral("None"));

    facts.hasNslookup = false;
    facts.resolverFile = Write(QStringLiteral("resolv-two"),
                               "# generated\nsearch example.lan\nnameserver 10.0.0.53\n"
                               "nameserver 2001:db8::1\n");
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("DNS settings")),
              QStringLiteral("nameserver 10.0.0.53\nnameserver 2001:db8::1"));
    // No configuration at all names no server.
    facts.resolverFile = harness.home.Path() + QStringLiteral("/no-resolv.conf");
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("DNS settings")), QStringLiteral("None"));
}

// launchd.conf is read from the machine folder in use: "None" when absent, otherwise its text
// without the trailing line break.
TEST_F(Reporter, LaunchdConfOfTheMachineInUse) {
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("launchd.conf contents")),
              QStringLiteral("None"));
    harness.home.WriteFile(QStringLiteral("../machine/private/etc/launchd.conf"),
                           "setenv DYLD_INSERT_LIBRARIES /Library/x.dylib\n");
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("launchd.conf contents")),
              QStringLiteral("setenv DYLD_INSERT_LIBRARIES /Library/x.dylib"));
    // The file of the real machine, where the machine is the real one.
    SpecialFolders real = harness.home.folders;
    // With the system folder at /System, the real machine's file at /private/etc/launchd.conf is
    // used.
    real.system = FileItem(QStringLiteral("/System"));
    EXPECT_EQ(SystemFacts::LaunchdConfFile(real).NativePath(),
              QStringLiteral("/private/etc/launchd.conf"));
}

TEST_F(Reporter, WithoutACrontabToolThereAreNoUserCronTasks) {
    // Never a "not found" text: without the tool there is no cron, so no task.
    auto reporter = Make();
    const QString fakes = harness.home.Path() + QStringLiteral("/fake-tools");
    QFile::remove(fakes + QStringLiteral("/crontab"));
    const QByteArray path = qgetenv("PATH");
    // PATH then holds only the fake tools folder, from which crontab was removed, so no crontab
    // can be found.
    qputenv("PATH", QFile::encodeName(fakes));
    const QString text =
        reporter->GetShellOutput(facts.UserCronTasksCommand(), QStringLiteral("cron tasks"));
    // PATH is restored before the check, so a failure cannot leave it changed for later tests.
    qputenv("PATH", path);
    EXPECT_EQ(text, QStringLiteral("None"));
}

// When the login items source fails, gathering stops: only the five sections before Login items
// remain, and the stub's error is logged as coming from the constructor.
TEST_F(Reporter, AFailingSourceEndsTheGatheringAndIsLogged) {
    scripts.failLoginItems = true;
    // ConsoleCapture collects what is written to the console while it lives.
    ConsoleCapture console;
    auto reporter = Make();
    QStringList titles;
    for (const auto& section : reporter->SystemInfo()) {
        titles << section.first;
    }
    EXPECT_EQ(titles,
              (QStringList{"Safari extensions", "Chrome extensions", "Firefox extensions",
                           "Browser addresses", "Extensions forced by policy"}));
    EXPECT_TRUE(console.Contains(
        QStringLiteral("Error (7) in CSystemReporter.Constructor : no login items")))
        << console.Lines().join(u'\n').toStdString();
}

// If the system version cannot be had, GetReport returns an empty string and logs the error rather
// than returning part of a report.
TEST_F(Reporter, AReportThatCannotBeMadeIsEmptyAndLogged) {
    scripts.failSystemVersion = true;
    ConsoleCapture console;
    EXPECT_EQ(Make()->GetReport(), QString());
    EXPECT_TRUE(
        console.Contains(QStringLiteral("Error (9) in CSystemReporter.GetReport : no version")));
}

// A fixed clock makes the header date predictable; the header is name, version and date, then the
// system version and uptime lines, then each section as title, dashes, text and a blank line, with
// none after the last.
TEST_F(Reporter, WholeReportLayout) {
    const QDateTime moment(QDate(2024, 3, 9), QTime(14, 5, 6));
    Clock::SetSource([moment] { return moment; });
    harness.home.MakeFolder(QStringLiteral("Library/LaunchAgents"));
    // The fake ls prints two line breaks after its summary; the report shows "total 0", so all
    // trailing breaks are cut.
    tools.AddTool(QStringLiteral("ls"), QStringLiteral("printf 'total 0\\n\\n'"));
    tools.AddTool(QStringLiteral("crontab"), QStringLiteral("printf '@reboot /bin/true\\n'"));
    auto reporter = Make();
    const QString report = reporter->GetReport();
    // The clock source is reset before checking, so later tests see the real time even if this one
    // fails.
    Clock::SetSource({});

    const QString expected =
        QStringLiteral("Purgewell ") + AppVersion::Long() + QStringLiteral(" system report - ") +
        LongDateAndTime(moment) + QStringLiteral("\n") +
        QStringLiteral("Mac OS X version 10.9.5\n"
                       " 10:15:02 up 3 days,  2:04,  1 user,  load average: 0.10, 0.20, 0.30\n"
                       "\n"
                       "Safari extensions\n---------------\nNone\n\n"
                       "Chrome extensions\n---------------\nNone\n\n"
                       "Firefox extensions\n---------------\nNone\n\n"
                       "Browser addresses\n---------------\nNone\n\n"
                       "Extensions forced by policy\n---------------\nNone\n\n"
                       "Login items\n---------------\nDropbox, Spotify\n\n"
                       "Startup items\n---------------\nFolder does not exist.\n\n"
                       "System startup items\n---------------\nFolder does not exist.\n\n"
                       "User launch agents\n---------------\ntotal 0\n\n"
                       "System launch agents\n---------------\nFolder does not exist.\n\n"
                       "System launch daemons\n---------------\nFolder does not exist.\n\n"
                       "Third-party kernel extensions\n---------------\nNone\n\n"
                       "User cron tasks\n---------------\n@reboot /bin/true\n\n"
                       "Root cron tasks\n---------------\n"
                       "Must log in as admin user to see root cron tasks.\n\n"
                       "launchd.conf contents\n---------------\nNone\n\n"
                       "DNS settings\n---------------\nServer:\t\t10.0.0.53\n\n"
                       "Hosts file\n---------------\n127.0.0.1\tlocalhost\n\n"
                       "Scan log\n---------------\nNo log file found");
    EXPECT_EQ(report, expected);
}

} // namespace

// Browser addresses lists each profile's and policy's configured address, naming browser, profile
// or policy file, and kind; forced extensions list each as browser, identifier and policy path.
TEST_F(Reporter, ListsEveryBrowsersAddressesAndThePolicyForcedExtensions) {
    InventoryHome::Plant(harness.home);
    // The reporter must use the folders of the planted home so the planted machine policy is
    // found.
    harness.folders = harness.home.folders;
    auto reporter = Make();
    const QString policy =
        InventoryHome::Machine(harness.home) + u'/' + InventoryHome::kChromePolicy;
    const QStringList addresses =
        SectionText(*reporter, QStringLiteral("Browser addresses")).split(u'\n');
    EXPECT_TRUE(addresses.contains(QStringLiteral(
        "Google Chrome, profile Default, search engine: https://find.hijack.example/q?s={searchTerms}")));
    EXPECT_TRUE(addresses.contains(QStringLiteral("Google Chrome policy %1, home page: "
                                                  "https://intranet.example/")
                                       .arg(policy)))
        << addresses.join(u'\n').toStdString();
    const QStringList forced =
        SectionText(*reporter, QStringLiteral("Extensions forced by policy")).split(u'\n');
    // Three forced extensions are expected from the planted data; one is Chrome's, named with its
    // policy file.
    EXPECT_EQ(forced.size(), 3);
    EXPECT_TRUE(forced.contains(
        QStringLiteral("Google Chrome: %1 (%2)").arg(InventoryHome::kForced, policy)));
}

namespace {

// The sentence that replaces a file the report does not show.
QString NotPlain(const QString& path) {
    // The tests compare this sentence exactly, with the path as given to the reporter.
    return QStringLiteral("The file %1 is not a plain file; it is not shown.").arg(path);
}

// Every section that shows a whole file refuses a symbolic link, even to a readable file, and a
// file over the size cap, showing a sentence about the file instead of its contents.
TEST_F(Reporter, FilesShownWholeAreNeverReadThroughALinkNorWhenTooLarge) {
    const QString secret = Write(QStringLiteral("id_rsa"), "-----BEGIN SECRET KEY-----\n");
    const QString launchd =
        QDir::cleanPath(harness.home.PathOf(QStringLiteral("../machine/private/etc/launchd.conf")));
    QDir().mkpath(QFileInfo(launchd).path());
    // launchd.conf, the hosts file, the resolver file and the scan log are each made links to the
    // same private file.
    ASSERT_TRUE(QFile::link(secret, launchd));
    facts.hostsFile = harness.home.Path() + QStringLiteral("/files/hosts-link");
    ASSERT_TRUE(QFile::link(secret, facts.hostsFile));
    // Without nslookup the DNS section reads the resolver file, so the link is reached.
    facts.hasNslookup = false;
    facts.resolverFile = harness.home.Path() + QStringLiteral("/files/resolv-link");
    ASSERT_TRUE(QFile::link(secret, facts.resolverFile));
    const FileItem log = Scanner().GetLogFile();
    ASSERT_TRUE(QFile::link(secret, log.NativePath()));

    auto reporter = Make();
    const struct {
        const char* title;
        QString path;
    } cases[] = {
        {"launchd.conf contents", launchd},
        {"Hosts file", facts.hostsFile},
        {"DNS settings", facts.resolverFile},
        {"Scan log", log.NativePath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(SectionText(*reporter, QString::fromUtf8(c.title)), NotPlain(c.path));
    }
    // Text from the linked file must appear nowhere in the whole report.
    EXPECT_FALSE(reporter->GetReport().contains(QStringLiteral("SECRET")));

    // A file larger than the cap (sparse: no disk space taken) is not read at all.
    facts.hostsFile = Write(QStringLiteral("hosts-huge"), "127.0.0.1 localhost\n");
    // kSmallFileCap + 1 is the smallest size over the cap; resizing makes the file sparse, so the
    // test uses no real disk space.
    ASSERT_TRUE(QFile::resize(facts.hostsFile, RegularFile::kSmallFileCap + 1));
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("Hosts file")),
              QStringLiteral("The file %1 is larger than %2 bytes; it is not shown.")
                  .arg(facts.hostsFile)
                  .arg(RegularFile::kSmallFileCap));
}

// With the system root set to a mounted disk, facts of the running machine (uptime, kernel
// extensions, DNS) are replaced by one sentence, while files are read from the disk itself.
TEST_F(Reporter, AMountedDiskShowsItsOwnFilesAndNoFactOfTheRunningMachine) {
    const QString disk = QDir::cleanPath(harness.home.MakeFolder(QStringLiteral("../disk")));
    // The user cron tab on the disk is found by the home folder's name.
    const QString user = harness.home.folders.home.Name();
    harness.home.WriteFile(QStringLiteral("../disk/private/etc/hosts"), "10.6.6.6\tads.example\n");
    harness.home.WriteFile(QStringLiteral("../disk/private/var/at/tabs/") + user,
                           "@reboot /Users/x/.hidden/run\n");
    const QString secret = Write(QStringLiteral("root-tab"), "0 * * * * technician's own\n");
    // The disk's root tab is a link, which is refused like any linked file.
    ASSERT_TRUE(QFile::link(secret, disk + QStringLiteral("/private/var/at/tabs/root")));
    harness.folders = harness.home.folders.WithSystemRoot(disk);

    auto reporter = Make();
    const QString notHere =
        QStringLiteral("Not available for a mounted disk: this describes a running machine.");
    EXPECT_EQ(reporter->GetSystemUptime(), notHere);
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("Third-party kernel extensions")), notHere);
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("DNS settings")), notHere);
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("Hosts file")),
              QStringLiteral("10.6.6.6\tads.example"));
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("User cron tasks")),
              QStringLiteral("@reboot /Users/x/.hidden/run"));
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("Root cron tasks")),
              NotPlain(disk + QStringLiteral("/private/var/at/tabs/root")));
    EXPECT_EQ(SectionText(*reporter, QStringLiteral("launchd.conf contents")),
              QStringLiteral("None"));

    // The older folder of tabs, as a link that leads off the disk: not read.
    QDir(disk + QStringLiteral("/private/var")).removeRecursively();
    const QString elsewhere = harness.home.MakeFolder(QStringLiteral("../elsewhere/tabs"));
    harness.home.WriteFile(QStringLiteral("../elsewhere/tabs/root"), "technician's root\n");
    harness.home.MakeFolder(QStringLiteral("../disk/usr/lib"));
    // usr/lib/cron links to the parent of elsewhere/tabs, so cron/tabs/root resolves outside the
    // disk and is not read; the sentence names the path on the disk.
    ASSERT_TRUE(QFile::link(QFileInfo(elsewhere).path(), disk + QStringLiteral("/usr/lib/cron")));
    EXPECT_EQ(SectionText(*Make(), QStringLiteral("Root cron tasks")),
              QStringLiteral("The file %1/usr/lib/cron/tabs/root lies outside the mounted disk; "
                             "it is not shown.")
                  .arg(disk));
}

// Control characters in an extension name, a launch agent's file name and the login items must
// show as visible escapes, so no forged heading or terminal sequence reaches the report.
TEST_F(Reporter, NamesWithControlCharactersNeitherDriveTheTerminalNorForgeASection) {
    // The doubled backslashes leave JSON escapes in the manifest, which the JSON parser turns into
    // ESC, BEL and line breaks in the name.
    const QByteArray forged = "Evil\\u001b]0;pwned\\u0007\\nLogin items\\n---------------\\nTail";
    harness.home.WriteFile(
        QStringLiteral("Library/Application Support/Google/Chrome/Default/Extensions/"
                       "aaaabbbbccccddddeeeeffffgggghhhh/1.0_0/manifest.json"),
        "{\"name\": \"" + forged + "\", \"version\": \"1.0\"}");
    // Here the file name itself holds real line breaks and an ESC.
    harness.home.WriteFile(QString::fromUtf8("Library/LaunchAgents/a\nLogin items\n"
                                             "---------------\n\x1b[2J.plist"),
                           "x");
    scripts.loginItems = QString::fromUtf8("Dropbox\x1b]0;title\x07");

    const QString report = Make()->GetReport();
    // A single Login items heading means the forged headings did not get through as real ones.
    EXPECT_EQ(report.count(QStringLiteral("Login items\n---------------\n")), 1)
        << report.toStdString();
    EXPECT_FALSE(report.contains(QChar(0x1b)));
    EXPECT_FALSE(report.contains(QChar(0x07)));
    // ESC and BEL show as uppercase hex escapes and line breaks as \n, while the real break after
    // the name stays.
    EXPECT_TRUE(report.contains(QStringLiteral(
        "     Name: Evil\\x1B]0;pwned\\x07\\nLogin items\\n---------------\\nTail\n")))
        << report.toStdString();
    EXPECT_TRUE(
        report.contains(QStringLiteral(" a\\nLogin items\\n---------------\\n\\x1B[2J.plist\n")));
    EXPECT_TRUE(report.contains(
        QStringLiteral("Login items\n---------------\nDropbox\\x1B]0;title\\x07\n")));
}

} // namespace
