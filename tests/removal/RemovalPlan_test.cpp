// SPDX-License-Identifier: GPL-3.0-or-later
// A plan of each kind of step run against real files, and the typed outcome of each step.
#include "support/RemovalFixture.h"

#include "removal/RemovalJournal.h"
#include "removal/RemovalPlan.h"
#include "removal/RemovalRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace {
using Kind = RemovalStep::Kind;
using Outcome = StepOutcome::Kind;

// A preferences file holding a homepage entry and one other key; the reset case plants it, then
// expects the backup to equal it byte for byte and the reset file to no longer name that host.
const QByteArray kPreferences = R"({"homepage":"https://evil.example/start","other":1})";

// The one journal in the removal folder `folder`, read back.
RemovalJournal JournalIn(const QString& folder) {
    // If parsing fails, a default-constructed journal is returned, so the caller's entry-count
    // assertion is what stops the case.
    RemovalJournal journal;
    // Only names matching the journal pattern are listed, so items moved into the same folder do
    // not disturb the count.
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("Purgewell Removal *.json")}, QDir::Files);
    // Exactly one journal is expected because each run starts from an emptied removal folder; the
    // joined names show any extra journal in the failure message.
    EXPECT_EQ(names.size(), 1) << names.join(u' ').toStdString();
    QString error;
    // value(0) gives an empty string when nothing matched, so the parse then fails instead of
    // indexing past the end of the list.
    EXPECT_TRUE(RemovalJournal::Parse(ReadWholeFile(folder + u'/' + names.value(0)),
                                      names.value(0), journal, error))
        << error.toStdString();
    return journal;
}

// Gives 0 when stat fails, so if neither path can be read the two devices compare equal and the
// cross-device test skips.
dev_t DeviceOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}
} // namespace

// Each test plants files in the fixture's home, builds a plan, runs it through Removal(), and
// checks the returned result together with the journal written into the removal folder.
class RemovalPlanTest : public RemovalFixture {
protected:
    // A plan of one finding holding `step`.
    static RemovalPlan PlanOf(const RemovalStep& step) {
        RemovalPlan plan;
        // The finding label "finding" is what the journal check at the end of each case expects in
        // entry.finding.
        plan.findings.push_back({QStringLiteral("finding"), {step}});
        return plan;
    }
};

// Each case plants an item, captures its identity as the scan would, optionally changes the disk,
// then runs a one-step plan and checks the outcome, the result lists and the journal entry.
TEST_F(RemovalPlanTest, EachKindOfStepGivesItsTypedOutcome) {
    struct Case {
        const char* label;
        // Plants what the scan saw and gives the step it planned.
        std::function<RemovalStep()> plan;
        // What happens between the scan and the removal.
        std::function<void(const RemovalStep&)> meddle;
        Outcome outcome;
        QString to;     // where it went (relative to the removal folder), or the reset's copy
        QString reason; // how the reason starts
        bool stays;     // named as staying
    };
    // Shared by both setting cases; each writes its own contents to this path before building its
    // step.
    const QString prefs = home.PathOf(QStringLiteral(".config/chromium/Default/Preferences"));
    const auto nothing = [](const RemovalStep&) {};
    const Case cases[] = {
        {"a file moves",
         [&] {
             // The identity captured here is what Execute later compares against the item at the
             // path.
             const QString path = home.WriteFile(QStringLiteral("Library/ad.plist"), "ad");
             return RemovalStep::Move(path, FileIdentity::Of(path));
         },
         nothing, Outcome::Moved, QStringLiteral("ad.plist"), {}, false},
        {"an extension copy moves",
         [&] {
             // The expected destination name is the folder's last component, abcdef.
             const QString path = home.MakeFolder(QStringLiteral("Library/Ext/abcdef"));
             return RemovalStep::Extension(QStringLiteral("Chromium"), path, FileIdentity::Of(path));
         },
         nothing, Outcome::Moved, QStringLiteral("abcdef"), {}, false},
        {"a login entry moves at once",
         [&] {
             const QString path = home.WriteFile(QStringLiteral(".config/autostart/ad.desktop"),
                                                 "[Desktop Entry]\nName=Ad\n");
             // Built as a move and then retyped, so the login-item step carries a path and
             // identity like any move.
             RemovalStep step = RemovalStep::Move(path, FileIdentity::Of(path));
             step.kind = Kind::RemoveLoginItem;
             step.name = QStringLiteral("Ad");
             return step;
         },
         nothing, Outcome::Moved, QStringLiteral("ad.desktop"), {}, false},
        {"a file deleted since the scan is gone",
         [&] {
             const QString path = home.WriteFile(QStringLiteral("Library/gone.plist"), "ad");
             return RemovalStep::Move(path, FileIdentity::Of(path));
         },
         [](const RemovalStep& step) { QFile::remove(step.path); }, Outcome::Gone, {}, {}, false},
        {"a file replaced since the scan is refused",
         [&] {
             // The identity is taken from this file; the meddle then puts a different inode at the
             // same path.
             const QString path = home.WriteFile(QStringLiteral("Library/swap.plist"), "ad");
             return RemovalStep::Move(path, FileIdentity::Of(path));
         },
         [&](const RemovalStep& step) {
             // Made before the old one goes, so it cannot get the old one's inode.
             const QString fresh = home.WriteFile(QStringLiteral("Library/fresh"), "mine");
             // rename replaces the path in one step, so the path still exists but its identity
             // differs; an ASSERT failing inside this lambda returns only from the lambda.
             ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(),
                                QFile::encodeName(step.path).constData()),
                       0);
         },
         Outcome::Refused, {}, QStringLiteral("it is no longer the item that the scan found"),
         true},
        {"the home itself is refused",
         [&] {
             // The home folder exists and its identity matches, so the refusal must come from what
             // the path is, not from a mismatch.
             return RemovalStep::Move(home.folders.home.NativePath(),
                                      FileIdentity::Of(home.folders.home.NativePath()));
         },
         nothing, Outcome::Refused, {}, QStringLiteral("it is the home"), true},
        {"a setting is reset, its file copied first",
         [&] {
             // Written before the step is built, so the expected value matches the file at removal
             // time.
             home.WriteFile(QStringLiteral(".config/chromium/Default/Preferences"), kPreferences);
             SettingSource source;
             source.format = SettingSource::Format::ChromePreferences;
             source.file = prefs;
             source.keyPath = {QStringLiteral("homepage")};
             return RemovalStep::Setting(Kind::ResetSetting, QStringLiteral("Chromium"), source,
                                         QStringLiteral("https://evil.example/start"),
                                         QStringLiteral("Chromium home page"));
         },
         nothing, Outcome::Done, QStringLiteral("Preferences"), {}, false},
        {"a setting changed since the scan fails with the editor's reason",
         [&] {
             // The file already holds a different homepage than the step's expected value, so the
             // editor sees a mismatch and the step fails.
             home.WriteFile(QStringLiteral(".config/chromium/Default/Preferences"),
                            R"({"homepage":"https://mine.example/"})");
             SettingSource source;
             source.format = SettingSource::Format::ChromePreferences;
             source.file = prefs;
             source.keyPath = {QStringLiteral("homepage")};
             // Its reason in the table is empty, which accepts whatever reason the editor gives.
             return RemovalStep::Setting(Kind::EditPolicy, QStringLiteral("Chromium"), source,
                                         QStringLiteral("https://evil.example/start"),
                                         QStringLiteral("Chromium policy"));
         },
         nothing, Outcome::Failed, {}, {}, true},
        {"a restart is noted",
         [] {
             // A restart step has no path or identity; it only sets restartNeeded.
             RemovalStep step;
             step.kind = Kind::Restart;
             return step;
         },
         nothing, Outcome::Done, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty removal folder, which is why JournalIn can insist on
        // exactly one journal.
        QDir(RemovalFolder()).removeRecursively();
        Scanner();
        // The step, with its identity, is captured before the meddle runs, mirroring the gap
        // between scan and removal.
        const RemovalStep step = c.plan();
        c.meddle(step);

        const RemovalResult result = Removal().Execute(PlanOf(step));

        ASSERT_EQ(result.outcomes.size(), 1u);
        const StepOutcome& outcome = result.outcomes[0].outcome;
        EXPECT_EQ(outcome.kind, c.outcome) << outcome.reason.toStdString();
        // An empty c.reason matches any reason, since every string starts with the empty string.
        EXPECT_TRUE(outcome.reason.startsWith(c.reason)) << outcome.reason.toStdString();
        // Only the restart case may set restartNeeded; every other kind must leave it false.
        EXPECT_EQ(result.restartNeeded, step.kind == Kind::Restart);
        // The failed setting case enters neither branch: its outcome is not Done and its c.to is
        // empty.
        if (step.Resets() && c.outcome == Outcome::Done) {
            // The copy of the file as it was, and the file without the entry.
            EXPECT_EQ(ReadWholeFile(outcome.to), kPreferences);
            EXPECT_FALSE(ReadWholeFile(prefs).contains("evil.example"));
            ASSERT_EQ(result.reset.size(), 1u);
            EXPECT_EQ(result.reset[0].backup, outcome.to);
        } else if (!c.to.isEmpty()) {
            // A moved item lands directly under the removal folder with its own name, e.g.
            // ad.plist.
            EXPECT_EQ(outcome.to, RemovalFolder() + u'/' + c.to);
            EXPECT_TRUE(QFileInfo::exists(outcome.to));
            EXPECT_FALSE(QFileInfo::exists(step.path));
            ASSERT_EQ(result.moved.size(), 1u);
            EXPECT_EQ(result.moved[0].from, step.path);
            EXPECT_EQ(result.moved[0].to, outcome.to);
        }
        // A refused or failed step is listed once as staying, and that alone makes the run
        // incomplete.
        EXPECT_EQ(result.stayed.size(), c.stays ? 1u : 0u);
        EXPECT_EQ(result.Complete(), !c.stays);

        // The run's journal tells the same of the step, with what undoing it needs.
        const RemovalJournal journal = JournalIn(RemovalFolder());
        ASSERT_EQ(journal.Entries().size(), 1u);
        const RemovalJournal::Entry& entry = journal.Entries()[0];
        EXPECT_EQ(entry.step, RemovalJournal::StepName(step.kind));
        EXPECT_EQ(entry.state, RemovalJournal::OutcomeName(outcome.kind));
        EXPECT_EQ(entry.now, outcome.to);
        EXPECT_EQ(entry.reason, outcome.reason);
        // For resets the journal records the settings file, since step.path is not what changed.
        EXPECT_EQ(entry.path, step.Resets() ? step.source.file : step.path);
        EXPECT_EQ(entry.setting, step.source);
        // The old value is journaled only for resets, giving an undo what to write back.
        EXPECT_EQ(entry.oldValue, step.Resets() ? step.expected : QString());
        EXPECT_EQ(entry.finding, QStringLiteral("finding"));
    }
}

// Each item is in the journal on disk before it moves, and marked with where it went after: a run
// stopped at the next instant leaves a journal that tells where everything is.
TEST_F(RemovalPlanTest, TheJournalOnDiskTellsWhereEachItemIsBeforeTheNextMoves) {
    const QString file = home.WriteFile(QStringLiteral("Library/ad.plist"), "ad");
    // Owner read and write only, so the journal's recorded mode can be checked as exactly 0600.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    const QString folder = home.MakeFolder(QStringLiteral("Library/Ad Co"));
    const QString link = home.PathOf(QStringLiteral("Library/adlink"));
    // A relative target, so after both move into the removal folder the link still points at
    // ad.plist beside it.
    ASSERT_TRUE(QFile::link(QStringLiteral("ad.plist"), link));
    struct stat seen {};
    // lstat before the run; the journal must record this exact modification time, nanoseconds
    // included.
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &seen), 0);
    Scanner();
    std::vector<RemovalJournal> seenBeforeEachMove;
    RemovalsFolder::Hooks hooks;
    // Called before each move; reading the journal here shows what a run stopped at that instant
    // would leave. Returning true lets the move go ahead.
    hooks.userMayMove = [&](const QString&) {
        seenBeforeEachMove.push_back(JournalIn(RemovalFolder()));
        return true;
    };
    Removal().SetRemovalsFolderHooks(hooks);

    const RemovalResult result = MoveNow({file, folder, link});

    // One snapshot per item, in plan order.
    ASSERT_EQ(seenBeforeEachMove.size(), 3u);
    for (size_t moving = 0; moving < 3; ++moving) {
        SCOPED_TRACE(moving);
        const std::vector<RemovalJournal::Entry>& entries = seenBeforeEachMove[moving].Entries();
        ASSERT_EQ(entries.size(), 3u);
        for (size_t index = 0; index < 3; ++index) {
            // Before item k moves, earlier entries are moved, entry k is moving and later ones are
            // planned; e.g. moving = 1 gives moved, moving, planned.
            const QString state = index < moving    ? QStringLiteral("moved")
                                  : index == moving ? QStringLiteral("moving")
                                                    : QStringLiteral("planned");
            EXPECT_EQ(entries[index].state, state);
            // Only entries already moved carry a destination, and it equals the final outcome's
            // path.
            EXPECT_EQ(entries[index].now,
                      index < moving ? result.outcomes[index].outcome.to : QString());
        }
    }
    const std::vector<RemovalJournal::Entry> entries = JournalIn(RemovalFolder()).Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].type, QStringLiteral("file"));
    EXPECT_EQ(entries[0].mode, 0600);
    EXPECT_EQ(entries[0].owner, qint64(::getuid()));
    EXPECT_EQ(entries[0].modifiedSeconds, seen.st_mtim.tv_sec);
    EXPECT_EQ(entries[0].modifiedNanoseconds, seen.st_mtim.tv_nsec);
    EXPECT_EQ(entries[1].type, QStringLiteral("folder"));
    EXPECT_EQ(entries[2].type, QStringLiteral("symlink"));
    for (const RemovalJournal::Entry& entry : entries) {
        EXPECT_EQ(entry.state, QStringLiteral("moved"));
        // exists() follows links, so isSymLink() is also accepted for the moved link whether or
        // not its target resolves.
        EXPECT_TRUE(QFileInfo(entry.now).exists() || QFileInfo(entry.now).isSymLink());
    }
}

// What the user has no right to move goes to the administrator's script; what became of each item
// is read from the item afterwards, never from the script's words.
TEST_F(RemovalPlanTest, AnItemForTheAdministratorIsJudgedByWhatIsAtItsPlaceAfterTheScript) {
    struct Case {
        const char* label;
        bool scriptMoves;
        QString answer;
        Outcome outcome;
    };
    const Case cases[] = {
        {"moved by the script", true, QString(), Outcome::Moved},
        {"left in place although the script said nothing", false, QString(),
         Outcome::NeedsAdministrator},
        {"the prompt declined", false, QStringLiteral("execution error -128"),
         Outcome::NeedsAdministrator},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(RemovalFolder()).removeRecursively();
        Scanner();
        ItemsNeedAnAdministrator();
        // With items left in place and an empty answer, only checking the path afterwards can show
        // the item did not move.
        scripts.leaveItemsInPlace = !c.scriptMoves;
        scripts.removeFilesResult = c.answer;
        const QString item = home.WriteFile(QStringLiteral("Library/locked.plist"), "ad");

        const RemovalResult result = MoveNow({item});

        ASSERT_EQ(result.outcomes.size(), 1u);
        const StepOutcome& outcome = result.outcomes[0].outcome;
        EXPECT_EQ(outcome.kind, c.outcome);
        if (c.outcome == Outcome::Moved) {
            EXPECT_EQ(outcome.to, RemovalFolder() + QStringLiteral("/locked.plist"));
            EXPECT_TRUE(result.stayed.empty());
        } else {
            ASSERT_EQ(result.stayed.size(), 1u);
            EXPECT_EQ(result.stayed[0].path, item);
            EXPECT_TRUE(QFileInfo::exists(item));
        }
        // cancelled follows only the answer containing -128; the other two cases answer with an
        // empty string.
        EXPECT_EQ(result.cancelled, c.answer.contains(QStringLiteral("-128")));
        // Removed so the next case plants a fresh item with a new identity.
        QFile::remove(item);
    }
}

// Another file system: the item is copied, then taken from its place; a write the disk refuses
// leaves it whole, with the system's own words as the reason.
TEST_F(RemovalPlanTest, AnItemOnAnotherDiskMovesOrFailsWithTheSystemsReason) {
    QTemporaryDir other{QStringLiteral("/dev/shm/purgewell-test-XXXXXX")};
    // The move must cross devices to take the copy-then-remove path; if /dev/shm cannot be used or
    // shares the home's device, nothing is tested.
    if (!other.isValid() || DeviceOf(other.path()) == DeviceOf(home.Path())) {
        GTEST_SKIP() << "/dev/shm is not another file system here";
    }
    const QString moving = other.path() + QStringLiteral("/moving.plist");
    const QString failing = other.path() + QStringLiteral("/failing.plist");
    for (const QString& path : {moving, failing}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ad");
    }
    Scanner();
    // The first move runs with default hooks, so the copy succeeds and the source is taken from
    // its place.
    const RemovalResult moved = MoveNow({moving});
    ASSERT_EQ(moved.outcomes.size(), 1u);
    EXPECT_EQ(moved.outcomes[0].outcome.kind, Outcome::Moved);
    EXPECT_EQ(moved.outcomes[0].outcome.to, RemovalFolder() + QStringLiteral("/moving.plist"));
    EXPECT_EQ(ReadWholeFile(moved.outcomes[0].outcome.to), QByteArray("ad"));
    EXPECT_FALSE(QFileInfo::exists(moving));

    RemovalsFolder::Hooks hooks;
    // Every write is answered with ENOSPC, as a full disk would; the byte count passed in is
    // ignored.
    hooks.beforeWrite = [](qint64) { return ENOSPC; };
    Removal().SetRemovalsFolderHooks(hooks);
    const RemovalResult failed = MoveNow({failing});
    ASSERT_EQ(failed.outcomes.size(), 1u);
    EXPECT_EQ(failed.outcomes[0].outcome.kind, Outcome::Failed);
    // The reason is the system's own text for the error, not a message of the run's.
    EXPECT_EQ(failed.outcomes[0].outcome.reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    // The source keeps its contents, since it is only taken away after a complete copy.
    EXPECT_EQ(ReadWholeFile(failing), QByteArray("ad"));
    ASSERT_EQ(failed.stayed.size(), 1u);
    EXPECT_EQ(failed.stayed[0].path, failing);
}

// A refused step keeps the rest of its finding from running, and only that finding's.
TEST_F(RemovalPlanTest, ARefusedStepSkipsTheRestOfItsFindingOnly) {
    // The tool appends its arguments to a calls file beside itself and answers getenv with the
    // PURGEWELL_INSERTED variable, so the test controls what it reports.
    tools.AddTool(QStringLiteral("launchctl"),
                  QStringLiteral("echo \"$*\" >> \"$(dirname \"$0\")/launchctl.calls\"\n"
                                 "[ \"$1\" = getenv ] && echo \"$PURGEWELL_INSERTED\"\nexit 0"));
    const QString kept = home.WriteFile(QStringLiteral("Library/inject.dylib"), "lib");
    const QString other = home.WriteFile(QStringLiteral("Library/other.plist"), "ad");
    // The tool's getenv answer now names kept, so the guard step finds it in use as an inserted
    // library and refuses.
    const ScopedEnvironment inserted("PURGEWELL_INSERTED", QFile::encodeName(kept));
    RemovalStep guard = RemovalStep::Move(kept, FileIdentity::Of(kept));
    guard.kind = Kind::GuardInsertedLibrary;
    // A copy of the guard with the same path and identity, differing only in kind.
    RemovalStep unload = guard;
    unload.kind = Kind::UnloadLaunchAgent;
    RemovalStep restart;
    restart.kind = Kind::Restart;
    RemovalPlan plan;
    // Four steps in this finding: after the guard is refused, the unload, restart and move must
    // all be skipped.
    plan.findings.push_back(
        {QStringLiteral("kept"), {guard, unload, restart, RemovalStep::Move(kept, guard.seen)}});
    RemovalStep otherUnload = RemovalStep::Move(other, FileIdentity::Of(other));
    otherUnload.kind = Kind::UnloadLaunchAgent;
    plan.findings.push_back(
        {QStringLiteral("other"), {otherUnload, RemovalStep::Move(other, otherUnload.seen)}});

    const RemovalResult result = Removal().Execute(plan);

    std::vector<Outcome> kinds;
    for (const RemovalResult::Step& step : result.outcomes) {
        kinds.push_back(step.outcome.kind);
    }
    // Guard refused, three skipped, then the other finding's unload done and its move made, six
    // outcomes in all.
    EXPECT_EQ(kinds, (std::vector<Outcome>{Outcome::Refused, Outcome::Skipped, Outcome::Skipped,
                                           Outcome::Skipped, Outcome::Done, Outcome::Moved}));
    // The fifth outcome belongs to the second finding, at index 1.
    EXPECT_EQ(result.outcomes[4].finding, 1);
    // False because the restart step was skipped rather than run.
    EXPECT_FALSE(result.restartNeeded);
    EXPECT_TRUE(QFileInfo::exists(kept));
    // Two calls only: the guard's getenv query and the unload of the other item; the skipped
    // unload of kept never reached the tool.
    EXPECT_EQ(ToolCalls(QStringLiteral("launchctl")),
              (QStringList{QStringLiteral("getenv DYLD_INSERT_LIBRARIES"),
                           QStringLiteral("unload -w ") + other}));
    ASSERT_EQ(result.refused.size(), 1u);
    EXPECT_EQ(result.refused[0].finding, QStringLiteral("kept"));
    EXPECT_TRUE(result.stayed.empty()) << "a kept finding is told as refused, not as staying";
}
