// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/BrowserInventory.h"
#include "platform/Console.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "support/ScannerHarness.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Lists a group's findings in the group's own order, each with " (optional)" added when it is
// optional, so one comparison checks both the order and the flag.
QStringList Descriptions(const CAdwareDetectionGroup& group) {
    QStringList descriptions;
    for (int i = 0; i < group.AdwareCount(); ++i) {
        descriptions << group.Adware(i)->Description() + (group.Adware(i)->IsOptional()
                                                              ? QStringLiteral(" (optional)")
                                                              : QString());
    }
    return descriptions;
}

class Scan : public ::testing::Test {
protected:
    // Writes the files of `relativePaths` into the home and returns their absolute paths.
    QString Put(const QString& relative) { return harness.home.WriteFile(relative, "x"); }

    ScannerHarness harness;
};

TEST_F(Scan, GroupsFindingsByFamilyWithOptionalOnesLast) {
    // Of the VSearch items the daemon plist is never written, so that family yields three
    // findings, not four.
    const QString agent = Put(QStringLiteral("Library/LaunchAgents/com.vsearch.agent.plist"));
    const QString prefs = Put(QStringLiteral("Library/Preferences/com.apple.Safari.plist"));
    const QString chrome =
        Put(QStringLiteral("Library/Application Support/Google/Chrome/Default/Preferences"));
    const QString lonely = Put(QStringLiteral("Library/Preferences/lonely.plist"));
    const QString helper = Put(QStringLiteral("Library/PrivilegedHelperTools/Jack"));
    // The login item read here is MacDefender while the signature says macdefender, so the login
    // match ignores case.
    harness.scripts.loginItems = QStringLiteral("MacDefender, Dropbox");
    harness.WriteSignatures(QStringLiteral(R"(<?xml version="1.0"?>
<signatures version="7">
  <adware name="VSearch">
    <item type="path" relativeTo="home" optional="true">Library/Preferences/com.apple.Safari.plist</item>
    <item type="path" relativeTo="home" unload="true">Library/LaunchAgents/com.vsearch.agent.plist</item>
    <item type="path" relativeTo="home">Library/LaunchAgents/com.vsearch.daemon.plist</item>
    <item type="path" optional="TRUE">%1</item>
  </adware>
  <adware name="Lonely"><item type="path" optional="true">%2</item></adware>
  <adware name="MacDefender" ffdamage="TRUE"><item type="login">macdefender</item></adware>
  <adware><item type="path">%3</item></adware>
</signatures>)")
                                .arg(chrome, lonely, helper)
                                .toUtf8());
    ExposedScanner& scanner = harness.Make();
    harness.ui.events.clear(); // the loading's own progress window is not part of the scan
    // Kept to show at the end that the scan takes a new Chrome inventory instead of reusing the
    // one made at loading.
    const auto extensionsBefore = scanner.Inventory()->Chrome();

    RecordingScanProgress progress;
    const ScanResult result = scanner.Scan(&progress);

    // The scan hands its findings back and shows nothing itself.
    EXPECT_EQ(harness.ui.events, QStringList());
    // The start counts all four families in the signatures, Lonely is reported as scanned though
    // it gives no group, and the unnamed family is reported with an empty name.
    EXPECT_EQ(progress.events,
              (QStringList{"started: 4", "family: VSearch", "family: Lonely",
                           "family: MacDefender", "family: ", "finished"}));
    const auto& groups = result.groups;
    EXPECT_TRUE(result.completed);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.signaturesVersion, 7);
    // Worked count: three in VSearch, one login item and one helper make five; Lonely's file
    // exists, but its one finding is optional and the family yields no group.
    EXPECT_EQ(result.FindingCount(), 5);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->AdwareName(), QStringLiteral("VSearch"));
    // The agent comes first although it is listed second: optional findings go after the others,
    // keeping their signature order among themselves.
    EXPECT_EQ(Descriptions(*groups[0]),
              (QStringList{agent, prefs + " (optional)", chrome + " (optional)"}));
    EXPECT_TRUE(groups[0]->Adware(0)->NeedsUnloading());
    // ffdamage is read without regard to case too: TRUE on MacDefender sets it, and VSearch,
    // without it, is clear.
    EXPECT_FALSE(groups[0]->DamagesFirefox());
    EXPECT_EQ(groups[1]->AdwareName(), QStringLiteral("MacDefender"));
    EXPECT_TRUE(groups[1]->DamagesFirefox());
    EXPECT_EQ(Descriptions(*groups[1]), QStringList{"Login item named: macdefender"});
    EXPECT_EQ(groups[2]->AdwareName(), QString());
    EXPECT_EQ(Descriptions(*groups[2]), QStringList{helper});

    // Optional findings do not reach the log, so prefs and chrome are missing from it, and the
    // unnamed family's line starts with " : ".
    EXPECT_EQ(ScanLogLines(harness.AppFolder()),
              (QStringList{"----- Scan Started -----", "Scanning with signatures version 7",
                           "VSearch : " + agent, "MacDefender : Login item named: macdefender",
                           " : " + helper, "----- Scan Ended -----"}));
    EXPECT_EQ(scanner.GetLoginItemsFromLastScan(), QStringLiteral("MacDefender, Dropbox"));
    EXPECT_NE(scanner.Inventory()->Chrome(), extensionsBefore) << "extensions are listed anew";
    EXPECT_TRUE(scanner.HasDoneScan());
}

TEST_F(Scan, NothingFoundSaysSoAndKeepsLoggingAcrossScans) {
    harness.WriteSignatures(R"(<signatures version="3"/>)");
    ExposedScanner& scanner = harness.Make();
    harness.ui.events.clear(); // the loading's own progress window is not part of the scan
    EXPECT_FALSE(scanner.HasDoneScan());
    RecordingScanProgress progress;
    const ScanResult first = scanner.Scan(&progress);
    EXPECT_TRUE(first.completed);
    // A scan that found nothing is still complete and not partial.
    EXPECT_FALSE(first.partial);
    EXPECT_TRUE(first.groups.empty());
    EXPECT_EQ(first.signaturesVersion, 3);
    scanner.Scan(&progress);
    EXPECT_EQ(harness.ui.events, QStringList());
    EXPECT_EQ(progress.events,
              (QStringList{"started: 0", "finished", "started: 0", "finished"}));
    const QStringList once = {"----- Scan Started -----", "Scanning with signatures version 3",
                              "No adware found", "----- Scan Ended -----"};
    // The second scan adds to the log instead of replacing it, so the same four lines appear
    // twice.
    EXPECT_EQ(ScanLogLines(harness.AppFolder()), once + once);
}

TEST_F(Scan, FailuresBeforeTheWalkReachTheCaller) {
    // Signatures that do not verify: nothing loaded, scanning disabled, and a scan refuses to run.
    {
        ScannerHarness unsigned_;
        unsigned_.Keys(); // trust a key that did not sign the shipped signatures
        ExposedScanner& scanner = unsigned_.Make();
        // The failed load itself disables scanning in the interface, before any scan is asked for.
        EXPECT_TRUE(unsigned_.ui.scanningDisabled);
        ConsoleCapture console;
        try {
            // The refusal is a RuntimeException with error -1 whose message ends, after a blank
            // line, with the method name; the same text goes to the console.
            scanner.Scan();
            FAIL() << "a scan ran without signatures";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Adware signatures missing, unable to "
                                                      "perform scan.\n\nCAdwareScanner.Scan"));
        }
        EXPECT_TRUE(console.Contains(
            "RuntimeException exception caught (error -1) in CAdwareScanner.Scan : Adware "
            "signatures missing, unable to perform scan.\n\nCAdwareScanner.Scan"));
        // The refusal comes before the log's start line, so the log stays empty.
        EXPECT_TRUE(ScanLogLines(unsigned_.AppFolder()).isEmpty());
    }
    // Login items that cannot be read hide nothing else: the scan goes on and finds the rest.
    const QString agent = harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/x.plist"));
    // Element names are not checked: a family named a and items named i read like adware and item
    // elements.
    harness.WriteSignatures(R"(<signatures version="5"><a name="x">
      <i type="login">MacDefender</i>
      <i type="path" relativeTo="home">Library/LaunchAgents/x.plist</i></a></signatures>)");
    // The script is made to fail while its output would still name MacDefender; the lone path
    // finding below shows that nothing from the failed read is used.
    harness.scripts.failLoginItems = true;
    harness.scripts.loginItems = QStringLiteral("MacDefender");
    ExposedScanner& scanner = harness.Make();
    ConsoleCapture console;
    const ScanResult result = scanner.Scan();
    EXPECT_TRUE(result.completed);
    ASSERT_EQ(result.groups.size(), 1U);
    EXPECT_EQ(result.groups.front()->AdwareCount(), 1);
    EXPECT_EQ(result.groups.front()->Adware(0)->Description(), agent);
    EXPECT_TRUE(console.Contains(QStringLiteral(
        "Unable to get login items. (CAdwareScanner.Scan) : GetLoginItems.scpt failed; the scan "
        "goes on without them")));
    // The log notes the unread login items right after the version line, before any finding.
    EXPECT_EQ(ScanLogLines(harness.AppFolder()).mid(0, 3),
              (QStringList{"----- Scan Started -----", "Scanning with signatures version 5",
                           "Login items could not be read"}));
}

// Progress that fails on the first family, as anything raising while findings are made.
class FailingProgress : public RecordingScanProgress {
public:
    void ScanningFamily(const QString&) override {
        // Raising from the family callback stands for any error while findings are built; the base
        // class is not called, so no family event is recorded.
        throw RuntimeException(7, QStringLiteral("family failed"));
    }
};

TEST_F(Scan, AFailureWhileListingFindingsIsReturnedAndEndsTheScan) {
    const QString file = Put(QStringLiteral("Library/x"));
    harness.WriteSignatures(
        QStringLiteral(R"(<s version="1"><a name="X"><i type="path">%1</i></a></s>)")
            .arg(file)
            .toUtf8());
    ExposedScanner& scanner = harness.Make();
    ConsoleCapture console;
    FailingProgress progress;
    ScanResult result;
    // The scan catches the error and returns it in the result: its message in error, its number
    // only on the console.
    EXPECT_NO_THROW(result = scanner.Scan(&progress));
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.error, QStringLiteral("family failed"));
    // Nothing found before the failure is handed on.
    EXPECT_TRUE(result.groups.empty());
    EXPECT_EQ(console.Lines(), QStringList{"RuntimeException exception caught (error 7) building "
                                           "list of detected adware in CAdwareScanner.Scan : "
                                           "family failed"});
    EXPECT_EQ(harness.ui.messages, QStringList());
    // The progress is still told the scan finished, and the log still gets its end line.
    EXPECT_EQ(progress.events, (QStringList{"started: 1", "finished"}));
    EXPECT_EQ(ScanLogLines(harness.AppFolder()).last(), QStringLiteral("----- Scan Ended -----"));
}

// Cancelled between two families: nothing found is handed on, and the log says it was cancelled,
// never that nothing was found.
TEST_F(Scan, ACancelledScanReportsNothingAndIsNeverClean) {
    const QString file = Put(QStringLiteral("Library/x"));
    harness.WriteSignatures(
        QStringLiteral(R"(<s version="1"><a name="X"><i type="path">%1</i></a><a name="Y"/></s>)")
            .arg(file)
            .toUtf8());
    ExposedScanner& scanner = harness.Make();
    harness.ui.events.clear(); // the loading's own progress window is not part of the scan
    RecordingScanProgress progress;
    // The progress asks to cancel once one family is done, so X is scanned and Y is not.
    progress.cancelAfterFamilies = 1;
    const ScanResult result = scanner.Scan(&progress);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(result.groups.empty());
    EXPECT_EQ(result.error, QString());
    EXPECT_EQ(progress.events, (QStringList{"started: 2", "family: X", "finished"}));
    // X's finding was logged before the cancel, and Scan cancelled takes the place of No adware
    // found.
    EXPECT_EQ(ScanLogLines(harness.AppFolder()),
              (QStringList{"----- Scan Started -----", "Scanning with signatures version 1",
                           "X : " + file, "Scan cancelled", "----- Scan Ended -----"}));
    EXPECT_EQ(harness.ui.events, QStringList());
}

TEST_F(Scan, ALoggingFailureIsReportedOnceAndTheScanGoesOn) {
    const QString file = Put(QStringLiteral("Library/x"));
    harness.WriteSignatures(
        QStringLiteral(R"(<s version="1"><a name="X"><i type="path">%1</i></a></s>)")
            .arg(file)
            .toUtf8());
    ExposedScanner& scanner = harness.Make();
    // Without a logger each detection's logging fails with error -1.
    scanner.DropLogger();
    ConsoleCapture console;
    const ScanResult first = scanner.Scan();
    const ScanResult second = scanner.Scan();
    // The first scan carries the text for the front end; the second carries none and adds no
    // console line, so the problem is told once across scans.
    EXPECT_EQ(first.logProblem,
              QStringLiteral("Error logging detected adware: -1\n\nThere was a problem logging "
                             "the adware detections. This is probably the result of corrupt home "
                             "folder permissions. See the FAQ in the Purgewell help for "
                             "assistance."));
    EXPECT_EQ(second.logProblem, QString()) << "told once";
    EXPECT_EQ(harness.ui.messages, QStringList()) << "the front end tells it";
    EXPECT_EQ(console.Lines(),
              QStringList{"Error (-1) in CAdwareScanner.LogDetection : pLogger = nil"});
    // Findings are still returned when logging fails.
    EXPECT_EQ(first.groups.size(), 1U);
    EXPECT_EQ(second.groups.size(), 1U);
    // After scans whose logging failed, the scanner does not count a scan as done.
    EXPECT_FALSE(scanner.HasDoneScan());
}

TEST(CAdwareDetectionGroup, IndexesOutsideTheListGiveNothing) {
    ScannerHarness harness;
    ExposedScanner& scanner = harness.Make();
    const QString file = harness.home.WriteFile(QStringLiteral("Library/x"));
    pugi::xml_document document;
    document.load_string(("<i type='path'>" + file.toStdString() + "</i>").c_str());
    CAdwareDetectionGroup group(QStringLiteral("X"));
    // An item without relativeTo names an absolute path; the same action appended twice is counted
    // twice, so the group does not merge duplicates.
    const auto action = scanner.ParseAdwareItemNode(document.first_child(), QStringLiteral("X"));
    group.AppendAdware(action);
    group.AppendAdware(action);
    EXPECT_EQ(group.AdwareCount(), 2);
    EXPECT_EQ(group.Adware(1), action);
    // An index below zero or at the count gives a null pointer instead of failing.
    EXPECT_EQ(group.Adware(-1), nullptr);
    EXPECT_EQ(group.Adware(2), nullptr);
}

} // namespace

namespace {
TEST(LogDetection, ANullFindingStopsLoggingQuietly) {
    ScannerHarness harness;
    harness.WriteSignatures(R"(<signatures version="2"/>)");
    ExposedScanner& scanner = harness.Make();
    ConsoleCapture console;
    // The cast gives the null the type of a finding pointer for this call.
    scanner.LogDetection(static_cast<const CAdwareRemovalAction*>(nullptr));
    // After the null finding the scanner writes nothing more to the log, even for a later scan,
    // and shows no message about it.
    scanner.Scan();
    EXPECT_EQ(console.Lines(), QStringList{"Error (-1) in CAdwareScanner.LogDetection : bad "
                                           "parameter passed to method"});
    EXPECT_TRUE(harness.ui.messages.filter(QStringLiteral("Error logging")).isEmpty());
    EXPECT_TRUE(ScanLogLines(harness.AppFolder()).isEmpty()) << "nothing more is written to the log";
}
} // namespace
