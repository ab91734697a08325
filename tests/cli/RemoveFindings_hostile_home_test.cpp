// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli over a home laid out by adware: what it prints stays one finding a line, what it
// removes is what it showed, what stays is named with exit status 1, and two removals of one home
// never run at once.
#include "support/ArchiveFixtures.h"
#include "support/ProgramRun.h"
#include "support/RemovalFixture.h"
#include "support/ScannerHarness.h"

#include "platform/HomeLock.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <chrono>
#include <thread>

namespace {
// Gives the whole file as UTF-8 text, or an empty string when it cannot be opened, so a missing
// scan log turns the later contains checks into plain failures.
QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Walks the home's Application Support tree through every subfolder and gives the first file named
// Purgewell_log.txt, so the test need not know which folder the log lives in; it gives an empty
// path when there is none.
QString FindScanLog(const QString& home) {
    QDirIterator it(home + QStringLiteral("/Library/Application Support"),
                    {QStringLiteral("Purgewell_log.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// The busy message both competing commands must show: the removal prints it on standard output
// after "Removal failed: ", and the update prints it on standard error.
const QString kBusy = QStringLiteral(
    "Another Purgewell is working on this home folder.\n\nIt is removing adware or updating the "
    "adware signatures. Wait until it has finished, then try again.");
} // namespace

// Fixture: a scanner harness with its own home and signing keys, plus fake system tools on the
// search path, so the removal scripts act on nothing outside the test home.
class HostileHomeCli : public ::testing::Test {
protected:
    // tools is built from harness's home, which works only because harness is declared before
    // tools and is constructed first. Each of the four faked tools just exits 0, so every unload,
    // quit and restart the scripts ask for succeeds and does nothing.
    HostileHomeCli() : tools(harness.home.Path() + QStringLiteral("/tools")) {
        for (const char* tool : {"systemctl", "launchctl", "pkill", "osascript"}) {
            tools.AddTool(QString::fromLatin1(tool), QStringLiteral("exit 0"));
        }
    }
    QString Home() const { return harness.home.folders.home.NativePath(); }
    // Ends in a slash so that a moved item's name can be appended directly.
    QString Folder() const { return Home() + QStringLiteral("/.Trash/Purgewell Removals/"); }
    // Every scan names the test home, checks signatures with the harness's public key and stays
    // offline; the extra options go last.
    QStringList ScanArguments(const QStringList& extra) {
        return QStringList{"scan",     "--home", Home(), "--public-key", harness.Keys().PublicKey(),
                           "--offline"} +
               extra;
    }
    ProgramRun Scan(const QStringList& extra) { return RunCli(ScanArguments(extra)); }

    ScannerHarness harness;
    FakeToolsOnPath tools;
};

TEST_F(HostileHomeCli, EachFindingIsOneLineAndTheExternalChromeFileIsShown) {
    // A line break in a name, and a Chrome entry whose packed file lies elsewhere.
    const QString hostile = harness.home.WriteFile(
        QStringLiteral("Library/LaunchAgents/com.ad.agent\n* * * * * evil\t.plist"), "ad");
    // The "../" puts the extension's source beside the home, not inside it; only the packed .crx
    // ends up in the home.
    harness.home.WriteFile(
        QStringLiteral("../src/ext/manifest.json"),
        "{\"manifest_version\": 2, \"version\": \"1\", \"name\": \"Ad Search\"}");
    ArchiveFixtures::MakeZip(harness.home.PathOf(QStringLiteral("../src/ext")),
                             harness.home.PathOf(QStringLiteral("../src/ext.zip")));
    const QString crx = harness.home.PathOf(QStringLiteral("Library/Ad Co/ad.crx"));
    QDir().mkpath(QFileInfo(crx).absolutePath());
    ArchiveFixtures::MakeCrx3(harness.home.PathOf(QStringLiteral("../src/ext.zip")), crx, 16);
    // The browser's external-extension file points at the .crx by its absolute path; the finding
    // is expected to name both files together, written "json , crx".
    const QString json = harness.home.WriteFile(
        QStringLiteral("Library/Application Support/Google/Chrome/External Extensions/x.json"),
        "{\"external_crx\": \"" + crx.toUtf8() + "\"}");
    // The path item holds the same newline and tab as the file name, and the extName pattern
    // matches the manifest's name exactly.
    harness.WriteSignatures(R"(<signatures version="3">
  <adware name="AdCo">
    <item type="path" relativeTo="home">Library/LaunchAgents/com.ad.agent
* * * * * evil	.plist</item>
    <item type="extName">^Ad Search$</item>
  </adware>
</signatures>)");

    // Exit status 1 means adware was found.
    const ProgramRun text = Scan({});
    EXPECT_EQ(text.exitCode, 1) << text.err.toStdString();
    // In text the newline and tab appear as backslash-n and backslash-t. The expected block is the
    // family name, then each finding indented by four spaces, then a blank line before the summary
    // that starts with "Found".
    const QString escaped =
        Home() + QStringLiteral("/Library/LaunchAgents/com.ad.agent\\n* * * * * evil\\t.plist");
    EXPECT_TRUE(text.out.contains(QStringLiteral("AdCo\n    ") + escaped +
                                  QStringLiteral("\n    ") + json + QStringLiteral(" , ") + crx +
                                  QStringLiteral("\n\nFound")))
        << text.out.toStdString();

    // JSON keeps descriptions raw: the hostile path comes back with its real newline and tab,
    // which JSON escaping carries safely. The expected order is the path item first, then the
    // extension.
    const ProgramRun json_ = Scan({QStringLiteral("--json")});
    QStringList descriptions;
    for (const auto family :
         QJsonDocument::fromJson(json_.out.toUtf8()).object()["families"].toArray()) {
        for (const auto finding : family.toObject()["findings"].toArray()) {
            descriptions << finding.toObject()["description"].toString();
        }
    }
    EXPECT_EQ(descriptions, QStringList({hostile, json + QStringLiteral(" , ") + crx}))
        << json_.out.toStdString();

    // Removed whole, and recorded on one line each in the scan log.
    const ProgramRun removal = Scan({QStringLiteral("--remove"), QStringLiteral("--yes")});
    EXPECT_EQ(removal.exitCode, 0) << removal.out.toStdString() << removal.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(hostile));
    EXPECT_FALSE(QFileInfo::exists(crx));
    // Each moved path is listed indented by two spaces, escaped in the same way as in the scan.
    EXPECT_TRUE(removal.out.contains(QStringLiteral("\n  ") + escaped + u'\n'))
        << removal.out.toStdString();
    const QString log = ReadAll(FindScanLog(Home()));
    // Log entries read ": path"; the missing "\n* * * * * evil" proves the raw newline never
    // reached the log, where it would have started a line of its own.
    EXPECT_TRUE(log.contains(QStringLiteral(": ") + escaped + u'\n')) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("\n* * * * * evil")));
}

TEST_F(HostileHomeCli, AnItemThatStaysIsNamedAndTheExitStatusIsOne) {
    // The agent writes itself anew when it is unloaded: a new file, never shown, takes its place.
    const QString agent =
        harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/agent.plist"), "ad");
    const QString other = harness.home.WriteFile(QStringLiteral("Library/Ad/other.plist"), "ad");
    // Fake launchctl: for "unload -w path" the path is $3. The tool copies that file and moves the
    // copy over it, so a different file now sits at the same path.
    tools.AddTool(QStringLiteral("launchctl"),
                  QStringLiteral("[ \"$1\" = unload ] && cp \"$3\" \"$3.new\" && "
                                 "mv -f \"$3.new\" \"$3\"\nexit 0"));
    harness.WriteSignatures(R"(<signatures version="3">
  <adware name="AdCo">
    <item type="path" relativeTo="home" unload="true">Library/LaunchAgents/agent.plist</item>
    <item type="path" relativeTo="home">Library/Ad/other.plist</item>
  </adware>
</signatures>)");

    // No --yes here, yet the removal still runs.
    const ProgramRun run = Scan({QStringLiteral("--remove")});

    // Exit status 1 because one item stayed; the other item is moved all the same.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(QFileInfo::exists(agent));
    EXPECT_FALSE(QFileInfo::exists(other));
    // The output ends with the moved items, then a "Still in place" list, each path indented by
    // two spaces.
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("Moved into %1:\n  %2\nStill in place:\n  %3\n")
                                     .arg(Folder(), other, agent)))
        << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Some adware could not be removed.\n\nThese items "
                                                "are still in place:\n") +
                                 agent))
        << run.err.toStdString();
    // The log records the item that stayed, with the same "Still in place" wording.
    EXPECT_TRUE(
        ReadAll(FindScanLog(Home())).contains(QStringLiteral(": Still in place: ") + agent));
}

TEST_F(HostileHomeCli, ASecondRemovalWaitsForTheFirstAndGivesUpAfterThirtySeconds) {
    const QString agent =
        harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/agent.plist"), "ad");
    harness.WriteSignatures(R"(<signatures version="3">
  <adware name="AdCo">
    <item type="path" relativeTo="home">Library/LaunchAgents/agent.plist</item>
  </adware>
</signatures>)");
    // Built once so that both removals below run with the same arguments.
    const QStringList arguments = ScanArguments({QStringLiteral("--remove")});

    // Another Purgewell holds the home for the whole time: both a removal and an update give up.
    {
        // This test process takes the home's lock first; Acquire(0) must report Held at once,
        // because nothing else holds it yet.
        HomeLock other(harness.home.folders.ApplicationFolder());
        ASSERT_EQ(other.Acquire(0), HomeLock::Outcome::Held);
        // The update is started without waiting for it, so it waits for the lock at the same time
        // as the removal.
        QProcess update;
        update.start(QStringLiteral(PURGEWELL_BUNDLE_MACOS "/purgewell-cli"),
                     {"update", "--home", Home(), "--public-key", harness.Keys().PublicKey()});
        QElapsedTimer timer;
        timer.start();
        // This call blocks until the removal gives up. Taking at least 29000 ms shows it waited
        // about thirty seconds instead of failing at once; exit 2 and the agent still in place
        // show it did nothing.
        const ProgramRun busy = RunCliProgram(arguments);
        EXPECT_GE(timer.elapsed(), 29000);
        EXPECT_EQ(busy.exitCode, 2);
        EXPECT_TRUE(busy.out.contains(QStringLiteral("Removal failed: ") + kBusy))
            << busy.out.toStdString();
        EXPECT_TRUE(QFileInfo::exists(agent));
        // The update started just before the removal, so sixty seconds leaves room for its own
        // wait; it must also give up with exit status 2.
        ASSERT_TRUE(update.waitForFinished(60000));
        EXPECT_EQ(update.exitCode(), 2);
        EXPECT_TRUE(QString::fromUtf8(update.readAllStandardError()).contains(kBusy));
    }

    // Released while the second one waits: it goes on and removes.
    auto other = std::make_unique<HomeLock>(harness.home.folders.ApplicationFolder());
    ASSERT_EQ(other->Acquire(0), HomeLock::Outcome::Held);
    // The thread releases the lock two seconds into the removal's wait. It captures other by
    // reference, so it is joined before other goes out of scope.
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        other->Release();
    });
    QElapsedTimer timer;
    timer.start();
    const ProgramRun run = RunCliProgram(arguments);
    release.join();
    // At least 2000 ms shows the removal waited for the release; exit 0 and the missing agent show
    // it then went on and removed.
    EXPECT_GE(timer.elapsed(), 2000);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(agent));
}

// Chrome's extensions folder of one profile is a link to a folder beside the home: the copy of the
// extension there is never found, and the removal of the id moves only the home's own copy.
TEST_F(HostileHomeCli, AnExtensionsFolderLinkedOutOfTheHomeLosesNothingToTheRemoval) {
    // The same 32-letter id is planted both beyond the link and in the home's own profile.
    const QString id = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
    const QString manifest =
        QStringLiteral("{\"manifest_version\": 2, \"version\": \"1.0\", \"name\": \"Ad Search\"}");
    const QString chrome = QStringLiteral(".config/google-chrome/");
    // The "../" is cleaned out so the link's target is a plain path beside the home.
    const QString outside =
        QDir::cleanPath(harness.home.PathOf(QStringLiteral("../outside/Extensions")));
    harness.home.WriteFile(QStringLiteral("../outside/Extensions/") + id +
                               QStringLiteral("/1.0_0/manifest.json"),
                           manifest.toUtf8());
    harness.home.WriteFile(chrome + QStringLiteral("Default/Preferences"), "{}");
    // The Default profile's Extensions folder becomes a symbolic link to the folder outside the
    // home.
    ASSERT_TRUE(QFile::link(outside, harness.home.PathOf(chrome + QStringLiteral("Default/Extensions"))));
    const QString own = harness.home.PathOf(chrome + QStringLiteral("Profile 1/Extensions/") + id);
    harness.home.WriteFile(chrome + QStringLiteral("Profile 1/Preferences"), "{}");
    harness.home.WriteFile(chrome + QStringLiteral("Profile 1/Extensions/") + id +
                               QStringLiteral("/1.0_0/manifest.json"),
                           manifest.toUtf8());
    // The signature matches on the id alone, so either copy would match if it were scanned.
    harness.WriteSignatures(QStringLiteral(R"(<signatures version="3">
  <adware name="AdCo"><item type="extId">%1</item></adware>
</signatures>)")
                                .arg(id)
                                .toUtf8());

    const ProgramRun run = Scan({QStringLiteral("--remove"), QStringLiteral("--yes")});

    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // Beyond the link, nothing is touched: the manifest is unchanged, the folder still holds only
    // the id, and the link itself is still a link.
    EXPECT_EQ(ReadAll(outside + u'/' + id + QStringLiteral("/1.0_0/manifest.json")), manifest);
    EXPECT_EQ(FolderEntries(outside), QStringList{id});
    EXPECT_TRUE(QFileInfo(harness.home.PathOf(chrome + QStringLiteral("Default/Extensions")))
                    .isSymLink());
    EXPECT_FALSE(QFileInfo::exists(own));
    // The home's own copy arrives in the removal folder under its id.
    EXPECT_TRUE(QFileInfo(Folder() + id).isDir());
    // The linked profile's path never appears in the output, so its copy was never listed as a
    // finding.
    EXPECT_FALSE(run.out.contains(QStringLiteral("Default/Extensions"))) << run.out.toStdString();
}
