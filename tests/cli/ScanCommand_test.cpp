// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/AppConfig.h"
#include "support/ProgramRun.h"
#include "support/ScannerHarness.h"
#include "support/WithoutReadingEverything.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture shared by the scan tests below; gtest builds a new instance for each test, so each test
// starts from its own harness with its own home and keys.
class ScanCommand : public ::testing::Test {
protected:
    // Runs the command line tool once as a new process against the harness home, signed with the
    // harness public key and with --offline. Any extra options are appended after these, so
    // callers only add what their case needs. Two calls in one test see the same files on disk.
    ProgramRun Scan(QStringList extra = {}) {
        return RunCli(QStringList{"scan", "--home", Home(), "--public-key",
                                  harness.Keys().PublicKey(), "--offline"} +
                      extra);
    }
    // The harness home's native path, which the tests also match in the tool's output.
    QString Home() const { return harness.home.folders.home.NativePath(); }

    // Holds the test home, the signature file and the key pair that Scan() passes to the tool.
    ScannerHarness harness;
};

// Covers text and JSON output for four families. "Absent" has no file and must not appear, which
// leaves 3 families with 2 + 1 + 1 = 4 items. The login family matches "macshield" against the
// entry named MacShield, and MacGuard has no entry. The optional item matches "SEARCH\.example"
// against the file text "search.example", so the expected output depends on a match that ignores
// case.
TEST_F(ScanCommand, PrintsFindingsByFamilyAndExitsOne) {
    const QString agent = harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"));
    const QString prefs = harness.home.WriteFile(QStringLiteral("Library/Preferences/p.plist"),
                                                 "home=search.example");
    // Lies beside the home, not in it, and is named by an absolute path with no relativeTo. This
    // shows that such items are read from the absolute path.
    const QString machine = harness.home.WriteFile(QStringLiteral("../machine/Library/x"));
    // A login item, read by the real helper script from the test home's autostart entries.
    harness.home.WriteFile(QStringLiteral(".config/autostart/shield.desktop"),
                           "[Desktop Entry]\nType=Application\nName=MacShield\nExec=true\n");
    // The &quot; and backslash in the third name test that the name is printed decoded and
    // unchanged. %1 receives the cleaned absolute path of the machine file.
    harness.WriteSignatures(QStringLiteral(R"(<signatures version="9">
  <adware name="First" ffdamage="true">
    <item type="path" relativeTo="home" optional="true" havingContent="SEARCH\.example">Library/Preferences/p.plist</item>
    <item type="path" relativeTo="home">Library/LaunchAgents/a.plist</item>
  </adware>
  <adware name="Absent"><item type="path" relativeTo="home">Library/none</item></adware>
  <adware name="Say &quot;hi&quot; \ there"><item type="path">%1</item></adware>
  <adware name="MacDefender"><item type="login">macshield</item><item type="login">MacGuard</item></adware>
</signatures>)")
                                .arg(QDir::cleanPath(machine))
                                .toUtf8());

    const ProgramRun text = Scan();
    EXPECT_EQ(text.exitCode, 1) << text.err.toStdString();
    EXPECT_EQ(text.err, QString());
    // Families print in signature order. Inside "First", the required agent comes before the
    // optional preferences file, although the signature lists the optional one first. The whole
    // output is compared exactly, so any extra line fails.
    EXPECT_EQ(text.out, QStringLiteral("Scanned %1 with adware signatures version 9.\n\n"
                                       "First (damages Firefox)\n"
                                       "    %2\n"
                                       "    [optional] %3\n"
                                       "Say \"hi\" \\ there\n"
                                       "    %4\n"
                                       "MacDefender\n"
                                       "    Login item named: macshield\n\n"
                                       "Found 3 adware families (4 items).\n")
                            .arg(Home(), agent, prefs, QDir::cleanPath(machine)));

    // The same scan with --json must give the same result and exit status.
    const ProgramRun json = Scan({QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 1);
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    // Parsing alone cannot check key order or spacing, so the opening text is compared as written.
    EXPECT_TRUE(json.out.startsWith(QStringLiteral("{\"signaturesVersion\": 9, \"families\": [")));
    EXPECT_EQ(root.value("signaturesVersion").toInt(), 9);
    const QJsonArray families = root.value("families").toArray();
    // Three families, because a family with nothing found is left out of the JSON as it is of the
    // text.
    ASSERT_EQ(families.size(), 3);
    const QJsonObject first = families.at(0).toObject();
    EXPECT_EQ(first.value("name").toString(), QStringLiteral("First"));
    EXPECT_TRUE(first.value("damagesFirefox").toBool());
    const QJsonArray findings = first.value("findings").toArray();
    ASSERT_EQ(findings.size(), 2);
    // Same order as the text: the required file first with optional false, then the optional one.
    EXPECT_EQ(findings.at(0).toObject(),
              (QJsonObject{{"kind", "file"}, {"description", agent}, {"optional", false}}));
    EXPECT_EQ(findings.at(1).toObject(),
              (QJsonObject{{"kind", "file"}, {"description", prefs}, {"optional", true}}));
    EXPECT_EQ(families.at(1).toObject().value("name").toString(),
              QStringLiteral("Say \"hi\" \\ there"));
    // The login finding is reported with its own kind rather than "file".
    EXPECT_EQ(families.at(2).toObject().value("findings").toArray().at(0).toObject().value("kind"),
              QStringLiteral("login"));
}

// The only signature item names the path x, which the home lacks, so nothing is found and the exit
// status is 0.
TEST_F(ScanCommand, NothingFoundExitsZero) {
    harness.WriteSignatures(
        R"(<signatures version="4"><a name="A"><i type="path" relativeTo="home">x</i></a></signatures>)");
    const ProgramRun text = Scan();
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    // After the header line and a blank line, the text ends in one fixed sentence.
    EXPECT_TRUE(text.out.endsWith(QStringLiteral("\n\nNo adware found.\n")));
    // The terminal is told in its own words: nothing of the desktop's messages or buttons.
    EXPECT_EQ(text.err, QString());
    const ProgramRun json = Scan({QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0);
    // Exact equality, so an empty scan adds no keys beyond the version and an empty families
    // array.
    EXPECT_EQ(json.out, QStringLiteral("{\"signaturesVersion\": 4, \"families\": []}\n"));
}

// A folder the scan could not read leaves it partial: nothing found is then no all-clear. The
// text lists what could not be read, the JSON says "partial" with the list, and the exit status
// is the error's (2); what was found still exits 1, with the same lists.
TEST_F(ScanCommand, APartialScanListsWhatItCouldNotReadAndIsNeverClean) {
    // The agent file sits inside the folder that is made unreadable below, so the scan cannot see
    // it.
    harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/com.evil.agent.plist"), "x");
    harness.home.WriteFile(QStringLiteral("Library/found.plist"), "x");
    const QString agents = harness.home.PathOf(QStringLiteral("Library/LaunchAgents"));
    // Mode 0 on the folder makes listing it fail with "Permission denied", except for root.
    ASSERT_EQ(::chmod(QFile::encodeName(agents).constData(), 0), 0);
    const WithoutReadingEverything asAnOwner;
    // Root would read the folder anyway. If asAnOwner could not give that up, the mode is restored
    // before skipping, so the harness can clean up the home.
    if (::geteuid() == 0 && !asAnOwner.Lowered()) {
        ::chmod(QFile::encodeName(agents).constData(), 0700);
        GTEST_SKIP() << "root reads every folder and could not give that up";
    }
    // The exact line expected in the text output, built from the unreadable folder's path.
    const QString line = QStringLiteral("Could not read %1: Permission denied").arg(agents);
    // The case with nothing found must exit 2, since the unreadable folder rules out an all-clear.
    // The case that finds Library/found.plist exits 1 and still lists the folder.
    const struct {
        const char* name;
        const char* extraItem;
        int exitCode;
    } cases[] = {
        {"nothing found", "", 2},
        {"something found", R"(<item type="path" relativeTo="home">Library/found.plist</item>)", 1},
    };
    // Both cases share the unreadable folder. Only the signatures are rewritten each time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.WriteSignatures(QStringLiteral(R"(<signatures version="5"><adware name="Agent">
  <item type="path" relativeTo="home">Library/LaunchAgents/com.evil.agent.plist</item>%1
</adware></signatures>)")
                                    .arg(QString::fromLatin1(c.extraItem))
                                    .toUtf8());
        const ProgramRun text = Scan();
        EXPECT_EQ(text.exitCode, c.exitCode) << text.err.toStdString();
        // The partial section follows a blank line and lists each unreadable path on an indented
        // line.
        EXPECT_TRUE(text.out.contains(QStringLiteral("\nThe scan is partial:\n    ") + line + u'\n'))
            << text.out.toStdString();
        const ProgramRun json = Scan({QStringLiteral("--json")});
        EXPECT_EQ(json.exitCode, c.exitCode);
        const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
        EXPECT_TRUE(root.value("partial").toBool()) << json.out.toStdString();
        // Exactly one entry, holding the path and the system's reason text.
        EXPECT_EQ(root.value("couldNotRead").toArray(),
                  (QJsonArray{QJsonObject{{"path", agents}, {"reason", "Permission denied"}}}));
        // No file went past the content cap here, so this list is present but empty.
        EXPECT_EQ(root.value("notFullySearched").toArray(), QJsonArray());
    }
    ::chmod(QFile::encodeName(agents).constData(), 0700);
}

// A file grown sparse past the content cap, whose text lies past it, is a finding to review: the
// text marks it, the JSON says "review" and lists it as not fully searched, and --remove --yes
// leaves it where it is, since nothing confirmed it.
TEST_F(ScanCommand, AFindingToReviewIsShownButNeverRemovedUnasked) {
    // Created empty, then grown sparse below, so the test does not write 256 MiB of data.
    const QString prefs = harness.home.WriteFile(QStringLiteral("Library/Preferences/p.plist"));
    {
        QFile file(prefs);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // 256 × 1024 × 1024 + 4096 = 268439552 bytes, mostly holes.
        ASSERT_TRUE(file.resize(256LL * 1024 * 1024 + 4096));
        // The text starts at 268435556, which is 100 bytes past the 256 MiB mark.
        ASSERT_TRUE(file.seek(256LL * 1024 * 1024 + 100));
        // Those 20 bytes end at 268435576, still inside the resized length, so the file size stays
        // 268439552.
        file.write("home=search.example\n");
    }
    harness.WriteSignatures(R"(<signatures version="6"><adware name="Hijack">
  <item type="path" relativeTo="home" havingContent="search\.example">Library/Preferences/p.plist</item>
</adware></signatures>)");
    const ProgramRun json = Scan({QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 1) << json.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
    const QJsonObject finding = root.value("families")
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value("findings")
                                    .toArray()
                                    .at(0)
                                    .toObject();
    // Unlike the findings of the first test, this one carries "review": true.
    EXPECT_EQ(finding, (QJsonObject{{"kind", "file"},
                                    {"description", prefs},
                                    {"optional", false},
                                    {"review", true}}));
    // Something was found, yet the scan is still marked partial because the file was not fully
    // searched.
    EXPECT_TRUE(root.value("partial").toBool());
    EXPECT_EQ(root.value("notFullySearched").toArray().at(0).toObject().value("path"), prefs);

    // --remove --yes removes without asking, so the check below shows that review findings are
    // kept out of that removal.
    const ProgramRun removal = Scan({QStringLiteral("--remove"), QStringLiteral("--yes")});
    EXPECT_TRUE(removal.out.contains(QStringLiteral("    [review] ") + prefs + u'\n'))
        << removal.out.toStdString();
    // The file must still exist after the removal run.
    EXPECT_TRUE(QFile::exists(prefs)) << "a finding to review is not removed unasked";
}

// Placeholders in the home's path are text like any other: they never take a value meant for
// another place of the line.
TEST_F(ScanCommand, AHomePathWithPlaceholdersIsPrintedAsItIs) {
    // The folder name holds %1 and %2. If any value of the header line were put into the path's
    // own placeholders, the "Scanned ..." prefix below would not match.
    const QString home = harness.home.MakeFolder(QStringLiteral("odd %1 %2 home"));
    // This home is not the harness home, so the signature file and its signature are placed by
    // hand in the application folder under it.
    const QString folder =
        home + QStringLiteral("/Library/Application Support/") + AppConfig::ApplicationIdentifier();
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/signatures.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<signatures version="4"><a name="A"><i type="path">x</i></a></signatures>)");
    file.close();
    // Signs with the harness keys so the public key given below accepts the file.
    harness.Keys().Sign(file.fileName(), folder + QStringLiteral("/signatures.sha1"));

    // Calls RunCli directly because Scan() always passes the harness home.
    const ProgramRun text =
        RunCli({"scan", "--home", home, "--public-key", harness.Keys().PublicKey(), "--offline"});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.startsWith(QStringLiteral("Scanned ") + home +
                                    QStringLiteral(" with adware signatures version 4.\n\n")))
        << text.out.toStdString();
}

TEST_F(ScanCommand, ErrorsExitTwoWithTheirMessageOnStandardError) {
    harness.WriteSignatures(R"(<signatures version="4"/>)");
    // A second key pair. Its public key does not match the harness signature, which gives
    // "Signatures invalid!".
    const QString other = TestKeyPair(harness.home.Path() + QStringLiteral("/other")).PublicKey();
    struct Case {
        QStringList arguments;
        QString error;
    };
    const QList<Case> cases = {
        {{"scan", "--home", Home(), "--offline", "--bogus"}, "unknown option \"--bogus\""},
        {{"scan", "--home", Home() + "/nowhere", "--offline"}, "does not exist"},
        {{"scan", "--home", Home(), "--offline", "--public-key", Home() + "/no.pem"},
         "does not exist"},
        {{"scan", "--home", Home(), "--offline", "--public-key", other}, "Signatures invalid!"},
        {{"scan", "--home", Home(), "--offline", "stray"}, "unexpected argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ProgramRun run = RunCli(c.arguments);
        // Each failure exits 2, prints its message on standard error and prints nothing on
        // standard output.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
    }
}

// Absolute signature paths resolve under --system-root. Neither ".." nor a link inside the root
// may reach a file outside it.
TEST_F(ScanCommand, ASystemRootHoldsTheAbsoluteItemsAndNothingLeadsOutOfIt) {
    const QString root = QDir::cleanPath(harness.home.PathOf(QStringLiteral("../disk")));
    const QString agent =
        root + QStringLiteral("/Library/LaunchAgents/net.purgewell.rescue-test.plist");
    harness.home.WriteFile(QStringLiteral("../disk/Library/LaunchAgents/"
                                          "net.purgewell.rescue-test.plist"));
    // Beside the disk, and reached by ".." or by a link of the disk that leads out of it.
    harness.home.WriteFile(QStringLiteral("../escape.plist"));
    // Library/out inside the disk is a link to the folder that holds escape.plist.
    ASSERT_TRUE(QFile::link(QDir::cleanPath(harness.home.PathOf(QStringLiteral(".."))),
                            root + QStringLiteral("/Library/out")));
    // "Escape" reaches escape.plist twice, once by ".." and once through the link. Both items must
    // come up empty.
    harness.WriteSignatures(R"(<signatures version="4">
  <adware name="Rescue"><item type="path">/Library/LaunchAgents/net.purgewell.rescue-test.plist</item></adware>
  <adware name="Escape"><item type="path">/../escape.plist</item><item type="path">/Library/out/escape.plist</item></adware>
</signatures>)");

    // Only "Rescue" is found, at its path under the root.
    const ProgramRun rescue = Scan({QStringLiteral("--system-root"), root});
    EXPECT_EQ(rescue.exitCode, 1) << rescue.err.toStdString();
    EXPECT_TRUE(rescue.out.contains(QStringLiteral("\nRescue\n    %1\n").arg(agent)))
        << rescue.out.toStdString();
    EXPECT_FALSE(rescue.out.contains(QStringLiteral("Escape"))) << rescue.out.toStdString();

    // The same signatures on the machine's own disk find nothing.
    const ProgramRun own = Scan();
    // Without --system-root, the absolute paths are read from the machine's own root, where the
    // test expects no such files.
    EXPECT_EQ(own.exitCode, 0) << own.out.toStdString();
    EXPECT_TRUE(own.out.endsWith(QStringLiteral("\n\nNo adware found.\n")));

    const ProgramRun missing =
        Scan({QStringLiteral("--system-root"), root + QStringLiteral("/none")});
    // A root that does not exist is an error with exit 2, and its message names the path.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(
        QStringLiteral("the system root \"%1/none\" does not exist").arg(root)))
        << missing.err.toStdString();
}

// Copies the example home into a fake disk at Users/demo, then adds system-level items and a
// launchd.conf at the disk's root.
TEST(ScanCommandDemo, ARescueScanOfAMacDiskFindsItsSystemLevelItems) {
    TestHome scratch;
    const QString disk = scratch.Path() + QStringLiteral("/disk");
    const QString home = disk + QStringLiteral("/Users/demo");
    QDir().mkpath(disk + QStringLiteral("/Users"));
    // cp -a copies the example home with its modes and times.
    RunOrFail(QStringLiteral("cp -a '" PURGEWELL_SOURCE_DIR "/examples/demo-home' '%1'").arg(home));
    for (const char* item : {"Library/LaunchAgents/com.genieo.completer.download.plist",
                             "Applications/Genieo.app/Contents/Info.plist",
                             "Library/LaunchDaemons/com.vsearch.daemon.plist"}) {
        scratch.WriteFile(QStringLiteral("../disk/") + QString::fromUtf8(item), "<plist/>");
    }
    // A launchd.conf that sets DYLD_INSERT_LIBRARIES, which the report run below is expected to
    // show.
    scratch.WriteFile(QStringLiteral("../disk/private/etc/launchd.conf"),
                      "setenv DYLD_INSERT_LIBRARIES /Library/rescue-test.dylib\n");

    // Passes no --public-key.
    const ProgramRun scan = RunCli({"scan", "--home", home, "--system-root", disk, "--offline"});
    EXPECT_EQ(scan.exitCode, 1) << scan.err.toStdString();
    // The app is reported as its .app folder, not as the Info.plist written inside it.
    for (const QString& expected :
         {QStringLiteral("\nGenieo\n"),
          disk + QStringLiteral("/Library/LaunchAgents/com.genieo.completer.download.plist\n"),
          disk + QStringLiteral("/Applications/Genieo.app\n"), QStringLiteral("\nVSearch\n"),
          disk + QStringLiteral("/Library/LaunchDaemons/com.vsearch.daemon.plist\n"),
          // The home's own families are still found in it.
          home + QStringLiteral("/Library/Application Support/Firefox/Profiles/x8k2pq1v.default/"
                                "prefs.js\n")}) {
        EXPECT_TRUE(scan.out.contains(expected)) << expected.toStdString() << "\n"
                                                 << scan.out.toStdString();
    }

    // The report reads the disk's machine folders and launchd.conf too.
    const ProgramRun report = RunCli({"report", "--home", home, "--system-root", disk});
    // The report command reads the same disk and exits 0.
    EXPECT_EQ(report.exitCode, 0) << report.err.toStdString();
    EXPECT_TRUE(report.out.contains(QStringLiteral("com.vsearch.daemon.plist")));
    EXPECT_TRUE(report.out.contains(QStringLiteral("/Library/rescue-test.dylib")))
        << report.out.toStdString();
}

// Runs the copied example home with no --public-key.
TEST(ScanCommandDemo, TheDemoHomeShowsItsFamiliesWithTheShippedSignatures) {
    TestHome scratch;
    const QString home = scratch.Path() + QStringLiteral("/demo");
    RunOrFail(QStringLiteral("cp -a '" PURGEWELL_SOURCE_DIR "/examples/demo-home' '%1'").arg(home));
    const ProgramRun run = RunCli({"scan", "--home", home, "--offline"});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // The "[optional]" entry is the hijacked home page the inline note mentions.
    for (const char* expected :
         {"\nGenieo\n    ", "/Library/LaunchAgents/com.genieo.engine.plist\n",
          "\nMughthesec (damages Firefox)\n", "    [optional] " /* a hijacked home page */,
          "/x8k2pq1v.default/prefs.js\n", "\nAdvanced Mac Cleaner\n",
          "\nMacDefender\n    Login item named: MacDefender\n"}) {
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                   << run.out.toStdString();
    }
    // The demo home has a Chrome preferences file, which must not be reported.
    EXPECT_FALSE(run.out.contains(QStringLiteral("Chrome/Default/Preferences")))
        << "an untouched browser preference file is no finding";
}

} // namespace

// Each command's --help prints its usage line and its own options, with exit status 0.
TEST(CliHelp, EachCommandPrintsItsOptions) {
    struct Case {
        QString command;
        QStringList options;
    };
    // Per command, the options its help text must mention.
    const QList<Case> cases = {
        {"scan",
         {"--home <DIR>", "--system-root <DIR>", "--public-key <PEM>", "--offline", "--json",
          "--remove", "--yes"}},
        {"update", {"--home <DIR>", "--public-key <PEM>"}},
        {"verify", {"--public-key <PEM>", "FILE", "SIG"}},
        {"report",
         {"--home <DIR>", "--system-root <DIR>", "--output <FILE>", "--json",
          "--compare <OLD.json>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const ProgramRun run = RunCli({c.command, QStringLiteral("--help")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The usage line names the command, so each help text belongs to one command.
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: purgewell-cli ") + c.command +
                                       QStringLiteral(" [options]")))
            << run.out.toStdString();
        for (const QString& option : c.options) {
            EXPECT_TRUE(run.out.contains(option)) << option.toStdString();
        }
        // Help goes entirely to standard output.
        EXPECT_EQ(run.err, QString());
    }
    // An option of another command is not one of this command's.
    EXPECT_FALSE(RunCli({QStringLiteral("update"), QStringLiteral("--help")})
                     .out.contains(QStringLiteral("--remove")));
}
