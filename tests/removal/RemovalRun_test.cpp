// SPDX-License-Identifier: GPL-3.0-or-later
// The removal run: the list of files to remove, the browser question and the move into the Trash.
#include "extensions/BrowserInventory.h"
#include "extensions/CBrowserExtension.h"
#include "extensions/CChromeExtCollection.h"
#include "removal/CAdwareExtensionRemovalAction.h"
#include "removal/CAdwareLoginRemovalAction.h"
#include "removal/RemovalRun.h"
#include "support/BrowserPlaces.h"
#include "support/ChromiumFamilyHome.h"
#include "support/RemovalFixture.h"

#include "logging/CLogger.h"
#include "platform/Browsers.h"
#include "platform/Console.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace {
// Tests of the whole removal run. Findings or a ready plan go into the run the RemovalFixture
// gives. The run opens the removal folder in the Trash, asks about affected running browsers,
// moves what the user may move itself and hands the rest to the removal script in one call. It
// then writes each path to the scan log and returns a RemovalResult. The fixture's scripts and ui
// record every call, event, question and message, and each test compares those records with
// expected lists. Tests that loop over cases on one fixture clear the records first, and the last
// test checks the browser table and its process matching on their own.
const QString kCancelledBrowsers = QStringLiteral(
    "File removal cancelled.\n\nWhen you are ready to quit your browsers, scan again "
    "to find and remove the adware that was detected.");
// Expected after a script answer that counts as a declined administrator prompt. The script-result
// cases expect it only for answers holding -128, and always after the notice naming what stayed.
const QString kCancelledAuthentication = QStringLiteral(
    "Cancelled authentication request.\n\nSome items could not be removed, because you did not "
    "provide an admin username and password. You should either remove those items manually or run "
    "another scan and provide that username and password when Mac OS X requests them. Be aware "
    "that Purgewell will not see your password.");
// Expected when the Trash's mode is anything but owner read, write and execute, or when another
// user owns it. A Trash that is missing and then made gives no warning.
const QString kAbnormalTrash = QStringLiteral(
    "Your trash has abnormal permissions.\n\nPurgewell may not be able to move adware files to "
    "the trash. See the FAQ in the Purgewell documentation for information on solving this "
    "problem.");
// Opens the progress display. The tests compare whole event lists, so this exact text must come
// first in every run that asks no browser question.
const QString kProgressStart =
    QStringLiteral("progress start: Removing adware | Removing adware... | 0");

// Reads the scanner's whole log as UTF-8. A log that cannot be opened reads as an empty string, so
// LogLines then yields no lines instead of failing the test outright.
QString LogText(CAdwareScanner& scanner) {
    QFile file(scanner.GetLogFile().NativePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The log's lines without their dates.
QStringList LogLines(CAdwareScanner& scanner) {
    QStringList lines;
    // SkipEmptyParts drops empty lines, including the one after the final line break.
    for (const QString& line : LogText(scanner).split(u'\n', Qt::SkipEmptyParts)) {
        // Cuts everything up to and including the first ": ", so a later ": " inside a path stays.
        // Example: "12:00: /a/b" has its first ": " at index 5, so mid(7) gives "/a/b".
        lines << line.mid(line.indexOf(QStringLiteral(": ")) + 2);
    }
    return lines;
}
} // namespace

// Home, scripts, ui, scanner and removal run all come from RemovalFixture. These tests add no
// state of their own.
class RemovalRunTest : public RemovalFixture {};

TEST_F(RemovalRunTest, MovesWhatTheUserMayMoveItselfAndHandsTheRestToTheScriptInOneCall) {
    CAdwareScanner& scanner = Scanner();
    // gone is put in the plan and then deleted before the run. Its step must report Gone while its
    // neighbours still move, and the outcomes keep plan order, which is why index 1 is checked.
    const QString first = home.WriteFile(QStringLiteral("Library/LaunchAgents/com.ad.agent.plist"));
    const QString gone = home.WriteFile(QStringLiteral("Library/LaunchAgents/com.ad.gone.plist"));
    const QString last = home.MakeFolder(QStringLiteral("Library/Application Support/Ad Co"));
    const RemovalPlan plan = MovePlan({first, gone, last});
    ASSERT_TRUE(QFile::remove(gone));

    // Execute takes a prepared RemovalPlan, whereas Run, used below, takes findings and builds the
    // steps from them.
    const RemovalResult result = Removal().Execute(plan);

    EXPECT_TRUE(scripts.removeFilesCalls.empty()) << "nothing needed an administrator";
    EXPECT_TRUE(QFileInfo(RemovalFolder() + QStringLiteral("/com.ad.agent.plist")).isFile());
    EXPECT_TRUE(QFileInfo(RemovalFolder() + QStringLiteral("/Ad Co")).isDir());
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(last));
    // No browser question comes first because the plan names no browser. The follow-up comes only
    // after the progress is closed.
    EXPECT_EQ(ui.events, QStringList({kProgressStart, QStringLiteral("progress close"),
                                      QStringLiteral("followup")}));
    ASSERT_EQ(result.outcomes.size(), 3u);
    EXPECT_EQ(result.outcomes[1].outcome.kind, StepOutcome::Kind::Gone);
    // No browser was involved, so no process list was asked for.
    EXPECT_TRUE(ToolCalls(QStringLiteral("ps")).isEmpty());

    // The scan log holds the run, with each path alone on its line, and is closed before the move.
    const QStringList lines = LogLines(scanner);
    // The deleted item is not logged: only the two items that moved appear between the banner
    // lines.
    EXPECT_EQ(lines, QStringList({QStringLiteral("+++++ Attempting to remove adware +++++"), first,
                                  last, QStringLiteral("+++++ Adware removal complete +++++")}));

    // Items the user may not move all go to the script, in one call, into the same folder.
    const QString locked = home.WriteFile(QStringLiteral("Library/LaunchAgents/locked.plist"));
    const QString lockedFolder = home.MakeFolder(QStringLiteral("Library/Locked Co"));
    // From here on, items count as needing an administrator, so nothing is moved by the run
    // itself.
    ItemsNeedAnAdministrator();

    // A file and a folder must reach the script in a single removeFiles call. The call's second
    // value is the destination folder with a trailing slash.
    MoveNow({locked, lockedFolder});

    ASSERT_EQ(scripts.removeFilesCalls.size(), 1u);
    EXPECT_EQ(scripts.removeFilesCalls[0].first, QStringList({locked, lockedFolder}));
    EXPECT_EQ(scripts.removeFilesCalls[0].second, RemovalFolder() + u'/');
}

// A finding that moves the given items as they are when it is made, and may ask for a restart or
// fail to give its steps.
class HandingFinding : public CAdwareRemovalAction {
public:
    // Records each path's FileIdentity at construction, so every Move step carries the item as it
    // was then. The description is the paths joined with commas.
    explicit HandingFinding(const QStringList& paths) : CAdwareRemovalAction(QStringLiteral("AdCo")) {
        for (const QString& path : paths) {
            pSteps.push_back(RemovalStep::Move(path, FileIdentity::Of(path)));
        }
        pDescription = paths.join(QStringLiteral(", "));
    }
    Kind kind() const override { return Kind::File; }
    bool Exists() const override { return true; }
    QString Description() const override { return pDescription; }
    // When failure is set, throws before giving any step; the run then reports that text as its
    // error and calls no script. When restart is set, a Restart step goes before the moves, and
    // the result then reports restartNeeded.
    std::vector<RemovalStep> Steps() const override {
        if (!failure.isEmpty()) {
            throw RuntimeException(-1, failure);
        }
        std::vector<RemovalStep> steps = pSteps;
        if (restart) {
            RemovalStep step;
            step.kind = RemovalStep::Kind::Restart;
            steps.insert(steps.begin(), step);
        }
        return steps;
    }
    // Both are set by tests after construction and read on each call of Steps().
    bool restart = false;
    QString failure;

private:
    std::vector<RemovalStep> pSteps;
    QString pDescription;
};

TEST_F(RemovalRunTest, TheResultTellsWhatMovedWhereWhatStayedAndWhy) {
    Scanner();
    const QString agent = home.WriteFile(QStringLiteral("Library/LaunchAgents/com.ad.agent.plist"));
    // inside lies within support and is planned after it. Once its folder has moved it is reported
    // as moved to the matching path inside the moved folder, not as Gone.
    const QString support = home.MakeFolder(QStringLiteral("Library/Application Support/AdCo"));
    const QString inside = home.WriteFile(QStringLiteral("Library/Application Support/AdCo/x"));
    // A name already taken in the removal folder: the item arrives under another one.
    home.WriteFile(QStringLiteral(".Trash/Purgewell Removals/com.ad.agent.plist"));
    // The home folder itself is planned fourth. It must stay, with a reason starting "it is the
    // home".
    auto files = std::make_shared<HandingFinding>(
        QStringList{agent, support, inside, home.folders.home.NativePath()});
    files->restart = true;
    // The login-item removal answers with a problem text, so the login finding is refused instead
    // of removed.
    scripts.removeLoginItemResults = {QStringLiteral("the item is locked")};
    auto login = std::make_shared<CAdwareLoginRemovalAction>(Context(), QStringLiteral("AdCo"),
                                                             QStringLiteral("AdLogin"));

    // The null entry is skipped: findings counts 2 of the three entries.
    const RemovalResult result = Removal().Run({files, nullptr, login});

    EXPECT_EQ(result.findings, 2);
    EXPECT_EQ(result.destination, RemovalFolder() + u'/');
    ASSERT_EQ(result.moved.size(), 3u);
    EXPECT_EQ(result.moved[0].from, agent);
    // com.ad.agent.plist is already taken in the removal folder, so the number 2 goes before the
    // extension.
    EXPECT_EQ(result.moved[0].to, RemovalFolder() + QStringLiteral("/com.ad.agent 2.plist"));
    EXPECT_EQ(result.moved[1].from, support);
    EXPECT_EQ(result.moved[1].to, RemovalFolder() + QStringLiteral("/AdCo"));
    EXPECT_EQ(result.moved[2].from, inside) << "it went along with its folder";
    EXPECT_EQ(result.moved[2].to, RemovalFolder() + QStringLiteral("/AdCo/x"));
    ASSERT_EQ(result.stayed.size(), 1u);
    EXPECT_EQ(result.stayed[0].path, home.folders.home.NativePath());
    EXPECT_TRUE(result.stayed[0].reason.startsWith(QStringLiteral("it is the home")))
        << result.stayed[0].reason.toStdString();
    ASSERT_EQ(result.refused.size(), 1u);
    EXPECT_EQ(result.refused[0].finding, QStringLiteral("Login item named: AdLogin"));
    EXPECT_TRUE(result.refused[0].problem.startsWith(
        QStringLiteral("Unable to remove login item \"AdLogin\"")));
    EXPECT_TRUE(result.restartNeeded);
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.error.isEmpty());
    // With an item that stayed, a refused finding and a restart asked for, the run must not count
    // as complete.
    EXPECT_FALSE(result.Complete());
}

TEST_F(RemovalRunTest, TheResultTellsACancelledOrFailedRun) {
    struct Case {
        const char* name;
        QString scriptResult;
        bool scriptFails;
        QString findingFails;
        bool cancelled;
        QString error; // how the error starts
        // Also the expected size of stayed, since the one item handed to the script stays when the
        // script does not move it.
        size_t scriptCalls;
    };
    const Case cases[] = {
        {"declined at the administrator prompt",
         QStringLiteral("execution error -128"),
         false,
         {},
         true,
         {},
         1},
        {"the script cannot run",
         {},
         true,
         {},
         false,
         QStringLiteral("Unknown error removing files."),
         1},
        {"a finding fails",
         {},
         false,
         QStringLiteral("finding broke"),
         false,
         QStringLiteral("finding broke"),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own home, script recorder, UI, signature store and scanner, so no
        // folder or record carries over from another case.
        TestHome caseHome;
        RecordingScripts caseScripts;
        FakeUserInterface caseUi;
        SignatureStore::Settings settings;
        settings.offline = true;
        SignatureStore store(caseHome.folders, caseUi, nullptr, settings);
        store.LoadSignatures();
        CAdwareScanner scanner(caseHome.folders, caseUi, caseScripts, store);
        const std::unique_ptr<RemovalRun> run =
            RemovalRunLoggingInto(scanner, caseHome.folders, caseUi, caseScripts);
        RemovalsFolder::Hooks hooks;
        // No item counts as movable by the user, so the single item is always handed to the script
        // unless its finding fails first.
        hooks.userMayMove = [](const QString&) { return false; };
        run->SetRemovalsFolderHooks(hooks);
        caseScripts.removeFilesResult = c.scriptResult;
        caseScripts.removeFilesError = c.scriptFails;
        const QString agent =
            caseHome.WriteFile(QStringLiteral("Library/LaunchAgents/com.ad.agent.plist"));
        auto finding = std::make_shared<HandingFinding>(QStringList{agent});
        // An empty failure leaves Steps() working. The "a finding fails" case sets one, so no step
        // exists, the script is never called and the error is that text.
        finding->failure = c.findingFails;

        const RemovalResult result = run->Run({finding});

        EXPECT_EQ(caseScripts.removeFilesCalls.size(), c.scriptCalls);
        EXPECT_EQ(result.cancelled, c.cancelled);
        EXPECT_TRUE(result.error.startsWith(c.error)) << result.error.toStdString();
        // Needed besides the startsWith check, because an empty prefix matches any error. An
        // expected empty error must mean no error at all.
        EXPECT_EQ(result.error.isEmpty(), c.error.isEmpty());
        EXPECT_TRUE(result.moved.empty());
        EXPECT_EQ(result.stayed.size(), c.scriptCalls) << "what was handed over stayed";
        EXPECT_FALSE(result.Complete());
    }
}

TEST_F(RemovalRunTest, WithNothingToMoveStillMakesTheFolderAndLogsWithoutTheScript) {
    CAdwareScanner& scanner = Scanner();
    // The folder must be absent beforehand, so that its creation by a run with nothing to move is
    // actually seen.
    ASSERT_FALSE(QFileInfo::exists(RemovalFolder()));

    MoveNow({});

    EXPECT_TRUE(scripts.removeFilesCalls.empty());
    EXPECT_TRUE(QFileInfo(RemovalFolder()).isDir());
    EXPECT_EQ(LogLines(scanner),
              QStringList({QStringLiteral("+++++ Attempting to remove adware +++++"),
                           QStringLiteral("+++++ Adware removal complete +++++")}));

    // The folder is reused by the next run, never emptied.
    home.WriteFile(QStringLiteral(".Trash/Purgewell Removals/earlier.plist"));
    // A file planted between runs must survive the second run.
    MoveNow({});
    EXPECT_TRUE(QFileInfo::exists(RemovalFolder() + QStringLiteral("/earlier.plist")));
}

TEST_F(RemovalRunTest, AnItemWhoseNameHoldsALineBreakIsMovedWholeAndLoggedOnOneLine) {
    CAdwareScanner& scanner = Scanner();
    const QString victim = home.MakeFolder(QStringLiteral("Documents"));
    // A folder whose name is "x", a line break, then victim's full path. Logged raw, one path per
    // line, it would read as two lines, the second naming victim.
    const QString hostile = home.MakeFolder(QStringLiteral("x\n") + victim);
    const QString plain = home.WriteFile(QStringLiteral("ad.plist"));
    MoveNow({hostile, plain});

    EXPECT_TRUE(scripts.removeFilesCalls.empty());
    EXPECT_FALSE(QFileInfo::exists(hostile));
    EXPECT_FALSE(QFileInfo::exists(plain));
    // The item keeps its name in the removal folder, line break included, and victim is left where
    // it was.
    EXPECT_TRUE(QFileInfo(RemovalFolder() + u'/' + FileItem(hostile).Name()).isDir());
    EXPECT_TRUE(QFileInfo(victim).isDir());
    // The log writes the line break as a backslash and an n. PathOf("x\\n") + victim is therefore
    // the whole entry, on a single line.
    EXPECT_EQ(LogLines(scanner),
              QStringList({QStringLiteral("+++++ Attempting to remove adware +++++"),
                           home.PathOf(QStringLiteral("x\\n")) + victim, plain,
                           QStringLiteral("+++++ Adware removal complete +++++")}));
    // Such a name needs no notice: it moves like any other item and the run reaches its follow-up.
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.events.contains(QStringLiteral("followup")));
}

TEST_F(RemovalRunTest, ScriptResultsDecideBetweenFollowUpCancellationAndError) {
    struct Case {
        QString result;
        QStringList messages; // the notices shown
        bool followUp;
        QString error; // the message raised, if any
    };
    // Whatever the script answers, an item that stayed is named.
    const QString stayed = QStringLiteral("Some adware could not be removed.\n\nThese items are "
                                          "still in place:\n") +
                           home.PathOf(QStringLiteral("ad.plist"));
    const Case cases[] = {
        {QString(), {}, true, QString()},
        {QStringLiteral("-128"), {stayed, kCancelledAuthentication}, false, QString()},
        {QStringLiteral("execution error: User canceled. (-128) more"),
         {stayed, kCancelledAuthentication},
         false,
         QString()},
        {QStringLiteral("mv: cannot move: Permission denied"),
         {stayed},
         false,
         QStringLiteral("mv: cannot move: Permission denied\n\nRemoveFiles.scpt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        Scanner();
        ItemsNeedAnAdministrator();
        // The fixture is shared by all cases, so the UI records are cleared and each case compares
        // only its own events and messages.
        ui.events.clear();
        ui.messages.clear();
        scripts.removeFilesResult = c.result;
        const QString item = home.WriteFile(QStringLiteral("ad.plist"));
        // Captures console output, so the error line logged for a failing answer can be checked.
        ConsoleCapture console;

        const RemovalResult result = MoveNow({item});

        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(ui.messages, c.messages);
        EXPECT_EQ(ui.events.contains(QStringLiteral("followup")), c.followUp);
        // Progress is closed exactly once, whatever the script answered.
        EXPECT_EQ(ui.events.count(QStringLiteral("progress close")), 1);
        // What became of the item is told by the item itself, whatever the script answered: the
        // stand-in script moves it only when it answers nothing.
        ASSERT_EQ(result.outcomes.size(), 1u);
        // Only an empty answer leaves the item moved. Any other answer leaves its step as
        // NeedsAdministrator and the item listed in stayed.
        if (c.result.isEmpty()) {
            EXPECT_EQ(result.outcomes[0].outcome.kind, StepOutcome::Kind::Moved);
            EXPECT_TRUE(QFileInfo(result.outcomes[0].outcome.to).isFile());
            EXPECT_TRUE(result.stayed.empty());
        } else {
            EXPECT_EQ(result.outcomes[0].outcome.kind, StepOutcome::Kind::NeedsAdministrator);
            ASSERT_EQ(result.stayed.size(), 1u);
            EXPECT_EQ(result.stayed[0].path, item);
        }
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(console.Contains(
                QStringLiteral("Error (-1) in CAdwareScanner.RemoveFiles : ") + c.error));
        }
    }
}

TEST_F(RemovalRunTest, AScriptThatCannotRunIsReportedWithoutTheFollowUp) {
    Scanner();
    ItemsNeedAnAdministrator();
    scripts.removeFilesError = true;
    const QString item = home.WriteFile(QStringLiteral("ad.plist"));
    ConsoleCapture console;

    const RemovalResult result = MoveNow({item});

    // The error is the generic text, two line breaks, then the method where it arose. The same
    // text is written to the console.
    EXPECT_EQ(result.error,
              QStringLiteral("Unknown error removing files.\n\nCAdwareScanner.RemoveFiles"));
    // When the script cannot run, the progress closes and no follow-up event comes after it.
    EXPECT_EQ(ui.events, QStringList({kProgressStart, QStringLiteral("progress close")}));
    EXPECT_TRUE(console.Contains(QStringLiteral(
        "Error (-1) in CAdwareScanner.RemoveFiles : Unknown error removing files.\n\n"
        "CAdwareScanner.RemoveFiles")));
}

TEST_F(RemovalRunTest, ARemovalFolderThatCannotBeMadeStopsTheRunBeforeTheScript) {
    Scanner();
    // A plain file already holds the folder's name.
    home.WriteFile(QStringLiteral(".Trash/Purgewell Removals"));
    const RemovalResult result = MoveNow({home.WriteFile(QStringLiteral("ad.plist"))});

    {
        // A plain file already holds the folder's name, so the folder cannot be made and the run
        // stops with this error.
        EXPECT_EQ(
            result.error,
            QStringLiteral("Error creating Purgewell Removals folder in your trash.\n\nYou "
                           "probably have a permissions problem with your trash folder. See "
                           "the FAQ in the Purgewell documentation for how to address this."));
    }
    // The run stops before the script and leaves the item in place, but still closes the progress
    // it opened.
    EXPECT_TRUE(scripts.removeFilesCalls.empty());
    EXPECT_EQ(ui.events, QStringList({kProgressStart, QStringLiteral("progress close")}));
    EXPECT_TRUE(QFileInfo(home.PathOf(QStringLiteral("ad.plist"))).isFile());
}

TEST_F(RemovalRunTest, TrashPermissionsOtherThanOwnerOnlyWarnAndTheRunGoesOn) {
    struct Case {
        QFileDevice::Permissions permissions;
        bool warned;
    };
    // 0700, the only mode among the cases that gives no warning.
    const QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // 0755 warns because of its group and other bits, and 0500 warns because the owner cannot
    // write.
    const Case cases[] = {
        {owner, false},
        {owner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
             QFileDevice::ExeOther,
         true},
        {QFileDevice::ReadOwner | QFileDevice::ExeOwner, true},
    };
    for (const Case& c : cases) {
        Scanner();
        ui.events.clear();
        ui.messages.clear();
        // Each case sets the Trash's mode directly, replacing the mode left by the case before it.
        ASSERT_TRUE(QFile::setPermissions(home.folders.trash.NativePath(), c.permissions));

        // An empty run is enough: the Trash is checked even when nothing moves, and after a
        // warning the run still reaches its follow-up.
        MoveNow({});

        EXPECT_EQ(ui.messages, c.warned ? QStringList{kAbnormalTrash} : QStringList());
        EXPECT_TRUE(ui.events.contains(QStringLiteral("followup")));
    }
}

TEST_F(RemovalRunTest, ATrashOwnedBySomeoneElseWarns) {
    // chown to another owner needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing an owner needs root";
    }
    Scanner();
    // Only the owner changes; a group of -1 tells chown to leave the group as it is.
    ASSERT_EQ(::chown(QFile::encodeName(home.folders.trash.NativePath()).constData(), 65534,
                      static_cast<gid_t>(-1)),
              0);

    MoveNow({});

    EXPECT_EQ(ui.messages, QStringList{kAbnormalTrash});
}

TEST_F(RemovalRunTest, AMissingTrashIsMadePrivateWithoutAWarning) {
    Scanner();
    // The whole Trash is removed, so the run must create it before making the removal folder
    // inside it.
    ASSERT_TRUE(QDir(home.folders.trash.NativePath()).removeRecursively());

    MoveNow({});

    EXPECT_TRUE(ui.messages.isEmpty());
    // The Trash is created with mode 0700, and so it gives no abnormal-permissions warning.
    EXPECT_EQ(home.folders.trash.Permissions(), 0700);
    EXPECT_TRUE(QFileInfo(RemovalFolder()).isDir());
    EXPECT_TRUE(ui.events.contains(QStringLiteral("followup")));
}

class BrowserQuestionTest : public RemovalFixture {
protected:
    // A plan that moves `item` as an extension of each of `browsers` (the same item each time:
    // it moves once).
    static RemovalPlan ExtensionPlan(const QString& item, const QStringList& browsers) {
        RemovalPlan plan;
        // A single finding named "extensions", with one Extension step per browser, all for the
        // same item.
        plan.findings.push_back({QStringLiteral("extensions"), {}});
        for (const QString& browser : browsers) {
            plan.findings.back().steps.push_back(
                RemovalStep::Extension(browser, item, FileIdentity::Of(item)));
        }
        // With no browser, a plain Move step is used, so the plan still moves the item.
        if (browsers.isEmpty()) {
            plan.findings.back().steps.push_back(RemovalStep::Move(item, FileIdentity::Of(item)));
        }
        return plan;
    }
};

TEST_F(BrowserQuestionTest, AsksOnlyAboutAffectedRunningBrowsersInTheirOrder) {
    struct Case {
        const char* label;
        bool safari, chrome, firefox;
        QByteArray processes; // what "ps -ax -o comm" lists
        bool answer;
        QString phrase;      // empty: no question
        QStringList quitted; // the process names given to QuitApp
        bool cancelled;
    };
    // The kernel cuts a process name to 15 bytes: "chromium-browser" shows as "chromium-browse".
    const QByteArray all = "COMMAND\nbash\nfirefox-esr\nchromium-browse\nchrome\n";
    // Matching is on whole process names: firefoxhelper and myfirefox match nothing. A chosen
    // browser with no matching process is not asked about. In "all", chromium-browse belongs to
    // another table entry and is never quit when only chrome's browser is chosen.
    const Case cases[] = {
        {"no extension chosen", false, false, false, all, true, {}, {}, false},
        {"chrome chosen but not running",
         false,
         true,
         false,
         "COMMAND\nfirefox\n",
         true,
         {},
         {},
         false},
        {"a name that only contains a browser's name",
         false,
         false,
         true,
         "COMMAND\nfirefoxhelper\nmyfirefox\n",
         true,
         {},
         {},
         false},
        {"one browser",
         false,
         false,
         true,
         all,
         true,
         QStringLiteral("Firefox"),
         {QStringLiteral("firefox-esr")},
         false},
        {"safari has no process here",
         true,
         false,
         true,
         all,
         true,
         QStringLiteral("Firefox"),
         {QStringLiteral("firefox-esr")},
         false},
        {"two browsers, every process of each quit",
         false,
         true,
         true,
         all,
         true,
         QStringLiteral("Google Chrome and Firefox"),
         {QStringLiteral("chrome"), QStringLiteral("firefox-esr")},
         false},
        {"declined",
         false,
         true,
         true,
         all,
         false,
         QStringLiteral("Google Chrome and Firefox"),
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scanner();
        ui.events.clear();
        ui.messages.clear();
        ui.questions.clear();
        scripts.removeFilesCalls.clear();
        scripts.quitApps.clear();
        // The process list the run reads when it looks for running browsers.
        SetRunningProcesses(c.processes);
        QStringList browsers;
        // Firefox first: the question follows the table's order, not the plan's.
        if (c.firefox) {
            browsers << QStringLiteral("Firefox");
        }
        if (c.chrome) {
            browsers << QStringLiteral("Google Chrome");
        }
        if (c.safari) {
            browsers << QStringLiteral("Safari");
        }
        if (!c.phrase.isEmpty()) {
            // An answer is queued only for cases that expect a question.
            ui.QueueAnswer(c.answer);
        }
        const QString item = home.WriteFile(QStringLiteral("ad.plist"));

        const RemovalResult result = Removal().Execute(ExtensionPlan(item, browsers));

        if (c.phrase.isEmpty()) {
            EXPECT_TRUE(ui.questions.isEmpty());
        } else {
            // The question is the first event, before the progress starts. The browser names are
            // joined in table order with "and".
            EXPECT_EQ(
                ui.events.value(0),
                QStringLiteral("question (no default): Some browsers need to be closed.\n\n") +
                    c.phrase +
                    QStringLiteral(" need to be closed before proceeding. Do you want to do "
                                   "this now?"));
        }
        EXPECT_EQ(scripts.quitApps, c.quitted);
        // Browsers are quit only through QuitApp; no osascript tool call is made.
        EXPECT_TRUE(ToolCalls(QStringLiteral("osascript")).isEmpty());
        if (c.cancelled) {
            EXPECT_EQ(ui.events.mid(1),
                      QStringList{QStringLiteral("message: ") + kCancelledBrowsers});
            EXPECT_TRUE(scripts.removeFilesCalls.empty());
            EXPECT_TRUE(QFileInfo::exists(item));
            EXPECT_TRUE(result.cancelled);
            // A declined question stops everything: every step reports NotRun and the script is
            // never called. The item is still named once in stayed, though several steps name it.
            for (const RemovalResult::Step& step : result.outcomes) {
                EXPECT_EQ(step.outcome.kind, StepOutcome::Kind::NotRun);
            }
            ASSERT_EQ(result.stayed.size(), 1u) << "the item is named once";
            EXPECT_EQ(result.stayed[0].path, item);
        } else {
            EXPECT_FALSE(QFileInfo::exists(item));
            EXPECT_TRUE(ui.events.contains(QStringLiteral("followup")));
            EXPECT_FALSE(result.cancelled);
            // Every step naming the item tells where it went, and it went once.
            ASSERT_EQ(result.moved.size(), 1u);
            EXPECT_TRUE(QFileInfo(result.moved[0].to).isFile());
            EXPECT_TRUE(result.moved[0].to.startsWith(RemovalFolder() + u'/'));
            // Each Extension step names the same item. After the first one moves it, every step
            // still reports Moved with that same destination.
            for (const RemovalResult::Step& step : result.outcomes) {
                EXPECT_EQ(step.outcome.kind, StepOutcome::Kind::Moved);
                EXPECT_EQ(step.outcome.to, result.moved[0].to);
            }
        }
    }
}

// Scanning a disk of another machine, the browsers whose extensions go are that machine's: the
// ones running here are not asked about nor quit, whatever their names.
TEST_F(BrowserQuestionTest, ADiskOfAnotherMachineAsksAboutNoBrowserAndQuitsNone) {
    // Points the system root at another machine's folder, so the browsers are judged as that
    // disk's, not this machine's.
    home.folders = home.folders.WithSystemRoot(BrowserPlaces::MachineFolder(home));
    Scanner();
    // Processes with matching names run here, yet must be neither asked about nor quit.
    SetRunningProcesses("COMMAND\nfirefox-esr\nchrome\n");
    const QString item = home.WriteFile(QStringLiteral("ad.plist"));
    ConsoleCapture console;

    const RemovalResult result = Removal().Execute(
        ExtensionPlan(item, {QStringLiteral("Google Chrome"), QStringLiteral("Firefox")}));

    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_TRUE(scripts.quitApps.isEmpty());
    EXPECT_FALSE(result.cancelled);
    // The removal itself goes on: the item is in the removals folder.
    EXPECT_FALSE(QFileInfo::exists(item));
    EXPECT_TRUE(QFileInfo::exists(home.folders.trash.NativePath() +
                                  QStringLiteral("/Purgewell Removals/ad.plist")));
    EXPECT_TRUE(console.Lines().contains(
        QStringLiteral("The browsers of the disk at %1 do not run on this machine: none is "
                       "asked to quit")
            .arg(home.folders.systemRoot.NativePath())))
        << console.Lines().join(u'\n').toStdString();
}

TEST_F(BrowserQuestionTest, RemovingABraveExtensionAsksAboutBraveAlone) {
    // Plants extensions for the browser family in the home. planted.brave and planted.edge are the
    // paths of two of them.
    const ChromiumFamilyHome planted(home);
    CAdwareScanner& scanner = Scanner();
    scanner.LoadBrowserExtensionsList();
    std::shared_ptr<CBrowserExtension> brave;
    // Takes extension 0 of the collection whose browser has the wanted name. The assertions below
    // check that it is the planted file.
    for (const auto& collection : scanner.Inventory()->ChromiumFamily()) {
        if (collection->Browser().name == QStringLiteral("Brave Browser")) {
            brave = collection->GetExtension(0);
        }
    }
    ASSERT_TRUE(brave);
    ASSERT_EQ(brave->GetFile().NativePath(), planted.brave);
    // Every browser of the family runs, Brave among them.
    SetRunningProcesses("COMMAND\nchrome\nchromium\nbrave\nmsedge\nvivaldi-bin\nopera\n"
                        "firefox-esr\n");
    ui.QueueAnswer(true);

    const RemovalResult result =
        Removal().Run({std::make_shared<CAdwareExtensionRemovalAction>(
            QStringLiteral("InstallCore"), std::vector{brave})});

    EXPECT_EQ(ui.questions, QStringList{QStringLiteral(
                                "Some browsers need to be closed.\n\nBrave Browser need to be "
                                "closed before proceeding. Do you want to do this now?")});
    // Only the process of the extension's own browser is quit.
    EXPECT_EQ(scripts.quitApps, QStringList{QStringLiteral("brave")});
    ASSERT_EQ(result.moved.size(), 1u);
    EXPECT_EQ(result.moved[0].from, planted.brave);
    EXPECT_TRUE(result.Complete());
    EXPECT_TRUE(QFileInfo::exists(planted.edge)) << "another browser's extension stays";
}

TEST(BrowserTable, EachSystemNamesItsOwnProcesses) {
    using Browsers::System;
    const QStringList mac = {
        QStringLiteral("/Applications/Safari.app/Contents/MacOS/Safari"),
        QStringLiteral("/Applications/Google Chrome.app/Contents/Frameworks/Google Chrome "
                       "Framework.framework/Helpers/Google Chrome Helper.app/Contents/MacOS/"
                       "Google Chrome Helper"),
        QStringLiteral("/System/Library/CoreServices/Applications/Archive Utility.app/Contents/"
                       "MacOS/Archive Utility"),
        QStringLiteral("/Applications/Opera.app/Contents/MacOS/Opera"),
        QStringLiteral("/usr/libexec/OperaSyncHelper"),
        QStringLiteral("Yandex")};
    // The kernel cuts a process name to 15 bytes: "chromium-browser" shows as "chromium-browse".
    const QStringList onLinux = {QStringLiteral("COMMAND"), QStringLiteral("chromium-browse"),
                                 QStringLiteral("Safari"), QStringLiteral("brave"),
                                 QStringLiteral("operad")};
    struct Case {
        System system;
        QString browser;
        QStringList processList;
        QStringList running;
    };
    // On the Mac a browser is matched from full executable paths: "Google Chrome" is found through
    // its helper's path, Opera once despite OperaSyncHelper, and "Arc" not within "Archive
    // Utility". On Linux, "Safari" and "operad" in the list match nothing, and "chromium-browse"
    // is reported as "chromium-browser".
    const Case cases[] = {
        {System::Mac, QStringLiteral("Safari"), mac, {QStringLiteral("Safari")}},
        {System::Mac, QStringLiteral("Google Chrome"), mac, {QStringLiteral("Google Chrome")}},
        {System::Mac, QStringLiteral("Firefox"), mac, {}},
        // A name inside a longer one is another program.
        {System::Mac, QStringLiteral("Arc"), mac, {}},
        {System::Mac, QStringLiteral("Opera"), mac, {QStringLiteral("Opera")}},
        {System::Mac, QStringLiteral("Yandex"), mac, {QStringLiteral("Yandex")}},
        {System::Mac, QStringLiteral("Brave Browser"), mac, {}},
        {System::Linux, QStringLiteral("Safari"), onLinux, {}},
        {System::Linux, QStringLiteral("Google Chrome"), onLinux, {}},
        {System::Linux, QStringLiteral("Chromium"), onLinux, {QStringLiteral("chromium-browser")}},
        {System::Linux, QStringLiteral("Brave Browser"), onLinux, {QStringLiteral("brave")}},
        {System::Linux, QStringLiteral("Opera"), onLinux, {}},
        {System::Linux, QStringLiteral("Firefox"), onLinux, {}},
    };
    // The table's order is checked for every case, but the running names only for the case's own
    // browser.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browser.toStdString());
        QStringList names;
        for (const auto& browser : Browsers::Table(c.system)) {
            names << browser.name;
            if (browser.name == c.browser) {
                // Returns the names the run will use, which can differ from what the list shows: a
                // cut-off "chromium-browse" comes back whole.
                EXPECT_EQ(Browsers::RunningProcessNames(browser, c.processList, c.system),
                          c.running);
            }
        }
        // Safari, Google Chrome and Firefox keep their places before the rest of the family.
        EXPECT_EQ(names,
                  (QStringList{"Safari", "Google Chrome", "Firefox", "Chromium", "Brave Browser",
                               "Microsoft Edge", "Vivaldi", "Arc", "Yandex", "Opera"}));
    }
}
